/*
 * Drives a BuffController through stat lookup, base values from a data row, event and status
 * buffs, abilities, pooled enemies and the console command, and checks how buffs are read from
 * data. A typical test builds one entity with MakeEntity, calls Init on the controller, makes
 * buffs with Status or Event, adds them and compares stat values. The script name in a buff picks
 * one of the small logic classes registered here, and their Setup, Apply, Reset and Callback write
 * to the single Record that Rec returns. The fixture clears that record for each test and owns the
 * buffs made by its helpers. Expected stat values start from a base of 10 for baseDmg and 100 for
 * maxHp unless a test sets another.
 */
#include "stats/buff_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "combat/entity.h"
#include "core/game_res.h"
#include "core/item_buff_rows.h"
#include "devtools/buff_command.h"
#include "enemies/enemy_controller.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stats/runtime_stat_variable.h"

namespace {

using game::EVariableType;
using game::StatModType;
using game::VarValue;

// --- Components with stats and events ------------------------------------------

class TestHealth : public game::HotfixBehaviour {
  ENGINE_CLASS(TestHealth, game::HotfixBehaviour)
  game::StatIntVar maxHp{100};
  // Capped through a pointer to the maxHp of the same object, which the constructor sets. A test
  // that reads these fields from data checks that the pointer survives.
  game::RuntimeStatIntVar curHp{100};
  game::StatFloatVar normalBulletDmgRatio{1.f};
  game::BuffEvent OnHpChange;
  game::BuffEvent OnDeathEventB;
  // A registered field that is no stat, so that a lookup by this name can be shown to give null.
  int plainField = 3;
  TestHealth() { curHp.MaxValue = &maxHp; }
};
// The order of the stats and events here is the order in which the lookup tests expect the
// controller to list them.
ENGINE_DEFINE_CLASS(TestHealth, "StatsTestHealth") {
  c.Field("maxHp", &TestHealth::maxHp);
  c.Field("curHp", &TestHealth::curHp);
  c.Field("normalBulletDmgRatio", &TestHealth::normalBulletDmgRatio);
  c.Field("OnHpChange", &TestHealth::OnHpChange);
  c.Field("OnDeathEventB", &TestHealth::OnDeathEventB);
  c.Field("plainField", &TestHealth::plainField);
}

// Declares a stat name and an event name that TestHealth declares too.
class TestMover : public game::HotfixBehaviour {
  ENGINE_CLASS(TestMover, game::HotfixBehaviour)
  game::StatFloatVar moveSpeed{2.f};
  game::StatIntVar maxHp{7};
  game::StatBoolVar isStunned{false};
  game::BuffEvent OnHpChange;
};
ENGINE_DEFINE_CLASS(TestMover, "StatsTestMover") {
  c.Field("moveSpeed", &TestMover::moveSpeed);
  c.Field("maxHp", &TestMover::maxHp);
  c.Field("isStunned", &TestMover::isStunned);
  c.Field("OnHpChange", &TestMover::OnHpChange);
}

// The smallest data row: a dictionary of column values.
struct TestRow : game::IData {
  game::VarDict vars;
  game::VarDict& variables() override { return vars; }
  void SetVariables(game::VarDict v) override { vars = std::move(v); }
  // Replaces whatever the row held before. A null list leaves it empty.
  void Setup(const std::vector<game::NamedVariable>* values) override {
    vars = {};
    if (values) game::AddNamedValues(vars, *values);
  }
};

// --- Buff logic that records what it is asked ----------------------------------

struct Record {
  // The counters are shared by all logic objects, so a test reads the total over every buff it
  // added. Only event callbacks write to calls; status buffs show up in the counters alone.
  int setups = 0, applies = 0, resets = 0;
  std::vector<std::string> calls;
};
Record& Rec() {
  static Record r;
  return r;
}

// Status logic with one modifier per object. Setup makes it, and each Apply adds that same shared
// modifier to the stat again, so a buff applied twice has two entries but one value behind both.
class TestStatusMod : public engine::Reflectable, public game::IStatusBuff {
  ENGINE_CLASS(TestStatusMod, engine::Reflectable)
  game::BuffController* owner = nullptr;
  game::StatusBuff* config = nullptr;
  game::StatModifierPtr mod;
  game::BuffController* Owner() const override { return owner; }
  void SetOwner(game::BuffController* o) override { owner = o; }
  game::StatusBuff* Config() const override { return config; }
  void SetConfig(game::StatusBuff* c) override { config = c; }
  game::StatModifierPtr StatMod() const override { return mod; }
  void SetStatMod(game::StatModifierPtr m) override { mod = std::move(m); }
  game::StatModifierPtr Setup(game::BuffController* o, game::StatusBuff* c) override {
    ++Rec().setups;
    owner = o;
    config = c;
    // The value is read from the buff here and not in Apply, so later applications reuse the
    // modifier as it is.
    mod = game::MakeStatModifier(c->value.Load(), c->modType);
    return mod;
  }
  void Apply() override {
    ++Rec().applies;
    // GetStat throws for a name the controller does not know. The apply has been counted by then,
    // but no modifier is added.
    owner->GetStat(config->varName).AddModifier(mod);
  }
  void Reset() override {
    ++Rec().resets;
    // Uses FindStat, which gives null for an unknown name, so a reset without a matching stat does
    // nothing. One call takes away one copy: with 10 + 10 + 10 = 30 the stat drops to 20.
    if (game::StatVariable* s = owner->FindStat(config->varName)) s->RemoveModifier(mod);
  }
};
// The string is what a buff's scriptName must hold to get this class. The body is empty because no
// field of it is read from data.
ENGINE_DEFINE_CLASS(TestStatusMod, "StatsTestStatusMod") {}

// Event logic that writes one line of text per call, which lets tests compare both the number and
// the order of the calls.
class TestEventRecorder : public engine::Reflectable, public game::IEventBuff {
  ENGINE_CLASS(TestEventRecorder, engine::Reflectable)
  game::Entity* owner = nullptr;
  game::EventBuff* config = nullptr;
  game::Entity* Owner() const override { return owner; }
  void SetOwner(game::Entity* o) override { owner = o; }
  game::EventBuff* Config() const override { return config; }
  void SetConfig(game::EventBuff* c) override { config = c; }
  void Setup(game::Entity* o, game::EventBuff* c) override {
    ++Rec().setups;
    owner = o;
    config = c;
  }
  void Callback(const game::DynamicArgs& objs) override {
    // The line is the buff's name followed by the arguments, for example "HpWatch 40 100 50". The
    // cast needs exactly int32_t and throws std::bad_any_cast for another type, so tests pass
    // their arguments as int32_t{...}.
    std::string text = config->name();
    for (auto& a : objs) text += " " + std::to_string(std::any_cast<int32_t>(a));
    Rec().calls.push_back(text);
  }
};
ENGINE_DEFINE_CLASS(TestEventRecorder, "StatsTestEventRecorder") {}

// Removes its own buff from the owner while the event runs it.
class TestSelfRemover : public TestEventRecorder {
  ENGINE_CLASS(TestSelfRemover, TestEventRecorder)
  void Callback(const game::DynamicArgs& objs) override {
    // The call is recorded before the removal, and nothing of this object is used once RemoveBuff
    // has been called.
    TestEventRecorder::Callback(objs);
    // Goes through the entity's own pointer to its controller, which MakeEntity sets by hand.
    owner->buffController->RemoveBuff(config);
  }
};
ENGINE_DEFINE_CLASS(TestSelfRemover, "StatsTestSelfRemover") {}

// Attaches its own buff once more from inside its first Setup.
class TestAttachesInSetup : public TestEventRecorder {
  ENGINE_CLASS(TestAttachesInSetup, TestEventRecorder)
  inline static bool attaching = false;
  void Setup(game::Entity* o, game::EventBuff* c) override {
    // Runs first so that both the outer and the inner object are counted in setups.
    TestEventRecorder::Setup(o, c);
    if (attaching) return;
    // Set before the nested call, so that the inner Setup returns at the check above, and cleared
    // after it, so that a later first Setup nests again.
    attaching = true;
    o->buffController->AddEventBuff(c);
    attaching = false;
  }
};
ENGINE_DEFINE_CLASS(TestAttachesInSetup, "StatsTestAttachesInSetup") {}

// Throws from every call, to show that one failing handler does not stop those after it.
class TestThrowingHandler : public TestEventRecorder {
  ENGINE_CLASS(TestThrowingHandler, TestEventRecorder)
  void Callback(const game::DynamicArgs&) override { throw game::VarKeyNotFoundError("no value \"range\""); }
};
ENGINE_DEFINE_CLASS(TestThrowingHandler, "StatsTestThrowingHandler") {}

// An ability row as the run's ability list holds them.
struct AbilityRow {
  // Offers the accessors id, replace and buffObject1 to buffObject4, so lists of it can be passed
  // to AddItemBuff in place of the real table rows. A null cell means no buff there.
  int32_t idValue = 0;
  std::string replaceValue;
  game::Buff* buffs[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t id() const { return idValue; }
  std::string replace() const { return replaceValue; }
  game::Buff* buffObject1() const { return buffs[0]; }
  game::Buff* buffObject2() const { return buffs[1]; }
  game::Buff* buffObject3() const { return buffs[2]; }
  game::Buff* buffObject4() const { return buffs[3]; }
};

// --- Fixture ----------------------------------------------------------------------

struct BuffControllerTest : ::testing::Test {
  // Declared first, so it is built before the other members and destroyed after them. The raw
  // pointers below refer to objects created through it.
  engine::Engine e;
  engine::LogCapture log;
  TestRow row;
  // Owns the buffs made by Status and Event, so the raw pointers those helpers return stay valid
  // until the fixture ends.
  std::vector<std::unique_ptr<game::Buff>> assets;

  engine::GameObject* go = nullptr;
  game::Entity* entity = nullptr;
  TestHealth* health = nullptr;
  TestMover* mover = nullptr;
  game::BuffController* ctrl = nullptr;

  // The record is a static that outlives a test, so without this the counts of one test would
  // carry over into the next when both run in one process.
  BuffControllerTest() { Rec() = {}; }

  // An entity object: entity, health, mover, controller, in that order.
  void MakeEntity(bool withRow = true) {
    // The order matters: when two components declare the same name the first one keeps it, so
    // TestHealth has to come before TestMover for its maxHp to win over the mover's.
    go = e.CreateGameObject("Enemy");
    entity = go->AddComponent<game::Entity>();
    health = go->AddComponent<TestHealth>();
    mover = go->AddComponent<TestMover>();
    ctrl = go->AddComponent<game::BuffController>();
    // Logic objects reach the controller through this pointer, for instance to remove their own
    // buff during an event.
    entity->buffController = ctrl;
    // Without a row the controller has no base stats to apply, and the stats keep the bases given
    // in their declarations.
    if (withRow) entity->_entityData = &row;
  }

  // The value is passed as text and typed as Float, even for integer stats. A test that wants
  // another type changes value.type afterwards.
  game::StatusBuff* Status(const std::string& name, const std::string& varName, StatModType type,
                           const std::string& value, const std::string& script = "StatsTestStatusMod") {
    auto b = std::make_unique<game::StatusBuff>();
    b->SetName(name);
    b->varName = varName;
    b->modType = type;
    b->value = game::TypedVariable(EVariableType::Float, value);
    b->script.scriptName = script;
    auto* raw = b.get();
    assets.push_back(std::move(b));
    return raw;
  }
  // The event is named by text only, so a name that no component declares is accepted here and
  // fails when the buff is added.
  game::EventBuff* Event(const std::string& name, const std::string& eventName,
                         const std::string& script = "StatsTestEventRecorder") {
    auto b = std::make_unique<game::EventBuff>();
    b->SetName(name);
    b->eventName = eventName;
    b->script.scriptName = script;
    auto* raw = b.get();
    assets.push_back(std::move(b));
    return raw;
  }
  // Needs Init to have run and the name to be a registered event, since the result of the lookup
  // is used without a check.
  void Fire(const char* eventName, game::DynamicArgs args = {}) { ctrl->FindEvent(eventName)->Invoke(args); }
  std::vector<std::string> Errors() const { return log.Texts(engine::LogLevel::Error); }
};

// --- Stats controller ---------------------------------------------------------------

TEST_F(BuffControllerTest, StatsAreFoundByFieldNameAndTheFirstComponentKeepsAName) {
  MakeEntity(false);
  ctrl->Init();
  std::vector<std::string> names;
  // baseDmg comes first because the entity is the first component. maxHp appears once although two
  // components declare it, and plainField does not appear.
  for (auto& [name, stat] : ctrl->allStatVariables) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"baseDmg", "maxHp", "curHp", "normalBulletDmgRatio", "moveSpeed",
                                             "isStunned"}));
  EXPECT_EQ(ctrl->FindStat("maxHp"), &health->maxHp);  // not the mover's
  EXPECT_EQ(ctrl->FindStat("plainField"), nullptr);
  EXPECT_EQ(ctrl->owner, entity);
  EXPECT_EQ(ctrl->BaseStats(), nullptr);
  // The dictionary holds the components' own stats.
  ctrl->GetStat("baseDmg").AddModifier(game::MakeStatModifier(VarValue(5.f), StatModType::Add));
  // Base 10 plus the added 5. Reading it from the entity shows that the controller changed the
  // component's own stat and not a copy.
  EXPECT_EQ(entity->baseDmg.Value(), 15);
  EXPECT_THROW(ctrl->GetStat("noSuchStat"), game::VarKeyNotFoundError);
}

TEST_F(BuffControllerTest, DataRowSetsBaseValuesAndDropsModifiers) {
  MakeEntity();
  row.vars.Add("maxHp", VarValue(int32_t{250}));
  row.vars.Add("moveSpeed", VarValue(int32_t{3}));  // an int for a float stat
  row.vars.Add("normalBulletDmgRatio", VarValue(0.5f));
  row.vars.Add("weight", VarValue(1.5f));  // names no stat
  // Added before Init on purpose: had the row set the base but kept this modifier, the value would
  // be 250 + 10 = 260 and not 250.
  health->maxHp.AddModifier(game::MakeStatModifier(VarValue(10.f), StatModType::Add));
  mover->moveSpeed.AddModifier(game::MakeStatModifier(VarValue(100.f), StatModType::PercentAdd));
  health->curHp.Value(40);
  // Neither isStunned nor curHp has a column in the row, so this modifier and the 40 above must
  // both survive Init.
  mover->isStunned.AddModifier(game::MakeStatModifier(VarValue(true), StatModType::Assign));
  ctrl->Init();
  EXPECT_EQ(health->maxHp.Value(), 250);
  EXPECT_TRUE(health->maxHp.statModifiers.empty());
  // The wrong column type leaves the base, but the modifiers still go.
  EXPECT_EQ(mover->moveSpeed.BaseValue(), 2.f);
  EXPECT_EQ(mover->moveSpeed.Value(), 2.f);
  EXPECT_EQ(health->normalBulletDmgRatio.Value(), 0.5f);
  // Stats without a column keep base and modifiers.
  EXPECT_TRUE(mover->isStunned.Value());
  EXPECT_EQ(health->curHp.Value(), 40);
  EXPECT_TRUE(Errors().empty());
}

// A pooled enemy is reset at every spawn, and a stat's handler may reset the
// controller again while the row is being applied.
TEST_F(BuffControllerTest, ResetsAgainAndFromInsideAStatHandlerApplyTheWholeRow) {
  MakeEntity();
  row.vars.Add("maxHp", VarValue(int32_t{250}));
  row.vars.Add("normalBulletDmgRatio", VarValue(0.5f));
  ctrl->Init();
  // Starts at 1 so that the handler stays quiet; only a call that finds 0 resets the controller
  // again.
  int nested = 1;
  // The counter is raised before the nested reset starts, so the calls it causes find 1 or more
  // and do not nest further.
  health->maxHp.OnBaseValueChange.Add([&](auto, auto) {
    if (nested++ == 0) ctrl->ResetBaseStats();
  });
  for (int life = 0; life < 3; ++life) {
    SCOPED_TRACE(life);
    nested = 1;  // not while the stats are spoiled below
    // Changing the base fires the handler as well, which is why the counter has to be 1 here. The
    // stats now hold 1 + 10 and 0.5 + 1, so leftovers of either base or modifier would show.
    health->maxHp.BaseValue(1);
    health->maxHp.AddModifier(game::MakeStatModifier(VarValue(10.f), StatModType::Add));
    health->normalBulletDmgRatio.AddModifier(game::MakeStatModifier(VarValue(1.f), StatModType::Add));
    nested = 0;
    ctrl->ResetBaseStats();
    // At least two calls in one outer reset: the first finds 0 and resets from inside, a later one
    // only counts.
    EXPECT_GE(nested, 2);  // the handler reset from inside
    EXPECT_EQ(health->maxHp.Value(), 250);
    EXPECT_TRUE(health->maxHp.statModifiers.empty());
    EXPECT_EQ(health->normalBulletDmgRatio.Value(), 0.5f);
    EXPECT_TRUE(health->normalBulletDmgRatio.statModifiers.empty());
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(BuffControllerTest, ExtraStatsAreMadeByClassNameWhenTheirNameIsFree) {
  MakeEntity();
  // Only expMulti and ap should come out of this list. Three entries name classes that give no
  // usable stat, and the two repeated names lose to the stat that already has the name.
  ctrl->additionalStats = {{"expMulti", "StatFloatVar"},
                           {"maxHp", "StatFloatVar"},  // declared by a component: not made
                           {"bogus", "NoSuchStatClass"},
                           {"notAStat", "StatVarInfo"},
                           {"abstract", "StatVariable"},
                           {"ap", "RuntimeStatIntVar"},
                           {"expMulti", "StatIntVar"}};  // second entry of one name
  row.vars.Add("expMulti", VarValue(1.25f));
  ctrl->Init();
  // The typed lookup also shows which expMulti won: the first entry is a float stat, and the row's
  // 1.25 could not be held by the integer one.
  auto* expMulti = ctrl->FindStat<game::StatFloatVar>("expMulti");
  ASSERT_NE(expMulti, nullptr);
  EXPECT_EQ(expMulti->Value(), 1.25f);
  EXPECT_EQ(ctrl->FindStat("maxHp"), &health->maxHp);
  EXPECT_EQ(ctrl->FindStat("bogus"), nullptr);
  EXPECT_EQ(ctrl->FindStat("notAStat"), nullptr);
  EXPECT_EQ(ctrl->FindStat("abstract"), nullptr);
  EXPECT_NE(ctrl->FindStat<game::RuntimeStatIntVar>("ap"), nullptr);
  EXPECT_TRUE(Errors().empty());  // skipped silently
}

TEST_F(BuffControllerTest, WithoutADataRowTheComponentsKeepTheirBases) {
  MakeEntity(false);
  // With no row there is nothing to overwrite the stats, so this modifier stays through both Init
  // and Reset, and the value is 100 + 10 = 110 each time.
  health->maxHp.AddModifier(game::MakeStatModifier(VarValue(10.f), StatModType::Add));
  ctrl->Init();
  EXPECT_EQ(health->maxHp.Value(), 110);
  ctrl->Reset();
  EXPECT_EQ(health->maxHp.Value(), 110);
}

TEST_F(BuffControllerTest, TheLastEntityAmongTheComponentsIsTheOwner) {
  MakeEntity(false);
  // Owner and names follow opposite rules: the last entity becomes the owner, while the first
  // component to declare a stat keeps its name.
  auto* second = go->AddComponent<game::Entity>();
  ctrl->Init();
  EXPECT_EQ(ctrl->owner, second);
  EXPECT_EQ(ctrl->FindStat("baseDmg"), &entity->baseDmg);  // the first keeps the name
}

// --- Events ------------------------------------------------------------------------

TEST_F(BuffControllerTest, EventsAreFoundByFieldNameAndBelongToTheOwner) {
  MakeEntity();
  ctrl->Init();
  std::vector<std::string> names;
  for (auto& [name, event] : ctrl->allEvents) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"OnHpChange", "OnDeathEventB"}));
  EXPECT_EQ(ctrl->FindEvent("OnHpChange"), &health->OnHpChange);
  EXPECT_EQ(health->OnHpChange.owner, entity);
  EXPECT_EQ(mover->OnHpChange.owner, entity);  // replaced too, but not registered
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);  // the clash of names
}

TEST_F(BuffControllerTest, AnEventBuffAddedTwiceRunsTwiceAndRemovedOnceLeavesOneSubscription) {
  MakeEntity();
  ctrl->Init();
  auto* onHp = Event("HpWatch", "OnHpChange");
  ctrl->AddBuff(onHp);
  ctrl->AddBuff(onHp);
  // The second add reuses the logic object of the first. It only adds another subscription, so one
  // firing records two lines.
  EXPECT_EQ(Rec().setups, 1);
  Fire("OnHpChange", {int32_t{40}, int32_t{100}, int32_t{50}});
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"HpWatch 40 100 50", "HpWatch 40 100 50"}));
  // Removing once drops one of the two subscriptions and also the entry that links the buff to its
  // handler. The subscription that is left goes on running, but the controller can no longer find
  // it by the buff.
  ctrl->RemoveBuff(onHp);
  EXPECT_EQ(health->OnHpChange.Event.size(), 1u);
  EXPECT_EQ(health->OnHpChange.Find(onHp), nullptr);
  Rec().calls.clear();
  Fire("OnHpChange", {int32_t{1}});
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"HpWatch 1"}));
  // Forgotten: removing again reports it, adding again sets up a new handler.
  ctrl->RemoveBuff(onHp);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"HpWatch (EventBuff) to remove is not exist"}));
  ctrl->AddBuff(onHp);
  EXPECT_EQ(Rec().setups, 2);
  // The subscription left over from the first handler plus the one of the new handler.
  EXPECT_EQ(health->OnHpChange.Event.size(), 2u);
}

TEST_F(BuffControllerTest, RemovingABuffFromInsideItsOwnEvent) {
  MakeEntity();
  ctrl->Init();
  auto* once = Event("Once", "OnDeathEventB", "StatsTestSelfRemover");
  auto* watch = Event("Watch", "OnDeathEventB");
  ctrl->AddBuff(once);
  ctrl->AddBuff(watch);
  // The first firing records "Once" and then "Watch", so the removal in the middle of the run does
  // not skip the next handler. The second firing records only "Watch".
  Fire("OnDeathEventB");
  Fire("OnDeathEventB");
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"Once", "Watch", "Watch"}));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(BuffControllerTest, AHandlerAddedWhileTheEventRunsRunsFromTheNextFiring) {
  MakeEntity();
  ctrl->Init();
  auto* later = Event("Later", "OnDeathEventB");
  auto* adder = Event("Adder", "OnDeathEventB");
  ctrl->AddBuff(adder);
  // Subscribed directly and after Adder, and it adds Later at each firing. During the second
  // firing another copy of Later is added, but only the copy from the first firing runs, so the
  // list is "Adder", "Later".
  health->OnDeathEventB.Event.Add([&](const game::DynamicArgs&) { ctrl->AddBuff(later); });
  Fire("OnDeathEventB");
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"Adder"}));
  Rec().calls.clear();
  Fire("OnDeathEventB");
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"Adder", "Later"}));
}

TEST_F(BuffControllerTest, SetupThatAttachesTheSameBuffLeavesOneSubscription) {
  MakeEntity();
  ctrl->Init();
  auto* b = Event("Nested", "OnDeathEventB", "StatsTestAttachesInSetup");
  // The nested add completes while the outer one is still in Setup. Both handlers were set up, yet
  // only one may stay subscribed, or each firing would run the buff twice.
  ctrl->AddBuff(b);
  EXPECT_EQ(Rec().setups, 2);  // the outer object and the inner one
  EXPECT_EQ(health->OnDeathEventB.Event.size(), 1u);
  EXPECT_EQ(health->OnDeathEventB.buffs.size(), 1u);
}

TEST_F(BuffControllerTest, EventBuffFailuresAreLoggedAndChangeNothing) {
  MakeEntity();
  ctrl->Init();
  // Four ways to fail: adding to and removing from an event that does not exist, a script name
  // with no class, and a class that holds status logic. The last two give the same message.
  ctrl->AddBuff(Event("Nowhere", "OnTeleport"));
  ctrl->RemoveBuff(Event("NowhereEither", "OnTeleport"));
  ctrl->AddBuff(Event("NoClass", "OnHpChange", "NoSuchHandler"));
  ctrl->AddBuff(Event("WrongClass", "OnHpChange", "StatsTestStatusMod"));
  EXPECT_EQ(Errors(), (std::vector<std::string>{"event is not exist", "event is not exist",
                                                "buff is not type of IEventBuff", "buff is not type of IEventBuff"}));
  EXPECT_FALSE(health->OnHpChange.Event.IsSet());
  EXPECT_TRUE(health->OnHpChange.buffs.empty());
}

TEST_F(BuffControllerTest, AHandlerThatThrowsIsLoggedAndTheOthersStillRun) {
  MakeEntity();
  ctrl->Init();
  // Added before Watch, so that Watch can only be recorded if the event goes on after the
  // exception.
  ctrl->AddBuff(Event("Broken", "OnDeathEventB", "StatsTestThrowingHandler"));
  ctrl->AddBuff(Event("Watch", "OnDeathEventB"));
  Fire("OnDeathEventB");
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"Watch"}));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("Broken (EventBuff)"), std::string::npos);
}

// --- Status buffs ----------------------------------------------------------------------

TEST_F(BuffControllerTest, AStatusBuffAddedTwiceHasOneLogicObjectSetUpOnceAndAppliedTwice) {
  MakeEntity(false);
  ctrl->Init();
  // Each application adds 10 to the base of 10, which gives 30 after two adds and 20 after one
  // removal.
  auto* up = Status("AttackUp", "baseDmg", StatModType::Add, "10");
  ctrl->AddBuff(up);
  ctrl->AddBuff(up);
  EXPECT_EQ(Rec().setups, 1);
  EXPECT_EQ(Rec().applies, 2);
  EXPECT_EQ(ctrl->statusBuffs.size(), 1u);
  EXPECT_EQ(entity->baseDmg.Value(), 30);
  ctrl->RemoveBuff(up);
  EXPECT_EQ(entity->baseDmg.Value(), 20);
  EXPECT_EQ(Rec().resets, 1);
  EXPECT_NE(ctrl->FindStatusBuff(up), nullptr);  // stays registered
}

// A value passed to AddBuff is used in place of the buff's own 10 and goes into the shared
// modifier. The second add therefore gives 10 + 20 + 20 = 50; with separate values it would be 10
// + 5 + 20 = 35.
TEST_F(BuffControllerTest, AGivenValueReplacesTheValueOfTheCopiesAlreadyApplied) {
  MakeEntity(false);
  ctrl->Init();
  auto* up = Status("AttackUp", "baseDmg", StatModType::Add, "10");
  ctrl->AddBuff(up, VarValue(5.f));
  EXPECT_EQ(entity->baseDmg.Value(), 15);
  ctrl->AddBuff(up, VarValue(20.f));
  EXPECT_EQ(entity->baseDmg.Value(), 50);  // both copies now 20
  EXPECT_EQ(Rec().setups, 1);
}

TEST_F(BuffControllerTest, AStatusBuffNamingNoStatIsNotRegisteredAndIsSetUpAgainNextTime) {
  MakeEntity(false);
  ctrl->Init();
  auto* odd = Status("Odd", "luck", StatModType::Add, "1");
  // Setup succeeds and Apply then throws on the unknown stat. The buff must not stay registered
  // after that, so the next add starts with Setup again and the count reaches 2.
  ctrl->AddBuff(odd);
  EXPECT_EQ(ctrl->FindStatusBuff(odd), nullptr);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("luck"), std::string::npos);
  ctrl->AddBuff(odd);
  EXPECT_EQ(Rec().setups, 2);
  ctrl->RemoveBuff(odd);  // not registered: nothing
  EXPECT_EQ(Rec().resets, 0);
}

TEST_F(BuffControllerTest, StatusBuffScriptsThatGiveNoStatusLogicAreRefused) {
  MakeEntity(false);
  ctrl->Init();
  // An unknown class and a class with event logic are refused alike, before anything reaches the
  // stat or the list of status buffs.
  ctrl->AddBuff(Status("NoClass", "baseDmg", StatModType::Add, "1", "NoSuchLogic"));
  ctrl->AddBuff(Status("WrongClass", "baseDmg", StatModType::Add, "1", "StatsTestEventRecorder"));
  EXPECT_EQ(Errors(), (std::vector<std::string>{"buff is not type of IStatusBuff", "buff is not type of IStatusBuff"}));
  EXPECT_TRUE(ctrl->statusBuffs.empty());
  EXPECT_EQ(entity->baseDmg.Value(), 10);
}

TEST_F(BuffControllerTest, AWrongModifierValueIsSkippedByTheStat) {
  MakeEntity(false);
  ctrl->Init();
  auto* b = Status("IntValue", "baseDmg", StatModType::Add, "10");
  // The text "10" is now read as an integer. The stat reports the wrong type and leaves the
  // modifier out of the sum, but Apply does not throw, so the buff is registered all the same.
  b->value.type = EVariableType::Int;
  ctrl->AddBuff(b);
  EXPECT_EQ(entity->baseDmg.Value(), 10);
  EXPECT_NE(ctrl->FindStatusBuff(b), nullptr);
  EXPECT_FALSE(Errors().empty());
}

TEST_F(BuffControllerTest, ResetKeepsTheLogicObjectsAndClearsTheEvents) {
  MakeEntity();
  row.vars.Add("maxHp", VarValue(int32_t{250}));
  ctrl->Init();
  auto* hp = Status("MaxHpUp", "maxHp", StatModType::PercentAdd, "20");
  auto* dmg = Status("AttackUp", "baseDmg", StatModType::Add, "10");
  auto* watch = Event("Watch", "OnDeathEventB");
  ctrl->AddBuff(hp);
  ctrl->AddBuff(dmg);
  ctrl->AddBuff(watch);
  // 20 percent on top of the row's base: 250 * 1.2 = 300.
  EXPECT_EQ(health->maxHp.Value(), 300);
  game::IStatusBuff* before = ctrl->FindStatusBuff(dmg);
  ctrl->Reset();
  EXPECT_EQ(health->maxHp.Value(), 250);
  EXPECT_EQ(entity->baseDmg.Value(), 10);
  // One reset for each of the two status buffs. The event buff has no part in this count; its
  // subscription and its entry are cleared instead.
  EXPECT_EQ(Rec().resets, 2);
  EXPECT_FALSE(health->OnDeathEventB.Event.IsSet());
  EXPECT_TRUE(health->OnDeathEventB.buffs.empty());
  ctrl->AddBuff(dmg);
  ctrl->AddBuff(watch);
  // The same logic object as before the reset, so code that holds a status buff's logic may keep
  // the pointer across Reset.
  EXPECT_EQ(ctrl->FindStatusBuff(dmg), before);
  // Each status buff was set up once; the event buff once before the reset
  // and once after it.
  EXPECT_EQ(Rec().setups, 4);
  EXPECT_EQ(entity->baseDmg.Value(), 20);
}

// --- Abilities ------------------------------------------------------------------------

TEST_F(BuffControllerTest, AbilitiesAddTheirBuffsAndRemoveWhatTheyReplace) {
  MakeEntity(false);
  ctrl->Init();
  auto* dmg = Status("AttackUp", "baseDmg", StatModType::Add, "10");
  auto* hp = Status("MaxHpUp", "maxHp", StatModType::Add, "50");
  std::vector<std::shared_ptr<AbilityRow>> rows(4);
  for (auto& r : rows) r = std::make_shared<AbilityRow>();
  rows[0]->idValue = 1;
  rows[0]->buffs[1] = dmg;  // only the second and fourth cells
  rows[0]->buffs[3] = hp;
  rows[1]->idValue = 2;
  // Blanks around an id are trimmed and empty parts are skipped, so this reads as the single id 1.
  rows[1]->replaceValue = " , 1,,  ";
  rows[1]->buffs[0] = dmg;
  rows[2]->idValue = 3;
  rows[2]->replaceValue = "3";  // replaces itself
  rows[2]->buffs[0] = hp;
  rows[3]->idValue = 4;
  rows[3]->replaceValue = "x1,1";

  // Both filled cells are applied although the first and third are empty: 10 + 10 = 20 and 100 +
  // 50 = 150.
  ctrl->AddItemBuff(1, rows);
  EXPECT_EQ(entity->baseDmg.Value(), 20);
  EXPECT_EQ(health->maxHp.Value(), 150);
  // Damage goes 20, 30, 20, since one copy is added and one removed. maxHp falls from 150 to 100
  // because ability 2 does not bring that buff.
  ctrl->AddItemBuff(2, rows);  // adds one more damage copy, then takes ability 1 away
  EXPECT_EQ(entity->baseDmg.Value(), 20);
  EXPECT_EQ(health->maxHp.Value(), 100);
  // The ability's own buff is added before the replaced ids are handled, so replacing itself ends
  // where it began: 100, 150, 100.
  ctrl->AddItemBuff(3, rows);
  EXPECT_EQ(health->maxHp.Value(), 100);
  // An id that no row has is ignored without an error.
  ctrl->AddItemBuff(99, rows);
  EXPECT_TRUE(Errors().empty());
  // Ability 1 is removed a second time here. Removal goes by buff and not by the ability that
  // added it, so it takes the damage copy that ability 2 brought, and 20 becomes 10.
  ctrl->AddItemBuff(4, rows);
  EXPECT_EQ(Errors().size(), 1u);  // "x1" is no id; 1 is still removed
  EXPECT_EQ(entity->baseDmg.Value(), 10);
}

// A row of the ability table: id, replace and one buff (the other cells
// empty).
std::shared_ptr<game::ItemBuffData> AbilityTableRow(int32_t id, const std::string& replace, game::Buff* buff) {
  std::vector<game::NamedVariable> cells = {{"id", EVariableType::Int, std::to_string(id)},
                                            {"replace", EVariableType::String, replace},
                                            {"buffObject1", EVariableType::Object, ""},
                                            {"buffObject2", EVariableType::Object, ""},
                                            {"buffObject3", EVariableType::Object, ""},
                                            {"buffObject4", EVariableType::Object, ""}};
  // Index 2 is the buffObject1 cell in the list above; the two must be kept in step. The buff is
  // linked as an object and the cell's text stays empty.
  cells[2].linkedObject = buff;
  auto row = std::make_shared<game::ItemBuffData>();
  row->Setup(&cells);
  return row;
}

TEST_F(BuffControllerTest, AbilitiesComeFromTheRunsAbilityList) {
  MakeEntity(false);
  ctrl->Init();
  ctrl->AddItemBuff(1);  // no game resources: nothing
  game::GameRes res;
  auto* dmg = Status("AttackUp", "baseDmg", StatModType::Add, "10");
  res.itemBuffs = {AbilityTableRow(1, "", dmg), AbilityTableRow(2, "1", dmg)};
  // The instance is global and points to a local object, so it has to be set back to null before
  // the test returns.
  game::GameRes::SetInstance(&res);
  ctrl->AddItemBuff(1);
  EXPECT_EQ(entity->baseDmg.Value(), 20);
  // Adds a copy and then removes the one from ability 1, so the value passes 30 and ends at 20.
  // Removing ability 2 afterwards leaves the base of 10.
  ctrl->AddItemBuff(2);
  EXPECT_EQ(entity->baseDmg.Value(), 20);
  ctrl->RemoveItemBuff(2);
  EXPECT_EQ(entity->baseDmg.Value(), 10);
  game::GameRes::SetInstance(nullptr);
  EXPECT_TRUE(Errors().empty());
}

TEST(BuffControllerParseTest, ReplaceIds) {
  engine::Engine e;
  engine::LogCapture log;
  EXPECT_EQ(game::BuffController::ParseReplaceIds(""), std::vector<int32_t>{});
  EXPECT_EQ(game::BuffController::ParseReplaceIds("1, 2 ,,\t,30"), (std::vector<int32_t>{1, 2, 30}));
  // A negative id is accepted. "2.5" is not a whole number, so it is left out and causes the one
  // error counted below.
  EXPECT_EQ(game::BuffController::ParseReplaceIds("-4,2.5"), (std::vector<int32_t>{-4}));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

// --- The enemy ----------------------------------------------------------------------------

TEST_F(BuffControllerTest, AnEnemyResetsItsBuffsAndAddsItsListEachTimeItIsSpawned) {
  engine::GameObject* prefab = e.CreateTemplate("Enemy");
  // The enemy is born when its hit points come from the pool; without a
  // data row it has no slow resistance.
  prefab->AddComponent<game::Health>();
  auto* enemy = prefab->AddComponent<game::EnemyController>();
  prefab->AddComponent<game::BuffController>();
  auto* slow = Status("Slow", "moveSpeed", StatModType::PercentAddWithResistance, "-50");
  // The null entry stands for an empty slot in the list and must be passed over when the enemy
  // spawns.
  enemy->buffList = {engine::Ref<game::Buff>(slow), engine::Ref<game::Buff>(nullptr)};
  enemy->moveSpeed.BaseValue(4.f);
  engine::Pool& pool = e.pools().Create("Enemy");

  engine::GameObject* a = pool.Spawn(*prefab);
  auto* live = a->GetComponent<game::EnemyController>();
  ASSERT_NE(live->buffController, nullptr);
  // Spawning makes an object with its own components, so the controller has to find the stat of
  // the live enemy and not that of the template.
  EXPECT_EQ(live->buffController->FindStat("moveSpeed"), &live->moveSpeed);
  EXPECT_NE(live->buffController->FindStat("isStunned"), nullptr);
  // The base of 4 less 50 percent, with no resistance to soften it.
  EXPECT_EQ(live->moveSpeed.Value(), 2.f);
  pool.Despawn(*a);
  engine::GameObject* b = pool.Spawn(*prefab);
  ASSERT_EQ(b, a);
  // The pool gave back the same object, so its old modifier had to go before the list was added
  // again. Two entries here would mean that the slow piles up with every life.
  EXPECT_EQ(live->moveSpeed.statModifiers.size(), 1u);
  EXPECT_EQ(live->moveSpeed.Value(), 2.f);
  // Reset keeps the logic object, so the second spawn only applies it again. The single reset
  // belongs to the second spawn; at the first there was no buff to take off.
  EXPECT_EQ(Rec().setups, 1);
  EXPECT_EQ(Rec().resets, 1);
}

// --- Buff assets from the content ----------------------------------------------------------

TEST_F(BuffControllerTest, BuffAssetsLoadFromTheBasePackage) {
  // Reads the game's real data, so changing one of these three assets there can make this test
  // fail.
  e.content().Mount(GAME_DATA_DIR "/base");
  auto* up = e.content().Load<game::StatusBuff>("Assets/Data/Buffs/AttackUp.asset");
  EXPECT_EQ(up->varName, "baseDmg");
  EXPECT_EQ(up->modType, StatModType::Add);
  EXPECT_EQ(up->value.type, EVariableType::Float);
  EXPECT_EQ(up->value.Value().AsFloat(), 10.f);
  EXPECT_EQ(up->script.scriptName, "StatusMod");

  auto* slow = e.content().Load<game::StatusBuff>("Assets/Data/Buffs/Slow.asset");
  EXPECT_EQ(slow->modType, StatModType::PercentAddWithResistance);
  slow->script.LoadValues();
  EXPECT_EQ(slow->script.Get("existTime").AsFloat(), 3.f);

  auto* revive = e.content().Load<game::EventBuff>("Assets/Data/Buffs/ReviveInvincible.asset");
  EXPECT_FALSE(revive->eventName.empty());
  EXPECT_EQ(revive->script.scriptName, "InvincibleBuff");
}

// --- Stats in designers' data ------------------------------------------------------------

struct JsonContext : engine::FieldReadContext {
  // Turns each reading error into an exception, which is what the tests for malformed data look
  // for.
  [[noreturn]] void Fail(const std::string& message) override { throw std::runtime_error(Where() + ": " + message); }
  engine::Object* LoadAsset(std::string_view) override { throw std::runtime_error("no assets here"); }
  // References to be resolved later are dropped without a word, so data read with this context
  // should not depend on them.
  void ResolveLater(std::string, std::function<bool(engine::Object*)>) override {}
};

TEST_F(BuffControllerTest, StatFieldsReadTheirValuesFromData) {
  MakeEntity(false);
  JsonContext ctx;
  // A plain stat stores its number under "_baseValue" and a runtime stat under "_value". Fields
  // left out of the data keep what they had.
  engine::ReadFields(health, TestHealth::StaticClass(),
                     nlohmann::json::parse(R"({"maxHp": {"_baseValue": 250}, "curHp": {"_value": 40},
                                               "normalBulletDmgRatio": {"_baseValue": 0.5, "resistance": 0.25}})"),
                     ctx);
  EXPECT_EQ(health->maxHp.Value(), 250);
  EXPECT_EQ(health->curHp.Value(), 40);
  EXPECT_EQ(health->curHp.MaxValue, &health->maxHp);
  EXPECT_EQ(health->normalBulletDmgRatio.Value(), 0.5f);
  EXPECT_EQ(health->normalBulletDmgRatio.resistance, 0.25f);
  // A stat has to be given as an object; a bare number is an error and is not taken as the base.
  EXPECT_THROW(engine::ReadFields(health, TestHealth::StaticClass(), nlohmann::json::parse(R"({"maxHp": 250})"), ctx),
               std::runtime_error);
}

TEST_F(BuffControllerTest, BuffFieldsReadTypedValuesAndScriptSlotsFromData) {
  JsonContext ctx;
  game::StatusBuff buff;
  engine::ReadFields(&buff, game::StatusBuff::StaticClass(), nlohmann::json::parse(R"({
      "varName": "isStunned", "modType": 5, "value": {"type": 3, "value": "True"},
      "script": {"scriptName": "StatusModTimed", "values": [{"name": "existTime", "type": "Float", "value": "1.5"}]}})"),
                     ctx);
  // The data gives modType and the value's type as numbers, 5 and 3, while the script value names
  // its type "Float". Both forms are accepted.
  EXPECT_EQ(buff.modType, StatModType::Assign);
  EXPECT_EQ(buff.value.type, EVariableType::Bool);
  EXPECT_TRUE(buff.value.Value().AsBool());
  ASSERT_EQ(buff.script.values.size(), 1u);
  EXPECT_EQ(buff.script.values[0].name, "existTime");
  // In order: an unknown type name, a type number out of range, a number where text is needed, a
  // wrong key, an extra key in the script, a script that is no object, and an extra key in a
  // script value.
  for (const char* bad : {R"({"value": {"type": "Floaty", "value": "1"}})", R"({"value": {"type": 12}})",
                          R"({"value": {"type": "Float", "value": 1}})", R"({"value": {"kind": "Float"}})",
                          R"({"script": {"scriptName": "X", "extra": 1}})", R"({"script": "StatusMod"})",
                          R"({"script": {"values": [{"name": "a", "type": "Int", "value": "1", "x": 0}]}})"}) {
    SCOPED_TRACE(bad);
    game::StatusBuff other;
    EXPECT_THROW(engine::ReadFields(&other, game::StatusBuff::StaticClass(), nlohmann::json::parse(bad), ctx),
                 std::runtime_error);
  }
}

// --- The console's buff command ------------------------------------------------------------

TEST_F(BuffControllerTest, TheConsoleBuffCommandAddsAbilitiesAndBuiltInBuffsByName) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("stats_console_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Assets/Data/Buffs/TestUp.asset",
       R"({"type": "configuration", "class": "StatusBuff", "fields": {"varName": "baseDmg", "modType": "Add",
           "value": {"type": "Float", "value": "5"}, "script": {"scriptName": "StatsTestStatusMod"}}})"},
      {"Assets/Data/Buffs/TestWatch.asset",
       R"({"type": "configuration", "class": "EventBuff", "fields": {"eventName": "OnDeathEventB",
           "script": {"scriptName": "StatsTestEventRecorder", "values": []}}})"},
      {"Assets/Data/Buffs/NotABuff.asset", R"({"type": "text", "text": "hello"})"},
  };
  std::string manifest = R"({"name": "console", "version": "1", "files": [)";
  for (size_t i = 0; i < files.size(); ++i) {
    fs::create_directories((dir / files[i].first).parent_path());
    // Written in binary so that the bytes on disk are the ones whose size and hash go into the
    // manifest. The stream is a temporary and closes at the end of the statement, before the
    // directory is mounted.
    std::ofstream(dir / files[i].first, std::ios::binary) << files[i].second;
    manifest += std::string(i ? "," : "") + R"({"address": ")" + files[i].first + R"(", "size": )" +
                std::to_string(files[i].second.size()) + R"(, "sha256": ")" + engine::crypto::Sha256Hex(files[i].second) +
                R"("})";
  }
  std::ofstream(dir / "manifest.json") << manifest + "]}";
  e.content().Mount(dir);

  MakeEntity(false);
  ctrl->Init();
  game::GameRes res;
  // Registered under the id 7, so the word "7" given to the command below stands for an ability
  // and not for a buff's name.
  res.itemBuffs.push_back(AbilityTableRow(7, "", Status("MaxHpUp", "maxHp", StatModType::Add, "50")));
  game::GameRes::SetInstance(&res);
  // TestUp is given twice, so damage is 10 + 5 + 5 = 20. The second one comes after the two bad
  // names, which shows that an error does not end the command.
  game::ExecuteBuffCmd(*ctrl, {"TestUp", "7", "TestWatch", "Nope", "NotABuff", "TestUp"});
  game::GameRes::SetInstance(nullptr);
  EXPECT_EQ(entity->baseDmg.Value(), 20);
  EXPECT_EQ(health->maxHp.Value(), 150);
  Fire("OnDeathEventB");
  EXPECT_EQ(Rec().calls, (std::vector<std::string>{"TestWatch"}));
  EXPECT_EQ(Errors().size(), 2u);  // "Nope" and "NotABuff"
  fs::remove_all(dir);
}

}  // namespace
