// The keyed save file: one plain JSON object of "<file>?tag=<tag>" keys.
#include <map>
#include <string>
#include <vector>

#include "core/save_data.h"
#include "fuzz/harness.h"

FUZZ_TARGET(keyed_file) {
  auto e = fuzz::MakeEngine();
  fuzz::WriteFile(e->persistentDataPath() / game::SaveData::path, fuzz::Text(data, size));
  // Nothing is caught here, so an exception from any of these reads on a malformed file ends the
  // run as a finding.
  game::SaveData::Get<int>(game::SaveData::kRunCounterTag);
  game::SaveData::Get<std::string>("name");
  game::SaveData::GetList<int>("list");
  game::SaveData::GetDict<std::string, int>("dict");
  // Writes over whatever state the input left, then reads the counter back.
  game::SaveData::Set<int>(7, game::SaveData::kRunCounterTag);
  game::SaveData::Get<int>(game::SaveData::kRunCounterTag);
  return 0;
}
