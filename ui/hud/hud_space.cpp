/*
 * Converts between play-field points and places on the HUD by way of viewport coordinates, in
 * which 0 to 1 spans the screen. Going out, the main camera yields a viewport point, which the UI
 * camera turns into a transform position and the canvas size into an anchored one. Going back, a
 * rect's pivot is divided by the screen size and projected onto the plane z 0. Cameras and sizes
 * are read on each call, so nothing goes stale when they change.
 */
#include "ui/hud/hud_space.h"

#include "core/my_utils.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "stage/camera_controller.h"

namespace game::hud {

using engine::Vector3;

namespace {

engine::Camera* UiCamera() {
  SimpleCameraController* ctrl = SimpleCameraController::Instance();
  return ctrl ? ctrl->cameraUI.get() : nullptr;
}

// The rect (canvas units) that go's rect transform is laid out in.
engine::Rect ParentCanvasRect(const engine::GameObject& go, const engine::Canvas& canvas) {
  engine::Transform* parent = go.transform().parent();
  if (parent) {
    const engine::GameObject& p = parent->gameObject();
    if (!p.GetComponent<engine::Canvas>())
      if (auto* rt = p.GetComponent<engine::RectTransform>()) return rt->CanvasRect();
  }
  const engine::Vector2 size = canvas.size();
  return {0, 0, size.x, size.y};
}

}  // namespace

Vector3 HudPoint(Vector3 world) {
  engine::Camera* main = engine::Camera::main();
  engine::Camera* ui = UiCamera();
  if (!main || !ui) return world;
  return ui->ViewportToWorldPoint(main->WorldToViewportPoint(world));
}

void PlaceOnCanvas(engine::GameObject& go, Vector3 viewport) {
  auto* rt = go.GetComponent<engine::RectTransform>();
  engine::Canvas* canvas = rt ? rt->canvas() : nullptr;
  // The canvas's own object is left alone, since its rect is the frame that the others are
  // measured in.
  if (!rt || !canvas || &canvas->gameObject() == &go) return;
  const engine::Vector2 size = canvas->size();
  const engine::Rect parent = ParentCanvasRect(go, *canvas);
  // The anchor reference point, where anchoredPosition is measured from.
  const float refX = parent.x + parent.width * engine::mathf::LerpUnclamped(rt->anchorMin.x, rt->anchorMax.x, rt->pivot.x);
  const float refY =
      parent.y + parent.height * engine::mathf::LerpUnclamped(rt->anchorMin.y, rt->anchorMax.y, rt->pivot.y);
  // On a canvas 1000 wide, with a parent from 100 to 500 and both anchors at 0.5, refX is 300;
  // viewport x 0.5 then gives 500 - 300 = 200.
  rt->anchoredPosition = {viewport.x * size.x - refX, viewport.y * size.y - refY};
}

void PlaceOverWorld(engine::GameObject& go, Vector3 world) {
  go.transform().SetPosition(HudPoint(world));
  if (engine::Camera* main = engine::Camera::main()) PlaceOnCanvas(go, main->WorldToViewportPoint(world));
}

Vector3 PlanePointUnder(const engine::GameObject& go) {
  engine::Camera* main = engine::Camera::main();
  if (!main) return go.transform().position();
  auto* rt = go.GetComponent<engine::RectTransform>();
  engine::Engine& e = go.engine();
  // A screen size of zero would be a divisor below, so that case takes the transform's position
  // instead.
  if (rt && rt->canvas() && e.screenWidth() > 0 && e.screenHeight() > 0) {
    const engine::Rect r = rt->ScreenRect();
    const Vector3 viewport{(r.x + r.width * rt->pivot.x) / static_cast<float>(e.screenWidth()),
                           (r.y + r.height * rt->pivot.y) / static_cast<float>(e.screenHeight()), 0};
    return MyUtils::ViewportToWorldPointLockZ(*main, viewport, 0);
  }
  return MyUtils::GetPositionUI(go.transform().position());
}

}  // namespace game::hud
