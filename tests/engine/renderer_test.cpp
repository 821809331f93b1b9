/*
 * Runs trails, lines, sprites and particle systems inside a real engine and checks the state they
 * report, with no look at what is drawn. A test sets a component's public fields, advances the
 * clock with Step(kFrame), then reads back counts, positions or colors. Recording, aging and
 * emission happen within Step, so a field has to be set before the step it should affect, while
 * calls such as Clear, Emit and Simulate act at once. Expected counts are sums of 0.1 s frames.
 */
#include "engine/renderer.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/engine.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::LineRenderer;
using engine::ParticleSystem;
using engine::TrailRenderer;
using engine::Vector3;

constexpr float kFrame = 0.1f;

struct RendererTest : ::testing::Test {
  engine::Engine e;
  RendererTest() { e.time().fixedDeltaTime = 0; }
};

// --- Trails ---

TEST_F(RendererTest, TrailRecordsMovesOfAtLeastTheMinimumDistance) {
  GameObject* go = e.CreateGameObject("Comet");
  auto* trail = go->AddComponent<TrailRenderer>();
  trail->minVertexDistance = 0.5f;
  e.Step(kFrame);  // the first point: where it starts
  ASSERT_EQ(trail->positionCount(), 1);
  go->transform().SetPosition({0.3f, 0, 0});
  e.Step(kFrame);  // too short a move
  EXPECT_EQ(trail->positionCount(), 1);
  // Distance is measured from the last recorded point, not from the last frame's position: this
  // move is 0.3 long, but ends 0.6 from the point at the origin.
  go->transform().SetPosition({0.6f, 0, 0});
  e.Step(kFrame);
  ASSERT_EQ(trail->positionCount(), 2);
  EXPECT_FLOAT_EQ(trail->GetPosition(1).x, 0.6f);
  EXPECT_EQ(trail->GetPosition(7), Vector3{});  // out of range

  std::array<Vector3, 1> one;
  EXPECT_EQ(trail->GetPositions(one), 1);  // copies no more than it is given
  EXPECT_EQ(one[0], Vector3{});

  // Turning emitting off keeps the old points and adds none, even for a move far over the minimum;
  // Clear then empties the trail without a step.
  trail->emitting = false;
  go->transform().SetPosition({5, 0, 0});
  e.Step(kFrame);
  EXPECT_EQ(trail->positionCount(), 2);
  trail->Clear();
  EXPECT_EQ(trail->positionCount(), 0);
}

// Points age in scaled time: a paused game keeps its trails, and they go
// once older than the trail's time.
TEST_F(RendererTest, TrailPointsExpireInScaledTime) {
  GameObject* go = e.CreateGameObject("Comet");
  auto* trail = go->AddComponent<TrailRenderer>();
  trail->time = 0.25f;
  trail->minVertexDistance = 0;
  trail->emitting = true;
  e.Step(kFrame);  // t = 0.1: point A
  // From here A is the only point, so the count depends on A's age alone; the ten paused frames
  // would be 1 s at full speed, four times the trail's time.
  trail->emitting = false;
  e.time().timeScale = 0;
  for (int i = 0; i < 10; ++i) e.Step(kFrame);
  EXPECT_EQ(trail->positionCount(), 1);  // frozen while paused
  e.time().timeScale = 1;
  e.Step(kFrame);  // t = 0.2
  e.Step(kFrame);  // t = 0.3: A is 0.2 old
  EXPECT_EQ(trail->positionCount(), 1);
  e.Step(kFrame);  // t = 0.4: 0.3 old, past 0.25
  EXPECT_EQ(trail->positionCount(), 0);
}

// --- Lines ---

TEST_F(RendererTest, LinePointsOutOfRangeAreIgnoredAndLocalPointsFollowTheObject) {
  GameObject* go = e.CreateGameObject("Laser");
  go->transform().SetPosition({10, 0, 0});
  auto* line = go->AddComponent<LineRenderer>();
  line->SetPositionCount(2);
  line->SetPosition(1, {1, 2, 0});
  // Two points make 0 and 1 the valid indexes. Writes just outside, at 2 and -1, are dropped and
  // do not lengthen the line.
  line->SetPosition(2, {9, 9, 9});
  line->SetPosition(-1, {9, 9, 9});
  EXPECT_EQ(line->positionCount(), 2);
  EXPECT_EQ(line->GetPosition(1), (Vector3{1, 2, 0}));
  EXPECT_EQ(line->GetPosition(5), Vector3{});
  EXPECT_EQ(line->WorldPositions()[1], (Vector3{1, 2, 0}));
  line->useWorldSpace = false;
  EXPECT_EQ(line->WorldPositions()[1], (Vector3{11, 2, 0}));
  line->SetPositionCount(-3);
  EXPECT_EQ(line->positionCount(), 0);
}

// --- Materials ---

TEST_F(RendererTest, OwnMaterialIsACopyMadeOnceAndFillComesFromTheBlockFirst) {
  engine::Material shared("Sprites/Fill");
  shared.SetName("Enemy");
  shared.SetFloat("_FillPhase", 0);
  shared.SetColor("_FillColor", Color::red());
  GameObject* go = e.CreateGameObject("Enemy");
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->sharedMaterial = &shared;
  EXPECT_EQ(sr->ApplyFill(Color::blue()), Color::blue());  // phase 0: no fill

  // The first call copies the shared material and puts the copy in sharedMaterial; later calls
  // return that same copy, so edits through it leave other users of the original alone.
  engine::Material* own = sr->material();
  EXPECT_NE(own, &shared);
  EXPECT_EQ(sr->material(), own);
  EXPECT_EQ(sr->sharedMaterial.get(), own);
  EXPECT_EQ(own->name(), "Enemy (Instance)");
  own->SetFloat("_FillPhase", 1);
  EXPECT_EQ(shared.GetFloat("_FillPhase"), 0);
  // Phase 1 replaces the color fully with the red copied from the original, while the alpha of the
  // input stays 0.5.
  EXPECT_EQ(sr->ApplyFill({0, 0, 1, 0.5f}), (Color{1, 0, 0, 0.5f}));  // alpha kept

  engine::MaterialPropertyBlock block;
  block.SetFloat("_FillPhase", 0.5f);
  block.SetColor("_FillColor", Color::white());
  sr->SetPropertyBlock(block);
  EXPECT_TRUE(sr->HasPropertyBlock());
  // The block's 0.5 and white win over the material's 1 and red: halfway from black to white is
  // 0.5 per channel.
  EXPECT_EQ(sr->ApplyFill(Color::black()), (Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(RendererTest, InstantiateCopiesTheRendererFields) {
  GameObject* tmpl = e.CreateTemplate("Bullet");
  auto* sr = tmpl->AddComponent<engine::SpriteRenderer>();
  sr->color = Color::green();
  sr->flipX = true;
  sr->shape = engine::SpriteShape::Polygon;
  sr->points = {{0, 0}, {1, 0}, {0, 1}};
  sr->sortingLayerID = 2;
  sr->sortingOrder = 7;
  // Nothing is set on the copy, so the values below come from the template. A new renderer field
  // is covered only once it is set above and checked below.
  GameObject* copy = e.Instantiate(*tmpl);
  auto* c = copy->GetComponent<engine::SpriteRenderer>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->color, Color::green());
  EXPECT_TRUE(c->flipX);
  EXPECT_EQ(c->shape, engine::SpriteShape::Polygon);
  EXPECT_EQ(c->points.size(), 3u);
  EXPECT_EQ(c->sortingLayerID, 2);
  EXPECT_EQ(c->sortingOrder, 7);
}

// --- Particles ---

ParticleSystem* MakeSystem(engine::Engine& e, const char* name = "Sparks") {
  GameObject* go = e.CreateGameObject(name);
  // Adding the component starts the system, but it emits nothing until time passes, so callers can
  // still set rates and bursts before the first step.
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->randomSeed = 7;
  return ps;
}

TEST_F(RendererTest, ParticlesEmitAtTheirRateAndInBursts) {
  ParticleSystem* ps = MakeSystem(e);
  ps->rateOverTime = 10;
  // The burst at 0 must not be missed although it is set after the start, and the one at 0.45
  // falls between two frames and must fire once.
  ps->bursts = {{0, 5}, {0.45f, 3}};
  ps->startLifetime = 100;
  EXPECT_TRUE(ps->isPlaying());  // plays on awake
  for (int i = 0; i < 10; ++i) e.Step(kFrame);
  // 1 s at 10 per second, plus both bursts.
  EXPECT_EQ(ps->particleCount(), 10 + 5 + 3);
  for (const auto& p : ps->particles()) {
    EXPECT_NEAR(p.velocity.magnitude(), ps->startSpeed, 1e-4f);
    EXPECT_EQ(p.velocity.z, 0);
  }
}

TEST_F(RendererTest, ParticlesAreCappedAndDieAfterTheirLifetime) {
  ParticleSystem* ps = MakeSystem(e);
  ps->rateOverTime = 0;
  ps->maxParticles = 4;
  ps->startLifetime = 0.25f;
  // Emit works without a step and stops at the cap: 10 asked for, 4 made.
  ps->Emit(10);
  EXPECT_EQ(ps->particleCount(), 4);
  e.Step(kFrame);
  e.Step(kFrame);
  EXPECT_EQ(ps->particleCount(), 4);
  e.Step(kFrame);  // 0.3 s old
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(RendererTest, StoppedParticlesLiveOutTheirLivesUnlessCleared) {
  ParticleSystem* ps = MakeSystem(e);
  ps->startLifetime = 1;
  ps->rateOverTime = 20;
  for (int i = 0; i < 5; ++i) e.Step(kFrame);
  ASSERT_EQ(ps->particleCount(), 10);
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->IsAlive());
  // Two particles a frame were emitted; a system still emitting would have 12 here.
  e.Step(kFrame);
  EXPECT_EQ(ps->particleCount(), 10);
  for (int i = 0; i < 10; ++i) e.Step(kFrame);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());

  ps->Play();
  for (int i = 0; i < 5; ++i) e.Step(kFrame);
  ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps->particleCount(), 0);
}

// A system that does not loop emits for one cycle and stops playing when its
// last particle is gone.
TEST_F(RendererTest, ParticlesWithoutLoopingStopAfterOneCycle) {
  ParticleSystem* ps = MakeSystem(e);
  ps->looping = false;
  ps->duration = 0.5f;
  ps->rateOverTime = 10;
  ps->startLifetime = 0.3f;
  for (int i = 0; i < 5; ++i) e.Step(kFrame);
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 3);  // the last 0.3 s of emission
  // The clock reaches 0.9 s, past 0.8 s, the latest a particle born at 0.5 s can live.
  for (int i = 0; i < 4; ++i) e.Step(kFrame);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
}

// Stop and Play reach the systems below with their children; a system in
// unscaled time plays on while the game is paused, and Simulate advances by
// hand without restarting when asked.
TEST_F(RendererTest, ParticlesFollowChildrenUnscaledTimeAndSimulate) {
  ParticleSystem* parent = MakeSystem(e, "Parent");
  GameObject* child = e.CreateGameObject("Child", &parent->transform());
  auto* sub = child->AddComponent<ParticleSystem>();
  parent->Stop();
  EXPECT_FALSE(sub->isPlaying());
  parent->Play(false);
  EXPECT_FALSE(sub->isPlaying());
  parent->Play();
  EXPECT_TRUE(sub->isPlaying());

  e.time().timeScale = 0;
  parent->Clear();
  parent->rateOverTime = 10;
  parent->startLifetime = 10;
  parent->useUnscaledTime = true;
  sub->rateOverTime = 10;
  for (int i = 0; i < 5; ++i) e.Step(kFrame);
  EXPECT_EQ(parent->particleCount(), 5);
  EXPECT_EQ(sub->particleCount(), 0);  // scaled time stands still
  sub->Simulate(0.5f, false, false);
  EXPECT_EQ(sub->particleCount(), 5);
  // 0.2 s at 10 per second gives 2; without the restart the 5 from before would stay and make 7.
  sub->Simulate(0.2f, false, true);  // restart: cleared first
  EXPECT_EQ(sub->particleCount(), 2);
}

TEST_F(RendererTest, ParticlesWithTheSameSeedFlyTheSameWay) {
  auto run = [](uint32_t seed) {
    engine::Engine eng;
    eng.time().fixedDeltaTime = 0;
    auto* ps = eng.CreateGameObject("Sparks")->AddComponent<ParticleSystem>();
    ps->randomSeed = seed;
    ps->shapeRadius = 1;
    for (int i = 0; i < 3; ++i) eng.Step(kFrame);
    std::vector<float> xs;
    for (const auto& p : ps->particles()) xs.push_back(p.position.x);
    return xs;
  };
  EXPECT_EQ(run(3), run(3));
  // Also fails if no particles were emitted, since two empty lists would be equal.
  EXPECT_NE(run(3), run(4));
}

}  // namespace
