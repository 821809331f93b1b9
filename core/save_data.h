#pragma once
// The one place that names the player's saved values.
//
// SaveData opens the four save stores on first use and keeps them for the
// life of the process (of its engine context: a store of another data folder
// is opened anew, and so is one opened before the save file key was set);
// its typed accessors change a store in memory only, so a caller saves the
// store (UserData::Save) after its changes. The store accessors are static
// and work without the instance.
//
// It also reaches the keyed save file, "file.txt" in the data folder by
// default: a JSON object whose keys are "<file name>?tag=<tag>". Each Set
// writes the file at once, with the same temporary-file-and-backup care as
// the stores; it is plain JSON, not encrypted.
//
// RuntimeData holds what the menu hands to a run; it is never saved, except
// for the run counter that it reads and writes through the keyed file.
//
// Store keys with a typed accessor here (type, default of the getter):
//   UserInfo: currencyLeft, gemLeft (int 0), energyLeft (int 30), level,
//     exp (int 0), hasPassTutorial (bool false), ChapterUnlock (int 1),
//     totalGameTime (float 0), bundleVerison (string ""),
//     lastEnergySaveTime (date-time; a missing one reads as the minimum and
//     is not added).
// Keys that their callers read and write through UserData directly:
//   UserInfo: "startTime", "AdsRefreshTime" (date-time); "hasEnteredGame",
//     "IsHeroicMode", "EnterSocialMedia" (bool false); "TalentLevel",
//     "HeroicChapterUnlock", "AdsEnergyRefreshLeft", "AdsCoinRefreshLeft",
//     each talent's reference name and each cost type's name (int 0).
//   GameSetting: "hasSet" (bool false); "mainVolumeEnable", "musicEnable",
//     "soundEffectEnable", "vibrationEnable" (int 0/1, 0); "mainVolume",
//     "musicVolume", "soundEffectVolume" (float 0).
//   Inventory: "Inventory", an object {"items": [{"id", "lvl",
//     "equippedSlot"}, ...]} read with GetObject and written with SetObject.
//   MaterialData: no keys yet.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/singleton.h"
#include "core/user_data.h"

namespace game {

// Table rows of the chosen character and chapter; their tables fill them.
class CharacterData;
class ChapterData;

// One account level gained by LoadExp, as the analytics event
// "game_levelup" reports it.
struct LevelUpRecord {
  int prev_level = 0;
  float prev_exp = 0;
  int latest_level = 0;
  int latest_exp = 0;
};

class SaveData : public PersistentSingleton<SaveData> {
  ENGINE_CLASS(SaveData, PersistentSingleton<SaveData>)

  static SaveData* Instance() { return _Instance(); }

  // --- Stores ---
  static inline std::unique_ptr<UserData> _userData;
  static inline std::unique_ptr<UserData> _gameSettingData;
  static inline std::unique_ptr<UserData> _inventory;
  static inline std::unique_ptr<UserData> _materialData;

  // Loaded on first use; later calls return the same store.
  static UserData& UserInfo();
  static UserData& GameSetting();
  static UserData& Inventory();
  static UserData& MaterialData();
  // Forgets the loaded stores and maxExp, so the next use reads the files of
  // the current engine's data folder again (a new engine context: tests).
  static void ClearStores();

  // --- "UserInfo" accessors: get (adds the default), set, read-only ---
  static int currencyLeft();
  static void currencyLeft(int value);
  static int currencyLeft_readonly();
  static int gemLeft();
  static void gemLeft(int value);
  static int gemLeft_readonly();
  static int energyLeft();
  static void energyLeft(int value);
  static int energyLeft_readonly();
  static int level();
  static void level(int value);
  static int level_readonly();
  static int exp();
  static void exp(int value);
  static int exp_readonly();
  static bool hasPassTutorial();
  static void hasPassTutorial(bool value);
  static int ChapterUnlock();
  static void ChapterUnlock(int value);
  static int ChapterUnlock_readonly();
  static float totalGameTime();
  static void totalGameTime(float value);
  static float totalGameTime_readonly();
  static std::string bundleVerison();
  static void bundleVerison(std::string_view value);
  static std::string bundleVerison_readonly();
  static DateTime lastEnergySaveTime();
  static void lastEnergySaveTime(const DateTime& value);

  // --- Account level ---
  // Experience needed for the current level, as last computed by LoadExp.
  static inline float maxExp = 0;
  static float MaxExp() { return maxExp; }
  // Raises "level" while "exp" covers maxExp, the integer part of expCal
  // (with "{0}" standing for the level). A formula that gives less than 1
  // for a level from 1 up stops with an error instead of levelling without
  // end. Saves nothing: the caller saves "UserInfo".
  static void LoadExp(std::string_view expCal);
  // Called for each level gained; the analytics layer sends "game_levelup".
  static inline std::function<void(const LevelUpRecord&)> onLevelUp;
  // Level-ups one LoadExp makes at most.
  static constexpr int kMaxLevelUpsPerLoad = 10'000;

  // --- Keyed save file ---
  static inline std::string path = "file.txt";
  static constexpr std::string_view kRunCounterTag = "runCounter";

  // Deletes the keyed file `path` and its backup.
  static void DeleteFile();
  // The value under "<file>?tag=<tag>"; an empty pathname means `path`. A
  // missing value is made (T{}: 0 for an int, a new object for a class),
  // stored with Set and returned. A value of another type reads as T{} and
  // is left as it is.
  template <class T>
  static T Get(std::string_view tag, std::string_view pathname = {});
  template <class T>
  static std::vector<T> GetList(std::string_view tag, std::string_view pathname = {}) {
    return Get<std::vector<T>>(tag, pathname);
  }
  template <class K, class V>
  static std::map<K, V> GetDict(std::string_view tag, std::string_view pathname = {}) {
    return Get<std::map<K, V>>(tag, pathname);
  }
  // Writes the value under its identifier; false (logged) on failure.
  template <class T>
  static bool Set(const T& value, std::string_view tag, std::string_view pathname = {});

  // The run counter in the keyed file.
  int runCounter() const { return Get<int>(kRunCounterTag); }
  void runCounter(int value) { Set<int>(value, kRunCounterTag); }

  // What one keyed read found. fileUsable is false when the file could not
  // be read or judged (an I/O error, a bad file name): then nothing must be
  // written to it.
  struct KeyedValue {
    std::string identifier;
    bool fileUsable = false;
    std::optional<nlohmann::json> value;
  };
  static KeyedValue ReadKeyed(std::string_view tag, std::string_view pathname);
  static bool WriteKeyed(std::string_view tag, std::string_view pathname, nlohmann::json value);
};

class RuntimeData : public PersistentSingleton<RuntimeData> {
  ENGINE_CLASS(RuntimeData, PersistentSingleton<RuntimeData>)

  static RuntimeData* Instance() { return _Instance(); }

  // Content address of the player template for the next run.
  std::string playerRef;
  // -1: not chosen (reads as chapter 1).
  int _currChapterId = -1;
  std::shared_ptr<CharacterData> characterData;
  std::shared_ptr<ChapterData> currChapterData;
  // Experience formula of the account level, "{0}" standing for the level.
  std::string expCal;
  // -1: not read from the keyed file yet.
  int runCounter = -1;

  int currChapterId() const { return _currChapterId == -1 ? 1 : _currChapterId; }
  void currChapterId(int value) { _currChapterId = value; }
  // Cached; read from the keyed file on first use, written through on set.
  int RunCounter();
  void RunCounter(int value);
  void ClearMetaGameData() {}
};

// --- Templates ---

template <class T>
T SaveData::Get(std::string_view tag, std::string_view pathname) {
  KeyedValue found = ReadKeyed(tag, pathname);
  if (found.value) {
    try {
      return found.value->template get<T>();
    } catch (const std::exception& e) {  // the reader's errors and those of T's from_json
      engine::LogError("keyed save \"" + found.identifier + "\" does not hold the type asked for (" + e.what() +
                       "); it reads as new and is left as it is");
      return T{};
    }
  }
  T made{};
  if (found.fileUsable) Set<T>(made, tag, pathname);
  return made;
}

template <class T>
bool SaveData::Set(const T& value, std::string_view tag, std::string_view pathname) {
  nlohmann::json json;
  try {
    json = value;
  } catch (const std::exception& e) {
    engine::LogError("keyed save \"" + std::string(tag) + "\": the value cannot be written (" + e.what() + ")");
    return false;
  }
  return WriteKeyed(tag, pathname, std::move(json));
}

}  // namespace game
