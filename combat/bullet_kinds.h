#pragma once
// Three bullet kinds that change how the plain bullet moves or what a hit
// costs; everything else is the plain bullet.
// - CounterBulletController: the counter weapons' bullet. It pierces small
//   enemies (Popcorn) spending amountReduce of its amount on each, is
//   stopped (amount 0) by anything else, picks a random enemy when its
//   target is gone, and wobbles its collider sideways (the path is not
//   changed). The amount is lowered after the hit, so that hit's damage uses
//   the amount before it.
// - CurveBulletController: flies in an arc to a goal fixed at the call (its
//   target's position, else defaultDistance in front of the shot point),
//   bowing to one side by a designer curve; never turned by tracking or
//   rotateSpeed.
// - WaveBulletController: flies forward swinging from side to side in four
//   quarter waves; a volley is mirror-symmetric (each bullet's amplitude
//   takes the sign of its shoot angle, 0 counting as +).
// The side vector is the start direction turned +90 degrees (its left).
#include <cstdint>

#include "combat/bullet_controller.h"
#include "engine/animation_curve.h"
#include "engine/math.h"

namespace game {

class CounterBulletController : public BulletController {
  ENGINE_CLASS(CounterBulletController, BulletController)

  // Side position of the collider over one period, as a fraction of
  // amplitude.
  engine::AnimationCurve curve;
  float amplitude = 0;
  float duration = 0.8f;
  float amountReduce = 1;
  // The collider's local position at creation.
  engine::Vector3 defaultPos{0, 0, 0};
  float moveTimer = 0;

  void Awake() override;
  void Update() override;
  void Init() override;
  void CheckRotate() override;
  bool CheckHitTarget(engine::Collider2D* target) override;
  void MoveByCurve();
};

class CurveBulletController : public BulletController {
  ENGINE_CLASS(CurveBulletController, BulletController)

  enum class EArrange : int { Default = 0, Yoyo = 1, Random = 2, Left = 3, Right = 4, Split = 5 };

  // Side offset along the way: input the fraction of the distance travelled,
  // output the fraction of the peak offset.
  engine::AnimationCurve curve;
  float peakDistanceRatio = 0.3f;
  EArrange arrange = EArrange::Default;
  float defaultDistance = 10;
  engine::Vector3 startDir{0, 0, 0};
  engine::Vector3 startPoint{0, 0, 0};
  float endDistance = 0;
  float currPeakDistance = 0;
  float prevDistance = 0;
  float sideSpeedRatio = 0;

  using BulletController::Shoot;
  BulletController* Shoot(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                          const TargetList* targetList, float amount) override;
  void CheckRotate() override {}
  void CheckMove() override;
  virtual void Init(engine::Vector3 targetPos, int32_t index, float curveDir);
  using BulletController::Init;
  // +1 or -1: the side a bullet bows to.
  float GetCurveDir(engine::Vector3 shootDir, EArrange arrangeType, int32_t index);
};

class WaveBulletController : public BulletController {
  ENGINE_CLASS(WaveBulletController, BulletController)

  enum class WaveSection : int { GoLeft = 0, LeftBack = 1, GoRight = 2, RightBack = 3 };

  // Side offset over one quarter wave: input the fraction of the quarter,
  // output the fraction of waveMaxDistance.
  engine::AnimationCurve quarterWaveCurve;
  float quarterWavePeriod = 0;
  float waveMaxDistance = 0;
  engine::Vector3 startDir{0, 0, 0};
  int32_t curWaveSection = 0;
  float quarterWaveTimer = 0;

  using BulletController::Shoot;
  BulletController* Shoot(engine::Transform* point, engine::Vector3 direction, Entity* entity,
                          const TargetList* targetList, float amount) override;
  void Init() override;
  void CheckMove() override;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::CurveBulletController::EArrange, {"Default", 0}, {"Yoyo", 1}, {"Random", 2}, {"Left", 3},
                  {"Right", 4}, {"Split", 5})
ENGINE_ENUM_NAMES(game::WaveBulletController::WaveSection, {"GoLeft", 0}, {"LeftBack", 1}, {"GoRight", 2},
                  {"RightBack", 3})
