// The menu in the program's window on a virtual display: a returning player
// taps through the main page (the chapter select opens and closes, the
// settings open and close) and starts a run. The taps go where the same
// start, played in this process on a screen of the window's size, found the
// buttons. The window's picture of the main page shows its top bar and its
// buttons; the run that follows the start button reaches the level. The
// bar's talent and gear buttons open their pages, where an item is equipped
// by clicks; the window shows both pages.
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
#include "engine/picture.h"
#include "engine/ui.h"
#include "meta/meta_manager.h"
#include "support/save_files.h"
#include "support/xvfb.h"
#include "tests/app/real_game.h"
#include "meta/inventory.h"
#include "meta/screens/ui_character.h"
#include "meta/screens/ui_inventory.h"
#include "meta/screens/ui_top_bar.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"
#include "ui/menu/ui_menu.h"
#include "ui/ui_loading.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The rectangles measured in this process are in these units. Share scales them to whatever size
// the window's picture has.
constexpr int kWidth = 540, kHeight = 960;
// Launch passes the same step to the program as "0.05". The two must stay equal, or a frame number
// found here would name another moment in the window.
constexpr float kFrameTime = 0.05f;
// Frames in one second of game time: 20 * 0.05 = 1. Waits are written as multiples of it, so
// kPerSecond * 30 is 600 frames.
constexpr int kPerSecond = 20;

// Plays a start in this process to learn where the buttons are and on which frames things happen,
// then has the program replay the same taps in a window. Tap records into drags, Step feeds them
// to the engine here, and Launch writes them out for the program. The rectangles and frame numbers
// a test needs must be read before DropEngine.
struct MainPageWindowTest : RealGameFixture {
  MainPageWindowTest() {
    screenWidth_ = kWidth;
    screenHeight_ = kHeight;
    frameTime_ = kFrameTime;
  }
  // The taps in the order they were made, with absolute frame numbers. Nothing is removed, so each
  // launched program gets the whole list and its frame limit decides how far it plays.
  std::vector<app::ScriptedDrag> drags;

  void Step() {
    // The count is of frames already done, so the step about to run is one higher. The input has
    // to be fed before Step for that frame to see it.
    const uint64_t frame = engine_->time().frameCount + 1;
    for (const app::ScriptedDrag& d : drags) app::FeedDragFrame(d, engine_->input().script(), frame);
    engine_->Step(kFrameTime);
  }
  // Tests pred before each step, so a condition that already holds costs no frame, and once more
  // at the end, so one met by the last step still counts.
  bool Until(const std::function<bool()>& pred, int frames) {
    for (int i = 0; i < frames && !pred(); ++i) Step();
    return pred();
  }
  uint64_t Frame() const { return engine_->time().frameCount; }
  static engine::Rect RectOf(const engine::Component& c) {
    return c.GetComponent<engine::RectTransform>()->ScreenRect();
  }
  // A tap on the middle of c a few frames from now, played at once.
  void Tap(const engine::Component& c) {
    // The place is read now but pressed two frames later, so c must have come to rest. A button
    // still sliding would be missed.
    const engine::Rect r = RectOf(c);
    const engine::Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
    const int f = static_cast<int>(Frame() + 2);
    // At frame 100 this presses on 102 and releases on 103. The four steps below play 101 to 104,
    // one frame past the release.
    drags.push_back({f, f, f + 1, at, at});
    for (int i = 0; i < 4; ++i) Step();
  }
  static game::UIContent* MainPage() {
    // Null until the shell, its third page and that page's content exist, so the function can be
    // polled from the first frame of a start.
    game::MetaGameUI* shell = game::MetaGameUI::Instance();
    if (!shell || shell->pages.size() < 3 || shell->pages[2]->contents().empty()) return nullptr;
    return shell->pages[2]->contents().front().get();
  }
  static size_t Windows() { return game::MetaGameUI::Instance()->window->windows().size(); }
  // Needs an open window: call it only once Windows() is above 0.
  static game::UIContent* TopWindow() { return game::MetaGameUI::Instance()->window->windows().back().get(); }

  // The program on a data folder that had its first start, in the window,
  // until `frame`, whose picture it writes.
  pid_t Launch(const testing_support::Xvfb& server, const std::string& name, uint64_t frame) {
    // Folder and files carry the run's name, so two runs going at the same time share neither
    // saves nor output.
    const fs::path data = dir_ / (name + "-data"), input = dir_ / (name + ".input");
    {
      // The inner block closes the file before the fork, so the script is complete on disk when
      // the program reads it.
      std::ofstream file(input);
      // One line per tap: press, last and release frame, then both points. A tap on frame 102 at
      // (270, 480) gives 102,102,103,270,480,270,480.
      for (const app::ScriptedDrag& d : drags)
        file << d.press << "," << d.last << "," << d.release << "," << d.from.x << "," << d.from.y << "," << d.to.x
             << "," << d.to.y << "\n";
    }
    // Stands for the first StartGame of the plan: 200 frames, or 10 seconds of game time, without
    // a window. It leaves the data folder in the state of a returning player.
    std::vector<std::string> first = {GAME_BINARY, "--data-dir", data.string(), "--network", "lan", "--headless",
                                      "--frame-time", "0.05", "--frames", "200"};
    std::vector<std::string> second = {GAME_BINARY, "--data-dir", data.string(), "--network", "lan", "--verbose",
                                       "--window", "--no-vsync", "--frame-time", "0.05", "--input", input.string(),
                                       "--screenshot", (dir_ / (name + ".png")).string(), "--frames",
                                       std::to_string(frame)};
    const std::string display = server.display(), out = (dir_ / (name + ".txt")).string();
    // The child plays both starts one after the other while the test goes on, so several launches
    // can overlap. Each returned pid has to be handed to Finish.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Both programs inherit this redirection, so their output lands in one file, which Finish
      // shows on failure.
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      // Runs one program to its end and gives its exit code. It needs a fork of its own because
      // execv replaces the calling process, and the child must survive to start the second
      // program.
      auto run = [](std::vector<std::string>& args) {
        std::vector<char*> argv;
        // argv only points into args, so the strings must stay alive and unchanged until execv.
        // The list has to end with a null pointer.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
          ::execv(argv[0], argv.data());
          ::_exit(127);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        // A program ended by a signal has no exit code and counts as 1. One that could not be
        // started gives 127.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
      };
      ::unsetenv("DISPLAY");
      // Without a good first start the window run would show the wrong scene, so it is not tried.
      // The child leaves by _exit, which keeps it from running the exit handlers and flushing the
      // buffers copied from the test process.
      if (run(first) != 0) ::_exit(2);
      ::setenv("DISPLAY", display.c_str(), 1);
      ::_exit(run(second));
    }
    return pid;
  }
  std::string Finish(pid_t pid, const std::string& name) {
    // Stays -1 when the fork failed or the wait fails. That does not read as a normal exit, so the
    // expectation below fails.
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    // Read only after the wait, when the program has finished writing.
    const std::string output = testing_support::ReadBytes(dir_ / (name + ".txt"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << "\n" << output;
    return output;
  }
};

// The share of pixels inside the rectangle (logical pixels from the bottom
// left, shrunk by inset) near the colour.
float Share(const engine::RgbaImage& img, const engine::Rect& r, const engine::Color& c, int inset) {
  const float sx = static_cast<float>(img.width) / kWidth, sy = static_cast<float>(img.height) / kHeight;
  // Turns 0..1 into the nearest byte: 0.25 gives 63.75 + 0.5, cut to 64.
  auto channel = [](float v) { return static_cast<int>(v * 255 + 0.5f); };
  int near = 0, all = 0;
  // Picture rows count from the top, the rectangle from the bottom, hence the flip. With y 100,
  // height 50, inset 8 and an unscaled picture the rows run from 818 up to 852, which is 34 rows,
  // or 50 less the inset twice.
  for (int y = static_cast<int>((kHeight - r.y - r.height + inset) * sy); y < static_cast<int>((kHeight - r.y - inset) * sy); ++y)
    for (int x = static_cast<int>((r.x + inset) * sx); x < static_cast<int>((r.x + r.width - inset) * sx); ++x)
      if (const uint8_t* p = img.At(x, y)) {
        ++all;
        // Every channel must lie within 40 of the wanted byte, so 64 accepts 24 to 104. This
        // leaves room for blending and rounding.
        near += std::abs(p[0] - channel(c.r)) <= 40 && std::abs(p[1] - channel(c.g)) <= 40 &&
                std::abs(p[2] - channel(c.b)) <= 40;
      }
  // No pixel counted, as when the rectangle lies outside the picture, gives 0 instead of a
  // division by zero.
  return all ? static_cast<float>(near) / static_cast<float>(all) : 0.f;
}

TEST_F(MainPageWindowTest, TheMainPageInAWindowOpensItsWindowsAndStartsARun) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  const fs::path program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the window run is skipped";

  // The plan: a first start, then the start the window will play.
  StartGame();
  ASSERT_TRUE(Until([] { return game::GameManager::IsGameStarted(); }, kPerSecond * 30));
  StartGame();
  // The second start stops at the menu. The checks run left to right, and the loading screen must
  // be gone too before the taps begin.
  ASSERT_TRUE(Until([] {
    game::MetaManager* meta = game::MetaManager::Instance();
    return meta && meta->isReady && MainPage() && !game::UILoading::Instance->gameObject().activeSelf();
  }, kPerSecond * 30));
  game::UIContent& page = *MainPage();
  Tap(*page.Widget<game::UIButton>("chapterButton"));
  ASSERT_TRUE(Until([] { return Windows() == 1; }, kPerSecond * 2)) << "the chapter select did not open";
  Tap(*TopWindow()->Widget<game::UIButton>("exitButton"));
  ASSERT_TRUE(Until([] { return Windows() == 0; }, kPerSecond * 2)) << "the chapter select did not close";
  Tap(*page.Widget<game::UIButton>("gameSettingButton"));
  ASSERT_TRUE(Until([] { return Windows() == 1; }, kPerSecond * 2)) << "the settings did not open";
  Tap(*TopWindow()->Widget<game::UIButton>("exitButton"));
  ASSERT_TRUE(Until([] { return Windows() == 0; }, kPerSecond * 2)) << "the settings did not close";
  for (int i = 0; i < 5; ++i) Step();
  // Taken together with the rectangles below, before the start button is tapped, so they describe
  // the very frame whose picture the menu run writes.
  const uint64_t pictureFrame = Frame();
  const engine::Rect start = RectOf(*page.Widget<game::UIButton>("startButton"));
  const engine::Rect chapter = RectOf(*page.Widget<game::UIButton>("chapterButton"));
  const engine::Rect topBar = RectOf(*game::MetaGameUI::Instance()->topBar);
  const engine::Rect energy = RectOf(*game::MetaGameUI::Instance()->topBar->energyText);
  // Its press falls on pictureFrame + 2, so the menu run, given the same script, ends before it
  // and still shows the main page.
  Tap(*page.Widget<game::UIButton>("startButton"));
  ASSERT_TRUE(Until([] { return game::GameManager::IsGameStarted(); }, kPerSecond * 30)) << "no run started";
  const uint64_t runFrame = Frame() + 5;
  DropEngine();

  // The virtual screen is larger than 540 by 960 both ways, so the whole window fits.
  auto server = testing_support::Xvfb::Start(program, "1200x1200x24");
  ASSERT_TRUE(server) << "Xvfb does not start";
  const pid_t menu = Launch(*server, "menu", pictureFrame);
  const pid_t run = Launch(*server, "run", runFrame);
  const std::string menuOut = Finish(menu, "menu");
  const std::string runOut = Finish(run, "run");
  EXPECT_NE(menuOut.find("scene Assets/Scenes/Menu.scene"), std::string::npos) << menuOut;
  EXPECT_NE(runOut.find("scene Assets/Scenes/Level.scene"), std::string::npos) << runOut;

  engine::RgbaImage img;
  std::string error;
  ASSERT_TRUE(engine::DecodePng(testing_support::ReadBytes(dir_ / "menu.png"), img, &error)) << error;
  EXPECT_GT(Share(img, start, {0.3f, 0.7f, 0.4f, 1}, 8), 0.6f) << "the start button";
  EXPECT_GT(Share(img, chapter, {0.25f, 0.45f, 0.8f, 1}, 8), 0.6f) << "the chapter button";
  EXPECT_GT(Share(img, topBar, {0.08f, 0.09f, 0.14f, 1}, 2), 0.3f) << "the top bar";
  const float text = Share(img, energy, {1, 1, 1, 1}, 0);
  EXPECT_GT(text, 0.02f) << "the energy is written";
  EXPECT_LT(text, 0.9f) << "the energy is a text, not a block";
}

// The bar's talent button opens the talent page and its gear button the
// character page; there the chest's item, clicked, opens its detail, whose
// equip button puts it into its slot. Two pictures of the window: the talent
// page, and the character page with the item in its slot.
TEST_F(MainPageWindowTest, TheTalentAndGearPagesOpenAndAClickedItemIsEquippedInItsSlot) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  const fs::path program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the window run is skipped";

  StartGame();
  ASSERT_TRUE(Until([] { return game::GameManager::IsGameStarted(); }, kPerSecond * 30));
  StartGame();
  ASSERT_TRUE(Until([] {
    game::MetaManager* meta = game::MetaManager::Instance();
    return meta && meta->isReady && MainPage() && !game::UILoading::Instance->gameObject().activeSelf();
  }, kPerSecond * 30));
  game::MetaGameUI& shell = *game::MetaGameUI::Instance();
  game::EquipmentInventory& inventory = game::MetaManager::Instance()->inventory;
  Tap(*shell.menu->buttons[3]);
  ASSERT_TRUE(Until([&] { return shell.curPageIndex == 3 && !shell.pages[3]->contents().empty(); }, kPerSecond * 2))
      << "the talent page did not open";
  // A second for the page to finish sliding in, so that the rectangles read next are its resting
  // places.
  for (int i = 0; i < kPerSecond; ++i) Step();
  game::UIContent& talents = *shell.pages[3]->contents().front();
  const engine::Rect upgrade = RectOf(*talents.Widget<game::UIButton>("upgradeButton"));
  const engine::Rect start = RectOf(*MainPage()->Widget<game::UIButton>("startButton"));
  const uint64_t talentFrame = Frame();

  Tap(*shell.menu->buttons[1]);
  // This page has two contents, the character at 0 and the bag at 1. Both must be there before
  // they are indexed below.
  ASSERT_TRUE(Until([&] { return shell.curPageIndex == 1 && shell.pages[1]->contents().size() == 2; }, kPerSecond * 2))
      << "the character page did not open";
  for (int i = 0; i < kPerSecond; ++i) Step();
  auto* character = dynamic_cast<game::UICharacter*>(shell.pages[1]->contents()[0]->contentScript.get());
  auto* bag = dynamic_cast<game::UIInventory*>(shell.pages[1]->contents()[1]->contentScript.get());
  ASSERT_TRUE(character && bag);
  ASSERT_TRUE(bag->itemList.empty()) << "a new player owns nothing";
  Tap(*shell.pages[1]->contents()[1]->Widget<game::UIButton>("getRandomItemButton"));
  ASSERT_TRUE(Until([&] { return bag->equipmentButtons.size() == 1; }, kPerSecond)) << "the chest gave no item";
  // Holds its own share of the item, so its id can still be compared after the item has left the
  // bag.
  const std::shared_ptr<game::ItemData> item = bag->itemList.front();
  Tap(*bag->equipmentButtons.front()->Owner());
  ASSERT_TRUE(Until([] { return Windows() == 1; }, kPerSecond * 2)) << "the item's detail did not open";
  for (int i = 0; i < kPerSecond; ++i) Step();
  Tap(*TopWindow()->Widget<game::UIButton>("equipOrUnequipButton"));
  ASSERT_TRUE(Until([] { return Windows() == 0; }, kPerSecond * 2)) << "the detail did not close";
  int slot = -1;
  // Empty slots hold null and are passed over. The window's picture is checked at the slot found
  // here, so its run must put its item in the same one.
  for (int i = 0; i < game::EquipmentInventory::kSlotCount; ++i)
    if (const auto& held = inventory.equippedItems[static_cast<size_t>(i)]; held && held->id == item->id) slot = i;
  ASSERT_GE(slot, 0) << "the item was not equipped";
  EXPECT_TRUE(bag->itemList.empty()) << "it left the bag";
  for (int i = 0; i < 5; ++i) Step();
  auto slotRect = [&](int i) {
    return RectOf(*character->Owner()->Widget<game::UIButton>("EquippedSlot" + std::to_string(i)));
  };
  // Any slot but the filled one will do, as the player owns a single item: slot 0, or slot 1 when
  // 0 is the filled one.
  const engine::Rect filled = slotRect(slot), empty = slotRect(slot == 0 ? 1 : 0);
  const uint64_t gearFrame = Frame();
  DropEngine();

  auto server = testing_support::Xvfb::Start(program, "1200x1200x24");
  ASSERT_TRUE(server) << "Xvfb does not start";
  // Both runs get the full list of taps. This one ends at talentFrame, before the tap that leaves
  // the talent page.
  const pid_t talentRun = Launch(*server, "talents", talentFrame);
  const pid_t gearRun = Launch(*server, "gear", gearFrame);
  Finish(talentRun, "talents");
  Finish(gearRun, "gear");
  engine::RgbaImage img;
  std::string error;
  ASSERT_TRUE(engine::DecodePng(testing_support::ReadBytes(dir_ / "talents.png"), img, &error)) << error;
  EXPECT_GT(Share(img, upgrade, {0.75f, 0.55f, 0.2f, 1}, 8), 0.5f) << "the talent page's upgrade button";
  EXPECT_LT(Share(img, start, {0.3f, 0.7f, 0.4f, 1}, 8), 0.2f) << "the main page has slid away";

  // An empty slot shows its frame; a filled one the item's tier background.
  const engine::Color frame{0.22f, 0.24f, 0.3f, 1}, itemBg{0.4f, 0.4f, 0.45f, 1};
  ASSERT_TRUE(engine::DecodePng(testing_support::ReadBytes(dir_ / "gear.png"), img, &error)) << error;
  EXPECT_GT(Share(img, empty, frame, 8), 0.4f) << "an empty slot";
  EXPECT_GT(Share(img, filled, itemBg, 8), 0.4f) << "the item in slot " << slot;
  // The two colours are close but distinct under Share's limit of 40: the red bytes are 56 for the
  // frame and 102 for the item, 46 apart, so a plain item pixel does not count as frame.
  EXPECT_LT(Share(img, filled, frame, 8), 0.1f) << "slot " << slot << " is no longer empty";
}

}  // namespace
}  // namespace app_test
