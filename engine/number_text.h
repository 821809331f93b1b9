#pragma once
// Number text as the content stores it: plain decimal with "." as the point,
// never touched by the process locale (a player's German phone must read
// "0.5" as one half, and write it back the same way).
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Optional white space around, an optional leading "+" or "-", decimal
// digits; the whole text must be used and the value must fit.
bool ParseInt(std::string_view text, int32_t& out);

// As ParseInt, with an optional fraction after "." and an optional exponent
// ("1e5", "2.5E-3"). "inf" and "nan" are refused, and so is a value beyond
// the float range; a value too small to represent reads as zero. On failure
// `out` is left unchanged.
bool ParseFloat(std::string_view text, float& out);

// The general format with at most seven significant digits: trailing zeros
// dropped, fixed notation while the decimal exponent is from -4 to 6
// ("0.0001", "1234567"), exponent notation outside ("1E-05", "1.5E+07").
// 0.1f gives "0.1", negative zero "0", NaN "NaN", infinities "Infinity" and
// "-Infinity". Rounds the exact binary value, ties to even.
std::string FormatFloat(float value);

std::string FormatInt(int64_t value);

}  // namespace engine
