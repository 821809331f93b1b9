#pragma once
// A level as the combat code sees it, built headless: the built-in content
// mounted, the camera rig (main camera with its controller, utility
// camera), the game manager, the run data with the Knight's character row,
// the pools "Misc" and "FloatUI", the HUD with its steering area and hurt
// flash, and the real player made from its template. Saves go to a folder
// of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "combat/absorb_behaviour.h"
#include "combat/absorbable.h"
#include "combat/health.h"
#include "combat/move_input.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "core/entity_rows.h"
#include "core/file_utility.h"
#include "core/save_data.h"
#include "core/table_asset.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "run/game_manager.h"
#include "run/wave_manager.h"
#include "stage/camera_controller.h"
#include "support/camera_rig.h"
#include "stats/buff_controller.h"
#include "ui/ui_manager.h"

namespace combat_test {

namespace fs = std::filesystem;

inline constexpr float kDt = 1.f / 60.f;
inline constexpr const char* kPlayerAddress = "Assets/Prefabs/Characters/Brackwold/Player.prefab";
inline constexpr const char* kBulletAddress = "Assets/Prefabs/Bullets/AbsorbableEnemyBullet.prefab";

inline fs::path TestFolder(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::temp_directory_path() /
                 (prefix + "_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline engine::EngineOptions InFolder(const fs::path& dir) {
  engine::EngineOptions options;
  options.persistentDataPath = dir;
  return options;
}

// The engine, its data folder and the save key; nothing of a level yet.
struct EngineFixture : ::testing::Test {
  fs::path dir = TestFolder("combat");
  bool configured = game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  std::unique_ptr<engine::Engine> engine_ = std::make_unique<engine::Engine>(InFolder(dir));
  engine::Engine& e = *engine_;
  std::unique_ptr<engine::LogCapture> capture = std::make_unique<engine::LogCapture>();
  engine::LogCapture& log = *capture;

  EngineFixture() {
    e.time().fixedDeltaTime = kDt;
    game::WaveManager::ResetWaveStatistics();
  }
  ~EngineFixture() override {
    game::SaveData::ClearStores();
    capture.reset();
    engine_.reset();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  // Steps until pred holds, at most `limit` frames; false if it never did.
  template <class Pred>
  bool StepUntil(Pred pred, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      e.Step(kDt);
    }
    return pred();
  }
  std::vector<std::string> Errors() const { return log.Texts(engine::LogLevel::Error); }
};

struct RunFixture : EngineFixture {
  engine::GameObject* rig = nullptr;
  engine::Camera* mainCam = nullptr;
  engine::Camera* utilCam = nullptr;
  game::SimpleCameraController* camCtrl = nullptr;
  game::GameManager* gm = nullptr;
  game::RuntimeData* runData = nullptr;
  game::UIManager* hud = nullptr;
  game::MoveInput* move = nullptr;
  engine::CanvasGroup* hurtFlash = nullptr;
  engine::GameObject* playerObject = nullptr;
  game::PlayerController* player = nullptr;
  game::PlayerAbsorbBehaviour* field = nullptr;
  game::PlayerAttack* attack = nullptr;
  game::Health* health = nullptr;

  RunFixture() {
    e.content().Mount(fs::path(GAME_DATA_DIR) / "base");
    BuildLevel();
  }

  void BuildLevel() {
    const testing_support::CameraRig cameras = testing_support::MakeCameraRig(e);
    rig = cameras.rig;
    mainCam = cameras.mainCam;
    utilCam = cameras.utilCam;
    camCtrl = cameras.controller;

    gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
    runData = e.CreateGameObject("RuntimeData")->AddComponent<game::RuntimeData>();
    runData->characterData = KnightRow();
    e.pools().Create("Misc");
    e.pools().Create("FloatUI");

    // The HUD: a canvas with the steering area over the whole screen and
    // the hurt flash.
    engine::GameObject* ui = e.CreateGameObject("MainUI");
    ui->AddComponent<engine::Canvas>();
    hud = ui->AddComponent<game::UIManager>();
    engine::GameObject* area = e.CreateGameObject("MoveInput", &ui->transform());
    auto* rt = area->AddComponent<engine::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    area->AddComponent<engine::Image>()->color = {1, 1, 1, 0.01f};
    move = area->AddComponent<game::MoveInput>();
    move->useBuiltinSound = false;
    hud->moveInput = move;
    engine::GameObject* flash = e.CreateGameObject("HurtFlash", &ui->transform());
    hurtFlash = flash->AddComponent<engine::CanvasGroup>();
    hurtFlash->alpha = 0;
    hud->hurtFlash = hurtFlash;

    SpawnPlayer();
  }

  static std::shared_ptr<game::CharacterData> KnightRow() {
    engine::ContentManager& content = engine::Engine::Get().content();
    auto table = content.Load<game::ExcelSO>("Assets/Data/CharacterPool.asset")->New();
    auto rows = table->Get<game::CharacterData>(0);
    return std::make_shared<game::CharacterData>(*rows.at(0));
  }

  void SpawnPlayer() {
    engine::GameObject* prefab = e.content().Load<engine::GameObject>(kPlayerAddress);
    playerObject = e.Instantiate(*prefab, {0, -3, 0}, engine::Quaternion::identity());
    player = playerObject->GetComponent<game::PlayerController>();
    gm->Player = player;
    field = playerObject->GetComponent<game::PlayerAbsorbBehaviour>();
    attack = playerObject->GetComponent<game::PlayerAttack>();
    health = playerObject->GetComponent<game::Health>();
  }

  // An absorbable enemy bullet from its template, spawned from "Misc".
  game::Absorbable* SpawnBullet(engine::Vector3 at) {
    engine::GameObject* prefab = e.content().Load<engine::GameObject>(kBulletAddress);
    engine::GameObject* go = e.pools().Get("Misc").Spawn(*prefab, at, engine::Quaternion::identity());
    return go->GetComponent<game::Absorbable>();
  }

  engine::Vector2 ScreenOf(engine::Vector3 world) const {
    engine::Vector3 s = mainCam->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  engine::Vector2 Centre() const { return {540, 960}; }

  // The finger (pointer 0): events arrive in the next frame.
  void Press(engine::Vector2 at) { e.input().PointerDown(0, at); }
  void MoveTo(engine::Vector2 at) { e.input().PointerMove(0, at); }
  void Lift() { e.input().PointerUp(0); }

  // A tap that leaves the finger up: pressed one frame, lifted the next.
  void TapAndLift(engine::Vector2 at) {
    Press(at);
    e.Step(kDt);
    Lift();
    e.Step(kDt);
  }

  engine::PolygonCollider2D* FieldCollider() const { return field->absorbCol.get(); }
  engine::Vector3 FieldCentre() const { return FieldCollider()->transform().position() + engine::Vector3{0, 2, 0}; }
};

}  // namespace combat_test
