/*
 * Draws health as a scaled fill with a delayed trail, for one owner, for the summed bosses of a
 * wave and for the player. UpdateView is the shared path: it reads the virtual GetCurrValue and
 * GetMaxValue and redraws when the value differs from currValue, so setting currValue to -1 asks
 * for a redraw. The world bar also turns and switches its root each frame, the boss bar skips both
 * and opens and closes on wave messages, and the player bar adds its following movement after the
 * base update.
 */
#include "ui/hud/ui_hp_bar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "combat/health.h"
#include "core/entity_rows.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/level_manager.h"
#include "run/wave_data.h"
#include "run/wave_manager.h"
#include "ui/ui_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(UIHpBar, "UIHpBar") {
  c.Field("root", &UIHpBar::root);
  c.Field("flashBar", &UIHpBar::flashBar);
  c.Field("currBar", &UIHpBar::currBar);
  c.Field("currText", &UIHpBar::currText);
}

ENGINE_DEFINE_CLASS(UIBossHpBar, "UIBossHpBar") {}

ENGINE_DEFINE_CLASS(UIPlayerHpBar, "UIPlayerHpBar") {
  c.Field("followMaxDistance", &UIPlayerHpBar::followMaxDistance);
  c.Field("distanceVsSpdCurve", &UIPlayerHpBar::distanceVsSpdCurve);
  c.Field("followSpeedSpdRange", &UIPlayerHpBar::followSpeedSpdRange);
  c.Field("followTarget", &UIPlayerHpBar::followTarget);
  c.Field("hpBarLength", &UIPlayerHpBar::hpBarLength);
}

using engine::Vector3;

namespace {

constexpr int32_t kLargestInt = std::numeric_limits<int32_t>::max();

// An owner that is no EnemyController, or one without a data row, counts as no boss.
bool IsBossKind(const Health& health) {
  auto* enemy = dynamic_cast<EnemyController*>(health.OwnerEntity());
  EnemyData* row = enemy ? enemy->GetEnemyData() : nullptr;
  if (!row) return false;
  const EEnemyType type = row->enemyType();
  return type == EEnemyType::MiniBoss || type == EEnemyType::Boss;
}

bool IsBossWave(const WaveData* wave) { return wave && wave->type == EEnemyWaveType::Boss; }

void SetXScale(engine::GameObject* go, float x) {
  if (go) go->transform().SetLocalScale({x, 1, 1});
}

}  // namespace

// --- UIHpBar ---

void UIHpBar::Awake() {
  renderers.clear();
  for (engine::Renderer* r : gameObject().GetComponentsInChildren<engine::Renderer>(true)) renderers.emplace_back(r);
}

void UIHpBar::SpawnReset() {
  RecyclableAttachment::SpawnReset();
  if (engine::GameObject* fb = flashBar.get()) fb->transform().SetLocalScale({1, 1, 1});
  if (engine::GameObject* cb = currBar.get()) cb->transform().SetLocalScale({1, 1, 1});
  // Without this, an entity reused with the same hit points as last drawn would skip its redraw
  // and keep the full scales set above.
  currValue = -1;
  SetOwner(gameObject().GetComponentInParent<Health>());
}

void UIHpBar::SetOwner(Health* value) {
  // The first owner stays, so a later SpawnReset cannot replace it, even after the bar has moved
  // away from under its Health.
  if (!owner) owner = value;
}

int32_t UIHpBar::GetCurrValue() {
  Health* h = owner.get();
  return h ? h->CurrHp() : 0;
}

int32_t UIHpBar::GetMaxValue() {
  Health* h = owner.get();
  return h ? h->maxHp.Value() : 0;
}

void UIHpBar::Update() {
  if (!owner) return;
  FaceCamera();
  UpdateView();
  CheckVisible();
}

// Turns root so that it faces along MyUtils::GetFacingDir; that direction
// lies in the y-z plane, so the turn is about x.
void UIHpBar::FaceCamera() {
  engine::GameObject* r = root.get();
  if (!r || !engine::Camera::main()) return;
  const Vector3 dir = MyUtils::GetFacingDir(r->transform().position());
  // A direction of (0, -1, 1) gives atan2(1, 1), a turn of 45 degrees; a level (0, 0, 1) gives no
  // turn.
  r->transform().SetRotation(engine::Quaternion::Euler(std::atan2(-dir.y, dir.z) * engine::mathf::Rad2Deg, 0, 0));
}

void UIHpBar::UpdateView() {
  const int32_t cur = GetCurrValue();
  // Only the current value is compared: a maximum that changes alone is not drawn until the hit
  // points change too or currValue is reset.
  if (cur == currValue) return;
  currValue = cur;
  if (engine::Text* text = currText.get()) text->text = std::to_string(cur);
  const int32_t max = GetMaxValue();
  // 30 of 120 hit points give 0.25; the casts come before the division, since whole numbers would
  // give 0. The clamp holds hit points above the maximum at 1.
  const float fraction =
      max > 0 ? engine::mathf::Clamp01(static_cast<float>(cur) / static_cast<float>(max)) : 0.0f;
  SetXScale(currBar.get(), fraction);
  engine::Tween trail = FlashBarTween(fraction, 0.2f);
  if (trail) trail.SetEase(engine::Ease::Linear).SetDelay(0.2f);
}

engine::Tween UIHpBar::FlashBarTween(float toFill, float duration) {
  engine::GameObject* fb = flashBar.get();
  if (!fb) return {};
  // Two slides at once would both write the same scale, so the running one ends first.
  if (flashBarTween.IsPlaying()) flashBarTween.Kill();
  // Tied to the bar, the tween never calls after the bar is gone: a plain
  // pointer (small enough to keep the call off the heap) is safe. The slide
  // is made again in the storage of the last one, which a bar hit every
  // frame would otherwise let go of every frame.
  return engine::tweens::Float(flashBarTween, fb->transform().localScale().x, toFill, duration,
                               [fb](float v) { SetXScale(fb, v); })
      .SetLink(*fb);
}

void UIHpBar::CheckVisible() {
  Health* h = owner.get();
  engine::GameObject* r = root.get();
  if (!h || !r) return;
  bool show = h->IsVisible() && h->CurrHp() < h->maxHp.Value();
  WaveManager* waves = WaveManager::Instance();
  if (waves && IsBossWave(waves->LastWaveData().get()) && IsBossKind(*h)) show = false;
  if (r->activeSelf() != show) r->SetActive(show);
}

void UIHpBar::Show() {
  for (auto& r : renderers)
    if (engine::Renderer* renderer = r.get()) renderer->SetEnabled(true);
}

void UIHpBar::Hide() {
  for (auto& r : renderers)
    if (engine::Renderer* renderer = r.get()) renderer->SetEnabled(false);
}

// --- UIBossHpBar ---

UIBossHpBar* UIBossHpBar::Instance() {
  UIManager* hud = UIManager::Instance();
  return hud ? hud->bossHpBar.get() : nullptr;
}

void UIBossHpBar::Awake() {
  UIHpBar::Awake();
  Hide();
}

void UIBossHpBar::Start() {
  UIHpBar::Start();
  engine::EventBus& bus = engine().events();
  allDeadSub_ = bus.Subscribe<int, const WaveData*>(
      MsgType::EnemyWaveAllDead_Data, [this](int count, const WaveData* wave) { OnEnemyWaveAllDead(count, wave); },
      this);
  spawnSub_ = bus.Subscribe<const WaveData*>(
      MsgType::EnemyWaveSpawn_Data, [this](const WaveData* wave) { OnEnemyWaveSpawn(wave); }, this);
  clearSub_ = bus.Subscribe<>(MsgType::EnemyWaveClear, [this] { OnEnemyWaveClear(); }, this);
}

std::vector<Health*> UIBossHpBar::OwnerList() const {
  std::vector<Health*> out;
  LevelManager* level = LevelManager::Instance();
  if (!level) return out;
  for (auto& ref : level->AllHealthList())
    if (Health* h = ref.get(); h && IsBossKind(*h)) out.push_back(h);
  return out;
}

void UIBossHpBar::CheckMaxHp() {
  currValue = -1;  // a new maximum redraws the bar
  const std::vector<Health*> owners = OwnerList();
  if (owners.empty()) {
    // The largest int marks that no boss was found; GetCurrValue checks for it to tell that case
    // from bosses that have all gone.
    maxHp = kLargestInt;
    return;
  }
  // Added in 64 bits and capped: two bosses of 1,500,000,000 make 3,000,000,000, which an int32_t
  // cannot hold, so 2,147,483,647 is stored.
  int64_t sum = 0;
  for (Health* h : owners) sum += h->maxHp.Value();
  maxHp = static_cast<int32_t>(std::min<int64_t>(sum, kLargestInt));
}

// With no boss left the bar reads full when it never took a maximum (a boss
// wave without bosses) and empty once the bosses it took have all died.
int32_t UIBossHpBar::GetCurrValue() {
  const std::vector<Health*> owners = OwnerList();
  if (owners.empty()) return maxHp == kLargestInt ? kLargestInt : 0;
  // maxHp stays as taken at the spawn while this sum shrinks: of two bosses of 1000, one gone and
  // one at 500 read 500 of 2000, a fill of 0.25.
  int64_t sum = 0;
  for (Health* h : owners) sum += h->CurrHp();
  return static_cast<int32_t>(std::min<int64_t>(sum, kLargestInt));
}

// Not virtual: this replaces the base Show only for calls made through UIBossHpBar, and it moves
// the root's scale instead of switching renderers.
void UIBossHpBar::Show() {
  openTween_.Kill();
  if (engine::GameObject* r = root.get()) openTween_ = engine::tweens::ScaleX(r->transform(), 1, 0.2f).SetUpdate(true);
  isEnabled = true;
}

void UIBossHpBar::Hide() {
  // A hide during the opening stops it, so the bar stays closed.
  openTween_.Kill();
  if (engine::GameObject* r = root.get()) r->transform().SetLocalScale({0, 1, 1});
  isEnabled = false;
}

void UIBossHpBar::OnEnemyWaveSpawn(const WaveData* waveData) {
  if (!IsBossWave(waveData)) return;
  // The maximum comes first, so the bar opens with its redraw pending; only bosses already
  // registered when the message arrives count toward it.
  CheckMaxHp();
  Show();
}

void UIBossHpBar::OnEnemyWaveAllDead(int /*waveCount*/, const WaveData* waveData) {
  if (IsBossWave(waveData)) Hide();
}

void UIBossHpBar::OnEnemyWaveClear() { Hide(); }

// Replaces the base update without calling it, since that one returns when owner is null and this
// bar sums many healths. While closed, it builds no owner list.
void UIBossHpBar::Update() {
  if (isEnabled) UpdateView();
}

// --- UIPlayerHpBar ---

void UIPlayerHpBar::Start() {
  UIHpBar::Start();
  engine::GameObject* target = followTarget.get();
  // The bar stays attached here, and an Update that still finds no target destroys it.
  if (!target) {
    engine::LogError("the player's health bar \"" + gameObject().name() + "\" has no follow target");
    return;
  }
  defaultOffset = transform().position() - target->transform().position();
  lineRenderer = gameObject().GetComponentInChildren<engine::LineRenderer>(true);
  if (engine::LineRenderer* line = lineRenderer.get()) line->SetPositionCount(2);
  transform().SetParent(nullptr, true);
  mainCamera = engine::Camera::main();
}

void UIPlayerHpBar::Update() {
  engine::GameObject* target = followTarget.get();
  if (!target) {
    engine().Destroy(&gameObject());
    return;
  }
  UIHpBar::Update();
  const Vector3 targetPos = target->transform().position();
  const Vector3 anchor = targetPos + defaultOffset;
  const Vector3 left = anchor - Vector3{hpBarLength, 0, 0};
  // push is how far the left reference point lies outside the screen sideways. With an unrotated
  // camera and the point 2 units past the left edge, push.x is -2, and anchor - push aims 2 units
  // further right; on the screen push is about zero.
  Vector3 push{0, 0, 0};
  if (engine::Camera* cam = mainCamera.get()) {
    Vector3 viewport = cam->WorldToViewportPoint(left);
    viewport.x = engine::mathf::Clamp01(viewport.x);
    push = left - cam->ViewportToWorldPoint(viewport);
  }
  const Vector3 pos = transform().position();
  const float distance = ((pos - targetPos) - push).magnitude();
  const float share = followMaxDistance > 0 ? engine::mathf::Clamp01(distance / followMaxDistance) : 1.0f;
  const float t = distanceVsSpdCurve.Evaluate(share);
  // With a range of 2 to 10 and a curve value of 0.5 the speed is 6; a frame of 0.02 s then covers
  // 0.12 of the way left to the goal.
  const float speed = followSpeedSpdRange.x + t * (followSpeedSpdRange.y - followSpeedSpdRange.x);
  const Vector3 next = Vector3::Lerp(pos, anchor - push, speed * engine().time().deltaTime);
  transform().SetPosition(next);
  if (engine::LineRenderer* line = lineRenderer.get()) {
    line->SetPosition(0, next);
    line->SetPosition(1, targetPos);
  }
}

}  // namespace game
