#pragma once
// Content packages written by tests: files by address, and their manifest.
#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

using PackageFiles = std::map<std::string, std::string>;  // address -> bytes

// The manifest text of a package holding files (each stored under its address).
std::string ManifestJson(const std::string& name, const std::string& version, const PackageFiles& files);
// Writes the files and the manifest into folder (created; old content removed).
void WritePackage(const std::filesystem::path& folder, const std::string& name, const std::string& version,
                  const PackageFiles& files);

}  // namespace testing_support
