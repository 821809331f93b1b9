/*
 * Adds curve-driven motion on top of the basic bullet's flight, in three forms: a collider swaying
 * on a child object, a single bend toward a goal, and a repeating side-to-side wave. For the
 * latter two, Shoot runs on the template and hands a plan to the shared volley loop, whose start
 * callback begins each fired bullet's life. Init then freezes the start direction, and each frame
 * CheckMove turns the change between two curve samples into sideways travel, so Init has to run
 * before the first CheckMove.
 */
#include "combat/bullet_kinds.h"

#include <cmath>

#include "combat/entity.h"
#include "combat/health.h"
#include "core/entity_rows.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "run/level_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(CounterBulletController, "CounterBulletController") {
  c.Field("curve", &CounterBulletController::curve);
  c.Field("amplitude", &CounterBulletController::amplitude);
  c.Field("duration", &CounterBulletController::duration);
  c.Field("amountReduce", &CounterBulletController::amountReduce);
}

ENGINE_DEFINE_CLASS(CurveBulletController, "CurveBulletController") {
  c.Field("curve", &CurveBulletController::curve);
  c.Field("peakDistanceRatio", &CurveBulletController::peakDistanceRatio);
  c.Field("arrange", &CurveBulletController::arrange);
  c.Field("defaultDistance", &CurveBulletController::defaultDistance);
}

ENGINE_DEFINE_CLASS(WaveBulletController, "WaveBulletController") {
  c.Field("quarterWaveCurve", &WaveBulletController::quarterWaveCurve);
  c.Field("quarterWavePeriod", &WaveBulletController::quarterWavePeriod);
  c.Field("waveMaxDistance", &WaveBulletController::waveMaxDistance);
}

using engine::Vector3;
namespace mathf = engine::mathf;

namespace {

float FrameTime() { return engine::Engine::Get().time().deltaTime; }

// The side of a start direction: turned +90 degrees.
Vector3 SideOf(Vector3 startDir) { return {-startDir.y, startDir.x, 0}; }

}  // namespace

// --- Counter bullet --------------------------------------------------------

void CounterBulletController::Awake() {
  // The base call comes first because the collider is read right after it. The authored position
  // is kept so that Init can restore it in each pooled life.
  BulletController::Awake();
  if (engine::Collider2D* c = col.get()) defaultPos = c->transform().localPosition();
}

void CounterBulletController::Init() {
  BulletController::Init();
  engine::Collider2D* c = col.get();
  // A collider on the bullet's own object would carry the bullet with it.
  if (c && &c->gameObject() != &gameObject()) c->transform().SetLocalPosition(defaultPos);
  moveTimer = 0;
}

void CounterBulletController::Update() {
  // The base frame runs before the sway, so hit rays that start from the collider's object use the
  // place it was given in the previous frame.
  BulletController::Update();
  MoveByCurve();
}

void CounterBulletController::MoveByCurve() {
  engine::Collider2D* c = col.get();
  if (c && &c->gameObject() != &gameObject()) {
    Vector3 local = c->transform().localPosition();
    // The offset replaces local x instead of adding to it, so nothing accumulates. With duration
    // 2, amplitude 3 and the timer at 0.5, x is 3 times the curve's value at 0.25. A duration of
    // zero holds the curve at its start.
    local.x = curve.Evaluate(duration > 0 ? moveTimer / duration : 0) * amplitude;
    c->transform().SetLocalPosition(local);
  }
  moveTimer += FrameTime();
  // Subtracting instead of zeroing keeps the overshoot, so the sway's period does not depend on
  // the frame rate.
  if (moveTimer >= duration) moveTimer -= duration;
}

void CounterBulletController::CheckRotate() {
  if (isTracking) {
    Health* target = trackingTarget.get();
    // A lost or dead target is replaced before the base turns the bullet, so the new one is
    // steered at in the same frame. Without a level the target becomes null.
    if (!target || target->IsDead()) {
      LevelManager* level = LevelManager::Instance();
      trackingTarget = level ? level->FindRandomTarget(nullptr, mathf::Infinity, nullptr) : nullptr;
    }
  }
  BulletController::CheckRotate();
}

bool CounterBulletController::CheckHitTarget(engine::Collider2D* target) {
  // The amount changes only after a dealt hit, so that hit still counts with the old amount. With
  // amount 3 and amountReduce 1, a Popcorn enemy leaves 2; any other target, including one without
  // an enemy row, leaves 0.
  if (!BulletController::CheckHitTarget(target)) return false;
  Health* health = target->gameObject().GetComponentInParent<Health>();
  auto* enemy = health ? dynamic_cast<EnemyController*>(health->OwnerEntity()) : nullptr;
  EnemyData* row = enemy ? enemy->GetEnemyData() : nullptr;
  if (row && row->enemyType() == EEnemyType::Popcorn)
    bulletAmount -= amountReduce;
  else
    bulletAmount = 0;
  return true;
}

// --- Curve bullet ----------------------------------------------------------

float CurveBulletController::GetCurveDir(Vector3 shootDir, EArrange arrangeType, int32_t index) {
  // A positive result bends to the left of the flight, as SideOf turns by +90 degrees. Default
  // gives -1 for (1, 0) and 1 for (-1, 0), so with a positive curve both bend toward negative y.
  switch (arrangeType) {
    case EArrange::Default:
      return shootDir.x < 0 ? 1.f : -1.f;
    case EArrange::Yoyo:
    case EArrange::Split:
      return index % 2 == 0 ? 1.f : -1.f;
    case EArrange::Random:
      return engine().random().Range(0, 2) == 0 ? 1.f : -1.f;
    case EArrange::Left:
      return 1;
    case EArrange::Right:
      return -1;
  }
  return 1;
}

BulletController* CurveBulletController::Shoot(engine::Transform* point, Vector3 direction, Entity* entity,
                                               const TargetList* targetList, float amount) {
  engine::Transform* at = VolleyPoint(point, direction, entity, nullptr);
  const Vector3 ahead = OnPlayPlane(at ? at->position() : Vector3{0, 0, 0}) + direction * defaultDistance;
  const EArrange side = arrange;
  VolleyPlan plan;
  // Runs during this call, so capturing the template is fine. The goal is the target's position at
  // that moment; a delayed bullet does not follow later movement.
  plan.prepare = [this, side, ahead](VolleyShot& shot) {
    shot.side = GetCurveDir(shot.direction, side, shot.index);
    Health* target = shot.target.get();
    shot.goal = target ? target->transform().position() : ahead;
  };
  // Can run after a delay, so it captures nothing and takes all it needs from the shot.
  plan.start = [](BulletController& bullet, const VolleyShot& shot) {
    if (auto* curved = dynamic_cast<CurveBulletController*>(&bullet))
      curved->Init(shot.goal, shot.index, shot.side);
    else
      bullet.Init();
  };
  return RunVolley(at, direction, entity, targetList, amount, plan);
}

void CurveBulletController::Init(Vector3 targetPos, int32_t index, float curveDir) {
  BulletController::Init();
  float ratio = peakDistanceRatio;
  const int32_t pairs = Config().bulletStyle.bulletNum / 2;
  // Split gives both bullets of a pair the same peak on opposite sides, with later pairs bending
  // wider. With six bullets the pairs get 1/3, 2/3 and all of peakDistanceRatio.
  if (arrange == EArrange::Split && pairs > 0)
    ratio = mathf::Lerp(0, peakDistanceRatio, static_cast<float>(index / 2 + 1) / static_cast<float>(pairs));
  startDir = dir.normalized();
  startPoint = transform().position();
  // Only the distance to the goal is used; the heading stays the shot's own direction.
  endDistance = (targetPos - startPoint).magnitude();
  currPeakDistance = ratio * endDistance * curveDir;
  prevDistance = 0;
}

void CurveBulletController::CheckMove() {
  currMove = currSpeed * FrameTime();
  // Progress is measured along the start direction, so sideways travel does not count toward the
  // end distance.
  const float travelled = Vector3::Dot(startDir, transform().position() - startPoint);
  if (prevDistance < endDistance) {
    const float prev = prevDistance;
    prevDistance = travelled;
    if (travelled < endDistance && std::fabs(currMove) > mathf::Epsilon)
      sideSpeedRatio =
          (curve.Evaluate(travelled / endDistance) - curve.Evaluate(prev / endDistance)) * currPeakDistance / currMove;
  }
  currMoveVec = IsFirstFrame() ? Vector3{0, 0, 0} : dir * currMove + SideOf(startDir) * (currMove * sideSpeedRatio);
  ChangeSpeed();
  if (currMoveVec.magnitude() > 0) LookAlong(currMoveVec.normalized());
}

// --- Wave bullet -----------------------------------------------------------

BulletController* WaveBulletController::Shoot(engine::Transform* point, Vector3 direction, Entity* entity,
                                              const TargetList* targetList, float amount) {
  engine::Transform* at = VolleyPoint(point, direction, entity, nullptr);
  const float amplitude = waveMaxDistance;
  VolleyPlan plan;
  plan.start = [amplitude](BulletController& bullet, const VolleyShot& shot) {
    bullet.Init();
    // The amplitude comes from the template's value each time, so a pooled bullet's sign from an
    // earlier life does not carry over. Shots on opposite sides of the volley's centre swing in
    // mirror image.
    if (auto* wave = dynamic_cast<WaveBulletController*>(&bullet))
      wave->waveMaxDistance = amplitude * mathf::Sign(shot.angle);
  };
  return RunVolley(at, direction, entity, targetList, amount, plan);
}

void WaveBulletController::Init() {
  BulletController::Init();
  curWaveSection = static_cast<int32_t>(WaveSection::GoLeft);
  quarterWaveTimer = 0;
  startDir = dir.normalized();
}

void WaveBulletController::CheckMove() {
  const float T = quarterWavePeriod, A = waveMaxDistance, dt = FrameTime();
  currMove = currSpeed * dt;
  float t = quarterWaveTimer;
  if (t >= T) {
    // The new quarter starts at dt, so its first difference runs from time zero. The modulo relies
    // on the four sections being numbered 0 to 3 in swing order.
    t = dt;
    quarterWaveTimer = dt;
    curWaveSection = (curWaveSection + 1) % 4;
  }
  // A quarter of no length has no swing.
  auto at = [T](float time) { return T > 0 ? time / T : 1.f; };
  auto& c = quarterWaveCurve;
  const float out = (c.Evaluate(at(t)) - c.Evaluate(at(t - dt))) * A;
  // The way back reads the same curve in reverse, giving a negative step. For a linear curve with
  // T 0.5, A 2, dt 0.1 and t 0.2, out is 0.4 and back is -0.4.
  const float back = (c.Evaluate(1 - at(t)) - c.Evaluate(1 - at(t - dt))) * A;
  float s = 0;
  switch (static_cast<WaveSection>(curWaveSection)) {
    case WaveSection::GoLeft: s = out; break;
    case WaveSection::LeftBack: s = back; break;
    case WaveSection::GoRight: s = -out; break;
    case WaveSection::RightBack: s = -back; break;
  }
  currMoveVec = IsFirstFrame() ? Vector3{0, 0, 0} : dir * currMove + SideOf(startDir) * s;
  ChangeSpeed();
  // The sprite follows the combined path, not dir. A zero move, as in the first frame, has no
  // direction and leaves the rotation alone.
  if (currMoveVec.magnitude() > 0) LookAlong(currMoveVec.normalized());
  quarterWaveTimer += dt;
}

}  // namespace game
