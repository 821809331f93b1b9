#pragma once
// The root of the in-run HUD. It holds the references through which the
// rest of the game reaches the HUD's pieces: the steering touch area and
// the hurt flash. It also serves as the default parent of floating texts.
// The HUD records itself as Instance when it is created (none before) and
// dies with the level scene. Loading the HUD's panels, the wave texts and
// the play HUD's fades come with the rest of the HUD.
#include "combat/move_input.h"
#include "core/hotfix_behaviour.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace game {

class UIManager : public HotfixBehaviour {
  ENGINE_CLASS(UIManager, HotfixBehaviour)

  // The live HUD; null before one was created and once it is gone.
  static UIManager* Instance() { return instance_.get(); }

  // The touch area that steers the player.
  engine::Ref<MoveInput> moveInput;
  // Full-screen flash of the player's hurt.
  engine::Ref<engine::CanvasGroup> hurtFlash;

  void Awake() override { instance_ = this; }

 private:
  static inline engine::Ref<UIManager> instance_;
};

}  // namespace game
