#include "ui/ui_manager.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(UIManager, "UIManager") {
  c.Field("moveInput", &UIManager::moveInput);
  c.Field("hurtFlash", &UIManager::hurtFlash);
  c.Field("waveUIRoot", &UIManager::waveUIRoot);
}

namespace {

constexpr const char* kHudAddress = "Assets/Prefabs/GamePlay/MainUI.prefab";

}  // namespace

engine::Routine UIManager::LoadAllUI() { co_await Load(); }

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

}  // namespace game
