#include "combat/absorbable.h"

#include <algorithm>
#include <cmath>

#include "combat/game_layers.h"
#include "combat/health.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "engine/engine.h"

namespace game {

ENGINE_DEFINE_CLASS(Absorbable, "Absorbable") {
  c.Field("absorbLayerName", &Absorbable::absorbLayerName);
  c.Field("speedRange", &Absorbable::speedRange);
  c.Field("acceSpeed", &Absorbable::acceSpeed);
  c.Field("useRotateSpeed", &Absorbable::useRotateSpeed);
  c.Field("rotateSpeed", &Absorbable::rotateSpeed);
  c.Field("animator", &Absorbable::animator);
  c.Field("absorbFx", &Absorbable::absorbFx);
  c.Field("addAp", &Absorbable::addAp);
  c.Field("startUnabsorbableTime", &Absorbable::startUnabsorbableTime);
  c.Field("thresholdSpeedOnAbsorbEnd", &Absorbable::thresholdSpeedOnAbsorbEnd);
}

ENGINE_DEFINE_CLASS(AbsorbablePickup, "AbsorbablePickup") {
  c.Field("addNum", &AbsorbablePickup::addNum);
  c.Field("pickUpWeapon", &AbsorbablePickup::pickUpWeapon);
}

using engine::Vector3;

void Absorbable::Awake() {
  absorbLayer = GameLayers::NameToLayer(absorbLayerName);
  if (!animator) animator = gameObject().GetComponentInChildren<engine::Animator>(true);
}

void Absorbable::CheckCapture(engine::Collider2D* other) {
  if (!enabled() || IsAbsorbed() || !other) return;
  if (absorbLayer < 0 || other->gameObject().layer() != absorbLayer) return;
  if (startTimer < startUnabsorbableTime) return;
  absorbObject = other;
  AbsorbedBegin();
}

void Absorbable::Update() {
  CheckAbsorb();
  startTimer += engine().time().deltaTime;
}

void Absorbable::CheckAbsorb() {
  engine::Collider2D* target = absorbObject.get();
  if (!target || startTimer < startUnabsorbableTime) return;
  const float dt = engine().time().deltaTime;
  if (!target->enabled()) currSpeed = std::max(currSpeed, thresholdSpeedOnAbsorbEnd);
  engine::Transform& t = transform();
  const Vector3 d = target->transform().position() - t.position();
  const Vector3 n = d.normalized();
  const float step = currSpeed * dt;
  const float lo = std::min(speedRange.x, speedRange.y), hi = std::max(speedRange.x, speedRange.y);
  if (d.magnitude() <= step) {
    currSpeed = std::clamp(currSpeed + acceSpeed * dt, lo, hi);
    AbsorbedEnd();
    return;
  }
  // Turn (the look only), then move straight at the target.
  if (useRotateSpeed) {
    const float a = MyUtils::SignedAngle(t.up(), n);
    const float turn = rotateSpeed * dt;
    if (std::fabs(a) > turn) {
      t.SetRotation(engine::Quaternion::AngleAxis(a < 0 ? -turn : turn, {0, 0, 1}) * t.rotation());
    } else {
      const float toTarget = std::atan2(-n.x, n.y) * engine::mathf::Rad2Deg;
      t.SetRotation(engine::Quaternion::Euler(0, 0, toTarget));
    }
  } else {
    const float toTarget = std::atan2(-n.x, n.y) * engine::mathf::Rad2Deg;
    t.SetRotation(engine::Quaternion::Euler(0, 0, toTarget));
  }
  t.SetPosition(t.position() + n * step);
  currSpeed = std::clamp(currSpeed + acceSpeed * dt, lo, hi);
}

void Absorbable::AbsorbedBegin() {
  currSpeed = speedRange.x;
  if (engine::Animator* anim = animator.get()) anim->SetTrigger("Absorbed");
  if (SoundManager* sound = SoundManager::Instance()) sound->Play("absorb");
  engine::Collider2D* target = absorbObject.get();
  engine().events().Broadcast<Absorbable*, engine::GameObject*>(MsgType::BeAbsorbedBegin, this,
                                                                target ? &target->gameObject() : nullptr);
}

void Absorbable::AbsorbedEnd() {
  engine::Collider2D* target = absorbObject.get();
  if (engine::GameObject* fx = absorbFx.get(); fx && target)
    SpawnInMisc(*fx, target->transform().position(), &target->transform());
  engine().events().Broadcast<Absorbable*, engine::GameObject*>(MsgType::BeAbsorbedEnd, this,
                                                                target ? &target->gameObject() : nullptr);
  Despawn();
}

// Each spawn starts uncaptured with its own start delay.
void Absorbable::SpawnReset() {
  RecyclableMainbody::SpawnReset();
  absorbObject = nullptr;
  startTimer = 0;
  currSpeed = 0;
}

void Absorbable::AfterDespawned() {
  RecyclableMainbody::AfterDespawned();
  absorbObject = nullptr;
  startTimer = 0;
}

}  // namespace game
