#pragma once
// The game's static toolbox.
//
// Delayed calls: a routine on a host component counts frame times until the
// delay is reached, then calls back. The host owns the routine: destroying it
// or deactivating its object drops the call. Calls without a host run on the
// run's game manager and end with the run scene.
//
// Beside them: weighted choice and shuffles, conversions between the cameras'
// viewports and the play plane (the world plane z = 0), direction and angle
// helpers, material flashes, slow-motion requests and the Unix timestamp
// (my_utils_screen.cpp). All of it runs on the main thread; the only state is
// the shuffle generator.
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/ease.h"
#include "engine/game_object.h"
#include "engine/inline_function.h"
#include "engine/math.h"
#include "engine/physics2d.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace engine {
class Camera;
class Material;
class Renderer;
}  // namespace engine

namespace game {
class UIMsgText;
}  // namespace game

namespace game {

// A cell of a grid.
struct Vector2Int {
  int x = 0;
  int y = 0;
  bool operator==(const Vector2Int&) const = default;
};

}  // namespace game

// A cell in data is [x, y], two whole numbers.
template <>
struct engine::FieldReader<game::Vector2Int> {
  static void Read(game::Vector2Int& v, const nlohmann::json& j, FieldReadContext& ctx) {
    if (!j.is_array() || j.size() != 2) ctx.Fail("expected an array of 2 whole numbers, got " + JsonKind(j));
    int parts[2];
    for (size_t i = 0; i < 2; ++i) {
      FieldReadContext::Scope at(ctx, "[" + std::to_string(i) + "]");
      FieldReader<int>::Read(parts[i], j[i], ctx);
    }
    v = {parts[0], parts[1]};
  }
};

namespace game {

class MyUtils {
 public:
  // Kept in place or in free-list blocks, so a delayed call does not reach
  // the heap once warm.
  using DelayCallback = engine::InlineFunction<void()>;
  template <class T>
  using Weight = std::function<int(const T&)>;

  // --- Delayed calls ---
  // A delay of 0 or less calls back at once and returns an empty handle.
  // Otherwise the call runs on target, or on the game manager without one;
  // with neither (outside a run) the call is dropped with an error.
  static engine::RoutineHandle Invoke(float delay, DelayCallback callback, engine::Component* target = nullptr,
                                      bool ignoreTimeScale = false);
  static engine::RoutineHandle DelayInvoke(engine::Component* target, float delay, DelayCallback callback,
                                           bool ignoreTimeScale = false);
  static engine::Routine InvokeCoroutine(float delay, DelayCallback callback, bool ignoreTimeScale);
  static engine::RoutineHandle InvokeWithCondition(engine::Component* target, float delay, DelayCallback callback,
                                                   std::function<bool()> waitUntil, bool ignoreTimeScale = false);
  static engine::Routine InvokeCoroutineWithCondition(float delay, DelayCallback callback,
                                                      std::function<bool()> waitUntil, bool ignoreTimeScale);

  // --- Random choice ---
  // An item drawn with chances in proportion to its weight: r uniform in
  // 1..sum (engine generator), the first item whose running sum reaches r.
  // Null for an empty list or a sum of 0 or less; weight-0 items never come.
  template <class T, class W>
  static const T* RandomByWeight(const std::vector<T>& list, W&& weight);
  // Fisher-Yates in place with the shuffle generator: for n from the count
  // down to 2, swap item n-1 with a uniform item of 0..n-1.
  template <class T>
  static void Shuffle(std::vector<T>& list);
  // The shuffle generator: one per engine, seeded at its first use from the
  // engine's generator (so seeded runs repeat); from the clock without an
  // engine.
  static engine::Random& rng();
  // resultNum cells of a gridSize grid, one after another at random (engine
  // generator); after each pick the candidates within minDistance of it in
  // both directions (the pick too) are removed, and an empty candidate list
  // is refilled with the whole grid. Empty for resultNum <= 0; a grid without
  // cells gives no picks and an error.
  static std::vector<Vector2Int> FindAreaCoords(int resultNum, Vector2Int gridSize, Vector2Int minDistance);

  // --- Cameras and the play plane ---
  // Locking to z: the point on the plane at world depth z of the line from
  // the camera's position through a point p, c + (p − c)·(z − c.z)/(p.z − c.z),
  // unclamped. A line parallel to the plane (p.z == c.z) never meets it:
  // the result is p itself.
  // p = the camera's world point of (viewport.x, viewport.y) at depth 1.
  static engine::Vector3 ViewportToWorldPointLockZ(const engine::Camera& camera, engine::Vector3 viewport, float z);
  // p = the camera's world point of the screen point with its own depth.
  static engine::Vector3 ScreenToWorldPointLockZ(const engine::Camera& camera, engine::Vector3 screen, float z);
  // pos moved along its view ray onto the plane z.
  static engine::Vector3 WorldPointToWorldPointLockZ(const engine::Camera& camera, engine::Vector3 pos, float z);
  // The play-plane point under a point seen by the UI camera (GetPositionUI)
  // or by the main camera (GetPositionUIMainCamera); position unchanged while
  // those cameras are missing.
  static engine::Vector3 GetPositionUI(engine::Vector3 position);
  static engine::Vector3 GetPositionUIMainCamera(engine::Vector3 position);
  // The camera controller's conversions; zero and an error without one.
  static engine::Vector3 WorldPointToFixedViewport(engine::Vector3 worldPoint);
  static engine::Vector3 FixedViewportToWorldPoint(engine::Vector3 viewport, float z);
  static engine::Vector3 MaxViewportToWorldPoint(engine::Vector3 viewport, float z);
  // The world direction on the play plane that looks like screenDir on screen.
  static engine::Vector3 GetCorrectedDir(const engine::Camera& camera, engine::Vector3 worldPos,
                                         engine::Vector3 screenDir);
  // How a world direction looks on screen (z 0, normalised).
  static engine::Vector3 GetScreenDir(const engine::Camera& camera, engine::Vector3 worldPos,
                                      engine::Vector3 worldDir);
  // From the main camera to pos with x set to 0, normalised.
  static engine::Vector3 GetFacingDir(engine::Vector3 pos);
  // Corners of the view at distance in front of cam: left-top, right-top,
  // left-bottom, right-bottom.
  static std::vector<engine::Vector3> GetCameraFovPositionByDistance(const engine::Camera& cam, float distance);

  // --- Angles (degrees) ---
  // The unsigned angle times the sign of src.x·dst.y − src.y·dst.x (0: +).
  static float SignedAngle(engine::Vector3 src, engine::Vector3 dst);
  // Of the two rotations applied to the unit x vector.
  static float SignedAngle(engine::Quaternion src, engine::Quaternion dst);
  // Into [0, 360).
  static float GetNormalizedAngle(float angle);
  // Into [−180, 180).
  static float GetNormalizedAngleEx(float angle);
  // 1 for 0, else ceil(normalised / 90): (0, 90] 1 ... (270, 360) 4.
  static int GetAngleQuadrant(float angle);
  // Mirrors angle into the target quadrant; the result in [0, 360).
  static float ConvertAngleQuadrant(float angle, int quadrant);

  // --- Flashes ("_FillPhase" of the flash shader; 0 = no flash) ---
  // "_FillPhase" = value at once, then to 0 over duration − delay seconds
  // (0 when negative) after delay, with the ease, in scaled time.
  static engine::Tween FlashMatEx(engine::Material& mat, float duration, float value, float delay, engine::Ease ease);
  static engine::Tween FlashMatEx(engine::Material& mat, float duration, float value, float delay,
                                  const engine::AnimationCurve& curve);
  // One sequence with the form above for each material, all at time 0.
  static engine::Sequence FlashMatEx(const std::vector<engine::Material*>& mats, float duration, float value,
                                     float delay, engine::Ease ease);
  static engine::Sequence FlashMatEx(const std::vector<engine::Material*>& mats, float duration, float value,
                                     float delay, const engine::AnimationCurve& curve);
  // The same for each renderer's own material; an empty list (or only
  // absent renderers) gives an empty sequence.
  static engine::Sequence FlashMatEx(const std::vector<engine::Renderer*>& rds, float duration, float value,
                                     float delay, engine::Ease ease);
  static engine::Sequence FlashMatEx(const std::vector<engine::Renderer*>& rds, float duration, float value,
                                     float delay, const engine::AnimationCurve& curve);
  // Holds the fill at 1 for duration seconds, then drops it to 0.
  static engine::Tween FlashMat(engine::Material& mat, float duration);
  // Every renderer of the object and its children: value 1 at once, eased
  // out-quad to 0 over duration.
  static engine::Sequence FlashMat(engine::GameObject& target, float duration);
  // The image's material: value 1 at once, eased out-quad to 0 over
  // duration. An image without a material has nothing to flash: an empty
  // tween and an error.
  static engine::Tween FlashMat(engine::Image& image, float duration);
  // The image's material holds value for half the duration, then eases
  // out-quad to 0 in the other half.
  static engine::Tween FlashMatEx(engine::Image& image, float duration, float value);

  // --- UI flashes ---
  // Alpha 1 at once, then a linear fade to 0 over fadeTime seconds after
  // fadeDelay, in unscaled time.
  static engine::Tween FlashCanvasGroup(engine::CanvasGroup& target, float fadeTime, float fadeDelay);
  // One sequence (unscaled when ignoreTimeScale): each mask's scale and alpha
  // set to 1 at once; at delay its object shows and scales to scale over
  // time (in-out-quart); from delay + 0.1 its alpha fades to 0 over
  // time - 0.1 (in-out-quart). A sound name plays at delay + 0.1. When the
  // sequence completes every mask's object is hidden.
  static engine::Sequence HighlightMasks(const std::vector<engine::Image*>& masks, float delay, float time, float scale,
                                         const std::string& soundname, bool ignoreTimeScale);

  // --- Physics ---
  // The 2D ray cast of the physics world. The debug line of drawGizmo has
  // nothing to draw it yet: color and drawGizmo are taken and not used.
  static engine::RaycastHit2D Raycast(engine::Vector2 rayOriginPoint, engine::Vector2 rayDirection,
                                      float rayDistance, engine::LayerMask mask,
                                      engine::Color color = engine::Color::red(), bool drawGizmo = false);

  // --- Slow motion ---
  // Ignored while the time scale is below 1 (already slowed or paused) or
  // outside a run; else the game manager's.
  static void SlowDown(float scale, float duration);
  static void SlowDownEx(float scale, float duration);
  static void ResetTimeScale();

  // --- Scenes ---
  // The application manager's LoadLevel: the battle scene loads again.
  static void ReloadScene();

  // --- Floating texts ---
  // Spawns the floating-text template `prefab` from the pool "FloatUI" under
  // parent (the HUD when null), at the UI camera's world point of pos's
  // viewport point in the main camera (pos itself while a camera is
  // missing), scale 1; sets its text to msg and shows it. Null, with an
  // error, when the pool, the template or its UIMsgText is missing.
  static UIMsgText* ShowMsg(const std::string& msg, engine::Vector3 pos, const std::string& prefab,
                            engine::Transform* parent = nullptr);
  // The same at pos (0.5, 0.5, 0.5).
  static UIMsgText* ShowMsg(const std::string& msg, const std::string& prefab, engine::Transform* parent = nullptr);

  // --- Time ---
  // Whole seconds since 1970-01-01 00:00:00 UTC (milliseconds truncated,
  // then divided by 1000).
  static int64_t GetTimestamp();
  static int64_t GetTimestamp(std::chrono::system_clock::time_point now);

 private:
  static int RandomRange(int minInclusive, int maxExclusive);
};

class StringModifer {
 public:
  // The text after the first fromString up to the last toString; empty when
  // either is missing or toString comes before the end of fromString.
  static std::string GetBetween(std::string_view text, std::string_view fromString, std::string_view toString);
  // The text before the last toString; empty when it does not occur.
  static std::string GetBefore(std::string_view text, std::string_view toString);
};

template <class T, class W>
const T* MyUtils::RandomByWeight(const std::vector<T>& list, W&& weight) {
  if (list.empty()) return nullptr;
  int64_t sum = 0;
  for (const T& item : list) sum += weight(item);
  if (sum <= 0) return nullptr;
  constexpr int64_t kMax = std::numeric_limits<int>::max() - 1;
  if (sum > kMax) sum = kMax;
  const int64_t r = RandomRange(1, static_cast<int>(sum) + 1);
  int64_t running = 0;
  for (const T& item : list) {
    running += weight(item);
    if (running >= r) return &item;
  }
  return nullptr;
}

template <class T>
void MyUtils::Shuffle(std::vector<T>& list) {
  for (size_t n = list.size(); n > 1; --n) {
    const size_t i = static_cast<size_t>(rng().Range(0, static_cast<int>(n)));
    using std::swap;
    swap(list[i], list[n - 1]);
  }
}

}  // namespace game
