/*
 * Carries the player's viewport point from the main camera to the HUD in LateUpdate, first through
 * the UI camera if there is one, then through PlaceOnCanvas. When it returns early, viewport keeps
 * its last value.
 */
#include "ui/hud/ui_player_follower.h"

#include "combat/player_controller.h"
#include "engine/camera.h"
#include "run/game_manager.h"
#include "stage/camera_controller.h"
#include "ui/hud/hud_space.h"

namespace game {

ENGINE_DEFINE_CLASS(UIPlayerFollower, "UIPlayerFollower") {}

void UIPlayerFollower::LateUpdate() {
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  engine::Camera* main = engine::Camera::main();
  if (!player || !player->enabled() || !main) return;
  viewport = main->WorldToViewportPoint(player->transform().position());
  // Replaces the player's distance from the main camera, which would otherwise set the depth in
  // front of the UI camera.
  viewport.z = 0.5f;
  SimpleCameraController* ctrl = SimpleCameraController::Instance();
  if (engine::Camera* ui = ctrl ? ctrl->cameraUI.get() : nullptr)
    transform().SetPosition(ui->ViewportToWorldPoint(viewport));
  hud::PlaceOnCanvas(gameObject(), viewport);
}

}  // namespace game
