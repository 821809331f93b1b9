/*
 * Checks that the JSON readers refuse text past the limits on depth, string length and item count,
 * and that the error names the limit. ErrorOf turns a read into its error text, and a table of
 * texts and limits runs through it. The ordered reader is checked apart, for key order and the
 * depth limit.
 */
#include "engine/json_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::JsonLimits;
using engine::JsonReadError;

// Gives "" when the text is read. Another kind of exception is not caught here and fails the test.
std::string ErrorOf(const std::string& text, const JsonLimits& limits = {}) {
  try {
    engine::ReadJson(text, limits);
  } catch (const JsonReadError& e) {
    return e.what();
  }
  return "";
}

TEST(JsonLimitsTest, ATextPastALimitIsRefusedWithTheLimitNamed) {
  JsonLimits small;
  // Depth counts the arrays and objects around a value. In [[[1]]] the 1 has three around it and
  // passes; a fourth is too many. In the same way 129 empty brackets pass a limit of 128, as the
  // innermost has 128 around it.
  small.maxDepth = 3;
  small.maxStringBytes = 4;
  small.maxItems = 3;
  struct Case {
    std::string text;
    JsonLimits limits;
    const char* expected;  // part of the error; "" when the text is read
  } cases[] = {
      // Ten thousand levels of either kind, and one past the limit.
      {std::string(10000, '[') + std::string(10000, ']'), {}, "the JSON nests deeper than 128 levels"},
      {[] {
         std::string t;
         for (int i = 0; i < 10000; ++i) t += R"({"a":)";
         return t + "1" + std::string(10000, '}');
       }(),
       {}, "the JSON nests deeper than 128 levels"},
      {std::string(100000, '['), {}, "the JSON nests deeper than 128 levels"},  // never closed
      {std::string(129, '[') + std::string(129, ']'), {}, ""},
      {std::string(130, '[') + std::string(130, ']'), {}, "deeper than 128"},
      {"[[[[1]]]]", small, "deeper than 3"},
      {"[[[1]]]", small, ""},
      // Strings and keys.
      {R"(["abcd"])", small, ""},
      {R"(["abcde"])", small, "a JSON string is longer than 4 bytes"},
      {R"({"abcde": 1})", small, "a JSON string is longer than 4 bytes"},
      // Items of one array or object; nested ones count for themselves.
      {"[1, 2, 3]", small, ""},
      {"[1, 2, [3], 4]", small, "a JSON array holds more than 3 items"},
      {"[[1, 2, 3], [1, 2, 3], [1, 2, 3]]", small, ""},
      {R"({"a": 1, "b": 2, "c": 3, "d": 4})", small, "a JSON object holds more than 3 items"},
      {R"([{}, {}, {}, {}])", small, "a JSON array holds more than 3 items"},
      // Errors of the text itself.
      {"{\"a\": ", {}, "not valid JSON: "},
      {"[1e400]", {}, "not valid JSON: "},
  };
  for (const Case& c : cases) {
    // Some texts run to 100000 characters, so the trace shows just the start.
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string err = ErrorOf(c.text, c.limits);
    // Searching for an empty string succeeds in any text, so acceptance needs an exact comparison.
    if (*c.expected == '\0')
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.expected), std::string::npos) << err;
  }
}

TEST(JsonLimitsTest, TheOrderedReaderKeepsTheOrderAndTheSameLimits) {
  nlohmann::ordered_json j = engine::ReadOrderedJson(R"({"b": 1, "a": [true, "x"]})");
  // The plain nlohmann::json type sorts its keys and would give "a" first.
  EXPECT_EQ(j.begin().key(), "b");
  EXPECT_EQ(j["a"][1], "x");
  EXPECT_THROW(engine::ReadOrderedJson(std::string(200, '[') + std::string(200, ']')), JsonReadError);
}

}  // namespace
