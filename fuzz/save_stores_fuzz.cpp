// The encrypted save stores. The first byte picks what the rest is: 0 the
// store file's bytes as they stand, 1 the plain text of a store (encrypted
// here, so the JSON inside is reached), 2 the same as a backup behind a
// damaged store file.
#include <string>

#include "core/file_utility.h"
#include "core/user_data.h"
#include "fuzz/harness.h"

namespace {
// A key pair of the harness's own; the game's comes from its settings.
constexpr std::string_view kKey = "0123456789abcdef0123456789ABCDEF";
constexpr std::string_view kIv = "fedcba9876543210";
}  // namespace

FUZZ_TARGET(save_stores) {
  if (size < 1) return 0;
  auto e = fuzz::MakeEngine();
  game::FileUtility::Configure(kKey, kIv);
  std::string_view rest = fuzz::Text(data + 1, size - 1);
  const std::filesystem::path file = e->persistentDataPath() / "Fuzz.json";
  switch (data[0] % 3) {
    case 0:
      fuzz::WriteFile(file, rest);
      break;
    case 1:
      fuzz::WriteFile(file, game::FileUtility::AESEncryption(rest).value_or("") + "\n");
      break;
    default:
      fuzz::WriteFile(file, "damaged\n");
      fuzz::WriteFile(file.string() + ".bak", game::FileUtility::AESEncryption(rest).value_or("") + "\n");
      break;
  }
  game::UserData store = game::UserData::Load("Fuzz");
  for (const char* key : {"level", "exp", "hasPassTutorial", "totalGameTime", "bundleVerison", "Inventory"}) {
    store.GetInt_ReadOnly(key);
    store.GetBool_ReadOnly(key);
    store.GetFloat_ReadOnly(key);
    store.GetString_ReadOnly(key);
    store.GetTime(key);
    store.GetObject_ReadOnly(key);
  }
  store.GetInt("level", 1);
  store.GetFloat("totalGameTime", 0);
  store.GetString("bundleVerison", "");
  store.GetObject("Inventory");
  store.Save();
  game::UserData::Load("Fuzz");
  return 0;
}
