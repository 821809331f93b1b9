#include "ui/ui_manager.h"

#include <string>

#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "run/game_manager.h"
#include "ui/ui_game_over.h"
#include "ui/ui_revive.h"

namespace game {

ENGINE_DEFINE_CLASS(UIManager, "UIManager") {
  c.Field("moveInput", &UIManager::moveInput);
  c.Field("hurtFlash", &UIManager::hurtFlash);
  c.Field("waveUIRoot", &UIManager::waveUIRoot);
  c.Field("playUIRoot", &UIManager::playUIRoot);
  c.Field("pauseUI", &UIManager::pauseUI);
  c.Field("bossHpBar", &UIManager::bossHpBar);
}

namespace {

constexpr const char* kHudAddress = "Assets/Prefabs/GamePlay/MainUI.prefab";

}  // namespace

engine::Routine UIManager::LoadAllUI() {
  co_await Load();
  co_await UIGameOver::Load();
  co_await UIRevive::Load();
}

engine::Routine UIManager::Load() {
  engine::Engine& e = engine::Engine::Get();
  std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(kHudAddress);
  co_await request;
  auto* prefab = dynamic_cast<engine::GameObject*>(request->asset());
  if (request->failed() || !prefab) {
    engine::LogError(std::string("the HUD does not load from \"") + kHudAddress + "\": " +
                     (request->error().empty() ? "it is no template" : request->error()));
    co_return;
  }
  engine::GameObject* copy = e.Instantiate(*prefab);
  UIManager* hud = copy->GetComponent<UIManager>();
  if (!hud) {
    engine::LogError(std::string("the HUD template \"") + kHudAddress + "\" has no UIManager");
    e.Destroy(copy);
    co_return;
  }
  instance_ = hud;
  hud->template_ = request;
  hud->OnShow();
}

void UIManager::OnShow() {
  canvas = GetComponent<engine::Canvas>();
  if (engine::CanvasGroup* waves = waveUIRoot.get()) waves->alpha = 0;
}

namespace {

void FadePlayUi(engine::CanvasGroup* root, float alpha, float animTime) {
  if (!root) return;
  engine::Ref<engine::CanvasGroup> ref(root);
  engine::tweens::To([ref] { return ref ? ref->alpha : 0.0f; },
                     [ref](float a) {
                       if (ref) ref->alpha = a;
                     },
                     alpha, animTime)
      .SetLink(*root);
}

PlayerController* RunPlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

}  // namespace

void UIManager::ShowPlayUi(float animTime) {
  FadePlayUi(playUIRoot.get(), 1, animTime);
  if (PlayerController* player = RunPlayer()) player->ShowHpBar();
}

void UIManager::HidePlayUi(float animTime) {
  FadePlayUi(playUIRoot.get(), 0, animTime);
  if (PlayerController* player = RunPlayer()) player->HideHpBar();
}

}  // namespace game
