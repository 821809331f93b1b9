#include "enemies/enemy_controller.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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
};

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
    if (withField && hasViewport && viewport.util.unturned) FindField();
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
  // The step of StepPush that carries its extent along and stays in the
  // open field, worked here for an enemy of plain holders (once the first
  // step has found them): false, with nothing changed, for a step that
  // needs StepPush. Otherwise the push is stepped and goesOn says whether
  // it goes on. Worked coordinate by coordinate: the same operations on the
  // same values as the vector forms there, so the same roundings.
  bool QuickStep(Push& push, const PushExtent& extent, bool& goesOn) const {
    if (!chainKnown_ || !plain_ || !hasField || !extent.measured) return false;
    const float factor = StepFactor(push.timer, push.divisor, kPushTime);
    const float sx = push.force.x * factor, sy = push.force.y * factor, sz = push.force.z * factor;
    const float px = place_.x, py = place_.y, pz = place_.z;
    const float mx = px - extent.origin.x, my = py - extent.origin.y, mz = pz - extent.origin.z;
    if (!(std::fabs(mx) < kCarryReach && std::fabs(my) < kCarryReach && std::fabs(mz) < kCarryReach &&
          Within(extent.hi, kCarryMagnitude) && Within(extent.lo, kCarryMagnitude)))
      return false;
    const float hiZ = extent.hi.z + mz + sz, loZ = extent.lo.z + mz + sz;
    if (!(hiZ == 0 && loZ == 0)) return false;
    const float loX = extent.lo.x + mx + sx, hiX = extent.hi.x + mx + sx;
    const float loY = extent.lo.y + my + sy, hiY = extent.hi.y + my + sy;
    if (!(loX >= fieldLoX && hiX <= fieldHiX && loY >= fieldLoY && hiY <= fieldHiY)) return false;
    // As PlacePlain.
    float lx = px + sx, ly = py + sy, lz = pz + sz;
    for (int a = chain_ - 1; a >= 0; --a) {
      lx = lx - offsets_[a].x;
      ly = ly - offsets_[a].y;
      lz = lz - offsets_[a].z;
    }
    local_ = {lx, ly, lz};
    placePending_ = true;
    float wx = lx, wy = ly, wz = lz;
    for (int a = 0; a < chain_; ++a) {
      wx = offsets_[a].x + wx;
      wy = offsets_[a].y + wy;
      wz = offsets_[a].z + wz;
    }
    place_ = {wx, wy, wz};
    push.timer -= dt;
    goesOn = push.timer > 0;
    return true;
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
    for (Push& push : pushes_) {
      bool goesOn = false;
      if (!view.QuickStep(push, extent, goesOn)) goesOn = StepPush(push, view, extent);
      anyOver = anyOver || !goesOn;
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
