/*
 * Drives the level's cameras in two steps a frame. Update sets y and z of both cameras from
 * camZoom, which LerpZoom changes over several frames; LateUpdate then finds the player in the
 * utility camera's view, smooths the main camera's x towards a target and passes the drift ratio
 * to BgCtrl. The viewport conversions read the utility camera too, so the drift does not disturb
 * them. Awake has to run first, since it looks up mainCamera.
 */
#include "stage/camera_controller.h"

#include <bit>
#include <cmath>
#include <type_traits>

#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/number_text.h"
#include "engine/smooth_damp.h"
#include "run/game_manager.h"
#include "stage/bg_ctrl.h"
#include "stage/shock_wave.h"

namespace game {

using engine::Camera;
using engine::Vector3;

ENGINE_DEFINE_CLASS(SimpleCameraController, "SimpleCameraController") {
  c.Field("cameraUI", &SimpleCameraController::cameraUI);
  c.Field("utilityCamera", &SimpleCameraController::utilityCamera);
  c.Field("shockwave", &SimpleCameraController::shockwave);
  c.Field("defaultHeight", &SimpleCameraController::defaultHeight);
  c.Field("followCurve", &SimpleCameraController::followCurve);
  c.Field("smoothTime", &SimpleCameraController::smoothTime);
  c.Field("camMaxX", &SimpleCameraController::camMaxX);
}

ENGINE_DEFINE_CLASS(UICameraFollower, "UICameraFollower") {}

// The controller replaces the singleton's creation step: it is found in the
// scene when first asked for.
void SimpleCameraController::Awake() {
  engine::Engine& e = engine();
  engine::LogDebug(std::string("screen orientation: ") +
                   (e.screenHeight() >= e.screenWidth() ? "Portrait" : "Landscape"));
  camZoom = 0;
  UpdateScreenData();
  InitAdapter();
}

void SimpleCameraController::UpdateScreenData() {
  engine::Engine& e = engine();
  mainCamera = e.mainCamera();
  Camera* cam = mainCamera.get();
  if (!cam) {
    engine::LogError("camera controller: the scene has no main camera; the screen extents stay 0");
    return;
  }
  if (cam->orthographic) {
    halfScreenWidth = cam->ViewportToWorldPoint({1, 1, 1}).x - cam->transform().position().x;
    engine::LogDebug("orthographic: half_width " + engine::FormatFloat(halfScreenWidth));
    return;
  }
  // The controller sits on the main camera, so its own |z| is the distance to the play plane: 17
  // at z -17.
  const float d = std::fabs(transform().position().z);
  const float w = static_cast<float>(e.screenWidth());
  const float h = static_cast<float>(e.screenHeight());
  const float halfH = static_cast<float>(e.screenHeight() / 2);
  topY = MyUtils::ScreenToWorldPointLockZ(*cam, {0, h, d}, 0).y;
  bottomY = MyUtils::ScreenToWorldPointLockZ(*cam, {0, 0, d}, 0).y;
  halfScreenWidth = MyUtils::ScreenToWorldPointLockZ(*cam, {w, halfH, d}, 0).x;
  engine::LogDebug("perspective: half_width " + engine::FormatFloat(halfScreenWidth));
}

// A camera pitched by its own rotation about x stands at height h and looks
// at the point (x, 0, 0) of the play plane.
void SimpleCameraController::PlaceAtHeight(Camera& camera) const {
  // The view line drops |h|·tan(pitch) on its way to z 0, so the camera is raised by that much.
  // With defaultHeight -17 and camZoom 3, h is -20, and a pitch of 10 degrees gives a y of about
  // 3.53. x is kept, or LateUpdate's drift would be lost.
  engine::Transform& t = camera.transform();
  const float h = defaultHeight - camZoom;
  const float pitch = t.localEulerAngles().x * engine::mathf::Deg2Rad;
  t.SetPosition({t.position().x, -h * std::tan(pitch), h});
}

void SimpleCameraController::Update() {
  if (!BgCtrl::Instance()) return;
  if (Camera* cam = mainCamera.get()) PlaceAtHeight(*cam);
  if (Camera* cam = utilityCamera.get()) PlaceAtHeight(*cam);
}

void SimpleCameraController::LateUpdate() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !gm->Player) return;
  Camera* util = utilityCamera.get();
  Camera* cam = mainCamera.get();
  if (!util || !cam) return;
  // Measured through the utility camera because it does not drift: through the main camera, each
  // move would change the measurement that caused it.
  const float vx = util->WorldToViewportPoint(gm->Player->transform().position()).x;
  // The distance from the centre is scaled to 0..1 and clamped for a player off screen. At vx 0.75
  // the curve is read at 0.5; if it gives 0.5 there, targetX is 0.75 with camMaxX 1.5.
  const float weight = followCurve.Evaluate(engine::mathf::Clamp01(std::fabs(vx - 0.5f) * 2));
  const float targetX = camMaxX * weight * (vx > 0.5f ? 1.0f : -1.0f);
  const float dt = engine().time().deltaTime;
  if (dt <= 0) return;
  engine::Transform& t = cam->transform();
  Vector3 p = t.position();
  const float newX = engine::SmoothDamp(p.x, targetX, curVelocity, smoothTime, engine::mathf::Infinity, dt);
  t.SetPosition({newX, p.y, p.z});
  // With no drift allowed the camera stays centred: ratio 0.
  if (BgCtrl* bg = BgCtrl::Instance()) bg->UpdateCameraX(camMaxX != 0 ? newX / camMaxX : 0.0f);
}

Vector3 SimpleCameraController::FixedViewportToWorldPoint(Vector3 viewport, float z) const {
  const Camera* util = utilityCamera.get();
  if (!util) {
    engine::LogError("camera controller: no utility camera for a viewport conversion");
    return {};
  }
  return MyUtils::ViewportToWorldPointLockZ(*util, viewport, z);
}

Vector3 SimpleCameraController::MaxViewportToWorldPoint(Vector3 viewport, float z) const {
  Vector3 p = FixedViewportToWorldPoint(viewport, z);
  p.x += (viewport.x - 0.5f) * 2 * camMaxX;
  return p;
}

Vector3 SimpleCameraController::WorldPointToFixedViewport(Vector3 worldPoint) const {
  const Camera* util = utilityCamera.get();
  if (!util) {
    engine::LogError("camera controller: no utility camera for a viewport conversion");
    return {};
  }
  // The first projection tells how far the point is from the centre, the second projects it after
  // a shift back towards the centre. With camMaxX 1.5, a point at viewport x 1 is shifted by -1.5,
  // one at 0.5 not at all. FixedViewport::FromWorld uses the same formula and has to change along
  // with this one.
  const Vector3 vp = util->WorldToViewportPoint(worldPoint);
  return util->WorldToViewportPoint({worldPoint.x + (vp.x - 0.5f) * -2 * camMaxX, worldPoint.y, worldPoint.z});
}

namespace {
// Comparing bits instead of values lets a NaN match itself and tells 0 from -0, so a match means
// exactly the same input.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The camera's viewport projection, from what seen kept when nothing it is
// worked out from has changed since; otherwise worked out and kept.
const engine::Camera::ViewportProjection& SeenProjection(const Camera& camera, auto& seen) {
  using Seen = std::remove_reference_t<decltype(seen)>;
  const uint64_t id = camera.instanceId();
  const uint32_t aspect = Bits(camera.aspect());
  bool same = seen.cameraId == id && seen.orthographic == camera.orthographic &&
              seen.fieldOfView == Bits(camera.fieldOfView) && seen.orthographicSize == Bits(camera.orthographicSize) &&
              seen.aspect == aspect;
  int depth = 0;
  const engine::Transform* t = &camera.transform();
  // Walks from the camera up to the root, since a move of any ancestor moves the camera. The depth
  // test after the loop rejects a chain that has become shorter.
  for (; same && t; t = t->parent(), ++depth)
    same = depth < seen.depth && seen.chain[depth] == t && seen.changes[depth] == t->changeCount();
  if (same && depth == seen.depth) return seen.projection;
  seen.projection = camera.viewportProjection();
  seen.cameraId = 0;  // known again only with its whole chain
  seen.orthographic = camera.orthographic;
  seen.fieldOfView = Bits(camera.fieldOfView);
  seen.orthographicSize = Bits(camera.orthographicSize);
  seen.aspect = aspect;
  depth = 0;
  // At most kDepth transforms are recorded. A chain of nine leaves t set after eight, so cameraId
  // stays 0 and the projection is worked out again on each call.
  for (t = &camera.transform(); t && depth < Seen::kDepth; t = t->parent(), ++depth) {
    seen.chain[depth] = t;
    seen.changes[depth] = t->changeCount();
  }
  seen.depth = depth;
  if (!t) seen.cameraId = id;
  return seen.projection;
}
}  // namespace

bool SimpleCameraController::FixedViewportNow(FixedViewport& out) const {
  const Camera* util = utilityCamera.get();
  if (!util) return false;
  out.util = SeenProjection(*util, projectionSeen_);
  out.camMaxX = camMaxX;
  return true;
}

void SimpleCameraController::ShakeScreen(float amount, float time) {
  engine::Transform* rig = transform().parent();
  if (shakeTween.IsActive()) {
    shakeTween.Kill();
    shakeTween = {};
    // Killing the shake can leave the rig off centre; without the reset the next shake would start
    // from that offset.
    if (rig) rig->SetPosition(Vector3::zero());
  }
  if (!rig) return;  // no rig to shake
  shakeTween = engine::tweens::ShakePosition(*rig, time, amount, 50, 90, false, true).SetUpdate(true);
}

engine::Tween SimpleCameraController::Shockwave(Vector3 pos, float scale, float duration) {
  if (shockwaveTween.IsActive()) shockwaveTween.Kill();
  shockwaveTween = {};
  PostEffect* fx = shockwave.get();
  engine::Material* mat = fx ? fx->MatInstance() : nullptr;
  if (!mat) return {};  // no effect (or no material) to play it with
  fx->SetEnabled(true);
  mat->SetFloat("_time", 0);
  Camera* cam = mainCamera.get();
  const Vector3 vp = cam ? cam->WorldToViewportPoint(pos) : Vector3{0.5f, 0.5f, 0};
  mat->SetVector("_Center", {vp.x, vp.y, 0, 0});
  // The callback looks the effect up again through a Ref, because it may be gone before the wave
  // ends.
  engine::Ref<PostEffect> effect = fx;
  shockwaveTween = engine::tweens::MaterialFloat(*mat, "_time", scale, duration)
                       .SetEase(engine::Ease::Linear)
                       .SetUpdate(true)
                       .OnComplete([effect] {
                         if (PostEffect* e = effect.get()) e->SetEnabled(false);
                       });
  return shockwaveTween;
}

void SimpleCameraController::LerpZoom(float zoom, float animTime, const engine::AnimationCurve* easeCurve) {
  // The curve is copied because the routine runs on after this call returns, when the caller's
  // pointer may no longer be valid.
  StartCoroutine(LerpZoomRoutine(zoom, animTime, easeCurve != nullptr,
                                 easeCurve ? *easeCurve : engine::AnimationCurve()));
}

engine::Routine SimpleCameraController::LerpZoomRoutine(float zoom, float animTime, bool hasCurve,
                                                        engine::AnimationCurve curve) {
  float timer = 0;
  const float from = camZoom;
  // A duration of 0 or less skips the loop, which also keeps the division from meeting a zero.
  // Going from 0 to 4 in 1 second without a curve, camZoom is 1 at timer 0.25.
  while (timer < animTime) {
    const float f = engine::mathf::Clamp01(timer / animTime);
    const float weight = hasCurve ? curve.Evaluate(f) : f;
    camZoom = engine::mathf::Lerp(from, zoom, weight);
    co_await engine::NextFrame();
    timer += engine().time().deltaTime;
  }
  // The last frame rarely lands on the full time, and a curve need not end at 1, so the target is
  // set outright.
  camZoom = zoom;
}

void UICameraFollower::OnEnable() { OnCameraMove(); }

// OnEnable lines the object up once; after that, whoever moves the camera has to call this to keep
// it level.
void UICameraFollower::OnCameraMove() {
  if (!isActiveAndEnabled()) return;
  Camera* cam = engine().mainCamera();
  if (!cam) return;
  Vector3 p = transform().position();
  transform().SetPosition({cam->transform().position().x, p.y, p.z});
}

}  // namespace game
