#pragma once
// What the save tests share: their own key pair (the shipped one lives in the
// base package), an engine on a given data folder, and raw file bytes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/engine.h"

namespace testing_support {

inline constexpr const char* kKey = "0123456789abcdef0123456789ABCDEF";
inline constexpr const char* kIv = "fedcba9876543210";

inline engine::EngineOptions DataFolder(const std::filesystem::path& folder) {
  engine::EngineOptions options;
  options.persistentDataPath = folder;
  return options;
}

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testing_support
