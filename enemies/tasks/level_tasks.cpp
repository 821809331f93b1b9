/*
 * Passes values from the behavior tree to the event bus, the analytics log and the level, mini
 * task and dialog managers, and answers one question about the run's progress. Shared variables
 * are read at the moment of the update. No task here keeps state between updates or waits for what
 * it started. Where a manager's instance is looked up and is absent, the actions still succeed,
 * while the conditional fails.
 */
#include "enemies/tasks/level_tasks.h"

#include "combat/health.h"
#include "core/log_service.h"
#include "core/save_data.h"
#include "engine/behavior_tree.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/dialog_manager.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"

namespace game {

using engine::TaskStatus;

ENGINE_DEFINE_CLASS(Broadcast, "Broadcast") { c.Field("message", &Broadcast::message); }
ENGINE_DEFINE_CLASS(KillAllOtherEnemies, "KillAllOtherEnemies") {}
ENGINE_DEFINE_CLASS(LogServiceAction, "LogServiceAction") {
  c.Field("eventName", &LogServiceAction::eventName);
  c.Field("data", &LogServiceAction::data);
}
ENGINE_DEFINE_CLASS(HasFinalBossEaten, "HasFinalBossEaten") {}
ENGINE_DEFINE_CLASS(ShowMiniTask, "ShowMiniTask") {
  c.Field("id", &ShowMiniTask::id);
  c.Field("miniTaskType", &ShowMiniTask::miniTaskType);
  c.Field("count", &ShowMiniTask::count);
  c.Field("isVisible", &ShowMiniTask::isVisible);
}
ENGINE_DEFINE_CLASS(PlayDialog, "PlayDialog") { c.Field("dialogName", &PlayDialog::dialogName); }
ENGINE_DEFINE_CLASS(PauseDialog, "PauseDialog") { c.Field("isPause", &PauseDialog::isPause); }
ENGINE_DEFINE_CLASS(SetDialogBoxPos, "SetDialogBoxPos") {
  c.Field("topBoxPos", &SetDialogBoxPos::topBoxPos);
  c.Field("botBoxPos", &SetDialogBoxPos::botBoxPos);
}

TaskStatus Broadcast::OnUpdate() {
  Owner()->engine().events().Broadcast(message.Value());
  return TaskStatus::Success;
}

TaskStatus KillAllOtherEnemies::OnUpdate() {
  LevelManager* level = LevelManager::Instance();
  if (!level) return TaskStatus::Success;
  const LevelManager::HealthList copy = level->AllHealthList();
  engine::Transform* own = &transform();
  for (const engine::Ref<Health>& entry : copy) {
    Health* health = entry.get();
    // A reference can turn null during the walk, as one death may remove other enemies. The tree's
    // own object is recognized by its transform, so a Health on a child object would not be
    // spared.
    if (!health || &health->transform() == own) continue;
    health->Die(nullptr, nullptr);
  }
  return TaskStatus::Success;
}

TaskStatus LogServiceAction::OnUpdate() {
  LogService log = LogService::New(eventName);
  for (const NamedVariable& entry : data) {
    // The try block sits inside the loop, so a value that fails to load costs only its own
    // property; the rest are still added and the event is still sent.
    try {
      const VarValue value = entry.Load();
      switch (value.kind()) {
        case VarKind::Float: log.Add(entry.name, value.AsFloat()); break;
        case VarKind::Int: log.Add(entry.name, value.AsInt()); break;
        case VarKind::Bool: log.Add(entry.name, value.AsBool()); break;
        case VarKind::String: log.Add(entry.name, value.AsString()); break;
        // Kinds without a case of their own are logged as the entry's stored value, not the loaded
        // one.
        default: log.Add(entry.name, entry.value); break;
      }
    } catch (const VarError& ex) {
      engine::LogError("LogServiceAction \"" + eventName + "\": value \"" + entry.name + "\" is left out: " + ex.what());
    }
  }
  log.LogAll();
  return TaskStatus::Success;
}

TaskStatus HasFinalBossEaten::OnUpdate() {
  RuntimeData* run = RuntimeData::Instance();
  WaveManager* waves = WaveManager::Instance();
  if (!run || !waves) return TaskStatus::Failure;
  // The unlocked chapter must lie beyond the current one: in chapter 2, an unlock value of 3
  // passes and 2 does not.
  const bool clearedBefore = SaveData::ChapterUnlock() >= run->currChapterId() + 1;
  // With 20 waves in total, a counter of 20 or more passes and 19 does not.
  const bool lastWave = EnemySpawner::WaveCounter() >= waves->totalWaves;
  return clearedBefore && lastWave ? TaskStatus::Success : TaskStatus::Failure;
}

TaskStatus ShowMiniTask::OnUpdate() {
  MiniTaskManager::Show(id.Value(), miniTaskType, count.Value(), isVisible.Value());
  return TaskStatus::Success;
}

// Success follows as soon as Show returns, with no check that the dialog has ended, so a sequence
// moves straight on to its next task.
TaskStatus PlayDialog::OnUpdate() {
  DialogManager::Show(dialogName.Value());
  return TaskStatus::Success;
}

TaskStatus PauseDialog::OnUpdate() {
  if (DialogManager* box = DialogManager::Instance()) box->isPaused(isPause);
  return TaskStatus::Success;
}

// Both positions are static members, so they can be set before a dialog box exists and stay set
// after this tree is gone.
TaskStatus SetDialogBoxPos::OnUpdate() {
  DialogManager::topTrailViewportPos = topBoxPos.Value();
  DialogManager::botTrailViewportPos = botBoxPos.Value();
  return TaskStatus::Success;
}

}  // namespace game
