#pragma once
// The level's game camera. It sits on the main camera and keeps that camera
// and a reference camera (the utility camera, which never drifts sideways)
// at a height over the play plane (world z 0) that the zoom changes; lets
// the main camera drift sideways towards the player, up to camMaxX; tells
// the background stage how far it drifted; shakes the camera rig (the main
// camera's parent) and plays the shock-wave effect. At creation it measures
// once which part of the play plane the screen shows.
//
// Positions compared with the screen go through the utility camera's
// viewport ("fixed viewport": x 0 left .. 1 right, y 0 bottom .. 1 top). The
// widest form spreads viewport x 0 .. 1 over the whole width the main camera
// can drift over.
//
// Shakes and shock waves run in unscaled time, so they play on while the
// game is paused; the drift and the zoom run in scaled time.
#include "core/singleton.h"
#include "engine/animation_curve.h"
#include "engine/camera.h"
#include "engine/tween.h"

namespace game {

class PostEffect;

class SimpleCameraController : public Singleton<SimpleCameraController> {
  ENGINE_CLASS(SimpleCameraController, Singleton<SimpleCameraController>)

  // Found in the scene on first use (the controller does not record itself
  // when created).
  static SimpleCameraController* Instance() { return _Instance(); }

  // --- Set in the scene ---
  engine::Ref<engine::Camera> cameraUI;       // draws the world-space UI canvases
  engine::Ref<engine::Camera> utilityCamera;  // the reference camera
  engine::Ref<PostEffect> shockwave;          // disabled while no wave plays
  float defaultHeight = -17;                  // the cameras' world z at zoom 0
  engine::AnimationCurve followCurve;         // distance from the centre (0..1) to drift (0..1)
  float smoothTime = 0.125f;                  // seconds
  float camMaxX = 1.5f;                       // the largest sideways drift

  // --- State ---
  float halfScreenWidth = 0;  // world x of the right screen edge on the play plane
  float topY = 0;             // world y of the top screen edge on the play plane
  float bottomY = 0;          // world y of the bottom screen edge on the play plane
  engine::Ref<engine::Camera> mainCamera;
  engine::Tween shockwaveTween;
  engine::Tween shakeTween;
  float curVelocity = 0;  // the drift's smoothing velocity
  float camZoom = 0;      // added distance from the play plane (positive: further back)

  float HalfScreenWidth() const { return halfScreenWidth; }
  float TopY() const { return topY; }
  float BottomY() const { return bottomY; }

  // The utility camera's viewport point of a world point, with the drift
  // allowance taken out of x.
  engine::Vector3 WorldPointToFixedViewport(engine::Vector3 worldPoint) const;
  // WorldPointToFixedViewport with the utility camera read once, for many
  // points in a row while the cameras stay where they are.
  struct FixedViewport {
    engine::Camera::ViewportProjection util;
    float camMaxX = 0;
    engine::Vector3 FromWorld(engine::Vector3 worldPoint) const {
      const engine::Vector3 vp = util.WorldToViewportPoint(worldPoint);
      return util.WorldToViewportPoint({worldPoint.x + (vp.x - 0.5f) * -2 * camMaxX, worldPoint.y, worldPoint.z});
    }
  };
  // False without a utility camera (WorldPointToFixedViewport then reports it).
  bool FixedViewportNow(FixedViewport& out) const;
  // The point on the plane at world depth z under a utility-camera viewport
  // point (its own z ignored).
  engine::Vector3 FixedViewportToWorldPoint(engine::Vector3 viewport, float z) const;
  // As FixedViewportToWorldPoint, x widened by (viewport.x − 0.5)·2·camMaxX.
  engine::Vector3 MaxViewportToWorldPoint(engine::Vector3 viewport, float z) const;

  // Shakes the rig for time seconds with strength amount (vibrato 50,
  // randomness 90, fading out). A shake still playing is stopped first and
  // the rig put back at the world origin.
  void ShakeScreen(float amount, float time);
  // Plays the shock wave centred on the main camera's view of pos: "_time"
  // from 0 to scale over duration seconds, linear; the effect is disabled at
  // the end. A wave still playing is stopped first.
  engine::Tween Shockwave(engine::Vector3 pos, float scale, float duration);
  // Eases camZoom to zoom over animTime seconds of game time, shaped by
  // easeCurve (none: linear). Zooms are not tracked: of two at once the one
  // that ends last leaves its value.
  void LerpZoom(float zoom, float animTime, const engine::AnimationCurve* easeCurve = nullptr);

  // Measures the screen's extents on the play plane (done at creation).
  void UpdateScreenData();
  void InitAdapter() {}

  void Awake() override;
  void Update() override;
  void LateUpdate() override;

 private:
  // The utility camera's projection as FixedViewportNow last worked it out,
  // with what it was worked out from: the camera (by instance id, 0 for
  // none yet), the change counters of its transform and of each ancestor's,
  // its lens and its aspect. While all of them read the same, so does the
  // projection.
  struct ProjectionSeen {
    static constexpr int kDepth = 8;
    uint64_t cameraId = 0;
    int depth = 0;
    const engine::Transform* chain[kDepth] = {};
    uint32_t changes[kDepth] = {};
    bool orthographic = false;
    uint32_t fieldOfView = 0, orthographicSize = 0, aspect = 0;
    engine::Camera::ViewportProjection projection;
  };
  mutable ProjectionSeen projectionSeen_;
  engine::Routine LerpZoomRoutine(float zoom, float animTime, bool hasCurve, engine::AnimationCurve curve);
  void PlaceAtHeight(engine::Camera& camera) const;
};

// Keeps its object level with the main camera's x.
class UICameraFollower : public Singleton<UICameraFollower> {
  ENGINE_CLASS(UICameraFollower, Singleton<UICameraFollower>)

  static UICameraFollower* Instance() { return _Instance(); }

  void OnEnable() override;
  // Moves the object to the main camera's x again (y and z stay), while
  // enabled.
  void OnCameraMove();
};

}  // namespace game
