#pragma once
// The run's ability manager, a scene singleton of the level scene (it comes
// with the level's flow template).
//
// Generation: at the run's GameStart it plans the run's level-up offers
// (Generate with the chapter's itemAbilityNum): one group of three ability
// ids per future offer, a lead drawn from a score range of a distribution
// template picked at random, and two others of at most the range's larger
// bound; each group is shuffled. All draws read and write the run's clones
// of the ability rows (itemInfoClones), never the table's rows. When the
// offers outrun the plan, GenerateAdditional appends groups drawn from
// additionalItemDists.
//
// Offers: each OnPlayerLevelUpAfterWaveClear cue is one offer. The group at
// the next offer position is checked again against the picks so far; a
// place whose ability misses its precondition or is stacked out is filled by
// the first step of a fixed chain that yields one (swap a precondition
// forward from a later group, draw a precondition, an unpicked ability of an
// earlier offer, an equivalent, the backup draw), or emptied and refilled by
// a repeat of a surviving place. Each card gets up to two decoys. The HUD's
// level-up banner (UILevelUp) comes up with the cue; the panel opens 1.2 s
// later on the level timeline and holds the run until a card is chosen, and
// the pick hides the banner. A cue that comes while a choice is open or due
// waits for it.
//
// Taking: a level-up pick raises currPlayerLevel, counts a stack and is
// recorded; a boss pick is only recorded. Either gives the player the
// ability's buffs 0.5 s of game time later.
//
// A malformed id list in the table is a data error: the offer or plan that
// meets it is logged and dropped.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/item_buff_rows.h"
#include "core/my_utils.h"
#include "core/singleton.h"
#include "engine/event_bus.h"
#include "engine/free_list.h"
#include "engine/reflection.h"

namespace game {

struct ItemDistSingle : engine::Reflectable {
  ENGINE_CLASS(ItemDistSingle, engine::Reflectable)
  // The two bounds, in either order.
  Vector2Int scoreRange;
  // Share of the groups in thousandths.
  int probability = 0;
};

struct ItemDist : engine::Reflectable {
  ENGINE_CLASS(ItemDist, engine::Reflectable)
  std::vector<ItemDistSingle> data;
  // "[x-y][p]  " for each entry.
  std::string ToString() const;
};

class ItemManager : public Singleton<ItemManager> {
  ENGINE_CLASS(ItemManager, Singleton<ItemManager>)

 public:
  using Item = std::shared_ptr<ItemBuffData>;
  using Group = std::vector<int32_t>;
  static constexpr float kShowDelay = 1.2f;      // cue to panel, on the level timeline
  static constexpr float kBuffDelay = 0.5f;      // pick to buffs, game time
  static constexpr int kPreconditionDepth = 4;   // chains of preconditions followed

  static ItemManager* Instance() { return _Instance(); }

  // --- Set in the scene ---
  std::vector<ItemDist> itemDists;
  std::vector<ItemDist> additionalItemDists;
  Vector2Int backupItemScoreRange;

  // --- State ---
  std::vector<int32_t> selectedItems;
  std::vector<Group> itemGenerations;
  std::vector<Item> itemInfoClones;
  // Counts by ability id; their entries live in free-list memory, so the
  // first offer or pick of an ability does not reach the heap once warm.
  using CounterDict = std::map<int32_t, int32_t, std::less<int32_t>,
                               engine::detail::FreeListAllocator<std::pair<const int32_t, int32_t>>>;
  CounterDict itemSpawnCounterDict;
  CounterDict itemStackCounterDict;
  int32_t currPlayerLevel = 1;

  // --- Generation ---
  void Generate(int itemNum);
  void GenerateAdditional(int oldAdditionLevel, int newAdditionalLevel);
  void InitData(int itemNum);
  const ItemDist* PickDistributionTemplate(int itemNum, const std::vector<ItemDist>& dists,
                                           std::vector<Vector2Int>& scores, int luck);
  void ShuffleItemScoreList(std::vector<Vector2Int>& scores);
  void GenerateItemGroups(const std::vector<Vector2Int>& scores, std::vector<Group>& generations);
  void GenerateLeadItems(const std::vector<Vector2Int>& scores, std::vector<Group>& generations);
  void GenerateOtherItems(const std::vector<Vector2Int>& scores, std::vector<Group>& generations);
  void ShuffleEachItemGroup(std::vector<Group>& generations);
  ItemBuffData* GenerateItem(Vector2Int scoreRange, int level, int chapter, const Group& itemGroup,
                             bool checkPrecondition);
  void OnItemGenerated(ItemBuffData& item);
  std::string PrintLeadItems(const std::vector<Group>& generations);
  std::string PrintItemGenerations(const std::vector<Group>& generations);

  // --- Eligibility ---
  bool CheckPrecondition(const ItemBuffData& t) const;
  bool CheckStackLimit(const ItemBuffData& t) const;
  bool CheckSpawnLimit(const ItemBuffData& t) const;
  static bool CheckSpawnWeight(const ItemBuffData& t) { return t.spawnWeight() > 0; }
  static bool CheckScore(const ItemBuffData& t, Vector2Int scoreRange);
  static bool CheckChapter(const ItemBuffData& t, int chapter);
  static bool CheckLevelRange(const ItemBuffData& t, int level);
  static bool CheckRepeat(const ItemBuffData& t, const Group& itemGroup);

  // --- Offers ---
  // One level gained: the offer computed now, the panel shown 1.2 s later
  // on the level timeline. Nothing for an empty offer.
  void OnPlayerLevelUp();
  std::vector<Item> GetGroupItemsForChoice(int level);
  // The same into `items`, keeping its storage.
  void FillGroupItemsForChoice(int level, std::vector<Item>& items);
  ItemBuffData* GenerateAlternativeItem(ItemBuffData& item, int level, int chapter, Group& itemGroup);
  ItemBuffData* TrySwapPreconditionItem(ItemBuffData& item, int level, int chapter, const Group& itemGroup);
  ItemBuffData* TryGetPreconditionItem(ItemBuffData& item, int level, int chapter, const Group& itemGroup);
  ItemBuffData* TryGetPreviousItem(ItemBuffData& item, int level, int chapter, const Group& itemGroup);
  ItemBuffData* TryGetEquivalentItem(ItemBuffData& item, int level, int chapter, const Group& itemGroup);
  std::vector<ItemBuffData*> FindAllPreconditions(const ItemBuffData& item, int maxLevel) const;
  std::vector<ItemBuffData*> FindValidPreconditions(const ItemBuffData& item, int level, int chapter,
                                                    const Group& itemGroup) const;
  std::vector<ItemBuffData*> FindValidPreviousItems(const ItemBuffData& item, int level, int chapter,
                                                    const Group& itemGroup) const;
  std::vector<ItemBuffData*> FindValidEquivalents(const ItemBuffData& item, int level, int chapter,
                                                  const Group& itemGroup) const;
  std::vector<std::vector<Item>> GetNoiseItemGroups(int level, int chapter, const std::vector<Item>& items);
  // The same into `groups`, keeping the storage of its lists.
  void FillNoiseItemGroups(int level, const std::vector<Item>& items, std::vector<std::vector<Item>>& groups);

  // --- Taking ---
  void OnLevelUpItemSelected(int32_t itemId);
  void ShowBossAbility();
  // The ability of the first living enemy of the current wave (by its
  // ownerId), else ability 1; null when neither exists.
  ItemBuffData* GetBossItem();
  void OnBossAbilitySelected(int32_t itemId);
  void AddItemBuff(int32_t itemId);
  std::string GetSelectedItemStr(int exceptNum) const;
  // The same into text, whose storage is kept.
  void GetSelectedItemStr(int exceptNum, std::string& text) const;

  // The first working copy with that id; null when none.
  ItemBuffData* FindClone(int32_t id) const;
  // The chapter the run plays (1 without run data).
  static int CurrentChapter();
  // An offer is due or open: its panel's show is pending, or the panel waits
  // for a card.
  bool IsChoosing() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  void OnGameStart();
  void OnLevelUpCue();
  // Picks with weights (current spawnWeight) among the candidates.
  static ItemBuffData* PickByWeight(const std::vector<ItemBuffData*>& candidates);

  std::vector<engine::Subscription> listeners_;
  // The offer waiting for its panel, and the decoy candidates; kept, so an
  // offer allocates nothing once they have grown.
  std::vector<Item> offerItems_;
  std::vector<std::vector<Item>> offerNoise_;
  std::vector<Item> decoyPool_;
  // The picks' text for the stats log, kept.
  std::string selectedText_;
  bool showPending_ = false;
  int deferredCues_ = 0;
};

}  // namespace game
