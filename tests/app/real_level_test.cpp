// Chapter 1 as the program plays it (the start scene, the first start into
// the level, the level's own start-up with its pools, HUD, player and
// waves), drawn by the SDL backend and steered by events in SDL's queue:
// offscreen for the picture, in a window on a virtual display for Escape.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "combat/absorbable.h"
#include "combat/bullet_controller.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/ui.h"
#include "run/dialog_manager.h"
#include "run/level_manager.h"
#include "support/sdl_events.h"
#include "support/xvfb.h"
#include "tests/app/real_game.h"

namespace app_test {
namespace {

using engine::Color;
using engine::RgbaImage;
using engine::Vector2;
using engine::Vector3;

constexpr int kW = 540;
constexpr int kH = 960;
const Color kPlayer{0.3f, 0.85f, 1, 1};

// The colour each picture shows at its object's origin (the body of an
// enemy, the core of an enemy bullet); a thing drawn as a shape shows its
// renderer's colour.
Color OwnColour(const engine::SpriteRenderer& r) {
  static const std::map<std::string, Color> kArt = {
      {"Slime", {0.4f, 0.9f, 0.35f, 1}},  {"Bat", {0.6f, 0.35f, 0.85f, 1}},    {"Beetle", {0.25f, 0.7f, 0.35f, 1}},
      {"Wasp", {0.95f, 0.8f, 0.15f, 1}},  {"Mage", {0.9f, 0.4f, 0.7f, 1}},     {"Knight", {0.85f, 0.8f, 0.3f, 1}},
      {"Turret", {0.7f, 0.7f, 0.8f, 1}},  {"Golem", {0.55f, 0.5f, 0.45f, 1}},  {"DragonKing", {0.9f, 0.25f, 0.2f, 1}},
      {"EnemyBullet", {1, 0.72f, 0.82f, 1}}};
  if (const engine::Sprite* s = r.sprite.get())
    if (auto it = kArt.find(s->name()); it != kArt.end()) return it->second * r.color;
  return r.color;
}

using testing_support::Differences;

// The mouse at a screen point (pixels from the bottom left).
void Mouse(Uint32 type, Vector2 at, Uint32 window = 0) { testing_support::PushButtonAt(type, at, kH, window); }
void MouseMove(Vector2 at, Uint32 window = 0) { testing_support::PushMotionAt(at, kH, window); }
void PushKey(SDL_Keycode sym, Uint32 window) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.windowID = window;
  ev.key.state = SDL_PRESSED;
  ev.key.keysym.sym = sym;
  SDL_PushEvent(&ev);
}

Vector2 Centre(const engine::RectTransform& rect) {
  engine::Rect r = rect.ScreenRect();
  return {r.x + r.width / 2, r.y + r.height / 2};
}

struct RealLevelTest : RealGameFixture {
  engine::SdlBackend* backend = nullptr;
  // A virtual display of the test's own, which outlives the game's window.
  std::optional<testing_support::Xvfb> server;
  std::optional<std::string> oldDisplay;

  void TearDown() override {
    RealGameFixture::TearDown();
    if (oldDisplay) ::setenv("DISPLAY", oldDisplay->c_str(), 1);
    else if (server) ::unsetenv("DISPLAY");
    server.reset();
  }
  // Opens the display and points SDL at it.
  void UseDisplay(testing_support::Xvfb display) {
    server.emplace(std::move(display));
    if (const char* old = std::getenv("DISPLAY")) oldDisplay = old;
    ::setenv("DISPLAY", server->display().c_str(), 1);
  }

  // The program's game on an SDL backend made from o.
  void StartDrawn(engine::SdlBackendOptions o) {
    o.logicalWidth = kW;
    o.logicalHeight = kH;
    std::string error;
    auto b = engine::SdlBackend::Create(std::move(o), &error);
    ASSERT_TRUE(b) << error;
    backend = b.get();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    StartGame(std::move(b));
  }

  // A press and a release at a screen point, a frame each.
  void Click(Vector2 at, Uint32 window) {
    Mouse(SDL_MOUSEBUTTONDOWN, at, window);
    StepFrames(1);
    Mouse(SDL_MOUSEBUTTONUP, at, window);
    StepFrames(1);
  }
  static Vector2 ScreenOf(Vector3 world) {
    Vector3 s = engine::Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  RgbaImage Frame() {
    engine_->Step(startup_test::kDt);
    return backend->Capture();
  }
  // Each thing drawn in its own colour where the camera puts it: how many
  // of them are.
  template <class T>
  int DrawnInTheirColour(const RgbaImage& img, const std::vector<T*>& things) const {
    int n = 0;
    for (T* thing : things) {
      auto* r = thing->gameObject().template GetComponentInChildren<engine::SpriteRenderer>();
      if (r && testing_support::Looks(testing_support::ColorAt(img, ScreenOf(r->transform().position())), OwnColour(*r),
                                      0.05f))
        ++n;
    }
    return n;
  }
  // The enemy bullets flying free in the field.
  std::vector<game::Absorbable*> EnemyBullets() const {
    std::vector<game::Absorbable*> out;
    for (game::Absorbable* a : engine_->FindObjectsOfType<game::Absorbable>())
      if (a->gameObject().GetComponent<game::BulletController>() && !a->IsAbsorbed()) out.push_back(a);
    return out;
  }
  static std::vector<game::Health*> Enemies() {
    std::vector<game::Health*> out;
    for (const engine::Ref<game::Health>& h : game::LevelManager::Instance()->AllHealthList())
      if (h && h->gameObject().activeInHierarchy()) out.push_back(h.get());
    return out;
  }
};

// The mouse drags the player under the enemies' fire; the release opens the
// absorb field as their bullets come, and the HUD's AP counts what it took.
TEST_F(RealLevelTest, InChapterOneADragAndReleaseAbsorbsEnemyBulletsIntoTheHudsAp) {
  engine::SdlBackendOptions o;
  o.offscreen = true;
  StartDrawn(o);
  ASSERT_TRUE(StepUntilRunStarted());
  game::PlayerController* player = Game()->Player.get();
  ASSERT_NE(player, nullptr);
  game::AbsorbBehaviour* field = player->absorbBehaviour;
  ASSERT_NE(field, nullptr);
  auto* apText = Part<engine::Text>(*game::UIManager::Instance(), "Absorb/ApText");
  ASSERT_NE(apText, nullptr);
  // The chapter opens with its story: the mouse clicks it on, line by line.
  bool told = false;
  auto end = engine_->events().Subscribe<int>("DialogEnd", [&](int) { told = true; });
  for (int i = 0; i < 60 * 60 && !told; ++i) {
    game::DialogManager* box = game::DialogManager::Instance();
    if (box && box->nextButton && box->nextButton->isActiveAndEnabled()) {
      Mouse(SDL_MOUSEBUTTONDOWN, {kW / 2.f, kH / 2.f});
      Frame();
      Mouse(SDL_MOUSEBUTTONUP, {kW / 2.f, kH / 2.f});
    }
    Frame();
  }
  ASSERT_TRUE(told) << "the story dialog never ended";
  // The player slides in and the first wave arrives.
  for (int i = 0; i < 90; ++i) Frame();
  RgbaImage first = Frame();
  EXPECT_EQ(apText->text, "AP 0");
  EXPECT_EQ(field->currAp.Value(), 0);

  // Press below the player and drag a little to the left; hold while the
  // enemies come and shoot, until one of their bullets is about to reach
  // the player.
  const Vector3 start = player->transform().position();
  const Vector2 from = ScreenOf(start) - Vector2{0, 160};
  const Vector2 to = from + Vector2{-40, 0};
  Mouse(SDL_MOUSEBUTTONDOWN, from);
  Frame();
  for (int i = 1; i <= 10; ++i) {
    MouseMove(from + (to - from) * (static_cast<float>(i) / 10));
    Frame();
  }
  auto bulletComing = [&] {
    const Vector3 p = player->transform().position();
    for (game::Absorbable* b : EnemyBullets()) {
      const Vector3 d = b->transform().position() - p;
      if (d.y > 1 && d.y < 3.5f && std::fabs(d.x) < 1.2f) return true;
    }
    return false;
  };
  RgbaImage held;
  for (int i = 0; i < 1200 && !bulletComing(); ++i) held = Frame();
  ASSERT_TRUE(bulletComing()) << "no enemy bullet came near the player in 20 s";
  EXPECT_LT(player->transform().position().x, start.x - 0.3f) << "the drag moved the player to the left";
  EXPECT_FALSE(field->IsAbsorbing()) << "a held finger never absorbs";
  // Beside the middle column, where the thin line to the player's HP bar starts.
  const engine::Vector2 body{-5, -4};
  EXPECT_TRUE(testing_support::Looks(testing_support::ColorAt(held, ScreenOf(player->transform().position()) + body),
                                     kPlayer, 0.06f))  // the stage's bloom lifts it a little
      << "the player at its screen position";
  const std::vector<game::Health*> enemies = Enemies();
  ASSERT_FALSE(enemies.empty());
  EXPECT_GT(DrawnInTheirColour(held, enemies), 0) << "the wave's enemies are drawn";
  EXPECT_GT(DrawnInTheirColour(held, EnemyBullets()), 0) << "their bullets are drawn";

  // Release: the field opens and takes the bullets in.
  Mouse(SDL_MOUSEBUTTONUP, to);
  Frame();
  EXPECT_TRUE(field->IsAbsorbing());
  for (int i = 0; i < 240 && field->currAp.Value() == 0; ++i) Frame();
  ASSERT_GT(field->currAp.Value(), 0) << "the open field took in no bullet";
  Frame();
  RgbaImage counted = Frame();
  EXPECT_EQ(apText->text, "AP " + std::to_string(field->currAp.Value()));
  EXPECT_GT(Differences(first, counted, apText->rectTransform()->ScreenRect()), 20) << "the AP label is drawn anew";
  EXPECT_TRUE(testing_support::Looks(testing_support::ColorAt(counted, ScreenOf(player->transform().position()) + body),
                                     kPlayer, 0.06f));
}

// Escape in a real window sends the game to the background: the run's pause
// panel opens; the click that brings the game back leaves it open, and its
// resume button runs the game again.
TEST_F(RealLevelTest, EscapeInTheWindowOpensThePausePanelAndItsResumeButtonCloses) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  const auto program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the window run is skipped";
  auto display = testing_support::Xvfb::Start(program);
  ASSERT_TRUE(display) << "Xvfb does not start";
  UseDisplay(std::move(*display));
  engine::SdlBackendOptions o;
  o.videoDriver = "x11";
  o.windowWidth = kW;
  o.windowHeight = kH;
  o.vsync = false;
  StartDrawn(o);
  ASSERT_NE(backend->glRenderer(), nullptr) << "the window draws with " << backend->rendererName();
  ASSERT_TRUE(StepUntilRunStarted());
  const Uint32 window = backend->windowId();
  ASSERT_NE(window, 0u);
  StepFrames(30);
  ASSERT_FALSE(PausedByPanel());

  PushKey(SDLK_ESCAPE, window);
  StepFrames(1);
  EXPECT_TRUE(backend->inBackground());
  EXPECT_TRUE(PausedByPanel());
  Click({10, 10}, window);  // back from the background; the click is not passed on
  StepFrames(2);
  EXPECT_FALSE(backend->inBackground());
  EXPECT_TRUE(PausedByPanel()) << "coming back leaves the panel open";

  auto* resume = Part<engine::RectTransform>(*PausePanel(), "Buttons/Resume");
  ASSERT_NE(resume, nullptr);
  Click(Centre(*resume), window);
  StepFrames(2);
  EXPECT_FALSE(PausedByPanel());
  EXPECT_FALSE(Game()->Paused);
  EXPECT_EQ(engine_->time().timeScale, 1.f);
  EXPECT_EQ(BattleResults().back(), 2);
}

}  // namespace
}  // namespace app_test
