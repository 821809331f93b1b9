/*
 * Plays UIParticle bursts inside a real Engine and reads the particles back after fixed steps of
 * time. Make puts a configured burst under a new canvas, and the tests then call Play themselves.
 * Time moves only through e.Step, so distance, fade and lifetime can be worked out by hand.
 */
#include "engine/ui_particle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"

namespace engine {
namespace {

struct UIParticleTest : ::testing::Test {
  Engine e;
  UIParticle* Make(uint32_t seed = 0) {
    GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* go = e.CreateGameObject("Burst", &canvas->transform());
    go->AddComponent<RectTransform>();
    auto* p = go->AddComponent<UIParticle>();
    p->count = 12;
    p->startLifetime = 0.5f;
    p->startSpeed = 100;
    p->randomSeed = seed;
    return p;
  }
};

TEST_F(UIParticleTest, ABurstFliesOutAtItsSpeedFadesAndIsGoneAfterItsLifetime) {
  UIParticle* p = Make();
  p->colorOverLifetime.alphaKeys = {{1, 0}, {0, 1}};
  EXPECT_FALSE(p->raycastTarget);
  e.Step(0.1f);
  EXPECT_EQ(p->particleCount(), 0) << "nothing plays until asked";
  p->Play();
  EXPECT_EQ(p->particleCount(), 12);
  EXPECT_EQ(p->playCount(), 1);
  e.Step(0.25f);
  ASSERT_EQ(p->particleCount(), 12);
  for (const auto& q : p->particles()) {
    // 0.25 s at a speed of 100 is a distance of 25 in every direction, and half of the 0.5 s
    // lifetime gives half the alpha.
    EXPECT_NEAR(std::hypot(q.position.x, q.position.y), 25, 1e-3f);
    EXPECT_NEAR(p->ColorOf(q).a, 0.5f, 1e-4f);
  }
  // The age becomes 0.25 + 0.3 = 0.55 s, past the 0.5 s lifetime.
  e.Step(0.3f);
  EXPECT_EQ(p->particleCount(), 0);
  EXPECT_FALSE(p->IsAlive());
}

TEST_F(UIParticleTest, ItPlaysOnWhileTheGameIsPausedUnlessToldToFollowGameTime) {
  UIParticle* unscaled = Make();
  UIParticle* scaled = Make();
  scaled->useUnscaledTime = false;
  unscaled->Play();
  scaled->Play();
  e.time().timeScale = 0;
  e.Step(0.6f);
  EXPECT_EQ(unscaled->particleCount(), 0);
  EXPECT_EQ(scaled->particleCount(), 12);
}

TEST_F(UIParticleTest, TheSameSeedGivesTheSameBurstAndABadCountNone) {
  UIParticle* a = Make(7);
  UIParticle* b = Make(7);
  a->Play();
  b->Play();
  for (int i = 0; i < a->particleCount(); ++i) {
    EXPECT_EQ(a->particles()[i].velocity.x, b->particles()[i].velocity.x);
    EXPECT_EQ(a->particles()[i].velocity.y, b->particles()[i].velocity.y);
  }
  a->count = -5;
  // Removes the first burst, so the count below comes from the second Play alone.
  a->Clear();
  a->Play();
  EXPECT_EQ(a->particleCount(), 0);
}

}  // namespace
}  // namespace engine
