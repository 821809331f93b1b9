/*
 * Gives the menu's screens their shared look and links: one MetaScreenLinks object for the
 * process, the icon and colour lookups of MetaScreenArt, and small text helpers. The helpers fall
 * back to something that can be shown, such as white, the term itself or a sprite's own name, when
 * a lookup finds nothing.
 */
#include "meta/inventory_links.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/table_asset.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/sprite.h"

namespace game {

ENGINE_DEFINE_CLASS(MetaScreenArt, "MetaScreenArt") {
  c.Field("tierColor", &MetaScreenArt::tierColor);
  c.Field("tierBg", &MetaScreenArt::tierBg);
  c.Field("talentTierColor", &MetaScreenArt::talentTierColor);
  c.Field("talentTierImage", &MetaScreenArt::talentTierImage);
  c.Field("weaponIcon", &MetaScreenArt::weaponIcon);
  c.Field("armorIcon", &MetaScreenArt::armorIcon);
  c.Field("shoesIcon", &MetaScreenArt::shoesIcon);
  c.Field("ringIcon", &MetaScreenArt::ringIcon);
  c.Field("necklaceIcon", &MetaScreenArt::necklaceIcon);
}

MetaScreenLinks& MetaScreenLinks::Current() {
  static MetaScreenLinks links;
  return links;
}

// The pointer leads into this object, so it is good only as long as the art lives.
const std::string* MetaScreenArt::TypeIcon(ItemType type) const {
  switch (type) {
    case ItemType::Weapon: return &weaponIcon;
    case ItemType::Armor: return &armorIcon;
    case ItemType::Ring: return &ringIcon;
    case ItemType::Shoes: return &shoesIcon;
    case ItemType::Necklace: return &necklaceIcon;
  }
  return nullptr;
}

engine::Color MetaScreenArt::TierColor(int tier) const {
  if (tier < 1 || tier > static_cast<int>(tierColor.size())) return engine::Color::white();
  return tierColor[static_cast<size_t>(tier - 1)];
}

std::string ColorHex(engine::Color color) {
  auto byte = [](float v) {
    // Written as a negated comparison so that NaN gives 0 as well as negative values do. A channel
    // of 0.5 becomes 127.5, rounds to 128 and prints as 80.
    if (!(v > 0)) return 0;
    return static_cast<int>(std::lround(std::min(v, 1.0f) * 255.0f));
  };
  // Eight digits and the closing null.
  char out[9];
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X", byte(color.r), byte(color.g), byte(color.b), byte(color.a));
  return out;
}

std::string MetaTerm(const std::string& term) {
  std::string text = LocalizeTerm(term);
  return text.empty() ? term : text;
}

std::string SpriteCellName(const engine::Sprite* sprite) {
  if (!sprite) return {};
  // An image draws a sprite by its address; the table loaded the sprite from it.
  if (engine::Engine* e = engine::Engine::Current())
    if (std::string address = e->content().AddressOf(sprite); !address.empty()) return address;
  return sprite->name();
}

}  // namespace game
