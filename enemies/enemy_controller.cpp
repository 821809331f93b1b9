#include "enemies/enemy_controller.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/bt_group_controller.h"
#include "enemies/static_enemy.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "stage/camera_controller.h"
#include "stats/buff_controller.h"
#include "ui/hud/ui_dmg_text.h"
#include "ui/hud/ui_hp_bar.h"
#include "ui/ui_msg_text.h"

namespace game {

using engine::Vector3;

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Vector3 MaxOf(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
Vector3 MinOf(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }

// The push curve's values at the times of one frame's push steps, kept for
// every enemy of the engine: the pushes begun in one hit frame share their
// time whichever enemy they push, so the curve is read once per time and
// frame, not once per enemy.
struct PushCurveValues {
  struct Entry {
    const engine::AnimationCurve* curve = nullptr;
    uint64_t frame = 0;
    uint32_t timer = 0, duration = 0;
    float value = 0;
  };
  static constexpr uint32_t kSlots = 64;
  Entry entries[kSlots];
  // The open field of a push view as last worked out, with the viewport it
  // was worked out from: the field depends on nothing else.
  bool fieldKnown = false;
  SimpleCameraController::FixedViewport fieldView;
  bool hasField = false;
  float fieldLoX = 0, fieldHiX = 0, fieldLoY = 0, fieldHiY = 0;
};

// Whether two viewports are the same to the bit.
bool SameViewport(const SimpleCameraController::FixedViewport& a, const SimpleCameraController::FixedViewport& b) {
  const engine::Camera::ViewportProjection &p = a.util, &q = b.util;
  return SameBits(p.inverseRotation.x, q.inverseRotation.x) && SameBits(p.inverseRotation.y, q.inverseRotation.y) &&
         SameBits(p.inverseRotation.z, q.inverseRotation.z) && SameBits(p.inverseRotation.w, q.inverseRotation.w) &&
         p.unturned == q.unturned && SameBits(p.position.x, q.position.x) && SameBits(p.position.y, q.position.y) &&
         SameBits(p.position.z, q.position.z) && SameBits(p.aspect, q.aspect) && p.orthographic == q.orthographic &&
         SameBits(p.orthographicSize, q.orthographicSize) && SameBits(p.tanHalf, q.tanHalf) &&
         SameBits(a.camMaxX, b.camMaxX);
}

}  // namespace

ENGINE_DEFINE_CLASS(EnemyController, "EnemyController") {
  c.Field("moveSpeed", &EnemyController::moveSpeed);
  c.Field("isStunned", &EnemyController::isStunned);
  c.Field("spawnFx", &EnemyController::spawnFx);
  c.Field("despawnDelay", &EnemyController::despawnDelay);
  c.Field("isFlashOnHurt", &EnemyController::isFlashOnHurt);
  c.Field("flipXWhenMove", &EnemyController::flipXWhenMove);
  c.Field("isDefaultFacingRight", &EnemyController::isDefaultFacingRight);
  c.Field("flipYWhenMove", &EnemyController::flipYWhenMove);
  c.Field("isDefaultFacingDown", &EnemyController::isDefaultFacingDown);
  c.Field("buffList", &EnemyController::buffList);
  c.Field("childPrefab", &EnemyController::childPrefab);
  c.Field("dyingWishSound", &EnemyController::dyingWishSound);
  c.Field("onDyingWishEvent", &EnemyController::onDyingWishEvent);
}

std::string EnemyController::DefaultVarKey(size_t treeIndex, const std::string& treeName, const std::string& varName) {
  return std::to_string(treeIndex) + treeName + "-" + varName;
}

// --- Data row ------------------------------------------------------------------------

IData* EnemyController::EntityData() {
  // The row found last time, while it is still the entity's, needs no new look.
  if (_entityData && _entityData == rowSeen_ && rowSeen_->id() == entityId) return _entityData;
  IData* row = FindEnemyRow(_entityData, entityId);
  rowSeen_ = dynamic_cast<EnemyData*>(row);
  return row;
}

EnemyData* EnemyController::GetEnemyData() {
  IData* row = EntityData();
  return row && row == rowSeen_ ? rowSeen_ : dynamic_cast<EnemyData*>(row);
}

float EnemyController::EnemyWeight() {
  const WeightSeen& seen = weightSeen_;
  // Contents with the same stamp hold the same id and weight, so the row is
  // still the entity's and the weight still its value.
  if (seen.row && seen.row == rowSeen_ && _entityData == rowSeen_ && seen.id == entityId &&
      seen.stamp == rowSeen_->variables().stamp())
    return seen.weight;
  EnemyData* row = GetEnemyData();
  if (!row) return 1.f;
  const float weight = row->weight();
  if (row == rowSeen_ && _entityData == row && row->id() == entityId)
    weightSeen_ = {row, row->variables().stamp(), entityId, weight};
  return weight;
}

float EnemyController::SlowResistance() {
  EnemyData* row = GetEnemyData();
  return row ? row->slowResistance() : 0.f;
}

// --- Creation, birth and reset ---------------------------------------------------------

void EnemyController::Awake() {
  Entity::Awake();
  health = GetComponent<Health>();
  if (health) health->OwnerEntity(this);
  FindEffectParts();
  std::vector<BehaviorTree*> trees = Bts();
  for (size_t i = 0; i < trees.size(); ++i) {
    BehaviorTree* tree = trees[i];
    const std::string& name = tree->treeName();
    for (engine::SharedVariable* v : tree->GetAllVariables())
      defaultVarDict.try_emplace(DefaultVarKey(i, name, v->name()), v->GetValue());
  }
  buffController = GetComponent<BuffController>();
  if (!buffController) buffController = gameObject().AddComponent<BuffController>();
  buffController->Init();
  hpBar = gameObject().GetComponentInChildren<UIHpBar>(true);
  btGroup = GetComponent<BtGroupController>();
  if (BtGroupController* group = btGroup.get()) group->Setup(this);
  moveSpeed.resistance = SlowResistance();
  // Made with the first enemy rather than at its first push.
  engine().Service<PushCurveValues>();
}

void EnemyController::Born() {
  Entity::Born();
  leftRun_ = false;
  bornPos = transform().position();
  Reset();
  if (EnemySpawner* spawner = EnemySpawner::Instance()) spawner->OnEnemyBorn(health, true);
  if (LevelManager* level = LevelManager::Instance()) level->TryAddToHealthList(health);
}

void EnemyController::Reset() {
  FinishHitEffects();
  isDyingWishMade = false;
  hidden_ = false;
  StopAllCoroutines();
  SetSpeed(1);
  _isAbsorbing = false;
  _isCounterShooting = false;
  std::vector<BehaviorTree*> trees = Bts();
  for (size_t i = 0; i < trees.size(); ++i) {
    BehaviorTree* tree = trees[i];
    const std::string& name = tree->treeName();
    for (engine::SharedVariable* v : tree->GetAllVariables()) {
      auto it = defaultVarDict.find(DefaultVarKey(i, name, v->name()));
      if (it != defaultVarDict.end()) v->SetValue(it->second);
    }
  }
  UnPause();
  SetCollidersEnabled(true);
  if (buffController) {
    buffController->Reset();
    // A copy: a buff may change the list while it is added.
    std::vector<engine::Ref<Buff>> buffs = buffList;
    for (auto& buff : buffs)
      if (buff) buffController->AddBuff(buff.get());
  }
  for (engine::Renderer* r : Rds()) r->material()->SetFloat("_Attract_Rate", 0);
  if (BtGroupController* group = btGroup.get()) group->Reset();
  canBtMove = true;
}

// --- Per frame -------------------------------------------------------------------------

void EnemyController::Update() {
  engine::Transform* root = SpriteRoot();
  if (!root) return;
  const engine::Quaternion before = root->localRotation();
  // Forward along the facing direction: a pure tilt about x, as the
  // direction has no x component.
  const Vector3 dir = MyUtils::GetFacingDir(root->position());
  if (dir.sqrMagnitude() <= 0) return;
  const float angle = std::atan2(-dir.y, dir.z) * engine::mathf::Rad2Deg;
  root->SetRotation(engine::Quaternion::AngleAxis(angle, Vector3{1, 0, 0}));
  const engine::Quaternion after = root->localRotation();
  root->SetLocalRotation(engine::Quaternion{after.x, before.y, before.z, after.w}.normalized());
}

// --- Movement --------------------------------------------------------------------------

void EnemyController::Move(Vector3 delta) {
  transform().Translate(delta);
  engine::Transform* root = SpriteRoot();
  if (!root || root->childCount() == 0) return;
  engine::Transform* visual = root->GetChild(0);
  Vector3 s = visual->localScale();
  if (flipXWhenMove && std::fabs(delta.x) > 0.01f)
    s.x = std::fabs(s.x) * (delta.x > 0 ? 1.f : -1.f) * (isDefaultFacingRight ? 1.f : -1.f);
  if (flipYWhenMove && std::fabs(delta.y) > 0.01f)
    s.y = std::fabs(s.y) * (delta.y > 0 ? 1.f : -1.f) * (isDefaultFacingDown ? -1.f : 1.f);
  visual->SetLocalScale(s);
}

// --- Hits --------------------------------------------------------------------------------

void EnemyController::Hurt(int32_t damage, engine::GameObject* /*causer*/, const HurtInfo* hurtInfo) {
  if (!hurtInfo) return;
  if (isFlashOnHurt)
    StartHurtFlash(hurtInfo->dmgType == DmgType::Counter ? 0.2f : 0.05f, engine::Color::white(),
                   engine::Ease::OutQuad);
  ShowHitNumber(damage, *hurtInfo);
}

void EnemyController::ShowHitNumber(int32_t damage, const HurtInfo& hurtInfo) {
  UIHpBar* bar = hpBar.get();
  engine::GameObject* anchor = bar ? &bar->gameObject() : &gameObject();
  const DmgType type = hurtInfo.dmgType;
  if (type != DmgType::Counter && type != DmgType::Electric && type != DmgType::Bump && !hurtInfo.isCrit) {
    UIDmgText::Show(damage, health, anchor, hurtInfo, 0, 0);
    return;
  }
  engine::Random& rng = MyUtils::rng();
  const Vector3 at = anchor->transform().position() + Vector3{rng.Range(-0.5f, 0.5f), 2 + rng.Range(-0.5f, 0.5f), 0};
  if (UIMsgText* msg = MyUtils::ShowMsg("-" + std::to_string(damage) + "!", at, "CounterText")) {
    const float s = engine::mathf::Lerp(0.4f, 1.f, hurtInfo.amount);
    msg->transform().SetLocalScale({s, s, s});
  }
}

void EnemyController::TweenScale(float scaleX, float time, bool checkWeight) {
  engine::Transform* root = SpriteRoot();
  if (!root) {
    engine::LogWarning("SpriteRoot not existed");
    return;
  }
  scaleTween.Kill();
  squash_.running = false;
  root->SetLocalScale({1, 1, 1});
  float s = scaleX;
  if (checkWeight) {
    const float weight = std::max(1.f, EnemyWeight());
    const float size = GetColliderSize();
    // Hits of one kind on one enemy ask the same squash over and over.
    SquashInputs& last = lastSquash_;
    if (!last.known || !SameBits(last.scaleX, scaleX) || !SameBits(last.weight, weight) || !SameBits(last.size, size)) {
      last = {true, scaleX, weight, size, std::clamp(std::pow(std::pow(scaleX, 1.f / weight), 2.f / size), 1.f, 1.5f)};
    }
    s = last.squash;
  }
  // A squash of 0 would divide by zero below; it leaves the scale alone.
  if (!(s > 0)) return;
  squash_.running = true;
  squash_.leg = -1;  // reads its start at the first move
  squash_.elapsed = 0;
  squash_.s = s;
  squash_.time = time;
}

namespace {
constexpr float kSquashShare[3] = {0.167f, 0.333f, 0.5f};
constexpr const char* kFillPhase = "_FillPhase";
constexpr const char* kFillColor = "_FillColor";
}  // namespace

void EnemyController::AdvanceSquash(float dt) {
  engine::Transform* root = SpriteRoot();
  if (!root) {
    squash_.running = false;
    return;
  }
  const float s = squash_.s;
  const Vector3 ends[3] = {{s, 1 / s, 1}, {1 / s, s, 1}, {1, 1, 1}};
  if (squash_.leg < 0) {
    squash_.leg = 0;
    squash_.from = root->localScale();
  }
  // Like a sequence: a leg that ends within the frame is shown at its end
  // and the next one starts from there with the time left.
  while (squash_.running) {
    const int leg = squash_.leg;
    const float duration = kSquashShare[leg] * squash_.time;
    const Vector3 change = ends[leg] - squash_.from;
    if (squash_.elapsed + dt < duration) {
      squash_.elapsed += dt;
      const float e = engine::EaseValue(engine::Ease::OutExpo, squash_.elapsed / duration);
      root->SetLocalScale(squash_.from + change * e);
      return;
    }
    dt -= duration - squash_.elapsed;
    root->SetLocalScale(squash_.from + change * engine::EaseValue(engine::Ease::OutExpo, 1));
    if (leg == 2) {
      squash_.running = false;
      return;
    }
    squash_.leg = leg + 1;
    squash_.elapsed = 0;
    squash_.from = root->localScale();
  }
}

void EnemyController::StartHurtFlash(float duration, engine::Color color, engine::Ease ease) {
  if (0 < currFlashPriority) return;
  currFlashTween.Kill();
  currFlashTween = {};
  currFlashPriority = 0;
  for (auto& r : rds)
    if (engine::Renderer* renderer = r.get()) {
      engine::Material* mat = renderer->material();
      mat->SetColor(kFillColor, color);
      mat->SetFloat(kFillPhase, 1);
    }
  hurtFlash_.running = true;
  hurtFlash_.started = false;
  hurtFlash_.elapsed = 0;
  hurtFlash_.duration = std::max(0.f, duration);
  hurtFlash_.ease = ease;
}

void EnemyController::AdvanceHurtFlash(float dt) {
  if (!hurtFlash_.started) {
    hurtFlash_.started = true;
    hurtFlash_.from.clear();
    for (auto& r : rds) {
      engine::Renderer* renderer = r.get();
      hurtFlash_.from.push_back(renderer ? renderer->material()->GetFloat(kFillPhase) : 0.f);
    }
  }
  hurtFlash_.elapsed += dt;
  const bool done = !(hurtFlash_.elapsed < hurtFlash_.duration);
  const float e = done ? engine::EaseValue(hurtFlash_.ease, 1)
                       : engine::EaseValue(hurtFlash_.ease, hurtFlash_.elapsed / hurtFlash_.duration);
  for (size_t i = 0; i < rds.size() && i < hurtFlash_.from.size(); ++i)
    if (engine::Renderer* renderer = rds[i].get()) {
      const float from = hurtFlash_.from[i];
      renderer->material()->SetFloat(kFillPhase, from + (0 - from) * e);
    }
  if (!done) return;
  hurtFlash_.running = false;
  for (auto& r : rds)
    if (engine::Renderer* renderer = r.get()) renderer->material()->SetColor(kFillColor, engine::Color::white());
}

void EnemyController::FinishHitEffects() {
  if (squash_.running) {
    squash_.running = false;
    if (engine::Transform* root = SpriteRoot()) root->SetLocalScale({1, 1, 1});
  }
  if (hurtFlash_.running) {
    hurtFlash_.running = false;
    for (auto& r : rds)
      if (engine::Renderer* renderer = r.get()) {
        renderer->material()->SetFloat(kFillPhase, 0);
        renderer->material()->SetColor(kFillColor, engine::Color::white());
      }
  }
}

void EnemyController::LateUpdate() {
  const float dt = engine().time().deltaTime;
  if (squash_.running) AdvanceSquash(dt);
  if (hurtFlash_.running) AdvanceHurtFlash(dt);
}

float EnemyController::GetColliderSize() const {
  float size = 2;
  for (auto& c : cols)
    if (engine::Collider2D* col = c.get()) {
      const Vector3 s = col->bounds().size();
      size = std::max(size, s.x * s.y);
    }
  return size;
}

Vector3 EnemyController::GetBoundMax() const {
  Vector3 m = transform().position();
  for (auto& c : cols)
    if (engine::Collider2D* col = c.get()) m = MaxOf(m, col->bounds().max());
  return m;
}

Vector3 EnemyController::GetBoundMin() const {
  Vector3 m = transform().position();
  for (auto& c : cols)
    if (engine::Collider2D* col = c.get()) m = MinOf(m, col->bounds().min());
  return m;
}

namespace {

// The screen edges a push stops at, in viewport units: a step is dropped
// along x when the colliders' extent would reach within kPushLeft or beyond
// kPushRight, along y below kPushBottom or beyond kPushTop.
constexpr float kPushLeft = 0.15f, kPushRight = 0.85f, kPushBottom = 0, kPushTop = 0.95f;
// How far inside the edges (in viewport units) the open field of a push view
// keeps: far more than the few float roundings by which a conversion, or an
// extent carried along, can stray from the exact line.
constexpr float kFieldMargin = 0.01f;

// How long a push lasts, in seconds.
constexpr float kPushTime = 0.25f;

// How close to a screen edge (in viewport units) a step carried along from
// an earlier measure may come before it measures afresh, and how far from
// the measure (in world units) it may have gone. A carried extent is off by
// a few float roundings of the coordinates, a thousandth or so of the margin.
constexpr float kEdgeMargin = 1e-3f;
constexpr float kCarryReach = 1;
constexpr float kCarryMagnitude = 1024;

bool Clear(float v, float edge) { return std::fabs(v - edge) >= kEdgeMargin; }  // false for NaN too
bool Within(Vector3 v, float limit) { return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit; }

}  // namespace

struct EnemyController::PushView {
  const engine::AnimationCurve* linear = nullptr;
  SimpleCameraController::FixedViewport viewport;
  bool hasViewport = false;  // without one each conversion goes the long way (and reports what is missing)
  float dt = 0;
  // The open field: world bounds on the plane z = 0 inside which an extent
  // converts clear of every edge by the margin, so a step whose extent stays
  // within them keeps both its parts without a conversion. Along each axis
  // the conversion of an unturned camera is a line of positive slope; the
  // bounds are solved from it and checked against the conversion itself.
  bool hasField = false;
  float fieldLoX = 0, fieldHiX = 0, fieldLoY = 0, fieldHiY = 0;

  // withField: whether to work out the open field, which pays back only
  // over many steps (a lone step converts its extent instead).
  PushView(engine::Engine& e, bool withField) : dt(e.time().deltaTime), engine_(&e), frame_(e.time().frameCount) {
    if (GameRes* res = GameRes::Instance()) linear = res->GetCurve("linear");
    if (SimpleCameraController* c = SimpleCameraController::Instance()) hasViewport = c->FixedViewportNow(viewport);
    if (withField && hasViewport && viewport.util.unturned) KnownField();
  }
  Vector3 ToViewport(Vector3 world) const {
    return hasViewport ? viewport.FromWorld(world) : MyUtils::WorldPointToFixedViewport(world);
  }
  // The factor a push's force is scaled by for a step at timer with
  // divisor: the curve's value over the push time, times 15 and the frame
  // time, over the divisor. The pushes of one hit frame share their timer
  // and an enemy's pushes its divisor, so the last factor is kept.
  float StepFactor(float timer, float divisor, float duration) const {
    const uint32_t t = std::bit_cast<uint32_t>(timer), d = std::bit_cast<uint32_t>(divisor);
    if (memoValid_ && t == memoTimer_ && d == memoDivisor_) return memoFactor_;
    float curveValue = timer / duration;
    if (linear) curveValue = CurveAt(timer, duration);
    memoFactor_ = curveValue * 15 * dt / divisor;
    memoTimer_ = t;
    memoDivisor_ = d;
    memoValid_ = true;
    return memoFactor_;
  }
  // The steps of StepPush that carry their extent along and stay in the
  // open field, worked here for an enemy of plain holders (once the first
  // step has found them), for the pushes from `it` on in their order: each
  // push so stepped is over when anyOver is set. It stops at the first push
  // that needs StepPush, left unchanged, and returns where it stopped (end
  // when every push was stepped). Worked coordinate by coordinate: the same
  // operations on the same values as the vector forms there, so the same
  // roundings; the position is held in locals from step to step.
  template <class It>
  It QuickSteps(It it, It end, const PushExtent& extent, bool& anyOver) const {
    if (!chainKnown_ || !plain_ || !hasField || !extent.measured) return it;
    if (!(Within(extent.hi, kCarryMagnitude) && Within(extent.lo, kCarryMagnitude))) return it;
    switch (chain_) {
      case 0: return QuickRun<0>(it, end, extent, anyOver);
      case 1: return QuickRun<1>(it, end, extent, anyOver);
      case 2: return QuickRun<2>(it, end, extent, anyOver);
      case 3: return QuickRun<3>(it, end, extent, anyOver);
      default: return QuickRun<4>(it, end, extent, anyOver);
    }
  }
  // The run of QuickSteps under kChain holders. The three coordinates go
  // side by side in the lanes of one vector: each lane sees the same
  // operations on the same values, in the same order, as its coordinate did
  // worked alone (the fourth lane is spare).
  template <int kChain, class It>
  It QuickRun(It it, It end, const PushExtent& extent, bool& anyOver) const {
    static_assert(kChain <= kMaxChain);
    using V4 = float __attribute__((vector_size(16)));
    using M4 = int32_t __attribute__((vector_size(16)));
    auto lanes = [](Vector3 v) { return V4{v.x, v.y, v.z, 0}; };
    V4 offsets[kChain > 0 ? kChain : 1];
    for (int a = 0; a < kChain; ++a) offsets[a] = lanes(offsets_[a]);
    const V4 origin = lanes(extent.origin), hi = lanes(extent.hi), lo = lanes(extent.lo);
    const V4 reach = {kCarryReach, kCarryReach, kCarryReach, kCarryReach};
    const M4 noSign = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const M4 xyz = {-1, -1, -1, 0};
    // The open field as bounds on each lane of the extent's lower and upper
    // corners; along z both sit at 0. A bound of infinity holds for every
    // value but NaN, which fails the corner's own bound as well.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const V4 loAtLeast = {fieldLoX, fieldLoY, 0, -kInf}, loAtMost = {kInf, kInf, 0, kInf};
    const V4 hiAtLeast = {-kInf, -kInf, 0, -kInf}, hiAtMost = {fieldHiX, fieldHiY, 0, kInf};
    const float frameTime = dt;
    V4 p = lanes(place_), l = {0, 0, 0, 0};
    // The last factor, as StepFactor keeps it.
    bool known = false;
    uint32_t knownTimer = 0, knownDivisor = 0;
    float knownFactor = 0;
    bool stepped = false;
    for (; it != end; ++it) {
      Push& push = *it;
      const uint32_t t = std::bit_cast<uint32_t>(push.timer), d = std::bit_cast<uint32_t>(push.divisor);
      if (!known || t != knownTimer || d != knownDivisor) {
        knownFactor = StepFactor(push.timer, push.divisor, kPushTime);
        knownTimer = t;
        knownDivisor = d;
        known = true;
      }
      // The force and the timer after it, the timer's lane cleared.
      V4 force;
      static_assert(sizeof(Push) >= sizeof(V4) && offsetof(Push, force) == 0);
      std::memcpy(&force, &push, sizeof force);
      force = std::bit_cast<V4>(std::bit_cast<M4>(force) & xyz);
      const V4 step = force * knownFactor;
      const V4 moved = p - origin;
      const V4 h = hi + moved + step, w = lo + moved + step;
      // |moved| < reach (false for NaN, as fabs and < give) and the extent in
      // the open field, lane by lane; the steps stop at the first push for
      // which any of the three lanes fails.
      const M4 ok = (std::bit_cast<V4>(std::bit_cast<M4>(moved) & noSign) < reach) & (w >= loAtLeast) &
                    (w <= loAtMost) & (h >= hiAtLeast) & (h <= hiAtMost);
      if (!(ok[0] & ok[1] & ok[2])) break;
      // As PlacePlain.
      l = p + step;
      for (int a = kChain - 1; a >= 0; --a) l = l - offsets[a];
      V4 world = l;
      for (int a = 0; a < kChain; ++a) world = offsets[a] + world;
      p = world;
      const float timer = push.timer - frameTime;
      push.timer = timer;
      if (!(timer > 0)) anyOver = true;
      stepped = true;
    }
    if (stepped) {
      local_ = {l[0], l[1], l[2]};
      placePending_ = true;
      place_ = {p[0], p[1], p[2]};
    }
    return it;
  }
  // Whether an extent (lo, hi) is certain to convert clear of every edge.
  bool InField(Vector3 lo, Vector3 hi) const {
    return hasField && lo.z == 0 && hi.z == 0 && lo.x >= fieldLoX && hi.x <= fieldHiX && lo.y >= fieldLoY &&
           hi.y <= fieldHiY;
  }

  // The enemy's position between the steps of the moment. When every
  // ancestor of the enemy is unrotated and unscaled (pool and group roots
  // are), the transform's conversions are plain sums of the ancestors'
  // positions: the steps work them here, in the same order and so with the
  // same roundings, and the local position is set once, before anything
  // reads it (a measure of the colliders, the end of the moment). Any other
  // enemy is read and set at every step.
  Vector3 Position(const engine::Transform& t) const {
    if (!chainKnown_) FindChain(t);
    return plain_ ? place_ : t.position();
  }
  void Place(engine::Transform& t, Vector3 world) const {
    if (!plain_) {
      t.SetPosition(world);
      return;
    }
    PlacePlain(world);
  }
  void PlacePlain(Vector3 world) const {
    // As SetPosition: from the top ancestor down to the parent.
    Vector3 local = world;
    for (int a = chain_ - 1; a >= 0; --a) local = local - offsets_[a];
    local_ = local;
    placePending_ = true;
    place_ = Forward(local);
  }
  // Sets the transform to the kept local position if a step moved it since.
  void Settle(engine::Transform& t) const {
    if (!placePending_) return;
    placePending_ = false;
    t.SetLocalPosition(local_);
  }

 private:
  // The push curve at timer / duration.
  float CurveAt(float timer, float duration) const {
    const uint32_t t = std::bit_cast<uint32_t>(timer), d = std::bit_cast<uint32_t>(duration);
    if (!values_) values_ = &engine_->Service<PushCurveValues>();
    PushCurveValues::Entry& entry = values_->entries[(t ^ (t >> 6) ^ (t >> 13)) % PushCurveValues::kSlots];
    if (entry.curve == linear && entry.frame == frame_ && entry.timer == t && entry.duration == d) return entry.value;
    const float value = linear->Evaluate(timer / duration);
    entry = {linear, frame_, t, d, value};
    return value;
  }
  engine::Engine* engine_;
  uint64_t frame_;
  mutable PushCurveValues* values_ = nullptr;
  // The open field from the engine's last one when the viewport is the same.
  void KnownField() {
    if (!values_) values_ = &engine_->Service<PushCurveValues>();
    PushCurveValues& known = *values_;
    if (!known.fieldKnown || !SameViewport(known.fieldView, viewport)) {
      FindField();
      known.fieldKnown = true;
      known.fieldView = viewport;
      known.hasField = hasField;
      known.fieldLoX = fieldLoX;
      known.fieldHiX = fieldHiX;
      known.fieldLoY = fieldLoY;
      known.fieldHiY = fieldHiY;
      return;
    }
    hasField = known.hasField;
    fieldLoX = known.fieldLoX;
    fieldHiX = known.fieldHiX;
    fieldLoY = known.fieldLoY;
    fieldHiY = known.fieldHiY;
  }
  void FindField() {
    auto vx = [this](float x) { return viewport.FromWorld({x, 0, 0}).x; };
    auto vy = [this](float y) { return viewport.FromWorld({0, y, 0}).y; };
    const float x0 = vx(0), sx = vx(1) - x0, y0 = vy(0), sy = vy(1) - y0;
    if (!(sx > 1e-6f && sy > 1e-6f && std::isfinite(sx) && std::isfinite(sy))) return;
    fieldLoX = (kPushLeft + kFieldMargin - x0) / sx;
    fieldHiX = (kPushRight - kFieldMargin - x0) / sx;
    fieldLoY = (kPushBottom + kFieldMargin - y0) / sy;
    fieldHiY = (kPushTop - kFieldMargin - y0) / sy;
    const float half = kFieldMargin / 2;
    hasField = fieldLoX < fieldHiX && fieldLoY < fieldHiY && std::fabs(fieldLoX) < 1024 &&
               std::fabs(fieldHiX) < 1024 && std::fabs(fieldLoY) < 1024 && std::fabs(fieldHiY) < 1024 &&
               vx(fieldLoX) > kPushLeft + half && vx(fieldHiX) < kPushRight - half &&
               vy(fieldLoY) > kPushBottom + half && vy(fieldHiY) < kPushTop - half;
  }
  mutable bool memoValid_ = false;
  mutable uint32_t memoTimer_ = 0, memoDivisor_ = 0;
  mutable float memoFactor_ = 0;
  // As position(): from the parent up to the top ancestor.
  Vector3 Forward(Vector3 local) const {
    Vector3 v = local;
    for (int a = 0; a < chain_; ++a) v = offsets_[a] + v;
    return v;
  }
  void FindChain(const engine::Transform& t) const {
    chainKnown_ = true;
    static constexpr Vector3 kOne{1, 1, 1};
    static constexpr engine::Quaternion kIdentity{0, 0, 0, 1};
    chain_ = 0;
    plain_ = true;
    for (const engine::Transform* a = t.parent(); a; a = a->parent()) {
      const Vector3 scale = a->localScale();
      const engine::Quaternion turn = a->localRotation();
      if (chain_ == kMaxChain || std::memcmp(&scale, &kOne, sizeof scale) != 0 ||
          std::memcmp(&turn, &kIdentity, sizeof turn) != 0) {
        plain_ = false;
        return;
      }
      offsets_[chain_++] = a->localPosition();
    }
    local_ = t.localPosition();
    place_ = t.position();
  }
  static constexpr int kMaxChain = 4;
  mutable bool chainKnown_ = false, plain_ = false, placePending_ = false;
  mutable int chain_ = 0;
  mutable Vector3 offsets_[kMaxChain];
  mutable Vector3 local_{0, 0, 0}, place_{0, 0, 0};
};

void EnemyController::Knockback(Vector3 force) {
  if (!gameObject().activeInHierarchy()) return;
  // Pushes left over from routines that were stopped are gone. A step of
  // the push starts or stops no routine.
  const bool running = pushRoutine_.IsRunning();
  if (!running) pushes_.clear();
  const float weight = EnemyWeight();
  // A weightless row would push without bound: it pushes as weight 1.
  Push push{{force.x, force.y, 0}, kPushTime, weight > 0 ? weight : 1.f};
  PushExtent extent;
  const PushView view(engine(), false);
  const bool goesOn = StepPush(push, view, extent);
  view.Settle(transform());
  if (goesOn) pushes_.push_back(push);
  if (!pushes_.empty() && !running) pushRoutine_ = StartCoroutine(PushRoutine());
}

void EnemyController::MeasureExtent(Vector3 position, PushExtent& extent) const {
  extent.measured = true;
  extent.origin = position;
  extent.hi = extent.lo = position;
  for (auto& c : cols)
    if (engine::Collider2D* col = c.get()) {
      const engine::Bounds b = col->bounds();
      extent.hi = MaxOf(extent.hi, b.max());
      extent.lo = MinOf(extent.lo, b.min());
    }
}


bool EnemyController::StepPush(Push& push, const PushView& view, PushExtent& extent) {
  Vector3 step = push.force * view.StepFactor(push.timer, push.divisor, kPushTime);
  const Vector3 position = view.Position(transform());
  Vector3 vmax, vmin;
  bool fresh = true;
  if (extent.measured) {
    const Vector3 moved = position - extent.origin;
    if (Within(moved, kCarryReach) && Within(extent.hi, kCarryMagnitude) && Within(extent.lo, kCarryMagnitude)) {
      const Vector3 hi = extent.hi + moved + step, lo = extent.lo + moved + step;
      // Well inside the screen both parts of the step stay.
      if (view.InField(lo, hi)) return Advance(push, step, position, view);
      vmax = view.ToViewport(hi);
      vmin = view.ToViewport(lo);
      fresh = !(Clear(vmin.x, kPushLeft) && Clear(vmax.x, kPushRight) && Clear(vmin.y, kPushBottom) &&
                Clear(vmax.y, kPushTop));
    }
  }
  if (fresh) {
    view.Settle(transform());  // the colliders' bounds read the transform
    MeasureExtent(position, extent);
    const Vector3 hi = extent.hi + step, lo = extent.lo + step;
    if (Within(hi, kCarryMagnitude) && Within(lo, kCarryMagnitude) && view.InField(lo, hi))
      return Advance(push, step, position, view);
    vmax = view.ToViewport(hi);
    vmin = view.ToViewport(lo);
  }
  if (vmin.x <= kPushLeft || vmax.x >= kPushRight) step.x = 0;
  if (vmin.y <= kPushBottom || vmax.y >= kPushTop) step.y = 0;
  return Advance(push, step, position, view);
}

bool EnemyController::Advance(Push& push, Vector3 step, Vector3 position, const PushView& view) {
  view.Place(transform(), position + step);
  push.timer -= view.dt;
  return push.timer > 0;
}

engine::Routine EnemyController::PushRoutine() {
  do {
    co_await engine::EndOfFrame{};
    // In the order the pushes began; one begun by a step waits for the next
    // frame's end. Nothing but this enemy moves between the steps.
    // Each push is stepped where it lies (a step adds and removes no push).
    // Those that are over leave afterwards, the others moving up in their
    // order, so the pushes keep to the first blocks of the list.
    const PushView view(engine(), true);
    PushExtent extent;
    bool anyOver = false;
    for (auto it = pushes_.begin(), end = pushes_.end(); it != end; ++it) {
      it = view.QuickSteps(it, end, extent, anyOver);
      if (it == end) break;
      if (!StepPush(*it, view, extent)) anyOver = true;
    }
    view.Settle(transform());
    if (anyOver)
      pushes_.erase(std::remove_if(pushes_.begin(), pushes_.end(), [](const Push& p) { return !(p.timer > 0); }),
                    pushes_.end());
  } while (!pushes_.empty());
}

// --- Death and despawn -------------------------------------------------------------------

bool EnemyController::LastDyingWishes() {
  if (!isDyingWishMade) {
    onDyingWishEvent.Invoke();
    if (SoundManager* sound = SoundManager::Instance()) sound->Play(dyingWishSound);
  }
  SetSpeed(1);
  isDyingWishMade = true;
  StopAllCoroutines();
  BtGroupController* group = btGroup.get();
  if (group && group->CanPlayEnd()) {
    group->PlayEnd();
    return true;
  }
  return false;
}

void EnemyController::Die(engine::GameObject* causer, const HurtInfo* hurtInfo) {
  Entity::Die(causer, hurtInfo);
  if (LevelManager* level = LevelManager::Instance()) {
    level->TryRemoveFromHealthList(health);
    level->TryRemoveFromTargetList(health);
  }
  if (EnemySpawner* spawner = EnemySpawner::Instance()) spawner->OnEnemyDie(health);
  SetCollidersEnabled(false);
  engine().events().Broadcast(MsgType::EnemyDie, this);
  StopTreesAndDespawnLater();
}

void EnemyController::StopTreesAndDespawnLater() {
  for (BehaviorTree* tree : Bts()) tree->DisableBehavior(tree->settings().pauseWhenDisabled);
  if (despawnDelay > engine::mathf::Epsilon)
    if (engine::Animator* a = anim.get()) a->SetTrigger("Die");
  if (!gameObject().activeInHierarchy()) {
    Despawn();
    return;
  }
  // The delay runs on this enemy, so it ends if the enemy goes first: the
  // callback may hold it by plain pointer (which std::function keeps in
  // place, without a heap block).
  MyUtils::Invoke(despawnDelay, [this] { Despawn(); }, this);
}

void EnemyController::LeaveRun() {
  if (leftRun_) return;
  leftRun_ = true;
  // Without a death the lists still hold the enemy; it leaves them as a
  // dead enemy would.
  if (!isDead) {
    if (LevelManager* level = LevelManager::Instance()) {
      level->TryRemoveFromHealthList(health);
      level->TryRemoveFromTargetList(health);
    }
    if (EnemySpawner* spawner = EnemySpawner::Instance()) spawner->OnEnemyDie(health);
  }
  if (EnemySpawner* spawner = EnemySpawner::Instance()) spawner->OnEnemyDespawn(health);
}

void EnemyController::Despawn() {
  if (!IsInRun()) return;
  LeaveRun();
  if (health) health->Despawn();
}

void EnemyController::OnDespawned(engine::Pool* pool) {
  Entity::OnDespawned(pool);
  StopAllCoroutines();
  LeaveRun();
}

bool EnemyController::IsInRun() const { return !leftRun_ && health && health->isSpawned; }

}  // namespace game
