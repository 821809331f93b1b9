/*
 * Keeps a list of live particles that bursts add to and time empties. Play draws each one's start
 * from random_; Advance, fed by Update or Simulate, moves and ages them and drops the expired.
 * Colour is not stored but worked out from age in ColorOf.
 */
#include "engine/ui_particle.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace engine {

ENGINE_DEFINE_CLASS(UIParticle, "UIParticle") {
  c.Field("count", &UIParticle::count);
  c.Field("startLifetime", &UIParticle::startLifetime);
  c.Field("startSpeed", &UIParticle::startSpeed);
  c.Field("startSize", &UIParticle::startSize);
  c.Field("startColor", &UIParticle::startColor);
  c.Field("shapeRadius", &UIParticle::shapeRadius);
  c.Field("colorOverLifetime", &UIParticle::colorOverLifetime);
  c.Field("useUnscaledTime", &UIParticle::useUnscaledTime);
  c.Field("playOnAwake", &UIParticle::playOnAwake);
  c.Field("randomSeed", &UIParticle::randomSeed);
}

namespace {
// Seeds for bursts that ask for none, in the order they first play.
struct UIParticleSeeds {
  uint32_t next = 1;
};
// More than any burst a designer means; a bad cell cannot fill the memory.
constexpr int kMaxParticles = 10000;
}  // namespace

void UIParticle::Awake() {
  if (playOnAwake) Play();
}

void UIParticle::Play() {
  // Seeding happens once, at the first Play, so a randomSeed set later has no effect and further
  // bursts continue the same sequence.
  if (!seeded_) {
    seeded_ = true;
    uint32_t seed = randomSeed;
    if (seed == 0) seed = engine().Service<UIParticleSeeds>().next++ * 0x9e3779b9u;
    random_.InitState(seed);
  }
  ++plays_;
  // The cap covers all live particles: with 9990 flying, a count of 20 emits 10. The inner min
  // keeps the upper bound from going below 0, which std::clamp requires.
  const int n = std::clamp(count, 0, kMaxParticles - std::min(kMaxParticles, particleCount()));
  for (int i = 0; i < n; ++i) {
    Particle p;
    const float angle = random_.Range(0.f, 2 * mathf::PI);
    p.position = random_.InsideUnitCircle() * shapeRadius;
    p.velocity = Vector2(std::cos(angle), std::sin(angle)) * startSpeed;
    p.lifetime = startLifetime;
    p.size = startSize;
    particles_.push_back(p);
  }
}

Color UIParticle::ColorOf(const Particle& p) const {
  const float u = p.lifetime > 0 ? p.age / p.lifetime : 1;
  return color * startColor * colorOverLifetime.Evaluate(u);
}

void UIParticle::Update() {
  const Time& t = engine().time();
  Advance(useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

void UIParticle::Advance(float dt) {
  // Written as a negation so that NaN is refused too.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (Particle& p : particles_) {
    p.age += dt;
    p.position = p.position + p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return !(p.age < p.lifetime); });
}

}  // namespace engine
