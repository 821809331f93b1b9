/*
 * Flies a pooled object to a target that is looked up again every frame, so a moving player is
 * followed. SpawnReset clears the timer and the arrival flag, Update advances both, and other code
 * reads the result through IsArrived.
 */
#include "stage/auto_move_towards.h"

#include <algorithm>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "run/game_manager.h"
#include "ui/hud/hud_space.h"
#include "ui/hud/ui_level_exp_bar.h"

namespace game {

ENGINE_DEFINE_CLASS(AutoMoveTowards, "AutoMoveTowards") {
  c.Field("target", &AutoMoveTowards::target);
  c.Field("speed", &AutoMoveTowards::speed);
  c.Field("speedCurve", &AutoMoveTowards::speedCurve);
  c.Field("speedDuration", &AutoMoveTowards::speedDuration);
  c.Field("arriveDistance", &AutoMoveTowards::arriveDistance);
  c.Field("isDespawnedOnArrival", &AutoMoveTowards::isDespawnedOnArrival);
  c.Field("arriveFx", &AutoMoveTowards::arriveFx);
}

engine::GameObject* AutoMoveTowards::GetDefaultTarget() const {
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  return player ? &player->gameObject() : nullptr;
}

engine::Vector3 AutoMoveTowards::GetTargetPosition() const {
  if (target == Target::LevelBar) {
    if (UILevelExpBar* bar = UILevelExpBar::Instance()) return hud::PlanePointUnder(bar->gameObject());
  } else if (target == Target::Player) {
    if (engine::GameObject* player = GetDefaultTarget()) return player->transform().position();
  }
  return {0, 0, 0};
}

// Without this reset a reused object would still count as arrived, and Update would return at
// once.
void AutoMoveTowards::SpawnReset() {
  RecyclableMainbody::SpawnReset();
  timer = 0;
  isArrived = false;
}

void AutoMoveTowards::Update() {
  if (isArrived) return;
  const float dt = engine().time().deltaTime;
  const engine::Vector3 to = GetTargetPosition();
  engine::Transform& t = transform();
  // A duration of 0 or less reads the curve at its end.
  const float progress = speedDuration > 0 ? engine::mathf::Clamp01(timer / speedDuration) : 1.f;
  const float weight = speedCurve.Evaluate(progress);
  const float distance = engine::Vector3::Distance(t.position(), to);
  // Capping the step lets the object land on the target, so even an arriveDistance of 0 can be
  // met. With 0.05 left, weight 1, speed 10 and a 0.02 second frame, the step is 0.05, not 0.2.
  const float step = std::min(distance, weight * speed * dt);
  t.SetPosition(engine::Vector3::MoveTowards(t.position(), to, step));
  // Counted after the curve is read, so the first frame of a flight uses the curve's value at 0.
  timer += dt;
  if (engine::Vector3::Distance(t.position(), to) > arriveDistance) return;
  isArrived = true;
  if (engine::GameObject* fx = arriveFx.get()) SpawnInMisc(*fx, to);
  if (isDespawnedOnArrival) Despawn();
}

}  // namespace game
