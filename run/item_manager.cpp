/*
 * Plans the abilities a run will offer and turns that plan into choices as the player levels up.
 * On game start a template of score ranges is drawn and filled with groups of ability ids, one
 * group per expected level-up, without regard to preconditions because the picks are not known
 * yet. A level-up cue then repairs its group against the picks so far, adds decoys and schedules
 * the panel; the chosen id comes back through a callback, updates the counters and reaches the
 * player's buff controller after a delay. Planning, repair and decoys share the run's own item
 * clones, whose weights drop as they are planned, so InitData has to run before anything is drawn.
 */
#include "run/item_manager.h"

#include <algorithm>
#include <cmath>

#include "combat/player_controller.h"
#include "core/game_res.h"
#include "core/log_service.h"
#include "core/msg_type.h"
#include "core/prd.h"
#include "core/save_data.h"
#include "enemies/enemy_controller.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "run/chapter_config.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "stats/buff_controller.h"
#include "ui/ui_ability_selector.h"
#include "ui/ui_boss_ability.h"

namespace game {

// One slice of a template: the score range for a lead item and its share of the groups, measured
// against Probability::MaxProbability.
ENGINE_DEFINE_CLASS(ItemDistSingle, "ItemDistSingle") {
  c.Field("scoreRange", &ItemDistSingle::scoreRange);
  c.Field("probability", &ItemDistSingle::probability);
}

ENGINE_DEFINE_CLASS(ItemDist, "ItemDist") { c.Field("data", &ItemDist::data); }

ENGINE_DEFINE_CLASS(ItemManager, "ItemManager") {
  c.Field("itemDists", &ItemManager::itemDists);
  c.Field("additionalItemDists", &ItemManager::additionalItemDists);
  c.Field("backupItemScoreRange", &ItemManager::backupItemScoreRange);
}

// Debug text, one block per entry: range 1 to 3 with probability 50 gives "[1-3][50]" followed by
// two spaces.
std::string ItemDist::ToString() const {
  std::string out;
  for (const ItemDistSingle& d : data)
    out += "[" + engine::FormatInt(d.scoreRange.x) + "-" + engine::FormatInt(d.scoreRange.y) + "][" +
           engine::FormatInt(d.probability) + "]  ";
  return out;
}

namespace {

bool Contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

std::string IdText(const ItemBuffData* item) { return item ? engine::FormatInt(item->id()) : std::string(); }

// The engine's uniform integer in [a, b).
int Random(int a, int b) { return engine::Engine::Get().random().Range(a, b); }

// Half-way cases to the even neighbour, in single precision.
int RoundHalfEven(float v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// --- Life -------------------------------------------------------------------

void ItemManager::Awake() {
  Singleton<ItemManager>::Awake();
  selectedText_.reserve(1024);  // room for a long run's picks
  engine::EventBus& bus = engine().events();
  listeners_.push_back(bus.Subscribe<>(MsgType::GameStart, this, &ItemManager::OnGameStart));
  listeners_.push_back(bus.Subscribe<>(MsgType::OnPlayerLevelUpAfterWaveClear, this, &ItemManager::OnLevelUpCue));
}

void ItemManager::OnDestroy() { listeners_.clear(); }

// Without run data the chapter counts as 1, so planning and eligibility checks still have a
// chapter to work with.
int ItemManager::CurrentChapter() {
  RuntimeData* run = RuntimeData::Instance();
  return run ? run->currChapterId() : 1;
}

// The chapter's itemAbilityNum sets how many groups are planned; with no game manager or chapter
// the plan has 10.
void ItemManager::OnGameStart() {
  GameManager* gm = GameManager::Instance();
  ChapterConfig* chapter = gm ? gm->CurChapter() : nullptr;
  Generate(chapter ? chapter->itemAbilityNum : 10);
}

// --- Generation -----------------------------------------------------------

void ItemManager::Generate(int itemNum) {
  // A VarError from any step ends the planning with a log line instead of leaving this method;
  // itemGenerations keeps whatever was filled by then.
  try {
    // Comes first because it creates the empty groups that the fill loops are bounded by, and the
    // clones they draw from.
    InitData(itemNum);
    std::vector<Vector2Int> scores;
    // Without a usable template the groups stay empty, and an empty group later produces no offer.
    // The -1 goes to a parameter the method ignores.
    if (!PickDistributionTemplate(itemNum, itemDists, scores, -1)) return;
    ShuffleItemScoreList(scores);
    GenerateItemGroups(scores, itemGenerations);
    // Has to follow the generation: until here index 0 is the lead item, which PrintLeadItems
    // relies on. Shuffling keeps the lead from sitting on the same card each time.
    ShuffleEachItemGroup(itemGenerations);
    const std::string text = PrintItemGenerations(itemGenerations);
    RuntimeData* run = RuntimeData::Instance();
    const int chapterId = run && run->currChapterData ? run->currChapterData->id() : CurrentChapter();
    LogService::New("game_battle_abilitygeneration").Add("mapchapter", chapterId).Add("abilitygroups", text).Log();
  } catch (const VarError& err) {
    engine::LogError(std::string("[ItemManager] the abilities of the run cannot be planned: ") + err.what());
  }
}

// Only the difference of the two levels matters: 10 and 20 add ten groups, and equal or falling
// levels add none. Spawn counts and lowered weights carry on from the first plan, because InitData
// is not run again.
void ItemManager::GenerateAdditional(int oldAdditionLevel, int newAdditionalLevel) {
  const int n = newAdditionalLevel - oldAdditionLevel;
  if (n <= 0) return;
  try {
    std::vector<Group> groups(static_cast<size_t>(n));
    std::vector<Vector2Int> scores;
    if (!PickDistributionTemplate(n, additionalItemDists, scores, -1)) return;
    ShuffleItemScoreList(scores);
    GenerateItemGroups(scores, groups);
    ShuffleEachItemGroup(groups);
    PrintItemGenerations(groups);
    // The new groups join the plan only once they are complete, so a VarError on the way leaves
    // the existing groups as they were.
    for (Group& g : groups) itemGenerations.push_back(std::move(g));
  } catch (const VarError& err) {
    engine::LogError(std::string("[ItemManager] more abilities cannot be planned: ") + err.what());
  }
}

void ItemManager::InitData(int itemNum) {
  // A negative count is treated as zero, since converting it to size_t would ask for a huge
  // vector.
  itemGenerations.assign(static_cast<size_t>(std::max(itemNum, 0)), Group{});
  itemInfoClones.clear();
  itemSpawnCounterDict.clear();
  itemStackCounterDict.clear();
  // Room for a run's picks, taken once.
  selectedItems.reserve(64);
  GameRes* res = GameRes::Instance();
  if (!res) {
    engine::LogError("[ItemManager] no game resources: the run offers no abilities");
    return;
  }
  // The run works on clones because planning lowers their spawn weights and chapter overrides
  // change their data; the shared table rows must keep their values for the next run.
  for (const auto& row : res->itemBuffs)
    if (row) itemInfoClones.push_back(row->Clone());
  // Decoys are drawn from these: their pool never needs more room later.
  decoyPool_.reserve(itemInfoClones.size());
  // Overrides are applied after the cloning, as they look up their target among the clones.
  const int chapter = CurrentChapter();
  for (const auto& o : res->itemBuffOverrides)
    if (o && o->chapterId() == chapter) o->OverrideData(FindClone(o->id()));
}

// Picks one template at random and turns its probabilities into counts, appending one score range
// per group to scores. The last entry takes whatever remains, whatever its own probability says,
// so the counts add up to itemNum. With 10 groups and two entries of a quarter each before the
// last, both shares are 2.5 and round to 2, and the last entry gets 6. Null means scores was left
// untouched.
const ItemDist* ItemManager::PickDistributionTemplate(int itemNum, const std::vector<ItemDist>& dists,
                                                      std::vector<Vector2Int>& scores, int /*luck*/) {
  // Designers' data: a run needs at least one template with one entry.
  if (dists.empty()) {
    engine::LogError("[ItemManager] no distribution template");
    return nullptr;
  }
  const ItemDist& dist = dists[static_cast<size_t>(Random(0, static_cast<int>(dists.size())))];
  if (engine::DebugLogOn()) engine::LogDebug("curr dist: " + dist.ToString());
  if (dist.data.empty()) {
    engine::LogError("[ItemManager] a distribution template without entries");
    return nullptr;
  }
  int remaining = itemNum;
  for (size_t i = 0; i < dist.data.size() && remaining > 0; ++i) {
    const ItemDistSingle& d = dist.data[i];
    int n = remaining;
    if (i + 1 < dist.data.size()) {
      const float share = static_cast<float>(itemNum) * static_cast<float>(d.probability) /
                          static_cast<float>(Probability::MaxProbability);
      // The clamp keeps a negative share from adding to the remainder and stops shares that sum to
      // more than the whole from planning too many groups.
      n = std::clamp(RoundHalfEven(share), 0, remaining);
    }
    for (int k = 0; k < n; ++k) scores.push_back(d.scoreRange);
    remaining -= n;
  }
  return &dist;
}

// The ranges arrive in template order; without the shuffle the first entry's range would cover the
// earliest levels in every run.
void ItemManager::ShuffleItemScoreList(std::vector<Vector2Int>& scores) { MyUtils::Shuffle(scores); }

// Leads for all groups are drawn before any other item, so they get first call on spawn limits and
// undiminished weights.
void ItemManager::GenerateItemGroups(const std::vector<Vector2Int>& scores, std::vector<Group>& generations) {
  GenerateLeadItems(scores, generations);
  GenerateOtherItems(scores, generations);
  PrintLeadItems(generations);
}

// Draws one item per group from exactly that group's score range. The index k serves as the
// zero-based level for the level-range check. A group without a match stays empty here and may
// still receive other items.
void ItemManager::GenerateLeadItems(const std::vector<Vector2Int>& scores, std::vector<Group>& generations) {
  const int chapter = CurrentChapter();
  for (size_t k = 0; k < scores.size() && k < generations.size(); ++k) {
    ItemBuffData* lead = GenerateItem(scores[k], static_cast<int>(k), chapter, generations[k], false);
    if (!lead) {
      engine::LogError("[ItemManager] no lead item for group " + engine::FormatInt(static_cast<int64_t>(k) + 1));
      continue;
    }
    generations[k].push_back(lead->id());
    OnItemGenerated(*lead);
  }
}

// Adds two further items to each group, drawn from anything up to the top of the lead's range: a
// range of 3 to 5 becomes -999 to 5, so companions may be weaker but not above that top.
void ItemManager::GenerateOtherItems(const std::vector<Vector2Int>& scores, std::vector<Group>& generations) {
  const int chapter = CurrentChapter();
  for (size_t k = 0; k < scores.size() && k < generations.size(); ++k) {
    const Vector2Int r{-999, std::max(scores[k].x, scores[k].y)};
    Group& group = generations[k];
    for (int draw = 0; draw < 2; ++draw) {
      if (ItemBuffData* other = GenerateItem(r, static_cast<int>(k), chapter, group, false)) {
        group.push_back(other->id());
        OnItemGenerated(*other);
        continue;
      }
      if (group.empty()) continue;  // no lead either: logged above
      // With no candidate left, an id already in the group is repeated so that the group keeps its
      // size: {12} becomes {12, 12}. A repeat is not reported to OnItemGenerated, so it uses up
      // neither weight nor spawn count.
      const int32_t again = group[static_cast<size_t>(Random(0, static_cast<int>(group.size())))];
      group.push_back(again);
      ItemBuffData* item = FindClone(again);
      engine::LogError("invalid other item " + (item ? item->GetName() : std::string("null")));
    }
  }
}

void ItemManager::ShuffleEachItemGroup(std::vector<Group>& generations) {
  for (Group& g : generations) MyUtils::Shuffle(g);
}

// Collects the clones that pass the filters and picks one by weight, or returns null if none pass.
// Planning passes false for checkPrecondition, as picks are unknown at that time; the backup draw
// during an offer passes true. The item is not recorded here: callers that plan it call
// OnItemGenerated themselves.
ItemBuffData* ItemManager::GenerateItem(Vector2Int scoreRange, int level, int chapter, const Group& itemGroup,
                                        bool checkPrecondition) {
  std::vector<ItemBuffData*> candidates;
  for (const Item& t : itemInfoClones) {
    if (checkPrecondition && !CheckPrecondition(*t)) continue;
    if (t->dropPool() != ItemPoolType::LevelUp) continue;
    if (!CheckChapter(*t, chapter) || !CheckScore(*t, scoreRange) || !CheckSpawnWeight(*t) || !CheckSpawnLimit(*t) ||
        !CheckLevelRange(*t, level) || !CheckRepeat(*t, itemGroup))
      continue;
    candidates.push_back(t.get());
  }
  return PickByWeight(candidates);
}

ItemBuffData* ItemManager::PickByWeight(const std::vector<ItemBuffData*>& candidates) {
  ItemBuffData* const* pick = MyUtils::RandomByWeight(candidates, [](ItemBuffData* t) { return t->spawnWeight(); });
  return pick ? *pick : nullptr;
}

// Makes an item rarer the more it is planned: weight 10 with a decrease of 3 stands at 4 after two
// draws. The count feeds CheckSpawnLimit.
void ItemManager::OnItemGenerated(ItemBuffData& item) {
  item.spawnWeight(item.spawnWeight() - item.decreaseWeight());
  itemSpawnCounterDict[item.id()] += 1;
}

// Reads index 0 of each group as its lead, which holds only before the groups are shuffled.
std::string ItemManager::PrintLeadItems(const std::vector<Group>& generations) {
  std::string text = "lead items ";
  for (size_t k = 0; k < generations.size(); ++k) {
    ItemBuffData* lead = generations[k].empty() ? nullptr : FindClone(generations[k][0]);
    text += "[" + engine::FormatInt(static_cast<int64_t>(k) + 1) + "]" + "[" +
            (lead ? lead->GetName() : std::string("null")) + "] ";
  }
  engine::LogDebug(text);
  return text;
}

// Builds the text that Generate also sends to the log service: group numbers start at 1, items
// read as id_name, and an id without a clone shows as 0_null.
std::string ItemManager::PrintItemGenerations(const std::vector<Group>& generations) {
  std::string all;
  for (size_t k = 0; k < generations.size(); ++k) {
    std::string line = "[" + engine::FormatInt(static_cast<int64_t>(k) + 1) + "] ";
    for (int32_t id : generations[k]) {
      ItemBuffData* item = FindClone(id);
      line += (item ? engine::FormatInt(item->id()) : std::string("0")) + "_" +
              (item ? item->GetName() : std::string("null")) + " ";
    }
    engine::LogDebug(line);
    all += line;
  }
  return all;
}

// --- Eligibility -----------------------------------------------------------

bool ItemManager::CheckPrecondition(const ItemBuffData& t) const {
  // Kept across checks: an offer checks every candidate (main thread only,
  // and no check runs inside another).
  static std::vector<int32_t> ids;
  ability_text::ParseIdsInto(t.precondition(), ids);
  // No ids means no condition. Otherwise one picked id is enough: with 4 and 9 listed, having
  // picked 9 passes.
  if (ids.empty()) return true;
  for (int32_t id : ids)
    if (Contains(selectedItems, id)) return true;
  return false;
}

// Counts how often the item was taken, not planned. With maxStack 2 a count of 1 passes and 2
// fails; an item not taken yet has no entry and needs a maxStack above 0.
bool ItemManager::CheckStackLimit(const ItemBuffData& t) const {
  auto it = itemStackCounterDict.find(t.id());
  return it == itemStackCounterDict.end() ? t.maxStack() > 0 : it->second < t.maxStack();
}

// The same test for how often the item was planned; the counts come from OnItemGenerated.
bool ItemManager::CheckSpawnLimit(const ItemBuffData& t) const {
  auto it = itemSpawnCounterDict.find(t.id());
  return it == itemSpawnCounterDict.end() ? t.maxSpawn() > 0 : it->second < t.maxSpawn();
}

// Both ends are included and may come in either order, so a range of (5, 1) admits a score of 5.
bool ItemManager::CheckScore(const ItemBuffData& t, Vector2Int scoreRange) {
  const int lo = std::min(scoreRange.x, scoreRange.y), hi = std::max(scoreRange.x, scoreRange.y);
  const int score = t.score();
  return lo <= score && score <= hi;
}

bool ItemManager::CheckChapter(const ItemBuffData& t, int chapter) {
  return ability_text::ChaptersAdmit(t.chapters(), chapter);
}

// The level is the zero-based group index, one less than the player level the offer is made at.
bool ItemManager::CheckLevelRange(const ItemBuffData& t, int level) {
  return ability_text::RangeAdmits(t.levelRange(), level);
}

bool ItemManager::CheckRepeat(const ItemBuffData& t, const Group& itemGroup) { return !Contains(itemGroup, t.id()); }

// The pointer belongs to itemInfoClones, which InitData empties, so it must not be kept across a
// new plan. An unknown id gives null, and callers check for it.
ItemBuffData* ItemManager::FindClone(int32_t id) const {
  for (const Item& t : itemInfoClones)
    if (t->id() == id) return t.get();
  return nullptr;
}

// --- Offers ------------------------------------------------------------------

bool ItemManager::IsChoosing() const {
  // Covers the gap between scheduling the offer and the panel opening; without it a second cue in
  // that time would overwrite the waiting lists.
  if (showPending_) return true;
  UIAbilitySelector* panel = UIAbilitySelector::Instance();
  return panel && panel->IsOpen();
}

void ItemManager::OnLevelUpCue() {
  // One choice at a time: the cue of a further level waits for the pick.
  if (IsChoosing()) {
    // Each pick releases one waiting cue in OnLevelUpItemSelected, so three quick level-ups give
    // three offers in a row.
    ++deferredCues_;
    return;
  }
  OnPlayerLevelUp();
}

void ItemManager::OnPlayerLevelUp() {
  // Player level 1 uses group 0. The level moves on with a pick, not with the cue.
  const int level = currPlayerLevel - 1;
  // The plan is used up: more groups, as many again as the chapter plans.
  if (level >= static_cast<int>(itemGenerations.size()) && !additionalItemDists.empty()) {
    GameManager* gm = GameManager::Instance();
    ChapterConfig* chapter = gm ? gm->CurChapter() : nullptr;
    const int more = std::max(1, chapter ? chapter->itemAbilityNum : 10);
    const int have = static_cast<int>(itemGenerations.size());
    // Counting from the larger of the two makes the plan reach the needed level even when it lies
    // beyond the end: 10 groups, level 12 and 10 more ask for 22 groups, which covers index 12.
    GenerateAdditional(have, std::max(have, level) + more);
  }
  try {
    // The real items must be settled before the decoys, which exclude them.
    FillGroupItemsForChoice(level, offerItems_);
    if (offerItems_.empty()) return;
    FillNoiseItemGroups(level, offerItems_, offerNoise_);
  } catch (const VarError& err) {
    engine::LogError(std::string("[ItemManager] the offer cannot be made: ") + err.what());
    return;
  }
  // The callback is static on the panel class and can outlast this object, so it checks its
  // reference before use.
  UIAbilitySelector::OnSelectedCallback = [self = engine::Ref<ItemManager>(this)](int32_t id) {
    if (ItemManager* m = self.get()) m->OnLevelUpItemSelected(id);
  };
  GameSequence* timeline = LevelManager::Sequence();
  if (!timeline) {
    engine::LogError("[ItemManager] no level timeline to show the offer on");
    return;
  }
  // Set only once a timeline is known to exist. Set earlier, a failed offer would leave IsChoosing
  // true and later cues would be deferred with no pick to release them.
  showPending_ = true;
  // The level-up banner comes up with the cue, ahead of the cards; the pick
  // hides it.
  if (UILevelUp* banner = UILevelUp::Instance()) banner->Show();
  // Only one offer waits at a time (a cue meanwhile is deferred), so the
  // kept lists hold it until the panel copies it.
  engine::Ref<ItemManager> self(this);
  timeline->Insert(kShowDelay, [self, level] {
    ItemManager* m = self.get();
    if (!m) return;
    // Cleared before the panel is looked up, so a missing panel does not block later cues.
    m->showPending_ = false;
    UIAbilitySelector* panel = UIAbilitySelector::Instance();
    if (!panel) {
      engine::LogError("[ItemManager] no ability choice panel for the offer");
      return;
    }
    panel->Show(level, m->offerItems_, m->offerNoise_);
  });
}

// Not a plain getter: it repairs the planned group in place, as the method it wraps does.
std::vector<ItemManager::Item> ItemManager::GetGroupItemsForChoice(int level) {
  std::vector<Item> items;
  FillGroupItemsForChoice(level, items);
  return items;
}

// Checks the planned group against the picks so far, replaces what can no longer be offered and
// returns the matching clones in group order. A level outside the plan gives an empty list.
// Replacements are written back into itemGenerations.
void ItemManager::FillGroupItemsForChoice(int level, std::vector<Item>& items) {
  items.clear();
  if (level < 0 || level >= static_cast<int>(itemGenerations.size())) return;
  const int chapter = CurrentChapter();
  Group& group = itemGenerations[static_cast<size_t>(level)];
  const size_t n = group.size();
  for (size_t j = 0; j < n; ++j) {
    ItemBuffData* copy = FindClone(group[j]);
    if (!copy) {
      // 0 marks a slot with nothing to offer; marked slots are removed together after the loop, so
      // the indexes stay valid while it runs.
      group[j] = 0;
      continue;
    }
    if (CheckPrecondition(*copy) && CheckStackLimit(*copy)) continue;
    // The slot still holds the rejected id during this search, so the repeat check keeps that item
    // from being chosen as its own replacement.
    ItemBuffData* alt = GenerateAlternativeItem(*copy, level, chapter, group);
    if (engine::DebugLogOn()) engine::LogDebug("[ItemManager] item check alternative found " + IdText(alt));
    group[j] = alt ? alt->id() : 0;
  }
  group.erase(std::remove(group.begin(), group.end(), 0), group.end());
  if (group.empty()) {
    engine::LogError("[ItemManager] empty item group");
    return;
  }
  // Taken before refilling, so refills come from the surviving ids: {7, 0, 9} shrinks to {7, 9},
  // then gets 7 or 9 again to return to three cards.
  const int c = static_cast<int>(group.size());
  while (group.size() < n) group.push_back(group[static_cast<size_t>(Random(0, c))]);
  for (int32_t id : group)
    for (const Item& t : itemInfoClones)
      if (t->id() == id) {
        items.push_back(t);
        break;
      }
}

// Tries replacements from the closest fit to the loosest. The two precondition routes apply only
// if the precondition is what failed; an item at its stack limit goes straight to earlier items,
// then equivalents, then the backup score range. The result may be null, and the caller then drops
// the slot.
ItemBuffData* ItemManager::GenerateAlternativeItem(ItemBuffData& item, int level, int chapter, Group& itemGroup) {
  if (!CheckPrecondition(item)) {
    if (engine::DebugLogOn())
      engine::LogDebug("[ItemManager] item check precondition failed " + engine::FormatInt(item.id()));
    if (ItemBuffData* swapped = TrySwapPreconditionItem(item, level, chapter, itemGroup)) return swapped;
    if (ItemBuffData* pre = TryGetPreconditionItem(item, level, chapter, itemGroup)) return pre;
  }
  if (ItemBuffData* previous = TryGetPreviousItem(item, level, chapter, itemGroup)) return previous;
  if (ItemBuffData* equivalent = TryGetEquivalentItem(item, level, chapter, itemGroup)) return equivalent;
  ItemBuffData* backup = GenerateItem(backupItemScoreRange, level, chapter, itemGroup, true);
  if (engine::DebugLogOn())
    engine::LogDebug("[ItemManager] no valid alternative item, generate backup item " + IdText(backup));
  return backup;
}

// Trades places with a precondition planned for a later level, so the player meets the requirement
// first. If item 20 in group 2 needs 8 and 8 sits in group 5, then 20 moves to group 5 and 8 is
// returned. The caller must put the returned item into the current group to complete the trade.
ItemBuffData* ItemManager::TrySwapPreconditionItem(ItemBuffData& item, int level, int /*chapter*/,
                                                   const Group& itemGroup) {
  if (item.PreconditionIds().empty()) return nullptr;
  const std::vector<ItemBuffData*> all = FindAllPreconditions(item, kPreconditionDepth);
  struct Place {
    size_t group, index;
  };
  std::vector<Place> places;
  for (size_t L = static_cast<size_t>(level) + 1; L < itemGenerations.size(); ++L) {
    const Group& later = itemGenerations[L];
    for (size_t i = 1; i < later.size(); ++i) {
      ItemBuffData* copy = FindClone(later[i]);
      if (!copy || std::find(all.begin(), all.end(), copy) == all.end()) continue;
      if (CheckPrecondition(*copy) && CheckStackLimit(*copy) && CheckRepeat(*copy, itemGroup)) places.push_back({L, i});
    }
  }
  if (places.empty()) return nullptr;
  const Place& p = places[static_cast<size_t>(Random(0, static_cast<int>(places.size())))];
  // Read before the slot is overwritten, as the next line replaces this id.
  const int32_t target = itemGenerations[p.group][p.index];
  itemGenerations[p.group][p.index] = item.id();
  if (engine::DebugLogOn())
    engine::LogDebug("[ItemManager] swap with [" + engine::FormatInt(static_cast<int64_t>(p.group)) + ", " +
                     engine::FormatInt(static_cast<int64_t>(p.index)) + "] item[" + engine::FormatInt(target) + "]");
  return FindClone(target);
}

// Gathers direct preconditions and theirs in turn, without duplicates. If A needs B and B needs C,
// depth 1 gives B and depth 2 gives B and C. The depth limit also ends the recursion when items
// require each other in a circle.
std::vector<ItemBuffData*> ItemManager::FindAllPreconditions(const ItemBuffData& item, int maxLevel) const {
  std::vector<ItemBuffData*> result;
  if (maxLevel <= 0) return result;
  for (int32_t id : item.PreconditionIds()) {
    ItemBuffData* copy = FindClone(id);
    if (!copy) continue;
    if (std::find(result.begin(), result.end(), copy) == result.end()) result.push_back(copy);
    for (ItemBuffData* deeper : FindAllPreconditions(*copy, maxLevel - 1))
      if (std::find(result.begin(), result.end(), deeper) == result.end()) result.push_back(deeper);
  }
  return result;
}

// Keeps the preconditions that could be taken right now. In a chain where A needs B and B needs C,
// with nothing picked yet, B fails its own condition and only C can remain.
std::vector<ItemBuffData*> ItemManager::FindValidPreconditions(const ItemBuffData& item, int /*level*/, int chapter,
                                                               const Group& itemGroup) const {
  std::vector<ItemBuffData*> out;
  if (item.PreconditionIds().empty()) return out;
  for (ItemBuffData* t : FindAllPreconditions(item, kPreconditionDepth)) {
    if (Contains(itemGroup, t->id())) continue;
    if (CheckChapter(*t, chapter) && CheckSpawnWeight(*t) && CheckPrecondition(*t) && CheckStackLimit(*t) &&
        CheckRepeat(*t, itemGroup))
      out.push_back(t);
  }
  return out;
}

std::vector<ItemBuffData*> ItemManager::FindValidPreviousItems(const ItemBuffData& /*item*/, int level,
                                                               int /*chapter*/, const Group& itemGroup) const {
  std::vector<ItemBuffData*> seen;
  // Looks at groups before the current one: level 2 reads groups 0 and 1. A negative level is
  // raised to 0 first, because as size_t it would become a huge bound.
  for (size_t L = 0; L < static_cast<size_t>(std::max(level, 0)) && L < itemGenerations.size(); ++L)
    for (int32_t id : itemGenerations[L]) {
      // Collects what was planned earlier but not picked. An id planned several times enters once,
      // so repetition does not raise its chance.
      if (Contains(selectedItems, id)) continue;
      ItemBuffData* copy = FindClone(id);
      if (copy && std::find(seen.begin(), seen.end(), copy) == seen.end()) seen.push_back(copy);
    }
  std::vector<ItemBuffData*> out;
  for (ItemBuffData* t : seen)
    if (!Contains(itemGroup, t->id()) && CheckPrecondition(*t) && CheckStackLimit(*t) && CheckRepeat(*t, itemGroup))
      out.push_back(t);
  return out;
}

// Uses the item's own list of equivalents, one step deep, and holds them to the same checks as
// preconditions.
std::vector<ItemBuffData*> ItemManager::FindValidEquivalents(const ItemBuffData& item, int /*level*/, int chapter,
                                                             const Group& itemGroup) const {
  std::vector<ItemBuffData*> out;
  for (int32_t id : item.EquivalentIds()) {
    ItemBuffData* t = FindClone(id);
    if (!t || Contains(itemGroup, t->id())) continue;
    if (CheckChapter(*t, chapter) && CheckSpawnWeight(*t) && CheckPrecondition(*t) && CheckStackLimit(*t) &&
        CheckRepeat(*t, itemGroup))
      out.push_back(t);
  }
  return out;
}

ItemBuffData* ItemManager::TryGetPreconditionItem(ItemBuffData& item, int level, int chapter, const Group& itemGroup) {
  ItemBuffData* pick = PickByWeight(FindValidPreconditions(item, level, chapter, itemGroup));
  if (pick) engine::LogDebug("[ItemManager] get precondition item [" + IdText(pick) + "][" + pick->GetName() + "]");
  return pick;
}

ItemBuffData* ItemManager::TryGetPreviousItem(ItemBuffData& item, int level, int chapter, const Group& itemGroup) {
  ItemBuffData* pick = PickByWeight(FindValidPreviousItems(item, level, chapter, itemGroup));
  if (pick) engine::LogDebug("[ItemManager] get previous item [" + IdText(pick) + "][" + pick->GetName() + "]");
  return pick;
}

ItemBuffData* ItemManager::TryGetEquivalentItem(ItemBuffData& item, int level, int chapter, const Group& itemGroup) {
  ItemBuffData* pick = PickByWeight(FindValidEquivalents(item, level, chapter, itemGroup));
  if (pick) engine::LogDebug("[ItemManager] get equivalent item [" + IdText(pick) + "][" + pick->GetName() + "]");
  return pick;
}

std::vector<std::vector<ItemManager::Item>> ItemManager::GetNoiseItemGroups(int level, int /*chapter*/,
                                                                            const std::vector<Item>& items) {
  std::vector<std::vector<Item>> groups;
  FillNoiseItemGroups(level, items, groups);
  return groups;
}

// Picks up to two decoys per card for the reel. They differ from the offered items and from each
// other within a card, but two cards may share one. Chapter, pool and precondition are not
// checked, since decoys are drawn for display and are not part of the plan.
void ItemManager::FillNoiseItemGroups(int level, const std::vector<Item>& items,
                                      std::vector<std::vector<Item>>& groups) {
  groups.resize(items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    std::vector<Item>& decoys = groups[k];
    decoys.clear();
    for (int d = 0; d < 2; ++d) {
      std::vector<Item>& pool = decoyPool_;
      pool.clear();
      for (const Item& t : itemInfoClones) {
        // Offered items are handles from this same clone list, so comparing handles is enough to
        // recognise them.
        if (std::find(items.begin(), items.end(), t) != items.end()) continue;
        if (std::find(decoys.begin(), decoys.end(), t) != decoys.end()) continue;
        if (CheckSpawnWeight(*t) && CheckSpawnLimit(*t) && CheckLevelRange(*t, level)) pool.push_back(t);
      }
      // Fewer than two qualify: the card's reel shows the fewer.
      if (pool.empty()) break;
      decoys.push_back(pool[static_cast<size_t>(Random(0, static_cast<int>(pool.size())))]);
    }
  }
  decoyPool_.clear();  // holds no item longer than the offer
}

// --- Taking -------------------------------------------------------------------

void ItemManager::OnLevelUpItemSelected(int32_t itemId) {
  // Raised before the deferred cue below is served, because OnPlayerLevelUp derives its group
  // index from it.
  currPlayerLevel += 1;
  MyUtils::DelayInvoke(this, kBuffDelay, [self = engine::Ref<ItemManager>(this), itemId] {
    if (ItemManager* m = self.get()) m->AddItemBuff(itemId);
  });
  // Stack count and pick list are updated at once although the buff itself waits for kBuffDelay; a
  // deferred offer made within this call must already see the pick.
  itemStackCounterDict[itemId] += 1;
  selectedItems.push_back(itemId);
  // Hidden before a deferred offer starts, since that offer shows the banner again.
  if (UILevelUp* panel = UILevelUp::Instance()) panel->Hide();
  // A further level waited for this pick: its offer now.
  if (deferredCues_ > 0) {
    --deferredCues_;
    OnPlayerLevelUp();
  }
}

void ItemManager::ShowBossAbility() {
  UIBossAbility::OnSelectedCallback = [self = engine::Ref<ItemManager>(this)](int32_t id) {
    if (ItemManager* m = self.get()) m->OnBossAbilitySelected(id);
  };
  ItemBuffData* item = GetBossItem();
  if (!item) {
    engine::LogError("[ItemManager] no boss ability to offer: the table has neither the boss's nor ability 1");
    return;
  }
  std::vector<Item> decoys;
  // Clones 2 and 3 serve as decoys, in that order; a missing one just makes the list shorter.
  for (int32_t id : {2, 3})
    for (const Item& t : itemInfoClones)
      if (t->id() == id) {
        decoys.push_back(t);
        break;
      }
  UIBossAbility* panel = UIBossAbility::Instance();
  if (!panel) {
    engine::LogError("[ItemManager] no boss ability panel");
    return;
  }
  // GetBossItem returns a plain pointer while the panel takes the list's own handle, so the
  // matching entry is looked up again.
  for (const Item& t : itemInfoClones)
    if (t.get() == item) {
      panel->Show(t, decoys);
      return;
    }
}

ItemBuffData* ItemManager::GetBossItem() {
  int32_t bossId = -1;
  EnemySpawner* spawner = EnemySpawner::Instance();
  if (spawner && !spawner->CurrWaveAliveList().empty()) {
    // The absorbed mini boss is the wave's first living enemy; anything else
    // there (no enemy, an empty slot) gives the fallback ability.
    Health* first = spawner->CurrWaveAliveList().front().get();
    auto* enemy = first ? dynamic_cast<EnemyController*>(first->OwnerEntity()) : nullptr;
    if (EnemyData* data = enemy ? enemy->GetEnemyData() : nullptr) bossId = data->id();
  }
  // The first clone owned by that enemy wins. With no enemy id or no owned ability the choice
  // falls to ability 1, and to null if the table lacks that as well.
  if (bossId > 0)
    for (const Item& t : itemInfoClones)
      if (t->ownerId() == bossId) return t.get();
  return FindClone(1);
}

void ItemManager::OnBossAbilitySelected(int32_t itemId) {
  MyUtils::DelayInvoke(this, kBuffDelay, [self = engine::Ref<ItemManager>(this), itemId] {
    if (ItemManager* m = self.get()) m->AddItemBuff(itemId);
  });
  // The pick counts towards later preconditions, but unlike a level-up pick it changes neither the
  // player level nor the stack count.
  selectedItems.push_back(itemId);
}

// Runs after the delay, so the player is looked up at this point rather than when the pick was
// made. The stats log follows the buff so that it is written after the new ability was handed
// over.
void ItemManager::AddItemBuff(int32_t itemId) {
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  if (!player || !player->buffController) {
    engine::LogError("[ItemManager] no player to give ability " + engine::FormatInt(itemId) + " to");
    return;
  }
  player->buffController->AddItemBuff(itemId);
  GetSelectedItemStr(0, selectedText_);
  player->LogStats(selectedText_);
}

std::string ItemManager::GetSelectedItemStr(int exceptNum) const {
  std::string text;
  GetSelectedItemStr(exceptNum, text);
  return text;
}

// Lists picks in the order taken, leaving out the last exceptNum: five picks with exceptNum 1 give
// the first four, and a number at or above the count gives empty text. Names come from the table
// rows rather than the run's clones, and an id without a row is skipped.
void ItemManager::GetSelectedItemStr(int exceptNum, std::string& text) const {
  text.clear();
  GameRes* res = GameRes::Instance();
  if (!res) return;
  const int n = static_cast<int>(selectedItems.size()) - exceptNum;
  for (int i = 0; i < n; ++i) {
    for (const auto& row : res->itemBuffs) {
      if (!row || row->id() != selectedItems[static_cast<size_t>(i)]) continue;
      text.append(engine::FormatInt(row->id())).append("_").append(row->GetName()).append(" ");
      break;
    }
  }
}

}  // namespace game
