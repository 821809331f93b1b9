#pragma once
// Marked-up label text. Tags: <b>, <i>, <size=N> (in the label's font units,
// or N% of the size around it), <color=name>, <color=#RRGGBB> or
// <color=#RRGGBBAA>; each is closed by its </tag>, or by the end of the text.
// Anything else between < and > is text and shown as it stands.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

// A stretch of text in one style.
struct RichRun {
  std::string text;
  float size = 0;  // font units
  std::optional<Color> color;  // none: the label's colour
  bool bold = false;
  bool italic = false;
};

// The runs of a marked-up text on a label of font size baseSize.
std::vector<RichRun> ParseRichText(std::string_view markup, float baseSize);
// True when the text holds a tag (so it shows differently from its source).
bool HasRichTextTags(std::string_view markup);
// The characters shown (UTF-8 code points outside tags).
int RichTextVisibleLength(std::string_view markup);
// The first `visible` characters shown, with every tag of the text kept (so
// a half-typed text keeps its styles and closes them).
std::string RichTextPrefix(std::string_view markup, int visible);

// Runs laid out in lines: words go onto the line while they fit in
// wrapWidth (0: no wrapping; a word wider than a line keeps a line of its
// own), "\n" starts a new line.
struct RichPiece {
  size_t run = 0;  // index into the runs
  std::string text;
  float x = 0;
  float width = 0;
};
struct RichLine {
  std::vector<RichPiece> pieces;
  float width = 0;
};
using RichMeasure = std::function<float(const RichRun& run, std::string_view text)>;
std::vector<RichLine> LayoutRichText(const std::vector<RichRun>& runs, float wrapWidth, const RichMeasure& measure);

}  // namespace engine
