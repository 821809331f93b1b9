/*
 * Shows the unequipped items as a grid of cells, once for the inventory and once for the material
 * panel. In both, ResetInventory sorts the linked inventory's items into itemList, then
 * LayOutCells makes the cells and binds cell i to item i. A click passes that index back to find
 * the item and open its detail. In UIInventory the detail's action goes through EquipItem to the
 * page's UICharacter, which changes the inventory and calls ResetInventory again. Any change to
 * the items or the sorting needs such a reset, because list and cells must match.
 */
#include "meta/screens/ui_inventory.h"

#include <algorithm>
#include <any>
#include <functional>
#include <tuple>

#include "engine/log.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "meta/inventory.h"
#include "meta/inventory_links.h"
#include "meta/screens/ui_character.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"
#include "ui/menu/ui_grid.h"

namespace game {

ENGINE_DEFINE_CLASS(UIInventory, "UIInventory") {}
ENGINE_DEFINE_CLASS(UIMaterialButton, "UIMaterialButton") {}
ENGINE_DEFINE_CLASS(UIIMaterialPanel, "UIIMaterialPanel") {}

// Returns the items in display order and leaves the given list alone. Null items are dropped, so
// the result can be shorter than the input.
std::vector<std::shared_ptr<ItemData>> SortedItems(const std::vector<std::shared_ptr<ItemData>>& items,
                                                   bool sortedByTier, const EquipmentInventory& inventory) {
  struct Keyed {
    std::tuple<int, int, int, int, int> key;
    std::shared_ptr<ItemData> item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (const auto& item : items) {
    if (!item) continue;
    auto row = inventory.Row(*item);
    // First in the key, so items without a row come after all the others in either sorting.
    int missing = row ? 0 : 1;
    // Negated because the sort is ascending: tier 4 gives -4 and comes before tier 2 with -2.
    int tier = row ? -row->tier() : 0;  // highest first
    int type = row ? static_cast<int>(row->type()) : 0;
    // The two sortings only swap tier and type. By tier, a tier 4 item precedes a tier 2 item of
    // any type; by type, the type's enum value decides first. Within equal tier and type, lower
    // levels come first, then lower ids.
    keyed.push_back({sortedByTier ? std::make_tuple(missing, tier, type, item->lvl, item->id)
                                  : std::make_tuple(missing, type, tier, item->lvl, item->id),
                     item});
  }
  // Only the keys are compared, and items with equal keys keep the order they had in the
  // inventory.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<std::shared_ptr<ItemData>> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.item));
  return out;
}

namespace {

// Throws without an inventory, so a reference can be returned.
EquipmentInventory& LinkedInventory() {
  EquipmentInventory* inventory = MetaScreenLinks::Current().inventory;
  if (!inventory) throw VarError("the menu has no inventory");
  return *inventory;
}

// Lays out one cell per item and sizes the screen to the grid.
template <class Bind>
void LayOutCells(UIContent& owner, size_t count, Bind bind) {
  auto* grid = owner.Widget<UIGrid>("itemGrid");
  engine::GameObject* prefab = SlotObject(owner.script, "itemPrefab");
  const auto& cells = grid->Setup(*prefab, static_cast<int32_t>(count));
  // A cell whose object is gone is skipped, but i still counts it, so the other cells keep their
  // items.
  for (size_t i = 0; i < cells.size(); ++i)
    if (engine::RectTransform* cell = cells[i].get()) bind(i, *cell);
  // The grid has to be laid out before its height is read below; otherwise the height would not
  // yet take in the new cells.
  engine::LayoutGroup::RebuildTree(grid->gameObject());
  auto* gridRect = grid->GetComponent<engine::RectTransform>();
  auto* own = owner.GetComponent<engine::RectTransform>();
  // Axis 1 is the height: a grid 900 high with an additionalHeight of 150 makes the screen 1050
  // high.
  if (gridRect && own)
    own->SetSizeWithCurrentAnchors(1, gridRect->size().y + owner.Get("additionalHeight").AsFloat());
  // The page comes last, as it arranges its contents by the height just set.
  if (IUIContainer* page = owner.Owner())
    if (engine::RectTransform* pageRect = page->Rect()) engine::LayoutGroup::RebuildTree(pageRect->gameObject());
}

}  // namespace

void UIInventory::OnEnter(const DynamicArgs&) {
  if (!owner_) return;
  // Set together with the label below, so that a reopened screen doesn't show the label of one
  // sorting and the order of the other.
  sortedByTier = true;
  owner_->Widget<UIButton>("sortButton")->Setup([this] { ChangeSorting(); });
  owner_->Widget<engine::Text>("sortText")->text = MetaTerm("SortedByTier");
  owner_->Widget<UIButton>("combineWeaponButton")->Setup([this] { OpenCombineWindow(); });
  ResetInventory();
  owner_->Widget<UIButton>("getRandomItemButton")->Setup([this] { OpenChest(); });
}

void UIInventory::SortInventory() {
  EquipmentInventory& inventory = LinkedInventory();
  itemList = SortedItems(inventory.unequippedItems, sortedByTier, inventory);
}

void UIInventory::ResetInventory() {
  if (!owner_) return;
  // Sorted before the layout, since both the number of cells and the binding come from itemList.
  SortInventory();
  // These are plain pointers to the logic of the earlier cells, so they are dropped before the
  // grid is set up again.
  equipmentButtons.clear();
  LayOutCells(*owner_, itemList.size(), [this](size_t i, engine::RectTransform& cell) {
    auto* button = cell.GetComponent<UIButton>();
    if (!button) throw VarError("\"itemPrefab\" has no UIButton");
    // Captured by value. It stays right because a new sort in this method is followed by binding
    // the cells again.
    int index = static_cast<int>(i);
    button->Setup([this, index] { OnEquipmentClick(index); });
    auto* logic = dynamic_cast<UIEquipmentButton*>(button->buttonScript.get());
    if (!logic) throw VarError("\"itemPrefab\" has no UIEquipmentButton logic");
    logic->SetupData(itemList[i], false, false);
    equipmentButtons.push_back(logic);
  });
}

// The detail gets the item itself, but its equip action keeps only the index, which EquipItem
// looks up in itemList when the action runs.
void UIInventory::OnEquipmentClick(int index) {
  if (index < 0 || index >= static_cast<int>(itemList.size())) return;
  if (MetaGameUI* shell = MetaGameUI::Instance())
    shell->OpenWindow("ItemDetail",
                      {std::any(itemList[static_cast<size_t>(index)]), std::any(false),
                       std::any(std::function<void()>([this, index] { EquipItem(index); }))});
}

// The page's first content is expected to be the UICharacter, the counterpart of
// UICharacter::Inventory, which takes the second. Null when the page is empty or holds another
// kind there.
UICharacter* UIInventory::Character() const {
  if (!owner_ || !owner_->Owner()) return nullptr;
  auto contents = owner_->Owner()->contentList();
  return contents.empty() ? nullptr : dynamic_cast<UICharacter*>(contents[0]);
}

void UIInventory::EquipItem(int index) {
  if (index < 0 || index >= static_cast<int>(itemList.size())) return;
  // No reset is needed here: UICharacter::EquipItem ends by resetting this grid.
  if (UICharacter* character = Character()) character->EquipItem(itemList[static_cast<size_t>(index)]);
  else engine::LogError("UIInventory: the page has no UICharacter to equip with");
}

void UIInventory::ChangeSorting() {
  sortedByTier = !sortedByTier;
  owner_->Widget<engine::Text>("sortText")->text = MetaTerm(sortedByTier ? "SortedByTier" : "SortedByType");
  // The flag is flipped before this call, which sorts by it.
  ResetInventory();
}

void UIInventory::OpenChest() {
  LinkedInventory().OpenEquipmentChest();
  // The chest can change the inventory's items, so the list and the cells are built again.
  ResetInventory();
}

// --- UIIMaterialPanel ---

void UIIMaterialPanel::SortInventory() {
  EquipmentInventory& inventory = LinkedInventory();
  itemList = SortedItems(inventory.unequippedItems, sortedByTier, inventory);
}

void UIIMaterialPanel::ResetInventory() {
  if (!owner_) return;
  SortInventory();
  materialButtons.clear();
  LayOutCells(*owner_, itemList.size(), [this](size_t i, engine::RectTransform& cell) {
    auto* button = cell.GetComponent<UIButton>();
    // Unlike UIInventory, a cell without a button or the right logic is passed over instead of
    // throwing. materialButtons can therefore be shorter than itemList, and its positions need not
    // match the item indexes.
    if (!button) return;
    int index = static_cast<int>(i);
    button->Setup([this, index] { OnEquipmentClick(index); });
    if (auto* logic = dynamic_cast<UIMaterialButton*>(button->buttonScript.get())) {
      // The item is set first, so that it is in place when SetupMaterial runs.
      logic->curItemData = itemList[i];
      logic->SetupMaterial();
      materialButtons.push_back(logic);
    }
  });
}

void UIIMaterialPanel::OpenChest() {
  LinkedInventory().OpenEquipmentChest();
  ResetInventory();
}

void UIIMaterialPanel::OnEquipmentClick(int index) {
  if (index < 0 || index >= static_cast<int>(itemList.size())) return;
  // The action is an empty std::function, which keeps the third value's type the same as in the
  // other callers while giving the detail nothing to run.
  if (MetaGameUI* shell = MetaGameUI::Instance())
    shell->OpenWindow("ItemDetail", {std::any(itemList[static_cast<size_t>(index)]), std::any(false),
                                     std::any(std::function<void()>())});
}

}  // namespace game
