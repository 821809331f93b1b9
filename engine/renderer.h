#pragma once
// Renderer components: plain data that the game sets and the window backend
// draws through the main camera. Headless they hold their state and run
// their simulations (trails record, particles move) exactly as with a window.
//
// Drawing order: lower sortingLayerID first, then lower sortingOrder; equal
// keys in the order the objects were created (components in their order on
// the object). Later drawn is on top. Only enabled renderers on active
// objects draw.
//
// Materials: sharedMaterial is the material the renderer draws with (in data
// "material"); material() gives the renderer its own copy on first use and
// draws with that from then on, so changes to it reach this renderer only. A
// property block overrides the material's values for this renderer. Drawing
// reads two values: "_FillColor" (a colour, default white) and "_FillPhase"
// (0..1, default 0): the drawn colour is blended towards the fill colour by
// the phase, which is how sprites flash.
#include <memory>
#include <span>
#include <vector>

#include "engine/game_object.h"
#include "engine/gradient.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/sprite.h"

namespace engine {

class Renderer : public Component {
  ENGINE_CLASS(Renderer, Component)
 public:
  int sortingLayerID = 0;  // drawn in increasing order of layer, then order
  int sortingOrder = 0;
  Ref<Material> sharedMaterial;

  // The renderer's own material: made on first use as a copy of the shared
  // one (or an empty one) and set as the shared material; later calls give
  // the same copy while it stays the shared material.
  Material* material();

  void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
  void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
  bool HasPropertyBlock() const { return !block_.isEmpty(); }
  const MaterialPropertyBlock& propertyBlock() const { return block_; }

  // The value drawing sees: the property block's, else the material's, else
  // the fallback.
  float DrawFloat(std::string_view name, float fallback) const;
  Color DrawColor(std::string_view name, Color fallback) const;
  // A colour after the material's fill ("_FillColor" by "_FillPhase").
  Color ApplyFill(Color c) const;

 private:
  std::unique_ptr<Material> instance_;
  MaterialPropertyBlock block_;
};

// What a sprite renderer without a sprite draws.
enum class SpriteShape : int { Box = 0, Circle = 1, Polygon = 2 };

// A sprite (its picture, or a rectangle of the sprite's colour when it has
// none) or, without a sprite, a coloured shape: a box or an ellipse of
// `size` centred on the object, or a polygon of `points` (local units,
// scaled by `size`). Flips mirror about the object's origin.
class SpriteRenderer : public Renderer {
  ENGINE_CLASS(SpriteRenderer, Renderer)
 public:
  Ref<Sprite> sprite;
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;
  SpriteShape shape = SpriteShape::Box;
  Vector2 size{1, 1};
  std::vector<Vector2> points;

  // The sprite's size in local units (its rectangle over its pixels per
  // unit; a sprite without rectangle or image takes `size`), or `size`.
  // imageSize is the picture's pixel size when known (a zero rectangle
  // means the whole picture).
  Vector2 DrawSize(Vector2 imageSize = {}) const;
};

// A polyline through `positions` (world space, or the object's own space
// when useWorldSpace is false); widths and colours run from the start to the
// end along the line's length; loop closes it.
class LineRenderer : public Renderer {
  ENGINE_CLASS(LineRenderer, Renderer)
 public:
  std::vector<Vector3> positions;
  float startWidth = 1;
  float endWidth = 1;
  Color startColor = Color::white();
  Color endColor = Color::white();
  bool loop = false;
  bool useWorldSpace = true;

  int positionCount() const { return static_cast<int>(positions.size()); }
  // Keeps the first points; new ones are at the origin.
  void SetPositionCount(int count);
  // Out of range: ignored.
  void SetPosition(int index, Vector3 position);
  // Out of range: the origin.
  Vector3 GetPosition(int index) const;
  // Replaces every point.
  void SetPositions(std::span<const Vector3> points);
  // The points in world space.
  std::vector<Vector3> WorldPositions() const;
};

// A trail behind a moving object. After the frame's late updates it records
// the object's position when that is at least minVertexDistance from the
// last point it recorded, and drops points older than `time` seconds of the
// game clock (scaled time), so a paused game freezes its trails. Points are
// kept oldest first; while emitting, the drawn line ends at the object. Width
// and colour go from the head (start, time 0 of the gradient) to the tail
// (end, time 1) by the points' age.
class TrailRenderer : public Renderer {
  ENGINE_CLASS(TrailRenderer, Renderer)
 public:
  float time = 5;
  float startWidth = 1;
  float endWidth = 1;
  Gradient colorGradient;
  float minVertexDistance = 0.1f;
  bool emitting = true;

  struct Point {
    Vector3 position;
    double time = 0;  // the game clock when it was recorded
  };

  void Clear() { points_.clear(); }
  int positionCount() const { return static_cast<int>(points_.size()); }
  // Out of range: the origin.
  Vector3 GetPosition(int index) const;
  // Copies up to out.size() points, oldest first; returns how many.
  int GetPositions(std::span<Vector3> out) const;
  // Adds a point now, whatever the distance.
  void AddPosition(Vector3 position);
  const std::vector<Point>& points() const { return points_; }

  void LateUpdate() override;

 private:
  void Expire(double now);
  std::vector<Point> points_;
};

struct ParticleBurst : Reflectable {
  ENGINE_CLASS(ParticleBurst, Reflectable)
  ParticleBurst() = default;
  ParticleBurst(float time, int count) : time(time), count(count) {}
  float time = 0;  // seconds into the cycle
  int count = 30;
};

enum class ParticleSystemStopBehavior : int { StopEmittingAndClear = 0, StopEmitting = 1 };

// Particles as dots: emitted at rateOverTime per second and in bursts from a
// disc of shapeRadius around the object, each flying in a random direction of
// the xy plane at startSpeed, in world space, for startLifetime seconds, with
// startSize (world units across) and startColor times colorOverLifetime at
// its age. A cycle lasts `duration` seconds and repeats when looping; a
// system that does not loop stops emitting after one cycle and stops playing
// once its last particle is gone. The engine's frame advances it by the
// scaled frame time (unscaled with useUnscaledTime); Simulate advances it
// by hand. Random draws come from its own generator (randomSeed; 0: a seed
// from the order systems first emit in this engine), never the game's.
class ParticleSystem : public Renderer {
  ENGINE_CLASS(ParticleSystem, Renderer)
 public:
  float duration = 5;
  bool looping = true;
  bool playOnAwake = true;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor = Color::white();
  float rateOverTime = 10;
  std::vector<ParticleBurst> bursts;
  int maxParticles = 1000;
  float shapeRadius = 0;
  Gradient colorOverLifetime;
  bool useUnscaledTime = false;
  uint32_t randomSeed = 0;

  struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color = Color::white();
  };

  // Starts (or goes on) emitting; a stopped system starts a new cycle.
  void Play(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  // Removes every particle.
  void Clear(bool withChildren = true);
  // Advances by t seconds; with restart, first clears and starts playing
  // from the beginning of a cycle.
  void Simulate(float t, bool withChildren = true, bool restart = true);
  // Emits count particles at once.
  void Emit(int count);

  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  // Seconds into the current cycle.
  float time() const { return time_; }
  // Playing or with particles left (children too when asked).
  bool IsAlive(bool withChildren = true) const;
  const std::vector<Particle>& particles() const { return particles_; }

  void OnEnable() override;
  void Update() override;

 private:
  template <class F>
  void ForSystems(bool withChildren, F f);
  void Advance(float dt);
  void EmitOne();
  void Seed();

  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float time_ = 0;
  float emitCarry_ = 0;
  Random random_;
  bool seeded_ = false;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::SpriteShape, {"Box", 0}, {"Circle", 1}, {"Polygon", 2})
ENGINE_ENUM_NAMES(engine::ParticleSystemStopBehavior, {"StopEmittingAndClear", 0}, {"StopEmitting", 1})
