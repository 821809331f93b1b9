// The effects other parts of the game put on an enemy: flashes, pausing,
// restarting and re-placing, its speed factor, colliders and visibility; and
// its base damage.
#include <utility>

#include "core/my_utils.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/bt_group_controller.h"
#include "enemies/enemy_controller.h"

namespace game {

std::vector<BehaviorTree*> EnemyController::Bts() const {
  std::vector<BehaviorTree*> out;
  for (auto& t : bts)
    if (BehaviorTree* tree = t.get()) out.push_back(tree);
  return out;
}

std::vector<engine::Renderer*> EnemyController::Rds() const {
  std::vector<engine::Renderer*> out;
  for (auto& r : rds)
    if (engine::Renderer* renderer = r.get()) out.push_back(renderer);
  return out;
}

void EnemyController::FindEffectParts() {
  cols.clear();
  for (engine::Collider2D* col : gameObject().GetComponents<engine::Collider2D>()) cols.emplace_back(col);
  bts.clear();
  for (BehaviorTree* tree : gameObject().GetComponents<BehaviorTree>()) bts.emplace_back(tree);
  rds.clear();
  anim = nullptr;
  if (engine::Transform* root = SpriteRoot()) {
    for (engine::Renderer* r : root->gameObject().GetComponentsInChildren<engine::Renderer>(true)) rds.emplace_back(r);
    anim = root->gameObject().GetComponentInChildren<engine::Animator>(true);
  }
}

std::vector<engine::Material*> EnemyController::FlashMaterials(engine::Color color) {
  std::vector<engine::Material*> mats;
  for (auto& r : rds) {
    engine::Renderer* renderer = r.get();
    if (!renderer) continue;
    engine::Material* mat = renderer->material();
    mat->SetColor("_FillColor", color);
    mats.push_back(mat);
  }
  return mats;
}

engine::Tween EnemyController::RememberFlash(engine::Tween tween, int32_t priority) {
  std::vector<engine::Ref<engine::Renderer>> renderers = rds;
  tween.OnComplete([renderers] {
    for (auto& r : renderers)
      if (engine::Renderer* renderer = r.get()) renderer->material()->SetColor("_FillColor", engine::Color::white());
  });
  tween.SetLink(*this);
  currFlashTween = tween;
  currFlashPriority = priority;
  return tween;
}

engine::Tween EnemyController::Flash(float duration, engine::Color color, engine::Ease ease, int32_t priority) {
  if (priority < currFlashPriority) return {};
  currFlashTween.Kill();
  hurtFlash_.running = false;
  return RememberFlash(MyUtils::FlashMatEx(FlashMaterials(color), duration, 1, 0, ease), priority);
}

engine::Tween EnemyController::Flash(float duration, engine::Color color, const engine::AnimationCurve& curve,
                                     int32_t priority) {
  if (priority < currFlashPriority) return {};
  currFlashTween.Kill();
  hurtFlash_.running = false;
  return RememberFlash(MyUtils::FlashMatEx(FlashMaterials(color), duration, 1, 0, curve), priority);
}

void EnemyController::Pause() {
  if (isDead || !IsInRun()) return;
  if (BtGroupController* group = btGroup.get())
    group->Pause();
  else
    for (BehaviorTree* tree : Bts()) tree->DisableBehavior(tree->settings().pauseWhenDisabled);
  StopAllCoroutines();
  // Paused while hidden (a bound or off-screen task took it off the field):
  // it waits for its Reappear, whatever unpauses it meanwhile.
  if (!gameObject().activeSelf()) hidden_ = true;
}

void EnemyController::UnPause() {
  if (isDead || !IsInRun()) return;
  if (BtGroupController* group = btGroup.get()) {
    group->UnPause();
  } else {
    for (BehaviorTree* tree : Bts()) {
      tree->EnableBehavior();
      tree->Restart();
    }
  }
  canBtMove = true;
}

void EnemyController::RestartTrees() {
  if (isDead || !IsInRun()) return;
  if (BtGroupController* group = btGroup.get()) {
    group->RestartCurrentGroup();
    return;
  }
  for (BehaviorTree* tree : Bts()) {
    tree->EnableBehavior();
    tree->Restart();
  }
}

void EnemyController::Reappear() {
  // A call pending from before a death or a despawn finds nothing to bring
  // back: a pooled enemy stays in its pool, and one spawned again since (its
  // birth cleared the hiding) is left where its new life put it. An enemy
  // hidden in this life always comes back, even when something unpaused it
  // while it was away: hidden for good, it would hold its wave open.
  if (isDead || !IsInRun() || !hidden_) return;
  hidden_ = false;
  gameObject().SetActive(true);
  transform().SetPosition(bornPos);
  UnPause();
}

void EnemyController::SetCollidersEnabled(bool value) {
  for (auto& c : cols)
    if (engine::Collider2D* col = c.get()) col->SetEnabled(value);
}

void EnemyController::SetVisible(bool value) {
  isVisible = value;
  SetCollidersEnabled(value);
}

void EnemyController::SetSpeed(float value) {
  speed = value;
  for (BehaviorTree* tree : Bts()) tree->speed = value;
  if (engine::Animator* a = anim.get()) a->speed = value;
}

int32_t EnemyController::GetBaseDmg(DmgType) { return baseDmg.Value(); }

}  // namespace game
