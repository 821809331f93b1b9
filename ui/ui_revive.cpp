/*
 * Shows the revive offer and its countdown, while the level manager owns the timer and carries out
 * the choices. Load leaves a hidden copy in the scene, and the static Show and Hide act on it or
 * do nothing when there is none. Setup connects the buttons and activates the panel; Update then
 * rewrites the number each frame.
 */
#include "ui/ui_revive.h"

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "run/level_manager.h"
#include "ui/ui_panel_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(UIRevive, "UIRevive") {
  c.Field("closeReviveButton", &UIRevive::closeReviveButton);
  c.Field("useGemButton", &UIRevive::useGemButton);
  c.Field("watchAdButton", &UIRevive::watchAdButton);
  c.Field("countDownText", &UIRevive::countDownText);
}

engine::Routine UIRevive::Load() {
  UIRevive* panel = nullptr;
  std::shared_ptr<engine::AssetRequest> keep;
  co_await LoadPanel<UIRevive>(kTemplateAddress, panel, keep);
  if (!panel) co_return;
  instance_ = panel;
  panel->template_ = keep;
  panel->gameObject().SetActive(false);
}

void UIRevive::Show() {
  if (UIRevive* panel = Instance()) panel->Setup();
}

void UIRevive::Hide() {
  if (UIRevive* panel = Instance()) panel->gameObject().SetActive(false);
}

void UIRevive::Setup() {
  auto bind = [](engine::Ref<engine::Button>& button, void (LevelManager::*action)()) {
    engine::Button* b = button.get();
    if (!b) return;
    // Setup runs at every Show, so without this a press after the third Show would call the action
    // three times.
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([action] {
      // The level manager is looked up at the click and not captured, so the button does not hold
      // on to one that is gone.
      if (LevelManager* level = LevelManager::Instance()) (level->*action)();
    });
  };
  bind(closeReviveButton, &LevelManager::CloseRevive);
  bind(useGemButton, &LevelManager::UseGemToRevive);
  bind(watchAdButton, &LevelManager::WatchAdToRevive);
  LevelManager* level = LevelManager::Instance();
  if (engine::Text* text = countDownText.get(); text && level)
    text->text = engine::FormatInt(static_cast<int64_t>(level->reviveTime));
  gameObject().SetActive(true);
}

void UIRevive::Update() {
  LevelManager* level = LevelManager::Instance();
  engine::Text* text = countDownText.get();
  if (!level || !text) return;
  const float left = level->ReviveTimer();
  // Rounding up keeps 0 for the end: 4.2 s left shows 5, 0.3 s shows 1, and a timer at or below
  // zero shows 0.
  text->text = left > 0 ? engine::FormatInt(static_cast<int64_t>(std::ceil(left))) : std::string("0");
}

}  // namespace game
