/*
 * Follows a data table from the JSON of a package file to typed rows: content.Load turns sheets
 * into named cells, New builds a working copy with row objects made from those cells, and Get
 * hands the rows out by sheet index. Much of it pins down the stage at which a mistake shows. A
 * malformed sheet fails the load, a cell text that does not parse or a repeated name fails New,
 * and a column that does not fit its row class fails only in the getter that reads it. Tests that
 * need no package fill an ExcelSO by hand or make a single row. The patch class provider is static
 * state shared by the tests, so whoever sets it has to clear it again.
 */
#include "core/table_asset.h"

#include <gtest/gtest.h>

#include "core/editor_excel.h"
#include "core/entity_rows.h"
#include "core/item_buff_rows.h"
#include "core/lookup_rows.h"
#include "engine/sprite.h"
#include "table_test_fixture.h"

namespace table_test {
namespace {

using game::EVariableType;

// The column kinds, open for testing.
class KindsRow : public game::TableRow {
  // The class opens without an access specifier, so the public access the tests need to the cell
  // readers below comes from this macro. It has to stay above them.
  ENGINE_CLASS(KindsRow, game::TableRow)
  using TableRow::FloatCell;
  using TableRow::IntCell;
  using TableRow::IntListCell;
  using TableRow::ObjectCell;
  using TableRow::StringCell;
  using TableRow::StringOrNullCell;
  // Fixes the enum type together with the type name used in the error text, as in "heroic" is not
  // a ChapterType value.
  game::ChapterType Enum(std::string_view column) const {
    return EnumCell<game::ChapterType>(column, "ChapterType");
  }
};
// The registered name differs from the C++ name, and it is the registered one that row errors
// print: "TestKindsRow row: column ...".
ENGINE_DEFINE_CLASS(KindsRow, "TestKindsRow") {}

// Registered, but no row.
struct NotARow : engine::Reflectable {
  // Derives from Reflectable but not from IData, so the class can be found by name and still
  // cannot serve as a row.
  ENGINE_CLASS(NotARow, engine::Reflectable)
};
ENGINE_DEFINE_CLASS(NotARow, "TestNotARow") {}

// A row class the code patch would supply.
class PatchRow : public engine::Reflectable, public game::IData {
 public:
  // Public so that a test can check the cells directly, without a typed getter.
  game::VarDict vars;
  game::VarDict& variables() override { return vars; }
  void SetVariables(game::VarDict v) override { vars = std::move(v); }
  // Begins with an empty dictionary, so that a second call keeps nothing of the cells given to the
  // first.
  void Setup(const std::vector<game::NamedVariable>* values) override {
    vars = game::VarDict();
    game::AddNamedValues(vars, *values);
  }
};

// A Buff the tests can create directly; only its address matters to them.
class TestBuff : public game::Buff {
  ENGINE_CLASS(TestBuff, game::Buff)
};
ENGINE_DEFINE_CLASS(TestBuff, "TestTableBuff") {}

// Mixes the notations a cell may have: a Float given as a number, a whole number or a text
// ("0.8"), a Color as an array or a text, "" for no object and null for a cell left out. The
// assertions below depend on these exact forms.
constexpr const char* kEnemyTable = R"json({"type": "table", "sheets": [
  {"class": "EnemyData",
   "columns": ["id:Int", "levelRefer:Int", "referName:String", "prefab:Object", "maxHp:Int", "baseDmg:Int",
               "enemyType:String", "bumpDmg:Int", "moveSpeed:Float", "weight:Float", "slowResistance:Float",
               "shootQuantity:Int", "tint:Color", "path:ListInt"],
   "rows": [[1001, 1, "Slime", {"asset": "Assets/Slime.prefab"}, 100, 5, "Popcorn", 3, 1.5, "0.8", 0, 2,
             [1, 0.5, 0, 1], [3, 4]],
            [1002, 1, "Bat", "", 80, 4, "", 2, 2, 1, 0.1, 1, "(0,0,0,1)", null]]},
  {"class": "EnemyLevelLut", "columns": ["id:Int", "level:Int", "hpMod:Int", "baseDmgMod:Int", "bumpDmgMod:Int"],
   "rows": [[1, 1, 0, 0, 0], [1, 2, 10, 5, 5]]}]})json";

// The smallest template that the first enemy's prefab link can resolve to. Without it in the
// package the table itself would not load, since an unknown address is a load error.
constexpr const char* kSlime = R"({"type": "template", "root": {"name": "Slime"}})";

TEST_F(TableFixture, ATableLoadsItsSheetsAndNewMakesTypedRows) {
  Mount({{"Assets/Enemies.asset", kEnemyTable}, {"Assets/Slime.prefab", kSlime}});
  auto* table = content.Load<game::ExcelSO>("Assets/Enemies.asset");
  ASSERT_EQ(table->tableDataList.size(), 2u);
  EXPECT_EQ(table->tableDataList[0].scriptName, "EnemyData");
  // Loading keeps cells only; row objects exist from New on, and only in the copy.
  EXPECT_FALSE(table->data.has_value());
  // A null entry is a cell the row does not have.
  EXPECT_EQ(table->tableDataList[0].rows[0].row.size(), 14u);
  // The sheet has 14 columns, and the second row's null for "path" leaves 13 cells.
  EXPECT_EQ(table->tableDataList[0].rows[1].row.size(), 13u);
  // A list cell is stored as its items joined by commas, so [3, 4] becomes "3,4". This is also why
  // an item of a text list may not contain a comma.
  EXPECT_EQ(table->tableDataList[0].rows[0].row[13].value, "3,4");

  auto copy = table->New();
  EXPECT_FALSE(table->data.has_value());  // the authored asset is left as it is
  auto enemies = copy->Get<game::EnemyData>(0);
  ASSERT_EQ(enemies.size(), 2u);
  EXPECT_EQ(enemies[0]->id(), 1001);
  EXPECT_EQ(enemies[0]->referName(), "Slime");
  // The cell holds the loaded template itself, not an instance of it: loading the same address
  // gives the same pointer.
  EXPECT_EQ(enemies[0]->prefab(), content.Load<engine::GameObject>("Assets/Slime.prefab"));
  EXPECT_EQ(enemies[0]->moveSpeed(), 1.5f);
  EXPECT_EQ(enemies[0]->weight(), 0.8f);
  EXPECT_EQ(enemies[0]->enemyType(), game::EEnemyType::Popcorn);
  // Read through the dictionary by column name; the second number of [1, 0.5, 0, 1] is the green
  // part.
  EXPECT_EQ(enemies[0]->variables()["tint"].AsColor().g, 0.5f);
  EXPECT_EQ(enemies[1]->prefab(), nullptr);
  EXPECT_EQ(enemies[1]->moveSpeed(), 2.f);
  // A cell left out is absent from the dictionary, not present with a default value.
  EXPECT_FALSE(enemies[1]->variables().Contains("path"));
  auto levels = copy->Get<game::EnemyLevelLut>(1);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1]->hpMod(), 10);
  // The rows are the working copy's, shared with every list fetched.
  EXPECT_EQ(copy->Get<game::EnemyData>(0)[1], enemies[1]);
  // The untyped Get gives the same row object seen as IData. The cast selects that base, so that
  // both sides compare as the same pointer type.
  EXPECT_EQ(copy->Get(0)[1].get(), static_cast<game::IData*>(enemies[1].get()));
}

TEST_F(TableFixture, BadTableDataFailsTheLoadNamingThePlace) {
  struct Case {
    std::string sheet;
    std::string expected;
  };
  // Case i becomes Assets/T<i>.asset. The first case expects its own address in the message, so it
  // has to stay first. The other texts are only a part of the message, from the place or the
  // reason on.
  std::vector<Case> cases = {
      {R"({"class": "DropLut", "columns": ["id:Int"], "rows": [[1.5]]})",
       "Assets/T0.asset: sheets[0].rows[0].id: expected a whole number, got the number 1.5"},
      {R"({"class": "DropLut", "columns": ["id:Int", "name:String"], "rows": [[1, 2]]})",
       "sheets[0].rows[0].name: expected a text, got the number 2"},
      {R"({"class": "DropLut", "columns": ["id:Int"], "rows": [[1], [1, 2]]})",
       "sheets[0].rows[1]: the row has 2 cells for 1 columns"},
      {R"({"class": "DropLut", "columns": ["id:Int", "id:Int"], "rows": []})",
       "sheets[0].columns[1]: the column \"id\" is given twice"},
      {R"({"class": "DropLut", "columns": ["id:Integer"], "rows": []})", "\"Integer\" is not a cell type"},
      {R"({"class": "DropLut", "columns": ["id"], "rows": []})", "expected \"name:Type\""},
      {R"({"columns": [], "rows": []})", "a sheet needs the \"class\" of its rows"},
      {R"({"class": "DropLut", "columns": ["icon:Object"], "rows": [["Icon"]]})",
       "sheets[0].rows[0].icon: expected {\"asset\": address} or \"\" for no object"},
      {R"({"class": "DropLut", "columns": ["icon:Object"], "rows": [[{"asset": "Assets/None.asset"}]]})",
       "no such address"},
      {R"({"class": "DropLut", "columns": ["at:Vector3"], "rows": [[[1, 2]]]})",
       "sheets[0].rows[0].at: expected an array of 3 numbers"},
      {R"({"class": "DropLut", "columns": ["ids:ListString"], "rows": [[["a,b"]]]})",
       "sheets[0].rows[0].ids[0]: an item of a text list cannot hold \",\""},
      {R"({"class": "DropLut", "columns": [], "rows": [], "name": "x"})", "a sheet has no member \"name\""},
  };
  // Each case gets a table of its own, so that one failing load cannot hide another.
  testing_support::PackageFiles files;
  for (size_t i = 0; i < cases.size(); ++i)
    files["Assets/T" + std::to_string(i) + ".asset"] = R"({"type": "table", "sheets": [)" + cases[i].sheet + "]}";
  Mount(files);
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string address = "Assets/T" + std::to_string(i) + ".asset";
    std::string err = LoadError(address);
    EXPECT_NE(err.find(cases[i].expected), std::string::npos) << err;
    // A failed load must leave nothing behind that a later Load could take for a finished table.
    EXPECT_FALSE(content.IsLoaded(address));
  }
}

TEST_F(TableFixture, ACellThatDoesNotParseFailsNew) {
  // The text "x" in an Int column passes the load, because cells may be given as text and are
  // parsed only in New. A number of the wrong kind, such as 1.5, is refused by the load already.
  Mount({{"Assets/G.asset",
          R"({"type": "table", "sheets": [{"class": "GrowthLut",
               "columns": ["id:Int", "level:Int", "growth:Int", "unit:String"],
               "rows": [[1, 1, 1, ""], ["x", 1, 5, ""]]}]})"}});
  auto* table = content.Load<game::ExcelSO>("Assets/G.asset");
  std::string err = ErrorOf([&] { table->New(); });
  // Rows are counted from 0, so the row with "x" is row 1.
  EXPECT_NE(err.find("Assets/G.asset: sheet 0 (GrowthLut), row 1: typed value \"id\" of type Int does not parse"),
            std::string::npos)
      << err;
}

// A column the row class reads that is missing or of another type leaves the
// table loading: the getter fails when it is read, and New warns the designer
// with the place.
TEST_F(TableFixture, AColumnThatDoesNotFitItsRowClassFailsItsGetterAndWarnsAtNew) {
  // The field row is the index of the row that does not fit; warning and getterError are parts of
  // the expected messages.
  struct Case {
    std::string columns, rows;
    int row;
    std::string warning, getterError;
  };
  // The warnings contain the addresses G0 to G2, which come from the position in this list, so
  // reordering the cases breaks them.
  std::vector<Case> cases = {
      // A cell of another type than the column the class reads.
      {R"(["id:Int", "level:Int", "growth:Float", "unit:String"])", R"([[1, 1, 5, ""]])", 0,
       "Assets/G0.asset: sheet 0 (GrowthLut), row 0: column \"growth\": expected an Int cell, found float",
       "column \"growth\": expected an Int cell, found float"},
      // A column the class reads is missing, here in one row only.
      {R"(["id:Int", "level:Int", "growth:Int", "unit:String"])", R"([[1, 1, 5, "%"], [1, 2, 6, null]])", 1,
       "Assets/G1.asset: sheet 0 (GrowthLut), row 1: column \"unit\": the row has no such column",
       "column \"unit\": the row has no such column"},
      // The column is missing from the whole sheet.
      {R"(["id:Int", "level:Int", "growth:Int"])", R"([[1, 1, 5]])", 0,
       "Assets/G2.asset: sheet 0 (GrowthLut), row 0: column \"unit\": the row has no such column",
       "column \"unit\": the row has no such column"},
  };
  testing_support::PackageFiles files;
  for (size_t i = 0; i < cases.size(); ++i)
    files["Assets/G" + std::to_string(i) + ".asset"] = R"({"type": "table", "sheets": [{"class": "GrowthLut", "columns": )" +
                                                     cases[i].columns + R"(, "rows": )" + cases[i].rows + "}]}";
  Mount(files);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    auto* table = content.Load<game::ExcelSO>("Assets/G" + std::to_string(i) + ".asset");
    engine::LogCapture log;
    std::unique_ptr<game::ExcelSO> copy;
    ASSERT_NO_THROW(copy = table->New());
    // One misfit gives one warning. In the second case the sheet has two rows and only the one
    // without "unit" is reported.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, cases[i].warning));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    auto rows = copy->Get<game::GrowthLut>(0);
    auto& bad = rows[static_cast<size_t>(cases[i].row)];
    ASSERT_NE(bad, nullptr);
    // Every row in the cases has the id 1, the second row of G1 included.
    EXPECT_EQ(bad->id(), 1);  // the columns it has still answer
    // Both getters are read because the cases fail in different ones. In G0 growth fails and unit
    // is not reached; in G1 and G2 growth answers and unit fails.
    std::string err = ErrorOf([&] {
      bad->growth();
      bad->unit();
    });
    EXPECT_NE(err.find(cases[i].getterError), std::string::npos) << err;
  }
}

TEST_F(TableFixture, ATableThatLacksAColumnNothingReadsLoadsAndAnswersTheRest) {
  // An enemy sheet without "shootQuantity": the enemy's other columns read.
  Mount({{"Assets/E.asset",
          R"({"type": "table", "sheets": [{"class": "EnemyData",
               "columns": ["id:Int", "levelRefer:Int", "referName:String", "prefab:Object", "maxHp:Int",
                           "baseDmg:Int", "enemyType:String", "bumpDmg:Int", "moveSpeed:Float", "weight:Float",
                           "slowResistance:Float"],
               "rows": [[7, 1, "Slime", "", 100, 5, "Boss", 3, 1.5, 0.8, 0]]}]})"}});
  engine::LogCapture log;
  auto copy = content.Load<game::ExcelSO>("Assets/E.asset")->New();
  auto enemy = copy->Get<game::EnemyData>(0).at(0);
  EXPECT_EQ(enemy->id(), 7);
  EXPECT_EQ(enemy->maxHp(), 100);
  EXPECT_EQ(enemy->enemyType(), game::EEnemyType::Boss);
  // New reports the missing column although nothing has read it yet; the getter below fails only
  // when it is called.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "row 0: column \"shootQuantity\""));
  EXPECT_NE(ErrorOf([&] { enemy->shootQuantity(); }).find("no such column"), std::string::npos);
}

TEST_F(TableFixture, ADuplicateCellFailsTheWholeNew) {
  // Filled by hand because a JSON sheet that names a column twice is refused by the load and would
  // not reach this check in New.
  game::ExcelSO table;
  table.address = "Assets/Dup.asset";
  game::ExcelTable sheet;
  sheet.scriptName = "DropLut";
  // A good row comes first, which shows that one bad row fails the whole New and that the message
  // names the right row.
  sheet.rows.push_back({{Int("id", 1)}});
  sheet.rows.push_back({{Int("id", 7), Int("id", 8)}});
  table.tableDataList.push_back(sheet);
  std::string err = ErrorOf([&] { table.New(); });
  EXPECT_NE(err.find("Assets/Dup.asset: sheet 0 (DropLut), row 1"), std::string::npos) << err;
  EXPECT_NE(err.find("\"id\" is given twice"), std::string::npos) << err;
}

TEST_F(TableFixture, RowClassesThatGiveNoRowLeaveEmptySlotsAndOneLogLine) {
  // A name that is not registered, a registered class that is no row, and the base class of the
  // rows itself.
  for (std::string cls : {"NoSuchRowClass", "TestNotARow", "TableRow"}) {
    game::ExcelSO table;
    game::ExcelTable sheet;
    sheet.scriptName = cls;
    // Three rows against the single error expected below: the problem is logged once for the
    // sheet, not once for each row.
    sheet.rows.resize(3, game::ExcelRow{{Int("id", 1)}});
    table.tableDataList.push_back(sheet);
    engine::LogCapture log;
    auto copy = table.New();
    auto rows = copy->Get<game::DropLut>(0);
    // The list keeps its length, so an index into it still matches the row in the sheet. A typed
    // Get accepts the empty slots instead of failing on them.
    ASSERT_EQ(rows.size(), 3u) << cls;
    for (auto& r : rows) EXPECT_EQ(r, nullptr) << cls;
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u) << cls;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, cls)) << cls;
  }
}

TEST_F(TableFixture, ThePatchClassProviderCanSupplyARowClass) {
  // PatchRow is not registered, so its rows can only come from this provider. It answers null for
  // any other name.
  game::HotfixTypeManager::SetProvider([](std::string_view name) -> std::unique_ptr<engine::Reflectable> {
    if (name == "PatchRow") return std::make_unique<PatchRow>();
    return nullptr;
  });
  game::ExcelSO table;
  table.tableDataList.push_back({"PatchRow", {game::ExcelRow{{Int("id", 4)}}}});
  auto copy = table.New();
  // Cleared right after New so that later tests do not see it. The rows already exist by then, and
  // fetching them no longer needs the provider.
  game::HotfixTypeManager::SetProvider(nullptr);
  auto rows = copy->Get<PatchRow>(0);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_NE(rows[0], nullptr);
  EXPECT_EQ(rows[0]->vars["id"].AsInt(), 4);
}

TEST_F(TableFixture, GetFailsOnTheAuthoredAssetABadSheetOrAnotherRowClass) {
  game::ExcelSO table;
  table.address = "Assets/X.asset";
  table.tableDataList.push_back({"DropLut", {game::ExcelRow{{Int("id", 1)}}}});
  // The authored table has cells but no row objects, so Get refuses it rather than answering with
  // an empty list.
  EXPECT_NE(ErrorOf([&] { table.Get(0); }).find("made by New"), std::string::npos);
  auto copy = table.New();
  // The message shows that New carries the address over to the copy.
  EXPECT_NE(ErrorOf([&] { copy->Get(1); }).find("Assets/X.asset: no sheet 1"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { copy->Get(-1); }).find("no sheet -1"), std::string::npos);
  // The row type is checked against the class asked for, and the error names both, so a wrong
  // sheet index does not yield rows of another class.
  std::string err = ErrorOf([&] { copy->Get<game::CostLut>(0); });
  EXPECT_NE(err.find("sheet 0, row 0: a DropLut row, not a CostLut"), std::string::npos) << err;
}

TEST_F(TableFixture, TwoWorkingCopiesAreIndependent) {
  game::ExcelSO table;
  table.tableDataList.push_back(
      {"CharacterData",
       {game::ExcelRow{{Int("id", 1), Int("lvl", 1), Text("name", "Knight"), Int("maxHp", 100), Int("baseDmg", 10),
                        Int("initialItems", 0), Float("regenMulti", "1"), Float("aSpd", "1")}}}});
  auto a = table.New();
  auto b = table.New();
  // With an argument the getter's name sets the value. It writes to the row object that a holds,
  // so the next Get from a sees 150, while b has its own row and the authored cell stays 100.
  a->Get<game::CharacterData>(0)[0]->maxHp(150);
  EXPECT_EQ(a->Get<game::CharacterData>(0)[0]->maxHp(), 150);
  EXPECT_EQ(b->Get<game::CharacterData>(0)[0]->maxHp(), 100);
  EXPECT_NE(a->Get(0)[0], b->Get(0)[0]);
  // A copy of the copy makes its rows afresh.
  EXPECT_EQ(a->New()->Get<game::CharacterData>(0)[0]->maxHp(), 100);
}

TEST_F(TableFixture, ColumnKindsReadExactlyTheirTypeAndNeverCoerce) {
  // Despite its name it is a GameObject, so asking for a Sprite gives null and asking for a
  // GameObject gives this pointer.
  auto* sprite = engine.CreateTemplate("NotASprite");  // a template object
  auto row = MakeRow<KindsRow>({Int("i", 7), Float("f", "2.5"), Text("s", "Heroic"), Text("empty", ""),
                                Text("lower", "heroic"), Link("template", sprite), Link("none", nullptr),
                                Cell("list", EVariableType::ListInt, "1, 2,x,3")});
  EXPECT_EQ(row->IntCell("i"), 7);
  EXPECT_EQ(row->FloatCell("f"), 2.5f);
  EXPECT_EQ(row->StringCell("s"), "Heroic");
  EXPECT_EQ(row->StringCell("empty"), "");
  // A link to nothing is a cell without a value. StringCell reads it as "", StringOrNullCell as
  // nullopt and ObjectCell as null, while IntCell and Enum fail with "found none".
  EXPECT_EQ(row->StringCell("none"), "");  // no value
  EXPECT_EQ(row->StringOrNullCell("s"), "Heroic");
  // A cell of another type is an answer here, not an error; StringCell fails on the same cell.
  EXPECT_EQ(row->StringOrNullCell("i"), std::nullopt);
  EXPECT_EQ(row->StringOrNullCell("none"), std::nullopt);
  EXPECT_EQ(row->Enum("s"), game::ChapterType::Heroic);
  EXPECT_EQ(row->ObjectCell<engine::Sprite>("template"), nullptr);
  EXPECT_EQ(row->ObjectCell<engine::GameObject>("template"), sprite);
  EXPECT_EQ(row->ObjectCell<engine::Sprite>("i"), nullptr);
  EXPECT_EQ(row->ObjectCell<engine::GameObject>("none"), nullptr);
  ASSERT_NE(row->IntListCell("list"), nullptr);
  // From "1, 2,x,3" the space is ignored and the item that is no number is dropped, leaving 1, 2
  // and 3.
  EXPECT_EQ(*row->IntListCell("list"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(row->IntListCell("s"), nullptr);

  struct Failing {
    std::function<void()> read;
    std::string expected;
  };
  // A missing column fails even in the readers that answer null for a cell of another type, so a
  // mistyped column name cannot pass as an empty value. Enum texts must match exactly, case
  // included.
  std::vector<Failing> failing = {
      {[&] { row->IntCell("f"); }, "column \"f\": expected an Int cell, found float"},
      {[&] { row->FloatCell("i"); }, "column \"i\": expected a Float cell, found int"},
      {[&] { row->IntCell("none"); }, "expected an Int cell, found none"},
      {[&] { row->StringCell("i"); }, "column \"i\": expected a String cell, found int"},
      {[&] { row->Enum("lower"); }, "\"heroic\" is not a ChapterType value"},
      {[&] { row->Enum("empty"); }, "\"\" is not a ChapterType value"},
      {[&] { row->Enum("i"); }, "expected the text of a ChapterType value, found int"},
      {[&] { row->Enum("none"); }, "found none"},
      {[&] { row->IntCell("missing"); }, "TestKindsRow row: column \"missing\": the row has no such column"},
      {[&] { row->StringOrNullCell("missing"); }, "no such column"},
      {[&] { row->ObjectCell<engine::Sprite>("missing"); }, "no such column"},
      {[&] { row->IntListCell("missing"); }, "no such column"},
  };
  for (auto& f : failing) {
    std::string err = ErrorOf(f.read);
    EXPECT_NE(err.find(f.expected), std::string::npos) << "expected \"" << f.expected << "\", got \"" << err << "\"";
  }
}

TEST_F(TableFixture, IndexedColumnsAreThePrefixAndTheIndexInDecimal) {
  EXPECT_EQ(game::TableRow::Indexed("CostType", 0), "CostType0");
  EXPECT_EQ(game::TableRow::Indexed("CostType", 12), "CostType12");
  // Only the indexes 0 and 12 exist. The getter builds the column name from its argument, so gaps
  // do no harm until a missing index such as 1 is read.
  auto cost = MakeRow<game::CostLut>({Int("id", 1), Int("level", 2), Text("CostType0", "Energy"), Int("CostNum0", 5),
                                      Text("CostType12", "Coin"), Int("CostNum12", 300)});
  EXPECT_EQ(cost->CostType(0), "Energy");
  EXPECT_EQ(cost->CostNum(12), 300);
  EXPECT_NE(ErrorOf([&] { cost->CostNum(1); }).find("column \"CostNum1\": the row has no such column"),
            std::string::npos);
}

TEST_F(TableFixture, SetupNeedsACellList) {
  game::DropLut drop;
  // A missing list is an error, unlike a list that merely lacks some columns.
  EXPECT_NE(ErrorOf([&] { drop.Setup(nullptr); }).find("no cells"), std::string::npos);
  std::vector<game::NamedVariable> cells = {Int("id", 3)};
  drop.Setup(&cells);
  EXPECT_EQ(drop.id(), 3);
  // Setting up again starts from an empty dictionary.
  std::vector<game::NamedVariable> other = {Text("unit", "%")};
  drop.Setup(&other);
  EXPECT_FALSE(drop.variables().Contains("id"));
}

TEST_F(TableFixture, GetItemBuffsGivesThePresentBuffsOfTheFirstMatchingRowInOrder) {
  TestBuff b2, b4, other;
  // On the heap so that it can be destroyed while a row still links to it.
  auto destroyed = std::make_unique<TestBuff>();
  auto row = [](int id, engine::Object* o1, engine::Object* o2, engine::Object* o3, engine::Object* o4) {
    return MakeRow<game::ItemBuffData>({Int("id", id), Text("replace", ""), Link("buffObject1", o1),
                                        Link("buffObject2", o2), Link("buffObject3", o3), Link("buffObject4", o4)});
  };
  // Covers what the search has to pass over: an empty slot, as a sheet without a row class leaves,
  // a second row with the id 1, a link to a destroyed buff and a link to an object that is no
  // Buff.
  std::vector<std::shared_ptr<game::ItemBuffData>> items = {
      nullptr, row(1, nullptr, &b2, nullptr, &b4), row(1, &other, nullptr, nullptr, nullptr),
      row(2, destroyed.get(), engine.CreateTemplate("NotABuff"), nullptr, &b4)};
  // Must come after the rows are made and before the lookup, so that the link in the row with id 2
  // is out of date when it is read.
  destroyed.reset();
  // The first row with id 1 holds null, b2, null, b4, which gives b2 and b4 in slot order. The
  // later row with the same id would add other, and is not used.
  EXPECT_EQ(game::ExcelSOUtility::GetItemBuffs(items, 1), (std::vector<game::Buff*>{&b2, &b4}));
  // Of four slots only the last counts: the first buff is destroyed, the second object is a
  // template and the third slot is null.
  EXPECT_EQ(game::ExcelSOUtility::GetItemBuffs(items, 2), (std::vector<game::Buff*>{&b4}));
  EXPECT_TRUE(game::ExcelSOUtility::GetItemBuffs(items, 9).empty());
}

TEST_F(TableFixture, EditorListsAndIntListsAreAuthoredRecords) {
  // These lists load as fields of a configuration object, not as a table, so there is no New step
  // and the records are read straight from the asset.
  Mount({{"Assets/L.asset", R"({"type": "configuration", "class": "EditorExcel", "fields": {
      "Waves": [{"id": 1, "name": "w", "type": "Boss", "monster1": "Slime", "num1": 3}],
      "Levels": [{"level": 2, "totalExp": 30}]}})"}});
  auto* editor = content.Load<game::EditorExcel>("Assets/L.asset");
  ASSERT_EQ(editor->Waves.size(), 1u);
  EXPECT_EQ(editor->Waves[0].type, game::EEnemyWaveType::Boss);
  EXPECT_EQ(editor->Waves[0].num1, 3);
  EXPECT_EQ(editor->Levels[0].totalExp, 30);
  game::ListInt list;
  EXPECT_TRUE(list.value.empty());
  // The class is registered under its plain name, without the namespace.
  EXPECT_NE(engine::ClassRegistry::Instance().Find("ListInt"), nullptr);
}

}  // namespace
}  // namespace table_test
