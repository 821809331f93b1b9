#pragma once
// Fuzz targets: each harness feeds outside bytes to the reader the game uses
// on such data. A harness file defines its body with FUZZ_TARGET(name); the
// body is `int FuzzOne(const uint8_t* data, size_t size)` in namespace
// fuzz_<name>, registered by name. The libFuzzer programs (clang only) call
// it from LLVMFuzzerTestOneInput; the replay program (any compiler) runs
// kept inputs through the same function.
//
// A harness catches only the errors its reader documents; anything else
// (another exception, a crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace fuzz {

using FuzzFunction = int (*)(const uint8_t* data, size_t size);

// Registers a target; returns true so it can initialise a static.
bool RegisterTarget(const char* name, FuzzFunction function);
// The target of that name; null when none is registered.
FuzzFunction FindTarget(std::string_view name);
// The names of every registered target, in name order.
std::string TargetNames();

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under the system's temporary folder, made on
// first use and removed with everything in it when the process ends.
const std::filesystem::path& ScratchDir();
// An empty folder `name` inside ScratchDir (emptied when it exists).
std::filesystem::path FreshDir(std::string_view name);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Keeps the log of a harness without an engine off the console (errors are
// expected); the lines are dropped on every call.
void QuietLog();

// A fresh headless engine whose data folder is an empty folder of the
// scratch folder; quiet logs (errors are expected).
std::unique_ptr<engine::Engine> MakeEngine();

// Writes a package "fuzz" holding `bytes` at `address` into a fresh folder
// and mounts it, after the built-in package when the bytes refer to another
// asset, so references to the shipped content resolve.
void MountWithBase(engine::Engine& e, std::string_view address, std::string_view bytes);

}  // namespace fuzz

#define FUZZ_TARGET(name)                                                               \
  namespace fuzz_##name {                                                               \
  int FuzzOne(const uint8_t* data, size_t size);                                        \
  }                                                                                     \
  static const bool fuzz_##name##_registered = fuzz::RegisterTarget(#name, &fuzz_##name::FuzzOne); \
  int fuzz_##name::FuzzOne(const uint8_t* data, size_t size)
