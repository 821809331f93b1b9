#pragma once
// The talent page (UITalentTree), its tiles (UITalentButton) and the window
// "TalentUpgrade" (UITalentUpgrade) that presents a raised talent.
//
// The page lays out one tile per talent, shows the upgrade counter, the
// cost and the upgrade button with its red dot, and watches the coins while
// it shows. A purchase runs a highlight over ten tiles ending on the raised
// one (input locked), then opens the result window; closing it by a tap
// redraws the tiles and the button. A tile tap shows the talent's
// description in a box over one of the two middle columns.
#include <functional>
#include <string>
#include <vector>

#include "core/serialized_script.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/routine.h"

namespace game {

class TalentDetail;
class TalentRules;
class UIButton;

class UITalentButton : public engine::Reflectable, public IUIButton {
  ENGINE_CLASS(UITalentButton, engine::Reflectable)

  UIButton* Owner() const override { return owner_; }
  void SetOwner(UIButton* owner) override { owner_ = owner; }
  void Setup(UIButton* owner) override { owner_ = owner; }
  bool CanClick() override { return true; }
  void OnClick() override {}

 private:
  UIButton* owner_ = nullptr;
};

class UITalentTree : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UITalentTree, engine::Reflectable)

  std::vector<UIButton*> talentButtonScripts;
  engine::RoutineHandle updateCoroutine;
  int savedCoin = 0;

  // What the upgrade button shows at the current counter and coins.
  struct UpgradeButtonState {
    std::string costText;
    bool redDot = false;
    bool enabled = false;
    std::string reason;          // the toast of a tap on the disabled button
    bool opensCoinWindow = false;  // a tap opens the coin refill instead
  };

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  static void RefreshTalentButton(UIButton& button, TalentDetail& talentDetail);
  void RefreshTalentDisplay();
  void RefreshUpgradeButton();
  void Upgrade();
  void openCoinWindow();
  void ShowTalentDetail(int index);
  void UpgradeTalentTreeAnim(const std::vector<int>& selectIndexes, int upgradeTier);
  void ExitTalentUpgrade(int lastIndex);

  // The grid's scale on a canvas of this size: 0.9 when it is less than
  // 1.7 times as tall as it is wide, else 1.
  static float GridScale(engine::Vector2 canvasSize);
  // The colour and background row of a display tier: 1 to 3 their own,
  // any other value the fourth.
  static int TileTier(int curTier);
  // The tile the description box sits over: a middle column's own, the
  // right neighbour of the left column, the left neighbour of the right one.
  static int DescriptionAnchor(int index);
  static UpgradeButtonState UpgradeButtonFor(const TalentRules& rules, bool useAds);

 private:
  engine::Routine CoinWatch();
  engine::Routine UpgradeTalentAnim(std::vector<int> selectIndexes, int upgradeTier);
  void RefreshAllTiles();
  UIContent* owner_ = nullptr;
};

class UITalentUpgrade : public engine::Reflectable, public IUIContent {
  ENGINE_CLASS(UITalentUpgrade, engine::Reflectable)

  int index = 0;
  std::function<void(int)> callback;

  UIContent* Owner() const override { return owner_; }
  void SetOwner(UIContent* owner) override { owner_ = owner; }
  void OnEnter(const DynamicArgs& objects) override;
  void OnPause() override {}
  void OnResume() override {}
  void OnExit() override {}

  void RenewUpgradeData();
  void PageEnterTween();
  void PageExitTween();
  void AddButtonTriggers();
  void OnPointerClick();
  void Close();

 private:
  UIContent* owner_ = nullptr;
  bool closing_ = false;
};

// The rules the talent screens use: the menu's, or an error.
TalentRules& LinkedTalents();

}  // namespace game
