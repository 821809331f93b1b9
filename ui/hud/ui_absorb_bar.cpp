/*
 * Turns the absorb field's running timer into a shrinking fill, a fill colour and a label, once
 * per frame. SpawnReset looks up the owning field, Update stops while there is none, and
 * UpdateView reads the timer through the two virtual getters and writes the views. currValue
 * carries the shown time from frame to frame, which is what lets the fall-back run gradually.
 */
#include "ui/hud/ui_absorb_bar.h"

#include <algorithm>

#include "combat/absorb_behaviour.h"
#include "combat/entity.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "ui/hud/hud_space.h"

namespace game {

ENGINE_DEFINE_CLASS(UIAbsorbBar, "UIAbsorbBar") {
  c.Field("currBar", &UIAbsorbBar::currBar);
  c.Field("currBarSr", &UIAbsorbBar::currBarSr);
  c.Field("fillColorGradient", &UIAbsorbBar::fillColorGradient);
  c.Field("currText", &UIAbsorbBar::currText);
  c.Field("absorbingStr", &UIAbsorbBar::absorbingStr);
  c.Field("absorbEndStr", &UIAbsorbBar::absorbEndStr);
  c.Field("counterStr", &UIAbsorbBar::counterStr);
  c.Field("valueChangeSpd", &UIAbsorbBar::valueChangeSpd);
}

void UIAbsorbBar::SpawnReset() {
  RecyclableAttachment::SpawnReset();
  if (engine::GameObject* bar = currBar.get()) bar->transform().SetLocalScale({1, 1, 1});
  SetOwner(gameObject().GetComponentInParent<AbsorbBehaviour>());
}

void UIAbsorbBar::SetOwner(AbsorbBehaviour* value) {
  if (!owner) owner = value;
}

float UIAbsorbBar::GetCurrValue() {
  AbsorbBehaviour* field = owner.get();
  return field ? field->AbsorbTimer() : 0.0f;
}

float UIAbsorbBar::GetMaxValue() {
  AbsorbBehaviour* field = owner.get();
  return field ? field->MaxAbsorbTime() : 0.0f;
}

void UIAbsorbBar::Update() {
  if (!owner) return;
  UpdateView();
}

void UIAbsorbBar::UpdateView() {
  AbsorbBehaviour* field = owner.get();
  if (!field) return;
  const float max = GetMaxValue();
  // Without any absorb time there is none left.
  float t = max > 0 ? std::clamp(GetCurrValue(), 0.0f, max) : 0.0f;
  // The shown time follows the timer at once while the field absorbs; afterwards it drops by a
  // limited step per frame and stops at the timer. With currValue 3, speed 10 and a 0.02 s frame
  // it goes to 2.8. The upper bound max(max, t) keeps clamp's low bound from passing its high one.
  if (!field->IsAbsorbing() && t < currValue)
    t = std::clamp(currValue - valueChangeSpd * engine().time().deltaTime, t, std::max(max, t));
  currValue = t;
  // The timer counts time used, so the share left is its complement: 1 s of 4 s gives 0.75.
  const float left = max > 0 ? 1 - t / max : 0.0f;
  if (engine::GameObject* bar = currBar.get()) bar->transform().SetLocalScale({left, 1, 1});

  Entity* entity = field->OwnerEntity();
  engine::Color fill;
  const std::string* label;
  if (entity && entity->IsCounterShooting()) {
    fill = engine::Color::gray();
    label = &counterStr;
  } else {
    fill = fillColorGradient.Evaluate(left);
    label = left < engine::mathf::Epsilon ? &absorbEndStr : &absorbingStr;
  }
  if (engine::SpriteRenderer* sr = currBarSr.get()) sr->color = fill;
  if (engine::Text* text = currText.get()) {
    if (text->text != *label) text->text = *label;
    PlaceLabel();
  }
}

// UI texts draw on canvases, which cover the screen: the label's rect is
// moved over the label object's place in the play field.
void UIAbsorbBar::PlaceLabel() {
  engine::Text* text = currText.get();
  engine::Camera* main = engine::Camera::main();
  if (!text || !main) return;
  hud::PlaceOnCanvas(text->gameObject(), main->WorldToViewportPoint(text->transform().position()));
}

}  // namespace game
