/*
 * Checks a slot that stores a class name plus named text values and turns them into a logic object
 * and a dictionary of typed values. The first tests drive the slot directly: creating, loading,
 * reading, setting, and looking a class up first in the registry and then through a provider. The
 * rest use host components that create the logic from their slot as they wake, make themselves its
 * owner and forward lifecycle or event calls to it. Small logic classes record those calls as
 * text, so a test can compare the exact order.
 */
#include "core/serialized_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/number_text.h"

namespace {

using game::EVariableType;
using game::SerializedScript;

constexpr float kDt = 1.f / 60.f;

// Logic that records what its host forwards to it.
class StepLogic : public engine::Reflectable, public game::IBehavior {
  ENGINE_CLASS(StepLogic, engine::Reflectable)
  game::NewBehavior* owner = nullptr;
  // Names in the order the host forwarded them; the tests compare the whole list, so an extra or
  // repeated call fails too.
  std::vector<std::string> steps;
  game::NewBehavior* Owner() const override { return owner; }
  void SetOwner(game::NewBehavior* o) override { owner = o; }
  void Awake() override { steps.push_back("Awake"); }
  void Start() override { steps.push_back("Start"); }
  void Update() override { steps.push_back("Update"); }
  void OnEnable() override { steps.push_back("OnEnable"); }
  void OnDisable() override { steps.push_back("OnDisable"); }
};
// The slot's scriptName has to match this registered name, which differs from the C++ class name.
ENGINE_DEFINE_CLASS(StepLogic, "TestSlotStepLogic") {}

// Records each forwarded call with its argument as text, so one list shows order and values
// together.
class EventLogic : public engine::Reflectable, public game::IGenericEvent {
  ENGINE_CLASS(EventLogic, engine::Reflectable)
  game::HotfixGenericEvent* owner = nullptr;
  std::vector<std::string> calls;
  game::HotfixGenericEvent* Owner() const override { return owner; }
  void SetOwner(game::HotfixGenericEvent* o) override { owner = o; }
  void Setup() override { calls.push_back("Setup"); }
  void Call() override { calls.push_back("Call"); }
  void CallInt(int32_t v) override { calls.push_back("Int " + std::to_string(v)); }
  // FormatFloat gives "0.25" where std::to_string would give "0.250000".
  void CallFloat(float v) override { calls.push_back("Float " + engine::FormatFloat(v)); }
  void CallString(const std::string& v) override { calls.push_back("String " + v); }
};
ENGINE_DEFINE_CLASS(EventLogic, "TestSlotEventLogic") {}

// Implements no slot interface.
class PlainLogic : public engine::Reflectable {
  ENGINE_CLASS(PlainLogic, engine::Reflectable)
};
ENGINE_DEFINE_CLASS(PlainLogic, "TestSlotPlainLogic") {}

struct SerializedScriptTest : ::testing::Test {
  engine::Engine e;
  engine::LogCapture log;
  std::vector<std::string> asked;  // class names the provider was asked for

  // The provider is static state and its lambda holds this fixture's address, so it has to go
  // before the fixture does.
  ~SerializedScriptTest() override { game::HotfixTypeManager::SetProvider(nullptr); }

  void InstallProvider() {
    // Answers a single name and returns null for others, noting each name so that a test can tell
    // whether the registry alone settled the lookup.
    game::HotfixTypeManager::SetProvider([this](std::string_view name) -> std::unique_ptr<engine::Reflectable> {
      asked.emplace_back(name);
      if (name == "Patch.StepLogic") return std::make_unique<StepLogic>();
      return nullptr;
    });
  }

  // A host is set up on a template, so its slot is filled before it wakes.
  template <class Host>
  Host* MakeHost(const std::string& scriptName, std::vector<game::NamedVariable> values = {}) {
    engine::GameObject* prefab = e.CreateTemplate("Host");
    auto* host = prefab->AddComponent<Host>();
    host->ser.scriptName = scriptName;
    host->ser.values = std::move(values);
    // Returns the component of the copy, not the template's, since it is the copy that wakes and
    // makes its logic.
    return e.Instantiate(*prefab)->template GetComponent<Host>();
  }
};

TEST_F(SerializedScriptTest, EachCreateTypeMakesANewObjectAndReloadsTheValues) {
  SerializedScript slot;
  slot.scriptName = "TestSlotStepLogic";
  slot.values = {{"delay", EVariableType::Float, "0.5"}};
  EXPECT_THROW(slot.Get("delay"), game::VarError);  // not loaded yet

  auto first = slot.CreateType();
  // Kept to show that the second CreateType puts a new dictionary in the slot instead of refilling
  // this one.
  auto firstDict = slot.valueDict;
  auto second = slot.CreateType();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(dynamic_cast<StepLogic*>(first.get()), nullptr);
  EXPECT_NE(slot.valueDict, firstDict);
  EXPECT_EQ(slot.Get("delay").AsFloat(), 0.5f);
  try {
    // Names are case-sensitive, and the error text quotes the name that was asked for. The try
    // block is there to read that text; FAIL reports the case where nothing is thrown.
    slot.Get("Delay");
    FAIL();
  } catch (const game::VarKeyNotFoundError& err) {
    EXPECT_NE(std::string(err.what()).find("\"Delay\""), std::string::npos);
  }
}

TEST_F(SerializedScriptTest, TwoHostsOfOneSlotShareItsValuesButGetTwoLogicObjects) {
  game::HotfixData asset;  // a slot on a data asset serves every host made from it
  asset.ser.scriptName = "TestSlotStepLogic";
  asset.ser.values = {{"ids", EVariableType::ListInt, "1,2"}, {"bullet", EVariableType::Object, ""}};
  // An Object value takes its content from linkedObject rather than from its text; the asset
  // itself serves as a handy target.
  asset.ser.values[1].linkedObject = &asset;
  auto a = engine::ClassRegistry::Cast<game::IBehavior>(asset.ser.CreateType());
  auto b = engine::ClassRegistry::Cast<game::IBehavior>(asset.ser.CreateType());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());

  // Both read through the slot, so both see one list and one change.
  game::VarValue ids = asset.ser.Get("ids");
  EXPECT_TRUE(ids.SameObject(asset.ser.Get("ids")));
  // The value is a handle to the list in the slot, not a copy of it, so the added 3 shows up in
  // the next Get.
  ids.AsListInt().push_back(3);
  EXPECT_EQ(asset.ser.Get("ids").AsListInt(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(asset.ser.Get("bullet").AsObject(), &asset);
}

TEST_F(SerializedScriptTest, SetReplacesOnlyNamesTheSlotHolds) {
  SerializedScript slot;
  slot.Set("x", 1);  // not loaded: ignored
  slot.values = {{"x", EVariableType::Int, "1"}};
  slot.LoadValues();
  slot.Set("x", 2);
  // The slot holds no "y", so this adds nothing and the size stays 1.
  slot.Set("y", 3);
  EXPECT_EQ(slot.Get("x").AsInt(), 2);
  EXPECT_EQ(slot.valueDict->size(), 1u);
  EXPECT_FALSE(slot.valueDict->Contains("y"));
}

TEST_F(SerializedScriptTest, ClassLookupFallsBackToTheProvider) {
  struct Case {
    const char* name;
    bool made;
    bool providerAsked;
  };
  const Case cases[] = {
      {"TestSlotStepLogic", true, false},       // the game's own class wins
      {"Patch.StepLogic", true, true},          // supplied by the patch
      {"game.TestSlotStepLogic", false, true},  // qualified names are not rewritten
      {"NoSuchClass", false, true},
      {"", false, true},
  };
  InstallProvider();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the names noted for the previous case, so the count below belongs to this lookup
    // alone.
    asked.clear();
    SerializedScript slot;
    slot.scriptName = c.name;
    EXPECT_EQ(slot.CreateType() != nullptr, c.made);
    // The provider is asked once when the registry has no such class, and not at all when it has.
    EXPECT_EQ(asked.size(), c.providerAsked ? 1u : 0u);
    if (!asked.empty()) {
      EXPECT_EQ(asked[0], c.name);
    }
  }
  // With no provider installed the patch's class cannot be found, and the result is null without
  // an error.
  game::HotfixTypeManager::SetProvider(nullptr);
  EXPECT_EQ(game::HotfixTypeManager::CreateType("Patch.StepLogic"), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);  // a missing class is not an error

  // A registered class that cannot be created gives nothing, and says so.
  SerializedScript abstractSlot;
  abstractSlot.scriptName = "HotfixBehaviour";
  EXPECT_EQ(abstractSlot.CreateType(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "HotfixBehaviour"));
}

TEST_F(SerializedScriptTest, LoadingFailuresFailCreateType) {
  SerializedScript slot;
  slot.scriptName = "TestSlotStepLogic";
  slot.values = {{"a", EVariableType::Int, "1"}, {"a", EVariableType::Int, "2"}};
  EXPECT_THROW(slot.CreateType(), game::VarDuplicateKeyError);
  // The load stopped at the second "a", but the value read before it stays in the slot.
  EXPECT_EQ(slot.Get("a").AsInt(), 1);
  slot.values = {{"speed", EVariableType::Float, "fast"}};
  EXPECT_THROW(slot.CreateType(), game::VarParseError);
}

TEST_F(SerializedScriptTest, NewBehaviorForwardsItsLifecycle) {
  auto* host = MakeHost<game::NewBehavior>("TestSlotStepLogic");
  // The logic exists as soon as the copy has been made; no step is needed.
  auto* logic = dynamic_cast<StepLogic*>(host->behavior.get());
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->Owner(), host);
  e.Step(kDt);
  host->SetEnabled(false);
  // Awake and OnEnable come first, the single step adds Start and Update, and disabling the host
  // adds OnDisable.
  EXPECT_EQ(logic->steps, (std::vector<std::string>{"Awake", "OnEnable", "Start", "Update", "OnDisable"}));
}

TEST_F(SerializedScriptTest, HostsWithoutLogicForwardNothing) {
  struct Case {
    const char* name;
    std::vector<game::NamedVariable> values;
    bool logsError;
  };
  const std::vector<Case> cases = {
      {"NoSuchClass", {}, false},
      {"TestSlotPlainLogic", {}, false},  // implements neither interface
      {"TestSlotStepLogic", {{"a", EVariableType::Int, "1"}, {"a", EVariableType::Int, "1"}}, true},
      {"TestSlotStepLogic", {{"hp", EVariableType::Int, "lots"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    auto* host = MakeHost<game::NewBehavior>(c.name, c.values);
    auto* generic = MakeHost<game::HotfixGenericEvent>(c.name, c.values);
    e.Step(kDt);
    // Calls on a host without logic have to return quietly and not use the null script.
    generic->Call();
    generic->CallInt(1);
    EXPECT_EQ(host->behavior, nullptr);
    EXPECT_EQ(generic->eventScript, nullptr);
    // Both hosts load the same bad values and log one error each, which makes two per failing
    // case. A class that is missing or of the wrong kind logs nothing.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), c.logsError ? 2u : 0u);
  }
}

TEST_F(SerializedScriptTest, NewBehaviorInitKeepsTheFirstLogicAndWakesItOnce) {
  // No script name is set, so the host wakes without logic and Init can hand it some later.
  auto* host = e.CreateGameObject("Bare")->AddComponent<game::NewBehavior>();
  auto first = std::make_unique<StepLogic>();
  // Taken before the move, as first is empty afterwards.
  StepLogic* kept = first.get();
  host->Init(std::move(first));
  host->Init(std::make_unique<StepLogic>());
  EXPECT_EQ(host->behavior.get(), kept);
  EXPECT_EQ(kept->Owner(), host);
  // The second Init neither replaces the logic nor wakes it again. No frame has been stepped, so
  // there is no Start.
  EXPECT_EQ(kept->steps, (std::vector<std::string>{"Awake"}));
}

TEST_F(SerializedScriptTest, HotfixGenericEventForwardsItsCalls) {
  auto* host = MakeHost<game::HotfixGenericEvent>("TestSlotEventLogic");
  auto* logic = dynamic_cast<EventLogic*>(host->eventScript.get());
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->Owner(), host);
  host->Call();
  host->CallInt(-4);
  host->CallFloat(0.25f);
  host->CallString("go");
  // Setup comes first because the host runs it when it takes the logic, before anything is called.
  EXPECT_EQ(logic->calls, (std::vector<std::string>{"Setup", "Call", "Int -4", "Float 0.25", "String go"}));
}

TEST_F(SerializedScriptTest, TemplateCopiesCarryTheSlotAndMakeTheirOwnLogic) {
  engine::GameObject* prefab = e.CreateTemplate("Prefab");
  engine::GameObject* point = e.CreateTemplate("Point");
  // As a child of the prefab the point is copied along with it, which lets the copied reference
  // move to the copy's own child.
  point->transform().SetParent(&prefab->transform());
  auto* host = prefab->AddComponent<game::NewBehavior>();
  host->ser.scriptName = "TestSlotStepLogic";
  host->ser.values = {{"point", EVariableType::Object, ""}};
  host->ser.values[0].linkedObject = point;
  host->ser.LoadValues();  // the template's dictionary stays its own

  auto* a = e.Instantiate(*prefab)->GetComponent<game::NewBehavior>();
  auto* b = e.Instantiate(*prefab)->GetComponent<game::NewBehavior>();
  ASSERT_TRUE(a->behavior && b->behavior);
  EXPECT_NE(a->behavior.get(), b->behavior.get());
  EXPECT_EQ(a->ser.scriptName, "TestSlotStepLogic");
  EXPECT_NE(a->ser.valueDict, host->ser.valueDict);
  // The link follows the copy: it names the child of a, not the template's point.
  EXPECT_EQ(a->ser.Get("point").AsObject(), &a->transform().GetChild(0)->gameObject());
}

}  // namespace
