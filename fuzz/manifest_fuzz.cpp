// Package manifests: read, mounted, and each named file read back. No file
// may resolve outside its package.
#include <cstdlib>

#include "engine/content.h"
#include "fuzz/harness.h"

FUZZ_TARGET(manifest) {
  auto e = fuzz::MakeEngine();
  std::filesystem::path folder = fuzz::FreshDir("package");
  fuzz::WriteFile(folder / "manifest.json", fuzz::Text(data, size));
  fuzz::WriteFile(folder / "Assets" / "a.txt", "{\"type\": \"text\", \"text\": \"a\"}");
  // Lies beside the package folder, so an entry such as "../outside.txt" has a real file to reach.
  fuzz::WriteFile(fuzz::ScratchDir() / "outside.txt", "outside");
  try {
    const engine::Package& package = e->content().Mount(folder);
    // The closing slash keeps a sibling from passing as inside: a root of /tmp/package would
    // otherwise also match /tmp/package2/a.
    const std::string root = package.root.lexically_normal().string() + "/";
    for (const engine::PackageFile& file : package.files) {
      if (file.path.lexically_normal().string().rfind(root, 0) != 0) std::abort();
      // Caught for each file, so one that can't be read doesn't end the check of the rest.
      try {
        e->content().ReadFile(file.address);
      } catch (const engine::AssetError&) {
      }
    }
  } catch (const engine::AssetError&) {
  }
  return 0;
}
