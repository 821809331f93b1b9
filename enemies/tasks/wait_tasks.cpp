/*
 * Registers the waiting tasks with their settings and implements their tests. The event-driven
 * ones subscribe on the engine's event bus with the tree as owner, and their handlers touch
 * nothing but the task's own state, so a result reaches the tree through the next OnUpdate. The
 * polling ones ask the player, the HUD or the object's place on the screen anew in every update
 * and treat a missing player or HUD as a normal state. What a task gathers while running is not
 * registered as a field.
 */
#include "enemies/tasks/wait_tasks.h"

#include <algorithm>

#include "combat/absorb_behaviour.h"
#include "combat/absorbable.h"
#include "combat/move_input.h"
#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/tasks/task_helpers.h"
#include "ui/ui_manager.h"

namespace game {

using engine::TaskStatus;

// Only the setting is registered; isDone is run-time state and starts false with the task object.
ENGINE_DEFINE_CLASS(WaitForAbsorbAll, "WaitForAbsorbAll") { c.Field("targetName", &WaitForAbsorbAll::targetName); }
ENGINE_DEFINE_CLASS(WaitForAbsorbAp, "WaitForAbsorbAp") {
  c.Field("ap", &WaitForAbsorbAp::ap);
  c.Field("isInvert", &WaitForAbsorbAp::isInvert);
}
ENGINE_DEFINE_CLASS(WaitForDialogState, "WaitForDialogState") {
  c.Field("index", &WaitForDialogState::index);
  c.Field("waitForState", &WaitForDialogState::waitForState);
}
ENGINE_DEFINE_CLASS(WaitForDrag, "WaitForDrag") { c.Field("dragDistance", &WaitForDrag::dragDistance); }
ENGINE_DEFINE_CLASS(WaitForEvent, "WaitForEvent") { c.Field("eventName", &WaitForEvent::eventName); }
ENGINE_DEFINE_CLASS(WaitForInBound, "WaitForInBound") {
  c.Field("isEnabled", &WaitForInBound::isEnabled);
  c.Field("horizontalBound", &WaitForInBound::horizontalBound);
  c.Field("verticalBound", &WaitForInBound::verticalBound);
  c.Field("collider", &WaitForInBound::collider);
}
ENGINE_DEFINE_CLASS(WaitForMiniTask, "WaitForMiniTask") {
  c.Field("id", &WaitForMiniTask::id);
  c.Field("waitForEvent", &WaitForMiniTask::waitForEvent);
}
ENGINE_DEFINE_CLASS(WaitForTouch, "WaitForTouch") { c.Field("isWaitForPress", &WaitForTouch::isWaitForPress); }
ENGINE_DEFINE_CLASS(WaitCanMove, "WaitCanMove") { c.Field("waitValue", &WaitCanMove::waitValue); }

// --- WaitForAbsorbAll ---

void WaitForAbsorbAll::OnStart() {
  sub_ = Owner()->engine().events().Subscribe<AbsorbableContainer*, engine::GameObject*>(
      MsgType::BeAbsorbedAll, [this](AbsorbableContainer* c, engine::GameObject* by) { OnAbsorbedAll(c, by); },
      Owner());
}

void WaitForAbsorbAll::OnAbsorbedAll(AbsorbableContainer* container, engine::GameObject*) {
  // After the first match later events change nothing, and a broadcast without a container is
  // ignored.
  if (isDone || !container) return;
  // A case-sensitive search anywhere in the name: "Box" matches both "Box(Clone)" and "RedBox",
  // but not "box".
  if (container->gameObject().name().find(targetName.Value()) != std::string::npos) isDone = true;
}

TaskStatus WaitForAbsorbAll::OnUpdate() { return isDone ? TaskStatus::Success : TaskStatus::Running; }

// Ends the listening but leaves isDone as it is, so a match outlives the run that saw it.
void WaitForAbsorbAll::OnEnd() { sub_.Unsubscribe(); }

// --- WaitForAbsorbAp ---

TaskStatus WaitForAbsorbAp::OnUpdate() {
  PlayerController* player = tasks::Player();
  // Without a player the task waits in both modes, even though an inverted wait could be read as
  // fulfilled.
  if (!player) return TaskStatus::Running;
  // A player without an absorb behaviour counts as holding 0 AP.
  const int32_t held = player->absorbBehaviour ? player->absorbBehaviour->currAp.Value() : 0;
  const bool absorbing = player->IsAbsorbing();
  // The two branches are exact opposites. With ap 500, a player absorbing with 500 held ends the
  // normal wait; 499 held, or 500 without absorbing, ends the inverted one.
  const bool done = isInvert.Value() ? (held < ap.Value() || !absorbing) : (held >= ap.Value() && absorbing);
  return done ? TaskStatus::Success : TaskStatus::Running;
}

// --- WaitForDialogState ---

void WaitForDialogState::OnAwake() {
  // The state picks the event's name once, here; changing waitForState afterwards would not move
  // the subscription.
  sub_ = Owner()->engine().events().Subscribe<int>(
      DialogStateName(waitForState), [this](int dialogIndex) { OnState(dialogIndex); }, Owner());
}

void WaitForDialogState::OnState(int32_t dialogIndex) {
  if (dialogIndex == index || waitForState == DialogState::DialogStart || waitForState == DialogState::DialogEnd)
    isFinished = true;
}

void WaitForDialogState::OnStart() { isFinished = false; }

TaskStatus WaitForDialogState::OnUpdate() { return isFinished ? TaskStatus::Success : TaskStatus::Running; }

// --- WaitForDrag ---

void WaitForDrag::OnStart() { curDragDistance = 0; }

// Adds up lengths, so 0.6 to one side and 0.6 back make 1.2 and pass the default distance of 1.
// Frames without a player add nothing.
void WaitForDrag::OnLateUpdate() {
  if (PlayerController* player = tasks::Player()) curDragDistance += player->movementDelta.magnitude();
}

TaskStatus WaitForDrag::OnUpdate() {
  // Strictly more: a path of exactly dragDistance keeps waiting.
  return curDragDistance > dragDistance.Value() ? TaskStatus::Success : TaskStatus::Running;
}

// --- WaitForEvent ---

void WaitForEvent::OnStart() {
  isEventTriggered = false;
  // Listeners whose event came have ended; the others stay.
  std::erase_if(subs_, [](const std::unique_ptr<engine::Subscription>& s) { return !s->active(); });
  // Each subscription lives on the heap because the handler keeps its address; that address must
  // hold while subs_ grows or is compacted.
  auto sub = std::make_unique<engine::Subscription>();
  engine::Subscription* own = sub.get();
  *own = Owner()->engine().events().Subscribe<>(
      eventName.Value(),
      [this, own] {
        isEventTriggered = true;
        // One event is enough for a listener. The object stays in subs_ until the next start
        // sweeps it out, as it must outlive the handler that is using it.
        own->Unsubscribe();
      },
      Owner());
  subs_.push_back(std::move(sub));
}

TaskStatus WaitForEvent::OnUpdate() { return isEventTriggered ? TaskStatus::Success : TaskStatus::Running; }

// --- WaitForInBound ---

TaskStatus WaitForInBound::OnUpdate() {
  // Switched off, the task lets the tree pass at once instead of holding it.
  if (!isEnabled.Value()) return TaskStatus::Success;
  engine::Vector3 min, max;
  if (engine::Collider2D* c = collider.get()) {
    const engine::Bounds b = c->bounds();
    const engine::Vector3 a = MyUtils::WorldPointToFixedViewport(b.max());
    const engine::Vector3 z = MyUtils::WorldPointToFixedViewport(b.min());
    // The corners are sorted again for each axis after the conversion, so the test below does not
    // depend on which one lands lower on the screen.
    min = {std::min(a.x, z.x), std::min(a.y, z.y), 0};
    max = {std::max(a.x, z.x), std::max(a.y, z.y), 0};
  } else {
    // A bare position is treated as a box of no size, so one test serves both cases.
    min = max = MyUtils::WorldPointToFixedViewport(transform().position());
  }
  const engine::Vector2 h = horizontalBound.Value(), v = verticalBound.Value();
  // Each bound holds its low end in x and its high end in y. With 0 and 1, a box from -0.1 to 0.05
  // already overlaps, while one ending at exactly 0 does not.
  const bool inside = min.x < h.y && max.x > h.x && min.y < v.y && max.y > v.x;
  return inside ? TaskStatus::Success : TaskStatus::Running;
}

// --- WaitForMiniTask ---

void WaitForMiniTask::OnAwake() {
  // Any value other than Update listens for "Complete".
  const char* name = waitForEvent == EMiniTaskEvent::Update ? "Update" : "Complete";
  sub_ = Owner()->engine().events().Subscribe<int, int>(
      name, [this](int miniTaskId, int count) { OnMiniTask(miniTaskId, count); }, Owner());
}

void WaitForMiniTask::OnMiniTask(int32_t miniTaskId, int32_t) {
  // The count is ignored: one broadcast with the right id is enough, whatever progress it reports.
  if (miniTaskId == id) isFinished = true;
}

void WaitForMiniTask::OnStart() { isFinished = false; }

TaskStatus WaitForMiniTask::OnUpdate() { return isFinished ? TaskStatus::Success : TaskStatus::Running; }

// --- WaitForTouch ---

TaskStatus WaitForTouch::OnUpdate() {
  UIManager* hud = UIManager::Instance();
  MoveInput* input = hud ? hud->moveInput.get() : nullptr;
  // Without a HUD or its input the area counts as released, so a wait for release passes and a
  // wait for a press goes on.
  const bool pressed = input && input->IsPressed();
  return pressed == isWaitForPress ? TaskStatus::Success : TaskStatus::Running;
}

// --- WaitCanMove ---

TaskStatus WaitCanMove::OnUpdate() {
  // With waitValue false this waits for the permission to be withdrawn.
  return CanMove() == waitValue.Value() ? TaskStatus::Success : TaskStatus::Running;
}

}  // namespace game
