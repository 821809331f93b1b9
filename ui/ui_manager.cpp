/*
 * Loads the in-run panels in sequence and drives the HUD's texts and fades. Load puts a copy of
 * the HUD template in the scene, records it as the live HUD and calls OnShow, which subscribes to
 * the wave-clear event. From then on that event rewrites the wave text, while the enemy counter is
 * read afresh from the spawner every frame. ShowPlayUi and HidePlayUi share one fade helper and
 * switch the player's health bar along with it. Text, group, spawner and player are each checked
 * before use, and a missing one just drops that part of the display.
 */
#include "ui/ui_manager.h"

#include <string>

#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "core/msg_type.h"
#include "engine/localization.h"
#include "engine/number_text.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/wave_data.h"
#include "run/wave_manager.h"
#include "stage/camera_controller.h"
#include "ui/ui_ability_selector.h"
#include "ui/ui_game_over.h"
#include "ui/ui_manager_world_space.h"
#include "ui/ui_revive.h"

namespace game {

ENGINE_DEFINE_CLASS(UIManager, "UIManager") {
  c.Field("moveInput", &UIManager::moveInput);
  c.Field("hurtFlash", &UIManager::hurtFlash);
  c.Field("cmdInput", &UIManager::cmdInput);
  c.Field("bossHpBar", &UIManager::bossHpBar);
  c.Field("levelUpUI", &UIManager::levelUpUI);
  c.Field("pauseUI", &UIManager::pauseUI);
  c.Field("existAbilityUI", &UIManager::existAbilityUI);
  c.Field("waveText", &UIManager::waveText);
  c.Field("enemyText", &UIManager::enemyText);
  c.Field("playUIRoot", &UIManager::playUIRoot);
  c.Field("waveUIRoot", &UIManager::waveUIRoot);
}

// A HUD that fails to load logs the error and ends only its own routine, so the loaders after it
// still run.
engine::Routine UIManager::LoadAllUI() {
  co_await Load();
  co_await UIManagerWorldSpace::Load();
  co_await UIAbilitySelector::Load();
  co_await UIBossAbility::Load();
  co_await UIGameOver::Load();
  co_await UIRevive::Load();
}

engine::Routine UIManager::Load() {
  engine::Engine& e = engine::Engine::Get();
  std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(kTemplateAddress);
  co_await request;
  auto* prefab = dynamic_cast<engine::GameObject*>(request->asset());
  // The cast gives null for an asset of another kind as well as for none, so a request that
  // succeeds with something that is no game object stops here too.
  if (request->failed() || !prefab) {
    engine::LogError(std::string("the HUD does not load from \"") + kTemplateAddress + "\": " +
                     (request->error().empty() ? "it is no template" : request->error()));
    co_return;
  }
  engine::GameObject* copy = e.Instantiate(*prefab);
  UIManager* hud = copy->GetComponent<UIManager>();
  if (!hud) {
    engine::LogError(std::string("the HUD template \"") + kTemplateAddress + "\" has no UIManager");
    e.Destroy(copy);
    co_return;
  }
  instance_ = hud;
  hud->template_ = request;
  hud->OnShow();
}

void UIManager::OnShow() {
  waveClearSub_ = engine().events().Subscribe<int, const WaveData*>(MsgType::EnemyWaveClear_Data, this,
                                                                    &UIManager::OnWaveClear);
  canvas = GetComponent<engine::Canvas>();
  if (engine::CanvasGroup* waves = waveUIRoot.get()) waves->alpha = 0;
}

void UIManager::OnWaveClear(int wave, const WaveData* waveData) {
  if (!waveData) return;
  engine::Text* text = waveText.get();
  if (waveData->type == EEnemyWaveType::Tutorial) {
    if (!text) return;
    text->text.clear();
    // The whole parent object goes, and with it anything else placed under it; a later wave's text
    // is still written but stays out of sight.
    if (engine::Transform* parent = text->transform().parent()) parent->gameObject().SetActive(false);
    return;
  }
  if (!text) return;
  WaveManager* waves = WaveManager::Instance();
  const int total = waves ? waves->totalWaves : 0;
  // The wave index counts from 0, so index 0 of 10 waves is passed on as 1 and 10. Without a wave
  // manager the total is 0.
  engine().localization().GetFormattedInto(text->text, "CurWave", wave + 1, total);
}

void UIManager::UpdateEnemyText() {
  EnemySpawner* spawner = EnemySpawner::Instance();
  engine::Text* text = enemyText.get();
  if (!spawner || !text) return;
  const int32_t spawned = spawner->SpawnedNum();
  if (spawned <= 0) {
    text->text.clear();
    return;
  }
  // With 12 spawned and 5 of them still alive this gives "5/12".
  text->text = engine::FormatInt(static_cast<int64_t>(spawner->CurrWaveAliveList().size())) + "/" +
               engine::FormatInt(spawned);
}

namespace {

// The fade starts from the alpha the group has at that moment, so reversing a half-done fade does
// not jump. The getter and setter go through a reference, and the link ends the tween with the
// group.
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

// The health bar is told at once, whatever animTime is; only the group's alpha takes that time.
void UIManager::ShowPlayUi(float animTime) {
  FadePlayUi(playUIRoot.get(), 1, animTime);
  if (PlayerController* player = RunPlayer()) player->ShowHpBar();
}

void UIManager::HidePlayUi(float animTime) {
  FadePlayUi(playUIRoot.get(), 0, animTime);
  if (PlayerController* player = RunPlayer()) player->HideHpBar();
}

}  // namespace game
