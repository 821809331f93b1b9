/*
 * Turns pointer events into the clicks of a menu button. Enter and press set isEnter and isDown,
 * the two together zoom the button, and a release with isEnter still set runs the callback. Setup
 * has to come first: without a callback isEnter stays false, and then nothing zooms or clicks. A
 * logic object, when there is one, can refuse enter and click through CanClick.
 */
#include "ui/menu/ui_button.h"

#include <exception>

#include "core/sound_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "ui/log_panel.h"
#include "ui/menu/meta_game_ui.h"

namespace game {

ENGINE_DEFINE_CLASS(UIButton, "UIButton") {
  c.Field("unClickableMaterial", &UIButton::unClickableMaterial);
  c.Field("normalMaterial", &UIButton::normalMaterial);
  c.Field("zoomRect", &UIButton::zoomRect);
  c.Field("graphics", &UIButton::graphics);
  c.Field("zoomScale", &UIButton::zoomScale);
  c.Field("easeTime", &UIButton::easeTime);
  c.Field("script", &UIButton::script);
}
ENGINE_DEFINE_CLASS(DragScroll, "DragScroll") {}

void UIButton::Setup(std::function<void()> call) {
  callback = std::move(call);
  isEnter = false;
  EnableButton();
  // The logic object is made once; later calls only rebind the action. After a failed load it is
  // still null, so the next Setup tries again, and until then LogicAllows permits everything.
  if (buttonScript || script.scriptName.empty()) return;
  try {
    buttonScript = engine::ClassRegistry::Cast<IUIButton>(script.CreateType());
  } catch (const std::exception& ex) {
    engine::LogError("button \"" + gameObject().name() + "\": its script \"" + script.scriptName +
                     "\" does not load: " + ex.what());
  }
  if (buttonScript) {
    buttonScript->SetOwner(this);
    buttonScript->Setup(this);
  }
}

void UIButton::EnableButton() {
  isDisabled = false;
  disableReason.clear();
  for (auto& g : graphics)
    if (engine::Image* image = g.get()) image->material = normalMaterial;
}

void UIButton::DisableButton(const std::string& reason, std::function<void()> func) {
  isDisabled = true;
  disableReason = reason;
  disableFunction = std::move(func);
  for (auto& g : graphics)
    if (engine::Image* image = g.get()) image->material = unClickableMaterial;
}

bool UIButton::isBusy() const {
  MetaGameUI* shell = MetaGameUI::Instance();
  return shell && shell->isBusy;
}

bool UIButton::LogicAllows() { return !buttonScript || buttonScript->CanClick(); }

void UIButton::ZoomTo(float scale) {
  if (zoomTween.IsPlaying()) zoomTween.Kill();
  engine::RectTransform* zoom = zoomRect.get();
  if (!zoom) return;
  zoomTween = engine::tweens::Scale(zoom->transform(), {scale, scale, scale}, easeTime);
}

// Reached from both enter and press, so whichever comes second starts the zoom. A held pointer
// that leaves and returns zooms the button again, as leaving does not clear isDown.
void UIButton::CheckButtonDown() {
  if (LogicAllows() && isEnter && isDown) ZoomTo(zoomScale);
}

void UIButton::PointerEnter(engine::PointerEventData&) {
  if (!LogicAllows()) return;
  if (callback) isEnter = true;
  CheckButtonDown();
}

void UIButton::PointerDown(engine::PointerEventData& data) {
  // A press is always over the button; with a mouse the pointer may have
  // stayed over it since the last release, so no enter came first.
  if (!isEnter) PointerEnter(data);
  isDown = true;
  CheckButtonDown();
  if (!isDisabled)
    if (SoundManager* sound = SoundManager::Instance()) sound->Play("tap_button");
}

void UIButton::PointerUp(engine::PointerEventData& data) {
  // While disabled, a release gives the reason without asking isEnter or CanClick.
  if (isDisabled) {
    LogPanel::Log(disableReason);
    if (disableFunction) disableFunction();
    return;
  }
  if (!LogicAllows()) return;
  if (isEnter && !isBusy() && !data.dragging && callback) {
    auto call = callback;  // the action may set the button up again
    call();
  }
  CancelTrigger();
  isDown = false;
  if (buttonScript) buttonScript->OnClick();
}

void UIButton::PointerExit(engine::PointerEventData&) { CancelTrigger(); }

void UIButton::CancelTrigger() {
  if (!isEnter) return;
  isEnter = false;
  ZoomTo(1);
}

void UIButton::Update() {
  // Dropping isEnter here outlasts the busy state: a release after the shell is free again still
  // does not click.
  if (isEnter && isBusy()) CancelTrigger();
}

}  // namespace game
