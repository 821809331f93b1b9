#pragma once
// A sprite: a picture (a rectangle of an image) with its pivot, as renderers
// and the UI show it. Sprites are data assets, authored as configurations:
//   {"type": "configuration", "class": "Sprite", "fields": {
//     "image": "Assets/Textures/Icons.png", "rect": [0, 0, 64, 64],
//     "pivot": [0.5, 0.5], "pixelsPerUnit": 100, "color": [1, 1, 1, 1]}}
// A sprite's name is its asset's name. Without an image it is drawn as a
// rectangle of its colour.
#include <string>

#include "engine/data_asset.h"
#include "engine/math.h"

namespace engine {

class Sprite : public DataAsset {
  ENGINE_CLASS(Sprite, DataAsset)

  std::string image;             // content address of the picture; empty: none
  Vector4 rect;                  // x, y, width, height in image pixels; zero size: all of it
  Vector2 pivot{0.5f, 0.5f};     // of the rectangle, 0..1
  float pixelsPerUnit = 100;
  Color color = Color::white();  // tint, or the colour of a sprite without image
};

}  // namespace engine
