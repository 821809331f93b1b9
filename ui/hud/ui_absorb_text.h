#pragma once
// The floating absorb counter: one shared copy of the template "AbsorbText"
// from the pool "FloatUI", on a canvas of its own at the scene root. Show
// makes it when none is live and sets its number; each change pops the
// number (scale 1.5 to 1 over 0.2 s, unscaled) and, when a stronger counter
// weapon than any seen before comes within reach, sets the animator trigger
// "Lv" followed by that weapon's level + 1. Hide ends it: the trigger "End",
// sorting order 0, and back to the pool after 1 s of game time.
#include <cstdint>

#include "core/hotfix_behaviour.h"
#include "engine/animator.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class UIAbsorbText : public HotfixBehaviour {
  ENGINE_CLASS(UIAbsorbText, HotfixBehaviour)

  static UIAbsorbText* Instance() { return instance_.get(); }

  // --- Set in the template ---
  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::CanvasGroup> canvasGroup;
  engine::Ref<engine::GameObject> root;
  engine::Ref<engine::Image> bgImage;
  engine::Ref<engine::Text> msgText;
  // Triggers "Lv2", "Lv3", ... and "End".
  engine::Ref<engine::Animator> animator;

  // --- State ---
  int32_t currNum = 0;
  int32_t currLv = -1;
  engine::Tween addSequence;

  // Makes the counter when none is live, then Change(curValue); null when
  // the scene cannot make one (the reason is logged).
  static UIAbsorbText* Show(int32_t curValue);
  static void Hide();

  void Init();
  void Begin() {}
  void Change(int32_t curValue);
  void End();

 private:
  static inline engine::Ref<UIAbsorbText> instance_;
};

}  // namespace game
