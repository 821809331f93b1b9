/*
 * Builds weapon logic objects from a configuration and implements the steady-fire weapon on top of
 * shared lookups of the owner's parts. MakeWeapon hands over configuration, owner and callback
 * before Init, because Init reads the first two. From then on UpdateAttack runs the timer and
 * calls Shoot, which fires copies of the bullet template that Init stored. The owner's parts are
 * looked up anew on each call, and a missing player or attack component counts as a rate of 1.
 */
#include "combat/weapon.h"

#include <cmath>
#include <exception>

#include "combat/absorb_behaviour.h"
#include "combat/bullet_controller.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "combat/weapon_config.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/sprite.h"

namespace game {

ENGINE_DEFINE_CLASS(WeaponLogic, "WeaponLogic") {}
ENGINE_DEFINE_CLASS(NormalBulletWeapon, "NormalBulletWeapon") {}

// --- Making weapons ---

std::unique_ptr<IWeapon> MakeWeapon(WeaponConfig* config, Entity* owner, WeaponEndCallback onEnd) {
  if (!config) {
    engine::LogError("a weapon without configuration cannot be made");
    return nullptr;
  }
  std::unique_ptr<IWeapon> weapon;
  try {
    // A throw here leaves weapon null, so the check below logs a second message and null is
    // returned.
    weapon = engine::ClassRegistry::Cast<IWeapon>(config->weaponScript.CreateType());
  } catch (const std::exception& ex) {
    engine::LogError("weapon configuration \"" + config->name() + "\": " + ex.what());
  }
  if (!weapon) {
    engine::LogError("weapon configuration \"" + config->name() + "\": the script \"" +
                     config->weaponScript.scriptName + "\" is no weapon");
    return nullptr;
  }
  weapon->SetConfig(config);
  weapon->SetOwner(owner);
  weapon->SetOnEndCallback(std::move(onEnd));
  // An Init that throws part-way keeps what it has done: NormalBulletWeapon stores its bullet
  // before weaponSprite can fail, so it can still shoot.
  try {
    weapon->Init();
  } catch (const std::exception& ex) {
    engine::LogError("weapon configuration \"" + config->name() + "\": " + ex.what());
  }
  return weapon;
}

// NaN fails the comparison and infinity fails isfinite, so both give 1; a rate of 0.5 passes
// unchanged and doubles the wait it divides.
float RateDivisor(float rate) { return rate > 0 && std::isfinite(rate) ? rate : 1.0f; }

void SpendAp(AbsorbBehaviour& field, int32_t cost) {
  const int32_t before = field.currAp.Value();
  field.Add(-cost);
  // With 5 AP and a cost that Add turns into no change, 5 >= 5 holds and 4 is stored. With 0 AP
  // nothing is forced, so this line never pushes the value below zero.
  if (cost > 0 && before > 0 && field.currAp.Value() >= before) field.currAp.Value(before - 1);
}

// --- WeaponLogic ---

void WeaponLogic::SetOwner(Entity* owner) { owner_ = owner; }

void WeaponLogic::SetConfig(WeaponConfig* config) { config_ = config; }

void WeaponLogic::EndAttack() {
  // The callback may replace this weapon's callback; call a copy.
  if (WeaponEndCallback call = onEnd_) call(this);
}

PlayerController* WeaponLogic::playerController() const { return dynamic_cast<PlayerController*>(Owner()); }

AbsorbBehaviour* WeaponLogic::absorbBehaviour() const {
  // The player's own reference wins; for another kind of owner, or a player without one, the
  // component is searched on the owner.
  if (PlayerController* player = playerController(); player && player->absorbBehaviour) return player->absorbBehaviour;
  Entity* owner = Owner();
  return owner ? owner->GetComponent<AbsorbBehaviour>() : nullptr;
}

PlayerAttack* WeaponLogic::playerAttack() const {
  if (PlayerController* player = playerController())
    if (PlayerAttack* attack = player->playerAttack.get()) return attack;
  Entity* owner = Owner();
  return owner ? owner->GetComponent<PlayerAttack>() : nullptr;
}

engine::Transform* WeaponLogic::transform() const {
  Entity* owner = Owner();
  return owner ? &owner->transform() : nullptr;
}

BulletController* WeaponLogic::ConfigBullet() const {
  WeaponConfig* config = Config();
  engine::GameObject* prefab = config ? config->bulletObj.get() : nullptr;
  BulletController* bullet = prefab ? prefab->GetComponent<BulletController>() : nullptr;
  if (!bullet) engine::LogError("weapon configuration \"" + ConfigName() + "\" names no bullet template");
  return bullet;
}

std::string WeaponLogic::ConfigName() const {
  WeaponConfig* config = Config();
  return config ? config->name() : std::string();
}

// --- NormalBulletWeapon ---

engine::Sprite* NormalBulletWeapon::weaponSprite() const {
  WeaponConfig* config = Config();
  if (!config) return nullptr;
  return config->weaponScript.Get("weaponSprite").AsObject<engine::Sprite>();
}

void NormalBulletWeapon::Init() {
  normalBullet = ConfigBullet();
  PlayerAttack* attack = playerAttack();
  if (!attack) return;
  engine::Sprite* sprite = weaponSprite();
  if (engine::SpriteRenderer* hand = attack->weaponRenderer.get()) hand->sprite = sprite;
  if (engine::SpriteRenderer* back = attack->backWeaponRenderer.get()) {
    back->sprite = sprite;
    back->SetEnabled(false);
  }
}

void NormalBulletWeapon::UpdateAttack() {
  PlayerController* player = playerController();
  Entity* owner = Owner();
  if (!owner) return;
  if (engine::Animator* anim = player ? player->animator.get() : nullptr) {
    const std::string& state = anim->GetCurrentStateName(0);
    if (state != "idle" && state != "idle_rush") return;
  }
  shootTimer -= owner->engine().time().deltaTime;
  if (shootTimer > 0) return;
  Shoot(owner->ShootPoint(), 1);
  BulletController* bullet = normalBullet.get();
  const float shootCd = bullet && bullet->config ? bullet->config->shootCd : 0.0f;
  const float aSpd = player ? RateDivisor(player->aSpd.Value()) : 1.0f;
  PlayerAttack* attack = playerAttack();
  const float bulletSpd = attack ? RateDivisor(attack->bulletSpd.Value()) : 1.0f;
  // With shootTimer at -0.02, shootCd 0.5, aSpd 2 and bulletSpd 1 the next wait is -0.02 + 0.25 =
  // 0.23 seconds. At most one shot leaves per update, however far below 0 the timer is.
  shootTimer += shootCd / aSpd / bulletSpd;
  owner->engine().events().Broadcast<float, IWeapon*>(MsgType::PlayerWeaponAttack, 1.0f, this);
}

float NormalBulletWeapon::LaneOffset(int32_t index, int32_t n) {
  // A single bullet stays in the centre, and n - 1 below is never 0. For n = 3, half is 0.6 and
  // the offsets are -0.3, 0 and 0.3; for n = 2 they are -0.15 and 0.15.
  if (n <= 1) return 0;
  const float half = 0.3f * static_cast<float>(n - 1);
  return 0.5f * engine::mathf::Lerp(-half, half, static_cast<float>(index) / static_cast<float>(n - 1));
}

void NormalBulletWeapon::Shoot(engine::Transform* shootPoint, float amount) {
  Entity* owner = Owner();
  PlayerAttack* attack = playerAttack();
  BulletController* bullet = normalBullet.get();
  const int32_t n = attack ? attack->numOfBullets.Value() : 1;
  if (owner && shootPoint && bullet) {
    engine::Camera* cam = engine::Camera::main();
    const engine::Vector3 up = owner->transform().up();
    for (int32_t i = 0; i < n; ++i) {
      const engine::Vector3 offset = engine::Vector3::right() * LaneOffset(i, n);
      // Corrected from the bullet's own lane position; without a main camera the owner's up is
      // used as it is.
      const engine::Vector3 dir = cam ? MyUtils::GetCorrectedDir(*cam, shootPoint->position() + offset, up) : up;
      BulletController* fired =
          bullet->Shoot(shootPoint, dir, owner, static_cast<const BulletController::TargetList*>(nullptr), amount);
      // bullet->Shoot is given the shoot point without the lane offset, so the bullet is moved
      // into its lane afterwards.
      if (fired) fired->transform().Translate(offset);
    }
  }
  if (SoundManager* sound = SoundManager::Instance()) sound->Play("bullet");
}

float NormalBulletWeapon::GetMaxSpreadAngle(int32_t bulletNum) const {
  WeaponConfig* config = Config();
  const float spread = config ? config->spreadAngle : 0.0f;
  // With a spread of 10, five bullets give (5 - 1) / 2 = 2 and 20 degrees; four give 3 / 2 = 1 and
  // 10 degrees.
  return spread * static_cast<float>((bulletNum - 1) / 2);
}

}  // namespace game
