#pragma once
// The character page's slot screen and the equipment cell both it and the
// inventory grid draw with.
//
// UICharacter shows the six slots (named values "EquippedSlot0" to
// "EquippedSlot5", menu buttons whose logic is a UIEquipmentButton). A click
// on a slot opens "ItemDetail" for its item with the unequip action. The
// detail's equip of an unequipped item puts it in its type's slot; a ring
// goes to the first empty ring slot, and with both taken the two ring slots
// are marked and the next click on one of them swaps it in (a click
// anywhere else cancels). The page's second content is the UIInventory.
#include <array>
#include <memory>
#include <string>

#include "core/entity_rows.h"
#include "core/serialized_script.h"
#include "engine/game_object.h"
#include "engine/reflection.h"
#include "meta/inventory.h"
#include "meta/item_data.h"

namespace game {

class UIInventory;

// A widget a script slot names: the component T on the linked object, or
// the linked component itself. Throws VarError naming the value.
template <class T>
T* SlotWidget(const SerializedScript& script, std::string_view name);
engine::GameObject* SlotObject(const SerializedScript& script, std::string_view name);

class UIEquipmentButton : public engine::Reflectable, public IUIButton {
  ENGINE_CLASS(UIEquipmentButton, engine::Reflectable)

  std::shared_ptr<ItemData> curItemData;
  bool clickToRelace = false;

  UIButton* Owner() const override { return owner_; }
  void SetOwner(UIButton* owner) override { owner_ = owner; }
  void Setup(UIButton* owner) override { owner_ = owner; }
  bool CanClick() override { return curItemData != nullptr || clickToRelace; }
  void OnClick() override {}

  void SetupSlot(ItemType equipmentType);
  void SetupData(const std::shared_ptr<ItemData>& itemData, bool showSlot, bool showIsEquip);
  void SetClickToReplace(bool isActive);

 private:
  UIButton* owner_ = nullptr;
};

class UICharacter : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UICharacter, engine::Reflectable)

  std::shared_ptr<ItemData> swapItemData;
  std::array<UIEquipmentButton*, EquipmentInventory::kSlotCount> equipmentButtons{};
  bool selectEquipTarget = false;

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}
  ~UICharacter() override;

  void ResetEquipmentSlots();
  void OnEquipmentClick(int index);
  void EquipCurItem(int index);
  void EquipItem(const std::shared_ptr<ItemData>& itemData);
  void UnEquipItem(int index);
  std::shared_ptr<ItemData> EquippedSlot(int index) const;

 private:
  UIInventory* Inventory() const;
  UIContent* owner_ = nullptr;
};

// --- Templates --------------------------------------------------------------

template <class T>
T* SlotWidget(const SerializedScript& script, std::string_view name) {
  engine::Object* obj = script.Get(name).AsObject();
  T* out = nullptr;
  if (auto* go = dynamic_cast<engine::GameObject*>(obj)) out = go->GetComponent<T>();
  else out = dynamic_cast<T*>(obj);
  if (!out) throw VarError("\"" + std::string(name) + "\" is not a " + std::string(T::StaticClass().name()));
  return out;
}

}  // namespace game
