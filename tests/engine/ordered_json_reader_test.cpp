#include "engine/ordered_json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// The same document as the library's own reader makes: values, order, and
// for a repeated key the first place with the last value, in small objects
// and in ones large enough for the hash table.
TEST(OrderedJsonReaderTest, ReadsWhatTheLibraryReads) {
  std::string large = "{";
  for (int i = 0; i < 40; ++i) large += "\"k" + std::to_string(i % 13) + "\": " + std::to_string(i) + ", ";
  large += "\"inner\": {\"b\": [1, {\"x\": 1, \"x\": [2]}], \"a\": 2, \"b\": null}}";
  for (const std::string& text :
       {std::string(R"({})"), std::string(R"({"b": 1, "a": [true, false, null, -3, 18446744073709551615, 0.5, "s"]})"),
        std::string(R"({"a": 1, "b": 2, "a": 3})"), std::string(R"({"z": {"y": {"x": {}}}, "e": [[], [{}]]})"),
        std::string(R"({"u": "\u00e9\ud83d\ude00", "n": 1e300})"), large}) {
    SCOPED_TRACE(text);
    std::string error;
    std::optional<Json> ours = ReadOrderedJsonObject(text, &error);
    ASSERT_TRUE(ours) << error;
    Json theirs = Json::parse(text);
    EXPECT_EQ(ours->dump(), theirs.dump());
  }
}

TEST(OrderedJsonReaderTest, EveryErrorIsCaughtAndDescribed) {
  struct Case {
    std::string text;
    const char* expected;  // part of the error
  } cases[] = {
      {"", "parse_error"},
      {"{\"a\": 1e400}", "out_of_range"},
      {"{\"a\": -1e400}", "out_of_range"},
      {"{\"a\": \"\xFF\"}", "parse_error"},  // not UTF-8
      {"{\"a\": 1,}", "parse_error"},
      {"{\"a\": 1} trailing", "parse_error"},
      {"{\"a\": [1, 2}", "parse_error"},
      {std::string(1000, '[') + std::string(1000, ']'), "deeper than 256"},
      {"{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}", "deeper than 256"},
      {std::string(100000, '['), ""},  // cut off deep inside
      {"[1, 2]", "not an object but array"},
      {"\"text\"", "not an object but string"},
      {"7", "not an object but number"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadOrderedJsonObject(c.text, &error)) << c.text.substr(0, 40);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

// 256 levels read; content one level deeper is refused, as the guarded
// reader of durable_file.h does.
TEST(OrderedJsonReaderTest, NestingUpToTheLimitReads) {
  auto nested = [](int levels, const std::string& inside) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    text += inside;
    for (int i = 0; i < levels; ++i) text += "}";
    return text;
  };
  EXPECT_TRUE(ReadOrderedJsonObject(nested(256, "1")));
  EXPECT_TRUE(ReadOrderedJsonObject(nested(256, "{}")));
  EXPECT_FALSE(ReadOrderedJsonObject(nested(257, "1")));
  EXPECT_FALSE(ReadOrderedJsonObject(nested(3, "1"), nullptr, 2));
  EXPECT_TRUE(ReadOrderedJsonObject(nested(2, "1"), nullptr, 2));
}

}  // namespace
}  // namespace engine
