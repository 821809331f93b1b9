/*
 * Turns the AP held by the absorb field into fire, one step per UpdateAttack. The bullet weapons
 * count shootTimer down, let Shoot pick a target and launch the salvo, and only then spend the AP
 * and rearm the timer; they need Init first, because it fills counterBullet, the template for both
 * firing and cadence. The laser weapon spawns one pooled object at StartAttack, drains AP while it
 * lives and gives it back in EndAttack. Target search goes through lists owned by the level
 * manager, so a shot also reorders and refills what other readers of those lists see.
 */
#include "combat/counter_weapon.h"

#include <algorithm>
#include <cmath>

#include "combat/absorb_behaviour.h"
#include "combat/bullet_controller.h"
#include "combat/bullet_kinds.h"
#include "combat/health.h"
#include "combat/laser_bone_controller.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "combat/weapon_config.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "run/level_manager.h"
#include "stage/camera_controller.h"
#include "ui/hud/ui_absorb.h"

namespace game {

ENGINE_DEFINE_CLASS(CounterBulletWeapon, "CounterBulletWeapon") {}
ENGINE_DEFINE_CLASS(CounterBulletWeaponEx, "CounterBulletWeaponEx") {}
ENGINE_DEFINE_CLASS(CounterLaserWeapon, "CounterLaserWeapon") {}

namespace {

constexpr float kNearDistance = 6;
constexpr float kConeAngle = 60;
constexpr float kAheadDistance = 16;
constexpr float kFanNarrowDistance = 12;
constexpr float kRippleStep = 0.05f;
constexpr float kEndDelay = 0.1f;

// The configuration's AP cost, at least 1.
int32_t CostOf(const WeaponConfig* config) { return config ? std::max(config->apCost, 1) : 1; }

// The sign is dropped so that left and right count alike: a target straight to either side gives
// 90, one straight below 180.
float AngleFromUp(engine::Vector3 from, engine::Vector3 to) {
  return std::fabs(MyUtils::SignedAngle(engine::Vector3::up(), to - from));
}

}  // namespace

// --- CounterBulletWeapon ---

void CounterBulletWeapon::Init() {
  counterBullet = ConfigBullet();
  isAttacking = false;
}

void CounterBulletWeapon::StartAttack() {
  isAttacking = true;
  WeaponConfig* config = Config();
  shootTimer = config ? config->startDelay : 0.0f;
  count = 0;
}

// The flag falls before the base class step, and UpdateAttack tests it, so a finished attack is
// not ended again by later updates.
void CounterBulletWeapon::EndAttack() {
  isAttacking = false;
  WeaponLogic::EndAttack();
}

int32_t CounterBulletWeapon::ApCost() const { return CostOf(Config()); }

void CounterBulletWeapon::UpdateAttack() {
  Entity* owner = Owner();
  AbsorbBehaviour* field = absorbBehaviour();
  if (!owner || !field) {
    // Nothing to spend the AP of: the attack cannot go on.
    if (isAttacking) EndAttack();
    return;
  }
  engine::Engine& e = owner->engine();
  shootTimer -= e.time().deltaTime;
  const int32_t ap = field->currAp.Value();
  if (ap <= 0) {
    // The timer keeps falling below zero while the AP is gone, which measures the grace period. AP
    // gained before it reaches -0.1 resumes fire on that same update, since the timer is already
    // due.
    if (isAttacking && shootTimer <= -kEndDelay) EndAttack();
    return;
  }
  if (shootTimer > 0) return;

  const int32_t apCost = ApCost();
  // The last shot takes what is left: with 4 AP and an apCost of 10, cost is 4 and amount 0.4.
  // ApCost is at least 1, so the division below cannot be by zero.
  const int32_t cost = std::min(ap, apCost);
  const float amount = static_cast<float>(cost) / static_cast<float>(apCost);
  // Shots leave from the absorb collider when the field has one, otherwise from the owner's shoot
  // point.
  engine::Transform* shootPoint = field->absorbCol ? &field->absorbCol->transform() : owner->ShootPoint();
  Shoot(shootPoint, amount);

  PlayerController* player = playerController();
  if (engine::Animator* anim = player ? player->animator.get() : nullptr) anim->SetTrigger("Counter");
  SpendAp(*field, cost);
  // Comes after SpendAp so that the HUD gets the number of shots remaining after this one.
  UIAbsorb::ApCountDown(field->CurrShots());
  if (PlayerAttack* attack = playerAttack()) attack->OnCounterAttack.Invoke({static_cast<IWeapon*>(this)});

  BulletController* bullet = counterBullet.get();
  const BulletConfig* bulletConfig = bullet ? bullet->config.get() : nullptr;
  const float shootCd = bulletConfig ? bulletConfig->shootCd : 0.0f;
  const float aSpd = player ? RateDivisor(player->aSpd.Value()) : 1.0f;
  PlayerAttack* attack = playerAttack();
  const float counterSpd = attack ? RateDivisor(attack->counterSpd.Value()) : 1.0f;
  float curve = 1;
  if (bulletConfig) {
    const int32_t bulletNum = std::max(bulletConfig->shootCdCurve.bulletNum, 1);
    // count still excludes the current shot, so the first reads the curve at 0 and, with a
    // bulletNum of 5, the third at 0.4. The casts keep this from being an integer division.
    curve = bulletConfig->shootCdCurve.curve.Evaluate(static_cast<float>(count) / static_cast<float>(bulletNum));
  }
  // Added rather than assigned, so a late frame does not stretch the cadence: at -0.02, with
  // shootCd 0.2, aSpd 2 and the other factors 1, the timer becomes 0.08. At most one shot leaves
  // per update, however far behind the timer is.
  shootTimer += shootCd / aSpd / counterSpd * curve;
  ++count;

  if (bulletConfig && bulletConfig->shakeScreenAmount > engine::mathf::Epsilon)
    if (SimpleCameraController* cam = SimpleCameraController::Instance())
      cam->ShakeScreen(bulletConfig->shakeScreenAmount, 0.3f);
  MyUtils::SlowDown(0, 0.02f);
  if (SaveData::GameSetting().GetInt("vibrationEnable", 0) == 1) e.haptics().PlayTransient(1, 1);
  e.events().Broadcast<float>(MsgType::PlayerCounterAttack, amount);
  e.events().Broadcast<float, IWeapon*>(MsgType::PlayerWeaponAttack, amount, this);
}

// Falls back to the owner's own up without a camera, and to world up without an owner.
engine::Vector3 CounterBulletWeapon::BaseDir() const {
  Entity* owner = Owner();
  if (!owner) return engine::Vector3::up();
  const engine::Vector3 up = owner->transform().up();
  engine::Transform* point = owner->ShootPoint();
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return up;
  return MyUtils::GetCorrectedDir(*cam, point ? point->position() : owner->transform().position(), up);
}

BulletController* CounterBulletWeapon::FirePattern(engine::Transform* shootPoint, engine::Vector3 direction,
                                                   engine::Vector3 p, engine::Vector3 aheadDir,
                                                   const std::vector<Health*>& targets, float amount) {
  BulletController* bullet = counterBullet.get();
  WeaponConfig* config = Config();
  if (!bullet || !config) return nullptr;
  Entity* owner = Owner();
  // A tracking bullet without a target gets a fixed point to head for instead: from p = (0, 0)
  // with aheadDir up, that is (0, 16). Untracked bullets get a null list even when a target was
  // found, so the target can then influence them through direction alone.
  if (config->isTracking && targets.empty())
    return bullet->Shoot(shootPoint, direction, owner, p + aheadDir * kAheadDistance, amount);
  const BulletController::TargetList* track = config->isTracking ? &targets : nullptr;
  return bullet->Shoot(shootPoint, direction, owner, track, amount);
}

void CounterBulletWeapon::SpawnShootFx(engine::Vector3 at) {
  WeaponConfig* config = Config();
  engine::GameObject* fx = config ? config->shootFx.get() : nullptr;
  Entity* owner = Owner();
  if (!fx || !owner) return;
  engine::Pool* pool = owner->engine().pools().Find("Misc");
  if (!pool) {
    engine::LogError("cannot spawn \"" + fx->name() + "\": the scene has no pool \"Misc\"");
    return;
  }
  // Passing the owner's transform as parent ties the effect to the owner, while the rotation stays
  // that of the template.
  pool->Spawn(*fx, at, fx->transform().rotation(), &owner->transform());
}

void CounterBulletWeapon::Shoot(engine::Transform* shootPoint, float amount) {
  Entity* owner = Owner();
  WeaponConfig* config = Config();
  if (!owner || !config || !shootPoint) return;
  const engine::Vector3 p = shootPoint->position();
  // Asks for one target, yet the search leaves the whole filtered list in the level manager.
  const std::vector<Health*> targets = FindTargetList(1);
  const Health* first = targets.empty() ? nullptr : targets.front();
  const engine::Vector3 baseDir = BaseDir();
  engine::Vector3 dir = baseDir;
  if (config->isAiming && first) dir = (first->transform().position() - p).normalized();
  float angle = GetCounterShootAngle();
  // Narrows the fan for a close target, where a wide angle would carry the shot past it: an angle
  // of 20 becomes 5 at 3 units and is whole at 12. Without a target the full angle stays.
  if (first)
    angle *= engine::mathf::Lerp(0, 1, engine::Vector3::Distance(first->transform().position(), p) / kFanNarrowDistance);
  const engine::Vector3 direction = engine::Quaternion::Euler(0, 0, angle) * dir;

  PlayerAttack* attack = playerAttack();
  const int32_t n = attack ? attack->numOfCounters.Value() : 1;
  const float maxAmp = GetMaxAmplitude(n);
  for (int32_t i = 0; i < n; ++i) {
    BulletController* bullet = FirePattern(shootPoint, direction, p, baseDir, targets, amount);
    if (!bullet) continue;
    // Spreads the amplitudes evenly from -maxAmp to maxAmp: three bullets get -maxAmp, 0 and
    // maxAmp. A single bullet is handled apart because n - 1 would divide by zero.
    if (auto* counter = dynamic_cast<CounterBulletController*>(bullet))
      counter->amplitude =
          n == 1 ? 0.0f
                 : maxAmp * engine::mathf::Lerp(-1, 1, static_cast<float>(i) / static_cast<float>(n - 1));
    // The first bullet flies at once; the others are switched off and wake 0.05 s apart, so the
    // third starts after 0.1 s.
    if (i > 0) {
      // The salvo leaves in a quick ripple. A bullet despawned meanwhile
      // stays in its pool.
      bullet->gameObject().SetActive(false);
      // The callback runs later, when the bullet may be gone, so it holds a Ref that can turn null
      // instead of a raw pointer.
      engine::Ref<BulletController> held(bullet);
      MyUtils::DelayInvoke(owner, static_cast<float>(i) * kRippleStep, [held] {
        if (BulletController* b = held.get(); b && b->isSpawned) b->gameObject().SetActive(true);
      });
    }
  }
  SpawnShootFx(p);
}

std::vector<Health*> FindTargetsInCone(const Entity& owner, int32_t num) {
  std::vector<Health*> out;
  LevelManager* level = LevelManager::Instance();
  if (!level) return out;
  LevelManager::HealthList& targets = level->TargetList();
  targets.clear();
  const engine::Vector3 from = owner.transform().position();
  // A reference, so the sort below reorders the level manager's own list.
  LevelManager::HealthList& all = level->AllHealthList();
  // Near enemies first by distance, then far ones by angle from up;
  // destroyed entries last.
  struct Key {
    int group;
    float value;
  };
  // Groups are compared before values, since one holds distances and the other degrees. An enemy 5
  // units away thus precedes one at 7 units dead ahead; at exactly 6 units the angle already
  // decides.
  auto keyOf = [&](const engine::Ref<Health>& ref) -> Key {
    Health* h = ref.get();
    if (!h) return {2, 0};
    const engine::Vector3 at = h->transform().position();
    const float distance = engine::Vector3::Distance(at, from);
    if (distance < kNearDistance) return {0, distance};
    return {1, AngleFromUp(from, at)};
  };
  std::sort(all.begin(), all.end(), [&](const engine::Ref<Health>& a, const engine::Ref<Health>& b) {
    const Key ka = keyOf(a);
    const Key kb = keyOf(b);
    return ka.group != kb.group ? ka.group < kb.group : ka.value < kb.value;
  });
  for (const engine::Ref<Health>& ref : all) {
    Health* h = ref.get();
    if (!h || !h->gameObject().activeInHierarchy()) continue;
    // The cone applies to near enemies too, so one close behind the owner sorts early but is
    // dropped here.
    if (AngleFromUp(from, h->transform().position()) >= kConeAngle) continue;
    targets.push_back(ref);
  }
  // A negative num becomes 0 before the cast, which would otherwise wrap it to a huge limit.
  const size_t limit = num < 0 ? 0 : static_cast<size_t>(num);
  for (const engine::Ref<Health>& ref : targets) {
    if (out.size() >= limit && targets.size() > limit) break;
    out.push_back(ref.get());
  }
  return out;
}

std::vector<Health*> CounterBulletWeapon::FindTargetList(int32_t num) {
  Entity* owner = Owner();
  return owner ? FindTargetsInCone(*owner, num) : std::vector<Health*>{};
}

// Empties the shared list, not a copy held by this weapon.
void CounterBulletWeapon::ResetTargetList() {
  if (LevelManager* level = LevelManager::Instance()) level->TargetList().clear();
}

float CounterBulletWeapon::GetCounterShootAngle() {
  AbsorbBehaviour* field = absorbBehaviour();
  BulletController* bullet = counterBullet.get();
  const BulletConfig* bulletConfig = bullet ? bullet->config.get() : nullptr;
  if (!field || !bulletConfig) return 0;
  const int k = engine::mathf::FloorToInt(field->totalAmount());
  const engine::Vector2 range = bulletConfig->bulletStyle.angleRange;
  // Picks an end of the range by parity: a totalAmount of 2.6 floors to 2 and gives x, 3.1 gives
  // y. The test is against 0 because an odd negative k leaves -1, not 1.
  return k % 2 != 0 ? range.y : range.x;
}

float CounterBulletWeapon::GetMaxAmplitude(int32_t bulletNum) const {
  WeaponConfig* config = Config();
  const float amplitude = config ? config->amplitude : 0.0f;
  // Larger salvos swing wider: two bullets use the configured amplitude as it is, three 1.3 times
  // and four 1.69 times.
  return amplitude * std::pow(1.3f, static_cast<float>(bulletNum - 2));
}

// --- CounterBulletWeaponEx ---

void CounterBulletWeaponEx::Shoot(engine::Transform* shootPoint, float amount) {
  // Ignores isAiming and applies no fan angle, amplitude or ripple: the bullets leave together
  // along BaseDir, and a target matters only through the tracking in FirePattern.
  Entity* owner = Owner();
  if (!owner || !Config() || !shootPoint) return;
  const engine::Vector3 p = shootPoint->position();
  const std::vector<Health*> targets = FindTargetList(1);
  const engine::Vector3 dir = BaseDir();
  for (int32_t i = 0;; ++i) {
    PlayerAttack* attack = playerAttack();
    // Read anew on each pass, so a change of numOfCounters during the salvo takes effect at once.
    if (i >= (attack ? attack->numOfCounters.Value() : 1)) break;
    FirePattern(shootPoint, dir, p, dir, targets, amount);
  }
  SpawnShootFx(p);
}

// --- CounterLaserWeapon ---

void CounterLaserWeapon::StartAttack() {
  owedAp = 0;
  // A restart must not leave the previous laser burning. isSpawned is checked because the pooled
  // object may already have been returned.
  if (LaserBoneController* old = laser.get(); old && old->isSpawned) old->Despawn();
  // Cleared before the checks below, so each early return leaves no stale laser behind.
  laser = nullptr;
  Entity* owner = Owner();
  WeaponConfig* config = Config();
  engine::GameObject* prefab = config ? config->bulletObj.get() : nullptr;
  if (!owner || !prefab) {
    engine::LogError("weapon configuration \"" + ConfigName() + "\" names no laser template");
    return;
  }
  engine::Pool* pool = owner->engine().pools().Find("Misc");
  if (!pool) {
    engine::LogError("cannot spawn \"" + prefab->name() + "\": the scene has no pool \"Misc\"");
    return;
  }
  engine::GameObject* copy =
      pool->Spawn(*prefab, owner->transform().position(), prefab->transform().rotation(), &owner->transform());
  LaserBoneController* spawned = copy ? copy->GetComponent<LaserBoneController>() : nullptr;
  if (!spawned) {
    engine::LogError("laser template \"" + prefab->name() + "\" has no LaserBoneController");
    // The copy is already out of the pool, so it is handed back before giving up.
    if (copy) pool->Despawn(*copy);
    return;
  }
  laser = spawned;
  spawned->dmgBase = owner->GetBaseDmg(DmgType::Counter);
}

int32_t CounterLaserWeapon::FrameCost(float dt) {
  const float frameCost = dt * static_cast<float>(CostOf(Config()));
  int32_t cost = engine::mathf::RoundToInt(frameCost);
  // Small costs are saved up: at 20 AP per second and 0.016 s frames, owedAp goes 0.32, 0.64,
  // 0.96, 1.28, then 1 AP is drained and 0.28 kept. At 50 per second the frame's 0.8 rounds to 1
  // and owedAp is not touched.
  if (cost <= 0 && frameCost > 0) {
    owedAp += frameCost;
    cost = engine::mathf::FloorToInt(owedAp);
    owedAp -= static_cast<float>(cost);
  }
  return std::max(cost, 0);
}

void CounterLaserWeapon::UpdateAttack() {
  AbsorbBehaviour* field = absorbBehaviour();
  Entity* owner = Owner();
  // Tested before draining, so the update that takes the last AP leaves the ending to the next
  // one.
  if (!field || !owner || field->currAp.Value() <= 0) {
    EndAttack();
    return;
  }
  const int32_t cost = FrameCost(owner->engine().time().deltaTime);
  if (cost > 0) SpendAp(*field, cost);
}

void CounterLaserWeapon::EndAttack() {
  // Also works when no laser was spawned or it has already returned to its pool; the base step
  // runs either way.
  if (LaserBoneController* live = laser.get(); live && live->isSpawned) live->Despawn();
  laser = nullptr;
  WeaponLogic::EndAttack();
}

}  // namespace game
