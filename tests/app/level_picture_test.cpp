// The level as the player sees it: the built-in camera rig, HUD and player
// templates with enemy bullets, drawn offscreen by the SDL backend and
// steered by mouse events from SDL's queue. The picture is checked where the
// camera puts each thing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "combat/absorbable.h"
#include "combat/player_controller.h"
#include "core/entity_rows.h"
#include "core/file_utility.h"
#include "core/save_data.h"
#include "core/table_asset.h"
#include "engine/backend_sdl.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/ui.h"
#include "run/game_manager.h"
#include "support/save_files.h"
#include "support/sdl_events.h"
#include "ui/hud/ui_absorb.h"
#include "ui/hud/ui_dmg_text.h"
#include "ui/ui_manager.h"
#include "ui/ui_manager_world_space.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using engine::Color;
using engine::RgbaImage;
using engine::Vector2;
using engine::Vector3;

constexpr int kW = 360;
constexpr int kH = 640;
constexpr float kDt = 1.f / 60.f;
const Color kPlayer{0.3f, 0.85f, 1, 1};
const Color kEnemyBullet{1, 0.72f, 0.82f, 1};  // its bright core
const Color kBat{0.6f, 0.35f, 0.85f, 1};
const Color kCoin{1, 0.76f, 0.12f, 1};
const Color kBackground{0.06f, 0.08f, 0.16f, 1};

Color At(const RgbaImage& img, Vector2 screen) { return testing_support::ColorAt(img, screen); }
::testing::AssertionResult Looks(Color actual, Color expected) { return testing_support::Looks(actual, expected, 0.05f); }

using testing_support::Differences;

// The mouse at a screen point (pixels from the bottom left).
void PushButton(Uint32 type, Vector2 at) { testing_support::PushButtonAt(type, at, kH); }
void PushMotion(Vector2 at) { testing_support::PushMotionAt(at, kH); }

struct LevelPictureTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() /
                 ("level_picture_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  bool configured = game::FileUtility::Configure(testing_support::kKey, testing_support::kIv);
  engine::SdlBackend* backend = nullptr;
  std::unique_ptr<engine::Engine> e;
  engine::Camera* cam = nullptr;
  game::PlayerController* player = nullptr;
  game::AbsorbBehaviour* field = nullptr;
  engine::Text* apText = nullptr;

  LevelPictureTest() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~LevelPictureTest() override {
    game::SaveData::ClearStores();
    e.reset();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  engine::GameObject* Make(const char* address, Vector3 at = {}) {
    engine::GameObject* prefab = e->content().Load<engine::GameObject>(address);
    if (!prefab) {
      ADD_FAILURE() << "no template at " << address;
      return nullptr;
    }
    return e->Instantiate(*prefab, at, engine::Quaternion::identity());
  }

  void SetUp() override {
    engine::SdlBackendOptions o;
    o.offscreen = true;
    o.logicalWidth = kW;
    o.logicalHeight = kH;
    std::string error;
    auto b = engine::SdlBackend::Create(o, &error);
    ASSERT_TRUE(b) << error;
    backend = b.get();
    engine::EngineOptions eo = testing_support::DataFolder(dir);
    eo.backend = std::move(b);
    e = std::make_unique<engine::Engine>(std::move(eo));
    e->time().fixedDeltaTime = kDt;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    e->content().Mount(fs::path(GAME_DATA_DIR) / "base");

    ASSERT_TRUE(Make("Assets/Prefabs/GamePlay/CameraRig.prefab"));
    // The stage's camera clears behind the play field (the main camera clears only depth).
    ASSERT_TRUE(Make("Assets/Prefabs/GamePlay/BgStage.prefab"));
    cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    auto* gm = Make("Assets/Prefabs/GamePlay/GameManager.prefab")->GetComponent<game::GameManager>();
    auto* runData = e->CreateGameObject("RuntimeData")->AddComponent<game::RuntimeData>();
    auto table = e->content().Load<game::ExcelSO>("Assets/Data/CharacterPool.asset")->New();
    runData->characterData = std::make_shared<game::CharacterData>(*table->Get<game::CharacterData>(0).at(0));
    e->pools().Create("Misc");
    e->pools().Create("FloatUI");
    engine::GameObject* hud = Make("Assets/Prefabs/GamePlay/MainUI.prefab");
    ASSERT_TRUE(hud);
    engine::GameObject* playerObject = Make("Assets/Prefabs/Characters/Brackwold/Player.prefab", {0, -3, 0});
    ASSERT_TRUE(playerObject);
    player = playerObject->GetComponent<game::PlayerController>();
    gm->Player = player;
    field = player->absorbBehaviour ? player->absorbBehaviour : playerObject->GetComponent<game::AbsorbBehaviour>();
    for (engine::Text* t : hud->GetComponentsInChildren<engine::Text>())
      if (t->gameObject().name() == "ApText") apText = t;
    ASSERT_NE(apText, nullptr);
  }

  Vector2 ScreenOf(Vector3 world) const {
    Vector3 s = cam->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  RgbaImage Frame() {
    e->Step(kDt);
    return backend->Capture();
  }
  engine::GameObject* SpawnEnemyBullet(Vector3 at) {
    engine::GameObject* prefab = e->content().Load<engine::GameObject>("Assets/Prefabs/Bullets/AbsorbableEnemyBullet.prefab");
    return e->pools().Get("Misc").Spawn(*prefab, at, engine::Quaternion::identity());
  }
  engine::Rect ApTextRect() const { return apText->rectTransform()->ScreenRect(); }
};

// The mouse drags the player, the release opens the absorb field over the
// enemy bullets, and the AP label counts what it took in.
TEST_F(LevelPictureTest, DragMovesThePlayerAndReleaseAbsorbsTheBulletsIntoTheApText) {
  RgbaImage first = Frame();
  ASSERT_FALSE(first.empty());
  const Vector3 start = player->transform().position();
  EXPECT_TRUE(Looks(At(first, ScreenOf(start)), kPlayer)) << "the player at its screen position";
  EXPECT_TRUE(Looks(At(first, {4, kH - 4.f}), kBackground)) << "the camera's background";
  EXPECT_EQ(apText->text, "AP 0");

  // Press below the player and drag to the right: the player follows the
  // point 160 pixels above the finger.
  const Vector2 from = ScreenOf(start) - Vector2{0, 160};
  const Vector2 to = from + Vector2{60, -30};
  PushButton(SDL_MOUSEBUTTONDOWN, from);
  Frame();
  for (int i = 1; i <= 10; ++i) {
    PushMotion(from + (to - from) * (static_cast<float>(i) / 10));
    Frame();
  }
  for (int i = 0; i < 60; ++i) Frame();
  const Vector3 moved = player->transform().position();
  ASSERT_GT(moved.x, start.x + 0.5f) << "the drag moved the player to the right";
  EXPECT_LT(moved.y, start.y);
  EXPECT_FALSE(field->IsAbsorbing()) << "a held finger never absorbs";

  // An enemy off to the side, and enemy bullets inside the field's reach
  // above the player.
  engine::GameObject* bat = Make("Assets/Prefabs/Enemies/Bat.prefab", moved + Vector3{-2.5f, 6, 0});
  ASSERT_TRUE(bat);
  engine::Transform* batVisual = bat->transform().Find("SpriteRoot/Visual");
  ASSERT_NE(batVisual, nullptr);
  std::vector<engine::GameObject*> bullets = {SpawnEnemyBullet(moved + Vector3{0, 3, 0}),
                                              SpawnEnemyBullet(moved + Vector3{0.6f, 4.2f, 0})};
  engine::GameObject* coin = Make("Assets/Prefabs/Combat/CollectibleCoin.prefab", moved + Vector3{2.5f, 1, 0});
  ASSERT_TRUE(coin);
  engine::Transform* coinDisplay = coin->transform().Find("Display");
  ASSERT_NE(coinDisplay, nullptr);
  RgbaImage held = Frame();
  // Beside the middle column, where the thin line to the player's HP bar starts.
  EXPECT_TRUE(Looks(At(held, ScreenOf(moved) + Vector2{-5, -4}), kPlayer)) << "the player where the drag left it";
  EXPECT_TRUE(Looks(At(held, ScreenOf(batVisual->position() + Vector3{-0.1f, 0, 0})), kBat)) << "the enemy";
  for (engine::GameObject* b : bullets)
    EXPECT_TRUE(Looks(At(held, ScreenOf(b->transform().position())), kEnemyBullet)) << "an enemy bullet";
  EXPECT_TRUE(Looks(At(held, ScreenOf(coinDisplay->position())), kCoin)) << "a coin, gold and unlike the bullets";
  const Vector2 inField = ScreenOf(moved + Vector3{0, 1.8f, 0});
  EXPECT_TRUE(Looks(At(held, inField), kBackground)) << "the closed field is not drawn";

  // Release: the field opens and shows; the bullets are taken in.
  PushButton(SDL_MOUSEBUTTONUP, to);
  RgbaImage opened = Frame();
  EXPECT_TRUE(field->IsAbsorbing());
  const Color fieldColour = At(opened, inField);
  EXPECT_GT(fieldColour.g, kBackground.g + 0.15f) << "the open field tints the picture green";
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(field->currAp.Value(), 200);
  RgbaImage counted = Frame();
  EXPECT_EQ(apText->text, "AP 200");
  EXPECT_GT(Differences(first, counted, ApTextRect()), 20) << "the AP label is drawn anew";

  // Pressing again fires the counter weapon, which spends the AP.
  PushButton(SDL_MOUSEBUTTONDOWN, to);
  for (int i = 0; i < 90 && field->currAp.Value() == 200; ++i) Frame();
  EXPECT_LT(field->currAp.Value(), 200) << "the press fired the counter weapon";
  Frame();
  EXPECT_EQ(apText->text, "AP " + std::to_string(field->currAp.Value()));
}


// The bounding box of the pure white pixels of a picture (the damage
// numbers' colour), in screen pixels from the bottom left; empty when there
// are none.
engine::Rect WhiteBox(const RgbaImage& img, engine::Rect within = {0, 0, 1e6f, 1e6f}) {
  int minX = img.width, minY = img.height, maxX = -1, maxY = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (!within.Contains({static_cast<float>(x), static_cast<float>(img.height - 1 - y)})) continue;
      const uint8_t* p = img.At(x, y);
      if (!p || p[0] < 235 || p[1] < 235 || p[2] < 235) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  if (maxX < 0) return {};
  return {static_cast<float>(minX), static_cast<float>(img.height - 1 - maxY), static_cast<float>(maxX - minX + 1),
          static_cast<float>(maxY - minY + 1)};
}

// A hit on an enemy away from the player shows its number over the enemy's
// health bar, where the camera puts it on the screen, and the number
// follows the enemy while it stays.
TEST_F(LevelPictureTest, ADamageNumberIsDrawnOverItsTarget) {
  engine::GameObject* numbers = e->content().Load<engine::GameObject>("Assets/Prefabs/UI/NormalDmgText.prefab");
  ASSERT_NE(numbers, nullptr);
  e->pools().Get("FloatUI").AddPrefab(*numbers);
  // The player holds its fire, so that only the test's hits count.
  player->gameObject().SetActive(false);
  Frame();
  EXPECT_EQ(WhiteBox(Frame()).width, 0) << "nothing white before the hit";

  for (const Vector3 at : {Vector3{2.5f, 5, 0}, Vector3{-3, 1, 0}}) {
    SCOPED_TRACE(at.x);
    engine::GameObject* bat = Make("Assets/Prefabs/Enemies/Bat.prefab", at);
    ASSERT_TRUE(bat);
    auto* health = bat->GetComponent<game::Health>();
    ASSERT_NE(health, nullptr);
    engine::Transform* bar = bat->transform().Find("HpBar");
    ASSERT_NE(bar, nullptr);
    Frame();
    game::HurtInfo hit = game::HurtInfo::Plain(nullptr, 1, game::DmgType::Normal);
    ASSERT_TRUE(health->Hurt(1, nullptr, &hit));
    ASSERT_FALSE(health->IsDead());
    for (int i = 0; i < 20; ++i) Frame();  // past the appear phase
    const RgbaImage shown = Frame();
    const engine::Rect box = WhiteBox(shown);
    ASSERT_GT(box.width, 4) << "the number is drawn";
    // The number's centre stands over the bar: within its appear move
    // (up to 40 canvas units aside, 60 to 100 up) of the bar's screen point.
    const Vector2 anchor = ScreenOf(bar->position());
    const float unit = static_cast<float>(kH) / 1920;  // screen pixels per canvas unit
    const Vector2 centre{box.x + box.width / 2, box.y + box.height / 2};
    EXPECT_NEAR(centre.x, anchor.x, 40 * unit + 6) << "box " << box.x << "," << box.y;
    EXPECT_GT(centre.y, anchor.y + 60 * unit - 8);
    EXPECT_LT(centre.y, anchor.y + 100 * unit + 8);
    EXPECT_GT((centre - ScreenOf(player->transform().position())).magnitude(), 60) << "not at the player";

    // The enemy moves: the number goes with it.
    bat->transform().SetPosition(at + Vector3{1, -1, 0});
    const Vector2 moved = ScreenOf(bar->position());
    const engine::Rect after = WhiteBox(Frame());
    ASSERT_GT(after.width, 4);
    EXPECT_NEAR(after.x + after.width / 2 - centre.x, moved.x - anchor.x, 2);
    EXPECT_NEAR(after.y + after.height / 2 - centre.y, moved.y - anchor.y, 2);
    for (int i = 0; i < 90; ++i) Frame();
    EXPECT_EQ(WhiteBox(Frame()).width, 0) << "the number has flown off";
    e->Destroy(bat);
  }
}

// The player and an enemy hit at once, both with a health the spawner gave
// no id: each number stands over its own target, none counts up the other's.
TEST_F(LevelPictureTest, TheNumbersOfTwoTargetsHitAtOnceStayOverTheirOwnTargets) {
  engine::GameObject* numbers = e->content().Load<engine::GameObject>("Assets/Prefabs/UI/NormalDmgText.prefab");
  ASSERT_NE(numbers, nullptr);
  e->pools().Get("FloatUI").AddPrefab(*numbers);
  engine::GameObject* bat = Make("Assets/Prefabs/Enemies/Bat.prefab", {2.5f, 5, 0});
  ASSERT_TRUE(bat);
  auto* batHealth = bat->GetComponent<game::Health>();
  auto* playerHealth = player->GetComponent<game::Health>();
  ASSERT_TRUE(batHealth && playerHealth);
  ASSERT_EQ(batHealth->healthId, playerHealth->healthId);
  Frame();
  game::HurtInfo hit = game::HurtInfo::Plain(nullptr, 1, game::DmgType::Normal);
  ASSERT_TRUE(playerHealth->Hurt(1, nullptr, &hit));
  ASSERT_TRUE(batHealth->Hurt(1, nullptr, &hit));
  for (int i = 0; i < 20; ++i) Frame();
  const RgbaImage shown = Frame();
  const float unit = static_cast<float>(kH) / 1920;
  for (engine::Transform* anchor : {bat->transform().Find("HpBar"), &player->hpBar->transform()}) {
    ASSERT_NE(anchor, nullptr);
    const Vector2 at = ScreenOf(anchor->position());
    SCOPED_TRACE(anchor->gameObject().name() + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
    const engine::Rect above{at.x - 60 * unit - 20, at.y, 120 * unit + 40, 100 * unit + 30};
    EXPECT_GT(WhiteBox(shown, above).width, 4) << "a number over it";
  }
}

// The world-space HUD's boss warning: a banner across the play field while
// it shows, nothing of it before or after.
TEST_F(LevelPictureTest, TheBossWarningIsABannerAcrossTheField) {
  engine::GameObject* world = Make("Assets/Prefabs/GamePlay/WorldSpaceUI.prefab");
  ASSERT_TRUE(world);
  auto* hud = world->GetComponent<game::UIManagerWorldSpace>();
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(hud->bossWarning.get(), nullptr);
  auto* banner = hud->bossWarning->GetComponent<engine::RectTransform>();
  ASSERT_NE(banner, nullptr);
  const RgbaImage before = Frame();
  hud->ShowBossWarning();
  const RgbaImage shown = Frame();
  const engine::Rect r = banner->ScreenRect();
  EXPECT_GE(r.width, kW - 1) << "across the screen";
  // Left of the text the banner's red shows over the background.
  const Color c = At(shown, {r.x + 8, r.y + r.height / 2});
  EXPECT_GT(c.r, 0.4f);
  EXPECT_LT(c.g, 0.2f);
  EXPECT_GT(Differences(before, shown, r), static_cast<int>(r.width * r.height / 2)) << "the banner is drawn";
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_FALSE(hud->bossWarning->activeSelf());
  EXPECT_TRUE(Looks(At(Frame(), {r.x + 8, r.y + r.height / 2}), kBackground)) << "gone after its time";
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// A dropped coin shows in its own colour where it is.
TEST_F(LevelPictureTest, ACoinIsDrawnInItsColourAtItsPosition) {
  engine::GameObject* coin = Make("Assets/Prefabs/Combat/CollectibleCoin.prefab", {1.5f, 1, 0});
  ASSERT_TRUE(coin);
  engine::Transform* display = coin->transform().Find("Display");
  ASSERT_NE(display, nullptr);
  RgbaImage img = Frame();
  EXPECT_TRUE(Looks(At(img, ScreenOf(display->position())), kCoin)) << "the coin";
  EXPECT_TRUE(Looks(At(img, ScreenOf(display->position() + Vector3{0.6f, 0, 0})), kBackground));
}

// A hurt flashes the edges of the screen red, not the whole of it.
TEST_F(LevelPictureTest, AHurtFlashesTheEdgesNotTheMiddleOfTheScreen) {
  RgbaImage calm = Frame();
  const Vector2 middle{kW / 2.f, kH / 2.f};
  const Vector2 corner{3, kH - 3.f};
  ASSERT_TRUE(Looks(At(calm, middle), kBackground));
  player->Hurt(1, nullptr, nullptr);
  RgbaImage hurt = Frame();
  EXPECT_TRUE(Looks(At(hurt, middle), kBackground)) << "the middle of the field stays clear";
  const Color edge = At(hurt, corner);
  EXPECT_GT(edge.r, kBackground.r + 0.25f) << "the corner turns red";
  EXPECT_LT(edge.g, edge.r - 0.3f);
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_TRUE(Looks(At(Frame(), corner), kBackground)) << "the flash is over";
}

}  // namespace
}  // namespace app_test
