/*
 * Moves the player's character towards the finger and derives its tilt and animation from the step
 * taken. TouchButton::Update runs first, then CheckMoveBtn steers from the press state: it finds
 * an aim point on the screen, converts it to the world, steps towards it and turns the sideways
 * part into a tilt. moveTimer feeds the speed ramp, while stayTimer restarts that ramp after a
 * rest on the aim point.
 */
#include "combat/move_input.h"

#include <algorithm>
#include <cmath>

#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(MoveInput, "MoveInput") {
  c.Field("controlType", &MoveInput::controlType);
  c.Field("viewportBoundMin", &MoveInput::viewportBoundMin);
  c.Field("viewportBoundMax", &MoveInput::viewportBoundMax);
  c.Field("offsetConstantScreen", &MoveInput::offsetConstantScreen);
}

using engine::mathf::Lerp;
using engine::Vector3;

namespace {

constexpr float kAssumedFrameTime = 0.016f;

}  // namespace

PlayerController* MoveInput::player() const {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

// A duration of 0.5 s with moveTimer at 0.25 reads the curve at 0.5. A zero duration reads it at 0
// instead of dividing by zero.
float MoveInput::GetMoveSpeed() const {
  PlayerController* p = player();
  if (!p) return 0;
  const float t = p->moveAcceDuration != 0 ? moveTimer / p->moveAcceDuration : 0.0f;
  return p->moveAcceCurve.Evaluate(t) * p->GetMoveSpeed();
}

void MoveInput::Start() {
  ButtonPressedFirstTime.AddListener([this] { OnFirstPressed(); });
  ButtonPressed.AddListener([this] { OnPressed(); });
  ButtonReleased.AddListener([this] { OnReleased(); });
}

void MoveInput::Update() {
  TouchButton::Update();
  if (!isButtonDisabled()) CheckMoveBtn();
}

void MoveInput::OnFirstPressed() {
  PlayerController* p = player();
  if (!p) return;
  if (engine::Camera* cam = engine::Camera::main()) {
    Vector3 screen = cam->WorldToScreenPoint(p->transform().position());
    // Adding this offset to the touch position gives back the character's own screen position, so
    // in OffsetFromTouch mode the character does not jump when the finger lands.
    offsetFromTouchScreen = {screen.x - eventData.position.x, screen.y - eventData.position.y, 0};
  }
  if (GameManager* gm = GameManager::Instance()) gm->StopSlowDownCoroutine();
}

void MoveInput::CheckMoveBtn() {
  PlayerController* p = player();
  if (!p) return;
  const float dt = engine().time().deltaTime;
  engine::Animator* animator = p->animator.get();

  // Tilt decay.
  if (!IsPressed() || isRotateToDstAngle) {
    // The blend towards 0 only shrinks the angle by a share each frame, so the last degree is cut
    // off to end at exactly 0.
    if (std::fabs(currRotateAngle) > 1)
      currRotateAngle = Lerp(currRotateAngle, 0, p->rotateDece * dt);
    else
      currRotateAngle = 0;
  }

  if (IsPressed()) {
    moveTimer += dt;
    const float speed = GetMoveSpeed();
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    // The aim point on the screen, inside the bounds.
    const Vector3 offset = OffsetScreen();
    // The two corners may come out in either order on the screen; the min and max below give
    // std::clamp the ordered limits it requires.
    const Vector3 lo = cam->ViewportToScreenPoint({viewportBoundMin.x, viewportBoundMin.y, 0});
    const Vector3 hi = cam->ViewportToScreenPoint({viewportBoundMax.x, viewportBoundMax.y, 0});
    const float sx = std::clamp(eventData.position.x + offset.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
    const float sy = std::clamp(eventData.position.y + offset.y, std::min(lo.y, hi.y), std::max(lo.y, hi.y));
    // The camera's distance to the plane z = 0, on which the aim point is then placed.
    const float depth = std::fabs(cam->transform().position().z);
    const Vector3 aim = MyUtils::ScreenToWorldPointLockZ(*cam, {sx, sy, depth}, 0);

    engine::Transform& pt = p->transform();
    const Vector3 delta = aim - pt.position();
    Vector3 m;
    // At speed 10 and a frame of 0.02 s the step is 0.2 units; a nearer aim point is taken
    // directly, which prevents swinging back and forth across it.
    if (delta.magnitude() < speed * dt) {
      pt.SetPosition(aim);
      stayTimer += dt;
      if (stayTimer > 0.1f) moveTimer = 0;
      p->isMovedToDst = true;
      m = delta;
    } else {
      m = delta.normalized() * speed * dt;
      pt.SetPosition(pt.position() + m);
      stayTimer = 0;
    }
    totalMovement += m.magnitude();

    // The tilt follows the sideways step while it is large enough.
    const float ratio = p->rotateDeltaRatio != 0 ? std::fabs(m.x) / p->rotateDeltaRatio : 0.0f;
    const float share = p->rotateAngleCurve.Evaluate(engine::mathf::Clamp01(ratio));
    // If the curve gives 0.5 and rotateMaxAngle is 30, the target is 15, or -15 for a step to the
    // left.
    const float target = share * p->rotateMaxAngle;
    if (target > p->rotateMinAngle) {
      currRotateAngle = Lerp(currRotateAngle, m.x < 0 ? -target : target, p->rotateAcce * dt);
      isRotateToDstAngle = false;
    } else {
      // Read at the top of the next frame, where it lets the tilt decay although the finger is
      // still down.
      isRotateToDstAngle = true;
    }

    const float tilt = p->rotateMaxAngle != 0 ? std::fabs(currRotateAngle) / p->rotateMaxAngle : 0.0f;
    // The direction comes from the step, but counts only above a tenth of the largest tilt: over 3
    // degrees when that is 30.
    const float d = tilt > 0.1f ? engine::mathf::Sign(m.x) : 0.0f;
    if (animator) animator->SetFloat("Direction", d, 0.1f, kAssumedFrameTime);
    p->movementDelta = m;
    return;
  }

  // Finger up: only while the game runs.
  if (!(engine().time().timeScale > engine::mathf::Epsilon)) return;
  moveTimer = 0;
  stayTimer = 0;
  // The sprite's first child is set upright at once, while currRotateAngle fades out over the
  // following frames.
  if (engine::Transform* root = p->SpriteRoot(); root && root->childCount() > 0)
    root->GetChild(0)->SetLocalRotation(engine::Quaternion::identity());
  p->isMovedToDst = false;
  isRotateToDstAngle = true;
  p->movementDelta = Vector3::zero();
  if (animator) animator->SetFloat("Direction", 0, 0.3f, kAssumedFrameTime);
}

}  // namespace game
