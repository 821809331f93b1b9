/*
 * Draws the equipment cells and moves items between the six slots and the bag. The linked
 * EquipmentInventory holds the state: the methods here change it, then redraw the slots from it
 * and have the page's UIInventory rebuild its grid. UIInventory hands an item to EquipItem, which
 * puts it in a slot at once or, when both ring slots are taken, keeps it in swapItemData and sets
 * selectEquipTarget. The next slot click then finishes or cancels the swap. OnEnter has to run
 * first, as it fills equipmentButtons and sets the inventoryChanged hook.
 */
#include "meta/screens/ui_character.h"

#include <any>
#include <functional>

#include "engine/log.h"
#include "engine/ui.h"
#include "meta/inventory_links.h"
#include "meta/screens/ui_inventory.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace game {

ENGINE_DEFINE_CLASS(UIEquipmentButton, "UIEquipmentButton") {}
ENGINE_DEFINE_CLASS(UICharacter, "UICharacter") {}

// A slot value may link the object itself or one of its components. A value that is null or of
// another kind matches neither cast and throws.
engine::GameObject* SlotObject(const SerializedScript& script, std::string_view name) {
  engine::Object* obj = script.Get(name).AsObject();
  if (auto* go = dynamic_cast<engine::GameObject*>(obj)) return go;
  if (auto* c = dynamic_cast<engine::Component*>(obj)) return &c->gameObject();
  throw VarError("\"" + std::string(name) + "\" is not a scene object");
}

namespace {

void CloseTopWindow() {
  if (MetaGameUI* shell = MetaGameUI::Instance()) shell->CloseLastWindow();
}

// Throws instead of returning null, so the callers use the result without a check.
EquipmentInventory* LinkedInventory() {
  EquipmentInventory* inventory = MetaScreenLinks::Current().inventory;
  if (!inventory) throw VarError("the menu has no inventory");
  return inventory;
}

}  // namespace

// --- UIEquipmentButton ---

void UIEquipmentButton::SetupSlot(ItemType equipmentType) {
  // Without an item CanClick refuses the cell, unless it is marked as a swap target.
  curItemData = nullptr;
  SetClickToReplace(false);
  const SerializedScript& s = owner_->script;
  SlotObject(s, "slotBg")->SetActive(true);
  SlotObject(s, "slotIcon")->SetActive(true);
  SlotObject(s, "equipmentParent")->SetActive(false);
  // Without art, or without an icon for the type, the sprite stays as it was.
  if (const MetaScreenArt* art = MetaScreenLinks::Current().art)
    if (const std::string* icon = art->TypeIcon(equipmentType)) SlotWidget<engine::Image>(s, "slotIcon")->sprite = *icon;
}

void UIEquipmentButton::SetupData(const std::shared_ptr<ItemData>& itemData, bool showSlot, bool showIsEquip) {
  curItemData = itemData;
  SetClickToReplace(false);
  const SerializedScript& s = owner_->script;
  // The parts are switched on and off before the row is looked up, so an item without a row still
  // shows as a filled cell, with its pictures and level text unchanged.
  SlotObject(s, "slotIcon")->SetActive(false);
  SlotObject(s, "equipmentParent")->SetActive(true);
  SlotObject(s, "slotBg")->SetActive(showSlot);
  SlotObject(s, "equipInfo")->SetActive(showIsEquip);
  SlotObject(s, "upgradeTip")->SetActive(showIsEquip);
  const EquipmentInventory* inventory = MetaScreenLinks::Current().inventory;
  auto row = inventory && itemData ? inventory->Row(*itemData) : nullptr;
  if (!row) return;
  SlotWidget<engine::Image>(s, "icon")->sprite = SpriteCellName(row->icon());
  const MetaScreenArt* art = MetaScreenLinks::Current().art;
  int tier = row->tier();
  // Tiers count from 1 and the list from 0: tier 3 takes tierBg[2]. A tier outside the list keeps
  // the present background.
  if (art && tier >= 1 && tier <= static_cast<int>(art->tierBg.size()))
    SlotWidget<engine::Image>(s, "bg")->sprite = art->tierBg[static_cast<size_t>(tier - 1)];
  SlotWidget<engine::Text>(s, "levelText")->text = "Lv." + std::to_string(itemData->lvl);
  if (art)
    if (const std::string* icon = art->TypeIcon(row->type())) SlotWidget<engine::Image>(s, "typeIcon")->sprite = *icon;
}

void UIEquipmentButton::SetClickToReplace(bool isActive) {
  // The flag also lets CanClick accept a cell that holds no item.
  clickToRelace = isActive;
  if (owner_) SlotObject(owner_->script, "clickToReplace")->SetActive(isActive);
}

// --- UICharacter ---

void UICharacter::OnEnter(const DynamicArgs&) {
  if (!owner_) return;
  // Loaded before the slots are drawn, since ResetEquipmentSlots reads equippedItems.
  LinkedInventory()->LoadInventory();
  for (int slot = 0; slot < EquipmentInventory::kSlotCount; ++slot) {
    auto* button = owner_->Widget<UIButton>("EquippedSlot" + std::to_string(slot));
    // slot is captured by value, so each button keeps its own index after the loop has moved on.
    button->Setup([this, slot] { OnEquipmentClick(slot); });
    equipmentButtons[static_cast<size_t>(slot)] = dynamic_cast<UIEquipmentButton*>(button->buttonScript.get());
    if (!equipmentButtons[static_cast<size_t>(slot)])
      throw VarError("\"EquippedSlot" + std::to_string(slot) + "\" has no UIEquipmentButton logic");
  }
  // The hook redraws both halves of the page. The UIInventory is looked up at each call, so no
  // pointer to it is kept.
  MetaScreenLinks::Current().inventoryChanged = [this] {
    ResetEquipmentSlots();
    if (UIInventory* inventory = Inventory()) inventory->ResetInventory();
  };
  ResetEquipmentSlots();
}

UICharacter::~UICharacter() {
  // The hook captures this, so it must not outlive the screen. Without an owner OnEnter returns
  // before setting it, and there is nothing to clear.
  if (owner_) MetaScreenLinks::Current().inventoryChanged = nullptr;
}

// Null stands both for an empty slot and for an index out of range.
std::shared_ptr<ItemData> UICharacter::EquippedSlot(int index) const {
  if (index < 0 || index >= EquipmentInventory::kSlotCount) return nullptr;
  return LinkedInventory()->equippedItems[static_cast<size_t>(index)];
}

UIInventory* UICharacter::Inventory() const {
  if (!owner_ || !owner_->Owner()) return nullptr;
  auto contents = owner_->Owner()->contentList();
  return contents.size() > 1 ? dynamic_cast<UIInventory*>(contents[1]) : nullptr;
}

void UICharacter::ResetEquipmentSlots() {
  // A redraw ends a pending ring swap: SetupData and SetupSlot also take the mark off each cell.
  selectEquipTarget = false;
  for (int slot = 0; slot < EquipmentInventory::kSlotCount; ++slot) {
    UIEquipmentButton* button = equipmentButtons[static_cast<size_t>(slot)];
    if (!button) continue;
    if (auto item = EquippedSlot(slot)) button->SetupData(item, true, false);
    else button->SetupSlot(EquipmentInventory::SlotType(slot));
  }
}

void UICharacter::OnEquipmentClick(int index) {
  if (selectEquipTarget) {
    // Slots 2 and 3 are the ring slots. EquipCurItem reads swapItemData, so it has to run before
    // the item is dropped below; a click on another slot skips it and only cancels.
    if (index == 2 || index == 3) EquipCurItem(index);
    swapItemData = nullptr;
    selectEquipTarget = false;
    // Needed for the cancelled swap, where no redraw has removed the marks.
    for (int ring : {2, 3})
      if (UIEquipmentButton* b = equipmentButtons[static_cast<size_t>(ring)]) b->SetClickToReplace(false);
    return;
  }
  auto item = EquippedSlot(index);
  if (!item) return;  // an empty slot shows nothing
  // std::any keeps the exact type it is given, so the lambda is wrapped in a std::function<void()>
  // first. The flag is true here for an equipped item; the inventory grid passes false.
  if (MetaGameUI* shell = MetaGameUI::Instance())
    shell->OpenWindow("ItemDetail", {std::any(item), std::any(true),
                                     std::any(std::function<void()>([this, index] { UnEquipItem(index); }))});
}

void UICharacter::EquipCurItem(int index) {
  if (!swapItemData) return;
  LinkedInventory()->EquipItem(swapItemData, index);
  ResetEquipmentSlots();
  if (UIInventory* inventory = Inventory()) inventory->ResetInventory();
}

void UICharacter::EquipItem(const std::shared_ptr<ItemData>& itemData) {
  EquipmentInventory* inventory = LinkedInventory();
  auto row = itemData ? inventory->Row(*itemData) : nullptr;
  // Stays -1 when nothing is to be equipped now: the item is null or has no row, or it is a ring
  // that waits for a slot to be chosen.
  int slot = -1;
  if (row) {
    switch (row->type()) {
      case ItemType::Weapon: slot = 0; break;
      case ItemType::Armor: slot = 1; break;
      case ItemType::Ring:
        // Slot 2 is tried before slot 3, so with 2 taken and 3 empty the ring goes to 3.
        if (!inventory->equippedItems[2]) slot = 2;
        else if (!inventory->equippedItems[3]) slot = 3;
        else {
          for (int ring : {2, 3})
            if (UIEquipmentButton* b = equipmentButtons[static_cast<size_t>(ring)]) b->SetClickToReplace(true);
          swapItemData = itemData;
          selectEquipTarget = true;
        }
        break;
      case ItemType::Shoes: slot = 4; break;
      case ItemType::Necklace: slot = 5; break;
    }
  }
  if (slot >= 0) {
    inventory->EquipItem(itemData, slot);
    ResetEquipmentSlots();
  }
  // Closed in the waiting case too, so that the marked ring slots can be clicked.
  CloseTopWindow();
  if (UIInventory* screen = Inventory()) screen->ResetInventory();
}

void UICharacter::UnEquipItem(int index) {
  // The item is looked up by its slot when the action runs, not when the detail was opened.
  LinkedInventory()->UnEquipItem(EquippedSlot(index));
  CloseTopWindow();
  ResetEquipmentSlots();
  if (UIInventory* inventory = Inventory()) inventory->ResetInventory();
}

}  // namespace game
