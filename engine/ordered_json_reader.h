#pragma once
// JSON text from outside read into an ordered JSON object (keys in the order
// of the text) in time linear in its size.
//
// The library's own reader looks every new key up among the keys read
// before, one by one, so an object of n keys costs n * n / 2 comparisons: a
// save of 100,000 keys took most of a minute to open. This reader appends
// each key and looks for repeated keys once per object, through a hash table
// when the object is not small. The result is the same as the library's:
// a key that appears twice keeps the place of its first appearance and the
// value of its last.
//
// Errors are those of ParseJsonObject (engine/durable_file.h), in the same
// words: every error of the reader is caught and described (syntax, a number
// out of range such as 1e400, invalid UTF-8), nesting deeper than maxDepth
// is refused before it is built, and the value must be an object.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

std::optional<nlohmann::ordered_json> ReadOrderedJsonObject(std::string_view text, std::string* error = nullptr,
                                                            int maxDepth = 256);

}  // namespace engine
