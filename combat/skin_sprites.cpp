/*
 * Compares the skeleton's skin number with the last applied one in the late update and, when they
 * differ, swaps the renderer's sprite.
 */
#include "combat/skin_sprites.h"

namespace game {

ENGINE_DEFINE_CLASS(SkinSprites, "SkinSprites") {
  c.Field("skeleton", &SkinSprites::skeleton);
  c.Field("sr", &SkinSprites::sr);
  c.Field("sprites", &SkinSprites::sprites);
}

void SkinSprites::Apply() {
  engine::Skeleton* skel = skeleton.get();
  engine::SpriteRenderer* renderer = sr.get();
  if (!skel || !renderer) return;
  const int number = skel->skinNumber();
  // Recorded before the range check, so a skin without a sprite is tried once and not again every
  // frame.
  shownSkin_ = number;
  if (number < 0 || static_cast<size_t>(number) >= sprites.size()) return;
  if (engine::Sprite* sprite = sprites[static_cast<size_t>(number)].get()) renderer->sprite = sprite;
}

void SkinSprites::LateUpdate() {
  if (const engine::Skeleton* skel = skeleton.get(); skel && skel->skinNumber() != shownSkin_) Apply();
}

}  // namespace game
