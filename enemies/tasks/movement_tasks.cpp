/*
 * Moves objects a small step per update and reports through the returned status when a move is
 * over. The movers of the tree's own object turn tree variables into a world-space delta and hand
 * it to Move, while a wrap to another edge writes the position directly. Variables are read again
 * at each update, so a change made by another task counts from the next step; drawn values, timers
 * and the spline stay in the task between updates. Where a task has a start hook, it prepares that
 * kept state and has to run before the first update.
 */
#include "enemies/tasks/movement_tasks.h"

#include <algorithm>
#include <cmath>

#include "core/my_utils.h"
#include "enemies/tasks/task_helpers.h"
#include "engine/behavior_tree.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace game {

using engine::TaskStatus;
using engine::Vector3;
using tasks::ObjectOf;
using tasks::Rng;
using tasks::OwnerViewport;
using tasks::SpeedUpAbove;

namespace {

// The initialiser of this constant runs once during static initialisation, so the kind is
// registered without a call from elsewhere. The bool only carries the call.
[[maybe_unused]] const bool kPathKind = [] {
  engine::VariableKinds::Register<std::shared_ptr<EnemyPath>>("Path");
  return true;
}();

// A random value between the two components of a range, both included.
float InRange(const engine::Task& task, engine::Vector2 range) { return Rng(task).Range(range.x, range.y); }

// The destination of the movers that go to a target or, without one, to a
// fixed position.
Vector3 TargetOr(const engine::SharedGameObject& target, const engine::SharedVector3& position) {
  // The target is looked up at each call, so a moving target is followed, and one lost in mid-run
  // makes the mover turn to the fixed position.
  engine::GameObject* go = ObjectOf(target);
  return go ? go->transform().position() : position.Value();
}

}  // namespace

// Each string is the key a member is registered under. It is independent of the C++ name, so
// renaming a member does not change its key.
ENGINE_DEFINE_CLASS(MoveByAngle, "MoveByAngle") {
  c.Field("checkCanMove", &MoveByAngle::checkCanMove);
  c.Field("speed", &MoveByAngle::speed);
  c.Field("speedMultiplier", &MoveByAngle::speedMultiplier);
  c.Field("angle", &MoveByAngle::angle);
  c.Field("updateAngleAdd", &MoveByAngle::updateAngleAdd);
  c.Field("randomAngleAdd", &MoveByAngle::randomAngleAdd);
  c.Field("useRandomInvert", &MoveByAngle::useRandomInvert);
  c.Field("storeAngle", &MoveByAngle::storeAngle);
  c.Field("isCorrectedDir", &MoveByAngle::isCorrectedDir);
  c.Field("speedUpViewportY", &MoveByAngle::speedUpViewportY);
  c.Field("writeDirection", &MoveByAngle::writeDirection);
  c.Field("useRotationByAngle", &MoveByAngle::useRotationByAngle);
}

ENGINE_DEFINE_CLASS(MoveByPath, "MoveByPath") {
  c.Field("checkCanMove", &MoveByPath::checkCanMove);
  c.Field("speed", &MoveByPath::speed);
  c.Field("speedMultiplier", &MoveByPath::speedMultiplier);
  c.Field("path", &MoveByPath::path);
  c.Field("useFaceMoveDir", &MoveByPath::useFaceMoveDir);
}

ENGINE_DEFINE_CLASS(MoveByXySpd, "MoveByXySpd") {
  c.Field("speed", &MoveByXySpd::speed);
  c.Field("speedMultiX", &MoveByXySpd::speedMultiX);
  c.Field("speedMultiY", &MoveByXySpd::speedMultiY);
  c.Field("speedUpViewportY", &MoveByXySpd::speedUpViewportY);
}

ENGINE_DEFINE_CLASS(MoveLoop, "MoveLoop") {
  c.Field("returnSuccessOnMove", &MoveLoop::returnSuccessOnMove);
  c.Field("returnFailureOnMove", &MoveLoop::returnFailureOnMove);
  c.Field("disappearBound", &MoveLoop::disappearBound);
  c.Field("appearBound", &MoveLoop::appearBound);
}

ENGINE_DEFINE_CLASS(MoveSideways, "MoveSideways") {
  c.Field("moveSpeed", &MoveSideways::moveSpeed);
  c.Field("speedMultiplier", &MoveSideways::speedMultiplier);
  c.Field("duration", &MoveSideways::duration);
}

ENGINE_DEFINE_CLASS(MoveToMaxViewportPos, "MoveToMaxViewportPos") {
  c.Field("target", &MoveToMaxViewportPos::target);
  c.Field("moveTime", &MoveToMaxViewportPos::moveTime);
  c.Field("viewportPosX", &MoveToMaxViewportPos::viewportPosX);
  c.Field("viewportPosY", &MoveToMaxViewportPos::viewportPosY);
  c.Field("easeCurve", &MoveToMaxViewportPos::easeCurve);
}

ENGINE_DEFINE_CLASS(MoveToViewport, "MoveToViewport") {
  c.Field("checkCanMove", &MoveToViewport::checkCanMove);
  c.Field("moveSpeed", &MoveToViewport::moveSpeed);
  c.Field("speedMultiplier", &MoveToViewport::speedMultiplier);
  c.Field("arriveDistance", &MoveToViewport::arriveDistance);
  c.Field("horizontalRange", &MoveToViewport::horizontalRange);
  c.Field("verticalRange", &MoveToViewport::verticalRange);
}

ENGINE_DEFINE_CLASS(MoveTowards, "MoveTowards") {
  c.Field("target", &MoveTowards::target);
  c.Field("targetPosition", &MoveTowards::targetPosition);
  c.Field("moveSpeed", &MoveTowards::moveSpeed);
  c.Field("speedMultiplier", &MoveTowards::speedMultiplier);
  c.Field("arriveDistance", &MoveTowards::arriveDistance);
  c.Field("speedUpViewportY", &MoveTowards::speedUpViewportY);
  c.Field("useSpeedUpAboveY", &MoveTowards::useSpeedUpAboveY);
}

ENGINE_DEFINE_CLASS(MoveTowardsByTime, "MoveTowardsByTime") {
  c.Field("target", &MoveTowardsByTime::target);
  c.Field("targetPosition", &MoveTowardsByTime::targetPosition);
  c.Field("moveSpeed", &MoveTowardsByTime::moveSpeed);
  c.Field("speedMultiplier", &MoveTowardsByTime::speedMultiplier);
  c.Field("duration", &MoveTowardsByTime::duration);
  c.Field("speedUpViewportY", &MoveTowardsByTime::speedUpViewportY);
}

ENGINE_DEFINE_CLASS(MoveTowardsDirLoop, "MoveTowardsDirLoop") {
  c.Field("targetDirection", &MoveTowardsDirLoop::targetDirection);
  c.Field("moveSpeed", &MoveTowardsDirLoop::moveSpeed);
  c.Field("speedMultiplier", &MoveTowardsDirLoop::speedMultiplier);
  c.Field("moveDuration", &MoveTowardsDirLoop::moveDuration);
}

// --- MoveByAngle ---------------------------------------------------------------

void MoveByAngle::OnAwake() {
  // The task still runs after this message, because OnUpdate takes moveAngle when storeAngle is
  // not present.
  if (!storeAngle.IsPresent())
    engine::LogError("MoveByAngle \"" + label() + "\": storeAngle is absent; it moves on the heading it draws");
}

void MoveByAngle::Reset() {
  // Without an owner nothing is drawn, and the previous heading and sign stay.
  if (!Owner()) return;
  const engine::Vector2 r = randomAngleAdd.Value();
  // Ordering the two components lets the range be entered either way round: {30, -30} with an
  // angle of 10 draws a heading between -20 and 40.
  moveAngle = angle.Value() + Rng(*this).Range(std::min(r.x, r.y), std::max(r.x, r.y));
  invertSign = 1;
  if (useRandomInvert.Value()) {
    // The draw gives 0 or 1. The sign mirrors the whole sum, angle included, so 40 becomes -40,
    // and it is kept because OnUpdate needs it to turn updateAngleAdd the same way.
    invertSign = Rng(*this).Range(0, 2) == 1 ? -1.f : 1.f;
    moveAngle *= invertSign;
  }
  // This overwrites what the variable held, so turns made by other tasks in an earlier run do not
  // carry over.
  storeAngle.SetValue(moveAngle);
}

TaskStatus MoveByAngle::OnUpdate() {
  if (checkCanMove.Value() && !CanMove()) return TaskStatus::Running;
  const float base = storeAngle.IsPresent() ? storeAngle.Value() : moveAngle;
  // The addition is not stored back, so it is a constant offset and does not build up: a base of
  // 40 with an addition of 5 and a sign of -1 gives 35 at each update.
  const float heading = base + updateAngleAdd.Value() * invertSign;
  Vector3 direction = HeadingToDirection(heading);
  if (isCorrectedDir.Value()) {
    // The correction needs a camera; without one the plain direction is used.
    if (engine::Camera* cam = Owner()->engine().mainCamera())
      direction = MyUtils::GetCorrectedDir(*cam, transform().position(), direction);
  }
  float step = speed.Value() * speedMultiplier.Value() * DeltaTime();
  step = SpeedUpAbove(*this, step, speedUpViewportY.Value());
  Move(direction * step);
  // The rotation follows the heading and not the corrected direction, so the two may differ while
  // isCorrectedDir is on.
  if (useRotationByAngle.Value()) transform().SetLocalRotation(engine::Quaternion::Euler(0, 0, heading));
  // Readers get the direction after the correction and without the step length.
  if (writeDirection.IsPresent()) writeDirection.SetValue(direction);
  return TaskStatus::Running;
}

// --- MoveByPath ----------------------------------------------------------------

TaskStatus MoveByPath::OnUpdate() {
  const EnemyPath* p = path.Value().get();
  // This test comes before builtFrom_ is set, so a path that is too short is not marked as taken
  // and is looked at again at the next update.
  if (!p || p->waypoints.size() < 3) return TaskStatus::Running;
  // Paths are compared by address: the spline and the offset are made once per path object, and
  // editing the same object triggers no rebuild. curPercentage is left alone, so a path swapped in
  // mid-run is entered at the fraction already reached.
  if (p != builtFrom_) {
    builtFrom_ = p;
    crPath = p->GetPath();
    offset = Vector3{};
    const Vector3 shift = transform().position() - p->spawnMidPos;
    // Only the axis named by offsetType is shifted. With X, an object at x 3 and a spawnMidPos.x
    // of 1 follow the whole path 2 units to the right; with neither axis the offset stays zero.
    if (p->offsetType == PathOffsetType::X) offset.x = shift.x;
    if (p->offsetType == PathOffsetType::Y) offset.y = shift.y;
  }
  if (!crPath) return TaskStatus::Running;
  // Checked after the path is taken, so the offset is measured from where the object stood when
  // the path appeared, even if it may not move yet.
  if (checkCanMove.Value() && !CanMove()) return TaskStatus::Running;

  // A path of zero length has nowhere to go: the object stays on its point.
  const float length = crPath->TotalLength();
  if (length > engine::mathf::Epsilon) {
    // Dividing by the length turns world units into a fraction of the path: speed 2 for 0.5
    // seconds on a path of length 10 adds 0.1.
    float dt = speed.Value() * speedMultiplier.Value() * DeltaTime() / length;
    // The curve scales the step by its value at the fraction reached so far, before this step is
    // added.
    if (p->spdCurve.length() > 1) dt *= p->spdCurve.Evaluate(curPercentage);
    curPercentage += dt;
  }
  const Vector3 point = crPath->GetPointAtTime(curPercentage, EndOfPathInstruction::Loop) + offset;
  // The point is absolute and Move gets the difference, so a displacement from elsewhere is taken
  // back at the next step.
  Move(point - transform().position());
  if (useFaceMoveDir.Value()) {
    const Vector3 dir = crPath->GetDirection(curPercentage, EndOfPathInstruction::Loop).normalized();
    transform().SetLocalRotation(engine::Quaternion::Euler(0, 0, MyUtils::SignedAngle(Vector3::right(), dir)));
  }
  // The next lap starts from 0 and not from the remainder, so 1.03 becomes 0. This also stops the
  // fraction from growing lap after lap.
  if (curPercentage >= 1) curPercentage = 0;
  return TaskStatus::Running;
}

// --- MoveByXySpd ---------------------------------------------------------------

TaskStatus MoveByXySpd::OnUpdate() {
  if (!CanMove()) return TaskStatus::Running;
  // The multipliers are the components themselves: with both at 1 the vector is about 1.41 long,
  // so a diagonal covers about 1.41 times the speed.
  const Vector3 direction{speedMultiX.Value(), -speedMultiY.Value(), 0};
  const float step = SpeedUpAbove(*this, speed.Value() * DeltaTime(), speedUpViewportY.Value());
  Move(direction * step);
  return TaskStatus::Running;
}

// --- MoveLoop ------------------------------------------------------------------

TaskStatus MoveLoop::OnUpdate() {
  // A height equal to the bound already counts as sunk.
  if (OwnerViewport(*this).y > disappearBound.Value()) return TaskStatus::Running;
  Vector3 pos = transform().position();
  // Only y of the converted point is used. If the new height still lies at or below
  // disappearBound, the object is placed again at the next update.
  pos.y = MyUtils::MaxViewportToWorldPoint({1, appearBound.Value(), 0}, 0).y;
  transform().SetPosition(pos);
  // Success wins when both flags are set.
  if (returnSuccessOnMove.Value()) return TaskStatus::Success;
  if (returnFailureOnMove.Value()) return TaskStatus::Failure;
  return TaskStatus::Running;
}

// --- MoveSideways --------------------------------------------------------------

TaskStatus MoveSideways::OnUpdate() {
  // A timer near zero marks a fresh run. The side is chosen then and kept, so crossing the middle
  // does not turn the object back: x 0.7 goes left, and exactly 0.5 goes right.
  if (timer < engine::mathf::Epsilon) moveDir = OwnerViewport(*this).x > 0.5f ? Vector3::left() : Vector3::right();
  Move(moveDir * (moveSpeed.Value() * speedMultiplier.Value() * DeltaTime()));
  timer += DeltaTime();
  if (timer >= duration.Value()) {
    // Clearing the timer here makes the next update choose a side again, as this task has no start
    // hook to do it.
    timer = 0;
    return TaskStatus::Success;
  }
  return TaskStatus::Running;
}

// --- MoveToMaxViewportPos ------------------------------------------------------

void MoveToMaxViewportPos::OnStart() {
  timer = 0;
  // The starting point is kept for the whole run because OnUpdate interpolates from it, not from
  // the current position.
  if (engine::GameObject* go = ObjectOf(target)) curPos = go->transform().position();
}

TaskStatus MoveToMaxViewportPos::OnUpdate() {
  engine::GameObject* go = ObjectOf(target);
  if (!go) {
    engine::LogError("MoveToMaxViewportPos \"" + label() + "\": no target to move");
    // Success lets a sequence go on past the missing target.
    return TaskStatus::Success;
  }
  timer += FrameDeltaTime();
  const Vector3 destination = MyUtils::FixedViewportToWorldPoint({viewportPosX.Value(), viewportPosY.Value(), 0}, 0);
  const float time = moveTime.Value();
  float weight = 1;
  // A time of zero or less skips the division and leaves the weight at 1, which puts the target on
  // its destination at once. Otherwise 1 second of a moveTime of 2 gives t 0.5.
  if (time > 0) {
    const float t = engine::mathf::Clamp01(timer / time);
    const engine::AnimationCurve& curve = easeCurve.Value();
    weight = curve.length() > 0 ? curve.Evaluate(t) : t;
  }
  // The last placement ignores the curve, so a curve that does not end at 1 still finishes on the
  // destination.
  if (timer > time) {
    go->transform().SetPosition(destination);
    return TaskStatus::Success;
  }
  go->transform().SetPosition(Vector3::Lerp(curPos, destination, weight));
  return TaskStatus::Running;
}

// --- MoveToViewport ------------------------------------------------------------

void MoveToViewport::Reset() {
  if (!Owner()) return;
  targetViewport = {InRange(*this, horizontalRange.Value()), InRange(*this, verticalRange.Value()), 0};
  // The point is turned into world space once per draw, so the goal stays fixed during the run.
  targetPosition = MyUtils::FixedViewportToWorldPoint(targetViewport, 0);
}

TaskStatus MoveToViewport::OnUpdate() {
  if (checkCanMove.Value() && !CanMove()) return TaskStatus::Running;
  const Vector3 pos = transform().position();
  const float step = moveSpeed.Value() * speedMultiplier.Value() * DeltaTime();
  // The step is cut to the remaining distance: with 2 units left, a step of 3 moves 2.
  const Vector3 next = Vector3::MoveTowards(pos, targetPosition, step);
  Move(next - pos);
  // Arrival is measured after the move from the actual position, so the step that comes within
  // range already succeeds.
  return Vector3::Distance(transform().position(), targetPosition) <= arriveDistance.Value() ? TaskStatus::Success
                                                                                              : TaskStatus::Running;
}

// --- MoveTowards ---------------------------------------------------------------

TaskStatus MoveTowards::OnUpdate() {
  const Vector3 destination = TargetOr(target, targetPosition);
  const Vector3 pos = transform().position();
  float step = moveSpeed.Value() * speedMultiplier.Value() * DeltaTime();
  // The speed-up is applied before the step is cut, so it cannot carry the object past its goal: a
  // step of 2 doubled to 4 with 3 units left moves 3.
  if (useSpeedUpAboveY.Value()) step = SpeedUpAbove(*this, step, speedUpViewportY.Value());
  Move(Vector3::MoveTowards(pos, destination, step) - pos);
  return Vector3::Distance(transform().position(), destination) <= arriveDistance.Value() ? TaskStatus::Success
                                                                                           : TaskStatus::Running;
}

// --- MoveTowardsByTime ---------------------------------------------------------

TaskStatus MoveTowardsByTime::OnUpdate() {
  const Vector3 destination = TargetOr(target, targetPosition);
  const Vector3 pos = transform().position();
  const Vector3 delta = Vector3::MoveTowards(pos, destination, moveSpeed.Value() * speedMultiplier.Value() * DeltaTime()) - pos;
  // With 1 unit left and a longer step, the delta is 1 and its double ends 1 unit beyond the
  // destination.
  Move(OwnerViewport(*this).y > speedUpViewportY.Value() ? delta * 2 : delta);
  timer += DeltaTime();
  if (timer >= duration.Value()) {
    // Success and a tree restart clear the timer, but a plain start does not: a run cut short goes
    // on counting from its old time.
    timer = 0;
    return TaskStatus::Success;
  }
  return TaskStatus::Running;
}

// --- MoveTowardsDirLoop --------------------------------------------------------

void MoveTowardsDirLoop::OnStart() {
  isLooped = false;
  timer = 0;
}

TaskStatus MoveTowardsDirLoop::OnUpdate() {
  timer += FrameDeltaTime();
  const Vector3 dir = targetDirection.Value();
  if (!isLooped) {
    const Vector3 v = OwnerViewport(*this);
    // The top edge is not tested, so an object coming in from above does not wrap.
    if (v.x >= 1 || v.y <= 0 || v.x <= 0) {
      // Both coordinates are mirrored about the centre: (1.1, 0.4) becomes (-0.1, 0.6), and
      // subtracting dir starts it a little further back on its line.
      transform().SetPosition(MyUtils::MaxViewportToWorldPoint({1 - v.x, 1 - v.y, 0}, 0) - dir);
      // The re-entry point can itself lie off the screen, so without this flag the next update
      // could wrap the object straight back.
      isLooped = true;
    }
  }
  Move(dir * (moveSpeed.Value() * speedMultiplier.Value() * FrameDeltaTime()));
  return timer >= moveDuration.Value() ? TaskStatus::Success : TaskStatus::Running;
}

}  // namespace game
