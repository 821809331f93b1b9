/*
 * Turns marked-up label text into styled runs and sets those runs in lines. One scanner, Walk,
 * splits the markup into tags and shown stretches and hands them to callbacks in source order;
 * parsing, tag detection, counting and prefix cutting go through it, so they agree on what counts
 * as a tag. ParseRichText tracks the open styles in counters and stacks local to the call.
 * LayoutRichText then takes such runs and places them word by word, with widths from the caller's
 * measure. Nothing is kept between calls.
 */
#include "engine/rich_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace engine {

namespace {

enum class TagKind { Bold, Italic, Size, Color };

struct Tag {
  TagKind kind = TagKind::Bold;
  bool closing = false;
  float size = 0;  // Size: absolute units, or a fraction when percent
  bool percent = false;
  Color color;
};

// ASCII tag and colour names are compared this way. The casts matter because tolower is undefined
// for negative values, which the bytes of UTF-8 text give where char is signed.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::optional<Color> NamedColor(std::string_view name) {
  struct Named {
    std::string_view name;
    Color color;
  };
  static const Named kNames[] = {
      {"white", Color::white()},   {"black", Color::black()},     {"red", Color::red()},
      {"green", Color::green()},   {"blue", Color::blue()},       {"yellow", Color::yellow()},
      {"cyan", Color::cyan()},     {"magenta", Color::magenta()}, {"grey", Color::gray()},
      {"gray", Color::gray()},     {"orange", {1, 0.5f, 0, 1}},   {"purple", {0.627451f, 0.12549f, 0.941176f, 1}},
  };
  for (const Named& n : kNames)
    if (EqualsNoCase(n.name, name)) return n.color;
  return std::nullopt;
}

// Takes the digits without the "#", two for each channel, scaled by 255: "FF8000" gives 1, 128/255
// (about 0.502) and 0, with alpha left at 1 because there is no fourth pair.
std::optional<Color> HexColor(std::string_view hex) {
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  float channel[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    unsigned value = 0;
    const char* begin = hex.data() + 2 * i;
    auto [end, ec] = std::from_chars(begin, begin + 2, value, 16);
    // from_chars stops at the first character that is no digit, so "1G" parses as 1 but ends one
    // short; the end test turns it away.
    if (ec != std::errc() || end != begin + 2) return std::nullopt;
    channel[i] = static_cast<float>(value) / 255.f;
  }
  return Color{channel[0], channel[1], channel[2], channel[3]};
}

// The tag spelled by body (what lies between < and >), if it is one.
std::optional<Tag> ReadTag(std::string_view body) {
  Tag tag;
  if (!body.empty() && body[0] == '/') {
    tag.closing = true;
    body.remove_prefix(1);
  }
  const size_t eq = body.find('=');
  // Without "=" eq is npos, and substr then takes the whole body as the name.
  const std::string_view name = body.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
  const bool hasValue = eq != std::string_view::npos;
  if (EqualsNoCase(name, "b") || EqualsNoCase(name, "i")) {
    if (hasValue) return std::nullopt;
    tag.kind = EqualsNoCase(name, "b") ? TagKind::Bold : TagKind::Italic;
    return tag;
  }
  if (EqualsNoCase(name, "size")) {
    tag.kind = TagKind::Size;
    if (tag.closing) return hasValue ? std::nullopt : std::optional<Tag>(tag);
    std::string_view number = value;
    if (!number.empty() && number.back() == '%') {
      tag.percent = true;
      number.remove_suffix(1);
    }
    float size = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), size);
    // from_chars also reads "inf" and "nan", hence the isfinite test; "12px" fails because the
    // parse ends before the text does.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !std::isfinite(size) ||
        size < 0)
      return std::nullopt;
    // "150%" is kept as the factor 1.5; it becomes a size only in ParseRichText, which knows the
    // size around the tag.
    tag.size = tag.percent ? size / 100.f : size;
    return tag;
  }
  if (EqualsNoCase(name, "color")) {
    tag.kind = TagKind::Color;
    if (tag.closing) return hasValue ? std::nullopt : std::optional<Tag>(tag);
    std::string_view v = value;
    // The length test keeps a lone quote from matching as both the front and the back, which would
    // make size() - 2 wrap around.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::optional<Color> c = !v.empty() && v[0] == '#' ? HexColor(v.substr(1)) : NamedColor(v);
    if (!c) return std::nullopt;
    tag.color = *c;
    return tag;
  }
  return std::nullopt;
}

// Walks the text: onTag(tag) for each tag, onText(piece) for each stretch
// of shown text.
template <class OnTag, class OnText>
void Walk(std::string_view markup, OnTag&& onTag, OnText&& onText) {
  size_t start = 0;  // of the shown stretch not yet given
  size_t i = 0;
  while (i < markup.size()) {
    if (markup[i] != '<') {
      ++i;
      continue;
    }
    const size_t close = markup.find('>', i + 1);
    // With no ">" ahead no further tag can follow, so the rest goes out as text after the loop.
    if (close == std::string_view::npos) break;
    const size_t nextOpen = markup.find('<', i + 1);
    if (nextOpen < close) {  // "a < b <b>": this "<" is text
      i = nextOpen;
      continue;
    }
    std::optional<Tag> tag = ReadTag(markup.substr(i + 1, close - i - 1));
    if (!tag) {
      // start stays where it is, so the rejected brackets remain part of the shown stretch:
      // "a<x>b" arrives as one piece.
      i = close + 1;
      continue;
    }
    if (i > start) onText(markup.substr(start, i - start));
    onTag(*tag, markup.substr(i, close - i + 1));
    i = start = close + 1;
  }
  if (start < markup.size()) onText(markup.substr(start));
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts the bytes that begin a code point: a two-byte "é" adds one.
int CodePoints(std::string_view s) {
  int n = 0;
  for (char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

}  // namespace

// Each kind of style is tracked on its own, so tags need not nest: in "<b><i>x</b>y" the "y" is
// still italic. Bold and italic only need a depth, while size and colour need stacks to bring back
// the value around them.
std::vector<RichRun> ParseRichText(std::string_view markup, float baseSize) {
  std::vector<RichRun> runs;
  int bold = 0, italic = 0;
  std::vector<float> sizes;
  std::vector<Color> colors;
  Walk(
      markup,
      [&](const Tag& tag, std::string_view) {
        switch (tag.kind) {
          // The clamp makes a stray closing tag harmless: in "</b><b>x" the "x" is bold, where a
          // depth of -1 would have swallowed the opening tag.
          case TagKind::Bold: bold = std::max(0, bold + (tag.closing ? -1 : 1)); break;
          case TagKind::Italic: italic = std::max(0, italic + (tag.closing ? -1 : 1)); break;
          case TagKind::Size:
            if (tag.closing) {
              if (!sizes.empty()) sizes.pop_back();
            } else {
              // Percentages build on the enclosing size: on a base of 20, two nested "<size=50%>"
              // give 10 and then 5.
              const float around = sizes.empty() ? baseSize : sizes.back();
              sizes.push_back(tag.percent ? around * tag.size : tag.size);
            }
            break;
          case TagKind::Color:
            if (tag.closing) {
              if (!colors.empty()) colors.pop_back();
            } else {
              colors.push_back(tag.color);
            }
            break;
        }
      },
      [&](std::string_view text) {
        RichRun run;
        run.size = sizes.empty() ? baseSize : sizes.back();
        if (!colors.empty()) run.color = colors.back();
        run.bold = bold > 0;
        run.italic = italic > 0;
        // Tags that change nothing must not split a run, since the layout treats the end of a run
        // as the end of a word: "a<b></b>b" stays the single run "ab".
        const bool sameStyle = !runs.empty() && runs.back().size == run.size && runs.back().bold == run.bold &&
                               runs.back().italic == run.italic && runs.back().color == run.color;
        if (sameStyle) {
          runs.back().text += text;
        } else {
          run.text = std::string(text);
          runs.push_back(std::move(run));
        }
      });
  return runs;
}

bool HasRichTextTags(std::string_view markup) {
  if (markup.find('<') == std::string_view::npos) return false;
  bool found = false;
  Walk(markup, [&](const Tag&, std::string_view) { found = true; }, [](std::string_view) {});
  return found;
}

int RichTextVisibleLength(std::string_view markup) {
  int n = 0;
  Walk(markup, [](const Tag&, std::string_view) {}, [&](std::string_view text) { n += CodePoints(text); });
  return n;
}

// Tags behind the cut are copied too: 2 characters of "<b>abc</b>" give "<b>ab</b>". A negative
// count acts as 0 and leaves just the tags.
std::string RichTextPrefix(std::string_view markup, int visible) {
  std::string out;
  int left = std::max(0, visible);
  Walk(
      markup, [&](const Tag&, std::string_view source) { out += source; },
      [&](std::string_view text) {
        size_t end = 0;
        // Each turn takes one byte and the continuation bytes after it, so the cut does not fall
        // inside a code point.
        while (end < text.size() && left > 0) {
          ++end;
          while (end < text.size() && IsContinuation(text[end])) ++end;
          --left;
        }
        out += text.substr(0, end);
      });
  return out;
}

// There is at least one line in the result, even for no runs. A word ends at blanks, at "\n" or at
// the end of its run, so a line can also break where the style changes.
std::vector<RichLine> LayoutRichText(const std::vector<RichRun>& runs, float wrapWidth, const RichMeasure& measure) {
  std::vector<RichLine> lines(1);
  // Words (with the blanks after them) of each run, placed greedily.
  auto place = [&](size_t run, std::string_view word) {
    RichLine* line = &lines.back();
    // Trailing blanks do not count towards the fit: with a wrap width of 50 and a line at 40, a
    // word 10 wide stays even if the blank after it would stick out.
    size_t trimmed = word.size();
    while (trimmed > 0 && word[trimmed - 1] == ' ') --trimmed;
    const float inkWidth = measure(runs[run], word.substr(0, trimmed));
    if (wrapWidth > 0 && !line->pieces.empty() && line->width + inkWidth > wrapWidth) {
      // Blanks that ended the line are not carried into its width.
      RichPiece& last = line->pieces.back();
      size_t keep = last.text.size();
      while (keep > 0 && last.text[keep - 1] == ' ') --keep;
      if (keep < last.text.size()) {
        last.text.resize(keep);
        last.width = measure(runs[last.run], last.text);
        line->width = last.x + last.width;
      }
      lines.emplace_back();
      // Adding a line may have moved the others in memory, so the pointer is taken anew.
      line = &lines.back();
    }
    // Words of the same run grow one piece, measured again as a whole because the width of joined
    // text need not be the sum of its parts.
    if (!line->pieces.empty() && line->pieces.back().run == run) {
      RichPiece& piece = line->pieces.back();
      piece.text += word;
      piece.width = measure(runs[run], piece.text);
    } else {
      line->pieces.push_back({run, std::string(word), line->width, measure(runs[run], word)});
    }
    line->width = line->pieces.back().x + line->pieces.back().width;
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    std::string_view text = runs[r].text;
    while (!text.empty()) {
      if (text[0] == '\n') {
        lines.emplace_back();
        text.remove_prefix(1);
        continue;
      }
      // Leading blanks form a word of their own. end is at least 1 here, since the "\n" case is
      // handled above, so the loop always advances.
      size_t end = 0;
      while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
      while (end < text.size() && text[end] == ' ') ++end;
      place(r, text.substr(0, end));
      text.remove_prefix(end);
    }
  }
  return lines;
}

}  // namespace engine
