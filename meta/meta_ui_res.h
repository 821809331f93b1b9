#pragma once
// The menu's resource asset. For now its group settings: which templates
// make up each page and window of the menu shell.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "ui/menu/ui_content.h"

namespace game {

class MetaUIRes : public HotfixSO {
  ENGINE_CLASS(MetaUIRes, HotfixSO)

  std::vector<UIGroupSetting> groupSettings;
};

}  // namespace game
