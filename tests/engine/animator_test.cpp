/*
 * Drives animators and a skeleton inside a live engine and checks what they report after steps of
 * known length. A test fills in layers, transitions and clips, wakes the object, then alternates
 * parameter calls with engine steps. Steps move the time in state, and that time decides
 * transitions by exit time, clip events and curve values. Small receiver components on the same
 * object write down the events they hear. Wrong use is checked by counting captured warnings.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/smooth_damp.h"

using engine::Animator;
using engine::AnimatorLayer;
using engine::AnimatorTransition;
using engine::Engine;
using engine::LogCapture;
using engine::LogLevel;

namespace {

// One frame at 60 a second; the frame counts in the tests turn into seconds through it.
constexpr float kDt = 1.f / 60.f;

struct AnimatorTest : ::testing::Test {
  Engine engine;
  // Without arguments both lists stay empty. Such an animator still reports one layer, "Base
  // Layer", with an empty state name.
  Animator* Make(std::vector<AnimatorLayer> layers = {}, std::vector<AnimatorTransition> transitions = {}) {
    engine::GameObject* go = engine.CreateGameObject("knight");
    go->SetActive(false);  // the fields are set before it wakes, as a template's are
    auto* a = go->AddComponent<Animator>();
    a->layers = std::move(layers);
    a->transitions = std::move(transitions);
    go->SetActive(true);
    return a;
  }
};

AnimatorLayer Layer(std::string name, std::string state, float weight = 1) {
  AnimatorLayer l;
  l.name = std::move(name);
  l.defaultState = std::move(state);
  l.weight = weight;
  return l;
}

// Sets only the two ends; the caller adds the condition. An empty from matches any state.
AnimatorTransition To(std::string from, std::string to) {
  AnimatorTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  return t;
}

TEST_F(AnimatorTest, ParametersKeepTheirKindAndValue) {
  Animator* a = Make();
  LogCapture log;
  // Never set: false and 0, quietly.
  EXPECT_FALSE(a->GetBool("IsAbsorbing"));
  EXPECT_EQ(a->GetInteger("Level"), 0);
  EXPECT_EQ(a->GetFloat("Size"), 0);
  EXPECT_FALSE(a->IsTriggerSet("Counter"));
  // Reading does not create a parameter: the GetFloat above left no "Size" behind.
  EXPECT_FALSE(a->HasParameter("Size"));
  a->SetBool("IsAbsorbing", true);
  a->SetInteger("Level", -3);
  a->SetFloat("Size", 0.4f);
  a->SetTrigger("Counter");
  EXPECT_TRUE(a->GetBool("IsAbsorbing"));
  EXPECT_EQ(a->GetInteger("Level"), -3);
  EXPECT_EQ(a->GetFloat("Size"), 0.4f);
  EXPECT_TRUE(a->IsTriggerSet("Counter"));
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
  // Another kind under the same name: reported, unchanged.
  struct Row {
    const char* what;
    std::function<void()> call;
  };
  // In each label the kind the parameter has comes first, then the kind the call asks for. All
  // names were set above, so it is the mismatch that is reported and not a missing parameter.
  const Row rows[] = {
      {"float as bool", [&] { a->SetBool("Size", true); }},
      {"bool as float", [&] { a->SetFloat("IsAbsorbing", 1); }},
      {"bool as float, damped", [&] { a->SetFloat("IsAbsorbing", 1, 0.1f, 0.016f); }},
      {"int as trigger", [&] { a->SetTrigger("Level"); }},
      {"trigger as int", [&] { a->SetInteger("Counter", 2); }},
      {"read a float as int", [&] { EXPECT_EQ(a->GetInteger("Size"), 0); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Without this the warnings would add up from row to row and the count of 1 would hold for the
    // first row only.
    log.Clear();
    r.call();
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
  }
  EXPECT_TRUE(a->GetBool("IsAbsorbing"));
  EXPECT_EQ(a->GetFloat("Size"), 0.4f);
  EXPECT_EQ(a->GetInteger("Level"), -3);
  a->ResetTrigger("Counter");
  EXPECT_FALSE(a->IsTriggerSet("Counter"));
}

TEST_F(AnimatorTest, DampedFloatsApproachTheTargetWithoutOvershoot) {
  Animator* a = Make();
  // The player's "Direction": damp time 0.1 s at an assumed 0.016 s a call.
  float expected = 0, velocity = 0, previous = 0;
  // Sixty calls of 0.016 s make 0.96 s, more than nine damp times, which is enough to come within
  // 0.001 of the target.
  for (int i = 0; i < 60; ++i) {
    a->SetFloat("Direction", 1, 0.1f, 0.016f);
    // The same function runs alongside with its own velocity. Exact equality holds only if the
    // animator keeps the speed of this parameter from one call to the next.
    expected = engine::SmoothDamp(expected, 1, velocity, 0.1f, engine::mathf::Infinity, 0.016f);
    float v = a->GetFloat("Direction");
    EXPECT_EQ(v, expected);
    EXPECT_GE(v, previous);
    EXPECT_LE(v, 1.0f);
    previous = v;
    // The sixth call ends at 0.096 s, about one damp time; a value still below 0.3 would mean that
    // the motion is too slow.
    if (i == 5) {
      EXPECT_GT(v, 0.3f);
    }
  }
  EXPECT_NEAR(previous, 1, 1e-3f);
  // Back toward 0 with the release's 0.3 s: slower.
  a->SetFloat("Direction", 0, 0.3f, 0.016f);
  float slowDrop = previous - a->GetFloat("Direction");
  // The plain set starts "Fast" at 1 without speed, close to where "Direction" stood, so the two
  // drops over one call differ mainly by their damp times.
  a->SetFloat("Fast", 1);
  a->SetFloat("Fast", 0, 0.1f, 0.016f);
  float fastDrop = 1 - a->GetFloat("Fast");
  EXPECT_GT(slowDrop, 0);
  EXPECT_LT(slowDrop, fastDrop);
  // A damp time of 0 (or below) sets at once; a plain set stops the motion.
  a->SetFloat("Direction", -1, 0, 0.016f);
  EXPECT_EQ(a->GetFloat("Direction"), -1);
  // Builds up speed toward 0, which the plain set on the next line must clear. The damped call
  // after that aims at the value already held, so only leftover speed could move it.
  a->SetFloat("Direction", 0, 0.1f, 0.016f);
  a->SetFloat("Direction", 0.5f);
  a->SetFloat("Direction", 0.5f, 0.1f, 0.016f);
  EXPECT_EQ(a->GetFloat("Direction"), 0.5f) << "no speed left over from before the plain set";
  // No time passing changes nothing.
  a->SetFloat("Direction", 1, 0.1f, 0);
  EXPECT_EQ(a->GetFloat("Direction"), 0.5f);
}

TEST_F(AnimatorTest, TriggersAreRecordedEveryTime) {
  Animator* a = Make();
  // Puts the engine at frame 1, so the first two triggers are recorded with frame 1 and the third,
  // after another step, with frame 2.
  engine.Step(kDt);
  a->SetTrigger("Start");
  a->SetTrigger("Stop");
  engine.Step(kDt);
  a->SetTrigger("Start");
  ASSERT_EQ(a->triggerHistory().size(), 3u);
  EXPECT_EQ(a->triggerHistory()[0].name, "Start");
  EXPECT_EQ(a->triggerHistory()[0].frame, 1u);
  EXPECT_EQ(a->triggerHistory()[2].frame, 2u);
  // No transition used up the first "Start", yet setting it again is recorded as a second entry.
  EXPECT_EQ(a->TriggerCount("Start"), 2);
  EXPECT_EQ(a->TriggerCount("End"), 0);
  // Three records are there already, so this goes past the limit by 13 and the size must stay at
  // the limit.
  for (size_t i = 0; i < Animator::kMaxTriggerRecords + 10; ++i) a->SetTrigger("Swallow");
  EXPECT_EQ(a->triggerHistory().size(), Animator::kMaxTriggerRecords);
  a->ClearTriggerHistory();
  EXPECT_TRUE(a->triggerHistory().empty());
}

TEST_F(AnimatorTest, LayersHaveNamesWeightsAndStates) {
  LogCapture log;
  Animator* plain = Make();
  EXPECT_EQ(plain->layerCount(), 1);
  EXPECT_EQ(plain->GetLayerName(0), "Base Layer");
  EXPECT_EQ(plain->GetCurrentStateName(0), "");
  Animator* a = Make({Layer("Base Layer", "idle"), Layer("Steer", "straight", 0)});
  EXPECT_EQ(a->layerCount(), 2);
  EXPECT_EQ(a->GetLayerIndex("Steer"), 1);
  EXPECT_EQ(a->GetLayerIndex("Nope"), -1);
  EXPECT_EQ(a->GetCurrentStateName(0), "idle");
  // No clip is listed for this state, so the state's own name stands in as the clip name.
  EXPECT_EQ(a->GetCurrentClipName(0), "idle");
  EXPECT_EQ(a->GetLayerWeight(1), 0);
  a->SetLayerWeight(1, 1);
  EXPECT_EQ(a->GetLayerWeight(1), 1);
  a->SetLayerWeight(1, 3);
  EXPECT_EQ(a->GetLayerWeight(1), 1) << "clamped";
  a->SetLayerWeight(1, -1);
  EXPECT_EQ(a->GetLayerWeight(1), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
  // Two layers have the indices 0 and 1, so 2 here and 5 on the next line are both out of range
  // and warn once each. Clamping a weight, checked just before, gives no warning.
  a->SetLayerWeight(2, 1);
  a->Play("run", 5);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
  EXPECT_EQ(a->GetLayerWeight(2), 0);
  EXPECT_EQ(a->GetCurrentStateName(5), "");
  // No layer or transition mentions this state; Play enters it all the same and starts its time at
  // 0.
  a->Play("idle_rush");
  EXPECT_TRUE(a->IsInState(0, "idle_rush"));
  EXPECT_EQ(a->GetCurrentStateTime(0), 0);
  engine.Run(3, kDt);
  EXPECT_NEAR(a->GetCurrentStateTime(0), 3 * kDt, 1e-6f);
  a->speed = 0;
  engine.Step(kDt);
  EXPECT_NEAR(a->GetCurrentStateTime(0), 3 * kDt, 1e-6f) << "speed 0 freezes";
}

TEST_F(AnimatorTest, TransitionsFollowBoolsTriggersAndTime) {
  AnimatorTransition absorb = To("idle", "absorb");
  absorb.boolName = "IsAbsorbing";
  AnimatorTransition back = To("absorb", "idle");
  back.boolName = "IsAbsorbing";
  back.boolValue = false;
  AnimatorTransition counter = To("", "counter");  // from any state
  counter.trigger = "Counter";
  AnimatorTransition done = To("counter", "idle");
  done.exitTime = 0.1f;
  AnimatorTransition steer = To("", "lean");
  steer.layer = 1;
  steer.boolName = "Leaning";
  // The order of this list matters: back stands before counter and wins when both hold in the same
  // step.
  Animator* a = Make({Layer("Base Layer", "idle"), Layer("Steer", "upright")}, {absorb, back, counter, done, steer});
  engine.Step(kDt);
  EXPECT_EQ(a->GetCurrentStateName(0), "idle");
  a->SetBool("IsAbsorbing", true);
  engine.Step(kDt);
  EXPECT_EQ(a->GetCurrentStateName(0), "absorb");
  a->SetBool("IsAbsorbing", false);
  // In "absorb" both back and counter now hold. A layer takes one transition a step, so the
  // trigger waits and is used in the step after.
  a->SetTrigger("Counter");
  engine.Step(kDt);
  EXPECT_EQ(a->GetCurrentStateName(0), "idle") << "the first transition that holds, in list order";
  EXPECT_TRUE(a->IsTriggerSet("Counter")) << "not used yet";
  engine.Step(kDt);
  EXPECT_EQ(a->GetCurrentStateName(0), "counter");
  EXPECT_FALSE(a->IsTriggerSet("Counter")) << "used up";
  engine.Run(5, kDt);  // 5/60 s < 0.1 s
  EXPECT_EQ(a->GetCurrentStateName(0), "counter");
  // The sixth step lands on 0.1 s, where rounding decides, so the test goes on to the seventh, at
  // about 0.117 s.
  engine.Run(2, kDt);
  EXPECT_EQ(a->GetCurrentStateName(0), "idle");
  // A trigger restarts the state it leads to; other layers go their own way.
  a->Play("counter");
  // Moves the time in state to 0.05 s, short of the exit time. The 0 expected after the trigger
  // then proves a restart and not merely the same state.
  engine.Run(3, kDt);
  a->SetTrigger("Counter");
  a->SetBool("Leaning", true);
  engine.Step(kDt);
  EXPECT_EQ(a->GetCurrentStateName(0), "counter");
  EXPECT_EQ(a->GetCurrentStateTime(0), 0);
  EXPECT_EQ(a->GetCurrentStateName(1), "lean");
  // "Leaning" is still true and steer starts from any state, so entering again would show as a
  // time of 0 in place of one frame.
  engine.Step(kDt);
  EXPECT_EQ(a->GetCurrentStateName(1), "lean");
  EXPECT_NEAR(a->GetCurrentStateTime(1), kDt, 1e-6f) << "no bool-only transition into the state it is in";
  // A disabled animator stands still.
  a->SetEnabled(false);
  a->SetTrigger("Counter");
  // Ten frames are about 0.167 s, past the exit time of "counter", so staying there shows that
  // neither time nor triggers are looked at.
  engine.Run(10, kDt);
  EXPECT_EQ(a->GetCurrentStateName(0), "counter");
  EXPECT_TRUE(a->IsTriggerSet("Counter"));
}

// Hears the clip events of the animator on its object.
class EventLog : public engine::Component, public engine::AnimationEventReceiver {
  ENGINE_CLASS(EventLog, engine::Component)

 public:
  std::vector<std::pair<std::string, float>> heard;  // name, time in state when it came
  void OnAnimationEvent(std::string_view name) override {
    // Needs an Animator on the same object, because the time is read from it during the call. The
    // name is copied since a string_view does not own its text.
    heard.emplace_back(std::string(name), GetComponent<Animator>()->GetCurrentStateTime(0));
  }
};
ENGINE_DEFINE_CLASS(EventLog, "AnimatorTestEventLog") {}

// Event times are seconds from the start of the clip. The loop flag keeps its default, under which
// a clip with a length repeats, as "idle" does below; a length of 0 is used for clips that play
// once.
engine::AnimatorClip Clip(std::string name, float length, std::vector<std::pair<float, std::string>> events) {
  engine::AnimatorClip clip;
  clip.name = std::move(name);
  clip.length = length;
  for (auto& [time, fn] : events) {
    engine::AnimatorClipEvent ev;
    ev.time = time;
    ev.functionName = fn;
    clip.events.push_back(ev);
  }
  return clip;
}

TEST_F(AnimatorTest, ClipsFireTheirEventsAtTheirTimes) {
  AnimatorTransition rage = To("", "rage");
  rage.trigger = "Rage";
  AnimatorTransition calm = To("rage", "idle");
  // Later than the event at 0.3 s, so "rage" fires both of its events before it returns to "idle".
  calm.exitTime = 0.5f;
  engine::GameObject* go = engine.CreateGameObject("boss");
  go->SetActive(false);
  auto* a = go->AddComponent<Animator>();
  a->layers = {Layer("Base Layer", "idle")};
  a->transitions = {rage, calm};
  // idle loops every second; rage plays once, with an event at its start.
  a->clips = {Clip("idle", 1, {{0.25f, "Shoot"}, {0.75f, "Sound"}}), Clip("rage", 0, {{0, "Shock"}, {0.3f, "Summon"}})};
  auto* log = go->AddComponent<EventLog>();
  go->SetActive(true);

  // 123 frames are 2.05 s, so the events at 0.25 and 0.75 come in two rounds, and the third
  // round's first one, due at 2.25 s, is not reached.
  engine.Run(60 * 2 + 3, kDt);  // a little past two rounds of idle
  std::vector<std::string> names;
  for (auto& [name, time] : log->heard) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Shoot", "Sound", "Shoot", "Sound"}));
  // Each in the frame that passes its time, each round.
  for (size_t i = 0; i < log->heard.size(); ++i) {
    // The time in state does not wrap with the clip, so the second round is heard at 1.25 and
    // 1.75. Each event may come up to one frame late.
    const float at = std::vector<float>{0.25f, 0.75f, 1.25f, 1.75f}[i];
    EXPECT_GE(log->heard[i].second, at - 1e-4f) << i;
    EXPECT_LT(log->heard[i].second, at + kDt + 1e-4f) << i;
  }
  // A clip that plays once: its events once, before the way back to idle.
  log->heard.clear();
  a->SetTrigger("Rage");
  // Two seconds cover the half second of "rage" and more than one round of "idle", whose events
  // follow in the list. That is why only the first two names are fixed.
  engine.Run(60 * 2, kDt);
  names.clear();
  for (auto& [name, time] : log->heard) names.push_back(name);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "Shock");
  EXPECT_EQ(names[1], "Summon");
  EXPECT_EQ(std::count(names.begin(), names.end(), "Shock"), 1);
  EXPECT_EQ(a->GetCurrentStateName(0), "idle");
  // Nothing reaches a disabled receiver; a frozen animator fires nothing.
  const int fired = a->firedEventCount();
  log->SetEnabled(false);
  log->heard.clear();
  // One second is a whole round of "idle", so events come due. The animator's own count rises
  // although the disabled receiver hears none.
  engine.Run(60, kDt);
  EXPECT_TRUE(log->heard.empty());
  EXPECT_GT(a->firedEventCount(), fired);
  a->speed = 0;
  const int frozen = a->firedEventCount();
  engine.Run(120, kDt);
  EXPECT_EQ(a->firedEventCount(), frozen);
}

TEST_F(AnimatorTest, AnimatorsAreReadFromTemplatesAndCopied) {
  AnimatorTransition t = To("idle", "absorb");
  t.boolName = "IsAbsorbing";
  engine::GameObject* tmpl = engine.CreateTemplate("player");
  auto* a = tmpl->AddComponent<Animator>();
  a->layers = {Layer("Base Layer", "idle")};
  a->transitions = {t};
  engine::GameObject* copy = engine.Instantiate(*tmpl);
  auto* ca = copy->GetComponent<Animator>();
  ASSERT_NE(ca, nullptr);
  // Read before any step: the copy is already in its default state once it has been instantiated.
  EXPECT_EQ(ca->GetCurrentStateName(0), "idle");
  ca->SetBool("IsAbsorbing", true);
  engine.Step(kDt);
  // The transition was set on the template only, so the change of state shows that the copy
  // received it.
  EXPECT_EQ(ca->GetCurrentStateName(0), "absorb");
}

TEST_F(AnimatorTest, SkinsAreChosenByNumberOrName) {
  engine::GameObject* go = engine.CreateGameObject("skeleton");
  auto* s = go->AddComponent<engine::Skeleton>();
  // A skin's number is its index in this list, so 2 stands for "knight2" and valid numbers run
  // from 0 to 3.
  s->skins = {"default", "knight1", "knight2", "knight3"};
  s->skin = "default";
  LogCapture log;
  EXPECT_EQ(s->skinNumber(), 0);
  EXPECT_TRUE(s->SetSkin(2));
  EXPECT_EQ(s->skin, "knight2");
  EXPECT_EQ(s->skinNumber(), 2);
  EXPECT_TRUE(s->SetSkin("knight3"));
  EXPECT_EQ(s->skinNumber(), 3);
  for (int bad : {-1, 4, 12}) EXPECT_FALSE(s->SetSkin(bad));
  EXPECT_FALSE(s->SetSkin("knight9"));
  EXPECT_EQ(s->skin, "knight3") << "unchanged";
  // Three refused numbers and one refused name give one warning each; the accepted calls gave
  // none.
  EXPECT_EQ(log.Count(LogLevel::Warning), 4u);
  s->SetSlotsToSetupPose();
  s->SetSlotsToSetupPose();
  EXPECT_EQ(s->setupPoseCount(), 2);
  // The field takes any text, unlike SetSkin, and a name outside the list has the number -1.
  s->skin = "elsewhere";
  EXPECT_EQ(s->skinNumber(), -1);
}

}  // namespace

namespace {

// A component with values a clip can animate, which also hears the events
// with their parameters.
class Animated : public engine::Component, public engine::AnimationEventReceiver {
  ENGINE_CLASS(Animated, engine::Component)

 public:
  // One field of each kind, to show how a curve's float value arrives in a float, an int and a
  // bool.
  float height = 0;
  int count = 0;
  bool lit = false;
  std::vector<std::string> heard;
  void OnAnimationEventWith(const engine::AnimatorClipEvent& ev) override {
    // This callback receives the whole event, so its parameters can be noted as well.
    // std::to_string prints six decimals, which makes the entry "Half:jump:2.000000".
    heard.push_back(ev.functionName + ":" + ev.stringParameter + ":" + std::to_string(ev.floatParameter));
  }
};
// Curves find the component by this name and its values by the field names registered here, so the
// strings must match those passed to Curve.
ENGINE_DEFINE_CLASS(Animated, "AnimatorTestAnimated") {
  c.Field("height", &Animated::height);
  c.Field("count", &Animated::count);
  c.Field("lit", &Animated::lit);
}

// A straight line from v0 at 0 s to v1 at 1 s. An empty path means the animator's own object, and
// another path names a child such as "Rig".
engine::AnimatorCurve Curve(std::string path, std::string component, std::string property, float v0, float v1) {
  engine::AnimatorCurve c;
  c.path = std::move(path);
  c.component = std::move(component);
  c.property = std::move(property);
  c.curve = engine::AnimationCurve::Linear(0, v0, 1, v1);
  return c;
}

}  // namespace

// An override controller puts a clip of its own in the placeholder's state:
// it plays once, writes its curves at the time in state (held at its end),
// fires its events with their parameters and leaves at its end.
TEST_F(AnimatorTest, AnOverriddenClipPlaysOnceWithItsCurvesAndEvents) {
  engine::GameObject* go = engine.CreateGameObject("stage");
  engine::GameObject* rig = engine.CreateGameObject("Rig", &go->transform());
  go->SetActive(false);
  auto* a = go->AddComponent<Animator>();
  a->layers = {Layer("Base Layer", "Idle")};
  AnimatorTransition play = To("", "Cut");
  play.trigger = "Play";
  AnimatorTransition back = To("Cut", "Idle");
  back.exitAtEnd = true;
  a->transitions = {play, back};
  // The placeholder has no length, events or curves, so whatever is seen in this state later comes
  // from the clip that replaces it.
  a->clips = {Clip("Cut", 0, {})};
  auto* target = go->AddComponent<Animated>();
  go->SetActive(true);

  engine::AnimatorClip cut = Clip("Intro", 1, {{0.5f, "Half"}});
  // A clip with a length would repeat by default; this one has to stop and hold its last keys.
  cut.loop = false;
  cut.events[0].stringParameter = "jump";
  cut.events[0].floatParameter = 2;
  // The last two curves name a missing child and a missing property. They must be passed over
  // without stopping the others.
  cut.curves = {Curve("", "AnimatorTestAnimated", "height", 0, 10), Curve("", "AnimatorTestAnimated", "count", 0, 4),
                Curve("", "AnimatorTestAnimated", "lit", 0, 1), Curve("Rig", "Transform", "localPosition.y", 2, 4),
                Curve("Missing", "Transform", "localPosition.y", 0, 1), Curve("", "Transform", "nothing.q", 0, 1)};
  // Shared with the animator, so a clip changed here later takes effect without setting the
  // controller again.
  auto overrides = std::make_shared<engine::AnimatorOverrideController>();
  overrides->SetClip("Cut", &cut);
  a->SetOverrideController(overrides);
  EXPECT_EQ(a->ClipOf("Cut")->name, "Intro");
  EXPECT_EQ(a->ClipOf("Idle"), nullptr);

  a->SetTrigger("Play");
  // The step that takes the transition leaves the time in state at 0, whatever its length, so the
  // first row below reads the curves at 0.25 s.
  engine.Step(0.25f);  // enters the state
  EXPECT_EQ(a->GetCurrentStateName(0), "Cut");
  // The rows read the curves at 0.25, 0.5 and 0.75 s. There "count", running from 0 to 4, gives 1,
  // 2 and 3, and "lit" is still false at exactly 0.5 but true at 0.75.
  const struct {
    float dt;
    float height;
    int count;
    bool lit;
    float rigY;
  } rows[] = {{0.25f, 2.5f, 1, false, 2.5f}, {0.25f, 5, 2, false, 3}, {0.25f, 7.5f, 3, true, 3.5f}};
  for (const auto& row : rows) {
    engine.Step(row.dt);
    EXPECT_NEAR(target->height, row.height, 1e-5f);
    EXPECT_EQ(target->count, row.count);
    EXPECT_EQ(target->lit, row.lit);
    EXPECT_NEAR(rig->transform().localPosition().y, row.rigY, 1e-5f);
  }
  EXPECT_EQ(target->heard, (std::vector<std::string>{"Half:jump:" + std::to_string(2.f)}));
  // The time goes from 0.75 to 1.25 s, past the clip's length of 1. The height is 10 and not 12.5,
  // and the last values are written in the same step that leaves the state.
  engine.Step(0.5f);  // past the end: held at the last key, then back to idle
  EXPECT_NEAR(target->height, 10, 1e-5f);
  EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
  engine.Step(0.25f);
  EXPECT_NEAR(target->height, 10, 1e-5f);  // left where the clip put it
  EXPECT_EQ(target->heard.size(), 1u);

  // Taking the replacement out plays the placeholder again.
  overrides->SetClip("Cut", nullptr);
  // A null clip removes the entry instead of storing an empty one.
  EXPECT_EQ(overrides->overrideCount(), 0);
  EXPECT_EQ(a->ClipOf("Cut")->name, "Cut");
}
