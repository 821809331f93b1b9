/*
 * Runs the weapons that are paid for with counts from the absorb field's pick-up store. The bullet
 * and air-drop weapons share one timer loop in PickUpSeriesWeapon, which calls their FireOne to
 * shoot, spend a count and add the wait for the next shot. The laser has its own loop: it spawns
 * one lasting damager and pays for the time it stays on. All of them finish through
 * WeaponLogic::EndAttack, and StartAttack must come first because it sets the timer.
 */
#include "combat/pick_up_weapons.h"

#include <algorithm>

#include "combat/absorb_behaviour.h"
#include "combat/air_drop.h"
#include "combat/bullet_config.h"
#include "combat/bullet_controller.h"
#include "combat/counter_weapon.h"
#include "combat/entity.h"
#include "combat/health.h"
#include "combat/laser_bone_controller.h"
#include "combat/player_controller.h"
#include "combat/weapon_config.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "run/level_manager.h"
#include "stage/camera_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(PickUpSeriesWeapon, "PickUpSeriesWeapon") {}
ENGINE_DEFINE_CLASS(PickUpBulletWeapon, "PickUpBulletWeapon") {}
ENGINE_DEFINE_CLASS(PickUpLaserWeapon, "PickUpLaserWeapon") {}
ENGINE_DEFINE_CLASS(PickUpAirDropWeapon, "PickUpAirDropWeapon") {}

namespace {

// Seconds after the last interval ran out before a weapon without counts
// ends.
constexpr float kEndGrace = 0.1f;

// Without a running engine no time passes, so the timers stand still.
float DeltaTime() {
  engine::Engine* e = engine::Engine::Current();
  return e ? e->time().deltaTime : 0.f;
}

// A missing field counts as having nothing left, which leads the weapons to their end.
bool HasCount(AbsorbBehaviour* field, const WeaponConfig* config) { return field && field->HasPickUp(config); }

// Where pick-up shots leave: the field's collider, else the owner's shoot
// point.
engine::Transform* FieldPoint(AbsorbBehaviour* field, Entity* owner) {
  if (field && field->absorbCol) return &field->absorbCol->transform();
  return owner ? owner->ShootPoint() : nullptr;
}

}  // namespace

// --- PickUpSeriesWeapon ---

void PickUpSeriesWeapon::StartAttack() {
  isAttacking = true;
  WeaponConfig* config = Config();
  shootTimer = config ? config->startDelay : 0;
  // Restarts the cadence curve from its beginning for each attack.
  count = 0;
}

// Fires at most one shot per update. The count is asked for again after the shot because FireOne
// may have spent the last one. A count gained during the grace time lets firing go on.
void PickUpSeriesWeapon::UpdateAttack() {
  if (!isAttacking) return;
  shootTimer -= DeltaTime();
  AbsorbBehaviour* field = absorbBehaviour();
  WeaponConfig* config = Config();
  if (HasCount(field, config) && shootTimer <= 0) FireOne(*field);
  if (!HasCount(field, config) && shootTimer <= -kEndGrace) EndAttack();
}

void PickUpSeriesWeapon::EndAttack() {
  isAttacking = false;
  WeaponLogic::EndAttack();
}

// --- PickUpBulletWeapon ---

void PickUpBulletWeapon::Init() {
  bullet = ConfigBullet();
  isAttacking = false;
}

void PickUpBulletWeapon::FireOne(AbsorbBehaviour& field) {
  Shoot(FieldPoint(&field, Owner()), 1);
  PlayerController* player = playerController();
  if (field.currAp.Value() == 0)
    if (engine::Animator* anim = player ? player->animator.get() : nullptr) anim->SetTrigger("Counter");
  // The count is spent even if Shoot returned early, so a weapon without a bullet still runs out.
  field.CostPickUp(Config());
  BulletController* b = bullet.get();
  const BulletConfig* bulletConfig = b ? b->config.get() : nullptr;
  if (bulletConfig) {
    // The minimum of 1 keeps the division below valid. With bulletNum 4, the waits after the first
    // two shots read the curve at 0 and 0.25, as count goes up only afterwards.
    const int32_t bulletNum = std::max(bulletConfig->shootCdCurve.bulletNum, 1);
    // Adding to the timer keeps the overshoot: a shot at -0.01 with a wait of 0.2 leaves 0.19, so
    // late frames do not slow the cadence.
    shootTimer += bulletConfig->shootCd *
                  bulletConfig->shootCdCurve.curve.Evaluate(static_cast<float>(count) / static_cast<float>(bulletNum));
  }
  ++count;
  if (bulletConfig && bulletConfig->shakeScreenAmount > engine::mathf::Epsilon)
    if (SimpleCameraController* cam = SimpleCameraController::Instance())
      cam->ShakeScreen(bulletConfig->shakeScreenAmount, 0.3f);
  MyUtils::SlowDown(0, 0.02f);
  engine::Engine* e = engine::Engine::Current();
  // A missing setting reads as 0, which means no vibration.
  if (e && SaveData::GameSetting().GetInt("vibrationEnable", 0) == 1) e->haptics().PlayTransient(1, 1);
  if (e) e->events().Broadcast<float>(MsgType::PlayerCounterAttack, 1.0f);
}

// Starts from the player's up direction, corrected for the camera if there is one. With isAiming
// and a target, the straight line to the target replaces it.
void PickUpBulletWeapon::Shoot(engine::Transform* shootPoint, float amount) {
  BulletController* b = bullet.get();
  WeaponConfig* config = Config();
  PlayerController* player = playerController();
  if (!b || !config || !player || !shootPoint) return;
  const engine::Vector3 p = shootPoint->position();
  std::vector<Health*> targets = FindTargetList(1);
  Health* target = targets.empty() ? nullptr : targets.front();
  engine::Vector3 dir = player->transform().up();
  if (engine::Camera* cam = engine::Camera::main()) {
    engine::Transform* point = player->ShootPoint();
    dir = MyUtils::GetCorrectedDir(*cam, point ? point->position() : player->transform().position(), dir);
  }
  if (config->isAiming && target) dir = (target->transform().position() - p).normalized();
  if (target) {
    // The turn grows with distance: at 6 units it is half the angle. GetCounterShootAngle returns
    // 0 here, so the direction stays as it was.
    const float angle = GetCounterShootAngle() *
                        engine::mathf::Lerp(0, 1, engine::Vector3::Distance(target->transform().position(), p) / 12);
    dir = engine::Quaternion::Euler(0, 0, angle) * dir;
  }
  // The target list is a local variable, so the pointer is valid only during this call.
  b->Shoot(shootPoint, dir, player, config->isTracking ? &targets : nullptr, amount);
  if (engine::GameObject* fx = config->shootFx.get())
    if (engine::Pool* misc = player->engine().pools().Find("Misc"))
      misc->Spawn(*fx, p, fx->transform().rotation(), &player->transform());
}

// The same forward search as the counter bullets.
std::vector<Health*> PickUpBulletWeapon::FindTargetList(int32_t num) {
  Entity* owner = Owner();
  return owner ? FindTargetsInCone(*owner, num) : std::vector<Health*>{};
}

void PickUpBulletWeapon::ResetTargetList() {
  // Clears the level's own list, which is not private to this weapon.
  if (LevelManager* level = LevelManager::Instance()) level->TargetList().clear();
}

// --- PickUpLaserWeapon ---

void PickUpLaserWeapon::StartAttack() {
  WeaponConfig* config = Config();
  PlayerController* player = playerController();
  engine::GameObject* tmpl = config ? config->bulletObj.get() : nullptr;
  // Set before the checks, so even without a laser the updates go on spending counts until the
  // attack ends.
  shootTimer = shotDuration;
  if (!tmpl || !player) {
    engine::LogError("pick-up laser \"" + ConfigName() + "\" has no laser template or no player");
    return;
  }
  engine::Pool* misc = player->engine().pools().Find("Misc");
  engine::GameObject* spawned =
      misc ? misc->Spawn(*tmpl, player->transform().position(), tmpl->transform().rotation(), &player->transform())
           : nullptr;
  laser = spawned ? spawned->GetComponent<LaserBoneController>() : nullptr;
  // The counter damage is read once, at spawn; a later change does not reach a laser already
  // burning.
  if (LaserBoneController* l = laser.get()) l->dmgBase = player->GetBaseDmg(DmgType::Counter);
}

// Payment comes after each period. With two counts and shotDuration 1, they are spent at about 1 s
// and 2 s, and the next update ends the attack.
void PickUpLaserWeapon::UpdateAttack() {
  shootTimer -= DeltaTime();
  AbsorbBehaviour* field = absorbBehaviour();
  WeaponConfig* config = Config();
  if (!HasCount(field, config)) {
    EndAttack();
    return;
  }
  if (shootTimer <= 0) {
    field->CostPickUp(config);
    shootTimer += shotDuration;
  }
}

void PickUpLaserWeapon::EndAttack() {
  if (LaserBoneController* l = laser.get()) l->Despawn();
  // Forgetting the laser keeps a second EndAttack from despawning an object the pool may have
  // given out again.
  laser = nullptr;
  WeaponLogic::EndAttack();
}

// --- PickUpAirDropWeapon ---

void PickUpAirDropWeapon::Init() {
  WeaponConfig* config = Config();
  engine::GameObject* tmpl = config ? config->bulletObj.get() : nullptr;
  // This is the component on the template itself; nothing is spawned here, and the drops are
  // started through it.
  airDrop = tmpl ? tmpl->GetComponent<AirDropController>() : nullptr;
  if (!airDrop) engine::LogError("pick-up air drop \"" + ConfigName() + "\" has no air-drop template");
  isAttacking = false;
}

void PickUpAirDropWeapon::FireOne(AbsorbBehaviour& field) {
  Entity* owner = Owner();
  Shoot(owner ? owner->ShootPoint() : nullptr, 1);
  field.CostPickUp(Config());
  // With no start delay and three counts, drops fall at about 0, 0.2 and 0.4 s, and the attack
  // ends near 0.7 s.
  shootTimer += shootCd;
}

// Both arguments are ignored: the position comes from the enemy or the player.
void PickUpAirDropWeapon::Shoot(engine::Transform*, float) {
  AirDropController* drop = airDrop.get();
  PlayerController* player = playerController();
  if (!drop || !player) return;
  LevelManager* level = LevelManager::Instance();
  if (Health* enemy = level ? level->GetRandomAliveEnemy() : nullptr)
    drop->DropFollow(&enemy->transform(), &player->transform(), 0, 0);
  else
    drop->DropAt(player->transform().position() + engine::Vector3{0, 15, 0}, &player->transform(), 0, 0);
}

}  // namespace game
