#pragma once
// What the talent and equipment screens of the menu need from the menu's
// owner: the talent rules, the inventory, the pictures and colours of tiers
// and item types, and the menu's refresh hooks. The menu sets these while it
// lives and clears them when it goes; a screen opened without them shows
// nothing and logs why.
#include <functional>
#include <string>
#include <vector>

#include "core/entity_rows.h"
#include "core/hotfix_behaviour.h"
#include "engine/math.h"

namespace engine {
class Sprite;
}

namespace game {

class TalentRules;
class EquipmentInventory;

// The menu's pictures and colours of tiers and item types (sprite
// addresses), a configuration "Assets/Data/MetaScreenArt.asset".
class MetaScreenArt : public HotfixSO {
  ENGINE_CLASS(MetaScreenArt, HotfixSO)

  static constexpr const char* kAddress = "Assets/Data/MetaScreenArt.asset";

  std::vector<engine::Color> tierColor;         // equipment tier t at t-1
  std::vector<std::string> tierBg;              // equipment cell background of tier t at t-1
  std::vector<engine::Color> talentTierColor;   // talent display tiers 1 to 4
  std::vector<std::string> talentTierImage;     // talent display tiers 1 to 4
  std::string weaponIcon, armorIcon, shoesIcon, ringIcon, necklaceIcon;

  // The icon of an item type; null for any other value.
  const std::string* TypeIcon(ItemType type) const;
  // The tier's colour (white when the list has none for it).
  engine::Color TierColor(int tier) const;
};

struct MetaScreenLinks {
  TalentRules* talents = nullptr;
  EquipmentInventory* inventory = nullptr;
  const MetaScreenArt* art = nullptr;
  // The top bar's and the menu buttons' refresh; may be unset.
  std::function<void()> refreshTopBar;
  std::function<void()> refreshRedDot;
  // Set by the character page while it shows: redraws the slots and the
  // inventory after a change made elsewhere (an item level-up).
  std::function<void()> inventoryChanged;

  static MetaScreenLinks& Current();
  static void Clear() { Current() = MetaScreenLinks(); }
};

// "RRGGBBAA": the colour as two hexadecimal digits per channel, for the
// colour tags of rich text.
std::string ColorHex(engine::Color color);
// The localised text of a term, or the term itself when no language has it.
std::string MetaTerm(const std::string& term);
// The name an image draws a table row's sprite by (the address the sprite
// asset was loaded from); empty for none.
std::string SpriteCellName(const engine::Sprite* sprite);

}  // namespace game
