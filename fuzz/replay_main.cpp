// Replays kept inputs through the fuzz targets, with any compiler:
//   fuzz_replay [--known FILE] TARGET PATH...
// Each PATH is an input file or a folder of them (read recursively). FILE
// lists inputs known to crash still (one path a line, relative to the
// folder that holds FILE; "#" starts a comment): they are skipped and
// named, so a fixed one can be taken off the list.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

std::set<std::filesystem::path> ReadKnown(const std::filesystem::path& file) {
  std::set<std::filesystem::path> known;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    line.erase(std::find(line.begin(), line.end(), '#'), line.end());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    known.insert(std::filesystem::weakly_canonical(file.parent_path() / line.substr(start)));
  }
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::set<std::filesystem::path> known;
  if (args.size() >= 2 && args[0] == "--known") {
    known = ReadKnown(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) {
    std::fprintf(stderr, "usage: fuzz_replay [--known FILE] TARGET PATH...\ntargets: %s\n",
                 fuzz::TargetNames().c_str());
    return 2;
  }
  fuzz::FuzzFunction target = fuzz::FindTarget(args[0]);
  if (!target) {
    std::fprintf(stderr, "no fuzz target \"%s\"; targets: %s\n", args[0].c_str(), fuzz::TargetNames().c_str());
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (size_t i = 1; i < args.size(); ++i) {
    std::filesystem::path p = args[i];
    if (std::filesystem::is_directory(p)) {
      for (auto& entry : std::filesystem::recursive_directory_iterator(p))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (std::filesystem::is_regular_file(p)) {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  int ran = 0, skipped = 0;
  for (const auto& input : inputs) {
    if (known.count(std::filesystem::weakly_canonical(input))) {
      std::printf("known crash, skipped: %s\n", input.string().c_str());
      ++skipped;
      continue;
    }
    std::ifstream in(input, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s\n", input.string().c_str());
    std::fflush(stdout);
    target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++ran;
  }
  std::printf("%s: %d inputs replayed, %d known crashes skipped\n", args[0].c_str(), ran, skipped);
  return 0;
}
