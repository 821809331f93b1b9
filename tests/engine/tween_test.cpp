/*
 * Checks the easing curves against formulas written out here, then drives tweens and sequences
 * through an engine and compares values and callbacks with worked timelines. Most tests share a
 * fixture whose float is read and written by the tween and whose log collects entries such as
 * "start@2", a name and the frame it fired on. Frames of 0.25 s make positions exact, so a test
 * can state the value expected after each step. Later tests cover shakes, the reuse of a dead
 * tween's storage through a slot handle, and what happens to tweens and their captures when an
 * engine ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/material.h"
#include "engine/tween.h"

using engine::Ease;
using engine::Engine;
using engine::LoopType;
using engine::Sequence;
using engine::Tween;
using engine::UpdateType;
using engine::Vector3;
namespace tweens = engine::tweens;

namespace {

// Frame times that add up exactly in binary floating point.
constexpr float kDt = 0.25f;

// --- Eases against their formulas ---

constexpr double kPi = 3.14159265358979323846;

// Four parabolas, each a smaller hop that touches 1 where it meets the next. As n is d squared,
// the first reaches 1 at t = 1 / d. At t = 0.5 the second gives 0.015625 + 0.75 = 0.765625.
double OutBounceRef(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
  if (t < 2.5 / d) return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
  return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
}

// The shift s is a quarter of the period p, which puts the sine at -1 when t is 1, so the curve
// lands on 1.
double InElasticRef(double t, double p) {
  // At 0 the formula would leave a remainder of about 0.0005, far above the tolerance of 2e-6, so
  // the ends are returned as they are.
  if (t == 0 || t == 1) return t;
  double s = p / 4;
  return -std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - s) * 2 * kPi / p);
}

// With the quarter period shift the sine is -1 at t = 0 and cancels the added 1, so the curve
// starts at 0 and swings around 1 as the power dies away.
double OutElasticRef(double t, double p) {
  if (t == 0 || t == 1) return t;
  double s = p / 4;
  return std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / p) + 1;
}

// The formula works in double, so its own rounding stays well below the tolerance allowed for the
// float result.
struct EaseCase {
  Ease ease;
  std::function<double(double)> formula;
};

TEST(EaseTest, EveryEaseMatchesItsFormula) {
  // The in-out back ease uses the larger overshoot s2, about 2.595, because each half of it is
  // scaled to half height.
  const double s = 1.70158, s2 = s * 1.525;
  // Builds a symmetric ease from its in half: the first half runs at double speed and half height,
  // the second is the same turned round. With squares, t = 0.75 gives 1 - 0.25 / 2 = 0.875.
  auto inOut = [](std::function<double(double)> in) {
    return [in](double t) { return t < 0.5 ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2; };
  };
  // Turns an in ease round both axes. With squares, t = 0.25 gives 1 - 0.5625 = 0.4375.
  auto out = [](std::function<double(double)> in) { return [in](double t) { return 1 - in(1 - t); }; };
  auto pw = [](int n) { return [n](double t) { return std::pow(t, n); }; };
  auto inSine = [](double t) { return 1 - std::cos(t * kPi / 2); };
  // The power is still 2^-10 at t = 0, so the start is set to 0 by hand.
  auto inExpo = [](double t) { return t == 0 ? 0 : std::pow(2, 10 * t - 10); };
  auto inCirc = [](double t) { return 1 - std::sqrt(1 - t * t); };
  // Dips below zero before it rises: at t = 0.25 it gives about -0.064.
  auto inBack = [s](double t) { return t * t * ((s + 1) * t - s); };
  auto inBounce = [](double t) { return 1 - OutBounceRef(1 - t); };
  // There are 31 rows, Linear and ten families of three. Unset has none, since it stands for the
  // default, so the row count equals the value of the last ease. A new ease needs a row here, and
  // one added after InOutBounce needs the count check and the name loop moved on to it.
  const std::vector<EaseCase> cases = {
      {Ease::Linear, [](double t) { return t; }},
      {Ease::InSine, inSine},
      {Ease::OutSine, [](double t) { return std::sin(t * kPi / 2); }},
      {Ease::InOutSine, [](double t) { return -(std::cos(kPi * t) - 1) / 2; }},
      {Ease::InQuad, pw(2)}, {Ease::OutQuad, out(pw(2))}, {Ease::InOutQuad, inOut(pw(2))},
      {Ease::InCubic, pw(3)}, {Ease::OutCubic, out(pw(3))}, {Ease::InOutCubic, inOut(pw(3))},
      {Ease::InQuart, pw(4)}, {Ease::OutQuart, out(pw(4))}, {Ease::InOutQuart, inOut(pw(4))},
      {Ease::InQuint, pw(5)}, {Ease::OutQuint, out(pw(5))}, {Ease::InOutQuint, inOut(pw(5))},
      {Ease::InExpo, inExpo},
      {Ease::OutExpo, [](double t) { return t == 1 ? 1 : 1 - std::pow(2, -10 * t); }},
      {Ease::InOutExpo,
       [](double t) {
         // Without this the curve would start at 2^-10 / 2, about 0.0005, and end as far short of
         // 1.
         if (t == 0 || t == 1) return t;
         return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
       }},
      {Ease::InCirc, inCirc}, {Ease::OutCirc, out(inCirc)}, {Ease::InOutCirc, inOut(inCirc)},
      {Ease::InElastic, [](double t) { return InElasticRef(t, 0.3); }},
      {Ease::OutElastic, [](double t) { return OutElasticRef(t, 0.3); }},
      {Ease::InOutElastic,
       [](double t) {
         if (t == 0 || t == 1) return t;
         // q runs from -1 to 1, and each half is scaled by 0.5. At q = 0 the second branch gives
         // -0.5 + 1 = 0.5, where the halves meet.
         double p = 0.45, q = 2 * t - 1, sh = p / 4;
         if (q < 0) return -0.5 * std::pow(2, 10 * q) * std::sin((q - sh) * 2 * kPi / p);
         return std::pow(2, -10 * q) * std::sin((q - sh) * 2 * kPi / p) * 0.5 + 1;
       }},
      {Ease::InBack, inBack}, {Ease::OutBack, out(inBack)},
      {Ease::InOutBack,
       [s2](double t) {
         // Both halves meet at 0.5: at t = 0.5 the second one gives (-1 + 2) / 2.
         if (t < 0.5) return std::pow(2 * t, 2) * ((s2 + 1) * 2 * t - s2) / 2;
         return (std::pow(2 * t - 2, 2) * ((s2 + 1) * (t * 2 - 2) + s2) + 2) / 2;
       }},
      {Ease::InBounce, inBounce}, {Ease::OutBounce, OutBounceRef}, {Ease::InOutBounce, inOut(inBounce)},
  };
  // Every ease of the enumeration has a row.
  EXPECT_EQ(cases.size(), static_cast<size_t>(Ease::InOutBounce));
  for (const auto& c : cases) {
    // The quarter points fall in both halves of the in-out eases, and all five are exact as
    // floats, so the cast adds no error.
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      float got = engine::EaseValue(c.ease, static_cast<float>(t));
      EXPECT_NEAR(got, c.formula(t), 2e-6) << engine::EaseName(c.ease) << " at t = " << t;
    }
  }
}

TEST(EaseTest, UnsetIsTheDefaultAndInputIsClamped) {
  EXPECT_EQ(engine::kDefaultEase, Ease::OutQuad);
  // Unset goes through OutQuad: 1 - 0.5 * 0.5 = 0.75.
  EXPECT_FLOAT_EQ(engine::EaseValue(Ease::Unset, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(engine::EaseValue(Ease::InQuad, -1.f), 0.f);
  EXPECT_FLOAT_EQ(engine::EaseValue(Ease::InQuad, 2.f), 1.f);
  // A NaN would slip past plain comparisons and reach the target, so it has to read as the start,
  // 0.
  EXPECT_FLOAT_EQ(engine::EaseValue(Ease::InQuad, std::nanf("")), 0.f);
  engine::EaseParams big;
  big.overshoot = 3;
  // At t = 0.25 an overshoot of 3 gives 0.0625 * (4 * 0.25 - 3) = -0.125, below the default's
  // -0.064.
  EXPECT_LT(engine::EaseValue(Ease::InBack, 0.25f, big), engine::EaseValue(Ease::InBack, 0.25f));
}

TEST(EaseTest, NamesRoundTrip) {
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    // back begins as Linear, so for other eases a parse that reports success without writing its
    // result is caught.
    Ease e = static_cast<Ease>(i), back = Ease::Linear;
    ASSERT_TRUE(engine::ParseEase(engine::EaseName(e), back));
    EXPECT_EQ(back, e);
  }
  Ease unchanged = Ease::InSine;
  // Names are matched with their case, and a failed parse leaves the output as it was.
  EXPECT_FALSE(engine::ParseEase("outquad", unchanged));
  EXPECT_EQ(unchanged, Ease::InSine);
}

// --- Tweens driven by the engine ---

struct TweenTest : ::testing::Test {
  Engine engine;
  float value = 0;
  std::vector<std::string> log;

  // Sets no ease, so a test that expects straight-line values has to ask for Linear. The tween
  // reads value when it starts, not here, so a test may still change it after the call.
  Tween FloatTween(float to, float duration) {
    return tweens::To([this] { return value; }, [this](float v) { value = v; }, to, duration);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kDt);
  }
  // The frame number is read when the callback fires, not when it is made. It comes from the
  // fixture's engine, so a test that steps another engine has to build its own callback.
  std::function<void()> Note(std::string what) {
    return [this, what] { log.push_back(what + "@" + std::to_string(engine.time().frameCount)); };
  }
};

TEST_F(TweenTest, DefaultEaseIsOutQuadAndTheTweenEndsOnItsLastFrame) {
  Tween t = FloatTween(1, 1);
  EXPECT_TRUE(t.IsPlaying());
  EXPECT_FLOAT_EQ(value, 0) << "nothing moves before the first update";
  engine.Step(kDt);
  // A quarter of the way through OutQuad: 1 - 0.75 * 0.75 = 0.4375.
  EXPECT_FLOAT_EQ(value, 1 - 0.75f * 0.75f);
  Steps(3);
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_FALSE(t.IsActive()) << "auto-killed once complete";
  EXPECT_EQ(engine.tweens().ActiveCount(), 0);
}

// Loops of -1 mean no end, so completes is false there and the values simply stop where the table
// does.
struct LoopCase {
  LoopType type;
  int loops;
  std::vector<float> values;  // after each frame of 0.25 s (linear 0 -> 1 over 1 s)
  int stepCompletes;
  bool completes;
};

// A frame that lands on the end of a loop shows the start of the next: 0 for Restart, 1 for Yoyo,
// which turns there, and 1 for Incremental, which goes on from it. The last loop has no next one
// and shows its end. The ninth value of the finite cases checks that a finished tween stays put.
// The endless case runs 2.5 loops in ten frames, hence two step ends.
TEST_F(TweenTest, LoopsRestartYoyoAndIncremental) {
  const std::vector<LoopCase> cases = {
      {LoopType::Restart, 2, {0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 1, 1}, 2, true},
      {LoopType::Yoyo, 2, {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0}, 2, true},
      {LoopType::Incremental, 2, {0.25f, 0.5f, 0.75f, 1, 1.25f, 1.5f, 1.75f, 2, 2}, 2, true},
      {LoopType::Yoyo, -1, {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f}, 2, false},
  };
  for (const auto& c : cases) {
    // Reset before the tween first moves, since it takes its start from here.
    value = 0;
    int steps = 0, completes = 0;
    Tween t = FloatTween(1, 1).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
    t.OnStepComplete([&] { ++steps; }).OnComplete([&] { ++completes; });
    for (size_t i = 0; i < c.values.size(); ++i) {
      engine.Step(kDt);
      EXPECT_NEAR(value, c.values[i], 1e-6) << "loop type " << static_cast<int>(c.type) << " frame " << i;
    }
    EXPECT_EQ(steps, c.stepCompletes);
    EXPECT_EQ(completes, c.completes ? 1 : 0);
    EXPECT_EQ(t.IsActive(), !c.completes);
    // The endless tween is still alive, and its callbacks refer to counters that end with this
    // pass of the loop.
    t.Kill();
  }
}

TEST_F(TweenTest, OneLongFrameReportsEveryLoopItPasses) {
  int steps = 0;
  FloatTween(1, 0.1f).SetEase(Ease::Linear).SetLoops(3).OnStepComplete([&] { ++steps; });
  engine.Step(kDt);
  // A frame of 0.25 s passes the loop ends at 0.1 and 0.2, and both are reported. The next frame
  // passes 0.3, the last one, and the rest of its time is dropped.
  EXPECT_EQ(steps, 2);
  engine.Step(kDt);
  EXPECT_EQ(steps, 3);
  EXPECT_FLOAT_EQ(value, 1);
}

// The delay of 0.5 s uses up frames 1 and 2 exactly, so motion begins on frame 3. Frame 7 is then
// 1.25 s into the motion, a quarter into the second loop. A delay repeated for each loop would
// still show the start value there.
TEST_F(TweenTest, DelayHappensOnceThenStartIsReported) {
  Tween t = FloatTween(1, 1).SetEase(Ease::Linear).SetDelay(0.5f).SetLoops(2).OnStart(Note("start"));
  engine.Step(kDt);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(t.IsPlaying()) << "a tween waiting for its delay is playing";
  engine.Step(kDt);  // the delay ends: the tween starts at its start
  EXPECT_FLOAT_EQ(value, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"start@2"}));
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 0.25f);
  Steps(4);  // into the second loop: no second delay
  EXPECT_FLOAT_EQ(value, 0.25f);
  Steps(3);
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
  // Set at once, then eased to 0 after the delay: the value held meanwhile
  // is the one the tween starts from.
  value = 5;
  FloatTween(0, 0.5f).SetEase(Ease::Linear).SetDelay(0.5f);
  engine.Step(kDt);
  value = 1;
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 1);
  engine.Step(kDt);
  // Half way from 1 to 0. A start of 5, read when the tween was made, would give 2.5 here.
  EXPECT_FLOAT_EQ(value, 0.5f);
}

// With no duration there is nothing to divide the elapsed time by. The tween holds the old value
// through the delay, then writes its end and completes in the same frame, once.
TEST_F(TweenTest, ZeroDurationWithDelayJumpsAfterTheDelay) {
  engine::Material mat;
  mat.SetFloat("_FillPhase", 1);
  int done = 0;
  tweens::MaterialFloat(mat, "_FillPhase", 0, 0).SetDelay(0.5f).OnComplete([&] { ++done; });
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(mat.GetFloat("_FillPhase"), 1);
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(mat.GetFloat("_FillPhase"), 0);
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, RelativeEndIsAChangeFromTheStart) {
  auto* go = engine.CreateGameObject("Mover");
  go->transform().SetLocalPosition({1, 2, 0});
  // The y end is 2 + 3 = 5, so half the time gives 3.5. As an absolute end, 3 would give 2.5.
  tweens::LocalMove(go->transform(), {0, 3, 0}, 0.5f).SetRelative().SetEase(Ease::Linear);
  engine.Step(kDt);
  EXPECT_TRUE(Approximately(go->transform().localPosition(), Vector3{1, 3.5f, 0}));
  engine.Step(kDt);
  EXPECT_TRUE(Approximately(go->transform().localPosition(), Vector3{1, 5, 0}));
}

// The two moves share one position. If either wrote the whole vector from its own start, it would
// undo the other. Half way, x is 2 of 4, y is -2 of -4 and the y scale is 2, between 1 and 3.
TEST_F(TweenTest, AxisMovesLeaveTheOtherAxesToOthers) {
  auto* go = engine.CreateGameObject("Mover");
  auto& tr = go->transform();
  tweens::MoveX(tr, 4, 1).SetEase(Ease::Linear);
  tweens::LocalMoveY(tr, -4, 1).SetEase(Ease::Linear);
  tweens::ScaleY(tr, 3, 1).SetEase(Ease::Linear);
  Steps(2);
  EXPECT_TRUE(Approximately(tr.position(), Vector3{2, -2, 0}));
  EXPECT_TRUE(Approximately(tr.localScale(), Vector3{1, 2, 1}));
}

TEST_F(TweenTest, RotationTurnsTheShortWayUnlessAskedOtherwise) {
  auto* go = engine.CreateGameObject("Turner");
  auto& tr = go->transform();
  tr.SetLocalEulerAngles({0, 0, 350});
  tweens::LocalRotate(tr, {0, 0, 10}, 1).SetEase(Ease::Linear);
  Steps(2);
  // From 350 to 10 the short way is 20 degrees forward, so half way is 360. The angle may read
  // back as 0 or just under 360, and DeltaAngle treats these as neighbours.
  EXPECT_NEAR(engine::mathf::DeltaAngle(tr.localEulerAngles().z, 0), 0, 1e-3) << "through 360, not back through 180";
  Steps(2);
  EXPECT_NEAR(engine::mathf::DeltaAngle(tr.localEulerAngles().z, 10), 0, 1e-3);

  tr.SetLocalEulerAngles({0, 0, 0});
  // The short way from 0 to 360 would be no turn at all. This mode takes the numbers as given, so
  // half the time shows 180.
  tweens::LocalRotate(tr, {0, 0, 360}, 1, engine::RotateMode::FastBeyond360).SetEase(Ease::Linear);
  Steps(2);
  EXPECT_NEAR(tr.localEulerAngles().z, 180, 1e-3);
}

TEST_F(TweenTest, ColourAndAlphaTweens) {
  engine::Color c = engine::Color::white();
  auto get = [&] { return c; };
  auto set = [&](engine::Color v) { c = v; };
  tweens::To(get, set, engine::Color::black(), 1).SetEase(Ease::Linear);
  // Made second, so its alpha is written after the colour tween has written the whole colour in
  // the same frame. In the other order the colour tween's alpha would win.
  tweens::Fade(get, set, 0, 0.5f).SetEase(Ease::Linear);
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(c.r, 0.75f);
  EXPECT_FLOAT_EQ(c.a, 0.5f) << "the fade writes only the alpha, over the colour tween";
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(c.g, 0.5f);
  EXPECT_FLOAT_EQ(c.a, 0);
}

TEST_F(TweenTest, IntTweensRoundAndSnappingRounds) {
  int n = 0;
  tweens::ToInt([&] { return n; }, [&](int v) { n = v; }, 10, 1).SetEase(Ease::Linear);
  auto* go = engine.CreateGameObject("Snap");
  tweens::Move(go->transform(), {10, 10, 0}, 1, true).SetEase(Ease::Linear);
  // At 0.13 of the way to 10 the plain value is 1.3, which both kinds of rounding bring to 1.
  engine.Step(0.13f);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(go->transform().position(), (Vector3{1, 1, 0}));
}

TEST_F(TweenTest, AnimationCurveEases) {
  // A curve that stays at 0 for the first half and jumps to 1.
  engine::AnimationCurve step({{0, 0, 0, 0}, {0.5f, 0, 0, 0}, {0.5001f, 1, 0, 0}, {1, 1, 0, 0}});
  // The frames sample the curve at 0.25, 0.5 and 0.75. The checks are at the first and last, clear
  // of the steep part just after 0.5.
  FloatTween(10, 1).SetEase(step);
  engine.Step(kDt);
  EXPECT_NEAR(value, 0, 1e-4);
  Steps(2);
  EXPECT_NEAR(value, 10, 1e-4);
}

// --- Kill, complete and callbacks ---

TEST_F(TweenTest, KillStopsWhereItIsCompleteJumpsToTheEnd) {
  struct Case {
    std::string name;
    std::function<void(Tween&)> act;
    float value;
    std::vector<std::string> log;
    bool active;
  };
  const std::vector<Case> cases = {
      {"Kill", [](Tween& t) { t.Kill(); }, 0.5f, {"kill@2"}, false},
      {"Kill(true)", [](Tween& t) { t.Kill(true); }, 1, {"complete@2", "kill@2"}, false},
      {"Complete", [](Tween& t) { t.Complete(); }, 1, {"complete@2", "kill@2"}, false},
      {"Complete kept", [](Tween& t) { t.SetAutoKill(false).Complete(); }, 1, {"complete@2"}, true},
  };
  for (const auto& c : cases) {
    // The tween functions take no engine. The tween made below goes to this newer one, as stepping
    // it is what moves the value.
    Engine fresh;  // frame numbers start over
    value = 0;
    log.clear();
    // Note would read the fixture's frame counter, which stands still here, so these callbacks
    // read the one of fresh.
    Tween t = tweens::To([this] { return value; }, [this](float v) { value = v; }, 1, 1)
                  .SetEase(Ease::Linear)
                  .OnComplete([this, &fresh] { log.push_back("complete@" + std::to_string(fresh.time().frameCount)); })
                  .OnKill([this, &fresh] { log.push_back("kill@" + std::to_string(fresh.time().frameCount)); });
    fresh.Step(0.25f);
    fresh.Step(0.25f);
    c.act(t);
    EXPECT_FLOAT_EQ(value, c.value) << c.name;
    EXPECT_EQ(log, c.log) << c.name;
    EXPECT_EQ(t.IsActive(), c.active) << c.name;
    EXPECT_FALSE(t.IsPlaying()) << c.name;
    fresh.Step(kDt);
    EXPECT_FLOAT_EQ(value, c.value) << c.name << ": nothing moves afterwards";
  }
}

// Without a last loop there is no end value to jump to. Complete leaves the tween running, and
// Kill(true) ends it without reporting complete.
TEST_F(TweenTest, EndlessLoopsCannotBeCompleted) {
  Tween t = FloatTween(1, 1).SetLoops(-1).OnComplete(Note("complete"));
  engine.Step(kDt);
  t.Complete();
  EXPECT_TRUE(t.IsPlaying());
  t.Kill(true);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(log.empty());
}

TEST_F(TweenTest, CallbackOrderOverALife) {
  FloatTween(1, 0.5f)
      .SetLoops(2)
      .OnStart(Note("start"))
      .OnUpdate(Note("update"))
      .OnStepComplete(Note("step"))
      .OnComplete(Note("complete"))
      .OnKill(Note("kill"));
  Steps(4);
  // Within one frame the order is start, update, step, complete, kill. Two loops of 0.5 s put the
  // step ends on frames 2 and 4, and only the last also completes.
  EXPECT_EQ(log, (std::vector<std::string>{"start@1", "update@1", "update@2", "step@2", "update@3", "update@4",
                                           "step@4", "complete@4", "kill@4"}));
}

TEST_F(TweenTest, PauseRestartAndGoto) {
  // Auto-kill is off because the later Restart needs a tween that outlives its own completion.
  Tween t = FloatTween(1, 1).SetEase(Ease::Linear).SetAutoKill(false);
  engine.Step(kDt);
  t.Pause();
  // Paused frames do not count towards the elapsed time, so after Play the next frame shows 0.5
  // and not 1.
  Steps(2);
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_FALSE(t.IsPlaying());
  t.Play();
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 0.5f);
  EXPECT_FLOAT_EQ(t.Elapsed(), 0.5f);
  t.Goto(0.75f);
  EXPECT_FLOAT_EQ(value, 0.75f);
  EXPECT_FALSE(t.IsPlaying()) << "Goto without andPlay pauses";
  // Restart also lifts the pause that Goto left, as the next step moves the value to 0.25.
  t.Restart();
  EXPECT_FLOAT_EQ(value, 0) << "restart writes the start value";
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 0.25f);
  Steps(3);
  EXPECT_TRUE(t.IsComplete());
  EXPECT_TRUE(t.IsActive());
  t.Restart();
  Steps(2);
  EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(TweenTest, ATweenMadeInACallbackStartsNextFrame) {
  Tween second;
  FloatTween(1, 0.25f).SetEase(Ease::Linear).OnComplete([&] {
    // Made while frame 1 is being updated, it waits for frame 2 and reads its start, 1, there.
    // Half of 0.5 s then gives 0.5. Had it moved in frame 1 as well, the value would already be 0.
    second = FloatTween(0, 0.5f).SetEase(Ease::Linear);
  });
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_TRUE(second.IsPlaying());
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 0.5f);
}

// The first tween's update callback kills its own tween, one still waiting for its turn in the
// same pass, and then the rest. The list must not shrink or reorder under the running pass. b is
// dead before its turn, so other stays 0, and its kill is reported once although KillAll comes
// after.
TEST_F(TweenTest, KillingFromInsideCallbacksIsSafe) {
  float other = 0;
  Tween a, b;
  a = FloatTween(1, 1).OnUpdate([&] {
    a.Kill();   // itself, from its own callback
    b.Kill();   // and another one later in the list
    tweens::Manager().KillAll();
  });
  b = tweens::To([&] { return other; }, [&](float v) { other = v; }, 1, 1).SetEase(Ease::Linear);
  b.OnKill([&] { log.push_back("b killed"); });
  engine.Step(kDt);
  EXPECT_FALSE(a.IsActive());
  EXPECT_FALSE(b.IsActive());
  EXPECT_FLOAT_EQ(other, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"b killed"}));
  Steps(2);
  EXPECT_EQ(engine.tweens().ActiveCount(), 0);
}

TEST_F(TweenTest, CallbacksMayDropTheLastHandle) {
  // The handle sits in shared memory so that the callback can own it and clear it while the tween
  // is finishing.
  auto held = std::make_shared<Tween>();
  *held = FloatTween(1, 0.25f).OnComplete([held] { *held = Tween(); });
  // From here on the callback holds the test's last handle. Clearing it inside the callback must
  // not destroy the tween, or the running callback with it, before the frame is done with them.
  held.reset();
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 1);
}

// Callbacks set, replaced or cleared at any point of a tween's life, also
// from inside its own callbacks: each fires from the moment it is set, and a
// cleared one never again. (A 1 s linear tween, two loops of 0.5 s, frames
// of 0.25 s: it ends on frame 4.)
TEST_F(TweenTest, CallbacksChangedDuringALifeFireFromThenOn) {
  // A null step does nothing at that point. Each case's log uses frames counted from its own first
  // one.
  struct Case {
    const char* what;
    std::function<void(TweenTest&, Tween&)> atStart;   // right after it is made
    std::function<void(TweenTest&, Tween&)> afterOne;  // after frame 1
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"set after the first move", nullptr,
       [](TweenTest& f, Tween& t) {
         // The tween has already started by now, so the start callback does not fire and the
         // expected log has no entry for it.
         t.OnStart(f.Note("start")).OnUpdate(f.Note("update")).OnStepComplete(f.Note("step"));
         t.OnComplete(f.Note("complete")).OnKill(f.Note("kill"));
       },
       {"update@2", "step@2", "update@3", "update@4", "step@4", "complete@4", "kill@4"}},
      {"cleared after the first move",
       [](TweenTest& f, Tween& t) {
         t.OnUpdate(f.Note("update")).OnStepComplete(f.Note("step")).OnComplete(f.Note("complete"));
         t.OnKill(f.Note("kill"));
       },
       [](TweenTest&, Tween& t) { t.OnUpdate(nullptr).OnComplete(engine::TweenCallback()); },
       {"update@1", "step@2", "step@4", "kill@4"}},
      {"replaced from inside itself",
       [](TweenTest& f, Tween& t) {
         // The callback replaces itself while it is running. It still finishes its own call, and
         // the new one is first heard on the next frame. t is a copy of the handle, so the
         // callback does not depend on the reference it was set up through.
         t.OnUpdate([&f, t]() mutable {
           f.log.push_back("first@" + std::to_string(f.engine.time().frameCount));
           t.OnUpdate(f.Note("second"));
         });
       },
       nullptr, {"first@1", "second@2", "second@3", "second@4"}},
      {"one set from another",
       [](TweenTest& f, Tween& t) {
         // Callbacks set from the start callback are in place for the rest of the life, so the
         // first step end on frame 2 is already reported.
         t.OnStart([&f, t]() mutable {
           f.log.push_back("start@" + std::to_string(f.engine.time().frameCount));
           t.OnStepComplete(f.Note("step")).OnKill(f.Note("kill"));
         });
       },
       nullptr, {"start@1", "step@2", "step@4", "kill@4"}},
      {"killed from its step end",
       [](TweenTest& f, Tween& t) {
         // Killed at the first of two loop ends, the tween reports kill in the same frame but no
         // complete, since it did not reach its end.
         t.OnStepComplete([&f, t]() mutable {
            f.log.push_back("step@" + std::to_string(f.engine.time().frameCount));
            t.Kill();
          })
             .OnComplete(f.Note("complete"))
             .OnKill(f.Note("kill"));
       },
       nullptr, {"step@2", "kill@2"}},
  };
  for (const Case& c : cases) {
    log.clear();
    value = 0;
    // The frames in the log count from this case's first.
    const int frame0 = engine.time().frameCount;
    std::vector<std::string> expected;
    for (const std::string& e : c.log) {
      // Moves an entry to this case's frames: the case before ran five frames, so with frame0 at 5
      // "step@2" becomes "step@7".
      const size_t at = e.find('@');
      expected.push_back(e.substr(0, at + 1) + std::to_string(frame0 + std::stoi(e.substr(at + 1))));
    }
    Tween t = FloatTween(1, 0.5f).SetEase(Ease::Linear).SetLoops(2);
    if (c.atStart) c.atStart(*this, t);
    engine.Step(kDt);
    if (c.afterOne) c.afterOne(*this, t);
    // Runs to frame 5, one past the end, to catch a callback that fires after the tween is done.
    Steps(4);
    EXPECT_EQ(log, expected) << c.what;
    EXPECT_FALSE(t.IsActive()) << c.what;
  }
}

// Storage taken again by a new tween keeps nothing of the callbacks of the
// tween that used it, and the new tween's own work from the first set.
TEST_F(TweenTest, ATweenMadeInUsedStorageHasOnlyItsOwnCallbacks) {
  Tween slot;
  tweens::To(slot, [this] { return value; }, [this](float v) { value = v; }, 1, 0.25f)
      .OnStart(Note("old start"))
      .OnUpdate(Note("old update"))
      .OnComplete(Note("old complete"))
      .OnKill(Note("old kill"));
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"old start@1", "old update@1", "old complete@1", "old kill@1"}));
  log.clear();
  // A raw pointer is kept for comparing, because another handle would keep the storage from being
  // used again.
  const auto* storage = slot.core().get();
  Tween plain = tweens::To(slot, [this] { return value; }, [this](float v) { value = v; }, 0, 0.25f);
  ASSERT_EQ(plain.core().get(), storage);
  engine.Step(kDt);
  EXPECT_TRUE(log.empty()) << "no callback of the old tween fires";
  EXPECT_FLOAT_EQ(value, 0);
  // Drops the second handle, so that slot alone names the finished tween and its storage can be
  // taken a third time.
  plain = {};
  Tween again = tweens::To(slot, [this] { return value; }, [this](float v) { value = v; }, 1, 0.25f);
  ASSERT_EQ(again.core().get(), storage);
  // The tween before this had no callbacks at all, so this is the first one set since the storage
  // was taken again, and nothing of the old set may come back with it.
  again.OnComplete(Note("new complete"));
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"new complete@3"}));
}

TEST_F(TweenTest, KillTweensOfATarget) {
  auto* a = engine.CreateGameObject("A");
  auto* b = engine.CreateGameObject("B");
  Tween ta1 = tweens::LocalMove(a->transform(), {1, 0, 0}, 1);
  Tween ta2 = tweens::Scale(a->transform(), 2.f, 1).OnComplete(Note("a scale complete"));
  Tween tb = tweens::LocalMove(b->transform(), {1, 0, 0}, 1);
  engine.Step(kDt);
  EXPECT_TRUE(engine.tweens().IsTweening(&a->transform()));
  // Passing true completes both tweens first, which is why the scale below reads its end value of
  // 2. The move on the other object's transform has a different target and plays on.
  EXPECT_EQ(tweens::KillTweensOf(a->transform(), true), 2);
  EXPECT_FALSE(ta1.IsActive());
  EXPECT_FALSE(ta2.IsActive());
  EXPECT_EQ(a->transform().localScale(), (Vector3{2, 2, 2})) << "completed on the way out";
  EXPECT_EQ(log.size(), 1u);
  EXPECT_TRUE(tb.IsPlaying());
  EXPECT_EQ(tweens::KillTweensOf(nullptr), 0);
}

// A tween whose target is gone must end without calling back, as its callbacks may hold references
// into the dead object. That covers kill callbacks too, and a sequence left with no living target.
TEST_F(TweenTest, ATweenOfADestroyedObjectDiesQuietly) {
  auto* go = engine.CreateGameObject("Doomed");
  auto& tr = go->transform();
  Tween t = tweens::LocalMove(tr, {5, 0, 0}, 1)
                .OnUpdate(Note("update"))
                .OnComplete(Note("complete"))
                .OnKill([&tr] { tr.SetLocalPosition({}); });  // would touch a dead object
  Sequence s = tweens::NewSequence();
  s.Append(tweens::Scale(tr, 2.f, 1)).OnKill(Note("sequence kill"));
  engine.Step(kDt);
  engine.Destroy(go);
  engine.Step(kDt);  // destroyed at the end of this frame
  // The updates of the first two frames were logged while the object was alive. Clearing them
  // leaves room only for calls made after its death.
  log.clear();
  engine.Step(kDt);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(log.empty());
  t.Kill(true);  // still nothing
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(s.IsActive()) << "a sequence of tweens whose targets are all gone goes with them";
  EXPECT_EQ(engine.tweens().ActiveCount(), 0);
}

// Losing one child does not end the sequence while another still has its target. The kept move
// finishes at 0.5 s and the sequence completes on frame 2 as planned.
TEST_F(TweenTest, ASequenceWithALiveTweenPlaysOn) {
  auto* doomed = engine.CreateGameObject("Doomed");
  auto* kept = engine.CreateGameObject("Kept");
  Sequence s = tweens::NewSequence();
  s.Append(tweens::LocalMoveX(doomed->transform(), 1, 0.5f))
      .Join(tweens::LocalMoveX(kept->transform(), 1, 0.5f).SetEase(Ease::Linear))
      .OnComplete(Note("complete"));
  engine.Step(kDt);
  engine.DestroyImmediate(doomed);
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(kept->transform().localPosition().x, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"complete@2"}));
}

TEST_F(TweenTest, ALinkedTweenDiesQuietlyWithItsObject) {
  auto* go = engine.CreateGameObject("Owner");
  // This tween writes a plain float and has no object as its target. The link alone ties its life
  // to the object.
  Tween t = FloatTween(1, 1).SetLink(*go).OnKill(Note("kill"));
  engine.Step(kDt);
  engine.DestroyImmediate(go);
  engine.Step(kDt);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(log.empty());
  // The value stays where frame 1 left it, at 0.4375, since dying with the object neither moves
  // nor completes the tween.
  EXPECT_FLOAT_EQ(value, 1 - 0.75f * 0.75f);
}

// --- Time ---

TEST_F(TweenTest, UnscaledTweensRunWhileTimeIsStopped) {
  float scaled = 0, unscaled = 0;
  tweens::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1, 1).SetEase(Ease::Linear);
  tweens::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1, 1).SetEase(Ease::Linear).SetUpdate(true);
  engine.time().timeScale = 0;
  Steps(2);
  EXPECT_FLOAT_EQ(scaled, 0);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
  engine.time().timeScale = 0.5f;
  Steps(2);
  // Two frames at half speed add 0.125 s each to the scaled tween, while the unscaled one adds
  // 0.25 s a frame throughout.
  EXPECT_FLOAT_EQ(scaled, 0.25f);
  EXPECT_FLOAT_EQ(unscaled, 1);
}

// Records what a tweened value is at two points of the frame, which shows on which side of each
// the tween moved.
struct Probe : engine::Component {
  float* source = nullptr;
  std::vector<float> inUpdate, inLate;
  void Update() override { inUpdate.push_back(*source); }
  void LateUpdate() override { inLate.push_back(*source); }
};

TEST_F(TweenTest, UpdateKindsRunInTheirPlaceInTheFrame) {
  float normal = 0, late = 0, fixed = 0;
  auto* go = engine.CreateGameObject("Probe");
  auto* pn = go->AddComponent<Probe>();
  auto* pl = go->AddComponent<Probe>();
  pn->source = &normal;
  pl->source = &late;
  tweens::To([&] { return normal; }, [&](float v) { normal = v; }, 1, 1).SetEase(Ease::Linear);
  tweens::To([&] { return late; }, [&](float v) { late = v; }, 1, 1)
      .SetEase(Ease::Linear)
      .SetUpdate(UpdateType::Late);
  // Counting updates tells two moves of 0.125 s from one of 0.25 s, which would leave the same
  // value.
  int fixedMoves = 0;
  tweens::To([&] { return fixed; }, [&](float v) { fixed = v; }, 1, 1)
      .SetEase(Ease::Linear)
      .SetUpdate(UpdateType::Fixed)
      .OnUpdate([&] { ++fixedMoves; });
  engine.time().fixedDeltaTime = 0.125f;
  engine.Step(kDt);
  // Normal tweens move after Update, before LateUpdate; late ones after it.
  EXPECT_EQ(pn->inUpdate, (std::vector<float>{0}));
  // The normal tween had not moved by Update but has moved by LateUpdate, so the two records read
  // 0 and 0.25.
  EXPECT_EQ(pn->inLate, (std::vector<float>{0.25f}));
  // The late tween still reads 0 in LateUpdate and shows 0.25 only once the frame is over.
  EXPECT_EQ(pl->inLate, (std::vector<float>{0}));
  EXPECT_FLOAT_EQ(late, 0.25f);
  EXPECT_FLOAT_EQ(fixed, 0.25f);
  EXPECT_EQ(fixedMoves, 2) << "two fixed steps in a frame of two steps";
}

TEST_F(TweenTest, UnscaledFixedTweensUseTheRealStep) {
  float fixed = 0;
  engine.time().fixedDeltaTime = 0.125f;
  engine.time().timeScale = 0.5f;
  tweens::To([&] { return fixed; }, [&](float v) { fixed = v; }, 1, 1)
      .SetEase(Ease::Linear)
      .SetUpdate(UpdateType::Fixed, true);
  Steps(2);  // 0.25 s of game time: two fixed steps, each 0.25 s of real time
  // At half speed a fixed step of 0.125 s of game time lasts 0.25 s of real time, and two of them
  // make 0.5. Using the game step would give 0.25.
  EXPECT_FLOAT_EQ(fixed, 0.5f);
}

// --- Sequences ---

TEST_F(TweenTest, SequenceAppendJoinInsertIntervalAndCallbacks) {
  float a = 0, b = 0, c = 0, d = 0;
  auto lin = [](Tween t) { return t.SetEase(Ease::Linear); };
  // The tweens refer to the caller's floats, which therefore have to outlive the sequence.
  auto make = [&](float& v, float to, float dur) {
    return lin(tweens::To([&v] { return v; }, [&v](float x) { v = x; }, to, dur));
  };
  Sequence s = tweens::NewSequence();
  s.Append(make(a, 1, 1))                     // 0 .. 1
      .Append(make(b, 1, 0.5f))               // 1 .. 1.5
      .Join(make(c, 1, 1).SetDelay(0.25f))    // 1.25 .. 2.25
      .Insert(0.5f, make(d, 1, 0.5f))         // 0.5 .. 1
      .AppendInterval(0.25f)                  // .. 2.5
      .AppendCallback(Note("end callback"))   // at 2.5
      .InsertCallback(1, Note("at 1"));
  s.OnComplete(Note("complete"));
  // The joined tween starts with the one appended last, at 1, and its own delay moves it to 1.25,
  // so it ends at 2.25. The interval counts from that latest end and gives 2.5.
  EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
  std::vector<std::vector<float>> expect = {
      {0.25f, 0, 0, 0},  {0.5f, 0, 0, 0},  {0.75f, 0, 0, 0.5f}, {1, 0, 0, 1}, {1, 0.5f, 0, 1},
      {1, 1, 0.25f, 1},  {1, 1, 0.5f, 1},  {1, 1, 0.75f, 1},   {1, 1, 1, 1}, {1, 1, 1, 1},
  };
  for (size_t i = 0; i < expect.size(); ++i) {
    engine.Step(kDt);
    // Exact comparison works because the times and values are quarters and halves, which floats
    // hold without rounding.
    EXPECT_EQ((std::vector<float>{a, b, c, d}), expect[i]) << "frame " << i + 1;
  }
  // Both last entries fall on frame 10: a callback at the very end of the sequence runs before the
  // sequence reports that it is complete.
  EXPECT_EQ(log, (std::vector<std::string>{"at 1@4", "end callback@10", "complete@10"}));
  EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, SequencePrependAndNesting) {
  float a = 0, b = 0;
  Sequence inner = tweens::NewSequence();
  inner.Append(tweens::To([&] { return b; }, [&](float x) { b = x; }, 1, 0.5f).SetEase(Ease::Linear));
  Sequence outer = tweens::NewSequence();
  // Prepending moves what is already there back by the new tween's length, so inner now starts at
  // 0.5.
  outer.Append(inner).Prepend(tweens::To([&] { return a; }, [&](float x) { a = x; }, 1, 0.5f).SetEase(Ease::Linear));
  // Another 0.25 s in front puts a at 0.25 to 0.75 and b at 0.75 to 1.25. Frame 3 therefore ends a
  // just as b is about to begin.
  outer.PrependInterval(0.25f);
  EXPECT_FLOAT_EQ(outer.Duration(), 1.25f);
  EXPECT_EQ(engine.tweens().ActiveCount(), 1) << "only the outer sequence runs on its own";
  engine.Step(kDt);
  EXPECT_EQ(a, 0);
  Steps(2);
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_FLOAT_EQ(b, 0);
  Steps(2);
  EXPECT_FLOAT_EQ(b, 1);
  EXPECT_FALSE(outer.IsActive());
  EXPECT_FALSE(inner.IsActive());
}

// The callback in the middle fires once in each pass, also when Yoyo plays the sequence backwards,
// so both cases count two.
TEST_F(TweenTest, LoopingSequencesRewindOrPlayBack) {
  struct Case {
    LoopType type;
    std::vector<float> values;
    int callbacks;  // the callback at 0.25 s
  };
  const std::vector<Case> cases = {
      // A frame that lands on a loop's end shows the next loop's start.
      {LoopType::Restart, {0.5f, 0, 0.5f, 1}, 2},
      {LoopType::Yoyo, {0.5f, 1, 0.5f, 0}, 2},
  };
  for (const auto& c : cases) {
    value = 0;
    int calls = 0;
    Sequence s = tweens::NewSequence();
    s.Append(FloatTween(1, 0.5f).SetEase(Ease::Linear)).InsertCallback(0.25f, [&] { ++calls; });
    s.SetLoops(2, c.type);
    for (size_t i = 0; i < c.values.size(); ++i) {
      engine.Step(kDt);
      EXPECT_FLOAT_EQ(value, c.values[i]) << static_cast<int>(c.type) << " frame " << i;
    }
    EXPECT_EQ(calls, c.callbacks);
    EXPECT_FALSE(s.IsActive());
  }
}

TEST_F(TweenTest, SequenceChildrenCompleteEachLoop) {
  // A flash: the value jumps to 1 and falls to 0, the whole looped.
  int childCompletes = 0, completes = 0;
  Sequence s = tweens::NewSequence();
  s.Insert(0, FloatTween(0, 0.5f).OnComplete([&] { ++childCompletes; }));
  s.SetLoops(3).OnComplete([&] { ++completes; });
  // Set after the sequence is built. The child reads its start on the first update, so it falls
  // from 1 and not from 0.
  value = 1;
  engine.Step(kDt);
  // Half way through OutQuad from 1 to 0: 1 - 0.75 = 0.25.
  EXPECT_FLOAT_EQ(value, 0.25f);
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 1) << "the second loop starts from the first one's start";
  EXPECT_EQ(childCompletes, 1);
  Steps(4);
  EXPECT_FLOAT_EQ(value, 0);
  EXPECT_EQ(childCompletes, 3);
  EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, TweensInASequenceAreControlledThroughIt) {
  Tween child = FloatTween(1, 1);
  Sequence s = tweens::NewSequence();
  s.Append(child);
  // Once inside a sequence a tween ignores Kill and SetLoops on its own handle. Otherwise the
  // sequence's planned length would no longer match its children. Pause and Kill on the sequence
  // reach the child.
  child.Kill();
  child.SetLoops(5);
  EXPECT_TRUE(child.IsActive());
  EXPECT_EQ(child.Loops(), 1);
  s.Pause();
  EXPECT_FALSE(child.IsPlaying());
  s.Kill();
  EXPECT_FALSE(child.IsActive());
}

// A tween that has already moved has a start and a place in the engine's list. It is refused with
// a warning, the sequence stays empty, and the tween plays on by itself.
TEST_F(TweenTest, AStartedTweenCannotJoinASequence) {
  engine::LogCapture logs;
  Tween t = FloatTween(1, 1);
  engine.Step(kDt);
  Sequence s = tweens::NewSequence();
  s.Append(t);
  EXPECT_FLOAT_EQ(s.Duration(), 0);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "cannot be added"));
  EXPECT_TRUE(t.IsPlaying());
}

// The child is not set to unscaled time itself. It takes its time from the sequence and so moves
// even with the time scale at 0.
TEST_F(TweenTest, UnscaledSequenceDrivesItsChildrenInRealTime) {
  Sequence s = tweens::NewSequence();
  s.Append(FloatTween(1, 0.5f).SetEase(Ease::Linear)).SetUpdate(true);
  engine.time().timeScale = 0;
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(TweenTest, DelayedCall) {
  tweens::DelayedCall(0.5f, Note("called"));
  // The third step is one past the call, to show that it fires once.
  Steps(3);
  EXPECT_EQ(log, (std::vector<std::string>{"called@2"}));
}

// --- Shakes and punches ---

TEST_F(TweenTest, ShakeStaysWithinStrengthAndReturnsToItsOrigin) {
  struct Case {
    bool fadeOut;
    float randomness;
    bool ignoreZ;
  };
  for (const Case& c : {Case{true, 90, false}, Case{false, 0, false}, Case{true, 90, true}}) {
    auto* go = engine.CreateGameObject("Shaken");
    const Vector3 origin{3, -2, 1};
    go->transform().SetLocalPosition(origin);
    float biggest = 0, lastHalf = 0, maxZ = 0;
    int frames = 0;
    Tween t = tweens::ShakePosition(go->transform(), 1, 0.5f, 20, c.randomness, false, c.fadeOut, c.ignoreZ);
    t.OnUpdate([&] {
      Vector3 off = go->transform().localPosition() - origin;
      biggest = std::max(biggest, off.magnitude());
      maxZ = std::max(maxZ, std::fabs(off.z));
      // frames goes up only after a step returns, so 48 here is the 49th step, and this covers the
      // last quarter of the shake.
      if (frames >= 48) lastHalf = std::max(lastHalf, off.magnitude());
    });
    // The limit of 100 stops the loop should the tween not end. As 64 steps of 1/64 s add up to
    // exactly one second, the count is expected to be 64.
    while (t.IsActive() && frames < 100) {
      engine.Step(1.f / 64);
      ++frames;
    }
    EXPECT_EQ(frames, 64);
    EXPECT_GT(biggest, 0.1f);
    EXPECT_LE(biggest, 0.5f + 1e-5f);
    if (c.fadeOut) {
      EXPECT_LT(lastHalf, 0.3f) << "the shake fades";
    }
    if (c.ignoreZ || c.randomness == 0) {
      EXPECT_EQ(maxZ, 0);
    }
    // Compared exactly: the last frame has to write the origin itself and not an offset that has
    // faded to almost nothing.
    EXPECT_EQ(go->transform().localPosition(), origin);
    engine.DestroyImmediate(go);
  }
}

TEST_F(TweenTest, VectorShakeScalesEachAxisAndSnaps) {
  auto* go = engine.CreateGameObject("Shaken");
  float maxX = 0, maxY = 0;
  // Strength is given for each axis, so zero for y and z must keep those axes still. Snapping is
  // on, so x takes whole values, and fading is off.
  Tween t = tweens::ShakePosition(go->transform(), 0.5f, Vector3{10, 0, 0}, 30, 90, true, false, true);
  t.OnUpdate([&] {
    Vector3 p = go->transform().localPosition();
    maxX = std::max(maxX, std::fabs(p.x));
    maxY = std::max(maxY, std::fabs(p.y));
    EXPECT_EQ(p.x, std::round(p.x));
  });
  // 40 steps cover 0.625 s, past the end at 0.5 s, so the last check sees the resting position.
  for (int i = 0; i < 40; ++i) engine.Step(1.f / 64);
  EXPECT_GT(maxX, 1);
  EXPECT_LE(maxX, 10);
  EXPECT_EQ(maxY, 0);
  EXPECT_EQ(go->transform().localPosition(), Vector3::zero());
}

TEST_F(TweenTest, ShakesRepeatForTheSameSeed) {
  // Builds an engine with the given seed for each call, so the shake's first random numbers depend
  // on nothing that ran before.
  auto run = [](uint32_t seed) {
    engine::EngineOptions options;
    options.randomSeed = seed;
    Engine e(std::move(options));
    auto* go = e.CreateGameObject("S");
    tweens::ShakePosition(go->transform(), 1, 1);
    e.Step(0.1f);
    return go->transform().localPosition();
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST_F(TweenTest, PunchGoesOutFirstAndComesBack) {
  auto* go = engine.CreateGameObject("Punched");
  auto& tr = go->transform();
  Tween t = tweens::PunchScale(tr, {0.5f, 0.5f, 0}, 0.5f, 10, 1);
  // low begins well above the scales expected here, so the first update replaces it.
  float peak = 0, low = 10;
  t.OnUpdate([&] {
    peak = std::max(peak, tr.localScale().x);
    low = std::min(low, tr.localScale().x);
  });
  for (int i = 0; i < 40; ++i) engine.Step(1.f / 64);
  // The punch of 0.5 is added to a scale of 1, which limits the peak to 1.5. Falling below 1 shows
  // that it swings back past the start before it settles.
  EXPECT_GT(peak, 1.25f);
  EXPECT_LE(peak, 1.5f + 1e-5f);
  EXPECT_LT(low, 1);
  EXPECT_EQ(tr.localScale(), (Vector3{1, 1, 1}));
}

// A loop that took its start from a displaced position would let the object drift away. Eight
// frames make 2 s, or four loops of 0.5 s, and each must end back at the origin.
TEST_F(TweenTest, EndlessRelativeShakeKeepsReturningToItsOrigin) {
  auto* go = engine.CreateGameObject("Wobble");
  go->transform().SetLocalPosition({1, 1, 0});
  Tween t = tweens::ShakePosition(go->transform(), 0.5f, 1, 10, 90, false, true).SetRelative().SetLoops(-1);
  int steps = 0;
  t.OnStepComplete([&] {
    ++steps;
    EXPECT_TRUE(Approximately(go->transform().localPosition(), Vector3{1, 1, 0}));
  });
  Steps(8);
  EXPECT_EQ(steps, 4);
  EXPECT_TRUE(t.IsPlaying());
}

TEST_F(TweenTest, SurvivorsOfManyDeathsKeepTheirOrderAndTheirKind) {
  std::vector<Tween> all;
  for (int i = 0; i < 6; ++i)
    all.push_back(FloatTween(1, 10).OnUpdate([this, i] { log.push_back("t" + std::to_string(i)); }));
  engine.Step(kDt);
  // Leaves t3 and t5, with gaps before and between them, so the sweep has to move both to new
  // places in the list.
  for (int i : {0, 1, 2, 4}) all[i].Kill();
  log.clear();
  engine.Step(kDt);  // the dead are swept out of the list here
  EXPECT_EQ(log, (std::vector<std::string>{"t3", "t5"}));
  all.push_back(FloatTween(1, 10).OnUpdate([this] { log.push_back("t6"); }));
  // Changing the kind has to find the tween at its new place. An old index would change another
  // tween or none. Late tweens run after the normal ones, so t3 now comes last in the log.
  all[3].SetUpdate(UpdateType::Late);  // a tween whose place in the list moved
  log.clear();
  engine.Step(kDt);
  EXPECT_EQ(log, (std::vector<std::string>{"t5", "t6", "t3"}));
  EXPECT_EQ(engine.tweens().ActiveCount(), 3);
  EXPECT_EQ(tweens::Manager().KillAll(), 3);
}

// The old tween gets a delay, an ease, loops and callbacks, so that anything left behind in the
// storage would show in the new one.
TEST_F(TweenTest, MadeAgainInADeadTweensStorageItIsAFreshTweenLastInOrder) {
  Tween slot;
  Tween first = tweens::To(slot, [this] { return value; }, [this](float v) { value = v; }, 10, 1)
                    .SetDelay(5)
                    .SetEase(Ease::Linear)
                    .SetLoops(3)
                    .OnComplete([this] { log.push_back("old complete"); })
                    .OnKill([this] { log.push_back("old kill"); });
  EXPECT_TRUE(first == slot);
  const auto* storage = slot.core().get();
  Tween other = FloatTween(0, 10).OnUpdate([this] { log.push_back("other"); });
  engine.Step(kDt);
  log.clear();
  first.Kill();
  // Leaves slot as the only handle, without which the storage would not be taken again.
  first = {};
  EXPECT_EQ(log, (std::vector<std::string>{"old kill"}));
  log.clear();
  value = 0;
  Tween again = tweens::Float(slot, 2, 4, 1, [this](float v) {
    value = v;
    log.push_back("again");
  });
  EXPECT_EQ(again.core().get(), storage) << "the dead tween's storage is used again";
  EXPECT_TRUE(again == slot);
  EXPECT_TRUE(again.IsPlaying());
  EXPECT_EQ(again.Delay(), 0);
  EXPECT_EQ(again.Loops(), 1);
  EXPECT_EQ(engine.tweens().ActiveCount(), 2) << "counted once, not also in the slot it left";
  engine.Step(kDt);
  // The storage was first used before other was made. A tween that kept that old place in the list
  // would move first.
  EXPECT_EQ(log, (std::vector<std::string>{"other", "again"})) << "it moves after the tweens made before it";
  EXPECT_FLOAT_EQ(value, 2 + 2 * (1 - 0.75f * 0.75f)) << "fresh settings: from 2, OutQuad, no delay";
  Steps(3);
  EXPECT_FLOAT_EQ(value, 4);
  EXPECT_FALSE(again.IsActive());
  // Lets go of the finished tween, so that slot is its only handle for the next call.
  again = {};
  EXPECT_EQ(tweens::To(slot, [] { return 0.f; }, [](float) {}, 1, 1).core().get(), storage)
      << "a finished tween's storage is used again too";
  EXPECT_EQ(engine.tweens().ActiveCount(), 2);
}

// A slot's storage is taken again only if its tween is dead, nothing else holds it, it is of the
// same kind and no update is running. Each case breaks one of these, and the end of the test
// breaks the last. The slot must then name a new tween.
TEST_F(TweenTest, StorageStillInUseIsNotTakenForANewTween) {
  struct Case {
    const char* what;
    std::function<Tween(Tween& slot)> prepare;  // leaves slot naming a tween; returns what else holds it
  };
  auto floatTween = [this](Tween& slot) {
    return tweens::To(slot, [this] { return value; }, [this](float v) { value = v; }, 1, 1);
  };
  const std::vector<Case> cases = {
      {"still running", [&](Tween& slot) { return floatTween(slot); }},
      {"held by another handle",
       [&](Tween& slot) {
         // Dead, but named by two handles. Taking the storage would turn the other handle into one
         // for the new tween.
         Tween other = floatTween(slot);
         other.Kill();
         return other;
       }},
      {"inside a sequence",
       [&](Tween& slot) {
         Sequence s = tweens::NewSequence();
         s.Append(floatTween(slot));
         s.Kill();
         // The sequence is dead but still holds its child, and the returned handle keeps the
         // sequence itself alive.
         return Tween(s);
       }},
      {"another kind of tween",
       [&](Tween& slot) {
         // A colour tween differs in kind from the float tween made below. It is dead and held by
         // slot alone, so the kind is the only obstacle.
         slot = tweens::Fade([] { return engine::Color::white(); }, [](engine::Color) {}, 0, 1);
         slot.Kill();
         return Tween();
       }},
  };
  for (const Case& c : cases) {
    Tween slot;
    Tween held = c.prepare(slot);
    const auto* before = slot.core().get();  // no handle: it would hold the storage itself
    // Only the first case leaves its old tween running, and that one has to go on beside the new
    // one.
    const int wasActive = slot.IsActive() ? 1 : 0;
    Tween made = tweens::To(slot, [] { return 0.f; }, [](float) {}, 1, 1);
    EXPECT_NE(made.core().get(), before) << c.what;
    EXPECT_TRUE(made == slot) << c.what;
    EXPECT_EQ(engine.tweens().ActiveCount(), wasActive + 1) << c.what << ": the old tween is left as it was";
    tweens::Manager().KillAll();
  }
  // Made from inside an update: a new tween, which first moves next frame.
  Tween slot = FloatTween(1, 1);
  // Dead and held by slot alone, so outside an update this storage would be taken.
  slot.Kill();
  const auto* storage = slot.core().get();
  Tween inCallback;
  Tween trigger = tweens::DelayedCall(0, [&] {
    inCallback = tweens::To(slot, [] { return 0.f; }, [this](float v) { value = v + 5; }, 1, 1);
  });
  engine.Step(kDt);
  EXPECT_NE(inCallback.core().get(), storage);
  EXPECT_FLOAT_EQ(value, 0);
  engine.Step(kDt);
  // The setter adds 5, so this value can come only from the new tween: 5 + 0.4375 after its first
  // frame.
  EXPECT_FLOAT_EQ(value, 5 + 1 - 0.75f * 0.75f);
}

TEST(TweenCallableTest, KeepsSmallAndLargeCapturesAndReadsEmptyForEmptySources) {
  using Fn = engine::InlineFunction<float(float)>;
  // An empty function or a null pointer must make an empty wrapper. Wrapping it as a real callable
  // would pass the test for emptiness and fail only when called.
  EXPECT_FALSE(Fn(std::function<float(float)>()));
  EXPECT_FALSE(Fn(static_cast<float (*)(float)>(nullptr)));
  EXPECT_THROW(Fn()(1), std::bad_function_call);
  auto held = std::make_shared<float>(2);
  // Forty floats, usually 160 bytes, make the capture far larger than the single shared pointer of
  // the small one.
  struct Big {
    float pad[40] = {};
  } big;
  big.pad[39] = 3;
  Fn small = [held](float x) { return x * *held; };
  Fn large = [held, big](float x) { return x * *held + big.pad[39]; };
  Fn copy = large;
  Fn moved = std::move(small);
  EXPECT_FALSE(small);
  EXPECT_EQ(moved(5), 10);
  EXPECT_EQ(large(5), 13);
  EXPECT_EQ(copy(5), 13);
  // The count covers held itself, moved, large and copy. small no longer holds one, as its capture
  // went to moved.
  EXPECT_EQ(held.use_count(), 4);
  copy = moved;
  large = nullptr;
  moved = {};
  EXPECT_EQ(copy(1), 2);
  // Assigning over copy released its old capture, and emptying large and moved released theirs,
  // which leaves held and copy.
  EXPECT_EQ(held.use_count(), 2) << "the dropped captures are released";
}

TEST_F(TweenTest, AnEngineEndingWithManyTweensLetsGoOfEveryOneSilently) {
  // Enough tweens of every sort (listed only, linked to objects, held by
  // handles, in sequences) that the end walks far past its look-ahead.
  auto token = std::make_shared<int>(0);
  int calls = 0;
  std::vector<Tween> held;
  {
    Engine e;
    // Declared after the engine and so destroyed before it. When the engine ends, the floats are
    // already gone, and it must not call a getter or setter.
    std::vector<float> values(200, 0.f);
    auto loud = [&calls, token] { ++calls; };
    for (int i = 0; i < 200; ++i) {
      float& v = values[i];
      // Durations of 1, 2 or 3 s keep these tweens from completing in the single frame below.
      Tween t = tweens::To([&v, token] { return v; }, [&v, token](float x) { v = x; }, 1, 1 + i % 3)
                    .OnKill(loud)
                    .OnComplete(loud);
      // Spreads the tweens over four ways of being held, fifty of each, mixed through the list.
      switch (i % 4) {
        case 1:
          t.SetLink(e.CreateGameObject("linked")->life());
          break;
        case 2:
          held.push_back(t);
          break;
        case 3:
          tweens::NewSequence().Append(t).OnKill(loud);
          break;
        default:
          break;
      }
    }
    e.Step(kDt);  // all moved: started, mid-way
  }
  EXPECT_EQ(calls, 0);
  // The handles in held still exist here, so the captures have to go when the engine ends and not
  // when the last handle does.
  EXPECT_EQ(token.use_count(), 1) << "every capture went with the engine";
  for (Tween& t : held) EXPECT_FALSE(t.IsActive());
}

// A handle whose engine is gone reads as inactive, and calls on it do nothing. The float ended
// with the scope, so a Restart that wrote the start value would write to a dead variable.
TEST_F(TweenTest, HandlesOutliveTheirEngine) {
  Tween t;
  {
    Engine e;
    float v = 0;
    t = tweens::To([&v] { return v; }, [&v](float x) { v = x; }, 1, 1).OnKill([] { FAIL(); });
  }
  EXPECT_FALSE(t.IsActive());
  t.Kill(true);
  t.Restart();
}

TEST_F(TweenTest, TweensNobodyHoldsEndSilentlyWithTheirEngineAndLetGoOfTheirCaptures) {
  auto token = std::make_shared<int>(0);
  int calls = 0;
  {
    Engine e;
    float v = 0, w = 0;
    auto loud = [&calls, token] { ++calls; };
    tweens::To([&v] { return v; }, [&v](float x) { v = x; }, 1, 1).OnKill(loud).OnComplete(loud);
    tweens::NewSequence()
        .Append(tweens::To([&w] { return w; }, [&w](float x) { w = x; }, 1, 1).OnKill(loud))
        .OnKill(loud);
    e.Step(kDt);  // both moved: started, mid-way
    // The six are token, the copy in loud, the float tween's kill and complete callbacks, the
    // child's kill callback and the sequence's.
    EXPECT_EQ(token.use_count(), 6);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(token.use_count(), 1) << "every capture went with the engine";
}

}  // namespace
