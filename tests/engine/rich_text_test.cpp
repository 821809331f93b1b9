#include "engine/rich_text.h"

#include <gtest/gtest.h>

namespace {

using engine::Color;
using engine::RichRun;

TEST(RichTextTest, TagsBecomeRunsAndEverythingElseStaysText) {
  std::vector<RichRun> runs = engine::ParseRichText("Lv<size=20> </size>3 <b>x<color=red>y</color></b> <i>", 36);
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].text, "Lv");
  EXPECT_EQ(runs[0].size, 36);
  EXPECT_EQ(runs[1].text, " ");
  EXPECT_EQ(runs[1].size, 20);
  EXPECT_EQ(runs[2].text, "3 ");
  EXPECT_EQ(runs[3].text, "x");
  EXPECT_TRUE(runs[3].bold);
  EXPECT_FALSE(runs[3].color);
  EXPECT_EQ(runs[4].text, "y");
  ASSERT_TRUE(runs[4].color);
  EXPECT_EQ(runs[4].color->r, 1);
  EXPECT_EQ(runs[4].color->g, 0);
  // After </b> the plain style is back; the <i> opened at the end styles nothing.
  EXPECT_EQ(runs[5].text, " ");
  EXPECT_FALSE(runs[5].bold);
  EXPECT_FALSE(runs[5].italic);

  struct Case {
    const char* markup;
    const char* shown;  // the runs' texts joined
  };
  const Case cases[] = {
      {"a < b <b>c</b>", "a < b c"},  // a lone "<" before a tag
      {"<3 and <foo>", "<3 and <foo>"},  // not tags
      {"<size=abc>x</size>", "<size=abc>x"},  // a size that is no number is text; the closer is a tag
      {"<color=#00FF0080>g</color><color=\"blue\">b</color>", "gb"},
      {"<color=#XYZ>q", "<color=#XYZ>q"},
      {"<B>up</B>", "up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    std::string shown;
    for (const RichRun& r : engine::ParseRichText(c.markup, 10)) shown += r.text;
    EXPECT_EQ(shown, c.shown);
  }
  runs = engine::ParseRichText("<color=#00FF0080>g</color><size=50%>h<size=200%>i</size></size>", 10);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NEAR(runs[0].color->a, 128 / 255.f, 1e-6f);
  EXPECT_EQ(runs[1].size, 5);
  EXPECT_EQ(runs[2].size, 10);  // 200% of the 5 around it
}

TEST(RichTextTest, VisibleLengthAndPrefixKeepTheTags) {
  const std::string line = "<b>Hé</b> <color=red>you</color>";
  EXPECT_EQ(engine::RichTextVisibleLength(line), 6);  // é is one character
  EXPECT_EQ(engine::RichTextPrefix(line, 0), "<b></b><color=red></color>");
  EXPECT_EQ(engine::RichTextPrefix(line, 2), "<b>Hé</b><color=red></color>");
  EXPECT_EQ(engine::RichTextPrefix(line, 4), "<b>Hé</b> <color=red>y</color>");
  EXPECT_EQ(engine::RichTextPrefix(line, 99), line);
  EXPECT_EQ(engine::RichTextPrefix(line, -1), "<b></b><color=red></color>");
  EXPECT_EQ(engine::RichTextVisibleLength("<3 <x>"), 6);
  EXPECT_FALSE(engine::HasRichTextTags("<3 <x>"));
  EXPECT_TRUE(engine::HasRichTextTags("a<i>b"));
}

TEST(RichTextTest, LayoutWrapsWordsAcrossRuns) {
  // Every character is as wide as its run's size.
  const engine::RichMeasure measure = [](const RichRun& run, std::string_view text) {
    return run.size * static_cast<float>(text.size());
  };
  std::vector<RichRun> runs = engine::ParseRichText("aa <size=2>bb cc</size> dd\nee", 1);
  // Widths: "aa " 3, "bb " 6, "cc" 4, " dd" 3 -> a wrap of 10 breaks before "cc".
  std::vector<engine::RichLine> lines = engine::LayoutRichText(runs, 10, measure);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[0].pieces.size(), 2u);
  EXPECT_EQ(lines[0].pieces[0].text, "aa ");
  EXPECT_EQ(lines[0].pieces[1].text, "bb");  // the blank that ended the line is dropped
  EXPECT_EQ(lines[0].pieces[1].x, 3);
  EXPECT_EQ(lines[0].width, 7);
  ASSERT_EQ(lines[1].pieces.size(), 2u);
  EXPECT_EQ(lines[1].pieces[0].text, "cc");
  EXPECT_EQ(lines[1].pieces[1].text, " dd");
  EXPECT_EQ(lines[1].width, 7);
  ASSERT_EQ(lines[2].pieces.size(), 1u);
  EXPECT_EQ(lines[2].pieces[0].text, "ee");
  // Without a wrap only "\n" breaks; a word wider than the wrap keeps a line.
  EXPECT_EQ(engine::LayoutRichText(runs, 0, measure).size(), 2u);
  lines = engine::LayoutRichText(engine::ParseRichText("abcdefgh ij", 1), 4, measure);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].pieces[0].text, "abcdefgh");
  EXPECT_EQ(lines[1].pieces[0].text, "ij");
}

}  // namespace
