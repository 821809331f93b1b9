/*
 * Keeps one floating number going across calls: Show spawns it from the pool when none is live and
 * feeds each new value to Change, and Hide plays the ending and lets go of it. instance_ is the
 * shared state that decides between reuse and a new spawn. Init has to run before the first
 * Change, because it resets the level that Change compares against.
 */
#include "ui/hud/ui_absorb_text.h"

#include <string>

#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(UIAbsorbText, "UIAbsorbText") {
  c.Field("canvas", &UIAbsorbText::canvas);
  c.Field("canvasGroup", &UIAbsorbText::canvasGroup);
  c.Field("root", &UIAbsorbText::root);
  c.Field("bgImage", &UIAbsorbText::bgImage);
  c.Field("msgText", &UIAbsorbText::msgText);
  c.Field("animator", &UIAbsorbText::animator);
}

namespace {

constexpr const char* kPool = "FloatUI";
constexpr const char* kTemplate = "AbsorbText";

// A missing link between the game manager and the attack gives -1, which sets no level trigger in
// Change.
int32_t CurrCounterWeaponIndex() {
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  PlayerAttack* attack = player ? player->playerAttack.get() : nullptr;
  return attack ? attack->GetCurrCounterWeaponIndex() : -1;
}

}  // namespace

UIAbsorbText* UIAbsorbText::Show(int32_t curValue) {
  // A counter its pool took back by other means is not live any more.
  if (UIAbsorbText* live = instance_.get(); live && !live->gameObject().activeSelf()) instance_ = nullptr;
  if (!instance_) {
    engine::Engine& e = engine::Engine::Get();
    engine::Pool* pool = e.pools().Find(kPool);
    const engine::GameObject* prefab = pool ? pool->FindPrefab(kTemplate) : nullptr;
    if (!prefab) {
      engine::LogError(std::string("cannot show the absorb counter: the pool \"") + kPool + "\" " +
                       (pool ? std::string("has no template \"") + kTemplate + "\"" : "does not exist"));
      return nullptr;
    }
    engine::GameObject* go = pool->Spawn(*prefab, {0, 0, 0}, engine::Quaternion::identity());
    UIAbsorbText* text = go ? go->GetComponent<UIAbsorbText>() : nullptr;
    if (!text) {
      engine::LogError(std::string("the absorb counter template \"") + kTemplate + "\" has no UIAbsorbText");
      // The spawned copy goes back, so a template lacking the component leaves no stray object in
      // the scene.
      if (go) pool->Despawn(*go);
      return nullptr;
    }
    go->transform().SetParent(nullptr);
    go->transform().SetLocalPosition({0, 0, 0});
    instance_ = text;
    text->Init();
    text->Begin();
  }
  UIAbsorbText* text = instance_.get();
  text->Change(curValue);
  return text;
}

void UIAbsorbText::Hide() {
  if (UIAbsorbText* text = instance_.get()) {
    text->End();
    // Cleared right away, not after the ending, so a Show during that second spawns a new counter
    // instead of writing to the closing one.
    instance_ = nullptr;
  }
}

void UIAbsorbText::Init() {
  currNum = 0;
  currLv = -1;
  if (engine::CanvasGroup* group = canvasGroup.get()) group->alpha = 1;
  if (engine::Canvas* c = canvas.get()) c->sortingOrder = 1;
}

void UIAbsorbText::Change(int32_t curValue) {
  currNum = curValue;
  engine::Text* text = msgText.get();
  if (text) text->text = std::to_string(curValue);
  const int32_t level = CurrCounterWeaponIndex();
  // Index 0 sets no trigger, index 1 sets "Lv2". currLv then follows the latest index, also
  // downwards, so the indices 2, 1, 2 set "Lv3" twice.
  if (level > 0 && level > currLv) {
    if (engine::Animator* a = animator.get()) a->SetTrigger("Lv" + std::to_string(level + 1));
  }
  currLv = level;
  // A pop still running would go on writing its own scale over the fresh 1.5, so it ends first.
  if (addSequence.IsPlaying()) addSequence.Kill();
  if (!text) return;
  engine::Transform& t = text->transform();
  t.SetLocalScale({1.5f, 1.5f, 1.5f});
  addSequence = engine::tweens::Scale(t, 1.0f, 0.2f);
  addSequence.SetUpdate(true);
}

void UIAbsorbText::End() {
  if (engine::Animator* a = animator.get()) a->SetTrigger("End");
  if (engine::Canvas* c = canvas.get()) c->sortingOrder = 0;
  engine::Ref<engine::GameObject> self(&gameObject());
  engine::tweens::DelayedCall(1.0f, [self] {
    engine::GameObject* go = self.get();
    engine::Pool* pool = go ? go->engine().pools().Find(kPool) : nullptr;
    // The check skips a copy that has already gone back to the pool before the delay is over.
    if (pool && pool->IsSpawned(*go)) pool->Despawn(*go);
  }).SetLink(gameObject());
}

}  // namespace game
