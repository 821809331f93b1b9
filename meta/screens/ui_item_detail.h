#pragma once
// The window "ItemDetail": one item's name, tier, description and level,
// the price of its next level in coins and a material (each coloured by
// whether the player can pay), its modifier lines with the next level's gain
// when that level can be bought, and the modifier its next tier adds. Its
// values: the item (shared_ptr<ItemData>), whether it is equipped (bool) and
// the action of the equip or unequip button (std::function<void()>). The
// level-up button buys the next level when it can be paid.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/serialized_script.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "meta/item_data.h"

namespace game {

class EquipmentData;
class EquipmentInventory;
class MetaScreenArt;

// Everything the window writes, worked out from the tables and the stores.
struct ItemDetailTexts {
  std::string title, subTitle, description, levelText;
  engine::Color tierColor;
  std::string materialText, coinText;
  bool showNextLevel = false;
  std::string propText;
  int propCount = 0;
  std::optional<std::string> lockedPropText;  // none: hidden
  bool maxLevel = false;
  std::string levelUpButtonText, equipText;
};

struct ItemDetailColors {
  engine::Color levelUpTextColor;
  engine::Color materialVaildColor;
  engine::Color materialInvaildColor;
};

class ItemDetailRules {
 public:
  ItemDetailRules(const EquipmentInventory& inventory, const MetaScreenArt* art, ItemDetailColors colors)
      : inventory_(inventory), art_(art), colors_(colors) {}

  // Throws VarError for an item whose id the table does not hold.
  ItemDetailTexts Describe(const ItemData& item, bool isEquipped) const;
  std::string GetAllPropTexts(const ItemData& item, bool showNextLevel, int* count) const;
  std::string GetPropText(const ItemData& item, const std::string& modRefer, bool showNextLevel) const;

 private:
  // The modifier's value at a level; 0 without a growth row for it.
  int Growth(int growthId, int level) const;
  const EquipmentInventory& inventory_;
  const MetaScreenArt* art_;
  ItemDetailColors colors_;
};

class UIItemDetail : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UIItemDetail, engine::Reflectable)

  bool isEquipped = false;
  std::shared_ptr<EquipmentData> equipmentData;
  std::shared_ptr<ItemData> itemData;

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}
  // Buys the next level when it can be paid, then shows the item again.
  void LevelUp();

 private:
  void Draw();
  UIContent* owner_ = nullptr;
  std::function<void()> action_;
};

}  // namespace game
