/*
 * Parses JSON text with a callback that counts as the parser goes, so a text past a limit is
 * refused midway. The callback keeps a stack of the containers still open, each with its item
 * count. Both public readers share one template and differ only in the value type they build.
 */
#include "engine/json_limits.h"

#include <string>
#include <vector>

namespace engine {

namespace {

// Throws at the first event past a limit; the parser gives up at once, so a
// deep or huge document is never built.
template <class Json>
Json ReadLimited(std::string_view text, const JsonLimits& limits) {
  struct Open {
    bool isArray;
    size_t items;
  };
  std::vector<Open> open;
  auto countItem = [&] {
    if (open.empty()) return;
    if (++open.back().items > limits.maxItems)
      throw JsonReadError(std::string("a JSON ") + (open.back().isArray ? "array" : "object") + " holds more than " +
                          std::to_string(limits.maxItems) + " items");
  };
  auto checkString = [&](const Json& s) {
    if (s.is_string() && s.template get_ref<const typename Json::string_t&>().size() > limits.maxStringBytes)
      throw JsonReadError("a JSON string is longer than " + std::to_string(limits.maxStringBytes) + " bytes");
  };
  typename Json::parser_callback_t check = [&](int depth, typename Json::parse_event_t event, Json& parsed) {
    using Event = typename Json::parse_event_t;
    // In [[1]] the arrays come at depths 0 and 1 and the number at 2, so a maxDepth of 1 refuses
    // it.
    if (depth > limits.maxDepth)
      throw JsonReadError("the JSON nests deeper than " + std::to_string(limits.maxDepth) + " levels");
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        // Runs before the push, or the new container would count itself. A container that is an
        // object's member was already counted at its key.
        if (!open.empty() && open.back().isArray) countItem();
        open.push_back({event == Event::array_start, 0});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Event::key:
        checkString(parsed);
        countItem();
        break;
      case Event::value:
        checkString(parsed);
        if (!open.empty() && open.back().isArray) countItem();
        break;
    }
    return true;
  };
  // A limit error thrown by the callback is no Json::exception, so it passes the catch unchanged.
  try {
    return Json::parse(text, check);
  } catch (const typename Json::exception& e) {
    // Syntax errors, numbers out of range ("1e400"), bad UTF-8 alike.
    throw JsonReadError(std::string("not valid JSON: ") + e.what());
  }
}

}  // namespace

nlohmann::json ReadJson(std::string_view text, const JsonLimits& limits) {
  return ReadLimited<nlohmann::json>(text, limits);
}

nlohmann::ordered_json ReadOrderedJson(std::string_view text, const JsonLimits& limits) {
  return ReadLimited<nlohmann::ordered_json>(text, limits);
}

}  // namespace engine
