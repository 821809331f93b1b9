// The build record the version server sends and the data folder keeps.
#include <cstdlib>

#include "core/app_initializer.h"
#include "fuzz/harness.h"

FUZZ_TARGET(build_record) {
  auto e = fuzz::MakeEngine();
  std::filesystem::path file = fuzz::FreshDir("record") / "Build_Fuzz_1.json";
  fuzz::WriteFile(file, fuzz::Text(data, size));
  std::string why;
  std::optional<game::BuildInfo> info = game::AppInitializer::ReadBuildRecord(file, why);
  // The patch address becomes part of a path: it must stay one segment.
  if (info && !info->patchAddress.empty() && !game::AppInitializer::IsPathSegment(info->patchAddress)) std::abort();
  return 0;
}
