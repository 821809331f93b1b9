#pragma once
// The game as its program starts it: the built-in content, the start scene,
// a data folder of the test's own and a local network. A first start goes
// straight into chapter 1, so the level scene's own start-up builds the run
// (its pools, HUD, player and waves). An SDL backend (offscreen, or a window
// on a virtual display) may draw it.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "engine/backend_sdl.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "run/dialog_manager.h"
#include "run/game_manager.h"
#include "tests/core/startup_fixture.h"
#include "ui/ui_ability_selector.h"
#include "ui/ui_boss_ability.h"
#include "ui/ui_manager.h"

namespace app_test {

class RealGameFixture : public startup_test::StartupFixture {
 protected:
  // A new engine on the test's data folder, drawn by backend when given, at
  // the start scene.
  void StartGame(std::unique_ptr<engine::SdlBackend> backend = nullptr) {
    DropEngine();
    engine::EngineOptions options;
    options.persistentDataPath = dir_ / "data";
    const bool headless = !backend;
    options.backend = std::move(backend);
    options.randomSeed = randomSeed_;
    engine_ = std::make_unique<engine::Engine>(std::move(options));
    if (screenWidth_ > 0 && screenHeight_ > 0 && headless) engine_->SetScreenSize(screenWidth_, screenHeight_);
    engine_->time().fixedDeltaTime = startup_test::kDt;
    engine_->network().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    engine_->content().MountAll(GAME_DATA_DIR);
    // The start scene, as StartScene loads it, in a first frame of frameTime_.
    engine_->LoadScene("Assets/Scenes/Start.scene");
    engine_->Step(frameTime_);
  }

  // The seed of the engines StartGame makes.
  uint32_t randomSeed_ = 1;
  // The screen of a headless engine StartGame makes, when set (a backend
  // sets its own): the program's window is 540 x 960.
  int screenWidth_ = 0, screenHeight_ = 0;
  // The game time of the first frame StartGame steps (the program's
  // --frame-time).
  float frameTime_ = startup_test::kDt;

  // Steps until the level's start-up has finished (at most 20 s of wall
  // time); whether it did.
  bool StepUntilRunStarted() {
    return StepUntil([] { return game::GameManager::IsGameStarted(); }, 20);
  }

  // Chapter 1 opens with its story dialog, which goes on at a tap: taps the
  // middle of the screen each time the box offers one, as a player would,
  // until the dialog has ended (at most `frames` frames); whether it did.
  bool TapThroughTheStory(int frames = 60 * 60) {
    bool ended = false;
    auto sub = engine_->events().Subscribe<int>("DialogEnd", [&](int) { ended = true; });
    for (int i = 0; i < frames && !ended; ++i) {
      game::DialogManager* box = game::DialogManager::Instance();
      if (box && box->nextButton && box->nextButton->isActiveAndEnabled() &&
          engine_->input().script().pending() == 0) {
        engine_->input().script().Tap(engine_->time().frameCount + 1, 0,
                                      {engine_->screenWidth() / 2.f, engine_->screenHeight() / 2.f});
      }
      engine_->Step(startup_test::kDt);
    }
    return ended;
  }

  // The button that takes an open ability offer once it takes taps: the
  // first card of a level-up offer, or the next button of the boss ability
  // panel once its card has stopped spinning; null otherwise.
  static engine::Button* OfferedCard() {
    auto usable = [](engine::Button* b) { return b && b->isActiveAndEnabled() && b->IsInteractable() ? b : nullptr; };
    game::UIAbilitySelector* panel = game::UIAbilitySelector::Instance();
    if (panel && panel->IsOpen() && !panel->items.empty() && panel->items[0])
      if (engine::Button* card = usable(panel->items[0]->gameObject().GetComponent<engine::Button>())) return card;
    game::UIBossAbility* boss = game::UIBossAbility::Instance();
    return boss && boss->IsOpen() ? usable(boss->nextButton.get()) : nullptr;
  }
  // Taps the middle of that button as a finger would, in the next frame;
  // whether there was one to tap.
  bool TapAnOfferedCard() {
    engine::Button* card = OfferedCard();
    if (!card) return false;
    const engine::Rect r = card->gameObject().GetComponent<engine::RectTransform>()->ScreenRect();
    engine_->input().script().Tap(engine_->time().frameCount + 1, 0, {r.x + r.width / 2, r.y + r.height / 2});
    return true;
  }

  // The component T on the object at path below c's object; null when there
  // is none.
  template <class T>
  static T* Part(const engine::Component& c, const char* path) {
    engine::Transform* t = c.transform().Find(path);
    return t ? t->gameObject().GetComponent<T>() : nullptr;
  }
  static game::GameManager* Game() { return game::GameManager::Instance(); }
  static game::UIPause* PausePanel() {
    game::UIManager* hud = game::UIManager::Instance();
    return hud ? hud->pauseUI.get() : nullptr;
  }
  // The pause panel is up and holds the run.
  static bool PausedByPanel() {
    game::UIPause* panel = PausePanel();
    return panel && panel->gameObject().activeInHierarchy() && panel->isPaused && Game() && Game()->Paused;
  }
  // The "battleresult" values of the "game_battlemap" events sent.
  std::vector<int> BattleResults() const {
    std::vector<int> results;
    for (const engine::AnalyticsRecord& r : engine_->firstAnalytics().records())
      if (r.call == "track" && r.name == "game_battlemap") results.push_back(r.properties.value("battleresult", -1));
    return results;
  }
};

}  // namespace app_test
