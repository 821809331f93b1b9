/*
 * Pulls captured objects into the collider that caught them and drains containers piece by piece
 * into the same kind of collider. Trigger contacts go through CheckCapture, which stores the
 * collider and calls AbsorbedBegin; Update then moves the object until AbsorbedEnd reports the
 * arrival and despawns it. absorbObject ties these steps together: it has to be set before
 * AbsorbedBegin and read before the despawn clears it. Containers skip the contact check and start
 * the flight of what they release themselves. The pickup and sheep classes hook into these steps
 * to stop behaviour trees, add capture conditions and replace the despawn.
 */
#include "combat/absorbable.h"

#include <algorithm>
#include <cmath>

#include "combat/game_layers.h"
#include "combat/health.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "enemies/sheep_controller.h"
#include "enemies/sheep_minion_controller.h"
#include "enemies/behavior_tree_component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "run/mini_task_manager.h"

namespace game {

// Configuration is registered here; currSpeed, absorbLayer, absorbObject and startTimer are left
// out because Awake, the spawn reset and the capture set them at run time.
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
  c.Field("bts", &AbsorbablePickup::bts);
  c.Field("pickUpWeapon", &AbsorbablePickup::pickUpWeapon);
}

ENGINE_DEFINE_CLASS(AbsorbableSheep, "AbsorbableSheep") { c.Field("sheep", &AbsorbableSheep::sheep); }

ENGINE_DEFINE_CLASS(AbsorbInfo, "AbsorbInfo") {
  c.Field("duration", &AbsorbInfo::duration);
  c.Field("position", &AbsorbInfo::position);
}

ENGINE_DEFINE_CLASS(AbsorbableContainer, "AbsorbableContainer") {
  c.Field("absorbLayerName", &AbsorbableContainer::absorbLayerName);
  c.Field("animator", &AbsorbableContainer::animator);
  c.Field("absorbable", &AbsorbableContainer::absorbable);
  c.Field("spriteRoot", &AbsorbableContainer::spriteRoot);
  c.Field("absorbInfos", &AbsorbableContainer::absorbInfos);
  c.Field("absorbableText", &AbsorbableContainer::absorbableText);
}

using engine::Vector3;

void Absorbable::Awake() {
  // The name is resolved once, so changing absorbLayerName later has no effect. An unknown name
  // leaves a negative index, which blocks capture by contact.
  absorbLayer = GameLayers::NameToLayer(absorbLayerName);
  if (!animator) animator = gameObject().GetComponentInChildren<engine::Animator>(true);
}

void Absorbable::CheckCapture(engine::Collider2D* other) {
  if (!enabled() || IsAbsorbed() || !other) return;
  if (absorbLayer < 0 || other->gameObject().layer() != absorbLayer) return;
  // A contact that comes too early is not lost: the stay callback repeats this check until the
  // delay has passed.
  if (startTimer < startUnabsorbableTime) return;
  absorbObject = other;
  AbsorbedBegin();
}

void Absorbable::Update() {
  // Homing runs before the clock advances, so the start delay is compared with the time up to the
  // previous frame.
  CheckAbsorb();
  startTimer += engine().time().deltaTime;
}

void Absorbable::CheckAbsorb() {
  engine::Collider2D* target = absorbObject.get();
  if (!target || startTimer < startUnabsorbableTime) return;
  const float dt = engine().time().deltaTime;
  // Repeated each frame, because the clamp further down can bring the speed back under the
  // threshold when speedRange ends below it.
  if (!target->enabled()) currSpeed = std::max(currSpeed, thresholdSpeedOnAbsorbEnd);
  engine::Transform& t = transform();
  const Vector3 d = target->transform().position() - t.position();
  const Vector3 n = d.normalized();
  // The step uses the speed from before this frame's growth. With speed 8, acceSpeed 50 and dt
  // 0.02 the object moves 0.16, then the speed becomes 9 and the next step is 0.18.
  const float step = currSpeed * dt;
  // std::clamp needs its lower bound first, so the two ends are sorted in case speedRange is
  // configured the other way round.
  const float lo = std::min(speedRange.x, speedRange.y), hi = std::max(speedRange.x, speedRange.y);
  // Arrival is tested before moving, so the object cannot overshoot and swing back. It also covers
  // a distance of zero, where there is no direction to fly in.
  if (d.magnitude() <= step) {
    currSpeed = std::clamp(currSpeed + acceSpeed * dt, lo, hi);
    AbsorbedEnd();
    return;
  }
  // Turn (the look only), then move straight at the target.
  if (useRotateSpeed) {
    // The sign of the angle picks the shorter way round. At 180 degrees per second and dt 0.02 the
    // object turns 3.6 degrees a frame; once less than that is left it takes the exact angle,
    // which avoids jitter around the target direction.
    const float a = MyUtils::SignedAngle(t.up(), n);
    const float turn = rotateSpeed * dt;
    if (std::fabs(a) > turn) {
      t.SetRotation(engine::Quaternion::AngleAxis(a < 0 ? -turn : turn, {0, 0, 1}) * t.rotation());
    } else {
      // A z rotation of r points the up axis along (-sin r, cos r), hence the negated x: a target
      // to the left, n = (-1, 0), gives 90 degrees, one to the right gives -90.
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
  // Callers set absorbObject first; otherwise the message goes out with a null object.
  engine::Collider2D* target = absorbObject.get();
  engine().events().Broadcast<Absorbable*, engine::GameObject*>(MsgType::BeAbsorbedBegin, this,
                                                                target ? &target->gameObject() : nullptr);
}

void Absorbable::AbsorbedEnd() {
  engine::Collider2D* target = absorbObject.get();
  if (engine::GameObject* fx = absorbFx.get(); fx && target)
    SpawnInMisc(*fx, target->transform().position(), &target->transform());
  // Sent before the despawn so that listeners still see a captured object.
  engine().events().Broadcast<Absorbable*, engine::GameObject*>(MsgType::BeAbsorbedEnd, this,
                                                                target ? &target->gameObject() : nullptr);
  // A virtual call: AbsorbableSheep replaces it to leave through the sheep's own despawn.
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

// --- Containers ---

float AbsorbableContainer::currAmount() const {
  if (absorbInfos.empty()) return 0;
  // The casts prevent integer division. With 4 parts and 1 released the result is 0.75.
  return 1.0f - static_cast<float>(currAbsorbIndex) / static_cast<float>(absorbInfos.size());
}

void AbsorbableContainer::Awake() {
  absorbLayer = GameLayers::NameToLayer(absorbLayerName);
  if (!animator) animator = gameObject().GetComponentInChildren<engine::Animator>(true);
  if (!spriteRoot) {
    engine::Transform* child = transform().Find("SpriteRoot");
    spriteRoot = child ? &child->gameObject() : &gameObject();
  }
}

engine::Transform& AbsorbableContainer::SpriteTransform() {
  engine::GameObject* root = spriteRoot.get();
  return root ? root->transform() : transform();
}

void AbsorbableContainer::SpawnReset() {
  RecyclableMainbody::SpawnReset();
  currAbsorbIndex = 0;
  timer = 0;
  // Undoes the shrinking from an earlier life of a pooled container.
  SpriteTransform().SetLocalScale({1, 1, 1});
  if (absorbableText) StartCoroutine(ShowHintRoutine());
}

// The hint shows once the mini-task panel exists, and only while its task
// is not completed.
engine::Routine AbsorbableContainer::ShowHintRoutine() {
  while (!MiniTaskManager::Instance()) co_await engine::NextFrame{};
  // Decided once per spawn: a task completed later does not hide the hint from here.
  if (engine::GameObject* hint = absorbableText.get()) hint->SetActive(!MiniTaskManager::Instance()->IsCompleted());
}

bool AbsorbableContainer::OnAbsorbLayer(const engine::Collider2D* other) const {
  return other && absorbLayer >= 0 && other->gameObject().layer() == absorbLayer;
}

void AbsorbableContainer::OnTriggerStay2D(engine::Collider2D* other) {
  if (!enabled() || !OnAbsorbLayer(other)) return;
  engine::Collider2D* field = other;
  engine::GameObject* fieldObject = &field->gameObject();
  timer += engine().time().fixedDeltaTime;
  // One physics step can release several parts. With 0.02 on the timer and durations of 0.005 and
  // 0.01, both go and 0.005 stays for the next part.
  while (currAbsorbIndex < static_cast<int32_t>(absorbInfos.size()) &&
         timer >= absorbInfos[static_cast<size_t>(currAbsorbIndex)].duration) {
    const AbsorbInfo& part = absorbInfos[static_cast<size_t>(currAbsorbIndex)];
    if (engine::GameObject* prefab = absorbable.get()) {
      engine::GameObject* released = SpawnInMisc(*prefab, transform().position() + part.position);
      if (auto* item = released ? released->GetComponent<Absorbable>() : nullptr) {
        // The collider is set after the spawn, since SpawnReset clears it, and before
        // AbsorbedBegin, which broadcasts it.
        item->AbsorbObject(field);
        item->AbsorbedBegin();
      } else if (released) {
        engine::LogError("the part \"" + prefab->name() + "\" of the container \"" + gameObject().name() +
                         "\" is not absorbable");
      }
    } else {
      engine::LogError("the container \"" + gameObject().name() + "\" has no absorbable to release");
    }
    // Runs even when nothing could be released, so a misconfigured part is used up and the loop
    // still ends. Subtracting instead of zeroing carries the surplus time to the next part.
    timer -= part.duration;
    ++currAbsorbIndex;
    // The index has already moved on, so this part counts as gone. The square root makes the
    // sprite's area, not its width, follow the remaining amount: 3 of 4 parts left gives 0.9 *
    // sqrt(0.75), about 0.78, after a punch to about 1.17. The last part gives 0.
    const float size = 0.9f * std::sqrt(currAmount());
    engine::Transform& sprite = SpriteTransform();
    scaleTween = engine::tweens::NewSequence();
    scaleTween.Append(engine::tweens::Scale(sprite, size * 1.5f, 0.05f));
    scaleTween.Append(engine::tweens::Scale(sprite, size, 0.05f));
    engine().events().Broadcast<AbsorbableContainer*, engine::GameObject*>(kPartMessage, this, fieldObject);
  }
  // Tested outside the loop so that a container without parts also gets here.
  if (currAbsorbIndex >= static_cast<int32_t>(absorbInfos.size())) {
    // A tween left running would go on scaling a sprite that SpawnReset has put back to full size.
    if (scaleTween.IsPlaying()) scaleTween.Kill();
    engine().events().Broadcast<AbsorbableContainer*, engine::GameObject*>(MsgType::BeAbsorbedAll, this,
                                                                          fieldObject);
    Despawn();
  }
}

void AbsorbableContainer::OnTriggerExit2D(engine::Collider2D* other) {
  // currAbsorbIndex stays, so parts already released do not come back.
  if (OnAbsorbLayer(other)) timer = 0;
}

void AbsorbablePickup::Awake() {
  Absorbable::Awake();
  if (bts.empty())
    for (BehaviorTree* tree : gameObject().GetComponents<BehaviorTree>()) bts.emplace_back(tree);
}

void AbsorbablePickup::AfterSpawned() {
  Absorbable::AfterSpawned();
  for (const engine::Ref<BehaviorTree>& tree : bts)
    if (BehaviorTree* bt = tree.get()) {
      // The capture disabled the trees, so a reused pickup has to enable them before restarting
      // them from the beginning.
      bt->EnableBehavior();
      bt->Restart();
    }
}

// Stops the trees so that they do not steer the object while homing moves it. As an override it
// also runs when a container starts the capture directly.
void AbsorbablePickup::AbsorbedBegin() {
  Absorbable::AbsorbedBegin();
  for (const engine::Ref<BehaviorTree>& tree : bts)
    if (BehaviorTree* bt = tree.get()) bt->DisableBehavior();
}

// --- Sheep ---

namespace {

constexpr float kMinionCaptureCone = 20;  // degrees off straight above the field

}  // namespace

void AbsorbableSheep::Awake() {
  AbsorbablePickup::Awake();
  if (!sheep) sheep = GetComponent<SheepController>();
}

void AbsorbableSheep::CheckCapture(engine::Collider2D* other) {
  SheepController* s = sheep.get();
  SheepMinionController* minions = s ? s->sheepMinionController() : nullptr;
  // Without a sheep or its minion controller, contacts never capture. The null check on the
  // collider belongs here because the cone test below reads its position before the base class
  // checks it.
  if (!minions || !minions->isSheepAbsorbable.Value() || !other) return;
  if (s->Stat() == ESheepStat::Minion) {
    // The vector runs from the field to the sheep. An offset of (1, 3) is about 18 degrees off
    // vertical and passes; (2, 3) is about 34 degrees and is refused.
    const Vector3 above = transform().position() - other->transform().position();
    if (std::fabs(MyUtils::SignedAngle(above, {0, 1, 0})) > kMinionCaptureCone) return;
  }
  AbsorbablePickup::CheckCapture(other);
}

void AbsorbableSheep::Despawn() {
  SheepController* s = sheep.get();
  if (!s) {
    AbsorbablePickup::Despawn();
    return;
  }
  Health* h = s->GetHealth();
  engine::Ref<engine::GameObject> drop = s->dropPrefab;
  engine::Ref<engine::GameObject> fx = h ? h->despawnFx : engine::Ref<engine::GameObject>();
  // Drop and effect are removed just for the duration of the sheep's despawn and then put back, so
  // the same sheep has them again in its next life.
  s->dropPrefab = nullptr;
  if (h) h->despawnFx = nullptr;
  s->Despawn();
  s->dropPrefab = drop;
  if (h) h->despawnFx = fx;
}

}  // namespace game
