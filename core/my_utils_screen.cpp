// MyUtils beside the delayed calls: random choice, cameras and the play
// plane, angles, flashes, slow motion, time; and StringModifer.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/my_utils.h"
#include "core/app_manager.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "core/sound_manager.h"
#include "run/game_manager.h"
#include "stage/camera_controller.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "ui/ui_manager.h"
#include "ui/ui_msg_text.h"

namespace game {

using engine::Camera;
using engine::Vector3;

// --- Random choice ---

int MyUtils::RandomRange(int minInclusive, int maxExclusive) {
  // Draws from the engine's shared generator, so each call also moves the sequence that its other
  // users see.
  return engine::Engine::Get().random().Range(minInclusive, maxExclusive);
}

namespace {
// The shuffle generator of one engine.
struct ShuffleGenerator {
  // Without this flag each rng() call, and Shuffle makes one per swap, would take a new seed from
  // the engine's generator.
  bool seeded = false;
  engine::Random random;
};
}  // namespace

engine::Random& MyUtils::rng() {
  if (engine::Engine* e = engine::Engine::Current()) {
    ShuffleGenerator& g = e->Service<ShuffleGenerator>();
    if (!g.seeded) {
      // The seed uses up one draw of the engine's generator, so the moment of the first shuffle
      // affects the draws that come after it.
      g.random.InitState(static_cast<uint32_t>(e->random().Range(0, std::numeric_limits<int>::max())));
      g.seeded = true;
    }
    return g.random;
  }
  // Initialised once, by the first call made without an engine, and then kept for the rest of the
  // program.
  static engine::Random clockSeeded(
      static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return clockSeeded;
}

// The spacing holds only between two refills. On a 3x1 grid with minDistance (1, 0), picking (0,0)
// also removes (1,0) and leaves (2,0); picking that empties the list, so a third pick draws from
// the whole grid again and may repeat a cell.
std::vector<Vector2Int> MyUtils::FindAreaCoords(int resultNum, Vector2Int gridSize, Vector2Int minDistance) {
  std::vector<Vector2Int> result;
  if (resultNum <= 0) return result;
  std::vector<Vector2Int> candidates;
  for (int n = 0; n < resultNum; ++n) {
    if (candidates.empty()) {
      for (int x = 0; x < gridSize.x; ++x)
        for (int y = 0; y < gridSize.y; ++y) candidates.push_back({x, y});
      // Still empty after the refill means a grid side of 0 or less. Returning here keeps the draw
      // below from indexing an empty list.
      if (candidates.empty()) {
        engine::LogError("FindAreaCoords: the grid has no cells");
        return result;
      }
    }
    const Vector2Int pick = candidates[static_cast<size_t>(RandomRange(0, static_cast<int>(candidates.size())))];
    result.push_back(pick);
    // Both directions must be close for a cell to go, so the cleared area is a rectangle around
    // the pick. With minDistance (0, 0) only the pick itself is removed.
    std::erase_if(candidates, [&](const Vector2Int& c) {
      return std::abs(c.x - pick.x) <= minDistance.x && std::abs(c.y - pick.y) <= minDistance.y;
    });
  }
  return result;
}

// --- Cameras and the play plane ---

namespace {

// The point on the plane at depth z of the line from c through p; p itself
// when the line runs parallel to the plane.
Vector3 LockZ(Vector3 c, Vector3 p, float z) {
  // Equal depths would make the divisor below zero.
  if (p.z == c.z) return p;
  // The factor usually lies above 1, hence the unclamped form. With c = (0, 0, -10), p = (0.5, 0,
  // -9) and z = 0 it is 10 / 1 = 10, which gives (5, 0, 0).
  return Vector3::LerpUnclamped(c, p, (z - c.z) / (p.z - c.z));
}

// Null without a controller or while its UI camera is unset; callers test for both with one check.
Camera* UICamera() {
  SimpleCameraController* controller = SimpleCameraController::Instance();
  return controller ? controller->cameraUI.get() : nullptr;
}

}  // namespace

Vector3 MyUtils::ViewportToWorldPointLockZ(const Camera& camera, Vector3 viewport, float z) {
  // The viewport's own z is ignored: the point only has to give the line a direction, and LockZ
  // finds the depth.
  const Vector3 p = camera.ViewportToWorldPoint({viewport.x, viewport.y, 1});
  return LockZ(camera.transform().position(), p, z);
}

Vector3 MyUtils::ScreenToWorldPointLockZ(const Camera& camera, Vector3 screen, float z) {
  // Here the screen point's z does matter: if it puts the point at the camera's own world z, LockZ
  // hands that point back unmoved.
  return LockZ(camera.transform().position(), camera.ScreenToWorldPoint(screen), z);
}

Vector3 MyUtils::WorldPointToWorldPointLockZ(const Camera& camera, Vector3 pos, float z) {
  // Only x and y of the viewport point are used further on, so the depth of pos has no influence
  // on the result.
  return ViewportToWorldPointLockZ(camera, camera.WorldToViewportPoint(pos), z);
}

Vector3 MyUtils::GetPositionUI(Vector3 position) {
  Camera* ui = UICamera();
  Camera* cam = Camera::main();
  if (!ui || !cam) return position;
  // The viewport point of one camera is read as a viewport point of the other, which keeps the
  // spot on screen as long as both cover the same screen area.
  return ViewportToWorldPointLockZ(*cam, ui->WorldToViewportPoint(position), 0);
}

Vector3 MyUtils::GetPositionUIMainCamera(Vector3 position) {
  Camera* cam = Camera::main();
  if (!cam) return position;
  return ViewportToWorldPointLockZ(*cam, cam->WorldToViewportPoint(position), 0);
}

namespace {
// Takes the caller's name for the log, so the error tells which conversion was asked for. The
// callers turn null into a zero vector.
SimpleCameraController* ControllerFor(const char* what) {
  SimpleCameraController* c = SimpleCameraController::Instance();
  if (!c) engine::LogError(std::string(what) + ": the scene has no camera controller");
  return c;
}
}  // namespace

Vector3 MyUtils::WorldPointToFixedViewport(Vector3 worldPoint) {
  SimpleCameraController* c = ControllerFor("WorldPointToFixedViewport");
  return c ? c->WorldPointToFixedViewport(worldPoint) : Vector3{};
}

Vector3 MyUtils::FixedViewportToWorldPoint(Vector3 viewport, float z) {
  SimpleCameraController* c = ControllerFor("FixedViewportToWorldPoint");
  return c ? c->FixedViewportToWorldPoint(viewport, z) : Vector3{};
}

Vector3 MyUtils::MaxViewportToWorldPoint(Vector3 viewport, float z) {
  SimpleCameraController* c = ControllerFor("MaxViewportToWorldPoint");
  return c ? c->MaxViewportToWorldPoint(viewport, z) : Vector3{};
}

Vector3 MyUtils::GetCorrectedDir(const Camera& camera, Vector3 worldPos, Vector3 screenDir) {
  // A step of a hundredth of the viewport is short enough to stand for the direction at worldPos;
  // its length disappears in the normalising.
  const Vector3 v = camera.WorldToViewportPoint(worldPos) + screenDir * 0.01f;
  const Vector3 q = ViewportToWorldPointLockZ(camera, v, 0);
  // q lies on z = 0, so worldPos should too; otherwise the difference gets a z part and the
  // direction leaves the plane.
  return (q - worldPos).normalized();
}

Vector3 MyUtils::GetScreenDir(const Camera& camera, Vector3 worldPos, Vector3 worldDir) {
  // Two nearby points are projected and subtracted, because perspective makes the on-screen
  // direction depend on where worldPos is.
  Vector3 d = camera.WorldToViewportPoint(worldPos + worldDir * 0.01f) - camera.WorldToViewportPoint(worldPos);
  // The z of a viewport point is a depth. It has to go before normalising, or it would shorten the
  // x and y parts.
  d.z = 0;
  return d.normalized();
}

Vector3 MyUtils::GetFacingDir(Vector3 pos) {
  Camera* cam = Camera::main();
  // Without a main camera the direction is measured from the world origin.
  Vector3 d = pos - (cam ? cam->transform().position() : Vector3{});
  d.x = 0;
  return d.normalized();
}

std::vector<Vector3> MyUtils::GetCameraFovPositionByDistance(const Camera& cam, float distance) {
  const engine::Transform& t = cam.transform();
  // Half the height of the view at that distance, from half the vertical angle. A field of view of
  // 60 degrees at distance 10 gives tan(30) * 10 = 5.77, and an aspect of 16:9 then makes the half
  // width 10.26.
  const float h = std::tan(cam.fieldOfView * 0.5f * engine::mathf::Deg2Rad) * distance;
  const float w = h * cam.aspect();
  const Vector3 centre = t.position() + t.forward() * distance;
  const Vector3 right = t.right() * w;
  const Vector3 up = t.up() * h;
  return {centre - right + up, centre + right + up, centre - right - up, centre + right - up};
}

// --- Angles ---

namespace {
float UnsignedAngle(Vector3 a, Vector3 b) {
  const float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  // A vector of zero length has no direction; the angle counts as 0 instead of dividing by zero.
  if (denom < 1e-15f) return 0;
  // Rounding can push the quotient just past 1 for parallel vectors, and acos would then return
  // NaN.
  const float cosine = engine::mathf::Clamp(Vector3::Dot(a, b) / denom, -1.0f, 1.0f);
  return std::acos(cosine) * engine::mathf::Rad2Deg;
}
}  // namespace

float MyUtils::SignedAngle(Vector3 src, Vector3 dst) {
  // The z parts count for the size of the angle but not for its sign. From (1, 0) to (0, -1) the
  // cross term is -1, so the result is -90; opposite vectors have a cross term of 0 and give +180.
  return UnsignedAngle(src, dst) * engine::mathf::Sign(src.x * dst.y - src.y * dst.x);
}

float MyUtils::SignedAngle(engine::Quaternion src, engine::Quaternion dst) {
  // For turns about z this is the shorter way from one to the other: from 30 to 10 degrees gives
  // -20.
  return SignedAngle(src * Vector3::right(), dst * Vector3::right());
}

float MyUtils::GetNormalizedAngle(float angle) {
  // Whole turns are taken off or added. 725 loses floor(2.01) = 2 turns and becomes 5; -30 gains
  // ceil(0.08) = 1 turn and becomes 330.
  float a = angle >= 0 ? angle - std::floor(angle / 360) * 360 : std::ceil(angle / -360) * 360 + angle;
  // A tiny negative angle rounds to 360 itself: that is 0.
  if (a >= 360) a -= 360;
  return a;
}

float MyUtils::GetNormalizedAngleEx(float angle) {
  const float a = GetNormalizedAngle(angle);
  // The upper half moves down one turn: 270 becomes -90, and 180 itself becomes -180.
  return a >= 180 ? a - 360 : a;
}

int MyUtils::GetAngleQuadrant(float angle) {
  const float a = GetNormalizedAngle(angle);
  // ceil(0) would give quadrant 0. Full turns such as 360 come here as well, since they normalise
  // to 0.
  if (a < engine::mathf::Epsilon) return 1;
  return engine::mathf::CeilToInt(a / 90);
}

// The distance between the quadrants picks the mirror. From 30 degrees, quadrant 2 gives 150,
// quadrant 3 gives 210 and quadrant 4 gives 330. For the same quadrant the angle is only
// normalised. The target is expected in 1 to 4.
float MyUtils::ConvertAngleQuadrant(float angle, int quadrant) {
  const int a = GetAngleQuadrant(angle);
  const int d = std::abs(quadrant - a);
  float result = angle;
  if (d == 3) {
    result = 360 - angle;
  } else if (d == 2) {
    result = 180 + angle;
  } else if (d == 1) {
    // Neighbours 2 and 3 meet at the negative x axis, and their larger number is odd, so the angle
    // flips over the x axis: 120 becomes 240. The pairs 1, 2 and 3, 4 flip over the y axis: 300 to
    // quadrant 3 gives -120, normalised to 240.
    result = std::max(a, quadrant) % 2 == 1 ? 360 - angle : 180 - angle;
  }
  return GetNormalizedAngle(result);
}

// --- Flashes ---

namespace {
constexpr const char* kFillPhase = "_FillPhase";

engine::Tween FillToZero(engine::Material& mat, float duration, float value, float delay) {
  // Set directly, not by the tween, so that the fill already shows during the delay.
  mat.SetFloat(kFillPhase, value);
  // The delay is part of the duration: with 0.5 and 0.2 the fade takes 0.3 and ends at 0.5. A
  // delay longer than the duration leaves a fade of 0 seconds at the end of the delay.
  return engine::tweens::MaterialFloat(mat, kFillPhase, 0, std::max(0.0f, duration - delay)).SetDelay(delay);
}
}  // namespace

engine::Tween MyUtils::FlashMatEx(engine::Material& mat, float duration, float value, float delay,
                                  engine::Ease ease) {
  return FillToZero(mat, duration, value, delay).SetEase(ease);
}

engine::Tween MyUtils::FlashMatEx(engine::Material& mat, float duration, float value, float delay,
                                  const engine::AnimationCurve& curve) {
  return FillToZero(mat, duration, value, delay).SetEase(curve);
}

// Each fill is set while the sequence is being built, before the sequence itself plays. Null
// entries are skipped.
engine::Sequence MyUtils::FlashMatEx(const std::vector<engine::Material*>& mats, float duration, float value,
                                     float delay, engine::Ease ease) {
  engine::Sequence s = engine::tweens::NewSequence();
  for (engine::Material* m : mats)
    if (m) s.Insert(0, FlashMatEx(*m, duration, value, delay, ease));
  return s;
}

engine::Sequence MyUtils::FlashMatEx(const std::vector<engine::Material*>& mats, float duration, float value,
                                     float delay, const engine::AnimationCurve& curve) {
  engine::Sequence s = engine::tweens::NewSequence();
  for (engine::Material* m : mats)
    if (m) s.Insert(0, FlashMatEx(*m, duration, value, delay, curve));
  return s;
}

namespace {
// One body serves both kinds of easing; the type of the last argument selects the matching
// FlashMatEx for a material.
template <class EaseOrCurve>
engine::Sequence FlashRenderers(const std::vector<engine::Renderer*>& rds, float duration, float value, float delay,
                                const EaseOrCurve& ease) {
  engine::Sequence s = engine::tweens::NewSequence();
  for (engine::Renderer* r : rds)
    if (r) s.Insert(0, MyUtils::FlashMatEx(*r->material(), duration, value, delay, ease));
  return s;
}

// Null is passed on after the error, and both image flashes answer it with an empty tween.
engine::Material* FlashableMaterial(engine::Image& image) {
  if (!image.material) engine::LogError("FlashMat: the image \"" + image.gameObject().name() + "\" has no material");
  return image.material.get();
}
}  // namespace

engine::Sequence MyUtils::FlashMatEx(const std::vector<engine::Renderer*>& rds, float duration, float value,
                                     float delay, engine::Ease ease) {
  return FlashRenderers(rds, duration, value, delay, ease);
}

engine::Sequence MyUtils::FlashMatEx(const std::vector<engine::Renderer*>& rds, float duration, float value,
                                     float delay, const engine::AnimationCurve& curve) {
  return FlashRenderers(rds, duration, value, delay, curve);
}

engine::Sequence MyUtils::FlashMat(engine::GameObject& target, float duration) {
  return FlashMatEx(target.GetComponentsInChildren<engine::Renderer>(), duration, 1, 0, engine::Ease::OutQuad);
}

engine::Tween MyUtils::FlashMat(engine::Image& image, float duration) {
  engine::Material* mat = FlashableMaterial(image);
  return mat ? FlashMatEx(*mat, duration, 1, 0, engine::Ease::OutQuad) : engine::Tween();
}

engine::Tween MyUtils::FlashMatEx(engine::Image& image, float duration, float value) {
  engine::Material* mat = FlashableMaterial(image);
  // The delay of half the duration makes FillToZero fade over what is left: a duration of 0.4
  // holds for 0.2 and fades for 0.2.
  return mat ? FlashMatEx(*mat, duration, value, duration * 0.5f, engine::Ease::OutQuad) : engine::Tween();
}

engine::Tween MyUtils::FlashCanvasGroup(engine::CanvasGroup& target, float fadeTime, float fadeDelay) {
  // The fade begins only after fadeDelay, so the alpha must be set here for the group to be
  // visible until then.
  target.alpha = 1;
  // The tween outlives this call, so its lambdas hold a Ref and test it each time instead of
  // keeping the plain reference.
  engine::Ref<engine::CanvasGroup> group(&target);
  return engine::tweens::To([group] { return group ? group->alpha : 0.f; },
                            [group](float a) {
                              if (group) group->alpha = a;
                            },
                            0.f, fadeTime)
      .SetLink(target)
      .SetDelay(fadeDelay)
      .SetEase(engine::Ease::Linear)
      .SetUpdate(true);
}

engine::Sequence MyUtils::HighlightMasks(const std::vector<engine::Image*>& masks, float delay, float time, float scale,
                                         const std::string& soundname, bool ignoreTimeScale) {
  engine::Sequence seq = engine::tweens::NewSequence();
  // Collects the masks that are present, for the completion callback that hides them.
  std::vector<engine::Ref<engine::Image>> refs;
  for (engine::Image* mask : masks) {
    if (!mask) continue;
    refs.emplace_back(mask);
    engine::Ref<engine::Image> image(mask);
    engine::Transform& t = mask->transform();
    // An earlier highlight leaves the mask enlarged and transparent, so both values are reset
    // before the new tweens are added.
    t.SetLocalScale({1, 1, 1});
    mask->color.a = 1;
    seq.InsertCallback(delay, [image] {
      if (image) image->gameObject().SetActive(true);
    });
    seq.Insert(delay, engine::tweens::Scale(t, scale, time).SetEase(engine::Ease::InOutQuart));
    // Starting 0.1 later and running 0.1 shorter makes the fade end together with the scaling.
    // With delay 0.5 and time 0.6 the scaling runs from 0.5 to 1.1 and the fade from 0.6 to 1.1. A
    // time below 0.1 gives a fade of 0 seconds.
    seq.Insert(delay + 0.1f, engine::tweens::To([image] { return image ? image->color.a : 0.f; },
                                                [image](float a) {
                                                  if (image) image->color.a = a;
                                                },
                                                0.f, std::max(0.f, time - 0.1f))
                                    .SetLink(*mask)
                                    .SetEase(engine::Ease::InOutQuart));
  }
  if (!soundname.empty()) {
    // The name is captured by value, since the caller's string may be gone when the sound is due.
    // The sound manager is looked up only then, and without one the highlight stays silent.
    seq.InsertCallback(delay + 0.1f, [soundname] {
      if (auto* sound = SoundManager::Instance()) sound->Play(soundname);
    });
  }
  seq.OnComplete([refs] {
    for (auto& r : refs)
      if (r) r->gameObject().SetActive(false);
  });
  // Set on the sequence as a whole, so that scaling, fading, sound and hiding share one clock.
  seq.SetUpdate(ignoreTimeScale);
  return seq;
}

engine::Tween MyUtils::FlashMat(engine::Material& mat, float duration) {
  mat.SetFloat(kFillPhase, 1);
  // A delay equal to the duration leaves 0 seconds for the fade, which turns it into a hold
  // followed by a drop; the ease has no visible effect.
  return FlashMatEx(mat, duration, 1, duration, engine::Ease::OutQuad);
}

// --- Physics ---

engine::RaycastHit2D MyUtils::Raycast(engine::Vector2 rayOriginPoint, engine::Vector2 rayDirection, float rayDistance,
                                     engine::LayerMask mask, engine::Color /*color*/, bool /*drawGizmo*/) {
  return engine::Engine::Get().physics().Raycast(rayOriginPoint, rayDirection, rayDistance, mask);
}

// --- Slow motion ---

void MyUtils::SlowDown(float scale, float duration) {
  // A request made during slow motion therefore neither extends nor replaces it, and one made
  // during a pause cannot set time going again.
  if (engine::Engine::Get().time().timeScale < 1) return;
  if (GameManager* gm = GameManager::Instance()) gm->SlowDown(scale, duration);
}

void MyUtils::SlowDownEx(float scale, float duration) {
  if (engine::Engine::Get().time().timeScale < 1) return;
  if (GameManager* gm = GameManager::Instance()) gm->SlowDownEx(scale, duration);
}

// Unlike the two requests above, this has no test of the time scale, because it is needed just
// when time is slowed.
void MyUtils::ResetTimeScale() {
  if (GameManager* gm = GameManager::Instance()) gm->ResetTimeScale();
}

// --- Scenes ---

void MyUtils::ReloadScene() { AppManager::LoadLevel(); }

// --- Time ---

int64_t MyUtils::GetTimestamp() { return GetTimestamp(std::chrono::system_clock::now()); }

int64_t MyUtils::GetTimestamp(std::chrono::system_clock::time_point now) {
  // Going through milliseconds fixes the rounding whatever the clock's own tick is: 1999 ms gives
  // 1, and -1500 ms gives -1.
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return ms / 1000;
}

// --- StringModifer ---

std::string StringModifer::GetBetween(std::string_view text, std::string_view fromString,
                                      std::string_view toString) {
  // The first opening and the last closing mark span the widest range: "a[b]c]d" with "[" and "]"
  // gives "b]c".
  const size_t from = text.find(fromString);
  const size_t to = text.rfind(toString);
  if (from == std::string_view::npos || to == std::string_view::npos) return {};
  const size_t start = from + fromString.size();
  // The positions are unsigned, so to - start would wrap round. In "]x[" the closing mark is at 0
  // while start is 3.
  if (to < start) return {};
  return std::string(text.substr(start, to - start));
}

std::string StringModifer::GetBefore(std::string_view text, std::string_view toString) {
  // Searching from the end keeps earlier marks in the result: "a.b.c" with "." gives "a.b".
  const size_t to = text.rfind(toString);
  if (to == std::string_view::npos) return {};
  return std::string(text.substr(0, to));
}

}  // namespace game

// --- Floating texts ---

namespace game {

UIMsgText* MyUtils::ShowMsg(const std::string& msg, Vector3 pos, const std::string& prefab,
                            engine::Transform* parent) {
  engine::Engine& e = engine::Engine::Get();
  engine::Pool* pool = e.pools().Find(UIMsgText::kPool);
  if (!pool) {
    engine::LogError("cannot show \"" + msg + "\": the scene has no pool \"FloatUI\"");
    return nullptr;
  }
  const engine::GameObject* original = pool->FindPrefab(prefab);
  if (!original) {
    engine::LogError("cannot show \"" + msg + "\": the pool \"FloatUI\" has no template \"" + prefab + "\"");
    return nullptr;
  }
  // A null parent falls back to the HUD, and if there is no HUD either, the text is spawned
  // without a parent.
  if (!parent)
    if (UIManager* hud = UIManager::Instance()) parent = &hud->transform();
  // Only a provisional place for the spawn; the final position is set further down, once the text
  // component is known to exist.
  const Vector3 at = parent ? parent->position() : Vector3{};
  engine::GameObject* go = pool->Spawn(*original, at, engine::Quaternion::identity(), parent);
  UIMsgText* text = go ? go->GetComponent<UIMsgText>() : nullptr;
  if (!text) {
    engine::LogError("floating-text template \"" + prefab + "\" has no UIMsgText component");
    // The object has already left the pool, so it is given back before the call fails.
    if (go) pool->Despawn(*go);
    return nullptr;
  }
  Camera* main = Camera::main();
  Camera* ui = UICamera();
  // The main camera's viewport point, depth included, is read in the UI camera, so the text
  // appears over the spot where pos is seen.
  go->transform().SetPosition(main && ui ? ui->ViewportToWorldPoint(main->WorldToViewportPoint(pos)) : pos);
  go->transform().SetLocalScale({1, 1, 1});
  // The text is filled in before Show runs. A template without a label is still shown and
  // returned.
  if (engine::Text* label = text->msgText.get()) label->text = msg;
  text->Show();
  return text;
}

UIMsgText* MyUtils::ShowMsg(const std::string& msg, const std::string& prefab, engine::Transform* parent) {
  return ShowMsg(msg, Vector3{0.5f, 0.5f, 0.5f}, prefab, parent);
}

}  // namespace game
