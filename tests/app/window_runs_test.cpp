// The game program in a window on a virtual display of the test's own,
// played through an input file of pointer drags and taps from a first start
// into chapter 1: the run of a player who stands still (a death, the revive
// offer's gem button, a second death, the game-over panel) and the run of a
// player who sweeps the field and absorbs until chapter 1 and its boss are
// cleared. A run plays the same for the same seed, frame time and input, so
// the frames at which the revive offer and the game-over panel come (and so
// where the taps go) are found by playing the same input in this process
// first, on a screen of the window's size (ability offers on the way are
// answered by their first card). The program then plays the input
// without waiting for the display, in frames of 0.05 s of game time, and
// writes its window's picture at those frames; the pictures show the panels:
// their buttons in their colours over the field, their texts drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/scripted_drag.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "engine/input.h"
#include "engine/picture.h"
#include "engine/ui.h"
#include "run/dialog_manager.h"
#include "run/game_manager.h"
#include "support/save_files.h"
#include "support/xvfb.h"
#include "tests/app/real_game.h"
#include "ui/ui_game_over.h"
#include "ui/ui_revive.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540, kHeight = 960;
// Frames of 0.05 s of game time (the physics steps thrice in each): a third
// of the frames to draw for the same play.
constexpr float kFrameTime = 0.05f;
constexpr int kPerSecond = 20;

// A rectangle of the screen (logical pixels from the bottom left) and the
// colour a graphic draws there.
struct Look {
  std::string what;
  engine::Rect rect;
  engine::Color color;
};

// What a picture of a frame must show: graphics that fill their rectangle
// (buttons) and texts that put pixels of their colour into theirs.
struct Picture {
  uint64_t frame = 0;
  std::vector<Look> fills, texts;
};

// A run as the program will play it: its input and the pictures to take.
struct PlannedRun {
  std::vector<app::ScriptedDrag> drags;
  std::vector<Picture> pictures;
};

struct WindowRunsTest : RealGameFixture {
  WindowRunsTest() {
    screenWidth_ = kWidth;
    screenHeight_ = kHeight;
    frameTime_ = kFrameTime;
  }

  // One frame with the drags' events of that frame, as the program feeds
  // them.
  void Step(const std::vector<app::ScriptedDrag>& drags) {
    const uint64_t frame = engine_->time().frameCount + 1;
    for (const app::ScriptedDrag& d : drags) app::FeedDragFrame(d, engine_->input().script(), frame);
    engine_->Step(kFrameTime);
  }
  // Steps at most `frames` frames until pred holds, tapping the first card
  // of every ability offer; whether it did.
  bool Until(std::vector<app::ScriptedDrag>& drags, const std::function<bool()>& pred, int frames) {
    for (int i = 0; i < frames && !pred(); ++i) {
      PlanCardTap(drags);
      Step(drags);
    }
    return pred();
  }
  // An open ability offer is answered by a tap on its first card, once the
  // other fingers have gone; whether there was one.
  bool PlanCardTap(std::vector<app::ScriptedDrag>& drags) {
    const engine::Button* card = OfferedCard();
    if (!card) return false;
    drags.push_back(TapOn(*card, 1));
    for (int k = 0; k < 4; ++k) Step(drags);
    return true;
  }
  uint64_t Frame() const { return engine_->time().frameCount; }
  static bool Shown(const engine::Component* panel) { return panel && panel->gameObject().activeInHierarchy(); }

  static engine::Rect RectOf(const engine::Component& c) {
    return c.gameObject().GetComponent<engine::RectTransform>()->ScreenRect();
  }
  static Look FillOf(const char* what, const engine::Button& button) {
    const engine::Image* image = button.gameObject().GetComponent<engine::Image>();
    return {what, RectOf(button), image ? image->color : engine::Color{}};
  }
  static Look TextOf(const char* what, const engine::Text& text) { return {what, RectOf(text), text.color}; }
  // A tap in the middle of a button `at` frames from now.
  app::ScriptedDrag TapOn(const engine::Button& button, uint64_t at) const {
    const engine::Rect r = RectOf(button);
    const engine::Vector2 c{r.x + r.width / 2, r.y + r.height / 2};
    const int f = static_cast<int>(Frame() + at);
    return {f, f, f + 1, c, c};
  }

  Picture RevivePicture() {
    game::UIRevive& revive = *game::UIRevive::Instance();
    return {Frame(),
            {FillOf("the gem button", *revive.useGemButton), FillOf("the close button", *revive.closeReviveButton)},
            {TextOf("the countdown", *revive.countDownText),
             TextOf("the gem button's label", *revive.useGemButton->gameObject().GetComponentInChildren<engine::Text>())}};
  }
  Picture GameOverPicture() {
    game::UIGameOver& over = *game::UIGameOver::Instance();
    return {Frame(),
            {FillOf("the home button", *over.homeButton)},
            {TextOf("the title", *over.titleText), TextOf("the coins", *over.goldText),
             TextOf("the experience", *over.expText)}};
  }

  // A first start on a data folder of its own.
  void FirstStart() {
    DropEngine();
    fs::remove_all(dir_ / "data");
    StartGame();
  }

  // Chapter 1 opens with its story dialog: a tap on the box's button (the
  // whole screen) each time it offers one, until the dialog has ended.
  void PlanStoryTaps(PlannedRun& run) {
    bool ended = false;
    auto sub = engine_->events().Subscribe<int>("DialogEnd", [&](int) { ended = true; });
    for (int i = 0; i < kPerSecond * 60 && !ended; ++i) {
      game::DialogManager* box = game::DialogManager::Instance();
      if (box && box->nextButton && box->nextButton->isActiveAndEnabled()) {
        run.drags.push_back(TapOn(*box->nextButton, 1));
        for (int k = 0; k < 4; ++k) Step(run.drags);
      }
      Step(run.drags);
    }
    EXPECT_TRUE(ended) << "the story dialog never ended";
  }

  // Waits until the game-over panel has revealed its rewards and takes its
  // picture; a tap on its home button follows.
  void PlanGameOver(PlannedRun& run) {
    ASSERT_TRUE(Until(run.drags, [] { return Shown(game::UIGameOver::Instance()); }, kPerSecond * 10))
        << "no game-over panel";
    ASSERT_TRUE(Until(run.drags, [] { return game::UIGameOver::Instance()->IsRevealed(); }, kPerSecond * 10));
    Step(run.drags);
    run.pictures.push_back(GameOverPicture());
    run.drags.push_back(TapOn(*game::UIGameOver::Instance()->homeButton, 4));
  }

  // The death run: the player stands still until it dies; a second after
  // the revive offer opens its picture is taken, and half a second later
  // the gem button is tapped; the second death ends the run.
  PlannedRun PlanDeathRun() {
    PlannedRun run;
    FirstStart();
    EXPECT_TRUE(Until(run.drags, [] { return game::GameManager::IsGameStarted(); }, kPerSecond * 30));
    PlanStoryTaps(run);
    int deaths = 0;
    auto died = engine_->events().Subscribe<>(game::MsgType::PlayerDied, [&] { ++deaths; });
    EXPECT_TRUE(Until(run.drags, [] { return Shown(game::UIRevive::Instance()); }, kPerSecond * 600))
        << "no revive offer";
    if (testing::Test::HasFailure()) return run;
    for (int i = 0; i < kPerSecond; ++i) Step(run.drags);
    EXPECT_TRUE(Shown(game::UIRevive::Instance()));
    run.pictures.push_back(RevivePicture());
    run.drags.push_back(TapOn(*game::UIRevive::Instance()->useGemButton, kPerSecond / 2));
    EXPECT_TRUE(Until(run.drags, [&] { return deaths == 2; }, kPerSecond * 600)) << "the player never died again";
    EXPECT_FALSE(Shown(game::UIRevive::Instance())) << "no second offer";
    PlanGameOver(run);
    return run;
  }

  // The clear run: every two seconds half a second's drag across the bottom
  // of the field, alternately rightwards and leftwards, then the finger lifts
  // and the absorb field opens until the next one; a death is answered by
  // the gem button.
  PlannedRun PlanClearRun() {
    PlannedRun run;
    FirstStart();
    EXPECT_TRUE(Until(run.drags, [] { return game::GameManager::IsGameStarted(); }, kPerSecond * 30));
    PlanStoryTaps(run);
    // The dragon king's evolution, answered by its next button, ends the
    // first clear.
    const float y = kHeight * 0.12f;
    for (int cycle = 0; cycle < 60 * 15 / 2 && !RunCleared(); ++cycle) {
      const int f = static_cast<int>(Frame() + 1), sweep = kPerSecond / 2;
      const float from = kWidth * (cycle % 2 ? 0.2f : 0.8f), to = kWidth * (cycle % 2 ? 0.8f : 0.2f);
      run.drags.push_back({f, f + sweep, f + sweep + 1, {from, y}, {to, y}});
      for (int i = 0; i < 2 * kPerSecond && !RunCleared(); ++i) {
        Step(run.drags);
        if (Shown(game::UIRevive::Instance())) {
          // The gem, once the sweep's finger has gone.
          run.drags.push_back(TapOn(*game::UIRevive::Instance()->useGemButton, sweep + 4));
          for (int k = 0; k < sweep + 6; ++k) Step(run.drags);
          break;
        }
        if (OfferedCard() && Frame() > static_cast<uint64_t>(f + sweep + 1) && PlanCardTap(run.drags)) break;
      }
    }
    EXPECT_TRUE(RunCleared()) << "the chapter was not cleared";
    if (testing::Test::HasFailure()) return run;
    PlanGameOver(run);
    return run;
  }

  // A run of the program in the window until `frame`, whose picture it
  // writes; started by Launch, waited for by Finish.
  struct WindowRun {
    std::string name;
    fs::path shot, out;
    pid_t pid = -1;
  };
  WindowRun Launch(const testing_support::Xvfb& server, const PlannedRun& run, const std::string& name, uint64_t frame) {
    WindowRun w{name, dir_ / (name + ".png"), dir_ / (name + ".txt")};
    const fs::path input = dir_ / (name + ".input");
    {
      std::ofstream file(input);
      file << "# " << name << "\n";
      for (const app::ScriptedDrag& d : run.drags)
        file << d.press << "," << d.last << "," << d.release << "," << d.from.x << "," << d.from.y << "," << d.to.x
             << "," << d.to.y << "\n";
    }
    std::vector<std::string> args = {GAME_BINARY, "--data-dir", (dir_ / (name + "-data")).string(), "--network", "lan",
                                     "--verbose", "--window", "--no-vsync", "--frame-time", "0.05", "--input",
                                     input.string(), "--screenshot", w.shot.string(), "--frames", std::to_string(frame)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string display = server.display();
    w.pid = ::fork();
    if (w.pid == 0) {
      const int fd = ::open(w.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return w;
  }
  // The picture of a run once it has exited (at once when it did not start).
  engine::RgbaImage Finish(const WindowRun& w) {
    int status = -1;
    if (w.pid > 0) ::waitpid(w.pid, &status, 0);
    const std::string output = testing_support::ReadBytes(w.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w.name << "\n" << output;
    EXPECT_NE(output.find("drawing with OpenGL"), std::string::npos) << w.name << " does not draw with OpenGL\n" << output;
    engine::RgbaImage img;
    std::string error;
    EXPECT_TRUE(engine::DecodePng(testing_support::ReadBytes(w.shot), img, &error)) << error << "\n" << output;
    return img;
  }
};

bool Near(const uint8_t* p, const engine::Color& c, int tolerance) {
  auto channel = [](float v) { return static_cast<int>(v * 255 + 0.5f); };
  return std::abs(p[0] - channel(c.r)) <= tolerance && std::abs(p[1] - channel(c.g)) <= tolerance &&
         std::abs(p[2] - channel(c.b)) <= tolerance;
}

// The pixels of the picture inside the rectangle (shrunk by `inset` on every
// side) that are near the colour, and all of them.
std::pair<int, int> Count(const engine::RgbaImage& img, const Look& look, int inset) {
  const float sx = static_cast<float>(img.width) / kWidth, sy = static_cast<float>(img.height) / kHeight;
  const int x0 = static_cast<int>((look.rect.x + inset) * sx), x1 = static_cast<int>((look.rect.x + look.rect.width - inset) * sx);
  const int top = static_cast<int>((kHeight - look.rect.y - look.rect.height + inset) * sy);
  const int bottom = static_cast<int>((kHeight - look.rect.y - inset) * sy);
  int near = 0, all = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = x0; x < x1; ++x)
      if (const uint8_t* p = img.At(x, y)) {
        ++all;
        near += Near(p, look.color, 40);
      }
  return {near, all};
}

void ExpectShows(const engine::RgbaImage& img, const Picture& picture) {
  ASSERT_FALSE(img.empty());
  for (const Look& fill : picture.fills) {
    auto [near, all] = Count(img, fill, 6);
    EXPECT_GT(all, 0) << fill.what;
    EXPECT_GT(near, all * 3 / 4) << fill.what << " is not drawn in its colour";
  }
  for (const Look& text : picture.texts) {
    auto [near, all] = Count(img, text, 0);
    EXPECT_GT(near, 40) << text.what << " is not drawn (" << near << " of " << all << " pixels in its colour)";
    EXPECT_LT(near, all) << text.what << " is a block, not a text";
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(WindowRunsTest, TheDeathRunAndTheClearRunInAWindowShowTheRevivePanelAndTheGameOverPanel) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  const fs::path program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the window runs are skipped";

  const PlannedRun death = PlanDeathRun();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(death.pictures.size(), 2u);
  const PlannedRun clear = PlanClearRun();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(clear.pictures.size(), 1u);
  DropEngine();

  // A screen larger than the window, so that it opens at its own size. The
  // three runs play at once, each on a data folder of its own.
  auto server = testing_support::Xvfb::Start(program, "1200x1200x24");
  ASSERT_TRUE(server) << "Xvfb does not start";
  const WindowRun offer = Launch(*server, death, "revive", death.pictures[0].frame);
  const WindowRun died = Launch(*server, death, "died", death.pictures[1].frame);
  const WindowRun cleared = Launch(*server, clear, "cleared", clear.pictures[0].frame);
  {
    SCOPED_TRACE("the revive offer");
    engine::RgbaImage img = Finish(offer);
    EXPECT_EQ(img.width, kWidth);
    EXPECT_EQ(img.height, kHeight);
    ExpectShows(img, death.pictures[0]);
  }
  {
    SCOPED_TRACE("the game-over panel after the second death");
    ExpectShows(Finish(died), death.pictures[1]);
    // The revive by the gem (battle result 5) and the end after the second
    // death (6) happened in the window's run.
    const std::string events = testing_support::ReadBytes(dir_ / "died-data" / "analytics_first.jsonl");
    EXPECT_EQ(Count(events, "\"battleresult\":5"), 1u);
    EXPECT_EQ(Count(events, "\"battleresult\":6"), 1u);
  }
  {
    SCOPED_TRACE("the game-over panel of the cleared chapter");
    ExpectShows(Finish(cleared), clear.pictures[0]);
    const std::string events = testing_support::ReadBytes(dir_ / "cleared-data" / "analytics_first.jsonl");
    EXPECT_EQ(Count(events, "\"subreason\":\"chapter1_5\""), 1u) << "the clear's reward was not given";
  }
}

}  // namespace
}  // namespace app_test
