#pragma once
// Where HUD elements sit relative to the play field. The UI tree lays out by
// rect transforms on its canvases, so an element that follows a world point
// is placed twice: its transform at the UI camera's world point of that point
// (when the scene has a UI camera), and its rect's pivot at the same place of
// the screen, which is what the window draws.
#include "engine/game_object.h"
#include "engine/math.h"

namespace game {

namespace hud {

// The UI camera's world point of a world point's viewport point in the main
// camera; the point unchanged without either camera.
engine::Vector3 HudPoint(engine::Vector3 world);

// Moves the rect of go (a rect transform under a canvas) so that its pivot
// sits at a main-camera viewport point; nothing for an object without one.
void PlaceOnCanvas(engine::GameObject& go, engine::Vector3 viewport);

// Places go over a world point: transform at HudPoint, rect over the main
// camera's viewport point of it.
void PlaceOverWorld(engine::GameObject& go, engine::Vector3 world);

// The play-plane point (world z 0) under a UI element: through the screen
// position of its rect when it has one on a canvas, else through the UI
// camera's viewport point of its position. Its position unchanged without a
// main camera.
engine::Vector3 PlanePointUnder(const engine::GameObject& go);

}  // namespace hud

}  // namespace game
