// Templates and scenes: a scene-object tree, or a scene of templates (the
// shipped ones resolve), loaded as the game loads them.
#include "engine/content.h"
#include "fuzz/harness.h"

FUZZ_TARGET(templates) {
  auto e = fuzz::MakeEngine();
  constexpr std::string_view kAddress = "Assets/Prefabs/Fuzz.prefab";
  fuzz::MountWithBase(*e, kAddress, fuzz::Text(data, size));
  try {
    e->content().LoadObject(kAddress);
    e->content().Release(kAddress);
  } catch (const engine::AssetError&) {
  }
  try {
    e->content().InstantiateScene(kAddress);
  } catch (const engine::AssetError&) {
  }
  return 0;
}
