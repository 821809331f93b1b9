/*
 * Builds single table rows by hand and checks what their typed getters and setters do with the
 * cells. A getter looks its column up by name when it is called, so a missing column or a cell of
 * the wrong kind shows up at that moment, as an error whose text ErrorOf hands to the test. Some
 * getters are more lenient and give a default or null instead, and the tests pin down which.
 * Localized names depend on a text source that the tests change while the row is alive.
 */
#include "core/entity_rows.h"

#include <gtest/gtest.h>

#include "engine/localization.h"
#include "engine/sprite.h"
#include "table_test_fixture.h"

namespace table_test {
namespace {

using game::EVariableType;

TEST_F(TableFixture, EnemyTypeFallsBackToNormalOnlyForTextThatIsNoName) {
  struct Case {
    std::string text;
    game::EEnemyType expected;
  };
  // Names match exactly, with their case: "boss" is no name and becomes Normal, "Boss" is one. The
  // default covers unknown text only; the two checks after the loop show that a cell of another
  // kind or a missing column is still an error.
  for (const Case& c : std::vector<Case>{{"", game::EEnemyType::Normal},
                                         {"Dragon", game::EEnemyType::Normal},
                                         {"boss", game::EEnemyType::Normal},
                                         {"Boss", game::EEnemyType::Boss},
                                         {"MiniBoss", game::EEnemyType::MiniBoss},
                                         {"Popcorn", game::EEnemyType::Popcorn}}) {
    auto enemy = MakeRow<game::EnemyData>({Text("enemyType", c.text)});
    EXPECT_EQ(enemy->enemyType(), c.expected) << "\"" << c.text << "\"";
  }
  auto notText = MakeRow<game::EnemyData>({Int("enemyType", 4)});
  EXPECT_NE(ErrorOf([&] { notText->enemyType(); }).find("expected a String cell, found int"), std::string::npos);
  auto missing = MakeRow<game::EnemyData>({});
  EXPECT_NE(ErrorOf([&] { missing->enemyType(); }).find("no such column"), std::string::npos);
}

TEST_F(TableFixture, AnEnemyWeightAuthoredAsIntFailsWhenRead) {
  auto enemy = MakeRow<game::EnemyData>({Int("id", 1), Int("weight", 2)});
  // The row is built and its other columns read normally in spite of the bad cell. Int 2 is not
  // widened to a float, so the mistake surfaces only where weight is used.
  EXPECT_EQ(enemy->id(), 1);
  EXPECT_NE(ErrorOf([&] { enemy->weight(); }).find("column \"weight\": expected a Float cell, found int"),
            std::string::npos);
}

TEST_F(TableFixture, ACharacterCopyIsIndependentAndStartsAtSkinOne) {
  auto row = MakeRow<game::CharacterData>({Int("id", 1), Int("maxHp", 100), Float("aSpd", "1.5")});
  // skinIndex is a field of the object and not a cell, so the copy starts again at 1 while the
  // cells are taken over.
  row->skinIndex = 4;
  game::CharacterData copy(*row);
  EXPECT_EQ(copy.skinIndex, 1);
  EXPECT_EQ(copy.maxHp(), 100);
  copy.maxHp(130);
  copy.aSpd(2.f);
  copy.name("Knight");  // absent: added
  EXPECT_EQ(copy.maxHp(), 130);
  EXPECT_EQ(copy.aSpd(), 2.f);
  EXPECT_EQ(copy.name(), "Knight");
  // The copy has its own cells: neither the changed values nor the added name column reach the row
  // it came from.
  EXPECT_EQ(row->maxHp(), 100);
  EXPECT_EQ(row->aSpd(), 1.5f);
  EXPECT_FALSE(row->variables().Contains("name"));
  // Setters store their own type: an int setter an int.
  EXPECT_EQ(copy.variables()["maxHp"].kind(), game::VarKind::Int);
  EXPECT_EQ(copy.variables()["aSpd"].kind(), game::VarKind::Float);

  game::CharacterData fresh;
  EXPECT_EQ(fresh.skinIndex, 1);
  EXPECT_TRUE(fresh.variables().empty());
  fresh.Setup(nullptr);  // a missing list is allowed here alone
  EXPECT_TRUE(fresh.variables().empty());
  game::EnemyData enemy;
  EXPECT_NE(ErrorOf([&] { enemy.Setup(nullptr); }).find("no cells"), std::string::npos);
}

TEST_F(TableFixture, EquipmentModReferReadsItsIndexedColumn) {
  // The index is appended to the column name, so ModRefer(3) reads "ModRefer3". Gaps are allowed:
  // 0 and 3 exist here, and asking for 1 fails with that column's name.
  auto item = MakeRow<game::EquipmentData>({Text("ModRefer0", "atk_1"), Text("ModRefer3", "hp_2")});
  EXPECT_EQ(item->ModRefer(3), "hp_2");
  EXPECT_EQ(item->ModRefer(0), "atk_1");
  EXPECT_NE(ErrorOf([&] { item->ModRefer(1); }).find("column \"ModRefer1\": the row has no such column"),
            std::string::npos);
}

// The engine is given the address of the source, so terms that a test adds or changes later are
// seen by the next lookup.
struct LocalizedRowsTest : TableFixture {
  engine::LocalizationSource source;
  LocalizedRowsTest() {
    source.language = "English";
    engine.localization().SetCurrentLanguage("English");
    engine.localization().AddSource(&source);
  }
};

TEST_F(LocalizedRowsTest, EquipmentNamesAreAskedUntilTheyAreNotEmptyThenKept) {
  auto item = MakeRow<game::EquipmentData>({Text("referName", "Sword")});
  // The keys are "Name_" and "Desc_" followed by referName. An empty answer is not kept, so a row
  // that is asked before its texts are loaded recovers by itself.
  EXPECT_EQ(item->GetName(), "");  // no text yet
  source.terms["Name_Sword"] = "Sword of Dawn";
  source.terms["Desc_Sword"] = "Sharp.";
  EXPECT_EQ(item->GetName(), "Sword of Dawn");  // asked again
  EXPECT_EQ(item->GetDescription(), "Sharp.");
  source.terms["Name_Sword"] = "Changed";
  source.terms["Desc_Sword"] = "Changed";
  EXPECT_EQ(item->GetName(), "Sword of Dawn");  // kept: asked once
  EXPECT_EQ(item->GetDescription(), "Sharp.");
  // The text that was found is held in the row's own name field, which is why later changes to the
  // source do not reach it.
  EXPECT_EQ(item->name, "Sword of Dawn");
}

TEST_F(LocalizedRowsTest, ChapterNamesAreAskedOnEveryCall) {
  auto chapter = MakeRow<game::ChapterData>({Text("referName", "Chapter_1")});
  // Here referName is the whole key, without a prefix, and the row keeps no text, so a changed
  // term shows at the next call.
  source.terms["Chapter_1"] = "The Meadow";
  EXPECT_EQ(chapter->locName(), "The Meadow");
  source.terms["Chapter_1"] = "The Marsh";
  EXPECT_EQ(chapter->locName(), "The Marsh");
}

TEST_F(TableFixture, ChapterColumns) {
  auto* sprite = engine.CreateTemplate("Picture");
  // Two cells are of the wrong sort on purpose: configRefer is an int and icon links a template.
  // Both getters answer with null, where enemyType raises an error for a cell that is not text.
  auto chapter = MakeRow<game::ChapterData>(
      {Text("type", "Event"), Text("limitType", "NotOpen"), Int("configRefer", 3), Link("icon", sprite),
       Cell("requirementId", EVariableType::ListInt, "1,2"), Int("costRefer", 99)});
  EXPECT_EQ(chapter->type(), game::ChapterType::Event);
  EXPECT_EQ(chapter->limitType(), game::LimitType::NotOpen);
  EXPECT_EQ(chapter->configRefer(), std::nullopt);  // not a text: null
  EXPECT_EQ(chapter->icon(), nullptr);              // a template, not a sprite
  EXPECT_EQ(*chapter->requirementId(), (std::vector<int32_t>{1, 2}));
  // Links are the chapter loader's: they start empty.
  EXPECT_EQ(chapter->cost, nullptr);
  // Reading a row follows no references: costRefer is 99, yet cost stays null until something else
  // links it.
  EXPECT_EQ(chapter->openTime, nullptr);
  auto text = MakeRow<game::ChapterData>({Text("configRefer", "Assets/Data/Chapters/Chapter1.asset")});
  EXPECT_EQ(text->configRefer(), "Assets/Data/Chapters/Chapter1.asset");
}

TEST_F(TableFixture, EquipmentTypesAreReadByName) {
  engine::Sprite icon;
  auto item = MakeRow<game::EquipmentData>({Text("type", "Necklace"), Link("icon", &icon)});
  EXPECT_EQ(item->type(), game::ItemType::Necklace);
  // The number behind the name is fixed here as well, though the table has to use the name: the
  // text "40" is refused below. Unlike enemyType, an unknown text is an error and not a default.
  EXPECT_EQ(static_cast<int>(item->type()), 40);
  EXPECT_EQ(item->icon(), &icon);
  auto numbered = MakeRow<game::EquipmentData>({Text("type", "40")});
  EXPECT_NE(ErrorOf([&] { numbered->type(); }).find("\"40\" is not a ItemType value"), std::string::npos);
}

}  // namespace
}  // namespace table_test
