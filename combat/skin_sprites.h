#pragma once
// Draws a skeleton's current skin: a sprite per skin number of the
// skeleton's skin list, shown on a sprite renderer. It follows every skin
// change (the player's evolution, a behaviour tree's skin task) at the end
// of the frame, and at once through Apply(). A skin without a sprite in the
// list (an empty entry, or past its end) leaves the picture as it was.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/animator.h"
#include "engine/renderer.h"
#include "engine/sprite.h"

namespace game {

class SkinSprites : public HotfixBehaviour {
  ENGINE_CLASS(SkinSprites, HotfixBehaviour)
 public:
  engine::Ref<engine::Skeleton> skeleton;
  engine::Ref<engine::SpriteRenderer> sr;
  std::vector<engine::Ref<engine::Sprite>> sprites;  // by skin number

  // Shows the sprite of the skeleton's current skin now.
  void Apply();

  void OnEnable() override { Apply(); }
  void LateUpdate() override;

 private:
  int shownSkin_ = -2;  // the skin number last applied; -2: none yet
};

}  // namespace game
