#pragma once
// The menu's resource asset: the group settings (which templates make up
// each page and window of the menu shell), the colours and backgrounds of
// equipment and talent tiers, and the icon of each equipment type.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/math.h"
#include "engine/sprite.h"
#include "ui/menu/ui_content.h"

namespace game {

class MetaUIRes : public HotfixSO {
  ENGINE_CLASS(MetaUIRes, HotfixSO)

  std::vector<UIGroupSetting> groupSettings;
  // Of equipment tier t at index t - 1.
  std::vector<engine::Color> tierColor;
  std::vector<engine::Ref<engine::Sprite>> tierBg;
  // Of talent display tiers 1 to 4.
  std::vector<engine::Color> talentTierColor;
  std::vector<engine::Ref<engine::Sprite>> talentTierImage;
  engine::Ref<engine::Sprite> weaponIcon;
  engine::Ref<engine::Sprite> armorIcon;
  engine::Ref<engine::Sprite> shoesIcon;
  engine::Ref<engine::Sprite> ringIcon;
  engine::Ref<engine::Sprite> necklaceIcon;
};

}  // namespace game
