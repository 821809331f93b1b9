/*
 * Chooses the main camera and converts points between world, viewport and screen space. Viewport
 * space, 0 to 1 across the camera's rectangle, is the hub: screen conversions reach it through
 * pixelRect, world conversions through the transform, the aspect and the lens settings. Converting
 * back to world space reads z as the distance in front of the camera, and rays are built from two
 * such conversions.
 */
#include "engine/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/engine.h"

namespace engine {

ENGINE_DEFINE_CLASS(Camera, "Camera") {
  c.Field("orthographic", &Camera::orthographic);
  c.Field("fieldOfView", &Camera::fieldOfView);
  c.Field("orthographicSize", &Camera::orthographicSize);
  c.Field("nearClipPlane", &Camera::nearClipPlane);
  c.Field("farClipPlane", &Camera::farClipPlane);
  c.Field("rect", &Camera::rect);
  c.Field("depth", &Camera::depth);
  c.Field("clearFlags", &Camera::clearFlags);
  c.Field("backgroundColor", &Camera::backgroundColor);
}

namespace {

bool Usable(const Camera* c) { return c && c->enabled() && c->gameObject().activeInHierarchy(); }

}  // namespace

// --- The engine's main camera ---

Camera* Engine::mainCamera() {
  // A camera set explicitly wins and needs no tag. While it is unusable the search below takes
  // over, but it stays set and wins again once enabled and active.
  if (Camera* c = mainCameraSet_.get(); Usable(c)) return c;
  // The earlier search result is reused to avoid scanning the scene on each call. Its tag is
  // checked again because it may have changed since.
  if (Camera* c = mainCameraFound_.get(); Usable(c) && c->gameObject().CompareTag("MainCamera")) return c;
  mainCameraFound_ = nullptr;
  for (Camera* c : FindObjectsOfType<Camera>()) {
    if (c->enabled() && c->gameObject().CompareTag("MainCamera")) {
      mainCameraFound_ = c;
      return c;
    }
  }
  return nullptr;
}

void Engine::SetMainCamera(Camera* camera) { mainCameraSet_ = camera; }

// --- Camera ---

Camera* Camera::main() {
  Engine* e = Engine::Current();
  return e ? e->mainCamera() : nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  Engine* e = Engine::Current();
  if (!e) return {};
  std::vector<Camera*> out;
  for (Camera* c : e->FindObjectsOfType<Camera>())
    if (c->enabled()) out.push_back(c);
  // A stable sort keeps cameras of equal depth in the order the search returned them.
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

Rect Camera::pixelRect() const {
  Engine* e = Engine::Current();
  float w = e ? static_cast<float>(e->screenWidth()) : 0.0f;
  float h = e ? static_cast<float>(e->screenHeight()) : 0.0f;
  // rect holds fractions of the screen: {0.5, 0, 0.5, 1} on 800 x 600 gives {400, 0, 400, 600}.
  // Without an engine the result is all zeros, which callers that divide by its size must handle.
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

int Camera::pixelWidth() const { return mathf::RoundToInt(pixelRect().width); }
int Camera::pixelHeight() const { return mathf::RoundToInt(pixelRect().height); }

float Camera::aspect() const {
  // Once set, the aspect no longer follows the screen size or rect.
  if (aspectSet_) return aspect_;
  Rect r = pixelRect();
  return r.height > 0 && r.width > 0 ? r.width / r.height : 1.0f;
}

void Camera::SetAspect(float a) {
  // Written as !(a > 0) so that NaN is rejected too; isfinite then catches infinity.
  if (!(a > 0) || !std::isfinite(a)) return;  // no shape to draw into
  aspect_ = a;
  aspectSet_ = true;
}

Camera::ViewportProjection Camera::viewportProjection() const {
  const Transform& t = transform();
  ViewportProjection p;
  const Quaternion rotation = t.rotation();
  static constexpr Quaternion kIdentity{0, 0, 0, 1};
  // Compares exact bits, so a nearly identity rotation, a component of -0, or the equivalent {0,
  // 0, 0, -1} all count as turned.
  p.unturned = std::memcmp(&rotation, &kIdentity, sizeof rotation) == 0;
  p.inverseRotation = Quaternion::Inverse(rotation);
  p.position = t.position();
  p.aspect = aspect();
  p.orthographic = orthographic;
  p.orthographicSize = orthographicSize;
  // Half the view height at distance 1, needed only for perspective: a 60 degree field of view
  // gives about 0.577.
  if (!orthographic) p.tanHalf = std::tan(fieldOfView * 0.5f * mathf::Deg2Rad);
  return p;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const { return viewportProjection().WorldToViewportPoint(world); }

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const Transform& t = transform();
  const float a = aspect();
  // Maps 0..1 to -1..1 around the centre, so 0.5 becomes 0 and 1 becomes 1.
  const float dx = (viewport.x - 0.5f) * 2;
  const float dy = (viewport.y - 0.5f) * 2;
  Vector3 local;
  if (orthographic) {
    // orthographicSize is half the view height: size 5 with aspect 2 spans -10..10 across and
    // -5..5 up, at any depth.
    local = {dx * orthographicSize * a, dy * orthographicSize, viewport.z};
  } else {
    const float tanHalf = std::tan(fieldOfView * 0.5f * mathf::Deg2Rad);
    // The view widens with depth. At 90 degrees, aspect 2 and z 10, the corner (1, 1) lands at
    // (20, 10, 10); at z 0 every point collapses onto the camera.
    local = {dx * viewport.z * tanHalf * a, dy * viewport.z * tanHalf, viewport.z};
  }
  // Only position and rotation are applied, so the transform's scale does not affect the view.
  return t.position() + t.rotation() * local;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  Rect r = pixelRect();
  // An empty rectangle has no inside to measure, so the centre is returned instead of dividing by
  // zero.
  return {r.width != 0 ? (screen.x - r.x) / r.width : 0.5f, r.height != 0 ? (screen.y - r.y) / r.height : 0.5f,
          screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  Rect r = pixelRect();
  return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  // Orthographic rays are parallel: the viewport point moves the origin but not the direction.
  if (orthographic) return {origin, transform().forward()};
  // Depth 1 rather than the near plane keeps the direction defined even when nearClipPlane is 0,
  // where the difference would be a zero vector.
  Vector3 far = ViewportToWorldPoint({viewport.x, viewport.y, 1});
  return {origin, (far - transform().position()).normalized()};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

Matrix4x4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  Matrix4x4 flip = Matrix4x4::identity();
  // The camera looks along +z locally, while this matrix puts what is in front at negative z: a
  // point 10 ahead gets z -10. The viewport functions keep the positive sign, so the two must not
  // be mixed.
  flip(2, 2) = -1;
  return flip * Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one()).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
  const float a = aspect();
  // The same half extents as in ViewportToWorldPoint, so both agree on the view's edges.
  if (orthographic)
    return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                            nearClipPlane, farClipPlane);
  return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

}  // namespace engine
