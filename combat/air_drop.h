#pragma once
// An air drop: a timed area attack. A marked area appears (at the owner, at
// the top edge of the view, or at the drop point), slides to its drop point
// (tracking a follow target when it has one) while it grows in, warns, an
// object falls onto it, and the impact damages everything of the target
// layers inside its radius every dmgInterval for the attack's lifetime.
//
// Phases, one per frame at most (a phase change restarts the phase clock;
// the new phase works from the next frame):
//   WaitForStart   startWaitTime
//   ToTarget       until the area is on the drop point, at least
//                  initDropAreaTime (the area grows and colours in)
//   WaitForPreDrop preDropWaitTime
//   PreDropping    preDroppingTime (warning colours); then the fall
//   Dropping       droppingTime; then the impact (effects, camera, addon)
//   Damaging       lifetime, a damage pass every frame
//   Stopping       stopDelay, then the despawn
// With all times 0 and the area starting on its point the drop damages in
// its sixth frame and despawns in its seventh.
//
// Its owner, and so its base damage, is the entity it was spawned under; the
// drop then detaches from it. Each spawn starts afresh with no follow target,
// no owner and no falling object; a drop spawned under no entity keeps the
// base damage it had (1 for a fresh one).
#include <cstdint>
#include <vector>

#include "combat/damager.h"
#include "combat/explosion.h"
#include "engine/gradient.h"
#include "engine/math.h"
#include "engine/renderer.h"
#include "stats/buff_links.h"

namespace game {

class Entity;

enum class AirDropState : int {
  WaitForStart = 0,
  ToTarget = 1,
  WaitForPreDrop = 2,
  PreDropping = 3,
  Dropping = 4,
  Damaging = 5,
  Stopping = 6,
};

class AirDropConfig : public ExplosionConfig {
  ENGINE_CLASS(AirDropConfig, ExplosionConfig)

  bool moveFromSource = true;
  engine::Vector2 dropAreaSpdRange{0, 0};
  float dropAreaAcc = 0;
  float followEntitySpd = 0;
  float initDropAreaTime = 0;
  float preDroppingTime = 0;
  float droppingTime = 0;
  engine::Gradient dropAreaColorChange;
  engine::Gradient preDroppingColorChange;
  engine::Vector2 dropAreaScaleRange{0, 0};
  float dropAreaScaleFactor = 0;
  float stopDelay = 0;
  engine::Vector3 spawnDropObjOffset{0, 0, 0};
  // No behaviour reads it.
  engine::Vector2 droppingScaleVibe{0, 0};
  DamagerAddon damagerAddon;
};

class AirDropController : public RecyclableDamager, public IBuffAirDrop {
  ENGINE_CLASS(AirDropController, RecyclableDamager)

  // The marked area; its position is the damage centre.
  engine::Ref<engine::GameObject> spriteRoot;
  std::vector<engine::Ref<engine::SpriteRenderer>> dropAreaRenderers;
  engine::Ref<engine::GameObject> droppingFx;
  engine::Ref<engine::GameObject> onDropSpawnFx;
  engine::Ref<engine::GameObject> dropObjPrefab;
  engine::Ref<engine::ParticleSystem> dotFx;
  engine::Ref<AirDropConfig> config;
  // The drop point; it tracks followTarget.
  engine::Ref<engine::GameObject> dropAreaFollower;
  engine::Ref<engine::GameObject> followTarget;
  int32_t dmgBase = 1;
  AirDropState state = AirDropState::WaitForStart;
  engine::Ref<Entity> ownerEntity;
  float aliveTimer = 0;
  engine::Ref<engine::GameObject> dropObj;
  engine::Vector3 defaultDotSize{1, 1, 1};
  float dropAreaMoveSpd = 0;
  float startWaitTime = 0;
  float preDropWaitTime = 0;

  // Called on a template: a copy at pos under parent (its spawn steps run)
  // with the two waits; the copy, or null without the pool "Misc".
  AirDropController* SpawnDrop(engine::Vector3 pos, engine::Transform* parent, float startWait, float preDropWait);
  void DropAt(engine::Vector3 pos, engine::Transform* parent, float startWait, float preDropWait) override;
  void DropFollow(engine::Transform* target, engine::Transform* parent, float startWait, float preDropWait) override;
  void Init(int32_t value) { dmgBase = value; }
  engine::Vector3 GetCenterPosition() const;
  // One damage pass.
  void CheckExplosion();
  // The configuration, or the defaults when the template has none.
  const AirDropConfig& Config() const;

  void Awake() override;
  void SpawnReset() override;
  void AfterSpawned() override;
  void CheckTimers() override;

 private:
  void ToPhase(AirDropState next);
  // The steps of ToTarget; true once the area is on the follower.
  bool TrackGrowSlide(float dt);
  void ColourArea(const engine::Gradient& gradient, float at);
  void ScaleArea(float factor);
  void Fall();
  void Impact();
};

}  // namespace game

ENGINE_ENUM_NAMES(game::AirDropState, {"WaitForStart", 0}, {"ToTarget", 1}, {"WaitForPreDrop", 2},
                  {"PreDropping", 3}, {"Dropping", 4}, {"Damaging", 5}, {"Stopping", 6})
