#pragma once
// The button of the menu screens. It runs its click action when a press on
// it is released over it, zooms its zoomRect while pressed, can carry a
// logic object made by name from its script slot (IUIButton), and can be
// disabled with a reason shown as a toast when it is tapped.
//
// - Clicks are ignored while a page of the menu shell is dragged
//   (isBusy); starting such a drag cancels the press under the finger.
// - A press that turns into a drag (of a scroll view around the button, say)
//   does not click either; the logic object's OnClick still runs at the
//   release, as it does for a release away from the button.
// - The zoom runs in scaled time.
//
// DragScroll turns the drag steps over its rect and the drag's end into two
// event lists.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/serialized_script.h"
#include "engine/material.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class UIButton : public HotfixBehaviour, public engine::PointerHandler {
  ENGINE_CLASS(UIButton, HotfixBehaviour)

  engine::Ref<engine::Material> unClickableMaterial;
  engine::Ref<engine::Material> normalMaterial;
  engine::Ref<engine::RectTransform> zoomRect;
  std::vector<engine::Ref<engine::Image>> graphics;
  float zoomScale = 0.8f;
  float easeTime = 0.2f;
  std::function<void()> callback;
  SerializedScript script;
  std::unique_ptr<IUIButton> buttonScript;
  bool isEnter = false;
  bool isDown = false;
  engine::Tween zoomTween;
  bool isDisabled = false;
  std::string disableReason;
  std::function<void()> disableFunction;

  // Binds the click action and enables the button; the first Setup of a
  // button whose slot names a class makes its logic object.
  virtual void Setup(std::function<void()> call);
  void EnableButton();
  void DisableButton(const std::string& reason, std::function<void()> func);
  // A page of the menu shell is being dragged.
  bool isBusy() const;

  virtual void PointerDown(engine::PointerEventData& data);
  virtual void PointerUp(engine::PointerEventData& data);
  virtual void PointerEnter(engine::PointerEventData& data);
  virtual void PointerExit(engine::PointerEventData& data);
  virtual void CancelTrigger();
  void Update() override;

  unsigned Handles() const override { return kDown | kUp | kEnter | kExit; }
  void OnPointerDown(engine::PointerEventData& data) override { PointerDown(data); }
  void OnPointerUp(engine::PointerEventData& data) override { PointerUp(data); }
  void OnPointerEnter(engine::PointerEventData& data) override { PointerEnter(data); }
  void OnPointerExit(engine::PointerEventData& data) override { PointerExit(data); }

 private:
  bool LogicAllows();
  void CheckButtonDown();
  void ZoomTo(float scale);
};

class DragScroll : public HotfixBehaviour, public engine::PointerHandler {
  ENGINE_CLASS(DragScroll, HotfixBehaviour)

  engine::UiEvent<> ScrollDragged;
  engine::UiEvent<> ScrollUndragged;

  unsigned Handles() const override { return kDrag | kEndDrag; }
  void OnDrag(engine::PointerEventData&) override { ScrollDragged.Invoke(); }
  void OnEndDrag(engine::PointerEventData&) override { ScrollUndragged.Invoke(); }
};

}  // namespace game
