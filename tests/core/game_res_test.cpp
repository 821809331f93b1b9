/*
 * Checks how GameRes is loaded from a content package and how it answers lookups. The constants
 * are small JSON assets that Files() collects into one package; a test mounts it, runs the Init
 * coroutine by stepping the engine, then inspects the static instance and InitError. Init reports
 * failure through that error text and the log, not by failing to end, so a finished run alone
 * proves nothing about success. The instance is static and outlasts a single Init, which the
 * reload test relies on and the fixture's destructor has to undo.
 */
#include "core/game_res.h"

#include <gtest/gtest.h>

#include "engine/sprite.h"
#include "table_test_fixture.h"

namespace table_test {
namespace {

struct Host : engine::Component {};

// The chance table and the curves are linked assets, while the three pools are plain address
// strings. The failure cases search this text for exact fragments, so changing its spacing or
// addresses means changing them too.
constexpr const char* kGameRes = R"({"type": "configuration", "class": "GameRes", "fields": {
  "prdJsonAsset": {"asset": "Assets/Prd.json"},
  "curveConfig": {"asset": "Assets/Curves.asset"},
  "itemPoolRef": "Assets/Items.asset", "pickUpPoolRef": "Assets/PickUps.asset", "enemyPoolRef": "Assets/Enemies.asset"}})";

// Sheets are found by their position, as the error "no sheet 1" in the failure cases shows, so the
// buff rows must stay first and the overrides second.
constexpr const char* kItems = R"({"type": "table", "sheets": [
  {"class": "ItemBuffData", "columns": ["id:Int", "replace:String", "buffObject1:Object", "buffObject2:Object",
                                        "buffObject3:Object", "buffObject4:Object"],
   "rows": [[1, "", "", "", "", ""], [2, "1", "", "", "", ""]]},
  {"class": "ItemBuffOverride", "columns": ["id:Int", "chapterId:Int"], "rows": [[2, 1]]}]})";

constexpr const char* kPickUps = R"({"type": "table", "sheets": [
  {"class": "PickUpInfo", "columns": ["id:Int", "prefab:Object"], "rows": [[1, ""]]}]})";

// The name is spliced into the referName cell, so two tables built here differ in that one value
// and a test can tell from the row which table it came from.
std::string EnemyTable(const std::string& name) {
  return R"({"type": "table", "sheets": [
  {"class": "EnemyData", "columns": ["id:Int", "levelRefer:Int", "referName:String", "prefab:Object", "maxHp:Int",
     "baseDmg:Int", "enemyType:String", "bumpDmg:Int", "moveSpeed:Float", "weight:Float", "slowResistance:Float",
     "shootQuantity:Int"],
   "rows": [[1001, 1, ")" +
         name + R"(", "", 30, 5, "Boss", 5, 1.5, 1, 0, 1]]},
  {"class": "EnemyLevelLut", "columns": ["id:Int", "level:Int", "hpMod:Int", "baseDmgMod:Int", "bumpDmgMod:Int"],
   "rows": [[1, 1, 0, 0, 0]]},
  {"class": "WaveLevelLut", "columns": ["id:Int", "wave:Int", "enemyLevelAdd:Int"], "rows": [[1, 1, 0]]}]})";
}

std::string Text(const std::string& text) { return nlohmann::json{{"type", "text"}, {"text", text}}.dump(); }

// Two curves share one name on purpose. The failure tests also use this asset as a valid asset of
// the wrong class, neither a table nor a GameRes.
constexpr const char* kCurves = R"({"type": "configuration", "class": "CurveConfig", "fields": {"curves": [
  {"name": "linear", "curve": {"keys": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1},
                                        {"time": 1, "value": 1, "inTangent": 1, "outTangent": 1}]}},
  {"name": "linear", "curve": {"keys": [{"time": 0, "value": 5}]}}]}})";

struct GameResTest : TableFixture {
  engine::LogCapture log;
  Host* host = engine.CreateGameObject("Host")->AddComponent<Host>();

  testing_support::PackageFiles Files() {
    return {{"Assets/GameRes.asset", kGameRes},
            {"Assets/Prd.json", Text(R"({"10": 14.7})")},
            {"Assets/Curves.asset", kCurves},
            {"Assets/Items.asset", kItems},
            {"Assets/PickUps.asset", kPickUps},
            {"Assets/Enemies.asset", EnemyTable("Dragon")},
            {"Assets/Enemies2.asset", EnemyTable("Wyrm")}};
  }

  // Runs Init to its end; false when it did not end.
  bool RunInit(const std::string& path) {
    // Gives Init up to 30 frames, half a second at 60 a second. True means just that the coroutine
    // ended, which it also does after an error, so callers check InitError or the instance as
    // well.
    auto handle = host->StartCoroutine(game::GameRes::Init(path));
    for (int i = 0; i < 30 && handle.IsRunning(); ++i) engine.Step(1.f / 60);
    return !handle.IsRunning();
  }

  // The instance is static and would otherwise reach the next test. This body runs before the
  // members and the base fixture are destroyed, so the instance is let go while the engine still
  // exists.
  ~GameResTest() override { game::GameRes::SetInstance(nullptr); }
};

TEST_F(GameResTest, InitLoadsTheChanceTableAndTheThreeTables) {
  Mount(Files());
  ASSERT_TRUE(RunInit("Assets/GameRes.asset"));
  EXPECT_EQ(game::GameRes::InitError(), "");
  game::GameRes* res = game::GameRes::Instance();
  ASSERT_NE(res, nullptr);
  // The JSON names are text but the map's keys are integers: "10" becomes the key 10, with 14.7
  // stored as a float.
  EXPECT_EQ(res->prd, (std::map<int32_t, float>{{10, 14.7f}}));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, R"({"10": 14.7})"));
  ASSERT_EQ(res->itemBuffs.size(), 2u);
  EXPECT_EQ(res->itemBuffs[1]->replace(), "1");
  ASSERT_EQ(res->itemBuffOverrides.size(), 1u);
  EXPECT_EQ(res->itemBuffOverrides[0]->chapterId(), 1);
  ASSERT_EQ(res->PickUps.size(), 1u);
  ASSERT_EQ(res->Enemies.size(), 1u);
  EXPECT_EQ(res->Enemies[0]->enemyType(), game::EEnemyType::Boss);
  EXPECT_EQ(res->EnemyLevels.size(), 1u);
  EXPECT_EQ(res->WaveLevels.size(), 1u);
  ASSERT_NE(res->enemyPool, nullptr);
  EXPECT_EQ(res->enemyPool->address, "Assets/Enemies.asset");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(GameResTest, ASecondInitReplacesTheRowsAndKeepsOneUseOfEachAsset) {
  Mount(Files());
  ASSERT_TRUE(RunInit("Assets/GameRes.asset"));
  game::GameRes* res = game::GameRes::Instance();
  // These copy the vectors of row pointers, not the rows, so the old rows can be compared with the
  // new ones after the second Init has replaced the instance's lists.
  auto firstEnemies = res->Enemies;
  auto firstItems = res->itemBuffs;
  // The edit is made on the live instance, not in the package. The second Init of the same path
  // must keep that object and read its current field, otherwise Dragon would come back in place of
  // Wyrm.
  res->enemyPoolRef = "Assets/Enemies2.asset";
  ASSERT_TRUE(RunInit("Assets/GameRes.asset"));
  EXPECT_EQ(game::GameRes::Instance(), res);
  ASSERT_EQ(res->Enemies.size(), 1u);
  EXPECT_EQ(res->Enemies[0]->referName(), "Wyrm");
  EXPECT_NE(res->Enemies[0], firstEnemies[0]);
  EXPECT_NE(res->itemBuffs[0], firstItems[0]);  // the same table, made anew
  EXPECT_EQ(firstEnemies[0]->referName(), "Dragon");  // rows held elsewhere stay readable
  // A count of 1 after two runs shows that the second Init gave back the use taken by the first.
  // The old enemy table, no longer referred to, drops to none and is unloaded.
  EXPECT_EQ(content.UseCount("Assets/GameRes.asset"), 1);
  EXPECT_EQ(content.UseCount("Assets/Items.asset"), 1);
  EXPECT_EQ(content.UseCount("Assets/Enemies2.asset"), 1);
  EXPECT_FALSE(content.IsLoaded("Assets/Enemies.asset"));
}

TEST_F(GameResTest, FailuresEndInitWithTheirReason) {
  struct Case {
    std::string what;
    testing_support::PackageFiles changes;
    std::string expected;
  };
  std::string res = kGameRes;
  // Swaps the first occurrence of a fragment. If the fragment is not there, find gives npos and
  // replace throws std::out_of_range, so a case that has gone stale fails loudly instead of
  // testing the unchanged asset.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = res;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Each case changes one asset and names a part of the message it must lead to. Chance names are
  // compared as numbers, not as text: "10" and "010" both read as 10 and so collide. Names that
  // begin with "chance" also select the extra check at the end of the loop.
  std::vector<Case> cases = {
      {"chance table not an object", {{"Assets/Prd.json", Text("[1, 2]")}}, "expected a JSON object"},
      {"chance name not a number", {{"Assets/Prd.json", Text(R"({"ten": 14.7})")}}, "\"ten\" is not a whole number"},
      {"chance value not a number", {{"Assets/Prd.json", Text(R"({"10": "14.7"})")}}, "is not a number"},
      {"chance given twice", {{"Assets/Prd.json", Text(R"({"10": 1, "010": 2})")}}, "the chance 10 is given twice"},
      {"no chance table", {{"Assets/GameRes.asset", replaced(R"("prdJsonAsset": {"asset": "Assets/Prd.json"},)", "")}},
       "no chance table"},
      {"table missing", {{"Assets/GameRes.asset", replaced("Assets/PickUps.asset", "Assets/None.asset")}},
       "Assets/None.asset: no such address"},
      {"not a table", {{"Assets/GameRes.asset", replaced("Assets/Items.asset", "Assets/Curves.asset")}},
       "Assets/Curves.asset: not a table asset"},
      {"master sword of another class",
       {{"Assets/GameRes.asset", replaced(R"("curveConfig": {"asset": "Assets/Curves.asset"},)",
                                          R"("curveConfig": {"asset": "Assets/Curves.asset"},
                                             "masterSword": {"asset": "Assets/Curves.asset"},)")}},
       "asset \"Assets/Curves.asset\" is not of the field's type"},
      {"sheet missing",
       {{"Assets/Enemies.asset",
         R"({"type": "table", "sheets": [{"class": "EnemyData", "columns": [], "rows": []}]})"}},
       "Assets/Enemies.asset: no sheet 1"},
      {"row does not set up",
       {{"Assets/PickUps.asset",
         R"({"type": "table", "sheets": [{"class": "PickUpInfo", "columns": ["id:Int"], "rows": [["one"]]}]})"}},
       "Assets/PickUps.asset: sheet 0 (PickUpInfo), row 0: typed value \"id\" of type Int does not parse"},
  };
  for (auto& c : cases) {
    auto files = Files();
    for (auto& [address, text] : c.changes) files[address] = text;
    // Every case gets its own engine, and with it its own content manager, so an asset loaded by
    // one case cannot be served to the next, which mounts a package rewritten in the same
    // directory.
    engine::Engine fresh;
    engine::ContentManager& freshContent = fresh.content();
    testing_support::WritePackage(dir / "case", "case", "1", files);
    freshContent.Mount(dir / "case");
    // A capture for each case keeps the error of an earlier one from satisfying the log check.
    engine::LogCapture caseLog;
    Host* caseHost = fresh.CreateGameObject("Host")->AddComponent<Host>();
    auto handle = caseHost->StartCoroutine(game::GameRes::Init("Assets/GameRes.asset"));
    for (int i = 0; i < 30 && handle.IsRunning(); ++i) fresh.Step(1.f / 60);
    EXPECT_FALSE(handle.IsRunning()) << c.what;
    EXPECT_NE(game::GameRes::InitError().find(c.expected), std::string::npos)
        << c.what << ": " << game::GameRes::InitError();
    EXPECT_TRUE(caseLog.Contains(engine::LogLevel::Error, c.expected)) << c.what;
    // rfind from position 0 is a test for a prefix. A bad chance table must leave nothing behind:
    // with {"10": 1, "010": 2} the first entry is valid by itself, yet the map has to stay empty.
    if (c.what.rfind("chance", 0) == 0) {
      EXPECT_TRUE(game::GameRes::Instance()->prd.empty()) << c.what;
    }
  }
}

TEST_F(GameResTest, AnAssetThatIsNoGameResLeavesNoInstance) {
  Mount(Files());
  ASSERT_TRUE(RunInit("Assets/GameRes.asset"));
  ASSERT_NE(game::GameRes::Instance(), nullptr);
  // This asset loads but is of another class. The instance from the good run must not survive it,
  // or callers would go on using the old data after a failed Init.
  ASSERT_TRUE(RunInit("Assets/Curves.asset"));
  EXPECT_EQ(game::GameRes::Instance(), nullptr);
  EXPECT_NE(game::GameRes::InitError().find("Assets/Curves.asset: not a GameRes asset"), std::string::npos);
  // Accepts two outcomes: the asset is unloaded, or it is still loaded with at most one use. More
  // than one would mean that the rejected load kept its own use.
  EXPECT_FALSE(content.IsLoaded("Assets/Curves.asset") && content.UseCount("Assets/Curves.asset") > 1);
  ASSERT_TRUE(RunInit("Assets/Missing.asset"));
  EXPECT_EQ(game::GameRes::Instance(), nullptr);
  EXPECT_NE(game::GameRes::InitError().find("no such address"), std::string::npos);
}

TEST_F(GameResTest, CurvesAndSpritesAreFoundByTheFirstMatchingEntry) {
  game::CurveConfig curves;
  curves.curves.resize(2);
  curves.curves[0].name = "linear";
  curves.curves[0].curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  curves.curves[1].name = "linear";
  curves.curves[1].curve = engine::AnimationCurve::Constant(0, 1, 5);
  engine::Sprite red, blue;
  red.SetName("Red");
  blue.SetName("Blue");
  game::AtlasConfig atlas;
  atlas.atlases.resize(3);
  atlas.atlases[0].name = "Alpha";
  atlas.atlases[0].sprite = &red;
  atlas.atlases[1].name = "Blue";
  atlas.atlases[1].sprite = &blue;
  atlas.atlases[2].name = "Red";
  atlas.atlases[2].sprite = &blue;
  // Declared after the sprites and configurations it will point to, so it is destroyed before
  // them.
  game::GameRes res;
  EXPECT_EQ(res.GetCurve("linear"), nullptr);  // no configuration
  EXPECT_EQ(res.GetSprite("Red"), nullptr);
  res.curveConfig = &curves;
  res.atlasConfig = &atlas;
  // Compares addresses: the result points into the configuration's own list, so it is valid only
  // while that list lives and is not resized.
  EXPECT_EQ(res.GetCurve("linear"), &curves.curves[0].curve);
  EXPECT_EQ(res.GetCurve("pulse"), nullptr);
  EXPECT_EQ(res.GetSprite("Alpha"), &red);
  // A sprite matches by its entry's name or by its own, and entries are tried in order. "Red"
  // therefore stops at entry 0, named Alpha but holding the sprite Red, before entry 2, which is
  // named Red but holds the blue sprite.
  EXPECT_EQ(res.GetSprite("Red"), &red);  // the first entry's sprite is named Red
  EXPECT_EQ(res.GetSprite("Blue"), &blue);
  EXPECT_EQ(res.GetSprite("Green"), nullptr);
}

}  // namespace
}  // namespace table_test
