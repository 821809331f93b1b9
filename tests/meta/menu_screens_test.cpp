// The menu's screens on the real menu: the main page, the chapter select's
// paged strip, the settings switches, the top bar and the refill window.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/app_setting.h"
#include "core/save_data.h"
#include "meta/meta_config.h"
#include "meta/screens/ui_add_meta_resource.h"
#include "meta/screens/ui_chapter_select.h"
#include "meta/screens/ui_game_setting.h"
#include "meta/screens/ui_main_page.h"
#include "meta/screens/ui_top_bar.h"
#include "tests/meta/menu_fixture.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace meta_test {
namespace {

using game::SaveData;

// Drives windows through the shell as the game does, and reaches into their widgets to read what
// the player would see.
class MenuScreensTest : public MenuFixture {
 protected:
  // The logic of the topmost window once it has opened.
  template <class T>
  T* OpenWindow(const std::string& group, game::DynamicArgs args = {}) {
    // A window opens over later frames, so its arrival is seen by the count growing. The result is
    // null if it does not open in time or if its logic is not a T.
    const size_t before = Shell()->window->windows().size();
    Shell()->OpenWindow(group, args);
    if (!StepUntil([&] { return Shell()->window->windows().size() > before; })) return nullptr;
    return dynamic_cast<T*>(Shell()->window->windows().back()->contentScript.get());
  }
  // Needs at least one open window. The pointer is borrowed and ends with the window.
  static game::UIContent* Top() { return Shell()->window->windows().back().get(); }
  // Null until the page has been filled, so it can serve as the condition of a wait.
  static game::UIContent* MainPage() {
    return Shell()->pages[2]->contents().empty() ? nullptr : Shell()->pages[2]->contents().front().get();
  }
};

TEST_F(MenuScreensTest, TheMainPageShowsTheSelectedChapterAndTheChapterSelectChangesIt) {
  MakeApp();
  // Set before the menu loads, because the start-up picks the selected chapter from the saved
  // progress.
  SaveData::ChapterUnlock(2);
  ASSERT_TRUE(OpenMenu());
  ASSERT_TRUE(StepUntil([] { return MainPage() != nullptr; }));
  game::UIContent* page = MainPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Widget<engine::Text>("chapterTitle")->text, "Chapter 2: Serpent Sea");
  EXPECT_EQ(page->Widget<engine::Text>("energyText")->text, "x 6");
  EXPECT_EQ(page->Widget<engine::Image>("chapterIcon")->sprite, "Assets/Sprites/Icons/Chapter2.asset");

  bool selected = false;
  std::function<void()> onSelect = [&] { selected = true; };
  auto* select = OpenWindow<game::UIChapterSelect>("ChapterSelect", {onSelect});
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->curPageIndex, 1) << "it opens on the selected chapter";
  EXPECT_EQ(select->pages.size(), 2u);
  // Pages count from 0, so this is chapter 1. Choosing it must run the callback, change the
  // selection and close the window.
  select->ToPage(0);
  select->SelectChapter();
  StepFrames(2);
  EXPECT_TRUE(selected);
  EXPECT_EQ(Meta()->curSelectChapterId(), 1);
  EXPECT_TRUE(Shell()->window->windows().empty());
}

TEST_F(MenuScreensTest, TheChapterStripTurnsOnePageAtATimeAndRefusesLockedChapters) {
  // Four chapters that differ only in their id, enough to have unlocked and locked pages and both
  // ends of the strip.
  std::string rows;
  for (int id = 1; id <= 4; ++id)
    rows += std::string(id > 1 ? "," : "") + "[" + std::to_string(id) +
            R"(, "Chapter_1", 1, 1, 1, "Normal", 1, {"asset": "Assets/Sprites/Icons/Chapter1.asset"}, "Assets/Data/Chapters/Chapter1.asset", 5, 1, 1, [], 1, "None", 0])";
  // The cells of a row follow the order of these columns, so a column added here needs a cell in
  // the row text above.
  const std::string table = R"({"type": "table", "sheets": [{"class": "ChapterData", "columns": ["id:Int",
    "referName:String", "costRefer:Int", "enemyLevel:Int", "waveLevelRefer:Int", "type:String", "typedIndex:Int",
    "icon:Object", "configRefer:String", "waveCount:Int", "rewardRefer:Int", "dropRefer:Int", "requirementId:ListInt",
    "openTimeRefer:Int", "limitType:String", "limitCount:Int"], "rows": [)" + rows + R"(]},
    {"class": "CostLut", "columns": ["id:Int", "level:Int", "CostType0:String", "CostNum0:Int"], "rows": [[1, 1, "Energy", 5]]},
    {"class": "RewardLut", "columns": ["id:Int"], "rows": []}, {"class": "DropLut", "columns": ["id:Int"], "rows": []},
    {"class": "OpenTimeLut", "columns": ["id:Int"], "rows": []}]})";
  // The package has to be written before MakeApp, which builds the engine that loads it.
  WriteStartupPackage(startup_test::DefaultConfigFields(), {{"Assets/Data/ChapterPool.asset", table}});
  MakeApp();
  // Chapters 1 and 2 are open, so pages 2 and 3 are the locked ones.
  SaveData::ChapterUnlock(2);
  ASSERT_TRUE(OpenMenu());
  // Makes the strip open on page 0, where the first case below starts.
  Meta()->curSelectChapterId(1);
  auto* select = OpenWindow<game::UIChapterSelect>("ChapterSelect");
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(select->pages.size(), 4u);
  auto* button = Top()->Widget<game::UIButton>("selectButton");
  EXPECT_FALSE(button->isDisabled);
  // A drag in canvas units along x: from, the last step, the release.
  const float k = Top()->GetComponent<engine::RectTransform>()->canvas()->scaleFactor();
  const float w = select->pageWidth;
  // Calls the drag handlers directly with screen positions, hence the factor k on canvas units.
  // Moving left lowers x, so a positive distance goes to the next page. No frame passes between
  // the last step and the release, and the gap between the two is what tells a flick from a slow
  // drag.
  auto drag = [&](float lastStep, float release) {
    const engine::Vector2 press{540 * k, 900 * k};
    engine::PointerEventData d;
    d.pressPosition = d.position = press;
    select->OnBeginDrag(d);
    d.position = {press.x - lastStep * w * k, press.y};
    select->OnDrag(d);
    d.position = {press.x - release * w * k, press.y};
    select->OnEndDrag(d);
  };
  struct Case {
    const char* name;
    float lastStep, release;  // in pages, positive to the left
    int page;
    bool disabled;
  };
  // The cases are a chain: each starts on the page where the one before ended, so their order
  // cannot change. The first and fifth both travel 0.17 of a page, but the first covers 0.02 of it
  // in the final move and stays, while the fifth covers 0.15 and turns. A quarter page is enough
  // even with a final move of only 0.05.
  const std::vector<Case> cases = {
      {"a short slow drag stays", 0.15f, 0.17f, 0, false},
      {"past the first page snaps back", -0.5f, -0.9f, 0, false},
      {"a quarter page turns one", 0.2f, 0.25f, 1, false},
      {"a long drag turns only one", 2.4f, 2.5f, 2, true},
      {"a short fast flick turns one", 0.02f, 0.17f, 3, true},
      {"past the last page snaps back", 0.5f, 0.9f, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drag(c.lastStep, c.release);
    // Gives the strip time to glide to its page before its resting position is compared.
    StepFrames(30);
    EXPECT_EQ(select->curPageIndex, c.page);
    EXPECT_FLOAT_EQ(Top()->Widget<engine::RectTransform>("pageParent")->anchoredPosition.x, -select->GetPagePos(c.page));
    EXPECT_EQ(button->isDisabled, c.disabled);
  }
  // The strip rests on page 3, chapter 4, whose predecessor is not cleared.
  EXPECT_EQ(button->disableReason, "Clear the chapter before it first!");
  // The locked chapter cannot be chosen: the button refuses the tap.
  const engine::Rect r = button->GetComponent<engine::RectTransform>()->ScreenRect();
  // A real tap through the input script, at the centre of the button and due on the next frame, so
  // the button's own refusal is tested and not just its flag.
  engine_->input().script().Tap(engine_->time().frameCount + 1, 0, {r.x + r.width / 2, r.y + r.height / 2});
  StepFrames(5);
  EXPECT_EQ(Meta()->curSelectChapterId(), 1);
  // The window still being open shows that the choice did not go through.
  EXPECT_EQ(Shell()->window->windows().size(), 1u);
}

TEST_F(MenuScreensTest, SettingsStartWithSoundOnAndVibrationOffAndEachToggleIsSaved) {
  MakeApp();
  ASSERT_TRUE(OpenMenu());
  auto* settings = OpenWindow<game::UIGameSetting>("GameSetting");
  ASSERT_NE(settings, nullptr);
  // Looks up the top window on each call, so it also reads the window that is opened again further
  // down.
  auto word = [&](const char* text) { return Top()->Widget<engine::Text>(text)->text; };
  EXPECT_EQ(word("musicText"), "On");
  EXPECT_EQ(word("soundEffectText"), "On");
  EXPECT_EQ(word("vibrationText"), "Off");
  EXPECT_EQ(Top()->Widget<engine::Image>("vibrationSprite")->sprite, "Assets/Sprites/Icons/SwitchOff.asset");
  // Music starts on, so the first toggle stores 0 and the second 1.
  for (int expected : {0, 1}) {
    settings->ChangeMusicEnable();
    EXPECT_EQ(word("musicText"), expected ? "On" : "Off");
    SaveData::ClearStores();  // what is on disk
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(SaveData::GameSetting().GetInt("musicEnable", -1), expected);
  }
  settings->ChangeVibrationEnable();
  settings->Close();
  StepFrames(2);
  // Opening the window again keeps what the player chose.
  ASSERT_NE(OpenWindow<game::UIGameSetting>("GameSetting"), nullptr);
  EXPECT_EQ(word("vibrationText"), "On");
  // A switch without a stored value reads as off instead of failing.
  EXPECT_EQ(game::UIGameSetting::GetPropStr("noSuchSwitch"), "Off");
}

TEST_F(MenuScreensTest, TheTopBarCountsDownToTheNextEnergyPoint) {
  struct Case {
    float seconds;
    const char* text;
  };
  // Fractions are cut off: 719.5 becomes 719 seconds, which is 11 * 60 + 59. A time already past
  // reads zero, and infinity, which means no check is scheduled yet, reads the full period of 720
  // seconds.
  for (const Case& c : std::vector<Case>{{719.5f, "11:59"}, {65, "01:05"}, {5, "00:05"}, {-3, "00:00"},
                                         {std::numeric_limits<float>::infinity(), "12:00"}})
    EXPECT_EQ(game::UITopBar::TimerText(c.seconds, 720), c.text) << c.seconds;
  // With a longer period the text still follows the seconds left: 700 is 11 * 60 + 40.
  EXPECT_EQ(game::UITopBar::TimerText(700, 3600), "11:40");
  EXPECT_EQ(game::UITopBar::TimerText(3599, 3600), "59:59");

  for (bool ads : {true, false}) {
    SCOPED_TRACE(ads ? "ads on" : "ads off");
    // A folder for each round keeps the saves of the first out of the second.
    MakeApp(ads ? "on" : "off");
    // The setting exists only once the application has been made, and must be changed before the
    // menu builds its top bar.
    game::AppManager::Instance()->setting->useAds = ads;
    SetDate("");  // no network time: the warning shows and the countdown reads a full period
    SaveData::energyLeft(5);
    SaveData::currencyLeft(123);
    ASSERT_TRUE(OpenMenu());
    StepFrames(3);
    game::UITopBar& bar = *Shell()->topBar;
    EXPECT_EQ(bar.energyText->text, "5/20");
    EXPECT_EQ(bar.coinText->text, "123");
    EXPECT_EQ(bar.energyTimer->text, "12:00");
    EXPECT_TRUE(bar.energyTimeWarning->activeSelf());
    // Without ads there is no way to refill, so both buttons are disabled and their plus icons
    // hidden.
    EXPECT_EQ(bar.energyButton->isDisabled, !ads);
    EXPECT_EQ(bar.coinButton->isDisabled, !ads);
    for (auto& plus : bar.plusIcon) EXPECT_EQ(plus->activeSelf(), ads);
  }
}

TEST_F(MenuScreensTest, AWatchedAdRefillsEnergyOncePerCounterAndFliesItsIconsToTheTopBar) {
  MakeApp();
  SaveData::energyLeft(3);
  ASSERT_TRUE(OpenMenu());
  ASSERT_TRUE(UntilEnergyChecked());
  // Set again so that the sums below start from 3, whatever the energy check did to the value.
  SaveData::energyLeft(3);
  auto* refill = OpenWindow<game::UIAddMetaResource>("AddMetaResource", {std::string("Energy")});
  ASSERT_NE(refill, nullptr);
  // Kept because the widgets are read while the icons fly. It must not be used once the window has
  // closed.
  game::UIContent* window = Top();
  // The network time starts a new day: the day's counters are filled.
  ASSERT_TRUE(StepUntil([] { return SaveData::UserInfo().GetInt("AdsEnergyRefreshLeft", 0) == 4; }));
  EXPECT_EQ(SaveData::UserInfo().GetInt("AdsCoinRefreshLeft", 0), 2);
  EXPECT_EQ(window->Widget<engine::Text>("numText")->text, "x16");
  EXPECT_FALSE(window->Widget<game::UIButton>("watchButton")->isDisabled);
  // Drops the events of the start-up, so that the single change counted below is the one from the
  // ad.
  engine_->firstAnalytics().ClearRecords();
  // Reports a finished ad without showing one. Energy goes from 3 to 3 + 16 = 19 and the day's
  // counter from 4 to 3, and that new count is the one named in the event.
  refill->AdsSuccess("reward", 1);
  EXPECT_EQ(SaveData::energyLeft(), 19);
  EXPECT_EQ(SaveData::UserInfo().GetInt("AdsEnergyRefreshLeft", 0), 3);
  ASSERT_EQ(ItemChanges().size(), 1u);
  EXPECT_EQ(ItemChanges()[0]["change"], 16);
  EXPECT_EQ(ItemChanges()[0]["reason"], 1001);
  EXPECT_EQ(ItemChanges()[0]["subreason"], "adsleft_3");
  // Stops partway through the animation, while the icons are still there to be counted.
  StepFrames(20);
  int flying = 0;
  // A match at position 0 makes this a prefix test, so numbered or copied icon names count too.
  // Inactive icons are left out.
  for (engine::Transform* t : window->Widget<engine::CanvasGroup>("body")->transform().children())
    if (t->gameObject().name().rfind("EnergyIcon", 0) == 0 && t->gameObject().activeSelf()) ++flying;
  EXPECT_GT(flying, 0);
  // Long enough for the flight to end. The window is gone after this, so only the shell and the
  // store are checked.
  StepFrames(60 * 2);
  EXPECT_TRUE(Shell()->window->windows().empty()) << "the window closes after the animation";
  EXPECT_EQ(Shell()->topBar->energyText->text, "19/20");
  // Read again from disk, to show that the refill was saved and not just displayed.
  SaveData::ClearStores();
  EXPECT_EQ(SaveData::energyLeft(), 19);
}

}  // namespace
}  // namespace meta_test
