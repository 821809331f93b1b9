// Marked-up label texts: localised terms and designers' messages.
#include <cstdlib>

#include "engine/rich_text.h"
#include "fuzz/harness.h"

FUZZ_TARGET(rich_text) {
  fuzz::QuietLog();
  std::string_view markup = fuzz::Text(data, size);
  std::vector<engine::RichRun> runs = engine::ParseRichText(markup, 20);
  engine::HasRichTextTags(markup);
  int visible = engine::RichTextVisibleLength(markup);
  if (visible < 0) std::abort();
  // With 5 visible characters the cuts are 0, 1, 2, 5 and 6, the last one past the end.
  for (int n : {0, 1, visible / 2, visible, visible + 1}) engine::RichTextPrefix(markup, n);
  auto measure = [](const engine::RichRun& run, std::string_view text) {
    return run.size * 0.5f * static_cast<float>(text.size());
  };
  // At size 20 a byte measures 10, so widths 0 and 1 can't hold even one, while 120 holds 12.
  for (float width : {0.f, 1.f, 120.f}) engine::LayoutRichText(runs, width, measure);
  return 0;
}
