// The game as a returning player meets it: the first start goes straight
// into chapter 1; the next start on the same data folder opens the menu's
// main page. Its start button starts chapter 1 for the chapter's energy; the
// run ends in a death, and the game-over panel's home button brings the
// player back to the main page with the run's coins and experience counted.
// A talent levelled on the talent page and a weapon equipped in the menu
// reach the next run's player.
#include <gtest/gtest.h>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/app_manager.h"
#include "core/save_data.h"
#include "meta/meta_manager.h"
#include "meta/screens/ui_character.h"
#include "meta/screens/ui_inventory.h"
#include "stats/buff_controller.h"
#include "ui/menu/ui_menu.h"
#include "tests/app/real_game.h"
#include "meta/screens/ui_top_bar.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"
#include "ui/ui_game_over.h"
#include "ui/ui_loading.h"
#include "ui/ui_revive.h"

namespace app_test {
namespace {

// Two end-to-end tests that carry state from the menu into a run, one of them back again as well.
// Each takes its baselines while the menu is up, drives the screens mostly with scripted taps, and
// checks later values as baseline plus expected change, so no balance figures are fixed here.
// Scenes and pages need frames to appear, so a StepUntil wait has to come before the widgets it
// makes available are used.
constexpr const char* kMenuScene = "Assets/Scenes/Menu.scene";

struct MenuGameTest : RealGameFixture {
  static bool Shown(const engine::Component* panel) { return panel && panel->gameObject().activeInHierarchy(); }
  // Null until the third page (index 2) has its first content, so AtMainPage can poll this while
  // the menu is still being built.
  static game::UIContent* MainPage() {
    game::MetaGameUI* shell = game::MetaGameUI::Instance();
    if (!shell || shell->pages.size() < 3 || !shell->pages[2] || shell->pages[2]->contents().empty()) return nullptr;
    return shell->pages[2]->contents().front().get();
  }
  // The main page is up: the menu's start-up has ended and the loading
  // screen is gone.
  bool AtMainPage() const {
    game::MetaManager* meta = game::MetaManager::Instance();
    // A missing loading screen counts as gone; only one that exists and is still active holds the
    // wait back.
    return engine_->activeScene().name == kMenuScene && meta && meta->isReady && MainPage() &&
           !(game::UILoading::Instance && game::UILoading::Instance->gameObject().activeSelf());
  }
  // Works out the point from where the component is now, so it must already be laid out and have a
  // RectTransform. A rect at x 100 and 80 wide is tapped at x 140. The tap is queued for the next
  // frame, and the three steps let it play out before the caller checks anything.
  void TapMiddleOf(const engine::Component& c) {
    const engine::Rect r = c.GetComponent<engine::RectTransform>()->ScreenRect();
    engine_->input().script().Tap(engine_->time().frameCount + 1, 0, {r.x + r.width / 2, r.y + r.height / 2});
    StepFrames(3);
  }
};

TEST_F(MenuGameTest, TheSecondStartOpensTheMainPageWhoseStartButtonPlaysARunThatComesBackWithItsRewards) {
  StartGame();
  ASSERT_TRUE(StepUntilRunStarted()) << "the first start goes into chapter 1";
  // StartGame drops the first engine, so only what that start left on disk can make this one
  // differ.
  StartGame();  // the same data folder
  ASSERT_TRUE(StepUntil([&] { return AtMainPage(); }, 20)) << "the second start opens the main page";
  // Read before the start button is tapped, since that tap already spends energy.
  const int energy = game::SaveData::energyLeft(), coins = game::SaveData::currencyLeft();
  const int exp = game::SaveData::exp(), level = game::SaveData::level();
  game::MetaManager* meta = game::MetaManager::Instance();
  ASSERT_EQ(meta->curSelectChapterId(), 1);
  const int cost = game::MetaManager::EnergyCost(*meta->FindChapter(1));
  // With a cost of zero the energy checks below would pass even if nothing were spent.
  ASSERT_GT(cost, 0);
  EXPECT_EQ(MainPage()->Widget<engine::Text>("energyText")->text, "x " + std::to_string(cost));

  TapMiddleOf(*MainPage()->Widget<game::UIButton>("startButton"));
  EXPECT_EQ(game::SaveData::energyLeft(), energy - cost) << "spent as the run starts";
  ASSERT_TRUE(StepUntilRunStarted()) << "the start button starts the run";
  EXPECT_EQ(game::RuntimeData::Instance()->currChapterId(), 1);
  ASSERT_TRUE(TapThroughTheStory());

  Game()->Player->GetHealth()->Die(nullptr, nullptr);
  // Either panel may follow the death, so this result is not asserted. A revive offer is declined,
  // and the wait after it requires the game-over panel in both cases.
  StepUntil([] { return Shown(game::UIRevive::Instance()) || Shown(game::UIGameOver::Instance()); }, 5);
  if (Shown(game::UIRevive::Instance())) game::UIRevive::Instance()->closeReviveButton->Press();
  ASSERT_TRUE(StepUntil([] { return Shown(game::UIGameOver::Instance()); }, 5));
  game::UIGameOver& panel = *game::UIGameOver::Instance();
  // The home button does nothing until the panel's reveal has ended, so pressing it earlier would
  // leave the run on screen.
  ASSERT_TRUE(StepUntil([&] { return panel.IsRevealed(); }, 20));
  // A copy, because the home button leaves the level scene and the panel should not be read after
  // that.
  const game::GameOverInfo info = panel.info;
  panel.homeButton->Press();

  ASSERT_TRUE(StepUntil([&] { return AtMainPage(); }, 20)) << "the run comes back to the main page";
  EXPECT_EQ(game::SaveData::currencyLeft(), coins + info.coinReward);
  // The plain sum holds only while the level stays the same: 10 experience plus a reward of 15
  // must read 25, but after a level-up only the higher level is checked.
  EXPECT_EQ(game::SaveData::level() > level || game::SaveData::exp() == exp + info.expReward, true);
  EXPECT_EQ(game::SaveData::energyLeft(), energy - cost);
  game::MetaGameUI::RefreshTopBar();
  EXPECT_EQ(game::MetaGameUI::Instance()->topBar->coinText->text, std::to_string(coins + info.coinReward));
}

TEST_F(MenuGameTest, ATalentLevelledAndAWeaponEquippedInTheMenuReachTheRunsPlayer) {
  StartGame();
  ASSERT_TRUE(StepUntilRunStarted());
  StartGame();
  ASSERT_TRUE(StepUntil([&] { return AtMainPage(); }, 20));
  game::MetaManager* meta = game::MetaManager::Instance();
  game::MetaGameUI* shell = game::MetaGameUI::Instance();
  // Compares addresses: the screens must work on this manager's own objects, or the changes made
  // by tapping would not show in the meta fields read below.
  ASSERT_EQ(game::MetaScreenLinks::Current().talents, &meta->talents) << "the screens reach the menu's rules";
  ASSERT_EQ(game::MetaScreenLinks::Current().inventory, &meta->inventory);
  ASSERT_NE(game::MetaScreenLinks::Current().art, nullptr);

  meta->ChangeResource(game::PlayerItemType::Coin, 100000, game::PlayerItemChangeReason::GMCmd, "test");
  shell->RefreshRedDot();
  EXPECT_TRUE(shell->redDotObj[3]->activeSelf()) << "the talent button shows that an upgrade can be bought";
  TapMiddleOf(*shell->menu->buttons[3]);
  // Waits for the content as well as the index, because front() below needs a page that is not
  // empty.
  ASSERT_TRUE(StepUntil([&] { return shell->curPageIndex == 3 && !shell->pages[3]->contents().empty(); }, 5))
      << "the bar's talent button opens the talent page";
  game::UIContent* talentPage = shell->pages[3]->contents().front().get();
  StepFrames(20);
  TapMiddleOf(*talentPage->Widget<game::UIButton>("upgradeButton"));
  ASSERT_EQ(game::SaveData::UserInfo().GetInt(game::TalentRules::kTalentLevelKey, 0), 1) << "one upgrade bought";
  std::shared_ptr<game::TalentDetail> raised;
  // The test does not presume which talent the upgrade raises. Exactly one level was bought, so
  // the one talent above level 0 is the one raised.
  for (const auto& t : meta->talents.talentDetails)
    if (t->level > 0) raised = t;
  ASSERT_NE(raised, nullptr);
  const std::string talentColumn = raised->statusName();
  const int growth = meta->talents.GetStatusTalentGrowth(talentColumn);
  ASSERT_GT(growth, 0);
  ASSERT_TRUE(StepUntil([&] { return !shell->window->windows().empty(); }, 10)) << "the upgrade's result shows";
  shell->CloseAllWindows();
  StepFrames(5);  // the closed windows go at the end of a frame

  // A level-3 sword in the bag, equipped on the gear page: its cell opens
  // the item's detail, whose button equips it.
  game::EquipmentInventory& inventory = meta->inventory;
  // Goes straight into the inventory data before the gear page opens, and the page must then list
  // it as its single cell.
  inventory.inventoryData.items.push_back(std::make_shared<game::ItemData>(game::ItemData{1001, 3, -1}));
  ASSERT_TRUE(inventory.SaveInventory());
  TapMiddleOf(*shell->menu->buttons[1]);
  ASSERT_TRUE(StepUntil([&] { return shell->curPageIndex == 1 && shell->pages[1]->contents().size() == 2; }, 5))
      << "the bar's gear button opens the character page";
  StepFrames(20);
  auto* bag = dynamic_cast<game::UIInventory*>(shell->pages[1]->contents()[1]->contentScript.get());
  ASSERT_NE(bag, nullptr);
  ASSERT_EQ(bag->equipmentButtons.size(), 1u) << "the sword is in the bag";
  TapMiddleOf(*bag->equipmentButtons.front()->Owner());
  ASSERT_TRUE(StepUntil([&] { return shell->window->windows().size() == 1; }, 5)) << "the sword's detail opens";
  StepFrames(10);
  TapMiddleOf(*shell->window->windows().back()->Widget<game::UIButton>("equipOrUnequipButton"));
  ASSERT_TRUE(StepUntil([&] { return shell->window->windows().empty(); }, 5)) << "equipping closes the detail";
  ASSERT_NE(inventory.equippedItems[0], nullptr);
  EXPECT_EQ(inventory.equippedItems[0]->id, 1001) << "the sword is in the weapon slot";
  EXPECT_TRUE(bag->itemList.empty());
  const std::map<std::string, int> equipped = inventory.EquippedStatusValues();
  // A missing key counts as 0 and fails here, which lets the later at("baseDmg") calls rely on the
  // key being present.
  ASSERT_GT(equipped.count("baseDmg") ? equipped.at("baseDmg") : 0, 0) << "the sword raises the base damage";

  // Copied by value, since the expected stats are worked out from it after the menu scene has been
  // left.
  const game::CharacterData row = *meta->characters.front();
  shell->ToPage(2);
  StepFrames(20);
  TapMiddleOf(*MainPage()->Widget<game::UIButton>("startButton"));
  ASSERT_TRUE(StepUntilRunStarted());
  ASSERT_TRUE(TapThroughTheStory());
  game::PlayerController& player = *Game()->Player;
  auto base = [&](const std::string& column) -> int {
    // A stat that is not found gives -1, so it shows up as a failed comparison instead of a null
    // dereference.
    auto* stat = player.buffController->FindStat<game::StatIntVar>(column);
    return stat ? stat->BaseValue() : -1;
  };
  auto rowValue = [&](const std::string& column) { return row.variables().Get(column).AsInt(); };
  // Talent and sword may raise the same stat. With a row value of 10, growth 2 and sword 5, a
  // baseDmg talent must give 17; any other talent leaves the sword out of its own sum.
  const int talentExtra = talentColumn == "baseDmg" ? equipped.at("baseDmg") : 0;
  EXPECT_EQ(base(talentColumn), rowValue(talentColumn) + growth + talentExtra) << talentColumn;
  // For a baseDmg talent the check above already covers the sword, and this sum would fall short
  // by the talent's growth.
  if (talentColumn != "baseDmg") {
    EXPECT_EQ(base("baseDmg"), rowValue("baseDmg") + equipped.at("baseDmg")) << "the sword's damage";
  }
}

}  // namespace
}  // namespace app_test
