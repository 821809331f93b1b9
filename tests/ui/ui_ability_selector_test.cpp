// The ability choice panel from its template, over a headless level with
// the real player: the reels' travel and timing, the cards becoming
// selectable together, one choice per offer, the badge, the description's
// line breaks, the analytics of a choice; and the buffs of a pick arriving
// half a second of game time later.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "combat/player_controller.h"
#include "core/game_res.h"
#include "run/item_manager.h"
#include "stats/buff.h"
#include "tests/combat/run_fixture.h"
#include "tests/run/ability_fixture.h"
#include "ui/ui_ability_selector.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ui_test {
namespace {

using ability_test::Row;
using ability_test::Spec;
using Item = std::shared_ptr<game::ItemBuffData>;

// Adds the panel, the item manager and a resource table that the tests fill to the run fixture,
// which supplies the engine, the game manager and the player.
struct UIAbilitySelectorTest : combat_test::RunFixture {
  game::GameRes res;
  game::UIAbilitySelector* panel = nullptr;
  game::ItemManager* manager = nullptr;

  // The resource table is registered first, before the panel and the manager exist. The panel
  // starts inactive, so a test opens it through Show.
  UIAbilitySelectorTest() {
    game::GameRes::SetInstance(&res);
    auto* prefab = e.content().Load<engine::GameObject>(game::UIAbilitySelector::kTemplateAddress);
    panel = e.Instantiate(*prefab)->GetComponent<game::UIAbilitySelector>();
    panel->gameObject().SetActive(false);
    game::UIAbilitySelector::SetInstance(panel);
    manager = e.CreateGameObject("ItemManager")->AddComponent<game::ItemManager>();
  }
  // Both statics would outlive the test: the callback may hold references to a test's locals, and
  // the resource pointer leads to a member of this fixture. They are cleared here, before the
  // members are destroyed.
  ~UIAbilitySelectorTest() override {
    game::UIAbilitySelector::OnSelectedCallback = nullptr;
    game::GameRes::SetInstance(nullptr);
  }
  game::UIAbilityItem& Card(size_t i) { return *panel->items.at(i); }
  // Replaces the whole table and has the manager rebuild its items from it. The tests index the
  // returned items in the order of the specs, so items[0] belongs to the first spec.
  std::vector<Item> Offer(std::vector<Spec> specs) {
    res.itemBuffs.clear();
    for (const Spec& s : specs) res.itemBuffs.push_back(Row(s));
    manager->InitData(0);
    return manager->itemInfoClones;
  }
  // Each card's decoys: the two offers after it.
  static std::vector<std::vector<Item>> Decoys(const std::vector<Item>& items) {
    std::vector<std::vector<Item>> noise;
    // The index wraps round: with three offers, card 2 gets items 0 and 1, while with five it gets
    // items 3 and 4. The list has to hold at least one item, as its size is the divisor.
    for (size_t i = 0; i < 3; ++i) noise.push_back({items[(i + 1) % items.size()], items[(i + 2) % items.size()]});
    return noise;
  }
  bool Selectable(size_t i) { return Card(i).canvasGroup->interactable; }
};

// Time scale is 0 while the panel is open, yet the reels must still run. The test therefore adds
// up the frame steps itself instead of reading game time.
TEST_F(UIAbilitySelectorTest, ReelsTravelTheirEntriesAndTheCardsOpenTogetherAfterTheLast) {
  auto items = Offer({{.id = 1, .recommend = 2}, {.id = 2}, {.id = 3}});
  panel->Show(0, {items[0], items[1], items[2]}, Decoys(items));
  EXPECT_TRUE(gm->Paused) << "the run holds while the panel is open";
  EXPECT_EQ(e.time().timeScale, 0);
  ASSERT_TRUE(panel->IsOpen());
  const float h = Card(0).bgImage->rectTransform()->size().y;
  ASSERT_GT(h, 0);
  EXPECT_EQ(Card(0).scrollSpeed, 8);

  const int stops[3] = {6, 9, 15};
  // Minus one means "not yet"; the first frame that meets the condition fills the slot and later
  // frames leave it alone.
  float stoppedAt[3] = {-1, -1, -1};
  float openedAt = -1;
  float t = 0;
  for (int frame = 0; frame < 60 * 4; ++frame) {
    e.Step(combat_test::kDt);
    t += combat_test::kDt;
    for (size_t i = 0; i < 3; ++i)
      if (stoppedAt[i] < 0 && !Card(i).IsScrolling()) stoppedAt[i] = t;
    if (openedAt < 0 && Selectable(0)) {
      openedAt = t;
      EXPECT_TRUE(Selectable(1) && Selectable(2)) << "all cards together";
    }
    if (stoppedAt[2] < 0) {
      EXPECT_FALSE(Card(0).recommend->activeSelf()) << "no badge while reels run";
    }
  }
  // Each reel runs (s - o) / 8 s, o being 0 or 1, then overshoots for 1/16 s.
  for (size_t i = 0; i < 3; ++i) {
    // For the reel with 6 stops this gives 0.8125 or 0.6875 s, for the one with 15 stops 1.9375 or
    // 1.8125 s. The tolerance of 0.02 s is a little more than one frame, since a stop is noticed
    // only at the end of a step.
    const float a = (stops[i] - 0) / 8.f + 1 / 16.f, b = (stops[i] - 1) / 8.f + 1 / 16.f;
    EXPECT_TRUE(std::abs(stoppedAt[i] - a) < 0.02f || std::abs(stoppedAt[i] - b) < 0.02f)
        << "card " << i << " stopped at " << stoppedAt[i];
    EXPECT_NEAR(Card(i).scrollRoot->anchoredPosition.y, -h * stops[i], 0.01f * h) << "the root ends s entries down";
    // Entry 0 is the offer itself. If the root ends 6 entries down, that entry must sit 6 entries
    // up inside it, so the two offsets cancel and the offer shows in the window.
    const float entry0 = Card(i).itemList[0]->rectTransform()->anchoredPosition.y;
    EXPECT_NEAR(entry0 + Card(i).scrollRoot->anchoredPosition.y, 0, 0.01f * h) << "the reel rests on the offer";
  }
  EXPECT_LT(stoppedAt[0], stoppedAt[1]);
  EXPECT_LT(stoppedAt[1], stoppedAt[2]);
  EXPECT_GE(openedAt, stoppedAt[2] - 0.001f) << "selectable only once the last reel stopped";
  EXPECT_TRUE(Card(0).recommend->activeSelf()) << "recommend 2";
  EXPECT_FALSE(Card(1).recommend->activeSelf()) << "recommend 0";
  EXPECT_TRUE(panel->IsOpen());
}

// The presses go to cards 1, 2 and 1 again within one frame. The first one decides, so only id 2
// reaches the callback, and the run resumes at once while the panel is still fading.
TEST_F(UIAbilitySelectorTest, QuickTapsOnTwoCardsCountOnceAndTheRunGoesOn) {
  auto items = Offer({{.id = 1}, {.id = 2}, {.id = 3}, {.id = 4}, {.id = 9}});
  manager->selectedItems = {4, 9};
  std::vector<int32_t> chosen;
  game::UIAbilitySelector::OnSelectedCallback = [&](int32_t id) {
    chosen.push_back(id);
    // Adds the pick to the selected items, so by the end the manager holds 4, 9 and 2. The event's
    // list must still name just 4 and 9.
    manager->selectedItems.push_back(id);
  };
  panel->Show(0, {items[0], items[1], items[2]}, Decoys(items));
  ASSERT_TRUE(StepUntil([&] { return Selectable(2); }, 60 * 4));
  Card(1).gameObject().GetComponent<engine::Button>()->Press();
  Card(2).gameObject().GetComponent<engine::Button>()->Press();
  Card(1).gameObject().GetComponent<engine::Button>()->Press();
  EXPECT_EQ(chosen, (std::vector<int32_t>{2}));
  EXPECT_TRUE(panel->isDone);
  EXPECT_FALSE(gm->Paused);
  EXPECT_EQ(e.time().timeScale, 1);
  ASSERT_TRUE(StepUntil([&] { return !panel->gameObject().activeSelf(); }, 60 * 2)) << "the panel fades out and hides";

  int events = 0;
  for (const auto& r : e.firstAnalytics().records()) {
    if (r.name != "game_battle_ability") continue;
    ++events;
    EXPECT_EQ(r.properties.value("select", std::string()), "2_" + items[1]->GetName());
    EXPECT_EQ(r.properties.value("ability3", std::string()), "3_" + items[2]->GetName());
    // Each entry in the list is followed by a space, including the last, which is why the expected
    // text ends in one.
    EXPECT_EQ(r.properties.value("abilitylist", std::string()),
              "4_" + res.itemBuffs[3]->GetName() + " 9_" + res.itemBuffs[4]->GetName() + " ")
        << "the pick just made is left out";
  }
  EXPECT_EQ(events, 1);
}

// Each pick's event names its own offer only, though the texts of the event
// are written into storage kept from the pick before.
TEST_F(UIAbilitySelectorTest, EachPickEventNamesOnlyItsOwnOffer) {
  engine::LocalizationSource source;
  source.language = "English";
  source.terms = {{"Name_ItemBuff71", "A rather long first ability name"}, {"Name_ItemBuff72", "Two"},
                  {"Name_ItemBuff73", "Third"}, {"Name_ItemBuff74", "Four"}, {"Name_ItemBuff79", "Nine"}};
  e.localization().AddSource(&source);
  auto items = Offer({{.id = 71}, {.id = 72}, {.id = 73}, {.id = 74}, {.id = 79}});
  game::UIAbilitySelector::OnSelectedCallback = [&](int32_t id) { manager->selectedItems.push_back(id); };
  // Waits on the last card of the offer, so offers of two and of three cards both work. It returns
  // after the panel has hidden itself, which lets the next Show start from a closed panel.
  auto pick = [&](std::vector<Item> offer, size_t card) {
    const size_t last = offer.size() - 1;
    panel->Show(0, offer, Decoys(items));
    ASSERT_TRUE(StepUntil([&] { return Selectable(last); }, 60 * 4));
    Card(card).gameObject().GetComponent<engine::Button>()->Press();
    ASSERT_TRUE(StepUntil([&] { return !panel->gameObject().activeSelf(); }, 60 * 2));
  };
  pick({items[0], items[1], items[2]}, 2);
  // The second offer is shorter in every way: its names are shorter than the long one before, and
  // it has no third card. Any text left over from the first event would show up in ability1 or
  // ability3.
  pick({items[3], items[4]}, 0);

  const std::vector<std::vector<std::string>> expected = {
      // select, ability1, ability2, ability3, abilitylist
      {"73_Third", "71_A rather long first ability name", "72_Two", "73_Third", ""},
      {"74_Four", "74_Four", "79_Nine", "", "73_Third "},
  };
  size_t n = 0;
  for (const auto& r : e.firstAnalytics().records()) {
    if (r.name != "game_battle_ability") continue;
    // Stops the test before an unexpected extra event could index past the end of the expected
    // rows.
    ASSERT_LT(n, expected.size());
    const std::vector<std::string>& row = expected[n];
    size_t k = 0;
    // The keys follow the column order of the expected rows. The default "(none)" tells a missing
    // property from one that is present but empty, as ability3 is in the second event.
    for (const char* key : {"select", "ability1", "ability2", "ability3", "abilitylist"})
      EXPECT_EQ(r.properties.value(key, std::string("(none)")), row[k++]) << "pick " << n << ", " << key;
    ++n;
  }
  EXPECT_EQ(n, expected.size());
}

TEST_F(UIAbilitySelectorTest, CardsShowTheirTextsWithLineBreaksAndTheirQuality) {
  engine::LocalizationSource source;
  source.language = "English";
  // The description holds a backslash and an "n" as two characters, as a text table would. The
  // card has to turn the pair into a real line break.
  source.terms = {{"Name_ItemBuff77", "Twin"}, {"Desc_ItemBuff77", "One\\nTwo"}};
  e.localization().AddSource(&source);
  auto items = Offer({{.id = 77, .quality = 2}, {.id = 78}, {.id = 79}});
  panel->Show(0, {items[0], items[1], items[2]}, Decoys(items));
  EXPECT_EQ(Card(0).nameText->text, "Twin");
  EXPECT_EQ(Card(0).descText->text, "One\nTwo");
  EXPECT_EQ(Card(0).bgImage->sprite, Card(0).qualitySprites.at(2));
  EXPECT_EQ(Card(0).qualityText->text, Card(0).qualityTexts.at(2));
  // Entry 0 is the offer and entry 1 the first decoy, here items[1], whose spec sets no quality.
  EXPECT_EQ(Card(0).itemList[1]->sprite, Card(0).qualitySprites.at(0)) << "a decoy's quality on its entry";
  // The source is a local registered by address, so it is taken out before it goes out of scope.
  e.localization().RemoveSource(&source);
}

// Every ability of the shipped table shows a picture on the card and on the
// reel's entries, white so that the picture keeps its own colours; an icon
// sprite that is not among the ability icons lends the plain shape its tint.
TEST_F(UIAbilitySelectorTest, EveryAbilityOfTheTableShowsItsIconsPicture) {
  // New returns an object that the caller owns, hence the unique_ptr.
  std::unique_ptr<game::ExcelSO> table(e.content().Load<game::ExcelSO>("Assets/Data/ItemPool.asset")->New());
  std::vector<Item> rows = table->Get<game::ItemBuffData>(0);
  ASSERT_GE(rows.size(), 3u);
  // Without the reel the card shows its row directly, so the loop can go through the whole table
  // without stepping frames.
  Card(0).useScroll = false;
  std::set<std::string> pictures;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("ability " + std::to_string(rows[i]->id()));
    // The next row serves as the decoy, wrapping round at the end, so the decoy differs from the
    // offer.
    const Item& decoy = rows[(i + 1) % rows.size()];
    const std::vector<Item> decoys{decoy, decoy};
    Card(0).Show(rows[i], 0, &decoys);
    engine::Image& icon = *Card(0).iconImage;
    ASSERT_FALSE(icon.sprite.empty());
    EXPECT_EQ(icon.color, engine::Color::white());
    auto* sprite = e.content().Load<engine::Sprite>(icon.sprite);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(e.content().Exists(sprite->image)) << sprite->image;
    // A set, so icons that share a picture count once.
    pictures.insert(sprite->image);
    ASSERT_GE(Card(0).iconList.size(), 2u);
    EXPECT_FALSE(Card(0).iconList[1]->sprite.empty()) << "the decoy's entry";
  }
  EXPECT_GE(pictures.size(), 5u) << "a few shared pictures, not one for all";

  engine::Sprite plain;
  plain.SetName("NotAnAbilityIcon");
  plain.color = {0.2f, 0.4f, 0.6f, 1};
  // A marker value: finding the sprite empty afterwards proves that Show cleared it and that it
  // was not empty all along.
  Card(0).iconImage->sprite = "stale";
  Card(0).Show(Row({.id = 90, .icon = &plain}), 0, nullptr);
  EXPECT_TRUE(Card(0).iconImage->sprite.empty());
  EXPECT_EQ(Card(0).iconImage->color, plain.color);
}

// Picks through the manager with no panel open. The delay runs on game time: 15 frames before the
// pause and 10 after it make 25, about 0.42 s, and the buff is still out. Ten more make 35, about
// 0.58 s, and the 10 damage has arrived. The 120 paused frames count for nothing.
TEST_F(UIAbilitySelectorTest, APicksBuffsArriveHalfASecondOfGameTimeLaterAndAPauseHoldsThem) {
  auto* attackUp = e.content().Load<game::Buff>("Assets/Data/Buffs/AttackUp.asset");
  Offer({{.id = 1, .buff = attackUp}});
  const int before = player->baseDmg.Value();
  manager->OnLevelUpItemSelected(1);
  Steps(15);  // a quarter second
  EXPECT_EQ(player->baseDmg.Value(), before);
  gm->Pause();
  Steps(120);
  EXPECT_EQ(player->baseDmg.Value(), before) << "paused: the buffs wait";
  gm->UnPause();
  Steps(10);
  EXPECT_EQ(player->baseDmg.Value(), before);
  Steps(10);
  EXPECT_EQ(player->baseDmg.Value(), before + 10);
  manager->OnLevelUpItemSelected(1);
  Steps(40);
  EXPECT_EQ(player->baseDmg.Value(), before + 20) << "a second pick stacks";
  // The counter is kept per item id, so a second pick of id 1 raises it to 2 instead of adding
  // another entry.
  EXPECT_EQ(manager->itemStackCounterDict[1], 2);
}

}  // namespace
}  // namespace ui_test
