/*
 * Drives the absorb display: a counter text, a hint with a slider for the time left, and colours
 * and effects by phase, besides the AP label and the picture of the field. The static calls go to
 * the current instance and do nothing without one. They set the counter and the triggers as events
 * come in, while Update polls the player's absorb field to move the slider between StartAbsorb and
 * EndAbsorb. The player is looked up through GameManager each time, so its absence only skips
 * work.
 */
#include "ui/hud/ui_absorb.h"

#include <algorithm>
#include <string>

#include "combat/absorb_behaviour.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/collider2d.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/tween.h"
#include "run/game_manager.h"

namespace game {

// Only the references and tuning values are registered; running state such as currNum, currLv and
// currTimer is set in code.
ENGINE_DEFINE_CLASS(UIAbsorb, "UIAbsorb") {
  c.Field("canvas", &UIAbsorb::canvas);
  c.Field("canvasGroup", &UIAbsorb::canvasGroup);
  c.Field("msgText", &UIAbsorb::msgText);
  c.Field("hintAnim", &UIAbsorb::hintAnim);
  c.Field("textAnim", &UIAbsorb::textAnim);
  c.Field("sliderParent", &UIAbsorb::sliderParent);
  c.Field("sliderImage", &UIAbsorb::sliderImage);
  c.Field("valueChangeSpd", &UIAbsorb::valueChangeSpd);
  c.Field("slider", &UIAbsorb::slider);
  c.Field("hintBgImage", &UIAbsorb::hintBgImage);
  c.Field("bgInitColor", &UIAbsorb::bgInitColor);
  c.Field("warningBgColor", &UIAbsorb::warningBgColor);
  c.Field("toColors", &UIAbsorb::toColors);
  c.Field("fromColors", &UIAbsorb::fromColors);
  c.Field("phaseParticles", &UIAbsorb::phaseParticles);
}

namespace {

PlayerController* RunPlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

void Trigger(const engine::Ref<engine::Animator>& anim, const char* name) {
  if (engine::Animator* a = anim.get()) a->SetTrigger(name);
}

void ResetTrigger(const engine::Ref<engine::Animator>& anim, const char* name) {
  if (engine::Animator* a = anim.get()) a->ResetTrigger(name);
}

}  // namespace

ENGINE_DEFINE_CLASS(UIApText, "UIApText") { c.Field("text", &UIApText::text); }

void UIApText::LateUpdate() {
  engine::Text* label = text ? text.get() : GetComponent<engine::Text>();
  PlayerController* player = RunPlayer();
  AbsorbBehaviour* field = player ? player->absorbBehaviour : nullptr;
  if (!label || !field) return;
  std::string shown = "AP " + std::to_string(field->currAp.Value());
  // The string is built each frame but assigned only when it differs, so an unchanged label is not
  // touched.
  if (label->text != shown) label->text = std::move(shown);
}

ENGINE_DEFINE_CLASS(AbsorbFieldVisual, "AbsorbFieldVisual") {}

// The picture follows the collider: it shows only while the collider is active and enabled, and
// hides when no field is found among the parents.
void AbsorbFieldVisual::LateUpdate() {
  engine::SpriteRenderer* picture = GetComponent<engine::SpriteRenderer>();
  if (!picture) return;
  AbsorbBehaviour* field = gameObject().GetComponentInParent<AbsorbBehaviour>();
  engine::PolygonCollider2D* col = field ? field->absorbCol.get() : nullptr;
  const bool open = col && col->isActiveAndEnabled();
  if (picture->enabled() != open) picture->SetEnabled(open);
}

void UIAbsorb::Awake() {
  instance_ = this;
  Init();
}

void UIAbsorb::Init() {
  currNum = 0;
  // Below every weapon index, meaning that no level has been reached yet.
  currLv = -1;
  if (engine::CanvasGroup* group = canvasGroup.get()) group->alpha = 1;
  if (engine::Canvas* c = canvas.get()) c->sortingOrder = 1;
  isShowing = false;
  if (engine::RectTransform* parent = sliderParent.get()) parent->transform().SetLocalScale({0, 0, 0});
}

// --- Static calls ---

void UIAbsorb::StartAbsorb() {
  UIAbsorb* ui = Instance();
  if (!ui) return;
  if (engine::Image* bg = ui->hintBgImage.get()) bg->color = ui->bgInitColor;
  ui->isShowing = true;
  Trigger(ui->hintAnim, "Show");
  // Clearing this lets the ready or danger trigger fire once more in the new absorb.
  ui->isDanger = false;
  ui->ChangePhase(0);
}

void UIAbsorb::EndAbsorb() {
  UIAbsorb* ui = Instance();
  if (!ui) return;
  Trigger(ui->hintAnim, "Hide");
  ui->isShowing = false;
}

void UIAbsorb::ShowAp(int32_t n) {
  UIAbsorb* ui = Instance();
  if (!ui) return;
  ui->currNum = n;
  if (engine::Text* text = ui->msgText.get()) text->text = std::to_string(n);
  Trigger(ui->textAnim, "Show");
  ui->currLv = 0;
  ui->ChangePhase(1);
  // Count and hide triggers still pending from the previous count would otherwise act on the text
  // just shown.
  ResetTrigger(ui->textAnim, "CountDown");
  ResetTrigger(ui->textAnim, "CountUp");
  ResetTrigger(ui->textAnim, "Hide");
}

void UIAbsorb::ApCountUp(int32_t n) {
  if (UIAbsorb* ui = Instance()) ui->CountUp(n);
}

void UIAbsorb::ApCountDown(int32_t n) {
  if (UIAbsorb* ui = Instance()) ui->CountDown(n);
}

// --- Counter ---

void UIAbsorb::SetTextLater(int32_t n) {
  // The callback holds the reference and its own n, not this object, and checks the text again
  // when it runs, since the text may be gone 0.07 s later.
  engine::Ref<engine::Text> text = msgText;
  engine::tweens::DelayedCall(0.07f, [text, n] {
    if (engine::Text* t = text.get()) t->text = std::to_string(n);
  }).SetLink(*this);
}

void UIAbsorb::CountUp(int32_t n) {
  currNum = n;
  SetTextLater(n);
  Trigger(textAnim, "CountUp");
  PlayerController* player = RunPlayer();
  PlayerAttack* attack = player ? player->playerAttack.get() : nullptr;
  const int32_t level = attack ? attack->GetCurrCounterWeaponIndex() : -1;
  // Phases 0 and 1 belong to StartAbsorb and ShowAp, so weapon index 1 gives phase 2. Only a rise
  // above the last level changes the phase; a jump from 0 to 2 goes straight to phase 3. The
  // comparison has to come before currLv is overwritten.
  if (level > 0 && level > currLv) ChangePhase(level + 1);
  currLv = level;
}

void UIAbsorb::CountDown(int32_t n) {
  currNum = n;
  if (n > 0) {
    SetTextLater(n);
    Trigger(textAnim, "CountDown");
    return;
  }
  ResetTrigger(textAnim, "CountUp");
  ResetTrigger(textAnim, "CountDown");
  // The last number seen while the counter hides is 1.
  if (engine::Text* text = msgText.get()) text->text = "1";
  Trigger(textAnim, "Hide");
  currNum = 0;
}

void UIAbsorb::SetSliderColors(engine::Color from, engine::Color to) {
  sliderColorFrom = from;
  sliderColorTo = to;
  engine::Image* image = sliderImage.get();
  if (engine::Material* m = image ? image->material.get() : nullptr) {
    m->SetColor("_ColorFrom", from);
    m->SetColor("_ColorTo", to);
  }
}

void UIAbsorb::ChangePhase(int32_t i) {
  if (engine::DebugLogOn()) engine::LogDebug("Change phase: " + std::to_string(i));
  currPhase = i;
  // A negative i wraps to a huge index, so both tests below check the sign of i before using it.
  const auto index = static_cast<size_t>(i);
  // A phase beyond the designer's lists keeps the colours it has, and plays
  // no effect.
  if (i >= 0 && index < fromColors.size() && index < toColors.size()) {
    SetSliderColors(fromColors[index], toColors[index]);
    textColorTop = fromColors[index];
    textColorBottom = toColors[index];
    if (engine::Text* text = msgText.get()) text->color = textColorTop;
  }
  // Phase 0 has no effect, so the list is shifted by one: phase 1 plays entry 0.
  if (i >= 1 && index - 1 < phaseParticles.size()) {
    if (engine::UIParticle* fx = phaseParticles[index - 1].get()) fx->Play();
  }
}

// --- Absorb time ---

AbsorbBehaviour* UIAbsorb::absorbBehaviour() const {
  PlayerController* player = RunPlayer();
  return player ? player->absorbBehaviour : nullptr;
}

float UIAbsorb::GetMaxTime() const {
  AbsorbBehaviour* field = absorbBehaviour();
  return field ? field->MaxAbsorbTime() : 0.0f;
}

float UIAbsorb::GetCurrTime() const {
  AbsorbBehaviour* field = absorbBehaviour();
  return field ? field->AbsorbTimer() : 0.0f;
}

void UIAbsorb::Update() {
  if (!RunPlayer()) return;
  if (isShowing) UpdateHint();
  if (engine::Animator* anim = textAnim.get()) anim->SetBool("IsDanger", isDanger && isShowing);
}

void UIAbsorb::UpdateHint() {
  const float max = GetMaxTime();
  // Written as a negation so that NaN is refused along with zero; max is a divisor below.
  if (!(max > 0)) return;
  float t = std::clamp(GetCurrTime(), 0.0f, max);
  AbsorbBehaviour* field = absorbBehaviour();
  const bool absorbing = field && field->IsAbsorbing();
  if (!absorbing && t < currTimer)
    t = std::clamp(currTimer - valueChangeSpd * engine().time().deltaTime, t, max);
  currTimer = t;
  const float left = 1 - t / max;
  if (left <= 0.2f) {
    // The last fifth spans the whole gradient: with max 5 and t 4.5, left is 0.1 and the gradient
    // is read at 0.5. It is read backwards, from 1 down to 0 as time runs out.
    const engine::Color warning = warningBgColor.Evaluate(left / 0.2f);
    SetSliderColors(warning, warning);
  }
  // isDanger makes this fire once per absorb, although left may stay at zero for many frames.
  if (engine::mathf::Approximately(left, 0) && !isDanger) {
    isDanger = true;
    Trigger(hintAnim, currNum >= 1 ? "ShowReady" : "ShowDanger");
  }
  if (engine::Slider* s = slider.get()) s->SetValue(left);
}

}  // namespace game
