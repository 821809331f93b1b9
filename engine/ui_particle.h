#pragma once
// A burst of dots on a canvas, for UI effects. Play emits `count` particles
// at the rect's pivot, spread over a disc of shapeRadius canvas units, each
// flying off in a random direction at startSpeed canvas units per second for
// startLifetime seconds, startSize canvas units across, drawn in startColor
// times colorOverLifetime at its age times the graphic's own colour (with the
// canvas groups' alpha). Playing again while particles fly adds a new burst.
// The engine's frame advances it, in unscaled time unless useUnscaledTime is
// off; Simulate advances it by hand. It takes no pointer rays by default.
// Random draws come from its own generator (randomSeed; 0: a seed from the
// order bursts first play in this engine), never the game's.
#include <cstdint>
#include <vector>

#include "engine/gradient.h"
#include "engine/math.h"
#include "engine/random.h"
#include "engine/ui.h"

namespace engine {

class UIParticle : public Graphic {
  ENGINE_CLASS(UIParticle, Graphic)
 public:
  UIParticle() { raycastTarget = false; }

  int count = 20;
  float startLifetime = 0.6f;
  float startSpeed = 300;
  float startSize = 16;
  Color startColor = Color::white();
  float shapeRadius = 0;
  Gradient colorOverLifetime;
  bool useUnscaledTime = true;
  bool playOnAwake = false;
  uint32_t randomSeed = 0;

  struct Particle {
    Vector2 position;  // canvas units from the rect's pivot
    Vector2 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
  };

  // Emits one burst.
  void Play();
  // Removes every particle.
  void Clear() { particles_.clear(); }
  void Simulate(float dt) { Advance(dt); }
  bool IsAlive() const { return !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  // Bursts played since the component was made.
  int playCount() const { return plays_; }
  const std::vector<Particle>& particles() const { return particles_; }
  // A particle's colour now, before the canvas groups' alpha.
  Color ColorOf(const Particle& p) const;

  void Awake() override;
  void Update() override;

 private:
  void Advance(float dt);
  std::vector<Particle> particles_;
  Random random_;
  bool seeded_ = false;
  int plays_ = 0;
};

}  // namespace engine
