#pragma once
// What the absorb field can pull in: enemy bullets carry an Absorbable
// beside their bullet. An absorbable waits until a collider on the absorb
// layer touches it, then flies into that collider at a speed that starts at
// speedRange.x and grows by acceSpeed per second, and despawns on arrival.
// The field credits its AP the moment the flight begins.
//
// - Capture (on trigger enter and stay): the component enabled, not
//   captured yet, the other collider's object on the absorb layer, and at
//   least startUnabsorbableTime seconds since the spawn. Setting
//   AbsorbObject and calling AbsorbedBegin captures without contact (it
//   still waits out startUnabsorbableTime before it moves).
// - Homing: straight at the capturing collider; with useRotateSpeed the
//   object's up axis turns towards it at rotateSpeed degrees per second
//   (only the look: the path is straight). Once the capturing collider is
//   disabled (the field closed) the speed is at least
//   thresholdSpeedOnAbsorbEnd, so captured objects always arrive. The speed
//   grows also in the frame of arrival.
// - AbsorbedBegin broadcasts BeAbsorbedBegin (this, the capturing
//   collider's object); AbsorbedEnd spawns absorbFx at the collider,
//   broadcasts BeAbsorbedEnd and despawns. A despawn clears the capture and
//   the spawn timer, so a pooled object starts uncaptured.
#include <cstdint>
#include <string>
#include <vector>

#include "core/recyclable.h"
#include "engine/animator.h"
#include "enemies/behavior_tree_component.h"
#include "engine/collider2d.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/tween.h"

namespace game {

class SheepController;

class Absorbable : public RecyclableMainbody {
  ENGINE_CLASS(Absorbable, RecyclableMainbody)

  // The signature of BeAbsorbedBegin and BeAbsorbedEnd on the event bus.
  using AbsorbMessage = void(Absorbable*, engine::GameObject*);

  std::string absorbLayerName = "Absorb";
  // Homing speed bounds; x is also the start speed.
  engine::Vector2 speedRange{8, engine::mathf::Infinity};
  float acceSpeed = 50;
  bool useRotateSpeed = false;
  float rotateSpeed = 180;  // degrees per second
  // Receives the trigger "Absorbed"; found among the children when unset.
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::GameObject> absorbFx;
  int32_t addAp = 100;
  float startUnabsorbableTime = 0;
  float currSpeed = 0;
  // The layer index of absorbLayerName (-1 while no layer has that name).
  int absorbLayer = -1;
  // The capturing collider; set means captured.
  engine::Ref<engine::Collider2D> absorbObject;
  float thresholdSpeedOnAbsorbEnd = 40;
  float startTimer = 0;

  engine::Collider2D* AbsorbObject() const { return absorbObject.get(); }
  void AbsorbObject(engine::Collider2D* collider) { absorbObject = collider; }
  bool IsAbsorbed() const { return static_cast<bool>(absorbObject); }

  // The capture check of a contact.
  virtual void CheckCapture(engine::Collider2D* other);
  // The homing step of a frame.
  virtual void CheckAbsorb();
  virtual void AbsorbedBegin();
  virtual void AbsorbedEnd();

  void Awake() override;
  void Update() override;
  void OnTriggerEnter2D(engine::Collider2D* other) override { CheckCapture(other); }
  void OnTriggerStay2D(engine::Collider2D* other) override { CheckCapture(other); }
  void SpawnReset() override;
  void AfterDespawned() override;
};

// A pick-up: the field counts its pick-up weapon when it captures it. It
// moves under its behaviour trees until then: every spawn enables and
// restarts them, the capture disables them.
class AbsorbablePickup : public Absorbable {
  ENGINE_CLASS(AbsorbablePickup, Absorbable)

  int32_t addNum = 1;
  // The behaviour trees on its object; gathered at creation when empty.
  std::vector<engine::Ref<BehaviorTree>> bts;
  // The pick-up weapon's configuration.
  engine::Ref<HotfixSO> pickUpWeapon;

  void Awake() override;
  void AfterSpawned() override;
  void AbsorbedBegin() override;
};

// A sheep the player's absorb field may take: only while the owner's sheep
// are absorbable (SheepMinionController's isSheepAbsorbable), and a minion
// sheep only from a field collider within 20° below it. Arrival takes the
// sheep away through its own despawn, but without its drop and without its
// despawn effect.
class AbsorbableSheep : public AbsorbablePickup {
  ENGINE_CLASS(AbsorbableSheep, AbsorbablePickup)

  // The sheep on the same object; found at creation when unset.
  engine::Ref<SheepController> sheep;

  void Awake() override;
  void CheckCapture(engine::Collider2D* other) override;
  void Despawn() override;
};

// One part of a container: the contact time it needs and where it is
// released, relative to the container.
class AbsorbInfo : public engine::Reflectable {
  ENGINE_CLASS(AbsorbInfo, engine::Reflectable)

  float duration = 0;
  engine::Vector3 position;

  AbsorbInfo() = default;
  AbsorbInfo(float duration, engine::Vector3 position) : duration(duration), position(position) {}
};

// Not itself absorbable: the field drains it part by part. While a collider
// on the absorb layer stays in its trigger, the physics steps' time adds up;
// each part whose duration is reached releases one absorbable (already
// captured by that collider), shrinks the sprite with a short punch and
// broadcasts "BeAbsorbedPart"; after the last part BeAbsorbedAll follows and
// the container despawns. Leaving the trigger drops the time not yet spent,
// so an interrupted part starts over. A container without parts empties on
// the first step the field stays on it. Its tutorial hint (absorbableText)
// shows, each spawn, once the mini-task panel exists and only while the
// panel's task is not completed.
class AbsorbableContainer : public RecyclableMainbody {
  ENGINE_CLASS(AbsorbableContainer, RecyclableMainbody)

  // The signature of "BeAbsorbedPart" and BeAbsorbedAll on the event bus.
  using ContainerMessage = void(AbsorbableContainer*, engine::GameObject*);
  static constexpr const char* kPartMessage = "BeAbsorbedPart";

  std::string absorbLayerName = "Absorb";
  // Not driven by the container; found among the children when unset.
  engine::Ref<engine::Animator> animator;
  // What each part releases.
  engine::Ref<engine::GameObject> absorbable;
  // Scaled as it empties; the child "SpriteRoot", else its own object.
  engine::Ref<engine::GameObject> spriteRoot;
  std::vector<AbsorbInfo> absorbInfos;
  // The tutorial hint of the mini task.
  engine::Ref<engine::GameObject> absorbableText;
  int absorbLayer = -1;
  int32_t currAbsorbIndex = 0;
  float timer = 0;  // contact time not yet spent on parts
  engine::Sequence scaleTween;

  // 1 − parts released / parts; 0 without parts.
  float currAmount() const;

  void Awake() override;
  void SpawnReset() override;
  void OnTriggerStay2D(engine::Collider2D* other) override;
  void OnTriggerExit2D(engine::Collider2D* other) override;

 private:
  engine::Routine ShowHintRoutine();
  bool OnAbsorbLayer(const engine::Collider2D* other) const;
  engine::Transform& SpriteTransform();
};

}  // namespace game
