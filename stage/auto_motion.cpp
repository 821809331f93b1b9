/*
 * Moves, turns or places objects by writing their transforms from the frame callbacks. Components
 * that react to movement or copy another object work in LateUpdate, so they see positions after
 * the frame's Update calls. The others work in Update from state prepared in Awake, Start or
 * OnEnable, such as an origin, a path leg or a camera reference. Where a needed target or camera
 * is absent, the transform is left as it was.
 */
#include "stage/auto_motion.h"

#include <cmath>

#include "core/my_utils.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "stage/bg_ctrl.h"
#include "stage/facing.h"

namespace game {

ENGINE_DEFINE_CLASS(AutoDirection, "AutoDirection") {}

ENGINE_DEFINE_CLASS(AutoFlip, "AutoFlip") { c.Field("isDefaultFacingRight", &AutoFlip::isDefaultFacingRight); }

ENGINE_DEFINE_CLASS(AutoFollowTarget, "AutoFollowTarget") {
  c.Field("target", &AutoFollowTarget::target);
  c.Field("followPosX", &AutoFollowTarget::followPosX);
  c.Field("followPosY", &AutoFollowTarget::followPosY);
  c.Field("followPosZ", &AutoFollowTarget::followPosZ);
  c.Field("followRotX", &AutoFollowTarget::followRotX);
  c.Field("followRotY", &AutoFollowTarget::followRotY);
  c.Field("followRotZ", &AutoFollowTarget::followRotZ);
}

ENGINE_DEFINE_CLASS(AutoMove, "AutoMove") {
  c.Field("m_AmplitudeX", &AutoMove::m_AmplitudeX);
  c.Field("m_AmplitudeY", &AutoMove::m_AmplitudeY);
  c.Field("m_AmplitudeZ", &AutoMove::m_AmplitudeZ);
  c.Field("m_VelocityX", &AutoMove::m_VelocityX);
  c.Field("m_VelocityY", &AutoMove::m_VelocityY);
  c.Field("m_VelocityZ", &AutoMove::m_VelocityZ);
}

ENGINE_DEFINE_CLASS(AutoMoveLoop, "AutoMoveLoop") {
  c.Field("target", &AutoMoveLoop::target);
  c.Field("path", &AutoMoveLoop::path);
  c.Field("speed", &AutoMoveLoop::speed);
}

ENGINE_DEFINE_CLASS(AutoRotate, "AutoRotate") {
  c.Field("RotationSpace", &AutoRotate::rotationSpace);
  c.Field("RotationSpeed", &AutoRotate::rotationSpeed);
  c.Field("defaultRotation", &AutoRotate::defaultRotation);
  c.Field("useRandomDir", &AutoRotate::useRandomDir);
  c.Field("rotateDir", &AutoRotate::rotateDir);
}

ENGINE_DEFINE_CLASS(AutoViewport, "AutoViewport") {
  c.Field("viewport", &AutoViewport::viewport);
  c.Field("offset", &AutoViewport::offset);
}

ENGINE_DEFINE_CLASS(AutoFaceBgCamera, "AutoFaceBgCamera") { c.Field("rotateX", &AutoFaceBgCamera::rotateX); }

ENGINE_DEFINE_CLASS(AutoFaceCamera, "AutoFaceCamera") { c.Field("rotateX", &AutoFaceCamera::rotateX); }

ENGINE_DEFINE_CLASS(AutoFacing, "AutoFacing") { c.Field("spriteRoot", &AutoFacing::spriteRoot); }

namespace {

// prevPos starts at infinity, so an x above this limit means that nothing has been recorded yet.
// World x must stay at or below it for AutoDirection and AutoFlip to work.
constexpr float kUnrecorded = 100000;

float FrameTime() { return engine::Engine::Get().time().deltaTime; }

// The direction runs from the camera to the object, so the forward axis points away from the
// camera. With the camera at (0, 0, -10) and the object at (3, 0, 0) it is (3, 0, 10), or (0, 0,
// 10) without rotateX. When the two coincide there is no direction, and the old rotation stays.
void FaceAwayFrom(engine::Transform& self, const engine::Transform& cam, bool rotateX) {
  engine::Vector3 d = self.position() - cam.position();
  if (!rotateX) d.x = 0;
  if (d.sqrMagnitude() > engine::mathf::Epsilon) self.SetRotation(LookRotation(d));
}

}  // namespace

void AutoDirection::LateUpdate() {
  const engine::Vector3 pos = transform().position();
  if (prevPos.x > kUnrecorded) {
    prevPos = pos;
    return;
  }
  const engine::Vector3 moved = pos - prevPos;
  // prevPos advances only together with a turn, so steps too small to count add up until they do.
  if (moved.sqrMagnitude() > engine::mathf::Epsilon) {
    transform().SetRotation(FromToRotation({0, 1, 0}, moved.normalized()));
    prevPos = pos;
  }
}

void AutoFlip::LateUpdate() {
  const engine::Vector3 pos = transform().position();
  if (prevPos.x > kUnrecorded) {
    prevPos = pos;
    return;
  }
  const float dx = pos.x - prevPos.x;
  // The distance is measured from the last flip check that passed, not from the last frame. A
  // drift of 0.04 per frame therefore counts on the third frame, at 0.12, while jitter within 0.1
  // never flips the object.
  if (std::fabs(dx) > 0.1f) {
    engine::Vector3 s = transform().localScale();
    // Taking the absolute value first keeps repeated moves in one direction from toggling the
    // sign. With a scale x of 2 and art that faces left, moving right gives -2 and moving left
    // gives 2.
    s.x = std::fabs(s.x) * (dx > 0 ? 1.f : -1.f) * (isDefaultFacingRight ? 1.f : -1.f);
    transform().SetLocalScale(s);
    prevPos = pos;
  }
}

void AutoFollowTarget::LateUpdate() {
  if (!target) return;
  const engine::Transform& t = target->transform();
  engine::Vector3 p = transform().position();
  const engine::Vector3 tp = t.position();
  if (followPosX) p.x = tp.x;
  if (followPosY) p.y = tp.y;
  if (followPosZ) p.z = tp.z;
  transform().SetPosition(p);
  // Rotation is written only if an axis was chosen, whereas the position above is written back in
  // any case.
  if (followRotX || followRotY || followRotZ) {
    engine::Vector3 e = transform().eulerAngles();
    const engine::Vector3 te = t.eulerAngles();
    if (followRotX) e.x = te.x;
    if (followRotY) e.y = te.y;
    if (followRotZ) e.z = te.z;
    transform().SetEulerAngles(e);
  }
}

void AutoMove::Start() { m_Orig = transform().position(); }

// The position is computed afresh from m_Orig each frame, so movement applied by other code is
// overwritten. At the default velocity of 0.08 radians per frame, a full swing takes about 79
// frames.
void AutoMove::Update() {
  m_AccumulatorX += m_VelocityX;
  m_AccumulatorY += m_VelocityY;
  m_AccumulatorZ += m_VelocityZ;
  transform().SetPosition(m_Orig + engine::Vector3{std::sin(m_AccumulatorX) * m_AmplitudeX,
                                                   std::sin(m_AccumulatorY) * m_AmplitudeY,
                                                   std::sin(m_AccumulatorZ) * m_AmplitudeZ});
}

// The modulo closes the loop: with three points, leg 2 runs from point 2 back to point 0. The ends
// are copied here, so a point that moves during a leg has no effect on that leg.
void AutoMoveLoop::CheckPath(int currIndex) {
  const int count = static_cast<int>(path.size());
  if (count == 0) return;
  index = currIndex;
  timer = 0;
  const engine::GameObject* a = path[static_cast<size_t>(currIndex % count)].get();
  const engine::GameObject* b = path[static_cast<size_t>((currIndex + 1) % count)].get();
  // A missing start point keeps the previous src, and a missing end point makes the leg zero
  // length, so Update passes over it on its next call.
  src = a ? a->transform().position() : src;
  dst = b ? b->transform().position() : src;
  duration = speed > 0 ? engine::Vector3::Distance(src, dst) / speed : 0;
}

void AutoMoveLoop::OnEnable() {
  if (path.empty()) return;
  // Puts the target on the first point straight away instead of leaving it at its old place until
  // the first Update.
  if (target && path[0]) target->transform().SetPosition(path[0]->transform().position());
  CheckPath(0);
}

void AutoMoveLoop::Update() {
  const int count = static_cast<int>(path.size());
  if (count == 0) return;
  // Capping the timer makes the last step land exactly on dst; the surplus time is not carried
  // into the next leg. A leg 10 units long at speed 5 takes 2 seconds.
  timer = std::min(timer + FrameTime(), duration);
  // A leg of no length (two points in one place, or no speed) is done at once.
  const float f = duration > 0 ? timer / duration : 1;
  if (target) target->transform().SetPosition(engine::Vector3::Lerp(src, dst, f));
  if (timer >= duration) CheckPath((index + 1) % count);
}

void AutoRotate::OnEnable() {
  const engine::Quaternion q = engine::Quaternion::Euler(defaultRotation);
  if (rotationSpace == RotationSpace::Self) transform().SetLocalRotation(q);
  else transform().SetRotation(q);
  // The draw is repeated at each enabling and replaces whatever rotateDir held.
  if (useRandomDir) rotateDir = MyUtils::rng().Range(0, 2) == 0 ? -1 : 1;
}

void AutoRotate::Update() {
  // For example, 100 degrees per second with rotateDir -1 and a 0.02 second frame gives a step of
  // -2 degrees. In world space the step is multiplied on the left, so it turns about the world
  // axes instead of the object's own.
  const engine::Vector3 step = rotationSpeed * (static_cast<float>(rotateDir) * FrameTime());
  if (rotationSpace == RotationSpace::Self) transform().Rotate(step);
  else transform().SetRotation(engine::Quaternion::Euler(step) * transform().rotation());
}

void AutoViewport::UpdatePosition() {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  transform().SetPosition(MyUtils::ViewportToWorldPointLockZ(*cam, viewport, 0) + offset);
}

void AutoViewport::Start() {
  // Remembering the position placed against keeps the first Update from repeating the work for a
  // camera that has not moved.
  if (engine::Camera* cam = engine::Camera::main()) cameraPos = cam->transform().position();
  UpdatePosition();
}

void AutoViewport::Update() {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  const engine::Vector3 p = cam->transform().position();
  // Only the camera's position is compared, so a change in its rotation or view size alone does
  // not place the object again.
  if (p.x != cameraPos.x || p.y != cameraPos.y || p.z != cameraPos.z) {
    cameraPos = p;
    UpdatePosition();
  }
}

void AutoFaceBgCamera::Start() {
  // The camera is looked up once; if it is not there at Start, camTransform stays empty and Update
  // does nothing.
  if (BgCtrl* bg = BgCtrl::Instance())
    if (bg->bgCamera) camTransform = &bg->bgCamera->gameObject();
}

void AutoFaceBgCamera::Update() {
  if (camTransform) FaceAwayFrom(transform(), camTransform->transform(), rotateX);
}

void AutoFaceCamera::Start() {
  if (engine::Camera* cam = engine::Camera::main()) camTransform = &cam->gameObject();
}

void AutoFaceCamera::Update() {
  if (camTransform) FaceAwayFrom(transform(), camTransform->transform(), rotateX);
}

void AutoFacing::Awake() {
  if (spriteRoot) return;
  // Without a child of this name the component turns its own object.
  engine::Transform* child = transform().Find("SpriteRoot");
  spriteRoot = child ? &child->gameObject() : &gameObject();
}

void AutoFacing::Update() {
  if (!spriteRoot) return;
  engine::Transform& t = spriteRoot->transform();
  const engine::Vector3 dir = MyUtils::GetFacingDir(t.position());
  if (dir.sqrMagnitude() > engine::mathf::Epsilon) t.SetRotation(LookRotation(dir));
}

}  // namespace game
