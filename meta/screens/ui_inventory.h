#pragma once
// The character page's inventory: a grid of the unequipped items, sorted by
// tier or by type (the sort button switches), and the chest button that adds
// a random item. A click on a cell opens "ItemDetail" with the equip action,
// which the page's first content (UICharacter) carries out.
//
// Orders, by the item's equipment row; an earlier key decides:
//   by tier: tier (highest first), type, level, id (each lowest first)
//   by type: type (lowest first), tier (highest first), level, id
#include <memory>
#include <vector>

#include "core/serialized_script.h"
#include "engine/reflection.h"
#include "meta/item_data.h"

namespace game {

class EquipmentInventory;
class UICharacter;
class UIEquipmentButton;

// Sorts a copy of the items; items without a table row go last.
std::vector<std::shared_ptr<ItemData>> SortedItems(const std::vector<std::shared_ptr<ItemData>>& items,
                                                   bool sortedByTier, const EquipmentInventory& inventory);

class UIInventory : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UIInventory, engine::Reflectable)

  std::vector<std::shared_ptr<ItemData>> itemList;
  std::vector<UIEquipmentButton*> equipmentButtons;
  bool sortedByTier = true;

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  void ResetInventory();
  void SortInventory();
  void OnEquipmentClick(int index);
  void EquipItem(int index);
  void ChangeSorting();
  void OpenChest();
  void OpenCombineWindow() {}

 private:
  UICharacter* Character() const;
  UIContent* owner_ = nullptr;
};

// A placeholder of a material grid: entering it shows nothing.
class UIMaterialButton : public engine::Reflectable, public IUIButton {
  ENGINE_CLASS(UIMaterialButton, engine::Reflectable)

  std::shared_ptr<ItemData> curItemData;
  bool clickToRelace = false;

  UIButton* Owner() const override { return owner_; }
  void SetOwner(UIButton* owner) override { owner_ = owner; }
  void Setup(UIButton* owner) override { owner_ = owner; }
  bool CanClick() override { return true; }
  void OnClick() override {}
  void SetupMaterial() {}

 private:
  UIButton* owner_ = nullptr;
};

class UIIMaterialPanel : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UIIMaterialPanel, engine::Reflectable)

  std::vector<std::shared_ptr<ItemData>> itemList;
  std::vector<UIMaterialButton*> materialButtons;
  bool sortedByTier = true;

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs&) override {}
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  void SortInventory();
  void ResetInventory();
  void OpenChest();
  // Opens "ItemDetail" for the item, unequipped, with no action.
  void OnEquipmentClick(int index);

 private:
  UIContent* owner_ = nullptr;
};

}  // namespace game
