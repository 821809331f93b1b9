/*
 * Fixes the text form of numbers in both directions: which strings parse, what a float prints as,
 * and that neither depends on the process locale. The tables pair a text with its result, and
 * values that print within seven digits are also sent through FormatFloat and back through
 * ParseFloat. The last test switches the C locale of the whole process and has to restore it
 * before its checks run.
 */
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace engine {
namespace {

// Whitespace around the number and one sign are accepted, but the rest must be decimal digits that
// fit 32 bits. "2147483648" fails instead of wrapping or saturating.
TEST(NumberTextTest, ParseInt) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"42", true, 42},           {" -17 ", true, -17},        {"+5", true, 5},
      {"\t8\n", true, 8},         {"007", true, 7},            {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"", false, 0},             {"  ", false, 0},            {"2147483648", false, 0},
      {"-2147483649", false, 0},  {"1.0", false, 0},           {"12a", false, 0},
      {"+-1", false, 0},          {"--1", false, 0},           {"- 1", false, 0},
      {"+", false, 0},            {"0x10", false, 0},          {"1 2", false, 0},
      {"1e3", false, 0},
  };
  for (const Case& c : cases) {
    // The starting value is a marker: a failed parse must leave the output untouched, so 12345 has
    // to survive.
    int32_t v = 12345;
    EXPECT_EQ(ParseInt(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 12345) << '"' << c.text << '"';
  }
}

// Too small and too large are treated differently: "1e-50" succeeds as 0, while "3.5e38", just
// above the largest float, fails. Names for infinity and NaN are refused, so FormatFloat's text
// for those values does not parse back.
TEST(NumberTextTest, ParseFloat) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"0.5", true, 0.5f},         {" -2.5e3 ", true, -2500.0f},  {"+1E+05", true, 1e5f},
      {".5", true, 0.5f},          {"5.", true, 5.0f},            {"7", true, 7.0f},
      {"1e-50", true, 0.0f},       {"1.401298E-45", true, std::numeric_limits<float>::denorm_min()},
      {"3.4028235e38", true, std::numeric_limits<float>::max()},
      {"0.000000000000000000000000000000000000000000000000001", true, 0.0f},
      {"", false, 0},              {" ", false, 0},               {"inf", false, 0},
      {"-Infinity", false, 0},     {"nan", false, 0},             {"NaN", false, 0},
      {"3.5e38", false, 0},        {"-1e39", false, 0},           {"1000000000000000000000000000000000000000", false, 0},
      {"1,5", false, 0},           {"1e", false, 0},              {"e5", false, 0},
      {"1.2.3", false, 0},         {"0x1p3", false, 0},           {"+-1", false, 0},
      {"- 1", false, 0},           {".", false, 0},               {"1.5f", false, 0},
  };
  for (const Case& c : cases) {
    float v = 123.0f;
    EXPECT_EQ(ParseFloat(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 123.0f) << '"' << c.text << '"';
  }
  float negZero = 1;
  ASSERT_TRUE(ParseFloat("-1e-60", negZero));
  // -0 compares equal to 0, so only signbit shows that the sign survived the underflow.
  EXPECT_TRUE(negZero == 0 && std::signbit(negZero));
}

// Plain notation covers magnitudes from 0.0001 up to seven whole digits; outside that an exponent
// of at least two digits is used, so 9999999 stays plain but 10000000 becomes "1E+07". Leading
// zeros do not count as significant digits, trailing zeros are dropped, and -0 loses its sign.
TEST(NumberTextTest, FormatFloatUsesSevenSignificantDigits) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.5f, "0.5"},
      {2.0f, "2"},
      {0.1f, "0.1"},
      {100.0f, "100"},
      {-0.0f, "0"},
      {0.0f, "0"},
      {-1.25f, "-1.25"},
      {123.456f, "123.456"},
      {1.0f / 3.0f, "0.3333333"},
      {2.0f / 3.0f, "0.6666667"},
      {1234567.0f, "1234567"},
      {9999999.0f, "9999999"},
      {1000000.0f, "1000000"},
      {1234568.5f, "1234568"},  // exact tie, to even
      {12345678.0f, "1.234568E+07"},
      {10000000.0f, "1E+07"},
      {1.5e7f, "1.5E+07"},
      {0.0001f, "0.0001"},
      {0.000123456f, "0.000123456"},
      {0.00001f, "1E-05"},
      {-0.0000125f, "-1.25E-05"},
      {1e-45f, "1.401298E-45"},
      {std::numeric_limits<float>::max(), "3.402823E+38"},
      {-std::numeric_limits<float>::max(), "-3.402823E+38"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << "expected " << c.text;
}

TEST(NumberTextTest, FormatIntAndRoundTrip) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-5), "-5");
  EXPECT_EQ(FormatInt(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(FormatInt(1234567), "1234567");  // no digit grouping
  // These values need no more than seven digits, so they return exactly. That does not hold for
  // every float: 1/3 prints as "0.3333333", which reads back as a neighbouring value.
  for (float v : {0.5f, -2.75f, 1e-5f, 1.5e7f, 3.25e-20f}) {
    float back = 0;
    ASSERT_TRUE(ParseFloat(FormatFloat(v), back)) << FormatFloat(v);
    EXPECT_EQ(back, v);
  }
}

// A locale with "," as its decimal point must change nothing. (Only the C
// locale is switched: a named C++ global locale leaks inside the standard
// library and would trip the leak checker of sanitizer builds.)
TEST(NumberTextTest, IgnoresTheProcessLocale) {
  // Copied into a string because a later setlocale call may overwrite the buffer the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  bool found = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      found = true;
      break;
    }
  }
  // Skipping here needs no restore: a failed setlocale leaves the locale as it was.
  if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";

  // Results are only collected while the foreign locale is active. The checks wait until it is
  // restored, so neither they nor their failure messages run under it.
  float f = 0;
  int32_t i = 0;
  bool pointOk = ParseFloat("0.5", f);
  // Saved now because f is passed to the next parse as well.
  float afterPoint = f;
  bool commaOk = ParseFloat("0,5", f);
  std::string half = FormatFloat(0.5f);
  std::string big = FormatFloat(1234567.0f);
  std::string tiny = FormatFloat(1.5e-7f);
  bool intOk = ParseInt(" 1234567 ", i);

  std::setlocale(LC_ALL, previous.c_str());

  EXPECT_TRUE(pointOk);
  EXPECT_EQ(afterPoint, 0.5f);
  EXPECT_FALSE(commaOk);
  EXPECT_EQ(half, "0.5");
  EXPECT_EQ(big, "1234567");
  EXPECT_EQ(tiny, "1.5E-07");
  EXPECT_TRUE(intOk);
  EXPECT_EQ(i, 1234567);
}

}  // namespace
}  // namespace engine
