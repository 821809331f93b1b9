#pragma once
// Where font files are: a path set by the player or developer when it names
// a readable file, else what fontconfig's fc-match answers for the family,
// else Debian's DejaVu Sans. fc-match runs as a program of its own with the
// family as one argument (no shell), so a family name from data cannot
// change what runs.
#include <filesystem>
#include <string_view>

namespace engine {

inline constexpr const char* kDefaultFontFamily = "DejaVu Sans";
inline constexpr const char* kDebianDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font file for a family (empty: the default family); empty when none
// is found at all.
std::filesystem::path FindFontFile(std::string_view family = {}, const std::filesystem::path& setting = {});

// What fc-match answers for a pattern; empty when it is missing or fails.
std::filesystem::path MatchFontWithFontconfig(std::string_view pattern);

}  // namespace engine
