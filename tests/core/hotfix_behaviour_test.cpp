/*
 * Checks how a list of named, typed text values becomes a dictionary on behaviours and data
 * assets. VD() parses the list on first use and returns the same dictionary from then on;
 * HotfixBehaviourSetup() parses again. A failure throws from that first access but leaves the
 * entries already read, so a later VD() returns a partial dictionary without an error. Template
 * copies carry the list and not the parsed values, which keeps their dictionaries apart.
 */
#include "core/hotfix_behaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

using game::EVariableType;
using game::NamedVariable;

// The base is abstract and cannot be added to an object, so the tests need a concrete class; it
// adds nothing of its own.
class ValuesProbe : public game::HotfixBehaviour {
  ENGINE_CLASS(ValuesProbe, game::HotfixBehaviour)
};
ENGINE_DEFINE_CLASS(ValuesProbe, "TestHotfixValuesProbe") {}

class ValuesAsset : public game::HotfixSO {
  ENGINE_CLASS(ValuesAsset, game::HotfixSO)
};
ENGINE_DEFINE_CLASS(ValuesAsset, "TestHotfixValuesAsset") {}

struct HotfixBehaviourTest : ::testing::Test {
  engine::Engine e;
  ValuesProbe* probe = e.CreateGameObject("Probe")->AddComponent<ValuesProbe>();
};

TEST_F(HotfixBehaviourTest, EmptyListGivesEmptyDictionaryAndReadsFailNamingTheKey) {
  // No dictionary exists until VD() is called. An empty list then gives an empty one, and only
  // reading a missing key throws.
  EXPECT_FALSE(probe->valueDict);
  EXPECT_TRUE(probe->VD().empty());
  try {
    probe->VD().Get("speed");
    FAIL();
  } catch (const game::VarKeyNotFoundError& err) {
    EXPECT_NE(std::string(err.what()).find("\"speed\""), std::string::npos);
  }
}

TEST_F(HotfixBehaviourTest, LoadsOnceUntilSetupIsCalledAgain) {
  probe->serVar = {{"hp", EVariableType::Int, "5"}, {"tags", EVariableType::ListString, "a,b"}};
  game::VarDict& first = probe->VD();
  EXPECT_EQ(first["hp"].AsInt(), 5);
  probe->serVar[0].value = "6";
  // Same address and still 5: a change to serVar after the first access goes unnoticed until the
  // setup is called again.
  EXPECT_EQ(&probe->VD(), &first);
  EXPECT_EQ(probe->VD()["hp"].AsInt(), 5);
  // A list value is handed out as a shared object and not parsed anew, so a change made through
  // one reader is seen by the others.
  EXPECT_TRUE(probe->VD()["tags"].SameObject(first["tags"]));

  game::VarDict& reloaded = probe->HotfixBehaviourSetup();
  EXPECT_EQ(&probe->VD(), &reloaded);
  EXPECT_EQ(reloaded["hp"].AsInt(), 6);
  // A fresh parse, not the entries' cached values.
  EXPECT_TRUE(probe->serVar[1].oValue.IsNone());
}

TEST_F(HotfixBehaviourTest, RepeatedNameFailsTheFirstAccessAndKeepsTheEntriesBeforeIt) {
  probe->serVar = {{"a", EVariableType::Int, "1"},
                   {"b", EVariableType::Int, "2"},
                   {"a", EVariableType::Int, "3"},
                   {"c", EVariableType::Int, "4"}};
  // Entries are added in order: a and b go in, the second a throws and c is never reached. The
  // partial dictionary stays in place, so the next VD() succeeds with two entries, and a keeps its
  // first value, 1.
  EXPECT_THROW(probe->VD(), game::VarDuplicateKeyError);
  game::VarDict& kept = probe->VD();
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept["a"].AsInt(), 1);
  EXPECT_EQ(kept["b"].AsInt(), 2);
  EXPECT_FALSE(kept.Contains("c"));
}

TEST_F(HotfixBehaviourTest, BadTextFailsTheFirstAccessNamingTheValue) {
  // A Bool cell takes "true" but not "1". The good entry comes first so that it is already stored
  // when the bad one throws.
  probe->serVar = {{"ok", EVariableType::Bool, "true"}, {"flag", EVariableType::Bool, "1"}};
  try {
    probe->VD();
    FAIL();
  } catch (const game::VarParseError& err) {
    EXPECT_NE(std::string(err.what()).find("\"flag\""), std::string::npos);
    EXPECT_NE(std::string(err.what()).find("\"1\""), std::string::npos);
  }
  EXPECT_TRUE(probe->VD()["ok"].AsBool());
}

TEST_F(HotfixBehaviourTest, TemplateCopiesParseTheirOwnValuesAndLinksFollowTheCopy) {
  engine::GameObject* prefab = e.CreateTemplate("Prefab");
  engine::GameObject* muzzle = e.CreateTemplate("Muzzle");
  // Making the muzzle a child puts it inside the template. This is what separates the two links
  // below: one target is copied along with the prefab, the other is not.
  muzzle->transform().SetParent(&prefab->transform());
  ValuesAsset asset;
  auto* onPrefab = prefab->AddComponent<ValuesProbe>();
  onPrefab->serVar = {{"hp", EVariableType::Int, "5"},
                      {"ids", EVariableType::ListInt, "1,2"},
                      {"muzzle", EVariableType::Object, ""},
                      {"config", EVariableType::Object, ""}};
  // Object values come from linkedObject, which is why their text is left empty.
  onPrefab->serVar[2].linkedObject = muzzle;
  onPrefab->serVar[3].linkedObject = &asset;
  onPrefab->serVar[1].Value();  // a cache on the template must not travel

  auto* a = e.Instantiate(*prefab)->GetComponent<ValuesProbe>();
  auto* b = e.Instantiate(*prefab)->GetComponent<ValuesProbe>();
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->serVar.size(), 4u);
  EXPECT_EQ(a->serVar[0].name, "hp");
  EXPECT_TRUE(a->serVar[1].oValue.IsNone());
  // The copies hold equal lists that are different objects, so a run can change the ids of one
  // without touching the other.
  EXPECT_FALSE(a->VD()["ids"].SameObject(b->VD()["ids"]));
  // Set writes to the dictionary of this copy alone; the other still reads 5 from its own parse.
  a->VD().Set("hp", 99);
  EXPECT_EQ(b->VD()["hp"].AsInt(), 5);

  // A link inside the template points into each copy; a link outside it is
  // the very object.
  engine::Object* aMuzzle = a->VD()["muzzle"].AsObject();
  // The link was set to the template's muzzle but has to lead to this copy's own child, otherwise
  // both copies would act on the template's object.
  EXPECT_EQ(aMuzzle, &a->transform().GetChild(0)->gameObject());
  EXPECT_NE(aMuzzle, b->VD()["muzzle"].AsObject());
  EXPECT_EQ(a->VD()["config"].AsObject<ValuesAsset>(), &asset);
}

TEST_F(HotfixBehaviourTest, DataAssetsCarryTheSameValues) {
  ValuesAsset asset;
  asset.serVar = {{"spread", EVariableType::Vector2, "(1,2)"}};
  game::VarDict& d = asset.VD();
  // The parse-once rule holds for assets too: the second call returns the dictionary built by the
  // first.
  EXPECT_EQ(&asset.VD(), &d);
  EXPECT_EQ(d["spread"].AsVector2(), (engine::Vector2{1, 2}));
}

TEST(HotfixClassesTest, BasesAreAbstractAndDescribeTheirLists) {
  auto& reg = engine::ClassRegistry::Instance();
  const engine::ClassInfo* behaviour = reg.Find("HotfixBehaviour");
  const engine::ClassInfo* so = reg.Find("HotfixSO");
  const engine::ClassInfo* data = reg.Find("HotfixData");
  ASSERT_TRUE(behaviour && so && data);
  // Both bases can be looked up by name but not created, unlike HotfixData, which is concrete.
  EXPECT_TRUE(behaviour->IsAbstract());
  EXPECT_TRUE(so->IsAbstract());
  EXPECT_FALSE(data->IsAbstract());
  // Checks the exact C++ type behind the registered field, since asset data is matched to fields
  // by such descriptions.
  EXPECT_TRUE(behaviour->FindField("serVar")->Is<std::vector<NamedVariable>>());
  EXPECT_TRUE(so->FindField("serVar")->Is<std::vector<NamedVariable>>());
  EXPECT_TRUE(data->FindField("ser")->Is<game::SerializedScript>());
}

}  // namespace
