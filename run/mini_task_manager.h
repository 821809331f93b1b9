#pragma once
// The in-run mini-task panel: a small objective with a counter (absorb
// coins, defeat enemies, absorb bombs), shown as a title and a description
// followed by the progress. It counts by listening to the combat's bus
// events, closes itself when the count reaches the total and then
// broadcasts "Complete" (task id, count).
//
// - The panel is one object made on first use from its template; Instance
//   is the live panel, empty until then.
// - What counts: AbsorbCoin, each BeAbsorbedEnd of an absorbable tagged
//   "Coin"; EnemyDie, every EnemyDie; AbsorbBomb, each BeAbsorbedAll of a
//   container whose name contains "Bomb" (each "BeAbsorbedPart" of one only
//   redraws and pulses the panel).
// - Each count redraws the progress ("{desc} <color=red>{n}</color>/{total}"
//   while incomplete, "{desc} {n}/{total}" with the animator trigger
//   "Complete" once reached) and pulses the panel, unless a pulse still
//   plays. The count that reaches the total unsubscribes the counter and
//   closes the panel: after hideDelay its x scale shrinks to 0 over
//   hideTime, then the panel deactivates and "Complete" is broadcast.
// - Hide closes the panel the same way but leaves the counter subscribed.
// - A task shown invisible counts, completes and broadcasts the same way.
// - Tweens run in scaled time: they stand still while the game is paused.
#include <cstdint>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/animation_curve.h"
#include "engine/animator.h"
#include "engine/event_bus.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

class Absorbable;
class AbsorbableContainer;
class EnemyController;

enum class EMiniTaskType : int { AbsorbCoin = 1, EnemyDie = 2, AbsorbBomb = 3 };
// Each name is also a bus event with (task id, count).
enum class EMiniTaskEvent : int { Update = 1, Complete = 2 };

class MiniTaskManager : public HotfixBehaviour {
  ENGINE_CLASS(MiniTaskManager, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/MiniTaskManager.prefab";
  static constexpr const char* kCompleteEvent = "Complete";

  // The live panel, or null.
  static MiniTaskManager* Instance() { return instance_.get(); }

  // --- Set in the template ---
  engine::Ref<engine::RectTransform> root;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> descText;
  engine::Ref<engine::Image> statImage;  // no code changes it
  engine::Ref<engine::Animator> animator;
  float showTime = 0.25f;
  float hideTime = 0.25f;
  float hideDelay = 0.8f;
  engine::AnimationCurve showEaseCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  engine::AnimationCurve hideEaseCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);

  // --- State ---
  int32_t currId = 0;
  std::string title;
  std::string desc;
  int32_t totalCount = 0;
  int32_t currCount = 0;
  EMiniTaskType currType = EMiniTaskType::AbsorbCoin;
  engine::Tween scaleTween;

  // Starts a task on the live panel; loads the panel first when there is
  // none. With isVisible false the panel's object is deactivated.
  static void Show(int32_t id, EMiniTaskType miniTaskType, int32_t count, bool isVisible);
  // Loads the panel's template, makes the panel and then shows the task.
  static void Load(int32_t id, EMiniTaskType miniTaskType, int32_t count, bool isVisible);
  // Closes the live panel.
  static void Hide();

  bool IsCompleted() const { return currCount >= totalCount; }
  void ShowMiniTask(int32_t id, EMiniTaskType miniTaskType, int32_t count);
  void HideMiniTask();
  void UpdateView();
  void CheckComplete();

  void OnAbsorbCoin(Absorbable* absorbable, engine::GameObject* absorbObject);
  void OnEnemyDie(EnemyController* enemy);
  void OnAbsorbBombPart(AbsorbableContainer* absorbable, engine::GameObject* absorbObject);
  void OnAbsorbBomb(AbsorbableContainer* absorbable, engine::GameObject* absorbObject);

  void Awake() override;

 private:
  engine::Transform* RootTransform();
  void SetDesc(const std::string& text);
  std::string ProgressLine() const;
  void Subscribe();
  void Unsubscribe();
  void Count();

  inline static engine::Ref<MiniTaskManager> instance_;
  std::vector<engine::Subscription> subs_;
  engine::Tween showTween_;
  engine::Tween hideTween_;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EMiniTaskType, {"AbsorbCoin", 1}, {"EnemyDie", 2}, {"AbsorbBomb", 3})
ENGINE_ENUM_NAMES(game::EMiniTaskEvent, {"Update", 1}, {"Complete", 2})
