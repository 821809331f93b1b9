/*
 * Writes a content package to disk from a map of addresses to bytes. The manifest takes its sizes
 * and hashes from the same map as the files, so the two agree.
 */
#include "support/package_writer.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/crypto.h"

namespace testing_support {

std::string ManifestJson(const std::string& name, const std::string& version, const PackageFiles& files) {
  nlohmann::json m = {{"name", name}, {"version", version}, {"files", nlohmann::json::array()}};
  for (auto& [address, bytes] : files)
    m["files"].push_back({{"address", address}, {"size", bytes.size()}, {"sha256", engine::crypto::Sha256Hex(bytes)}});
  return m.dump(2);
}

void WritePackage(const std::filesystem::path& folder, const std::string& name, const std::string& version,
                  const PackageFiles& files) {
  // Otherwise files of an earlier package would stay behind, unlisted by the new manifest.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (auto& [address, bytes] : files) {
    auto path = folder / address;
    // ofstream creates no folders: Tests/A.prefab needs Tests first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::ofstream(folder / "manifest.json") << ManifestJson(name, version, files);
}

}  // namespace testing_support
