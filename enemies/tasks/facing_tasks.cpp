/*
 * Turns and places transforms by writing their local rotation or local position on update.
 * FaceAngle and FaceTowards2D stay Running, so the tree has to end them; RotateAngle ends itself
 * once its summed steps reach the goal. Targets are looked up again on use, so a changed shared
 * variable takes effect while a task runs.
 */
#include "enemies/tasks/facing_tasks.h"

#include <algorithm>
#include <cmath>

#include "combat/entity.h"
#include "enemies/tasks/task_helpers.h"

namespace game {

using engine::TaskStatus;
using engine::Vector3;

ENGINE_DEFINE_CLASS(FaceAngle, "FaceAngle") {
  c.Field("isEnabled", &FaceAngle::isEnabled);
  c.Field("angle", &FaceAngle::angle);
}

ENGINE_DEFINE_CLASS(FaceTowards2D, "FaceTowards2D") {
  c.Field("surroundObject", &FaceTowards2D::surroundObject);
  c.Field("target", &FaceTowards2D::target);
  c.Field("radius", &FaceTowards2D::radius);
}

ENGINE_DEFINE_CLASS(RotateAngle, "RotateAngle") {
  c.Field("targetGameObject", &RotateAngle::targetGameObject);
  c.Field("targetTransform", &RotateAngle::targetTransform);
  c.Field("targetAngleAbs", &RotateAngle::targetAngleAbs);
  c.Field("rotateSpeed", &RotateAngle::rotateSpeed);
  c.Field("isClockwise", &RotateAngle::isClockwise);
  c.Field("rotateAxis", &RotateAngle::rotateAxis);
}

// --- FaceAngle -----------------------------------------------------------------

void FaceAngle::OnAwake() { ownerEntity = GetComponent<Entity>(); }

TaskStatus FaceAngle::OnUpdate() {
  SetAngle(angle.Value());
  return TaskStatus::Running;
}

// The enabled check covers the resets from OnStart and OnEnd too: while isEnabled is false, the
// visuals keep the rotation they have.
void FaceAngle::SetAngle(float value) {
  if (!isEnabled.Value()) return;
  if (engine::Transform* t = GetTargetTransform()) t->SetLocalRotation(engine::Quaternion::Euler(0, 0, value));
}

engine::Transform* FaceAngle::GetTargetTransform() const {
  Entity* entity = ownerEntity.get();
  engine::Transform* root = entity ? entity->SpriteRoot() : nullptr;
  return root && root->childCount() > 0 ? root->GetChild(0) : nullptr;
}

// --- FaceTowards2D -------------------------------------------------------------

Vector3 FaceTowards2D::GetTargetPosition() const {
  if (engine::GameObject* go = tasks::ObjectOf(target)) return go->transform().position();
  engine::GameObject* marker = tasks::ObjectOf(surroundObject);
  return marker ? marker->transform().position() : Vector3{};
}

TaskStatus FaceTowards2D::OnUpdate() {
  engine::GameObject* marker = tasks::ObjectOf(surroundObject);
  // Without a marker the task keeps running and starts placing it once surroundObject is set.
  if (!marker) return TaskStatus::Running;
  const Vector3 p = GetTargetPosition();
  const Vector3 from = marker->transform().position();
  // Equal points give no direction to normalize, so the marker goes to its parent's origin; this
  // is also the case without a target. Otherwise a difference of (3, 4, 0) with radius 2 gives the
  // local offset (1.2, 1.6, 0).
  if (engine::Approximately(p, from))
    marker->transform().SetLocalPosition(Vector3{});
  else
    marker->transform().SetLocalPosition((p - from).normalized() * radius.Value());
  return TaskStatus::Running;
}

// --- RotateAngle ---------------------------------------------------------------

engine::Transform* RotateAngle::GetTargetTransform() const {
  if (engine::GameObject* go = tasks::ObjectOf(targetGameObject)) return &go->transform();
  if (engine::Transform* t = targetTransform.Value().get()) return t;
  return &transform();
}

TaskStatus RotateAngle::OnUpdate() {
  const float goal = targetAngleAbs.Value();
  // The step is capped by what is left: with goal 90, speed 100 and frames of 0.5 s, the steps are
  // 50 and then 40.
  const float step = std::min(std::fabs(goal - totalAngle), rotateSpeed.Value() * FrameDeltaTime());
  engine::Transform* t = GetTargetTransform();
  // The direction goes only into the applied turn; totalAngle sums the unsigned step, so the end
  // test is the same both ways.
  const float turn = isClockwise.Value() ? -step : step;
  t->SetLocalRotation(t->localRotation() * engine::Quaternion::AngleAxis(turn, rotateAxis.Value()));
  totalAngle += step;
  if (std::fabs(totalAngle) >= std::fabs(goal)) {
    // Cleared on success so that the next run turns by the full angle again; a goal of 0 gets here
    // in the first update.
    totalAngle = 0;
    return TaskStatus::Success;
  }
  return TaskStatus::Running;
}

}  // namespace game
