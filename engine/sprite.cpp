/*
 * Registers the fields a sprite asset may set, under the names its data uses.
 */
#include "engine/sprite.h"

namespace engine {

ENGINE_DEFINE_CLASS(Sprite, "Sprite") {
  c.Field("image", &Sprite::image);
  c.Field("rect", &Sprite::rect);
  c.Field("pivot", &Sprite::pivot);
  c.Field("pixelsPerUnit", &Sprite::pixelsPerUnit);
  c.Field("color", &Sprite::color);
}

}  // namespace engine
