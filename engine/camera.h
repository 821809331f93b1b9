#pragma once
// Cameras: a Camera component looks along its transform's forward axis (+z
// of its rotation) from its transform's position; the transform's scale plays
// no part. A perspective camera has a vertical field of view, an orthographic
// one a half height (orthographicSize). Both draw into a rectangle of the
// screen given in viewport units (rect, 0..1); the aspect is that
// rectangle's width over its height unless set explicitly.
//
// Spaces:
//   viewport: x 0 (left) .. 1 (right), y 0 (bottom) .. 1 (top) over the
//     camera's rectangle, z the distance in world units in front of the
//     camera along its forward axis;
//   screen: pixels from the bottom-left corner of the screen, y up, z as in
//     the viewport.
// The conversions are exact formulas, not matrix round trips:
//   local = inverse(rotation) × (world − position)
//   perspective: viewport.x = 0.5 + local.x / (2 · local.z · tan(fov/2) · aspect)
//                viewport.y = 0.5 + local.y / (2 · local.z · tan(fov/2))
//   orthographic: viewport.x = 0.5 + local.x / (2 · size · aspect)
//                 viewport.y = 0.5 + local.y / (2 · size)
//   viewport.z = local.z, and ViewportToWorldPoint is the inverse at a depth.
// Where a formula divides by zero (a point at depth 0 of a perspective
// camera, a field of view or size of 0, an empty screen rectangle) that part
// of the result is the centre of the view (0.5 in the viewport, the axis in
// the world) instead of an infinity or NaN.
//
// Cameras draw in order of depth (lower first); equal depths in creation
// order. Engine::mainCamera() names the main camera.
#include <vector>

#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/reflection.h"

namespace engine {

// A half line: origin plus a unit direction.
struct Ray {
  Vector3 origin;
  Vector3 direction;
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags : int { SolidColor = 0, Depth = 1, Nothing = 2 };

// Extra pictures a camera renders for its shaders, as flags
// (Camera::depthTextureMode): Depth gives them the scene's depth.
enum DepthTextureMode : int { DepthTextureNone = 0, DepthTextureDepth = 1, DepthTextureDepthNormals = 2 };

class Camera : public Component {
  ENGINE_CLASS(Camera, Component)

  // --- Settings (described fields) ---
  bool orthographic = false;
  float fieldOfView = 60;      // vertical, degrees
  float orthographicSize = 5;  // half the view's height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Rect rect{0, 0, 1, 1};  // part of the screen, in viewport units
  float depth = 0;        // drawing order: lower first
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color backgroundColor = Color::black();
  int depthTextureMode = DepthTextureNone;  // DepthTextureMode flags

  // The main camera of the current engine (Engine::mainCamera()).
  static Camera* main();
  // Every enabled camera on an active object, in drawing order.
  static std::vector<Camera*> allCameras();

  // Width over height of the camera's rectangle on the screen (1 for an empty
  // one), unless set explicitly. ResetAspect goes back to the screen's.
  float aspect() const;
  void SetAspect(float aspect);
  void ResetAspect() { aspectSet_ = false; }

  // The camera's rectangle on the screen, in pixels.
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;

  // The world-to-viewport conversion with the camera's placement, lens and
  // aspect read once: the same answers as WorldToViewportPoint for as long as
  // none of those change, for code that converts many points in a row.
  struct ViewportProjection {
    Quaternion inverseRotation = Quaternion::identity();
    bool unturned = true;  // the identity rotation, passed over (the same result for finite points)
    Vector3 position{0, 0, 0};
    float aspect = 1;
    bool orthographic = false;
    float orthographicSize = 5;
    float tanHalf = 0;  // of half the field of view; perspective only
    // In the header so that a caller's unused parts of the answer cost nothing.
    Vector3 WorldToViewportPoint(Vector3 world) const {
      const Vector3 offset = world - position;
      const Vector3 local = unturned ? offset : inverseRotation * offset;
      const float a = aspect;
      if (orthographic)
        return {0.5f + Over(local.x, 2 * orthographicSize * a), 0.5f + Over(local.y, 2 * orthographicSize), local.z};
      return {0.5f + Over(local.x, 2 * local.z * tanHalf * a), 0.5f + Over(local.y, 2 * local.z * tanHalf), local.z};
    }
    // a / b, or 0 where b is 0 (the centre of the view).
    static float Over(float a, float b) { return b != 0 ? a / b : 0.0f; }
  };
  ViewportProjection viewportProjection() const;

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // The ray from the near plane through the point (the viewport's or screen's
  // own z is ignored): from the camera's eye for a perspective camera, along
  // the forward axis for an orthographic one.
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // For drawing: world to the camera's eye space (looking down −z, as the
  // clip-space projections expect) and the projection of that space.
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 projectionMatrix() const;

 private:
  float aspect_ = 1;
  bool aspectSet_ = false;
};

// A rectangle in data is [x, y, width, height].
template <>
struct FieldReader<Rect> {
  static void Read(Rect& v, const nlohmann::json& j, FieldReadContext& ctx) {
    Vector4 r;
    FieldReader<Vector4>::Read(r, j, ctx);
    v = {r.x, r.y, r.z, r.w};
  }
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::CameraClearFlags, {"SolidColor", 0}, {"Depth", 1}, {"Nothing", 2})
