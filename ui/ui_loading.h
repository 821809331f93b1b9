#pragma once
// The full-screen loading screen over every scene change and the start of
// the menu and of a run. It is made on the first Show from its template and
// then survives scene changes for the rest of the application. Each time it
// is shown it puts up the next of a cycle of localised tips ("Tips_0",
// "Tips_1", ...), the index kept in the stored preference "TipIndex".
//
// Hiding triggers "Hide" on its animator and deactivates it after closeDelay
// seconds of unscaled time, so it closes on time while the game is paused.
// While the template is loading a second Show does nothing more: the first
// one shows the screen when the load completes.
#include <string>

#include "core/hotfix_behaviour.h"
#include "engine/animator.h"
#include "engine/localization.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace game {

class UILoading : public HotfixBehaviour {
  ENGINE_CLASS(UILoading, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/Loading.prefab";
  static constexpr const char* kTipIndexKey = "TipIndex";

  // The live loading screen; empty until the template has been loaded.
  static inline engine::Ref<UILoading> Instance;

  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::Text> tipText;
  // The screen's own tip terms; its number of terms bounds the tip index.
  engine::Ref<engine::LocalizationSource> languageSource;
  // Seconds between the "Hide" trigger and the deactivation.
  float closeDelay = 0.5f;

  // Makes the screen visible, loading it first when needed; nothing while
  // it is shown already (the tip stays).
  static void Show();
  // Starts closing the screen when it is shown; nothing otherwise.
  static void Hide();
  // Starts loading the template; Show calls it.
  static void Load();
  // Puts the next tip into tipText.
  void Setup();
  // Deactivates the screen after delay seconds of unscaled time (at once for
  // a delay of 0 or less).
  engine::Routine DelayClose(float delay);
  // Active and enabled.
  bool IsShown() const { return isActiveAndEnabled(); }
};

}  // namespace game
