#pragma once
// The configuration of a bullet kind, shared by every copy of its template:
// speeds, turning, lifetime, what it hits, knock-back, screen-edge bounces,
// the firing pattern (BulletStyle), how a new bullet is parented, when a
// live one goes away early, buffs, the second damager, the damage type and
// the sounds. The weapons read shootCd, shootCdCurve and shakeScreenAmount.
#include <cstdint>
#include <string>
#include <vector>

#include "combat/damager.h"
#include "combat/health.h"
#include "core/hotfix_behaviour.h"
#include "engine/animation_curve.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/physics2d.h"
#include "stats/buff.h"

namespace game {

enum class EBulletType : int { Normal = 1, Counter = 2, All = 3 };

// How a new bullet is parented (a flag set).
enum class EBulletSpawnType : int { SetParentToOwner = 1 };

// When a live bullet goes away early (a flag set). All covers the first four
// flags only: not NotDespawnOnHitTarget nor OnAmountZero.
enum class EBulletDespawnType : int {
  OnOwnerDeath = 1,
  OnWaveClear = 2,
  OnOwnerChangePhase = 4,
  OnHitLevelBound = 8,
  NotDespawnOnHitTarget = 16,
  OnAmountZero = 32,
  All = 15,
};

inline bool HasFlag(EBulletSpawnType set, EBulletSpawnType flag) {
  return (static_cast<int>(set) & static_cast<int>(flag)) != 0;
}
inline bool HasFlag(EBulletDespawnType set, EBulletDespawnType flag) {
  return (static_cast<int>(set) & static_cast<int>(flag)) == static_cast<int>(flag);
}
inline EBulletDespawnType operator|(EBulletDespawnType a, EBulletDespawnType b) {
  return static_cast<EBulletDespawnType>(static_cast<int>(a) | static_cast<int>(b));
}

// The firing pattern of one call.
class BulletStyle : public engine::Reflectable {
  ENGINE_CLASS(BulletStyle, engine::Reflectable)

  enum class EArrange : int {
    Random = 0,
    Equal = 1,
    Yoyo = 2,
    ByDir = 3,
    RandomExceptLast = 4,
    RandomExceptFirst = 5,
    EqualSplit = 6,
  };

  int32_t bulletNum = 1;
  // Degrees about the shot direction, from and to; positive turns
  // counter-clockwise.
  engine::Vector2 angleRange{0, 0};
  EArrange arrange = EArrange::Random;
  // Side offsets across the shot direction, from and to.
  engine::Vector2 spreadWidthRange{0, 0};
  // A BulletParent template that carries the volley; none: no parent.
  engine::Ref<engine::GameObject> parentPrefab;
  // Base seconds between two bullets of one volley.
  float fixedInterval = 0;
  // Factor on fixedInterval at the bullet's place in the volley.
  engine::AnimationCurve intervalCurve = engine::AnimationCurve::Linear(0, 1, 1, 1);
  int32_t repeatNum = 1;
  // Seconds between the starts of two volleys.
  float repeatInterval = 0;
};

// The cadence of a weapon that fires a series: its shot interval times
// curve at (shots so far) / bulletNum. No behaviour of its own.
class ShootCdCurve : public engine::Reflectable {
  ENGINE_CLASS(ShootCdCurve, engine::Reflectable)

  engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 1, 1, 1);
  int32_t bulletNum = 1;
};

class BulletConfig : public HotfixSO {
  ENGINE_CLASS(BulletConfig, HotfixSO)

  EBulletType type = EBulletType::Normal;
  // Kept in the asset; nothing reads them (the base damage comes by dmgType).
  int32_t defaultDmg = 1;
  std::string dmgReferName = "baseDmg";
  // Multiple of the owner's base damage one hit deals.
  float dmgMulti = 1;
  // Seconds between two shots of a weapon firing this bullet.
  float shootCd = 0.2f;
  float startSpeed = 0;
  float acceSpeed = 0;
  // (min, max) of the speed.
  engine::Vector2 limitSpeed{-engine::mathf::Infinity, engine::mathf::Infinity};
  // Degrees per second while not tracking; positive counter-clockwise.
  float rotateSpeed = 0;
  // Greatest turn toward the target while tracking, degrees per second.
  float maxRotateSpeed = 0;
  float lifetime = 3;
  engine::LayerMask targetLayer;
  // Knock-back per hit, times the bullet amount.
  float knockback = 0;
  // Spawn distance in front of the shot point along the shot direction.
  float initOffset = 0;
  // Viewport x (left, right) and y (bottom, top) at or beyond which the
  // bullet bounces back.
  engine::Vector2 reflectBoundH{-engine::mathf::Infinity, engine::mathf::Infinity};
  engine::Vector2 reflectBoundV{-engine::mathf::Infinity, engine::mathf::Infinity};
  // (scale, seconds) of the hit entity's squash.
  engine::Vector2 hitTween{1.25f, 0.04f};
  BulletStyle bulletStyle;
  float bulletScaleRatio = 1;
  // Camera shake per shot, applied by the firing weapon.
  float shakeScreenAmount = 0;
  EBulletSpawnType spawnType = static_cast<EBulletSpawnType>(0);
  EBulletDespawnType despawnType = EBulletDespawnType::OnWaveClear | EBulletDespawnType::OnHitLevelBound;
  // Spawned where the bullet vanishes by its lifetime or an owner or wave
  // rule; not on a hit nor at a level bound.
  engine::Ref<engine::GameObject> onDisappearFx;
  // Added to every target hit, in order.
  std::vector<engine::Ref<Buff>> buffs;
  DamagerAddon damagerAddon;
  DmgType dmgType = DmgType::Normal;
  ShootCdCurve shootCdCurve;
  std::string shootSound;
  std::string shootSingleSound;
  std::string hitSound;
  std::string critSound;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EBulletType, {"Normal", 1}, {"Counter", 2}, {"All", 3})
ENGINE_ENUM_NAMES(game::EBulletSpawnType, {"SetParentToOwner", 1})
ENGINE_ENUM_NAMES(game::EBulletDespawnType, {"OnOwnerDeath", 1}, {"OnWaveClear", 2}, {"OnOwnerChangePhase", 4},
                  {"OnHitLevelBound", 8}, {"NotDespawnOnHitTarget", 16}, {"OnAmountZero", 32}, {"All", 15})
ENGINE_ENUM_NAMES(game::BulletStyle::EArrange, {"Random", 0}, {"Equal", 1}, {"Yoyo", 2}, {"ByDir", 3},
                  {"RandomExceptLast", 4}, {"RandomExceptFirst", 5}, {"EqualSplit", 6})
