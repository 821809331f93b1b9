/*
 * Registers the renderer components' fields for reflection and holds the state behind drawing:
 * material lookups, sprite sizes, line points, trails and particles. No pixels are drawn here;
 * other code reads the results through the accessors. Trails change in LateUpdate, after the
 * object has moved, while particle systems change in Update or Simulate, which both end in
 * Advance. Advance ages, moves and removes particles first and then emits new ones through
 * EmitOne, which seeds the generator on first use. Services of the engine supply the clock and the
 * counter for default seeds.
 */
#include "engine/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace engine {

ENGINE_DEFINE_CLASS(Renderer, "Renderer") {
  c.Field("sortingLayerID", &Renderer::sortingLayerID);
  c.Field("sortingOrder", &Renderer::sortingOrder);
  // The name in data differs from the member: it sets the shared material, not the renderer's own
  // copy.
  c.Field("material", &Renderer::sharedMaterial);
}

ENGINE_DEFINE_CLASS(SpriteRenderer, "SpriteRenderer") {
  c.Field("sprite", &SpriteRenderer::sprite);
  c.Field("color", &SpriteRenderer::color);
  c.Field("flipX", &SpriteRenderer::flipX);
  c.Field("flipY", &SpriteRenderer::flipY);
  c.Field("shape", &SpriteRenderer::shape);
  c.Field("size", &SpriteRenderer::size);
  c.Field("points", &SpriteRenderer::points);
}

ENGINE_DEFINE_CLASS(LineRenderer, "LineRenderer") {
  c.Field("positions", &LineRenderer::positions);
  c.Field("startWidth", &LineRenderer::startWidth);
  c.Field("endWidth", &LineRenderer::endWidth);
  c.Field("startColor", &LineRenderer::startColor);
  c.Field("endColor", &LineRenderer::endColor);
  c.Field("loop", &LineRenderer::loop);
  c.Field("useWorldSpace", &LineRenderer::useWorldSpace);
}

// Only settings are listed; the recorded points are runtime state and stay out of reflection.
ENGINE_DEFINE_CLASS(TrailRenderer, "TrailRenderer") {
  c.Field("time", &TrailRenderer::time);
  c.Field("startWidth", &TrailRenderer::startWidth);
  c.Field("endWidth", &TrailRenderer::endWidth);
  c.Field("colorGradient", &TrailRenderer::colorGradient);
  c.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
  c.Field("emitting", &TrailRenderer::emitting);
}

ENGINE_DEFINE_CLASS(ParticleBurst, "ParticleBurst") {
  c.Field("time", &ParticleBurst::time);
  c.Field("count", &ParticleBurst::count);
}

// The live particles, the cycle clock and the generator are not listed, only what configures them.
ENGINE_DEFINE_CLASS(ParticleSystem, "ParticleSystem") {
  c.Field("duration", &ParticleSystem::duration);
  c.Field("looping", &ParticleSystem::looping);
  c.Field("playOnAwake", &ParticleSystem::playOnAwake);
  c.Field("startLifetime", &ParticleSystem::startLifetime);
  c.Field("startSpeed", &ParticleSystem::startSpeed);
  c.Field("startSize", &ParticleSystem::startSize);
  c.Field("startColor", &ParticleSystem::startColor);
  c.Field("rateOverTime", &ParticleSystem::rateOverTime);
  c.Field("bursts", &ParticleSystem::bursts);
  c.Field("maxParticles", &ParticleSystem::maxParticles);
  c.Field("shapeRadius", &ParticleSystem::shapeRadius);
  c.Field("colorOverLifetime", &ParticleSystem::colorOverLifetime);
  c.Field("useUnscaledTime", &ParticleSystem::useUnscaledTime);
  c.Field("randomSeed", &ParticleSystem::randomSeed);
}

// --- Renderer ---

Material* Renderer::material() {
  // The copy counts only while it is still the shared material. Once other code assigns another
  // one, the next call copies that instead.
  if (instance_ && sharedMaterial.get() == instance_.get()) return instance_.get();
  auto made = sharedMaterial ? sharedMaterial->Instantiate() : std::make_unique<Material>();
  if (!sharedMaterial) made->SetName(gameObject().name() + " (Instance)");
  instance_ = std::move(made);  // a former copy goes: nothing draws with it any more
  // Drawing reads sharedMaterial alone, so it must point at the new copy before the caller changes
  // anything.
  sharedMaterial = instance_.get();
  return instance_.get();
}

float Renderer::DrawFloat(std::string_view name, float fallback) const {
  // A value found in the block wins even if it is 0; only a missing name falls through to the
  // material.
  if (const float* v = block_.floatValues.Find(name)) return *v;
  if (const Material* m = sharedMaterial.get())
    if (const float* v = m->floatValues.Find(name)) return *v;
  return fallback;
}

Color Renderer::DrawColor(std::string_view name, Color fallback) const {
  if (const Color* v = block_.colorValues.Find(name)) return *v;
  if (const Material* m = sharedMaterial.get())
    if (const Color* v = m->colorValues.Find(name)) return *v;
  return fallback;
}

Color Renderer::ApplyFill(Color c) const {
  // Cheap way out for the common renderer with neither overrides nor a material.
  if (block_.isEmpty() && !sharedMaterial) return c;
  float phase = mathf::Clamp01(DrawFloat("_FillPhase", 0));
  if (phase <= 0) return c;
  Color fill = DrawColor("_FillColor", Color::white());
  // Alpha stays the colour's own, so a flash keeps the sprite's outline. Red 0.2 filled towards 1
  // at phase 0.5 gives 0.6.
  return {mathf::LerpUnclamped(c.r, fill.r, phase), mathf::LerpUnclamped(c.g, fill.g, phase),
          mathf::LerpUnclamped(c.b, fill.b, phase), c.a};
}

// --- SpriteRenderer ---

Vector2 SpriteRenderer::DrawSize(Vector2 imageSize) const {
  const Sprite* s = sprite.get();
  if (!s) return size;
  // Guards the division below: a scale of zero or less counts as 100 pixels per unit.
  float ppu = s->pixelsPerUnit > 0 ? s->pixelsPerUnit : 100;
  Vector2 px(s->rect.z, s->rect.w);
  // One empty side discards the whole rectangle in favour of the picture's size. A 64 by 32
  // rectangle at 32 pixels per unit gives 2 by 1 units.
  if (px.x <= 0 || px.y <= 0) px = imageSize;
  if (px.x <= 0 || px.y <= 0) return size;
  return {px.x / ppu, px.y / ppu};
}

// --- LineRenderer ---

void LineRenderer::SetPositionCount(int count) { positions.resize(static_cast<size_t>(std::max(0, count))); }

void LineRenderer::SetPosition(int index, Vector3 position) {
  if (index >= 0 && index < positionCount()) positions[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
  return index >= 0 && index < positionCount() ? positions[static_cast<size_t>(index)] : Vector3{};
}

void LineRenderer::SetPositions(std::span<const Vector3> points) { positions.assign(points.begin(), points.end()); }

std::vector<Vector3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions;
  std::vector<Vector3> out;
  out.reserve(positions.size());
  for (const Vector3& p : positions) out.push_back(transform().TransformPoint(p));
  return out;
}

// --- TrailRenderer ---

Vector3 TrailRenderer::GetPosition(int index) const {
  return index >= 0 && index < positionCount() ? points_[static_cast<size_t>(index)].position : Vector3{};
}

int TrailRenderer::GetPositions(std::span<Vector3> out) const {
  // A short span receives the oldest points and misses the newest, the ones nearest the object.
  size_t n = std::min(out.size(), points_.size());
  for (size_t i = 0; i < n; ++i) out[i] = points_[i].position;
  return static_cast<int>(n);
}

// Stamped with the current clock and put at the end, which keeps the points in time order as
// Expire needs.
void TrailRenderer::AddPosition(Vector3 position) { points_.push_back({position, engine().time().time}); }

void TrailRenderer::Expire(double now) {
  // Points are in time order, so the scan stops at the first one young enough. With time 5 at
  // clock 6.5, points from 0 and 1 go and one from 4 stays; an age of exactly 5 stays too.
  size_t old = 0;
  while (old < points_.size() && static_cast<float>(now - points_[old].time) > time) ++old;
  if (old) points_.erase(points_.begin(), points_.begin() + static_cast<long>(old));
}

void TrailRenderer::LateUpdate() {
  const double now = engine().time().time;
  // Runs before the emitting check, so a trail that no longer emits still fades away.
  Expire(now);
  if (!emitting) return;
  Vector3 at = transform().position();
  // Distance is taken from the last recorded point, not the last frame, so slow movement adds up:
  // at 0.04 a frame and a minimum of 0.1, the third frame records. An empty trail records at once,
  // even when the object stands still.
  if (points_.empty() || (at - points_.back().position).magnitude() >= minVertexDistance)
    points_.push_back({at, now});
}

// --- ParticleSystem ---

namespace {
// Seeds for systems that ask for none, in the order they first play.
struct ParticleSeeds {
  // Starts at 1 because a product with 0 would give seed 0.
  uint32_t next = 1;
};

// Room for as many particles as a cycle keeps alive at once, so the store is
// sized once rather than grown particle by particle.
size_t ExpectedParticles(const ParticleSystem& ps) {
  // The defaults give 1 + 10 * 5 = 51, and a burst of 30 makes it 81. The sum is a double and is
  // capped by maxParticles before the cast, so extreme settings cannot overflow it. It only sizes
  // the reservation; the vector can still grow.
  double expected = 1;
  if (ps.rateOverTime > 0 && ps.startLifetime > 0) expected += std::ceil(double(ps.rateOverTime) * ps.startLifetime);
  for (const ParticleBurst& b : ps.bursts) expected += std::max(0, b.count);
  return static_cast<size_t>(std::min(expected, double(std::max(1, ps.maxParticles))));
}
}  // namespace

template <class F>
void ParticleSystem::ForSystems(bool withChildren, F f) {
  if (!withChildren) {
    f(*this);
    return;
  }
  for (ParticleSystem* ps : gameObject().GetComponentsInChildren<ParticleSystem>(true)) f(*ps);
}

void ParticleSystem::Seed() {
  // Seeding happens once, so changing randomSeed after the first particle has no effect.
  if (seeded_) return;
  seeded_ = true;
  uint32_t seed = randomSeed;
  // The multiplier is odd, so different counter values give different 32-bit seeds while spreading
  // neighbours far apart.
  if (seed == 0) seed = engine().Service<ParticleSeeds>().next++ * 0x9e3779b9u;
  random_.InitState(seed);
}

void ParticleSystem::Play(bool withChildren) {
  ForSystems(withChildren, [](ParticleSystem& ps) {
    // A system that is already playing keeps its place in the cycle and its saved fraction of a
    // particle.
    if (!ps.playing_) {
      ps.time_ = 0;
      ps.emitCarry_ = 0;
    }
    ps.playing_ = true;
    ps.emitting_ = true;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForSystems(withChildren, [behavior](ParticleSystem& ps) {
    // Particles left behind go on moving and ageing, because Update calls Advance whether or not
    // the system plays.
    ps.playing_ = false;
    ps.emitting_ = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps.particles_.clear();
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSystems(withChildren, [](ParticleSystem& ps) { ps.particles_.clear(); });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
  ForSystems(withChildren, [t, restart](ParticleSystem& ps) {
    if (restart) {
      ps.particles_.clear();
      // Makes Play see a stopped system and so reset the cycle clock and the carry.
      ps.playing_ = false;
      // Passes false because ForSystems already visits the children, each of which restarts
      // itself.
      ps.Play(false);
    }
    ps.Advance(t);
  });
}

void ParticleSystem::Emit(int count) {
  // EmitOne checks maxParticles each time, so whatever exceeds the room left is dropped, not kept
  // for later.
  for (int i = 0; i < count; ++i) EmitOne();
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (playing_ || !particles_.empty()) return true;
  if (!withChildren) return false;
  for (ParticleSystem* ps : gameObject().GetComponentsInChildren<ParticleSystem>(true))
    if (ps != this && (ps->playing_ || !ps->particles_.empty())) return true;
  return false;
}

void ParticleSystem::OnEnable() {
  // What the first particle needs (the seed counter, the store) is made as
  // the system is first enabled, mostly in the frame its object is made,
  // not in a later frame that would otherwise allocate nothing.
  if (randomSeed == 0 && !seeded_) engine().Service<ParticleSeeds>();
  if (particles_.capacity() == 0) particles_.reserve(ExpectedParticles(*this));
  // A system that is already playing is not started again when enabled.
  if (playOnAwake && !playing_) Play(false);
}

void ParticleSystem::Update() {
  const Time& t = engine().time();
  Advance(useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

void ParticleSystem::EmitOne() {
  // A negative maximum counts as 0, so nothing is emitted.
  if (static_cast<int>(particles_.size()) >= std::max(0, maxParticles)) return;
  Seed();  // on the first particle, so a seed set after the system was made counts
  if (particles_.capacity() == 0) particles_.reserve(ExpectedParticles(*this));
  Particle p;
  // The order of the draws, angle first and then offset, decides what a fixed seed produces. The
  // offset is drawn even for radius 0, so changing the radius does not shift the sequence.
  float angle = random_.Range(0.f, 2 * mathf::PI);
  Vector3 dir(std::cos(angle), std::sin(angle), 0);
  Vector2 offset = random_.InsideUnitCircle() * shapeRadius;
  p.position = transform().position() + Vector3(offset.x, offset.y, 0);
  p.velocity = dir * startSpeed;
  // Start values are copied into the particle, so later changes to the settings affect new
  // particles only.
  p.lifetime = startLifetime;
  p.size = startSize;
  p.color = startColor;
  particles_.push_back(p);
}

void ParticleSystem::Advance(float dt) {
  // Written as a negated test so NaN is refused along with zero and negative steps; a paused frame
  // changes nothing.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // Particles that live on move; the dead go.
  for (Particle& p : particles_) {
    p.age += dt;
    p.position = p.position + p.velocity * dt;
  }
  // A particle goes when its age reaches its lifetime. Those emitted further down start at age 0
  // and first move in the next step.
  std::erase_if(particles_, [](const Particle& p) { return !(p.age < p.lifetime); });
  if (!emitting_) {
    if (!looping && particles_.empty()) playing_ = false;
    return;
  }
  // A duration of zero or less means no cycle end: the step is one pass and the clock runs on.
  const float cycle = duration > 0 ? duration : 0;
  float remaining = dt;
  // One pass per cycle the step crosses, bursts included in [from, to).
  for (int guard = 0; remaining > 0 && guard < 1000; ++guard) {
    float from = time_;
    // Stops at the cycle's end. With duration 5, clock 4.5 and a step of 1, the passes are 4.5 to
    // 5 and then 0 to 0.5, so a burst at 0 fires again.
    float to = cycle > 0 ? std::min(cycle, from + remaining) : from + remaining;
    float span = to - from;
    if (!(span > 0)) break;
    // Fractions carry over between steps: rate 10 with steps of 0.02 adds 0.2 each time and yields
    // one particle every fifth step.
    emitCarry_ += rateOverTime > 0 ? rateOverTime * span : 0;
    // A hair of slack, so float rounding of the steps loses no particle.
    int n = static_cast<int>(std::floor(emitCarry_ + 1e-4f));
    // The slack can leave the carry a touch below zero, which the next steps make up.
    emitCarry_ -= static_cast<float>(n);
    // The half-open range fires a burst on a step's boundary once, in the later step. With a
    // positive duration, a burst timed at its end or later does not fire.
    for (const ParticleBurst& b : bursts)
      if (b.time >= from && b.time < to) n += std::max(0, b.count);
    for (int i = 0; i < n; ++i) EmitOne();
    remaining -= span;
    time_ = to;
    if (cycle > 0 && time_ >= cycle) {
      if (looping) {
        time_ = 0;
      } else {
        emitting_ = false;
        break;
      }
    }
    if (cycle <= 0) break;
  }
  // Checked again so a single cycle that leaves no particles stops playing in this same step.
  if (!emitting_ && !looping && particles_.empty()) playing_ = false;
}

}  // namespace engine
