#pragma once
// A plain window of the menu: a title, a text field and a button that
// closes it. It shows how a screen reads its widgets from its slot ("title"
// a text, "input" a text field, "closeButton" a menu button); the first
// value it is opened with, when it is a text, becomes the title.
#include "core/serialized_script.h"
#include "engine/reflection.h"

namespace game {

class UISampleWindow : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UISampleWindow, engine::Reflectable)

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

 private:
  UIContent* owner_ = nullptr;
};

}  // namespace game
