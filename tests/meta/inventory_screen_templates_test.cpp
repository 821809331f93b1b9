// The screens through their shipped templates: every named value resolves,
// and a round of equipping, sorting and opening the chest redraws the page.
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/save_data.h"
#include "core/user_data.h"
#include "engine/ui.h"
#include "inventory_test_fixture.h"
#include "meta/screens/ui_character.h"
#include "meta/screens/ui_inventory.h"
#include "meta/screens/ui_item_detail.h"
#include "meta/screens/ui_talent_tree.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"
#include "ui/ui_message.h"

namespace game {
namespace {

// A page that hosts contents in order, as the menu's pages do.
class TestPage : public engine::Component, public IUIContainer {
  ENGINE_CLASS(TestPage, engine::Component)

 public:
  // Set by the fixture to the canvas's own RectTransform.
  engine::RectTransform* rect = nullptr;
  // Contents are entered and listed in this order. The pointers are borrowed, and tests assign
  // them before entering the page.
  std::vector<UIContent*> contents;
  engine::RectTransform* Rect() const override { return rect; }
  // Built anew on each call, so it follows changes to contents. The raw pointers it returns stay
  // owned by each content's contentScript.
  std::vector<IUIContent*> contentList() const override {
    std::vector<IUIContent*> out;
    for (auto* c : contents) out.push_back(c->contentScript.get());
    return out;
  }
  void OnEnter(const std::string&, const DynamicArgs& objects) override {
    // The name is ignored; every content receives the same arguments.
    for (auto* c : contents) c->OnEnter(objects);
  }
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}
};
ENGINE_DEFINE_CLASS(TestPage, "InventoryTestPage") {}

// Mounts the game's data directory and publishes the inventory, talents and art through
// MetaScreenLinks::Current(), which is how the screens reach them. The links point at members of
// this fixture, so they hold good only while the test object lives. Tests fill the save data
// first, then load a screen and enter it.
class ScreenTemplatesTest : public meta_test::MetaFixture {
 protected:
  void SetUp() override {
    MetaFixture::SetUp();
    engine_->SetScreenSize(1080, 1920);
    engine_->content().MountAll(GAME_DATA_DIR);
    inventory.Load(engine_->content().Load<ExcelSO>(EquipmentInventory::kPoolAddress)->New());
    talents.Load(engine_->content().Load<ExcelSO>("Assets/Data/TalentTree.asset")->New());
    // Talents draw from the engine's generator, so the engine must outlive their use of it.
    talents.random = &engine_->random();
    art = engine_->content().Load<MetaScreenArt>(MetaScreenArt::kAddress);
    MetaScreenLinks& links = MetaScreenLinks::Current();
    links.inventory = &inventory;
    links.talents = &talents;
    links.art = art;
    canvas = engine_->CreateGameObject("Canvas");
    canvas->AddComponent<engine::Canvas>()->referenceResolution = {1080, 1920};
    page = canvas->AddComponent<TestPage>();
    page->rect = canvas->AddComponent<engine::RectTransform>();
  }
  // Instantiates the named prefab under the canvas and calls OnLoad, but leaves OnEnter to the
  // caller, who may still have data to prepare. The prefab must exist, as it is dereferenced at
  // once. The owner may be null, as for the item detail.
  UIContent* Load(const std::string& name, IUIContainer* owner) {
    auto* prefab = engine_->content().Load<engine::GameObject>("Assets/Prefabs/MetaGame/" + name + ".prefab");
    auto* content = engine_->Instantiate(*prefab, &canvas->transform())->GetComponent<UIContent>();
    content->OnLoad(owner);
    return content;
  }
  // Gives the script behind a content as its concrete type, or null when the script is of another
  // type.
  template <class T>
  T* Logic(UIContent* content) {
    return dynamic_cast<T*>(content->contentScript.get());
  }
  engine::Text* TextOf(UIContent* content, const char* name) { return content->Widget<engine::Text>(name); }

  EquipmentInventory inventory;
  TalentRules talents;
  MetaScreenArt* art = nullptr;
  engine::GameObject* canvas = nullptr;
  TestPage* page = nullptr;
};

TEST_F(ScreenTemplatesTest, CharacterPageEquipsSortsAndOpensTheChest) {
  InventoryData data;
  // Each triple is id, level and slot; slot -1 means the item is not equipped.
  for (auto [id, lvl, slot] : std::vector<std::array<int, 3>>{{1001, 3, 0}, {2002, 1, -1}, {1003, 2, -1}})
    data.items.push_back(std::make_shared<ItemData>(ItemData{id, lvl, slot}));
  // The test never calls LoadInventory itself, so entering the page has to pick up this saved
  // JSON.
  SaveData::Inventory().SetObject("Inventory", data.ToJson());
  UIContent* character = Load("Character", page);
  UIContent* list = Load("Inventory", page);
  page->contents = {character, list};
  page->OnEnter("", {});
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_EQ(log->Count(engine::LogLevel::Error), 0u) << log->Texts(engine::LogLevel::Error).front();

  auto* slots = Logic<UICharacter>(character);
  auto* grid = Logic<UIInventory>(list);
  ASSERT_NE(slots->equipmentButtons[0], nullptr);
  EXPECT_EQ(slots->equipmentButtons[0]->curItemData->id, 1001);
  // An empty slot still has its button, only without item data.
  EXPECT_EQ(slots->equipmentButtons[1]->curItemData, nullptr);
  // Tier 3 weapon first, then the tier 2 armour.
  ASSERT_EQ(grid->equipmentButtons.size(), 2u);
  EXPECT_EQ(grid->equipmentButtons[0]->curItemData->id, 1003);
  EXPECT_EQ(TextOf(list, "sortText")->text, "By tier");

  // The detail's equip of the tier 3 weapon swaps it into slot 0.
  grid->EquipItem(0);
  EXPECT_EQ(slots->equipmentButtons[0]->curItemData->id, 1003);
  // The count stays at two: 1003 left the list for the slot and 1001 came back from it.
  ASSERT_EQ(grid->itemList.size(), 2u);
  EXPECT_EQ(grid->itemList[0]->id, 2002);  // tier 2 armour before the tier 1 weapon
  grid->ChangeSorting();
  EXPECT_EQ(TextOf(list, "sortText")->text, "By type");
  EXPECT_EQ(grid->itemList[0]->id, 1001);  // weapons first

  grid->OpenChest();
  // The chest adds one item to the two already listed.
  EXPECT_EQ(grid->equipmentButtons.size(), 3u);
  float gridHeight = list->Widget<engine::RectTransform>("itemGrid")->size().y;
  // The content's height follows the grid, with a fixed 160 on top, so a grid that gains a row
  // makes the content taller too.
  EXPECT_FLOAT_EQ(list->GetComponent<engine::RectTransform>()->size().y, gridHeight + 160);
  EXPECT_EQ(log->Count(engine::LogLevel::Error), 0u);
}

TEST_F(ScreenTemplatesTest, ItemDetailFillsTheWindowAndRunsItsButtons) {
  Terms({});
  InventoryData data;
  data.items.push_back(std::make_shared<ItemData>(ItemData{1001, 1, 0}));
  SaveData::Inventory().SetObject("Inventory", data.ToJson());
  // Loaded by hand here, because the detail is handed an equipped item that must exist before
  // OnEnter.
  inventory.LoadInventory();
  // With an argument currencyLeft sets the balance; without one it reads it.
  SaveData::currencyLeft(1000);
  SaveData::UserInfo().SetInt("EquipScroll", 5);
  int unequips = 0;
  UIContent* detail = Load("ItemDetail", nullptr);
  // The arguments go by position: the item, whether it is equipped, and the action of the equip
  // button. std::any keeps the exact type it is given, so the lambda is wrapped in
  // std::function<void()> rather than stored as its own closure type.
  detail->OnEnter({std::any(inventory.equippedItems[0]), std::any(true),
                   std::any(std::function<void()>([&] { ++unequips; }))});
  ASSERT_EQ(log->Count(engine::LogLevel::Error), 0u) << log->Texts(engine::LogLevel::Error).front();
  EXPECT_EQ(TextOf(detail, "equipText")->text, "Unequip");
  EXPECT_EQ(TextOf(detail, "levelText")->text, "Lv.1/10");
  EXPECT_NE(TextOf(detail, "title")->text.find("Iron Sword"), std::string::npos);
  EXPECT_NE(TextOf(detail, "PropText")->text.find("Attack +7"), std::string::npos);
  EXPECT_TRUE(detail->Widget<engine::Text>("lockedPropText")->gameObject().activeSelf());
  // Calls the button's callback directly, so neither pointer input nor a frame is needed.
  detail->Widget<UIButton>("equipOrUnequipButton")->callback();
  EXPECT_EQ(unequips, 1);

  // The level-up button buys the next level and shows it.
  detail->Widget<UIButton>("leveUpButton")->callback();
  EXPECT_EQ(TextOf(detail, "levelText")->text, "Lv.2/10");
  // The step from level 1 costs 100 coins: 1000 - 100 = 900.
  EXPECT_EQ(SaveData::currencyLeft(), 900);
  // The inventory's own item has gone up a level, not just the text in the window.
  EXPECT_EQ(inventory.equippedItems[0]->lvl, 2);
}

TEST_F(ScreenTemplatesTest, TalentPageDrawsTilesAndBuysAnUpgrade) {
  SaveData::currencyLeft(500);
  UIContent* tree = Load("TalentTree", page);
  page->contents = {tree};
  tree->OnEnter({});
  ASSERT_EQ(log->Count(engine::LogLevel::Error), 0u) << log->Texts(engine::LogLevel::Error).front();
  auto* logic = Logic<UITalentTree>(tree);
  ASSERT_EQ(logic->talentButtonScripts.size(), talents.talentDetails.size());
  EXPECT_EQ(TextOf(tree, "counterText")->text, "Talent upgrades: 0");
  EXPECT_EQ(TextOf(tree, "costText")->text, "x 50");
  // The dot shows because 500 coins cover the price of 50.
  EXPECT_TRUE(SlotObject(tree->script, "redDot")->activeSelf());
  // A talent not yet learned hides its name.
  EXPECT_EQ(SlotWidget<engine::Text>(logic->talentButtonScripts[0]->script, "nameText")->text, "???");

  logic->Upgrade();
  EXPECT_EQ(SaveData::currencyLeft(), 450);
  EXPECT_EQ(TextOf(tree, "counterText")->text, "Talent upgrades: 1");
  EXPECT_EQ(SaveData::UserInfo().GetInt("BaseDmg", 0), 1);
  // 200 frames of 1/60 s put about 3.3 s of engine time between buying the upgrade and leaving it.
  for (int i = 0; i < 200; ++i) engine_->Step(1.0f / 60);
  logic->ExitTalentUpgrade(0);
  int learned = 0;
  // Status 0 marks a learned talent. Which one is learned is drawn at random, so the test counts
  // them instead of naming one.
  for (auto& t : talents.talentDetails) learned += t->status == 0;
  EXPECT_EQ(learned, 1);
  logic->ShowTalentDetail(0);
  EXPECT_TRUE(tree->Widget<UIMessage>("messageBox")->gameObject().activeSelf());
  EXPECT_EQ(log->Count(engine::LogLevel::Error), 0u);
}

}  // namespace
}  // namespace game
