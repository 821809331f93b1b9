// The ability table's rows: the rule columns' text formats, the enumeration
// cells, the writable cells of a run's clones and the chapter overrides.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/item_buff_rows.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "tests/core/table_test_fixture.h"
#include "tests/run/ability_fixture.h"

namespace {

using game::ItemPoolType;
using table_test::Int;
using table_test::MakeRow;
using table_test::Text;

// A cell may hold a name or a number: "2" reads as Devil. Names must match in case, so "angel" is
// unknown, and an unknown or empty cell falls back to LevelUp instead of failing.
TEST(ItemBuffRowsTest, DropPoolCellsReadAsTheirPool) {
  engine::Engine e;
  const std::vector<std::pair<std::string, ItemPoolType>> cases = {
      {"", ItemPoolType::LevelUp},      {"Angel", ItemPoolType::Angel}, {"2", ItemPoolType::Devil},
      {"angel", ItemPoolType::LevelUp}, {"Boss", ItemPoolType::LevelUp}, {"LevelUp", ItemPoolType::LevelUp}};
  for (const auto& [cell, pool] : cases) {
    ability_test::Spec s;
    s.pool = cell;
    EXPECT_EQ(ability_test::Row(s)->dropPool(), pool) << "\"" << cell << "\"";
  }
  // An empty category has a fallback as well, Attack.
  auto noCategory = MakeRow<game::ItemBuffData>({Int("id", 1), Text("category", "")});
  EXPECT_EQ(noCategory->category(), game::EItemCategory::Attack);
  auto defense = MakeRow<game::ItemBuffData>({Int("id", 1), Text("category", "Defense")});
  EXPECT_EQ(defense->category(), game::EItemCategory::Defense);
}

TEST(ItemBuffRowsTest, ChapterListsAndRangeTextsAdmitWhatTheySay) {
  struct Case {
    std::string text;
    std::vector<int> in, out;
  };
  // A single number admits that chapter alone, and commas join alternatives. An open end stops at
  // 9999, so "5-" refuses 10000, and an open start begins at 0. Just the first two bounds count:
  // "2-4-9" ends at 4. The empty piece after the comma in "1," admits 0, while a wholly blank text
  // admits every chapter tried here.
  const std::vector<Case> chapters = {{"3", {3}, {2, 4}},
                                      {"2-4", {2, 3, 4}, {1, 5}},
                                      {"5-", {5, 9999}, {4, 10000}},
                                      {"-3", {0, 3}, {4}},
                                      {"1,6-8", {1, 6, 7, 8}, {2, 5, 9}},
                                      {"2-4-9", {4}, {9}},
                                      {"1,", {0, 1}, {2}},
                                      {" ", {0, 1, 77}, {}}};
  for (const Case& c : chapters) {
    for (int ch : c.in) EXPECT_TRUE(game::ability_text::ChaptersAdmit(c.text, ch)) << c.text << " " << ch;
    for (int ch : c.out) EXPECT_FALSE(game::ability_text::ChaptersAdmit(c.text, ch)) << c.text << " " << ch;
  }
  // Here a number without a dash sets no limit, unlike in a chapter list: "4" admits 0 and 50 too,
  // and so does text that is no range at all. A limit needs the dash, as in "0-0", which admits 0
  // and refuses 1.
  const std::vector<Case> ranges = {{"4", {0, 4, 50}, {}},      {"2-", {2, 9999}, {0, 1}}, {"0-0", {0}, {1}},
                                    {"-3", {0, 3}, {4}},        {"", {0, 12}, {}},         {"text", {0, 3}, {}},
                                    {"1-2", {1, 2}, {0, 3}}};
  for (const Case& c : ranges) {
    for (int lv : c.in) EXPECT_TRUE(game::ability_text::RangeAdmits(c.text, lv)) << c.text << " " << lv;
    for (int lv : c.out) EXPECT_FALSE(game::ability_text::RangeAdmits(c.text, lv)) << c.text << " " << lv;
  }
  // Spaces around the ids are ignored and a blank text is an empty list. An empty piece, as in
  // "4,,9" or "4,", throws unless the second argument asks for such pieces to be skipped.
  EXPECT_EQ(game::ability_text::ParseIds(" 4, 9 "), (std::vector<int32_t>{4, 9}));
  EXPECT_TRUE(game::ability_text::ParseIds("  ").empty());
  EXPECT_EQ(game::ability_text::ParseIds("4,,9", true), (std::vector<int32_t>{4, 9}));
  EXPECT_THROW(game::ability_text::ParseIds("4,x"), game::TableError);
  EXPECT_THROW(game::ability_text::ParseIds("4,"), game::TableError);
  // The fill form gives the same lists into storage that held an earlier one.
  std::vector<int32_t> kept{7, 7, 7, 7, 7};
  // The storage begins with five sevens and is reused from case to case, so anything left over
  // from a longer earlier list would break the comparison, above all for the blank text, which
  // must empty it.
  for (const auto& [text, skip] : {std::pair<const char*, bool>{" 4, 9 ", false}, {"  ", false}, {"4,,9", true},
                                   {"12", false}, {",3,", true}}) {
    game::ability_text::ParseIdsInto(text, kept, skip);
    EXPECT_EQ(kept, game::ability_text::ParseIds(text, skip)) << text;
  }
  EXPECT_THROW(game::ability_text::ParseIdsInto("4,x", kept), game::TableError);
}

TEST(ItemBuffRowsTest, ClonesAreWrittenApartAndOverridesApplyToTheirOwnIdOnly) {
  engine::Engine e;
  auto row = MakeRow<game::ItemBuffData>({Int("id", 5), Int("maxSpawn", 1), Int("maxStack", 1),
                                          Text("levelRange", "1-2"), Text("chapters", "2"), Int("spawnWeight", 10),
                                          Int("decreaseWeight", 5)});
  EXPECT_EQ(row->recommend(), 0) << "no recommend column";
  // The clone has cells of its own. Writing recommend and spawnWeight on it must leave the table's
  // row at 0 and 10, since other runs clone from that same row.
  auto clone = row->Clone();
  clone->recommend(3);
  clone->spawnWeight(1);
  EXPECT_EQ(clone->recommend(), 3);
  EXPECT_EQ(row->recommend(), 0);
  EXPECT_EQ(row->spawnWeight(), 10);

  auto override = MakeRow<game::ItemBuffOverride>({Int("id", 5), Int("chapterId", 7), Int("recommend", 1),
                                                   Int("maxSpawn", 4), Int("maxStack", 2), Text("levelRange", "0-"),
                                                   Int("spawnWeight", 150), Int("decreaseWeight", 20)});
  auto other = MakeRow<game::ItemBuffData>({Int("id", 6), Text("chapters", "2")});
  // The override is for id 5 and this row has id 6, so the call changes nothing. A null row is
  // accepted and ignored, so a caller may pass on the result of a failed lookup.
  override->OverrideData(other.get());
  override->OverrideData(nullptr);
  EXPECT_EQ(other->chapters(), "2");
  override->OverrideData(clone.get());
  // The chapter id is written back as a range with equal ends, 7 to "7-7". The clone's former "2"
  // would have refused chapter 7, so without this the overridden row could not appear in its own
  // chapter.
  EXPECT_EQ(clone->chapters(), "7-7");
  EXPECT_TRUE(game::ability_text::ChaptersAdmit(clone->chapters(), 7));
  EXPECT_EQ(clone->recommend(), 1);
  EXPECT_EQ(clone->maxSpawn(), 4);
  EXPECT_EQ(clone->maxStack(), 2);
  EXPECT_EQ(clone->levelRange(), "0-");
  EXPECT_EQ(clone->spawnWeight(), 150);
  EXPECT_EQ(clone->decreaseWeight(), 20);
  EXPECT_EQ(row->chapters(), "2") << "the table's row is untouched";
  // A missing column is not handled alike everywhere: recommend gives 0, but reading score throws.
  // The row itself can be made; the error comes with the read.
  EXPECT_THROW(MakeRow<game::ItemBuffData>({Int("id", 1)})->score(), game::TableError);
}

TEST(ItemBuffRowsTest, NamesAreAskedForUntilTheyHaveATextAndQualitiesHaveTheirWords) {
  engine::Engine e;
  // The id is part of the term's key, so 12 looks up Name_ItemBuff12 and Desc_ItemBuff12.
  auto row = MakeRow<game::ItemBuffData>({Int("id", 12), Int("quality", 5)});
  // The empty answer must not be stored: the same row has to find its name once a source is added
  // below.
  EXPECT_EQ(row->GetName(), "") << "no term yet";
  engine::LocalizationSource source;
  source.language = "English";
  source.terms = {{"Name_ItemBuff12", "Spark"}, {"Desc_ItemBuff12", "Zap"}};
  e.localization().AddSource(&source);
  EXPECT_EQ(row->GetName(), "Spark");
  EXPECT_EQ(row->GetDescription(), "Zap");
  source.terms["Name_ItemBuff12"] = "Changed";
  EXPECT_EQ(row->GetName(), "Spark") << "cached once found";
  EXPECT_EQ(row->Clone()->name, "") << "a clone starts without the cache";
  EXPECT_EQ(row->GetQualityStr(), "橙");
  game::ItemBuffInfo info;
  // 0 and 1 have words of their own and 2 shares its word with the values out of range, such as -1
  // here and 5 in the row above.
  const std::vector<std::pair<int, std::string>> words = {{0, "蓝"}, {1, "紫"}, {2, "橙"}, {-1, "橙"}};
  for (const auto& [q, word] : words) {
    info.quality = q;
    EXPECT_EQ(info.GetQualityStr(), word) << q;
  }
  // The source is a local declared after the engine and so is destroyed first; it has to be taken
  // out before then, or the engine would be left with a dangling pointer.
  e.localization().RemoveSource(&source);
}

}  // namespace
