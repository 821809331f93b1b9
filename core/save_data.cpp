/*
 * Reaches the player's saved values in two forms: four stores opened on demand and kept in static
 * slots, and a plain JSON file that is read again for each access and rewritten whole for each
 * change. The store getters go through Open, which decides whether a loaded store still fits the
 * current engine. LoadExp works on the level and exp in the UserInfo store, and RuntimeData caches
 * one number from the keyed file.
 */
#include "core/save_data.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "core/math_parser.h"
#include "engine/engine.h"

namespace fs = std::filesystem;

namespace game {

ENGINE_DEFINE_CLASS(SaveData, "SaveData") {}
ENGINE_DEFINE_CLASS(RuntimeData, "RuntimeData") {}

namespace {

// A store stays loaded for the life of its engine context. One loaded for
// another data folder (an earlier context's), or opened before the key and
// IV were configured, is loaded anew.
// True when `file` lies directly in `folder`; compares in place, as the
// stores are opened many times a frame.
bool DirectlyIn(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::string& f = file.native();
  // With folder "/data/app/", the trimmed prefix "/data/app" accepts "/data/app/UserInfo". It
  // rejects "/data/app2/UserInfo", where the next character is not a slash, and
  // "/data/app/old/UserInfo", where another slash follows.
  std::string_view dir = folder.native();
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  size_t name = 0;  // where the file's own name starts
  if (!dir.empty()) {
    if (f.compare(0, dir.size(), dir) != 0) return false;
    name = dir.size();
    if (dir != "/") {
      if (f.size() <= name || f[name] != '/') return false;
      ++name;
    }
  }
  return f.size() > name && f.find('/', name) == std::string::npos;
}

UserData& Open(std::unique_ptr<UserData>& slot, std::string_view name) {
  // Either reset destroys the old store, so a reference kept from an earlier call may dangle;
  // fetch the store anew instead.
  if (slot && !slot->filePath().empty() &&
      !DirectlyIn(slot->filePath(), engine::Engine::Get().persistentDataPath()))
    slot.reset();
  if (slot && slot->WaitsForKey() && FileUtility::IsConfigured()) slot.reset();
  if (!slot) slot = std::make_unique<UserData>(UserData::Load(name));
  return *slot;
}

// The integer part of a float as an int64, saturating (NaN gives 0).
int64_t TruncToInt64(float value) {
  if (std::isnan(value)) return 0;
  // The bounds lie just inside the int64 range (about 9.22e18), as converting a float beyond that
  // range is undefined.
  if (value >= 9.2e18f) return INT64_MAX;
  if (value <= -9.2e18f) return INT64_MIN;
  return static_cast<int64_t>(value);
}

int SaturateToInt(int64_t value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  // The search resumes behind each hit, so inserted text is not searched again. An empty from
  // would be found at the same place forever, so it must not be passed.
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

float ExpForLevel(std::string_view expCal, int level) {
  // For level 3, "{0}" becomes "3", and a result of 250.7 counts as 250. NaN and infinity pass
  // through trunc, for LoadExp to test.
  return std::trunc(MathParser::Cal(ReplaceAll(expCal, "{0}", std::to_string(level))));
}

// The keyed file's name, checked to stay inside the data folder.
std::optional<fs::path> KeyedFilePath(std::string_view pathname, std::string& fileName) {
  fileName = pathname.empty() ? SaveData::path : std::string(pathname);
  if (!engine::IsPlainFileName(fileName)) {
    engine::LogError("keyed save file \"" + fileName + "\" is not a plain file name; it is not used");
    return std::nullopt;
  }
  return engine::Engine::Get().persistentDataPath() / fileName;
}

// The keyed file is plain JSON: one object from identifier to value.
std::optional<Json> ReadPlainObject(const fs::path& file, LoadFailure* failure) {
  std::optional<std::string> text = engine::ReadWholeFile(file, FileUtility::kMaxFileBytes, failure);
  if (!text) return std::nullopt;
  std::string error;
  std::optional<Json> jo = FileUtility::ParseObject(*text, &error);
  if (!jo && failure) *failure = {LoadFailure::Kind::Damaged, error};
  return jo;
}

// The whole keyed file, {} when it does not exist (or nothing usable was
// left of it); nullopt when it must not be written.
std::optional<Json> OpenKeyedFile(const fs::path& file) {
  LoadFailure failure;
  if (std::optional<Json> jo = engine::OpenRecovering(file, ReadPlainObject, &failure)) return jo;
  // A missing file starts as an empty object, so the first write can create it. After other
  // failures the file may still hold values, and nullopt keeps WriteKeyed from replacing them.
  if (failure.kind == LoadFailure::Kind::Missing) return Json::object();
  engine::LogError("keyed save file " + file.string() + " cannot be opened (" + failure.message +
                   "); it is left as it is");
  return std::nullopt;
}

}  // namespace

// --- Stores ---

UserData& SaveData::UserInfo() { return Open(_userData, "UserInfo"); }
UserData& SaveData::GameSetting() { return Open(_gameSettingData, "GameSetting"); }
UserData& SaveData::Inventory() { return Open(_inventory, "Inventory"); }
UserData& SaveData::MaterialData() { return Open(_materialData, "MaterialData"); }

void SaveData::ClearStores() {
  _userData.reset();
  _gameSettingData.reset();
  _inventory.reset();
  _materialData.reset();
  maxExp = 0;
}

// --- "UserInfo" accessors ---

#define GAME_SAVE_ACCESSORS(Name, Type, Getter, Setter, Default)      \
  Type SaveData::Name() { return UserInfo().Get##Getter(#Name, Default); } \
  void SaveData::Name(Setter value) { UserInfo().Set##Getter(#Name, value); }
// The accessor's name is also the key in the store, through #Name, so renaming an accessor cuts it
// off from values already saved. This form passes no default to the store.
#define GAME_SAVE_READONLY(Name, Type, Getter) \
  Type SaveData::Name##_readonly() { return UserInfo().Get##Getter##_ReadOnly(#Name); }

GAME_SAVE_ACCESSORS(currencyLeft, int, Int, int, 0)
GAME_SAVE_READONLY(currencyLeft, int, Int)
GAME_SAVE_ACCESSORS(gemLeft, int, Int, int, 0)
GAME_SAVE_READONLY(gemLeft, int, Int)
GAME_SAVE_ACCESSORS(energyLeft, int, Int, int, 30)
GAME_SAVE_READONLY(energyLeft, int, Int)
GAME_SAVE_ACCESSORS(level, int, Int, int, 0)
GAME_SAVE_READONLY(level, int, Int)
GAME_SAVE_ACCESSORS(exp, int, Int, int, 0)
GAME_SAVE_READONLY(exp, int, Int)
GAME_SAVE_ACCESSORS(hasPassTutorial, bool, Bool, bool, false)
GAME_SAVE_ACCESSORS(ChapterUnlock, int, Int, int, 1)
GAME_SAVE_READONLY(ChapterUnlock, int, Int)
GAME_SAVE_ACCESSORS(totalGameTime, float, Float, float, 0.f)
GAME_SAVE_READONLY(totalGameTime, float, Float)
GAME_SAVE_ACCESSORS(bundleVerison, std::string, String, std::string_view, "")
GAME_SAVE_READONLY(bundleVerison, std::string, String)

#undef GAME_SAVE_ACCESSORS
#undef GAME_SAVE_READONLY

DateTime SaveData::lastEnergySaveTime() { return UserInfo().GetTime("lastEnergySaveTime"); }
void SaveData::lastEnergySaveTime(const DateTime& value) { UserInfo().SetTime("lastEnergySaveTime", value); }

// --- Account level ---

void SaveData::LoadExp(std::string_view expCal) {
  maxExp = ExpForLevel(expCal, level());
  // Only logged here: NaN and positive infinity then fail the loop's comparison, so level and exp
  // stay as they are.
  if (!std::isfinite(maxExp))
    engine::LogError("LoadExp: the experience formula \"" + std::string(expCal) + "\" gives no finite number at level " +
                     std::to_string(level()));
  // Take exp 250 at level 1, with steps of 100 and then 200. The first round gives level 2 and exp
  // 150, which does not cover 200, so the loop ends. An exp equal to the step also gains the level
  // and leaves 0.
  for (int gained = 0; maxExp <= static_cast<float>(exp()); ++gained) {
    const int lvl = level();
    // Level 0 is a new player whom the first call lifts to level 1 whatever
    // the formula says; from level 1 on, a step below 1 would never end.
    if (lvl >= 1 && !(maxExp >= 1)) {
      engine::LogError("LoadExp: the experience formula \"" + std::string(expCal) + "\" gives " +
                       std::to_string(maxExp) + " at level " + std::to_string(lvl) +
                       "; it must give at least 1, so the level stays");
      return;
    }
    if (lvl == INT_MAX || gained == kMaxLevelUpsPerLoad) {
      engine::LogError("LoadExp: stopped after " + std::to_string(gained) + " level-ups at level " +
                       std::to_string(lvl) + "; check the experience formula \"" + std::string(expCal) + "\"");
      return;
    }
    level(lvl + 1);
    // Computed in 64 bits, because a negative step, possible at level 0, adds to exp and could
    // pass INT_MAX.
    exp(SaturateToInt(static_cast<int64_t>(exp()) - TruncToInt64(maxExp)));
    if (engine::DebugLogOn())
      engine::LogDebug("LoadExp -  exp: " + std::to_string(exp()) + ",  lvl: " + std::to_string(level()));
    // Has to run before maxExp is computed anew: exp plus the step just paid restores the earlier
    // exp, 150 + 100 = 250 in the example above.
    if (onLevelUp) onLevelUp({level() - 1, static_cast<float>(exp()) + maxExp, level(), exp()});
    maxExp = ExpForLevel(expCal, level());
  }
}

// --- Keyed save file ---

void SaveData::DeleteFile() {
  std::string fileName;
  std::optional<fs::path> file = KeyedFilePath({}, fileName);
  if (!file) return;
  std::error_code ec;
  fs::remove(*file, ec);
  fs::remove(engine::BackupPath(*file), ec);
}

SaveData::KeyedValue SaveData::ReadKeyed(std::string_view tag, std::string_view pathname) {
  KeyedValue out;
  std::string fileName;
  std::optional<fs::path> file = KeyedFilePath(pathname, fileName);
  out.identifier = fileName + "?tag=" + std::string(tag);
  if (!file) return out;
  std::optional<Json> all = OpenKeyedFile(*file);
  if (!all) return out;
  // From here an empty value means the tag is absent, and Get may store a default. The returns
  // before this leave fileUsable false, which stops that write.
  out.fileUsable = true;
  auto it = all->find(out.identifier);
  if (it != all->end()) out.value = nlohmann::json(*it);
  return out;
}

bool SaveData::WriteKeyed(std::string_view tag, std::string_view pathname, nlohmann::json value) {
  std::string fileName;
  std::optional<fs::path> file = KeyedFilePath(pathname, fileName);
  if (!file) return false;
  // The whole object is read first, so that the values under other tags survive the rewrite.
  std::optional<Json> all = OpenKeyedFile(*file);
  if (!all) return false;
  (*all)[fileName + "?tag=" + std::string(tag)] = Json(value);
  return engine::WriteKeepingBackup(*file, FileUtility::Dump(*all) + "\n",
                                    [](const fs::path& old) { return ReadPlainObject(old, nullptr).has_value(); });
}

// --- RuntimeData ---

int RuntimeData::RunCounter() {
  if (runCounter == -1) {
    SaveData* save = SaveData::Instance();
    // Both branches read the same tag; the static call serves when there is no SaveData instance.
    // A stored -1 equals the mark for not read, so it is fetched again each time.
    runCounter = save ? save->runCounter() : SaveData::Get<int>(SaveData::kRunCounterTag);
  }
  return runCounter;
}

void RuntimeData::RunCounter(int value) {
  // The cache keeps the new value even if writing the file fails, since the result of Set is not
  // looked at.
  runCounter = value;
  if (SaveData* save = SaveData::Instance())
    save->runCounter(value);
  else
    SaveData::Set<int>(value, SaveData::kRunCounterTag);
}

}  // namespace game
