/*
 * Turns one item and the tables into finished texts, colours and button states, then writes them
 * to a window's widgets. OnEnter unpacks the item, its equipped state and the button action; Draw
 * has ItemDetailRules work out an ItemDetailTexts and copies it to the widgets, so the rules stay
 * free of UI. LevelUp buys through the inventory held by MetaScreenLinks, fetches the item's
 * record again and calls Draw. Draw needs both itemData and the linked inventory and throws
 * VarError without them.
 */
#include "meta/screens/ui_item_detail.h"

#include <algorithm>
#include <any>

#include "core/entity_rows.h"
#include "core/table_asset.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "meta/inventory.h"
#include "meta/inventory_links.h"
#include "meta/screens/ui_character.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace game {

ENGINE_DEFINE_CLASS(UIItemDetail, "UIItemDetail") {}

namespace {

// One entry of a price row. The default value, with an empty type and amount 0, means the row has
// no such entry, and Describe tests for the empty type.
struct Price {
  std::string type;
  int amount = 0;
};

// Looks for the indexed CostType column first, so a null row or a row with fewer prices gives the
// empty Price. CostNum is read on the strength of CostType alone, so the two columns must be
// filled in pairs.
Price PriceAt(const CostLut* cost, int index) {
  if (!cost || !cost->variables().Contains(TableRow::Indexed("CostType", index))) return {};
  return {cost->CostType(index), cost->CostNum(index)};
}

std::string Colored(engine::Color color, const std::string& text) {
  return "<Color=#" + ColorHex(color) + ">" + text + "</Color>";
}

}  // namespace

int ItemDetailRules::Growth(int growthId, int level) const { return inventory_.ModifierGrowth(growthId, level); }

// The shown value is the base plus the growth at the item's level. With base 10 and growth 6 now
// and 8 at the next level, the description is filled with 16 and "(2)" follows in the level-up
// colour. An unknown modifier is logged and gives an empty text, so one bad reference does not
// stop the window from opening.
std::string ItemDetailRules::GetPropText(const ItemData& item, const std::string& modRefer, bool showNextLevel) const {
  auto found = inventory_.equipmentStatusLut.find(modRefer);
  if (found == inventory_.equipmentStatusLut.end()) {
    engine::LogError("Item " + std::to_string(item.id) + ": no modifier row \"" + modRefer + "\"");
    return {};
  }
  StatusModLut& mod = *found->second;
  int level = item.lvl;
  int now = Growth(mod.growthId(), level);
  int next = Growth(mod.growthId(), level + 1);
  std::string line = engine::Localization::Format(mod.GetModDescription(), mod.baseValue() + now);
  if (showNextLevel) line += "(" + Colored(colors_.levelUpTextColor, std::to_string(next - now)) + ")";
  return line;
}

// Joins the lines of the filled modifier columns and skips empty ones: references in columns 0, 1
// and 3 give three lines and a count of 3. A reference without a modifier row still counts, as an
// empty line. `count` may be null; an item without a table row gives an empty text and 0.
std::string ItemDetailRules::GetAllPropTexts(const ItemData& item, bool showNextLevel, int* count) const {
  auto row = inventory_.Row(item);
  std::string out;
  int lines = 0;
  if (row)
    for (int i = 0; i < 6; ++i) {
      std::string refer = row->ModRefer(i);
      if (refer.empty()) continue;
      if (lines++ > 0) out += "\n";
      out += GetPropText(item, refer, showNextLevel);
    }
  if (count) *count = lines;
  return out;
}

// The order of the steps matters: the price decides whether the next level can be bought, that
// decides whether the modifier lines show a gain, and the number of those lines picks the modifier
// of the next tier.
ItemDetailTexts ItemDetailRules::Describe(const ItemData& item, bool isEquipped) const {
  auto row = inventory_.Row(item);
  if (!row) throw VarError("Item " + std::to_string(item.id) + " is not in the equipment table");
  ItemDetailTexts out;
  int tier = row->tier();
  out.tierColor = art_ ? art_->TierColor(tier) : engine::Color::white();
  out.title = Colored(out.tierColor, row->GetName());
  out.subTitle = Colored(out.tierColor, MetaTerm("Tier") + std::to_string(tier));
  out.description = row->GetDescription();
  out.levelText = MetaTerm("Level") + std::to_string(item.lvl) + "/" + std::to_string(row->maxLevel());

  auto cost = inventory_.GetItemCost(item);
  Price first = PriceAt(cost.get(), 0), second = PriceAt(cost.get(), 1);
  // A missing entry has a balance of 0 against an amount of 0, which passes the comparisons below.
  // A row with a coin price alone can therefore still be paid.
  int coins = first.type.empty() ? 0 : EquipmentInventory::GetMaterialCount(first.type);
  int mats = second.type.empty() ? 0 : EquipmentInventory::GetMaterialCount(second.type);
  // A balance equal to the price is enough.
  auto valid = [&](int have, int price) {
    return have >= price ? colors_.materialVaildColor : colors_.materialInvaildColor;
  };
  if (cost) {
    // The material shows the stock against the price, such as "3/5", while the coin text shows
    // just the price and tells by its colour whether the balance covers it.
    out.materialText = (second.type.empty() ? std::string() : MetaTerm(second.type)) +
                       Colored(valid(mats, second.amount), std::to_string(mats) + "/" + std::to_string(second.amount));
    out.coinText = (first.type.empty() ? std::string() : MetaTerm(first.type)) +
                   Colored(valid(coins, first.amount), std::to_string(first.amount));
  }
  // Without a price row the next level cannot be bought.
  out.maxLevel = item.lvl >= row->maxLevel();
  out.showNextLevel = cost && !out.maxLevel && coins >= first.amount && mats >= second.amount;
  out.propText = GetAllPropTexts(item, out.showNextLevel, &out.propCount);

  // The count of filled columns serves as the index of the first modifier the next tier adds: with
  // three lines now, column 3 of the next tier's row is read. This holds as long as the columns
  // are filled from 0 without gaps. With six lines no column is left, and an unknown next tier
  // leaves lockedPropText unset.
  auto next = inventory_.equipments.find(row->nextTierId());
  if (next != inventory_.equipments.end() && out.propCount < 6) {
    std::string refer = next->second->ModRefer(out.propCount);
    if (!refer.empty()) {
      int nextTier = next->second->tier();
      engine::Color c = art_ ? art_->TierColor(nextTier) : engine::Color::white();
      std::string tierText = "<Color=#" + ColorHex(c) + ">" + MetaTerm("Tier") + std::to_string(nextTier) + "</Color>";
      // The value is worked out at the item's present level, and no gain is shown because the
      // modifier is not active yet.
      out.lockedPropText =
          GetPropText(item, refer, false) + engine::Localization::Format(MetaTerm("UnlockTier"), tierText);
    }
  }
  out.levelUpButtonText = MetaTerm(out.maxLevel ? "MaxLevel" : "LevelUp");
  out.equipText = MetaTerm(isEquipped ? "UnEquip" : "Equip");
  return out;
}

// any_cast wants the exact type, so a caller must wrap a lambda in std::function<void()> and pass
// the item as shared_ptr<ItemData>; otherwise std::bad_any_cast is thrown.
void UIItemDetail::OnEnter(const DynamicArgs& objects) {
  if (!owner_) return;
  if (objects.size() < 3) throw VarError("ItemDetail: opened without its item, state and action");
  itemData = std::any_cast<std::shared_ptr<ItemData>>(objects[0]);
  isEquipped = std::any_cast<bool>(objects[1]);
  action_ = std::any_cast<std::function<void()>>(objects[2]);
  Draw();
}

void UIItemDetail::Draw() {
  MetaScreenLinks& links = MetaScreenLinks::Current();
  if (!links.inventory) throw VarError("ItemDetail: no inventory");
  if (!itemData) throw VarError("ItemDetail: no item");
  // Row can give null for an unknown id. Describe throws in that case, before equipmentData is
  // read for the type icon.
  equipmentData = links.inventory->Row(*itemData);
  ItemDetailColors colors{owner_->Get("levelUpTextColor").AsColor(), owner_->Get("materialVaildColor").AsColor(),
                          owner_->Get("materialInvaildColor").AsColor()};
  ItemDetailRules rules(*links.inventory, links.art, colors);
  ItemDetailTexts texts = rules.Describe(*itemData, isEquipped);

  owner_->Widget<engine::Text>("title")->text = texts.title;
  owner_->Widget<engine::Text>("subTitle")->text = texts.subTitle;
  owner_->Widget<engine::Text>("description")->text = texts.description;
  owner_->Widget<engine::Text>("levelText")->text = texts.levelText;
  owner_->Widget<engine::Text>("MaterialText")->text = texts.materialText;
  owner_->Widget<engine::Text>("CoinText")->text = texts.coinText;
  owner_->Widget<engine::Text>("PropText")->text = texts.propText;
  auto* locked = owner_->Widget<engine::Text>("lockedPropText");
  locked->gameObject().SetActive(texts.lockedPropText.has_value());
  if (texts.lockedPropText) locked->text = *texts.lockedPropText;
  if (links.art)
    if (const std::string* icon = links.art->TypeIcon(equipmentData->type()))
      owner_->Widget<engine::Image>("materialImage")->sprite = *icon;
  // A background may be stored as a sprite name or as a sprite object; both are brought down to
  // the name that Image takes.
  auto spriteOf = [&](const char* name) {
    VarValue v = owner_->Get(name);
    if (v.kind() == VarKind::String) return v.AsString();
    return SpriteCellName(dynamic_cast<engine::Sprite*>(v.AsObject()));
  };
  owner_->Widget<engine::Image>("levelUpImage")->sprite =
      spriteOf(texts.showNextLevel ? "levelUpButtonBg" : "disabledButtonBg");
  owner_->Widget<engine::Text>("levelUpButtonText")->text = texts.levelUpButtonText;
  owner_->Widget<engine::Text>("equipText")->text = texts.equipText;

  auto* cell = owner_->Widget<UIButton>("itemButton");
  // The item's own cell gets no click action here, since it is just a picture of the item.
  cell->Setup(nullptr);
  if (auto* logic = dynamic_cast<UIEquipmentButton*>(cell->buttonScript.get())) logic->SetupData(itemData, false, false);
  owner_->Widget<UIButton>("equipOrUnequipButton")->Setup(action_);
  auto close = [] {
    if (MetaGameUI* shell = MetaGameUI::Instance()) shell->CloseLastWindow();
  };
  owner_->Widget<UIButton>("closeButton")->Setup(close);
  owner_->Widget<UIButton>("closeBgButton")->Setup(close);
  // The level-up button is optional, so its key is looked up before the widget is fetched. When
  // the next level cannot be bought, the button is disabled with no reason text and no action.
  if (owner_->script.valueDict && owner_->script.valueDict->Contains("leveUpButton")) {
    auto* levelUp = owner_->Widget<UIButton>("leveUpButton");
    if (texts.showNextLevel) levelUp->Setup([this] { LevelUp(); });
    else levelUp->DisableButton("", nullptr);
  }
}

// Finds the item by pointer, not by id, so itemData must be the very record the inventory holds.
// If it is not in the list, or the inventory refuses the purchase, the window stays as it is.
void UIItemDetail::LevelUp() {
  MetaScreenLinks& links = MetaScreenLinks::Current();
  if (!links.inventory || !itemData) return;
  auto& items = links.inventory->inventoryData.items;
  auto at = std::find(items.begin(), items.end(), itemData);
  if (at == items.end()) return;
  // The place is kept as a number because the purchase replaces the records, which can leave the
  // iterator invalid.
  size_t index = static_cast<size_t>(at - items.begin());
  if (!links.inventory->LevelUpItem(itemData)) return;
  // The inventory's records are new after the change: show this item's.
  if (index < items.size()) itemData = items[index];
  // Both hooks may be unset. They run after the purchase, so listeners see the new balance and
  // records.
  if (links.refreshTopBar) links.refreshTopBar();
  if (links.inventoryChanged) links.inventoryChanged();
  Draw();
}

}  // namespace game
