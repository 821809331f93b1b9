/*
 * Checks how a listener component answers named broadcasts and how a scene event runs the calls
 * stored in it. The fixture owns one engine and one counter; its helper builds a listener on an
 * inactive object, fills the fields, activates it and steps a frame, after which a test broadcasts
 * and compares the counter. The later tests invoke scene events directly and use a probe component
 * that records which method ran and with what argument. Work left to the frame loop, such as
 * subscribing, destroying or delayed calls, shows up only after a step.
 */
#include "core/scene_event_listener.h"

#include <gtest/gtest.h>

#include "core/msg_type.h"
#include "engine/engine.h"
#include "engine/scene_event.h"
#include "run/game_manager.h"

namespace game_test {

// A scene object with methods that scene calls can name.
class CallProbe : public engine::Component {
  ENGINE_CLASS(CallProbe, engine::Component)
  int hits = 0;
  int lastInt = 0;
  std::string lastText;
  void Hit() { ++hits; }
  void TakeInt(int v) { lastInt = v; }
  void TakeText(const std::string& t) { lastText = t; }
};

// This registered name, not the C++ name, is what a stored call puts in its component field.
ENGINE_DEFINE_CLASS(CallProbe, "SceneEventTest.CallProbe") {}

// Registration runs as the initializer of a namespace-scope constant, so the methods are known
// before a test starts. The && chain stops at the first Register that returns false, and the names
// after it would then stay unregistered.
[[maybe_unused]] const bool kProbeMethods = engine::SceneMethods::Register("Hit", &CallProbe::Hit) &&
                                            engine::SceneMethods::Register("TakeInt", &CallProbe::TakeInt) &&
                                            engine::SceneMethods::Register("TakeText", &CallProbe::TakeText);

}  // namespace game_test

namespace {

using game::EParamType;
using game::EventListener;

constexpr float kDt = 1.f / 60.f;

struct EventListenerTest : ::testing::Test {
  engine::Engine e;
  // Shared by the listeners a test makes, so expected values add up across them.
  int calls = 0;

  // A listener on an object of its own, started (and so subscribed).
  EventListener* Make(std::string name, EParamType type = EParamType::None, int count = 1) {
    engine::GameObject* go = e.CreateGameObject("Listener");
    // Inactive while the fields are filled in, so the component does not wake with its default
    // name and count.
    go->SetActive(false);
    auto* l = go->AddComponent<EventListener>();
    l->messageName = std::move(name);
    l->paramType = type;
    l->count = count;
    l->messageEvent.AddListener([this] { ++calls; });
    go->SetActive(true);
    e.Step(kDt);  // Start subscribes
    return l;
  }
};

TEST_F(EventListenerTest, CountOneFiresOnceUntilEnabledAgain) {
  EventListener* l = Make("EnemyDie");
  e.events().Broadcast(game::MsgType::EnemyDie);
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_EQ(calls, 1);
  // Disabling and enabling again starts a new count, so one of the next two broadcasts gets
  // through: 1 + 1 = 2.
  l->SetEnabled(false);
  l->SetEnabled(true);
  e.events().Broadcast(game::MsgType::EnemyDie);
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_EQ(calls, 2);
}

TEST_F(EventListenerTest, CountMinusOneFiresEveryTime) {
  Make("LevelFinished", EParamType::None, -1);
  for (int i = 0; i < 5; ++i) e.events().Broadcast(game::MsgType::LevelFinished);
  EXPECT_EQ(calls, 5);
}

TEST_F(EventListenerTest, ArgumentsAreComparedUnlessTheListenerIsToldNotTo) {
  EventListener* l = Make("EnemyWaveClear_Int", EParamType::Int, -1);
  // Set after the listener has subscribed and still honoured, so the value is read when the event
  // arrives.
  l->iValue = 3;
  e.events().Broadcast(game::MsgType::EnemyWaveClear_Int, 2);
  EXPECT_EQ(calls, 0);
  e.events().Broadcast(game::MsgType::EnemyWaveClear_Int, 3);
  EXPECT_EQ(calls, 1);
  // With comparing off, 2 passes although iValue is still 3.
  l->needCompareParam = false;
  e.events().Broadcast(game::MsgType::EnemyWaveClear_Int, 2);
  EXPECT_EQ(calls, 2);

  EventListener* s = Make("Say", EParamType::String, -1);
  s->sValue = "hi";
  e.events().Broadcast("Say", std::string("Hi"));  // ordinal: case counts
  e.events().Broadcast("Say", std::string("hi"));
  EXPECT_EQ(calls, 3);

  EventListener* f = Make("Ratio", EParamType::Float, -1);
  f->fValue = 0.5f;
  // A difference of 0.00001 is already a mismatch, so one of these two broadcasts counts: 3 + 1 =
  // 4.
  e.events().Broadcast("Ratio", 0.50001f);
  e.events().Broadcast("Ratio", 0.5f);
  EXPECT_EQ(calls, 4);
}

TEST_F(EventListenerTest, SceneObjectArgumentsCompareByIdentityAndGoneEqualsNone) {
  EventListener* l = Make("Picked", EParamType::SceneObject, -1);
  engine::GameObject* a = e.CreateGameObject("A");
  engine::GameObject* b = e.CreateGameObject("B");
  l->oValue = a;
  e.events().Broadcast("Picked", b);
  e.events().Broadcast("Picked", a);
  EXPECT_EQ(calls, 1);
  e.Destroy(a);
  // After this step the listener's oValue refers to an object that is gone, which has to equal a
  // null argument.
  e.Step(kDt);
  // The cast keeps the argument a GameObject pointer; a bare nullptr would have the type
  // std::nullptr_t.
  e.events().Broadcast("Picked", static_cast<engine::GameObject*>(nullptr));
  EXPECT_EQ(calls, 2);
}

TEST_F(EventListenerTest, ADisabledListenerIgnoresEventsWithoutCountingThem) {
  EventListener* l = Make("EnemyDie");
  l->SetEnabled(false);
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_EQ(l->counter, 0);
  l->SetEnabled(true);
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(l->counter, 1);
}

TEST_F(EventListenerTest, DelayedCallsRunOnGameTimeAndWaitWhilePaused) {
  auto* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  EventListener* l = Make("PlayerDied");
  l->eventInvokeDelay = 0.5f;
  e.events().Broadcast(game::MsgType::PlayerDied);
  EXPECT_EQ(calls, 0);
  // The counter goes up when the event arrives, not when the delayed call runs.
  EXPECT_EQ(l->counter, 1);
  gm->Pause();
  // 120 frames are 2 s, four times the delay, yet the pause keeps the call waiting.
  for (int i = 0; i < 120; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 0);
  gm->UnPause();
  // 29 frames are about 0.483 s, just short of 0.5 s; the two further frames below reach about
  // 0.517 s, which leaves room for rounding at frame 30.
  for (int i = 0; i < 29; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 0);
  l->SetEnabled(false);  // once scheduled it runs anyway
  for (int i = 0; i < 2; ++i) e.Step(kDt);
  EXPECT_EQ(calls, 1);
}

TEST_F(EventListenerTest, OnEnableNameFiresAtEveryEnabling) {
  engine::GameObject* go = e.CreateGameObject("Listener");
  go->SetActive(false);
  auto* l = go->AddComponent<EventListener>();
  l->messageName = EventListener::kOnEnable;
  l->messageEvent.AddListener([this] { ++calls; });
  go->SetActive(true);
  // Reached before any step, so this call comes from the enabling itself and not from a broadcast.
  EXPECT_EQ(calls, 1);
  e.Step(kDt);
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(e.events().HandlerCount(EventListener::kOnEnable), 1u);  // subscribed too
}

TEST_F(EventListenerTest, RemovingOrDestroyingTheListenerEndsItsSubscription) {
  EventListener* l = Make("EnemyDie", EParamType::None, -1);
  l->TryRemoveListener();
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_EQ(calls, 0);
  l->TryAddListener();
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_EQ(calls, 1);
  // Destroying the object must also drop the handler, or a later broadcast would reach a listener
  // that no longer exists.
  e.Destroy(&l->gameObject());
  e.Step(kDt);
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e.events().HandlerCount(game::MsgType::EnemyDie), 0u);
}

TEST_F(EventListenerTest, TestFlagWritesTheEventNameToTheDebugLog) {
  auto* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  gm->testFlag = true;
  Make("EnemyDie");
  // Opened after Make, so nothing logged during the setup can satisfy the check.
  engine::LogCapture log;
  e.events().Broadcast(game::MsgType::EnemyDie);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "EnemyDie"));
}

// --- Scene events ---

TEST(SceneEventTest, PersistentCallsReachRegisteredMethodsOfTargetsAndComponents) {
  engine::Engine e;
  engine::GameObject* go = e.CreateGameObject("Panel");
  auto* probe = go->AddComponent<game_test::CallProbe>();
  engine::SceneEvent ev;
  engine::PersistentCall hit;
  // A target can be the component itself, or an object plus the class name of one of its
  // components, as in the next call.
  hit.target = probe;
  hit.method = "Hit";
  engine::PersistentCall takeInt;
  takeInt.target = go;
  takeInt.component = "SceneEventTest.CallProbe";
  takeInt.method = "TakeInt";
  takeInt.intArgument = 7;
  engine::PersistentCall hide;
  // Without a component name the method is looked up on the object itself, here with the bool
  // argument.
  hide.target = go;
  hide.method = "SetActive";
  hide.boolArgument = false;
  ev.calls = {hit, takeInt, hide};
  int listened = 0;
  ev.AddListener([&] { ++listened; });
  ev.Invoke();
  EXPECT_EQ(probe->hits, 1);
  EXPECT_EQ(probe->lastInt, 7);
  EXPECT_FALSE(go->activeSelf());
  EXPECT_EQ(listened, 1);
}

TEST(SceneEventTest, BadCallsAreSkippedAndGoneTargetsQuietly) {
  engine::Engine e;
  engine::LogCapture log;
  engine::GameObject* go = e.CreateGameObject("Panel");
  auto* probe = go->AddComponent<game_test::CallProbe>();
  engine::SceneEvent ev;
  // The two bad calls log one error each, and the good one after them still runs.
  engine::PersistentCall unknown;
  unknown.target = probe;
  unknown.method = "Explode";
  engine::PersistentCall noComponent;
  noComponent.target = go;
  noComponent.component = "NoSuchClass";
  noComponent.method = "Hit";
  engine::PersistentCall fine;
  fine.target = probe;
  fine.method = "Hit";
  ev.calls = {unknown, noComponent, fine};
  ev.Invoke();
  EXPECT_EQ(probe->hits, 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
  // From here on probe points to a destroyed component, so only the log is examined.
  e.Destroy(go);
  e.Step(kDt);
  log.Clear();
  ev.Invoke();
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST(SceneEventTest, CopiesOfATemplateCallTheirOwnObjects) {
  engine::Engine e;
  engine::GameObject* tmpl = e.CreateTemplate("Tmpl");
  auto* probe = tmpl->AddComponent<game_test::CallProbe>();
  auto* l = tmpl->AddComponent<EventListener>();
  l->messageName = "Ping";
  l->count = -1;
  engine::PersistentCall call;
  // The target lies inside the template. Instantiate has to point the copied call at the copy's
  // own probe, or the text would land in the template.
  call.target = probe;
  call.method = "TakeText";
  call.stringArgument = "pong";
  l->messageEvent.calls = {call};
  engine::GameObject* copy = e.Instantiate(*tmpl);
  // Lets the copy's listener start and subscribe before the broadcast.
  e.Step(kDt);
  e.events().Broadcast("Ping");
  EXPECT_EQ(copy->GetComponent<game_test::CallProbe>()->lastText, "pong");
  EXPECT_EQ(probe->lastText, "");
}

}  // namespace
