/*
 * Brings up the main menu and starts runs from it. OnEnable starts the SetupMainMenu coroutine,
 * which loads the configuration, the tables, the art and the menu shell in turn and sets isReady
 * at its end. Energy recovers by network time: Update polls nextEnergyTimer, LoadEnergyTime asks
 * for the time, and the answer adds points and sets the timer again. StartGame puts the chosen
 * chapter and a character raised by talents and equipment into RuntimeData, charges the energy and
 * then asks for the level.
 */
#include "meta/meta_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "core/app_manager.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "meta/meta_config.h"
#include "ui/log_panel.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/ui_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(MetaManager, "MetaManager") {
  c.Field("playerRef", &MetaManager::playerRef);
  c.Field("metaConfigRef", &MetaManager::metaConfigRef);
}

namespace {

float Now() { return engine::Engine::Get().time().unscaledTimeF(); }

void RefreshTopBar() { MetaGameUI::RefreshTopBar(); }

// The change is worked out from the two amounts, so the log shows what really happened after any
// clamping, not what was asked for.
void LogItemChange(PlayerItemType type, int prev, int latest, PlayerItemChangeReason reason,
                   const std::string& subreason) {
  LogService::New("game_item_change")
      .Add("itemtype", static_cast<int>(type))
      .Add("prev", prev)
      .Add("change", latest - prev)
      .Add("latest", latest)
      .Add("reason", reason)
      .Add("subreason", subreason)
      .Log();
}

// Sheet `sheet` of a loaded table as rows of T; fails with the table's error.
template <class T>
std::vector<std::shared_ptr<T>> Rows(const ExcelSO& table, int sheet) {
  return table.template Get<T>(sheet);
}

// The first row of rows whose id is id; null when none is.
template <class T>
std::shared_ptr<T> RowOfId(const std::vector<std::shared_ptr<T>>& rows, int32_t id) {
  for (const auto& row : rows)
    if (row && row->id() == id) return row;
  return nullptr;
}

// Loads a table and makes its working copy; null (logged) when it does not
// load or its rows do not set up.
engine::Routine LoadTable(const char* address, std::shared_ptr<ExcelSO>& out) {
  // Emptied first, so that null after the wait means failure. Both parameters must outlive the
  // suspensions below, which they do as long as the caller awaits this routine.
  out.reset();
  auto handle = engine::Engine::Get().content().LoadAsync<ExcelSO>(address);
  co_await handle.operation();
  if (!handle.asset()) {
    engine::LogError(std::string("the menu's table ") + address + " does not load" +
                     (handle.error().empty() ? ": it is no table" : ": " + handle.error()));
    co_return;
  }
  try {
    // New also sets up the rows and may throw. The error is caught here, so a bad table stops the
    // menu's setup with a log line and not with an exception out of the coroutine.
    out = std::shared_ptr<ExcelSO>(handle.asset()->New());
  } catch (const std::exception& e) {
    engine::LogError(std::string("the menu's table ") + address + ": " + e.what());
    out.reset();
  }
}

// The same for the rule objects, which take the copy as their own.
engine::Routine LoadPool(const std::string& address, std::unique_ptr<ExcelSO>& out) {
  // Here the address is a reference too. A temporary string passed in lives until the caller's
  // whole co_await expression is done, so the routine has to be awaited in the same expression
  // that calls it.
  out.reset();
  auto handle = engine::Engine::Get().content().LoadAsync<ExcelSO>(address);
  co_await handle.operation();
  if (!handle.asset()) {
    engine::LogError("the menu's table " + address + " does not load" +
                     (handle.error().empty() ? ": it is no table" : ": " + handle.error()));
    co_return;
  }
  try {
    out = handle.asset()->New();
  } catch (const std::exception& e) {
    engine::LogError("the menu's table " + address + ": " + e.what());
    out.reset();
  }
}

// Adds a bonus to one named value of a character: a real-valued column gets
// bonus / 100, an int column the bonus itself; false for any other kind (or
// a column the row has not).
bool AddBonus(CharacterData& character, const std::string& name, float bonus, std::string* shown) {
  if (!character.variables().Contains(name)) return false;
  const VarValue value = character.variables().Get(name);
  if (value.kind() == VarKind::Float) {
    // A bonus of 20 on 1.5 gives 1.7.
    const float v = value.AsFloat() + bonus / 100.f;
    character.variables().Set(name, VarValue(v));
    *shown = engine::FormatFloat(v);
  } else if (value.kind() == VarKind::Int) {
    // The bonus loses its fraction first: 100 with a bonus of 12.9 gives 112. The sum is made in
    // 64 bits and clamped, so a large bonus stops at the int limit.
    const int64_t sum = static_cast<int64_t>(value.AsInt()) + static_cast<int64_t>(bonus);
    const int32_t v = static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    character.variables().Set(name, VarValue(v));
    *shown = engine::FormatInt(v);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// --- Resources ---

UserData& MetaManager::UserInfo() { return SaveData::UserInfo(); }
UserData& MetaManager::InventoryInfo() { return SaveData::Inventory(); }
int MetaManager::Level() { return SaveData::level(); }
int MetaManager::Exp() { return SaveData::exp(); }
float MetaManager::MaxExp() { return SaveData::MaxExp(); }
int MetaManager::Energy() { return SaveData::energyLeft(); }
int MetaManager::Coin() { return SaveData::currencyLeft(); }
int MetaManager::Gem() { return SaveData::gemLeft(); }

float MetaManager::EnergyTimer() const {
  // An infinite timer means that no count is booked, and it is answered as kNoCheck without the
  // subtraction.
  if (std::isinf(nextEnergyTimer)) return kNoCheck;
  return nextEnergyTimer - Now();
}

// Returns the change that took effect, which can be smaller than the amount asked for: with 30
// coins and an amount of -50 the balance stops at 0 and the result is -30. A caller that must be
// paid in full has to check the balance first or compare the result.
int MetaManager::ChangeResource(PlayerItemType type, int amount, PlayerItemChangeReason reason,
                                const std::string& subreason) {
  int prev = 0;
  switch (type) {
    case PlayerItemType::Coin: prev = SaveData::currencyLeft(); break;
    case PlayerItemType::Gem: prev = SaveData::gemLeft(); break;
    case PlayerItemType::Energy: prev = SaveData::energyLeft(); break;
  }
  // Summed in 64 bits so a huge amount saturates instead of wrapping.
  const int64_t sum = static_cast<int64_t>(prev) + amount;
  const int latest = static_cast<int>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int>::max()));
  switch (type) {
    case PlayerItemType::Coin: SaveData::currencyLeft(latest); break;
    case PlayerItemType::Gem: SaveData::gemLeft(latest); break;
    case PlayerItemType::Energy: SaveData::energyLeft(latest); break;
  }
  UserInfo().Save();
  RefreshTopBar();
  LogItemChange(type, prev, latest, reason, subreason);
  return latest - prev;
}

// --- Lifecycle ---

void MetaManager::Awake() {
  Singleton<MetaManager>::Awake();
  // Looks the manager up at each call and does not capture this, so a call made with no manager
  // present answers false.
  MetaGameUI::checkRedDot = [](int32_t id) {
    MetaManager* m = MetaManager::Instance();
    return m && m->checkRedDot(id);
  };
  MetaGameUI::coinCount = [] { return MetaManager::Coin(); };
}

void MetaManager::OnEnable() {
  // Enabling the object again must not run the setup a second time.
  if (enabledOnce_) return;
  enabledOnce_ = true;
  // Keeps CheckEnergy quiet until LoadUserResources makes the first request, by which time the
  // configuration is loaded.
  nextEnergyTimer = kNoCheck;
  StartCoroutine(SetupMainMenu());
}

void MetaManager::OnDestroy() {
  // The hooks are static and shared. If another manager is the present instance, they belong to it
  // and stay.
  if (MetaManager::Instance() == this || !MetaManager::Instance()) {
    MetaGameUI::checkRedDot = nullptr;
    MetaGameUI::coinCount = nullptr;
  }
  MetaScreenLinks& links = MetaScreenLinks::Current();
  // The links point at members of this object, so they are cleared before it goes; the address
  // test spares links set by another manager.
  if (links.talents == &talents || links.inventory == &inventory) MetaScreenLinks::Clear();
}

// Hands out raw pointers into this manager, which OnDestroy takes back. The art may be null here,
// while the talents and the inventory have loaded by the time this is called.
void MetaManager::LinkScreens() {
  MetaScreenLinks& links = MetaScreenLinks::Current();
  links.talents = &talents;
  links.inventory = &inventory;
  links.art = screenArt.get();
  links.refreshTopBar = [] { MetaGameUI::RefreshTopBar(); };
  links.refreshRedDot = [] {
    if (MetaGameUI* shell = MetaGameUI::Instance()) shell->RefreshRedDot();
  };
}

void MetaManager::Update() { CheckEnergy(); }

// Runs the steps in the order they depend on each other. Where a needed one fails, the routine
// ends early: isReady is not set and the loading screen is not hidden by it. The localisation and
// the art are the exceptions, whose failure is logged and passed over.
engine::Routine MetaManager::SetupMainMenu() {
  while (!RuntimeData::Instance()) co_await engine::NextFrame{};
  engine::Engine& e = engine::Engine::Get();

  auto configHandle = e.content().LoadAsync<MetaConfig>(metaConfigRef);
  co_await configHandle.operation();
  if (!configHandle.asset()) {
    engine::LogError("the menu's configuration \"" + metaConfigRef + "\" does not load" +
                     (configHandle.error().empty() ? ": it is no MetaConfig" : ": " + configHandle.error()));
    co_return;
  }
  configRequest_ = configHandle.operation();
  config = configHandle.asset();
  if (!config->networkTimePage.empty()) TimeUtility::SetPageAddress(config->networkTimePage);

  auto localization = e.content().LoadObjectAsync(config->localizationPath);
  co_await localization;
  // The cast also gives null when the asset did not load, so one branch covers both a failed load
  // and an asset of another kind.
  if (auto* prefab = dynamic_cast<engine::GameObject*>(localization->asset())) {
    e.Instantiate(*prefab);
  } else {
    engine::LogError("the menu's localisation \"" + config->localizationPath + "\" does not load");
  }

  // Each loader reports failure through what it leaves behind: an empty list for characters and
  // chapters, a null pool for talents and equipment.
  co_await LoadCharacterPool();
  if (characters.empty()) co_return;
  co_await LoadChapterPool();
  if (allChapters.empty()) co_return;
  co_await LoadTalentPool();
  if (!talents.talentPool) co_return;
  co_await LoadEquipmentPool();
  if (!inventory.equipmentPool) co_return;

  auto art = e.content().LoadAsync<MetaScreenArt>(MetaScreenArt::kAddress);
  co_await art.operation();
  if (art.asset()) {
    artRequest_ = art.operation();
    screenArt = art.asset();
  } else {
    // The screens still work without it, in plain colours and without icons.
    engine::LogError(std::string("the menu's art ") + MetaScreenArt::kAddress + " does not load" +
                     (art.error().empty() ? "" : ": " + art.error()));
  }
  // The links are set before the shell loads, so a screen can find the rules and the inventory as
  // soon as it exists.
  LinkScreens();
  co_await MetaGameUI::Load();
  MetaGameUI* shell = MetaGameUI::Instance();
  if (!shell) co_return;

  // Comes after the shell exists, as it refreshes the top bar, and before Init, so that the shell
  // starts with the experience loaded.
  LoadUserResources();
  shell->Init();
  isReady = true;
  UILoading::Hide();
}

engine::Routine MetaManager::LoadCharacterPool() {
  // A local is enough here because only sheet 0 is needed and its rows are held by shared
  // pointers. The chapter table stays in a member, since SortChapters reads its other sheets.
  std::shared_ptr<ExcelSO> table;
  co_await LoadTable(kCharacterTable, table);
  characters.clear();
  if (!table) co_return;
  try {
    characters = Rows<CharacterData>(*table, 0);
  } catch (const std::exception& e) {
    engine::LogError(std::string("the character table: ") + e.what());
  }
  // GetCharacterData takes the first entry, so an empty row at the top must not stand in the way
  // of a real one.
  std::erase(characters, nullptr);
  if (characters.empty()) engine::LogError("the character table has no character");
}

engine::Routine MetaManager::LoadChapterPool() {
  // The lists are emptied before the wait, so a reload does not leave chapters of the earlier
  // table in them, even when it fails.
  normalChapters.clear();
  heroicChapters.clear();
  eventChapters.clear();
  questChapters.clear();
  allChapters.clear();
  co_await LoadTable(kChapterTable, chapterPool);
  if (!chapterPool) co_return;
  try {
    allChapters = Rows<ChapterData>(*chapterPool, 0);
    // Must come before SortChapters, which uses each chapter without a null test.
    std::erase(allChapters, nullptr);
    SortChapters();
  } catch (const std::exception& e) {
    engine::LogError(std::string("the chapter table: ") + e.what());
    // An empty list is what stops SetupMainMenu, so a table that failed while being sorted counts
    // as not loaded.
    allChapters.clear();
  }
  if (allChapters.empty()) {
    engine::LogError("the chapter table has no chapter: the menu cannot open");
    co_return;
  }
  LoadCurChapter();
}

// Joins each chapter to its cost, reward, drop and opening-time rows by id, then files it by type.
// A reference without a matching row leaves a null pointer, which EnergyCost reads as free. With
// no chapterPool the four lookup lists stay empty and all these links become null.
void MetaManager::SortChapters() {
  normalChapters.clear();
  heroicChapters.clear();
  eventChapters.clear();
  questChapters.clear();
  std::vector<std::shared_ptr<CostLut>> costs;
  std::vector<std::shared_ptr<RewardLut>> rewards;
  std::vector<std::shared_ptr<DropLut>> drops;
  std::vector<std::shared_ptr<OpenTimeLut>> openTimes;
  if (chapterPool) {
    costs = Rows<CostLut>(*chapterPool, 1);
    rewards = Rows<RewardLut>(*chapterPool, 2);
    drops = Rows<DropLut>(*chapterPool, 3);
    openTimes = Rows<OpenTimeLut>(*chapterPool, 4);
  }
  for (const auto& chapter : allChapters) {
    chapter->cost = RowOfId(costs, chapter->costRefer());
    chapter->reward = RowOfId(rewards, chapter->rewardRefer());
    chapter->drop = RowOfId(drops, chapter->dropRefer());
    chapter->openTime = RowOfId(openTimes, chapter->openTimeRefer());
    // A type the enumeration does not name stays out of every type list.
    ChapterType type;
    try {
      type = chapter->type();
    } catch (const std::exception& e) {
      engine::LogWarning(std::string("a chapter of no known type is in no list: ") + e.what());
      // Leaves the chapter in allChapters with its links already set, so FindChapter still returns
      // it.
      continue;
    }
    switch (type) {
      case ChapterType::Normal:
      case ChapterType::Tutorial: normalChapters.push_back(chapter); break;
      case ChapterType::Heroic: heroicChapters.push_back(chapter); break;
      case ChapterType::Event: eventChapters.push_back(chapter); break;
      case ChapterType::Quest: questChapters.push_back(chapter); break;
    }
  }
}

// Selects the open chapter with the highest id. With an unlock of 3 and chapter 3 marked NotOpen,
// chapter 2 is chosen; when none is open, the table's first chapter is. The list must not be empty
// for that fallback, hence the return before it.
void MetaManager::LoadCurChapter() {
  UserData& info = UserInfo();
  if (info.HasProp("HeroicChapterUnlock")) {
    heroicChapterUnlock = info.GetInt("HeroicChapterUnlock", 0);
    isHeroicMode = info.GetBool("IsHeroicMode", false);
  } else {
    isHeroicMode = false;
    // -1 marks a player whose store has no heroic progress, as distinct from a stored 0.
    heroicChapterUnlock = -1;
  }
  if (allChapters.empty()) return;
  const int32_t unlock = normalChapterUnlock();
  std::vector<std::shared_ptr<ChapterData>> open;
  for (const auto& chapter : allChapters)
    if (chapter->id() <= unlock && chapter->limitType() != LimitType::NotOpen) open.push_back(chapter);
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a->id() > b->id(); });
  curSelectChapterId_ = open.empty() ? allChapters.front()->id() : open.front()->id();
}

int32_t MetaManager::normalChapterUnlock() const { return SaveData::ChapterUnlock(); }

std::shared_ptr<ChapterData> MetaManager::FindChapter(int32_t id) const {
  return RowOfId(allChapters, id);
}

// Only price 0 is looked at, and only when its type is "Energy". A chapter priced in anything else
// costs no energy.
int32_t MetaManager::EnergyCost(const ChapterData& chapter) {
  if (!chapter.cost) return 0;
  return chapter.cost->CostType(0) == "Energy" ? chapter.cost->CostNum(0) : 0;
}

engine::Routine MetaManager::LoadTalentPool() {
  talents.talentPool.reset();
  const std::string address = config ? config->talentDataPath : std::string("Assets/Data/TalentTree.asset");
  std::unique_ptr<ExcelSO> pool;
  co_await LoadPool(address, pool);
  if (!pool) co_return;
  try {
    talents.Load(std::move(pool));
  } catch (const std::exception& e) {
    engine::LogError("the talent table " + address + ": " + e.what());
    // Load may have taken the pool before it threw. It is dropped so that SetupMainMenu, which
    // tests talentPool, sees the failure.
    talents.talentPool.reset();
  }
}

engine::Routine MetaManager::LoadEquipmentPool() {
  inventory.equipmentPool.reset();
  std::unique_ptr<ExcelSO> pool;
  co_await LoadPool(EquipmentInventory::kPoolAddress, pool);
  if (!pool) co_return;
  try {
    // The table has to be in place before the inventory is read: LoadInventory leaves out an item
    // whose id has no row, so in the other order nothing would be shown.
    inventory.Load(std::move(pool));
    inventory.LoadInventory();
  } catch (const std::exception& e) {
    engine::LogError(std::string("the equipment table ") + EquipmentInventory::kPoolAddress + ": " + e.what());
    inventory.equipmentPool.reset();
  }
}

float MetaManager::GetStatusTalentGrowth(const std::string& column) const {
  return static_cast<float>(talents.GetStatusTalentGrowth(column));
}

bool MetaManager::checkRedDot(int32_t id) const { return id == 3 && GetTalentUpgradeCostEnough(); }

std::shared_ptr<CharacterData> MetaManager::GetCharacterData() const {
  if (characters.empty() || !characters.front()) return nullptr;
  auto copy = std::make_shared<CharacterData>(*characters.front());
  // The names are collected first because AddBonus writes to the same variables, which should not
  // change while they are being walked.
  std::vector<std::string> names;
  for (const auto& [name, value] : copy->variables()) names.push_back(name);
  for (const std::string& name : names) {
    const float growth = GetStatusTalentGrowth(name);
    std::string shown;
    // Talents only raise a value: growth of zero or less is passed over. Equipment below skips
    // just zero, so a negative modifier does lower the column.
    if (growth > 0 && AddBonus(*copy, name, growth, &shown)) engine::LogDebug(name + " \xEF\xBC\x9A " + shown);
  }
  for (const auto& [name, value] : inventory.EquippedStatusValues()) {
    std::string shown;
    if (value == 0) continue;
    if (AddBonus(*copy, name, static_cast<float>(value), &shown)) engine::LogDebug(name + " \xEF\xBC\x9A " + shown);
    else engine::LogWarning("an equipped item raises \"" + name + "\", which the character has no number of");
  }
  return copy;
}

// Checks first and pays late: a missing chapter, too little energy or a missing character returns
// before any energy is taken. RuntimeData must be filled before LoadLevel is called, since it
// carries the choice of chapter and character into the run.
void MetaManager::StartGame() {
  RuntimeData* runtime = RuntimeData::Instance();
  if (!runtime) {
    engine::LogError("the run cannot start: there is no run data");
    return;
  }
  // A second start while the level is on its way spends nothing.
  if (AppManager* app = AppManager::Instance(); app && app->isSceneLoading) return;
  runtime->playerRef = playerRef;
  std::shared_ptr<ChapterData> chapter = FindChapter(curSelectChapterId_);
  if (!chapter) {
    engine::LogError("the run cannot start: there is no chapter " + engine::FormatInt(curSelectChapterId_));
    return;
  }
  const int32_t cost = EnergyCost(*chapter);
  if (SaveData::energyLeft() < cost) {
    AppManager* app = AppManager::Instance();
    // With ads on, the player is offered the window for more energy; otherwise a red message says
    // that it is short.
    const bool useAds = app && app->setting && app->setting->useAds;
    if (useAds) {
      if (MetaGameUI* shell = MetaGameUI::Instance()) shell->OpenWindow("AddMetaResource", {std::string("Energy")});
    } else {
      LogPanel::Log(LocalizeTerm("EnergyInsufficient"), engine::Color::red());
    }
    return;
  }
  runtime->currChapterId(curSelectChapterId_);
  runtime->currChapterData = chapter;
  std::shared_ptr<CharacterData> character = GetCharacterData();
  if (!character) {
    engine::LogError("the run cannot start: the character table has no character");
    return;
  }
  const int unlock = SaveData::ChapterUnlock();
  const bool firstChapter = curSelectChapterId_ == 1;
  character->skinIndex = firstChapter ? 1 : unlock;
  // The bonus grows with progress from an unlock of 3 on. An unlock of 5 gives 3, so 300 more
  // maxHp and 60 more baseDmg. Chapter 1 is played without it, however far the player has come.
  const int bonus = !firstChapter && unlock >= 3 ? unlock - 2 : 0;
  character->maxHp(character->maxHp() + 100 * bonus);
  character->baseDmg(character->baseDmg() + 20 * bonus);
  runtime->characterData = character;
  runtime->expCal = config ? config->expCal : std::string("{0} * 100");

  // The energy is saved before the level is asked for: a run that starts has
  // been paid for, and a failed save starts none.
  const int before = SaveData::energyLeft();
  SaveData::energyLeft(before - cost);
  if (!UserInfo().Save()) {
    // Only the value in memory has changed at this point, so putting the old amount back undoes
    // the charge.
    SaveData::energyLeft(before);
    engine::LogError("the run does not start: the energy it costs could not be saved");
    LogPanel::Log(LocalizeTerm("SaveFailed"), engine::Color::red());
    return;
  }
  AppManager::LoadLevel();
  const int latest = SaveData::energyLeft();
  LogService::New("game_item_change")
      .Add("itemtype", static_cast<int>(PlayerItemType::Energy))
      .Add("prev", latest + cost)
      .Add("change", -cost)
      .Add("latest", latest)
      .Add("reason", PlayerItemChangeReason::EnterBattleCost)
      .Add("subreason", "null")
      .Log();
}

// --- Energy ---

void MetaManager::CheckEnergy() {
  if (nextEnergyTimer > Now()) return;
  // Parked before the request goes out, or Update would send another one each frame until the
  // answer came. A good answer sets the timer again; a failed one leaves it parked and books its
  // own retry.
  nextEnergyTimer = kNoCheck;
  LoadEnergyTime();
}

void MetaManager::LoadUserResources() {
  SaveData::LoadExp(config ? config->expCal : std::string("{0} * 100"));
  UserInfo().Save();
  RefreshTopBar();
  LoadEnergyTime();
}

void MetaManager::LoadEnergyTime() {
  // The answer may come after this manager is gone. The callbacks therefore hold a Ref and test it
  // instead of using a bare this.
  engine::Ref<MetaManager> self(this);
  TimeUtility::GetTime(
      [self](TimeUtility::DateTime now) {
        if (MetaManager* m = self.get()) m->OnEnergyTimeLoad(now);
      },
      [self] {
        if (MetaManager* m = self.get()) m->OnEnergyTimeFailed();
      },
      this);
}

void MetaManager::OnEnergyTimeFailed() {
  RefreshTopBar();
  engine::Ref<MetaManager> self(this);
  // The timer is still parked, so this delayed call is what keeps the energy count going while the
  // network time cannot be had.
  MyUtils::Invoke(kRetrySeconds, [self] {
    if (MetaManager* m = self.get()) m->LoadEnergyTime();
  }, this, true);
}

void MetaManager::OnEnergyTimeLoad(TimeUtility::DateTime networkTime) {
  if (!config) return;
  UserData& info = UserInfo();
  // At least 1, since the value divides below and a configured 0 would divide by zero.
  const int s = std::max(1, config->secPerEnergy);
  const DateTime stored = SaveData::lastEnergySaveTime();
  engine::LogDebug("SaveData.lastEnergySaveTime: " + LogService::DateTimeText(stored.ToLocalTimePoint()));
  engine::LogDebug("OnEnergyTimeLoad: " + LogService::DateTimeText(networkTime));
  // The first count ever: the player starts with full energy and the clock starts now. The elapsed
  // time below then comes out at about zero, so nothing more is added.
  if (!info.HasProp("lastEnergySaveTime")) {
    const int prev = SaveData::energyLeft();
    SaveData::lastEnergySaveTime(DateTime(networkTime));
    SaveData::energyLeft(config->maxEnergy);
    LogItemChange(PlayerItemType::Energy, prev, config->maxEnergy, PlayerItemChangeReason::RecoverByTime, "init");
  }
  const DateTime last = SaveData::lastEnergySaveTime();
  const double elapsed = std::chrono::duration<double>(networkTime - last.ToLocalTimePoint()).count();
  // Clamped so that a wildly wrong clock cannot overflow the count.
  const int whole = static_cast<int>(std::clamp(std::trunc(elapsed), -2.0e9, 2.0e9));
  // Waits for the rest of the running interval and 2 seconds more, so that the next check falls
  // after the point is due. With 720 seconds per point and 500 gone, that is 720 - 500 + 2 = 222
  // seconds.
  nextEnergyTimer = Now() + static_cast<float>(s - whole % s + 2);
  // Whole intervals only: 1500 seconds at 720 each give 2. A time before the last count gives zero
  // or less and so adds nothing.
  const int gained = whole / s;
  if (elapsed < 0) {
    engine::LogWarning("the network time " + LogService::DateTimeText(networkTime) +
                       " is before the last energy count " + LogService::DateTimeText(last.ToLocalTimePoint()) +
                       ": no energy is added");
  }
  if (gained >= 1) {
    const int prev = SaveData::energyLeft();
    // Energy already at or above the cap is left as it is, never cut down to it. Below the cap the
    // gain stops there: 19 and a gain of 5 under a cap of 20 give 20.
    if (prev < config->maxEnergy) {
      const int latest = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(prev) + gained, config->maxEnergy));
      SaveData::energyLeft(latest);
      LogItemChange(PlayerItemType::Energy, prev, latest, PlayerItemChangeReason::RecoverByTime,
                    "lasttime_" + LogService::DateTimeText(last.ToLocalTimePoint()));
    }
    // Moved on even when the energy was full, so time spent at the cap does not pile up into
    // points to be paid out later. With no full interval gone the old time stays, and the seconds
    // so far keep counting.
    SaveData::lastEnergySaveTime(DateTime(networkTime));
  }
  info.Save();
  RefreshTopBar();
}

}  // namespace game
