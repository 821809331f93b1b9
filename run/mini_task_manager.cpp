/*
 * Runs one small counting objective at a time on a single shared panel. Show finds the panel or
 * has Load make it, and ShowMiniTask then resets the counter, fills in the texts and subscribes
 * the handlers that fit the task type. Matching events go through Count, which redraws the panel
 * and checks the goal. Reaching the goal, or a call to Hide, leads to HideMiniTask, whose closing
 * tween deactivates the panel and broadcasts the result at its end.
 */
#include "run/mini_task_manager.h"

#include <functional>

#include "combat/absorbable.h"
#include "core/msg_type.h"
#include "enemies/enemy_controller.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "ui/touch_button.h"

namespace game {

ENGINE_DEFINE_CLASS(MiniTaskManager, "MiniTaskManager") {
  c.Field("root", &MiniTaskManager::root);
  c.Field("titleText", &MiniTaskManager::titleText);
  c.Field("descText", &MiniTaskManager::descText);
  c.Field("statImage", &MiniTaskManager::statImage);
  c.Field("animator", &MiniTaskManager::animator);
  c.Field("showTime", &MiniTaskManager::showTime);
  c.Field("hideTime", &MiniTaskManager::hideTime);
  c.Field("hideDelay", &MiniTaskManager::hideDelay);
  c.Field("showEaseCurve", &MiniTaskManager::showEaseCurve);
  c.Field("hideEaseCurve", &MiniTaskManager::hideEaseCurve);
}

namespace {

// A null container gives false. The search is case-sensitive and matches anywhere in the name, so
// "BigBomb_2" counts and "bomb" does not.
bool HasBombName(const AbsorbableContainer* container) {
  return container && container->gameObject().name().find("Bomb") != std::string::npos;
}

}  // namespace

void MiniTaskManager::Awake() { instance_ = this; }

// --- Static entry points ------------------------------------------------------------

void MiniTaskManager::Show(int32_t id, EMiniTaskType miniTaskType, int32_t count, bool isVisible) {
  MiniTaskManager* panel = Instance();
  if (!panel) {
    Load(id, miniTaskType, count, isVisible);
    return;
  }
  panel->ShowMiniTask(id, miniTaskType, count);
  // This has to come after ShowMiniTask, which activates the object itself. The subscriptions are
  // already made by then, so the hidden task goes on counting.
  if (!isVisible) panel->gameObject().SetActive(false);
}

void MiniTaskManager::Load(int32_t id, EMiniTaskType miniTaskType, int32_t count, bool isVisible) {
  engine::Engine& e = engine::Engine::Get();
  std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(kTemplateAddress);
  // The arguments are captured by value because the request may complete after this call has
  // returned.
  request->OnCompleted([id, miniTaskType, count, isVisible](engine::AsyncOperation& op) {
    auto& loaded = static_cast<engine::AssetRequest&>(op);
    if (loaded.failed()) return;  // logged by the content manager
    // A second task asked for while the panel loaded finds it made.
    if (!Instance()) {
      auto* tmpl = dynamic_cast<engine::GameObject*>(loaded.asset());
      engine::GameObject* copy = tmpl ? engine::Engine::Get().Instantiate(*tmpl) : nullptr;
      // A template of the wrong type and a copy without the component end the same way: the error
      // is logged, a copy already made is destroyed, and the task is dropped without a completion
      // event.
      if (!copy || !copy->GetComponent<MiniTaskManager>()) {
        engine::LogError(std::string(kTemplateAddress) + " has no MiniTaskManager: the mini task is not shown");
        if (copy) engine::Engine::Get().Destroy(copy);
        return;
      }
      // Show below needs a live Instance, or it would start another load. Setting it here means
      // that does not depend on Awake having run.
      instance_ = copy->GetComponent<MiniTaskManager>();
    }
    Show(id, miniTaskType, count, isVisible);
  });
}

void MiniTaskManager::Hide() {
  // With no live panel this does nothing; it does not cancel a load under way, whose task is shown
  // once the load completes.
  if (MiniTaskManager* panel = Instance()) panel->HideMiniTask();
}

// --- The task ---------------------------------------------------------------------

engine::Transform* MiniTaskManager::RootTransform() {
  engine::RectTransform* r = root.get();
  // Null when the template sets no root. Callers then leave out the scaling, while counting and
  // completion go on.
  return r ? &r->transform() : nullptr;
}

void MiniTaskManager::ShowMiniTask(int32_t id, EMiniTaskType miniTaskType, int32_t count) {
  // A panel still closing finishes closing first, so its task reports its
  // own completion before the next task begins.
  hideTween_.Kill(true);
  gameObject().SetActive(true);
  if (engine::Transform* t = RootTransform()) {
    showTween_.Kill();
    // The panel opens from zero width, so x starts at 0 while y and z are already at full size.
    t->SetLocalScale({0, 1, 1});
    showTween_ = engine::tweens::ScaleX(*t, 1, showTime).SetEase(showEaseCurve).SetLink(*this);
  }
  currId = id;
  engine::Localization& loc = engine().localization();
  title = loc.GetTranslation("MiniTaskTitle_" + std::to_string(id));
  desc = loc.GetTranslation("MiniTaskDesc_" + std::to_string(id));
  totalCount = count;
  currCount = 0;
  currType = miniTaskType;
  if (engine::Text* t = titleText.get()) t->text = title;
  SetDesc(ProgressLine());
  // Subscribe chooses the handlers by currType, so the type and the reset counter must be in place
  // before it.
  Subscribe();
  // The bomb task's button bobs now and then while untouched.
  if (currType == EMiniTaskType::AbsorbBomb)
    if (engine::Transform* t = RootTransform())
      if (TouchButton* button = t->gameObject().GetComponentInChildren<TouchButton>(true)) button->needIdlePop = true;
}

std::string MiniTaskManager::ProgressLine() const {
  const std::string n = std::to_string(currCount), total = std::to_string(totalCount);
  // At 2 of 5 the 2 is red; at 5 of 5, or with a total of 0, the plain form below is used.
  if (currCount < totalCount) return desc + " <color=red>" + n + "</color>/" + total;
  return desc + " " + n + "/" + total;
}

void MiniTaskManager::SetDesc(const std::string& text) {
  if (engine::Text* t = descText.get()) t->text = text;
}

// One counter at a time: a new task replaces the handlers of the one before,
// so no event counts twice.
void MiniTaskManager::Subscribe() {
  // Dropping the old subscriptions first also covers a task of the same type shown twice, which
  // would otherwise count each event double.
  Unsubscribe();
  engine::EventBus& bus = engine().events();
  switch (currType) {
    case EMiniTaskType::AbsorbCoin:
      subs_.push_back(bus.Subscribe<Absorbable*, engine::GameObject*>(MsgType::BeAbsorbedEnd, this,
                                                                      &MiniTaskManager::OnAbsorbCoin));
      break;
    case EMiniTaskType::EnemyDie:
      subs_.push_back(bus.Subscribe<EnemyController*>(MsgType::EnemyDie, this, &MiniTaskManager::OnEnemyDie));
      break;
    case EMiniTaskType::AbsorbBomb:
      subs_.push_back(bus.Subscribe<AbsorbableContainer*, engine::GameObject*>(
          AbsorbableContainer::kPartMessage, this, &MiniTaskManager::OnAbsorbBombPart));
      subs_.push_back(bus.Subscribe<AbsorbableContainer*, engine::GameObject*>(MsgType::BeAbsorbedAll, this,
                                                                               &MiniTaskManager::OnAbsorbBomb));
      break;
  }
}

void MiniTaskManager::Unsubscribe() { subs_.clear(); }

void MiniTaskManager::Count() {
  currCount += 1;
  // The redraw reads the raised count, and it comes before the check so that the final number is
  // on the panel when closing starts.
  UpdateView();
  CheckComplete();
}

void MiniTaskManager::OnAbsorbCoin(Absorbable* absorbable, engine::GameObject*) {
  if (absorbable && absorbable->gameObject().CompareTag("Coin")) Count();
}

void MiniTaskManager::OnEnemyDie(EnemyController*) { Count(); }

void MiniTaskManager::OnAbsorbBombPart(AbsorbableContainer* absorbable, engine::GameObject*) {
  // Absorbing one part leaves currCount as it is; the number moves only when the whole container
  // is absorbed.
  if (HasBombName(absorbable)) UpdateView();
}

void MiniTaskManager::OnAbsorbBomb(AbsorbableContainer* absorbable, engine::GameObject*) {
  if (HasBombName(absorbable)) Count();
}

void MiniTaskManager::UpdateView() {
  SetDesc(ProgressLine());
  if (currCount >= totalCount)
    if (engine::Animator* a = animator.get()) a->SetTrigger("Complete");
  // A running pulse is left to finish instead of being restarted. The text and the trigger above
  // are updated either way, so quick counts still show.
  if (scaleTween.IsPlaying()) return;
  engine::Transform* t = RootTransform();
  if (!t) return;
  // The pulse starts from full size even if the opening tween has not got there yet. Two yoyo
  // loops of 0.05 seconds go up to 1.2 and back, 0.1 seconds in all.
  t->SetLocalScale({1, 1, 1});
  scaleTween = engine::tweens::Scale(*t, 1.2f, 0.05f).SetLoops(2, engine::LoopType::Yoyo).SetLink(*this);
}

void MiniTaskManager::CheckComplete() {
  if (currCount < totalCount) return;
  // Unsubscribing before the close keeps events that arrive during hideDelay from raising the
  // count past the goal or closing the panel again.
  Unsubscribe();
  HideMiniTask();
}

void MiniTaskManager::HideMiniTask() {
  // The tween ends later, so the panel is held by a Ref that is checked then, and the id and count
  // are copied now. Closing early through Hide reports the count so far, for example 2 of a total
  // of 5.
  engine::Ref<MiniTaskManager> self(this);
  const int32_t id = currId;
  const int32_t count = currCount;
  auto closed = [self, id, count] {
    // Deactivation comes before the broadcast: a listener may show the next task from this event,
    // and that panel must not be switched off afterwards.
    if (MiniTaskManager* panel = self.get()) panel->gameObject().SetActive(false);
    engine::Engine::Get().events().Broadcast<int, int>(kCompleteEvent, id, count);
  };
  // Unlike the Kill(true) in ShowMiniTask, this drops a close already under way without finishing
  // it, so a repeated call starts the delay again and does not broadcast twice.
  hideTween_.Kill();
  engine::Transform* t = RootTransform();
  if (!t) {
    // Without a panel to shrink the task still ends after the same time.
    hideTween_ = engine::tweens::DelayedCall(hideDelay + hideTime, closed).SetLink(*this);
    return;
  }
  hideTween_ =
      engine::tweens::ScaleX(*t, 0, hideTime).SetDelay(hideDelay).SetEase(hideEaseCurve).OnComplete(closed).SetLink(*this);
}

}  // namespace game
