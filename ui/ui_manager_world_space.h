#pragma once
// The world-space HUD of the level: signs shown over the play field, loaded
// with the run's panels ("Assets/Prefabs/GamePlay/WorldSpaceUI.prefab"),
// right after the HUD. It holds the boss warning, which a boss wave's start
// shows for 3 s of game time (it freezes with a pause). Each show hides it
// again 3 s later, so a second show within 3 s of the first ends with the
// first one's hiding.
#include <memory>

#include "core/hotfix_behaviour.h"
#include "engine/content.h"
#include "engine/game_object.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace game {

class UIManagerWorldSpace : public HotfixBehaviour {
  ENGINE_CLASS(UIManagerWorldSpace, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/WorldSpaceUI.prefab";
  // How long the boss warning shows, in seconds of game time.
  static constexpr float kBossWarningTime = 3;

  // The live world-space HUD; null before one was created and once it is
  // gone.
  static UIManagerWorldSpace* Instance() { return instance_.get(); }

  // The warning sign before a boss wave; none: nothing to show.
  engine::Ref<engine::GameObject> bossWarning;

  // Loads the template, makes a copy in the scene and takes it as Instance.
  // A template that does not load or has no UIManagerWorldSpace is logged
  // and leaves none.
  static engine::Routine Load();
  // Shows the boss warning; see above.
  void ShowBossWarning();

  void Awake() override { instance_ = this; }

 private:
  static inline engine::Ref<UIManagerWorldSpace> instance_;
  std::shared_ptr<engine::AssetRequest> template_;
};

}  // namespace game
