/*
 * Simulates the chain with position-based steps: a bone's speed is not stored but is the
 * difference between its current and previous position. bones_ and particles_ match index by index
 * and are filled together by Build, which takes the pose at that moment as the rest pose. Entry
 * points rebuild first when the chain is stale.
 */
#include "engine/rope.h"

#include <algorithm>

#include "engine/engine.h"

namespace engine {

ENGINE_DEFINE_CLASS(BonePhysics, "BonePhysics") {
  c.Field("root", &BonePhysics::root);
  c.Field("damping", &BonePhysics::damping);
  c.Field("elasticity", &BonePhysics::elasticity);
  c.Field("gravity", &BonePhysics::gravity);
}

Transform* BonePhysics::RootTransform() const {
  GameObject* start = root.get();
  return start ? &start->transform() : &transform();
}

// Just the root is compared, so children added or removed further down do not cause a rebuild.
bool BonePhysics::Stale() const { return !built_ || bones_.empty() || bones_[0] != RootTransform(); }

const std::vector<Transform*>& BonePhysics::Bones() {
  if (Stale()) Build();
  return bones_;
}

void BonePhysics::Build() {
  built_ = true;
  bones_.clear();
  particles_.clear();
  for (Transform* t = RootTransform(); t; t = t->childCount() > 0 ? t->GetChild(0) : nullptr) {
    bones_.push_back(t);
    const Vector3 p = t->position();
    particles_.push_back({t->localPosition(), p, p});
  }
}

void BonePhysics::ResetBones() {
  if (Stale()) {
    Build();
    return;
  }
  // Goes from the root down, so each world position is read after the bones above are back at
  // rest. Equal position and previous mean no motion.
  for (size_t i = 0; i < bones_.size(); ++i) {
    if (i > 0) bones_[i]->SetLocalPosition(particles_[i].restLocal);
    particles_[i].position = particles_[i].previous = bones_[i]->position();
  }
}

void BonePhysics::Simulate(float dt) {
  if (Stale()) Build();
  if (bones_.empty() || !(dt > 0)) return;
  const float keep = 1.0f - std::clamp(damping, 0.0f, 1.0f);
  const float pull = std::clamp(elasticity, 0.0f, 1.0f);
  const Vector3 fall = gravity * (dt * dt);
  particles_[0].previous = particles_[0].position;
  particles_[0].position = bones_[0]->position();
  for (size_t i = 1; i < bones_.size(); ++i) {
    Particle& p = particles_[i];
    Transform* parent = bones_[i - 1];
    const Vector3 motion = (p.position - p.previous) * keep;
    p.previous = p.position;
    p.position = p.position + motion + fall;
    // The parent has already been moved in this step, so the order from root to tip matters.
    const Vector3 anchor = parent->position();
    const Vector3 rest = parent->TransformPoint(p.restLocal);
    p.position = p.position + (rest - p.position) * pull;
    // Measured in world space: at a length of 2 and a distance of 4 the offset is halved.
    const float length = (rest - anchor).magnitude();
    const Vector3 offset = p.position - anchor;
    const float distance = offset.magnitude();
    if (distance > 1e-6f)
      p.position = anchor + offset * (length / distance);
    else
      p.position = rest;
    bones_[i]->SetPosition(p.position);
  }
}

void BonePhysics::Awake() { Build(); }

void BonePhysics::OnEnable() { ResetBones(); }

void BonePhysics::LateUpdate() { Simulate(engine().time().deltaTime); }

}  // namespace engine
