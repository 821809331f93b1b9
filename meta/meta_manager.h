#pragma once
// The menu scene's manager of the meta progression.
//
// Start-up (SetupMainMenu) runs once the scene starts, one step after the
// other: wait for the run data, load the menu configuration, the menu's
// localisation, the character and chapter tables (which pick the chapter the
// menu opens on), the talent and equipment tables, the menu shell; then the
// user's resources, the shell's layout and the loading screen's close. A
// step that fails (logged) stops start-up there, and the loading screen
// stays up.
//
// While the manager lives, the talent and equipment screens reach its talent
// rules, its inventory and the menu's art through MetaScreenLinks; the
// links are cleared when it goes. A run's character is the first character
// row plus the talents' growth and what the equipped items add.
//
// Resources live in the "UserInfo" store, read through SaveData on every
// call; the manager keeps no copy. Energy counts up from network time only:
// one point per config.secPerEnergy seconds since "lastEnergySaveTime", up
// to config.maxEnergy; a new player starts at maxEnergy. A network time
// before the stored one (a clock set back) adds nothing and is logged. A
// failed request is retried every 10 s of unscaled time; exactly one request
// is outstanding at a time.
//
// The resource operations below are public for the menu's tools: each one
// changes the store, saves it, refreshes the top bar and reports the change
// as "game_item_change".
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/entity_rows.h"
#include "core/log_service.h"
#include "core/singleton.h"
#include "core/table_asset.h"
#include "core/time_utility.h"
#include "core/user_data.h"
#include "engine/routine.h"
#include "meta/inventory.h"
#include "meta/inventory_links.h"
#include "meta/talent_rules.h"

namespace game {

class MetaConfig;

enum class PlayerItemType : int { Coin = 0, Gem = 1, Energy = 2 };

class MetaManager : public Singleton<MetaManager> {
  ENGINE_CLASS(MetaManager, Singleton<MetaManager>)

  static constexpr const char* kChapterTable = "Assets/Data/ChapterPool.asset";
  static constexpr const char* kCharacterTable = "Assets/Data/CharacterPool.asset";
  static constexpr float kRetrySeconds = 10;
  static constexpr float kNoCheck = std::numeric_limits<float>::infinity();

  static MetaManager* Instance() { return _Instance(); }

  // --- Set by the designer ---
  std::string playerRef;
  std::string metaConfigRef;

  // --- State ---
  engine::Ref<MetaConfig> config;
  // Unscaled time of the next energy check; infinite while none is due.
  float nextEnergyTimer = kNoCheck;

  std::shared_ptr<ExcelSO> chapterPool;
  std::vector<std::shared_ptr<ChapterData>> allChapters;
  std::vector<std::shared_ptr<ChapterData>> normalChapters, heroicChapters, eventChapters, questChapters;
  bool isHeroicMode = false;
  int32_t heroicChapterUnlock = -1;
  std::vector<std::shared_ptr<CharacterData>> characters;
  TalentRules talents;
  EquipmentInventory inventory;
  engine::Ref<MetaScreenArt> screenArt;
  // The start-up has run to its end.
  bool isReady = false;

  // --- Resources (read on every call) ---
  static UserData& UserInfo();
  static UserData& InventoryInfo();
  static int Level();
  static int Exp();
  static float MaxExp();
  static int Energy();
  static int Coin();
  static int Gem();
  // Seconds until the next energy check; infinite while none is scheduled.
  float EnergyTimer() const;

  // Adds amount (negative to take) to a resource, never below 0; saves,
  // refreshes the top bar and reports the change with reason and subreason.
  // The amount actually changed.
  int ChangeResource(PlayerItemType type, int amount, PlayerItemChangeReason reason, const std::string& subreason);

  // --- Energy ---
  void CheckEnergy();
  void LoadUserResources();
  void LoadEnergyTime();
  void OnEnergyTimeLoad(TimeUtility::DateTime networkTime);
  void OnEnergyTimeFailed();

  // The red dot of menu button id: 3 follows the talent upgrade rule; the
  // others show none.
  bool checkRedDot(int32_t id) const;

  // --- Chapters and the run start ---
  int32_t normalChapterUnlock() const;
  int32_t curSelectChapterId() const { return curSelectChapterId_; }
  void curSelectChapterId(int32_t id) { curSelectChapterId_ = id; }
  // The chapter of that id; null when the pool has none.
  std::shared_ptr<ChapterData> FindChapter(int32_t id) const;
  // The chapters the chapter select shows: heroic or normal by the mode.
  const std::vector<std::shared_ptr<ChapterData>>& ModeChapters() const {
    return isHeroicMode ? heroicChapters : normalChapters;
  }
  // The energy a chapter costs: its cost row's first amount when that is
  // "Energy", else 0.
  static int32_t EnergyCost(const ChapterData& chapter);
  engine::Routine LoadChapterPool();
  // Sorts the rows of allChapters into the type lists and links their rows
  // of sheets 1 to 4 (the loader's work once the table is made).
  void SortChapters();
  void LoadCurChapter();
  engine::Routine LoadCharacterPool();
  // The talent table (config->talentDataPath) into `talents`; a table that
  // does not load or set up is logged and leaves `talents` without a pool,
  // which stops the start-up.
  engine::Routine LoadTalentPool();
  // The equipment table into `inventory`, then the stored inventory; the
  // same on failure.
  engine::Routine LoadEquipmentPool();
  // A talent's growth for a character column at its current level; 0 for a
  // column no talent raises.
  float GetStatusTalentGrowth(const std::string& column) const;
  bool GetTalentUpgradeCostEnough() const { return talents.GetTalentUpgradeCostEnough(); }
  // A new copy of the first character with the talent growth and the
  // equipped items' values added: to a real-valued column as value / 100,
  // to an int column as the value itself.
  std::shared_ptr<CharacterData> GetCharacterData() const;
  // Starts the selected chapter, or explains why not.
  void StartGame();

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine SetupMainMenu();
  // Hands the screens the talents, the inventory, the art and the refresh
  // hooks.
  void LinkScreens();
  int32_t curSelectChapterId_ = 1;
  bool enabledOnce_ = false;
  std::shared_ptr<engine::AssetRequest> configRequest_;
  std::shared_ptr<engine::AssetRequest> artRequest_;
};

}  // namespace game
