#pragma once
// Limits on JSON text read from outside the program: content packages,
// downloaded files, saves, preferences, server answers. Every such text is
// parsed through ReadJson (or ReadOrderedJson), which refuses it as soon as
// it passes a limit, before anything large or deep is built. Readers walk
// the parsed values recursively (template children, tree tasks, nested
// fields), so the depth limit is also what bounds their recursion.
//
// The limits are generous: every file the game ships nests fewer than 20
// levels and holds far fewer items.
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Levels of arrays and objects inside one another (the outermost value is
// level 0).
inline constexpr int kMaxJsonDepth = 128;
// Bytes of one string or object key.
inline constexpr size_t kMaxJsonStringBytes = size_t{4} << 20;
// Elements of one array, or members of one object.
inline constexpr size_t kMaxJsonItems = size_t{1} << 20;

// Assets loaded through one another's references ({"asset": ...}), counted
// from the one asked for: each level is read while the one before waits.
inline constexpr size_t kMaxAssetReferenceDepth = 64;

struct JsonLimits {
  int maxDepth = kMaxJsonDepth;
  size_t maxStringBytes = kMaxJsonStringBytes;
  size_t maxItems = kMaxJsonItems;
};

// A text that is not JSON or that passes a limit. The message says which
// (syntax error, number out of range, bad UTF-8, or the limit and its
// value) but not where the text came from: the caller adds its file.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

nlohmann::json ReadJson(std::string_view text, const JsonLimits& limits = {});
nlohmann::ordered_json ReadOrderedJson(std::string_view text, const JsonLimits& limits = {});

}  // namespace engine
