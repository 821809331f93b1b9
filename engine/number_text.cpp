#include "engine/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace engine {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// For a decimal text the float parser found out of range: whether it is too
// close to zero (as opposed to too large). Compares the decimal exponent of
// the first significant digit with zero; out-of-range texts are far from it.
bool IsBelowFloatRange(std::string_view s) {
  size_t i = 0;
  long long lead = 0;  // decimal exponent of the first significant digit, before the exponent part
  bool found = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (!found && s[i] != '0') found = true;
    if (found) ++lead;
  }
  if (found) --lead;  // d.ddd has exponent (integer digits - 1)
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      if (found) continue;
      --lead;
      if (s[i] != '0') found = true;
    }
  }
  if (!found) return true;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Saturate: far beyond any float exponent is all that matters.
    for (; i < s.size() && IsDigit(s[i]); ++i)
      if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
    if (negative) exponent = -exponent;
  }
  return lead + exponent < 0;
}

}  // namespace

bool ParseInt(std::string_view text, int32_t& out) {
  std::string_view s = Trim(text);
  if (s.empty()) return false;
  // from_chars takes "-" but not "+"; a sign must be followed by a digit.
  size_t start = (s[0] == '+') ? 1 : 0;
  size_t firstDigit = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (firstDigit >= s.size() || !IsDigit(s[firstDigit])) return false;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = value;
  return true;
}

bool ParseFloat(std::string_view text, float& out) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A digit or point must come first: this refuses "inf", "nan", a second
  // sign and white space after the sign, all of which from_chars would take.
  if (s.empty() || !(IsDigit(s[0]) || s[0] == '.')) return false;
  float value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (end != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    if (!IsBelowFloatRange(s)) return false;
    value = 0;
  } else if (ec != std::errc()) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

std::string FormatFloat(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";

  // Seven significant digits of the exact value, "d.dddddde+XX".
  char sci[32];
  auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 6);
  std::string_view text(sci, static_cast<size_t>(res.ptr - sci));
  size_t e = text.find('e');
  std::string digits;
  digits += text[0];
  digits.append(text.substr(2, e - 2));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // to_chars always signs the exponent; from_chars takes "-" but not "+".
  std::string_view exponentText = text.substr(e + 1);
  if (exponentText[0] == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  std::string out = value < 0 ? "-" : "";
  if (exponent < -4 || exponent >= 7) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    size_t integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      out += digits;
      out.append(integerDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, integerDigits);
      out += '.';
      out.append(digits, integerDigits);
    }
  }
  return out;
}

std::string FormatInt(int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

}  // namespace engine
