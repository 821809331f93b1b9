// The boss ability panel from its template and the owned-ability panel,
// over a headless level with the real player: the next button comes with
// the end of the card's reel, one choice only, the end event half a second
// later; the owned cards follow the pick order as far as there are cards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_res.h"
#include "run/item_manager.h"
#include "tests/combat/run_fixture.h"
#include "tests/run/ability_fixture.h"
#include "ui/ui_boss_ability.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ui_test {
namespace {

using ability_test::Row;
using ability_test::Spec;

// Puts six ability rows and an item manager behind two panels: the boss choice, run from its real
// template, and the list of owned abilities, built by hand. The manager opens the first panel and
// records the pick; the second reads the manager's pick order. The resource instance and its rows
// are set before the manager's data is initialised. The instance points at a member of this
// fixture, so the destructor clears it, and the static callback too, before that member is gone.
struct UIBossAbilityTest : combat_test::RunFixture {
  game::GameRes res;
  game::ItemManager* manager = nullptr;

  UIBossAbilityTest() {
    game::GameRes::SetInstance(&res);
    for (int id = 1; id <= 6; ++id) res.itemBuffs.push_back(Row({.id = id, .owner = id == 5 ? 1005 : 0}));
    manager = e.CreateGameObject("ItemManager")->AddComponent<game::ItemManager>();
    manager->InitData(0);
  }
  ~UIBossAbilityTest() override {
    game::UIBossAbility::OnSelectedCallback = nullptr;
    game::GameRes::SetInstance(nullptr);
  }
};

TEST_F(UIBossAbilityTest, TheNextButtonComesWithTheReelsEndAndTakesTheAbilityOnce) {
  auto* prefab = e.content().Load<engine::GameObject>(game::UIBossAbility::kTemplateAddress);
  game::UIBossAbility* panel = e.Instantiate(*prefab)->GetComponent<game::UIBossAbility>();
  // Switched off first, so that the check after ShowBossAbility proves that the manager opened the
  // panel.
  panel->gameObject().SetActive(false);
  game::UIBossAbility::SetInstance(panel);
  int ends = 0;
  auto sub = e.events().Subscribe<>(game::UIBossAbility::kEndEvent, [&] { ++ends; });

  manager->ShowBossAbility();
  ASSERT_TRUE(panel->gameObject().activeSelf());
  EXPECT_EQ(panel->itemBuffInfo->id(), 1) << "no living mini boss: ability 1";
  ASSERT_EQ(panel->noiseItemGroup.size(), 2u);
  EXPECT_EQ(panel->noiseItemGroup[0]->id(), 2);
  EXPECT_EQ(panel->noiseItemGroup[1]->id(), 3);
  engine::GameObject& next = panel->nextButton->gameObject();
  EXPECT_FALSE(next.activeSelf());
  game::UIAbilityItem& card = *panel->item;
  ASSERT_TRUE(StepUntil([&] { return card.IsScrolling(); }, 60 * 2)) << "the animation shows the card";
  // Each frame of the reel is checked. After the loop no further step is made, so the button must
  // appear in the same frame in which the reel ends.
  while (card.scrollSequence.IsActive()) {
    EXPECT_FALSE(next.activeSelf()) << "not before the reel has ended";
    Steps(1);
  }
  EXPECT_TRUE(next.activeSelf());

  next.GetComponent<engine::Button>()->Press();
  // The second press comes before any frame has passed, while the panel is still open; it must not
  // add a second pick.
  next.GetComponent<engine::Button>()->Press();
  EXPECT_TRUE(panel->isDone);
  EXPECT_EQ(manager->selectedItems, (std::vector<int32_t>{1})) << "one pick for two presses";
  EXPECT_TRUE(manager->itemStackCounterDict.empty()) << "a boss pick stacks nothing";
  // 20 frames are 0.33 s, before the end event's half second; 20 more make 0.67 s, past it.
  Steps(20);
  EXPECT_EQ(ends, 0);
  Steps(20);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(panel->gameObject().activeSelf());
}

TEST_F(UIBossAbilityTest, TheOwnedAbilityCardsFollowThePickOrderAsFarAsThereAreCards) {
  engine::GameObject* root = e.CreateGameObject("Owned");
  root->SetActive(false);
  auto* owned = root->AddComponent<game::UIExistAbility>();
  for (int i = 0; i < 4; ++i) {
    engine::GameObject* c = e.CreateGameObject("Card", &root->transform());
    auto* card = c->AddComponent<game::UIAbilityItem>();
    engine::GameObject* label = e.CreateGameObject("Name", &c->transform());
    card->nameText = label->AddComponent<engine::Text>();
    owned->items.push_back(card);
  }
  // Gathers the ids of the visible cards in card order, so one comparison checks the order, the
  // values and how many are shown.
  auto ids = [&] {
    std::vector<int32_t> shown;
    for (auto& card : owned->items)
      if (card->gameObject().activeSelf()) shown.push_back(card->itemId);
    return shown;
  };
  // Out of numeric order on purpose of the check: sorted cards would give 2, 4. The two cards left
  // over must be hidden.
  manager->selectedItems = {4, 2};
  owned->Show();
  EXPECT_EQ(ids(), (std::vector<int32_t>{4, 2}));
  EXPECT_FALSE(owned->items[0]->useScroll) << "no reels here";
  owned->gameObject().SetActive(false);
  manager->OnBossAbilitySelected(5);
  // The picks are now 4, 2, 5, 6, 1. The four cards take the first four, and the last pick is
  // dropped.
  manager->selectedItems.insert(manager->selectedItems.end(), {6, 1});
  owned->Show();
  EXPECT_EQ(ids(), (std::vector<int32_t>{4, 2, 5, 6})) << "the boss pick at its place; four cards";
}

}  // namespace
}  // namespace ui_test
