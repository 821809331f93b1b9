/*
 * Keeps the fuzz targets by name and builds the surroundings of one input: an empty data folder, a
 * quiet engine, a mounted package. The folders come from FreshDir, under one scratch folder for
 * the process, so an input doesn't meet files that an earlier one left in them. A harness calls
 * MakeEngine before MountWithBase, which mounts into that engine.
 */
#include "fuzz/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/crypto.h"
#include "engine/log.h"

namespace fuzz {

namespace {

// A static inside the function, because targets register while other files' statics are
// initialised, in no fixed order between files; the map is built at the first call. std::less<>
// lets FindTarget look up a string_view without making a string.
std::map<std::string, FuzzFunction, std::less<>>& Targets() {
  static std::map<std::string, FuzzFunction, std::less<>> targets;
  return targets;
}

// Removes the scratch folder when the process ends normally.
struct Scratch {
  std::filesystem::path path;
  ~Scratch() {
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

bool RegisterTarget(const char* name, FuzzFunction function) {
  Targets()[name] = function;
  return true;
}

FuzzFunction FindTarget(std::string_view name) {
  auto it = Targets().find(name);
  return it == Targets().end() ? nullptr : it->second;
}

std::string TargetNames() {
  std::string out;
  for (auto& [name, f] : Targets()) out += (out.empty() ? "" : " ") + name;
  return out;
}

const std::filesystem::path& ScratchDir() {
  static Scratch scratch = [] {
    Scratch s;
    // The process id keeps programs running side by side apart. A crashed process skips the
    // removal, so a folder left under a reused id is cleared first.
    s.path = std::filesystem::temp_directory_path() / ("absorb-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(s.path);
    std::filesystem::create_directories(s.path);
    return s;
  }();
  return scratch.path;
}

std::filesystem::path FreshDir(std::string_view name) {
  std::filesystem::path dir = ScratchDir() / std::string(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void QuietLog() {
  // Set to any value, even an empty one, the variable leaves the log alone.
  if (std::getenv("FUZZ_VERBOSE")) return;
  static engine::LogCapture* capture = new engine::LogCapture(true);  // lives as long as the process
  capture->Clear();
}

std::unique_ptr<engine::Engine> MakeEngine() {
  engine::EngineOptions options;
  options.persistentDataPath = FreshDir("data");
  auto e = std::make_unique<engine::Engine>(std::move(options));
  if (!std::getenv("FUZZ_VERBOSE")) e->log().SetConsoleEnabled(false);
  return e;
}

void MountWithBase(engine::Engine& e, std::string_view address, std::string_view bytes) {
  std::filesystem::path folder = FreshDir("package");
  WriteFile(folder / std::string(address), bytes);
  nlohmann::json manifest = {{"name", "fuzz"}, {"version", "1"}};
  // Size and hash are taken from the bytes themselves, so the manifest matches the file whatever
  // the input holds.
  manifest["files"] = nlohmann::json::array(
      {{{"address", std::string(address)}, {"size", bytes.size()}, {"sha256", engine::crypto::Sha256Hex(bytes)}}});
  WriteFile(folder / "manifest.json", manifest.dump());
  // Reading the shipped manifest is most of the work of a small input, and
  // only a reference to another asset needs it.
  if (bytes.find("\"asset\"") != std::string_view::npos)
    e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
  e.content().Mount(folder);
}

}  // namespace fuzz
