// The stored preferences file.
#include "engine/preferences.h"
#include "fuzz/harness.h"

FUZZ_TARGET(preferences) {
  auto e = fuzz::MakeEngine();
  const std::filesystem::path file = e->persistentDataPath() / engine::Preferences::kFileName;
  fuzz::WriteFile(file, fuzz::Text(data, size));
  {
    // The block destroys this object before `again` opens the same file, so the second load starts
    // from what is on disk after Save, not from the raw input or from values held in memory.
    engine::Preferences preferences(file);
    for (const char* key : {"a", "mainVolume", "language", ""}) {
      preferences.HasKey(key);
      preferences.GetInt(key, 1);
      preferences.GetFloat(key, 1);
      preferences.GetString(key, "x");
    }
    preferences.SetInt("fuzz", 1);
    preferences.Save();
  }
  engine::Preferences again(file);
  again.GetInt("fuzz");
  return 0;
}
