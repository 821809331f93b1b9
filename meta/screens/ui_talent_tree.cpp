/*
 * Draws a grid of talents, buys upgrades and plays each purchase before a second window shows the
 * result. Upgrade asks TalentRules to buy; the path it hands back runs as a highlight over the
 * tiles, then "TalentUpgrade" opens with the last index and a callback that leads to
 * ExitTalentUpgrade. Page and window share the rules from LinkedTalents, and tile i belongs to
 * talentDetails[i]. LoadTalentData has to run after a purchase and before tiles or the window read
 * the details.
 */
#include "meta/screens/ui_talent_tree.h"

#include <any>
#include <memory>

#include "core/app_manager.h"
#include "core/log_service.h"
#include "core/lookup_rows.h"
#include "core/save_data.h"
#include "core/sound_manager.h"
#include "core/user_data.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "meta/inventory_links.h"
#include "meta/screens/ui_character.h"
#include "meta/talent_rules.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/rect_tweens.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"
#include "ui/menu/ui_grid.h"
#include "ui/ui_message.h"

namespace game {

ENGINE_DEFINE_CLASS(UITalentButton, "UITalentButton") {}
ENGINE_DEFINE_CLASS(UITalentTree, "UITalentTree") {}
ENGINE_DEFINE_CLASS(UITalentUpgrade, "UITalentUpgrade") {}

// Throws instead of giving null, so callers can use the reference without a test.
TalentRules& LinkedTalents() {
  TalentRules* rules = MetaScreenLinks::Current().talents;
  if (!rules) throw VarError("the menu has no talent rules");
  return *rules;
}

namespace {

void PlaySound(const char* name) {
  if (SoundManager* sound = SoundManager::Instance()) sound->Play(name);
}

bool UseAds() {
  AppManager* app = AppManager::Instance();
  return app && app->setting && app->setting->useAds;
}

int TalentLevel() { return SaveData::UserInfo().GetInt(TalentRules::kTalentLevelKey, 0); }

// A canvas point as a point of `rect`, from its pivot.
engine::Vector2 LocalPoint(const engine::RectTransform& rect, engine::Vector2 canvasPoint) {
  // Takes the pivot's canvas position away from the point. For a rect at x 100 with width 400 and
  // pivot 0.5, the pivot lies at 300, so canvas x 350 becomes 50.
  engine::Rect r = rect.CanvasRect();
  return {canvasPoint.x - (r.x + rect.pivot.x * r.width), canvasPoint.y - (r.y + rect.pivot.y * r.height)};
}

// The window's fades need this component; a missing one is reported by the object's name.
engine::CanvasGroup* GroupOf(engine::RectTransform& rect) {
  auto* group = rect.GetComponent<engine::CanvasGroup>();
  if (!group) throw VarError("\"" + rect.gameObject().name() + "\" has no canvas group");
  return group;
}

// Getter and setter hold a Ref and test it, so a step that runs after the group is gone does
// nothing. The link also ties the tween to the group's object.
engine::Tween FadeGroup(engine::CanvasGroup& group, float to, float duration) {
  engine::Ref<engine::CanvasGroup> g(&group);
  return engine::tweens::To([g]() { return g ? g->alpha : 0.f; },
                            [g](float v) {
                              if (g) g->alpha = v;
                            },
                            to, duration)
      .SetLink(group.gameObject());
}

}  // namespace

// --- Rules of the page ---

float UITalentTree::GridScale(engine::Vector2 canvasSize) {
  // Written as a negation so that zero, negative and NaN widths all give 1 and the division below
  // is not reached. A 1080 by 1920 canvas has ratio 1.78 and keeps full size; 1536 by 2048 has
  // 1.33 and shrinks to 0.9.
  if (!(canvasSize.x > 0)) return 1;
  return canvasSize.y / canvasSize.x < 1.7f ? 0.9f : 1.0f;
}

// Tiers outside 1 to 3, including 0, are drawn as tier 4. The result is at least 1, which
// RefreshTalentButton needs to turn it into an index.
int UITalentTree::TileTier(int curTier) { return curTier >= 1 && curTier <= 3 ? curTier : 4; }

// In each group of four, the outer tiles borrow the place of their inner neighbour, which keeps
// the message box away from the sides: 4 gives 5, 7 gives 6, and 5 and 6 give themselves.
int UITalentTree::DescriptionAnchor(int index) {
  switch (index % 4) {
    case 0: return index + 1;
    case 3: return index - 1;
    default: return index;
  }
}

// Works out the button's look without touching widgets. The cases are tried in order: highest
// level reached, enough coins, coins to be had through ads, and last a plain refusal with its
// reason.
UITalentTree::UpgradeButtonState UITalentTree::UpgradeButtonFor(const TalentRules& rules, bool useAds) {
  UpgradeButtonState state;
  int lv = SaveData::UserInfo().GetInt(TalentRules::kTalentLevelKey, 0);
  if (auto cost = rules.GetTalentCost(lv)) state.costText = "x " + std::to_string(cost->CostNum(0));
  // Tested before the balance, so a rich player at the highest level does not get an enabled
  // button. The locked text replaces a price set above.
  if (lv >= TalentRules::kMaxTalentLevel) {
    state.costText = MetaTerm("TalentLockedDesc");
    state.reason = state.costText;
  } else if (rules.GetTalentUpgradeCostEnough()) {
    state.redDot = true;
    state.enabled = true;
  } else if (useAds) {
    state.opensCoinWindow = true;
  } else {
    state.reason = MetaTerm("CoinInsufficient");
  }
  return state;
}

// --- Tiles ---

void UITalentTree::RefreshTalentButton(UIButton& button, TalentDetail& talent) {
  const SerializedScript& s = button.script;
  int tier = TileTier(talent.curTier);
  if (const MetaScreenArt* art = MetaScreenLinks::Current().art) {
    // The art lists may be shorter than four entries; a tier without an entry keeps the colour or
    // picture it had.
    size_t i = static_cast<size_t>(tier - 1);
    if (i < art->talentTierColor.size()) {
      SlotWidget<engine::Image>(s, "unknowImage")->color = art->talentTierColor[i];
      SlotWidget<engine::Image>(s, "lockedImage")->color = art->talentTierColor[i];
    }
    if (i < art->talentTierImage.size()) SlotWidget<engine::Image>(s, "bg")->sprite = art->talentTierImage[i];
  }
  auto show = [&](const char* name, bool on) { SlotObject(s, name)->SetActive(on); };
  auto* nameText = SlotWidget<engine::Text>(s, "nameText");
  // Status 0 shows the talent itself. Statuses 1 and 2 hide its icon and level behind the unknown
  // or the locked picture, and another value leaves these parts as they were.
  switch (talent.status) {
    case 0:
      nameText->text = talent.GetName();
      SlotWidget<engine::Image>(s, "icon")->sprite = SpriteCellName(talent.icon());
      for (const char* n : {"icon", "level", "levelLabel"}) show(n, true);
      show("unknowImage", false);
      show("lockedImage", false);
      break;
    case 1:
    case 2:
      nameText->text = MetaTerm("TalentLocked");
      for (const char* n : {"icon", "level", "levelLabel"}) show(n, false);
      show("unknowImage", talent.status == 1);
      show("lockedImage", talent.status == 2);
      break;
    default: break;
  }
  // A redraw also clears a highlight left on the tile.
  show("highlight", false);
  SlotWidget<engine::Text>(s, "level")->text = std::to_string(talent.level);
}

void UITalentTree::RefreshAllTiles() {
  TalentRules& rules = LinkedTalents();
  // Stops at the shorter of the two lists, as tiles and details are matched by index.
  for (size_t i = 0; i < talentButtonScripts.size() && i < rules.talentDetails.size(); ++i)
    if (talentButtonScripts[i]) RefreshTalentButton(*talentButtonScripts[i], *rules.talentDetails[i]);
}

// --- The page ---

void UITalentTree::OnEnter(const DynamicArgs&) {
  if (!owner_) return;
  TalentRules& rules = LinkedTalents();
  owner_->Widget<UIButton>("upgradeButton")->Setup([this] { Upgrade(); });
  // Must come before the grid is built, because the number of cells is taken from the loaded
  // details.
  rules.LoadTalentData();
  // Cells are created on the first entry and reused later; their click actions hold an index, not
  // a talent, so they stay valid when the details are loaded again.
  if (talentButtonScripts.empty()) {
    auto* grid = owner_->Widget<UIGrid>("talentGrid");
    const auto& cells = grid->Setup(*SlotObject(owner_->script, "talentPrefab"),
                                    static_cast<int32_t>(rules.talentDetails.size()));
    for (size_t i = 0; i < cells.size(); ++i) {
      auto* button = cells[i] ? cells[i]->GetComponent<UIButton>() : nullptr;
      if (!button) throw VarError("\"talentPrefab\" has no UIButton");
      int index = static_cast<int>(i);
      button->Setup([this, index] { ShowTalentDetail(index); });
      talentButtonScripts.push_back(button);
    }
  }
  // Tiles of other talents change too when a purchase opens a row or raises
  // a tier, so every entry draws them all.
  RefreshAllTiles();
  engine::Vector2 canvas;
  // The shell's canvas size is preferred; the content's own canvas stands in when there is no
  // shell.
  if (MetaGameUI* shell = MetaGameUI::Instance()) canvas = shell->canvasSize;
  else if (auto* c = owner_->GetComponent<engine::RectTransform>()->canvas()) canvas = c->size();
  float scale = GridScale(canvas);
  if (scale != 1.0f) owner_->Widget<UIGrid>("talentGrid")->transform().SetLocalScale({scale, scale, scale});
  // Entering again must not start a second watcher. The balance is stored first so that the
  // watcher has a value to compare with on its first pass.
  if (!updateCoroutine.IsRunning()) {
    savedCoin = SaveData::currencyLeft();
    updateCoroutine = owner_->StartCoroutine(CoinWatch());
  }
  RefreshTalentDisplay();
  RefreshUpgradeButton();
}

// Polls the balance once per frame, because coins can change outside this page, for example
// through the window that openCoinWindow opens. The wait sits outside the test: without it on
// every pass, the endless loop would hold up the frame.
engine::Routine UITalentTree::CoinWatch() {
  for (;;) {
    int coins = SaveData::currencyLeft_readonly();
    if (coins != savedCoin) {
      savedCoin = coins;
      RefreshUpgradeButton();
    }
    co_await engine::NextFrame();
  }
}

void UITalentTree::RefreshTalentDisplay() {
  owner_->Widget<engine::Text>("counterText")->text =
      engine::Localization::Format(MetaTerm("LevelUpCountText"), TalentLevel());
}

// When coins are short but ads are in use, the button is still drawn disabled, yet it carries an
// action that opens the coin window.
void UITalentTree::RefreshUpgradeButton() {
  UpgradeButtonState state = UpgradeButtonFor(LinkedTalents(), UseAds());
  owner_->Widget<engine::Text>("costText")->text = state.costText;
  SlotObject(owner_->script, "redDot")->SetActive(state.redDot);
  auto* button = owner_->Widget<UIButton>("upgradeButton");
  if (state.enabled) button->EnableButton();
  else if (state.opensCoinWindow) button->DisableButton("", [this] { openCoinWindow(); });
  else button->DisableButton(state.reason, nullptr);
}

void UITalentTree::openCoinWindow() {
  // The text is wrapped as std::string because std::any would otherwise hold a const char*, and a
  // cast to std::string would fail.
  if (MetaGameUI* shell = MetaGameUI::Instance()) shell->OpenWindow("AddMetaResource", {std::any(std::string("Coin"))});
}

// The rules make the purchase and report the path through the callback, which starts the
// animation. When they refuse, nothing is logged and no damage is added.
void UITalentTree::Upgrade() {
  TalentRules& rules = LinkedTalents();
  if (!rules.CheckTalentTreeUpgrade(
          [this](const std::vector<int>& path, int upgradeTier) { UpgradeTalentTreeAnim(path, upgradeTier); }))
    return;
  if (auto& refresh = MetaScreenLinks::Current().refreshTopBar) refresh();
  // Read after the purchase, so it is the new level: at 8, the logs get 8 as the new and 7 as the
  // previous level.
  int t = TalentLevel();
  LogService::New("game_levelup").Add("aflevel", t).Add("beflevel", t - 1).LogThirdParty();
  LogService::New("game_talent_levelup").Add("latest_talent_level", t).Add("prev_talent_level", t - 1).Log();
  RefreshTalentDisplay();
  UserData& user = SaveData::UserInfo();
  // Each purchase also raises the saved base damage by 1, whichever talent was chosen.
  user.SetInt("BaseDmg", user.GetInt("BaseDmg", 0) + 1);
  user.Save();
}

void UITalentTree::UpgradeTalentTreeAnim(const std::vector<int>& selectIndexes, int upgradeTier) {
  owner_->StartCoroutine(UpgradeTalentAnim(selectIndexes, upgradeTier));
}

// The path is taken by value: a coroutine keeps its parameters in its frame, while a reference
// could dangle after the first wait. Input stays locked from here until the result window is about
// to open.
engine::Routine UITalentTree::UpgradeTalentAnim(std::vector<int> selectIndexes, int) {
  MetaGameUI* shell = MetaGameUI::Instance();
  if (shell) shell->LockInput();
  float step = owner_->Get("animTime").AsFloat();
  float selected = owner_->Get("animTimeSelected").AsFloat();
  // Indexes without a tile are ignored, which also covers the -1 that stands for no tile so far.
  auto highlight = [this](int index, bool on) {
    if (index >= 0 && index < static_cast<int>(talentButtonScripts.size()) && talentButtonScripts[index])
      SlotObject(talentButtonScripts[static_cast<size_t>(index)]->script, "highlight")->SetActive(on);
  };
  int previous = -1;
  // Lights one tile at a time. For the path 2, 5, 9, each is lit for `step` seconds, and 9 stays
  // in `previous` as the chosen talent.
  for (int index : selectIndexes) {
    if (previous >= 0) highlight(previous, false);
    highlight(index, true);
    PlaySound("light_talent");
    co_await engine::WaitSeconds(step);
    previous = index;
  }
  highlight(previous, false);
  co_await engine::WaitSeconds(selected);
  // Blinks the chosen tile: it is lit, with a sound, at i = 1, 3 and 5 and dark at the even steps,
  // so the seven steps end with it dark.
  for (int i = 0; i < 7; ++i) {
    highlight(previous, i % 2 == 1);
    if (i % 2 == 1) PlaySound("light_talent");
    co_await engine::WaitSeconds(selected);
  }
  // The window shows the values of the new level and the one before it, so the details must be
  // loaded again before it opens.
  LinkedTalents().LoadTalentData();
  if (shell) shell->UnlockInput();
  // The window casts its arguments to int and std::function<void(int)>, so the lambda has to be
  // stored under that exact type.
  std::function<void(int)> done = [this](int last) { ExitTalentUpgrade(last); };
  if (shell) shell->OpenWindow("TalentUpgrade", {std::any(previous), std::any(done)});
  co_await engine::WaitSeconds(0.4f);
  PlaySound("upgrade_talent");
}

// Runs from the result window's click. The details are loaded again before the tiles are redrawn,
// and then the button and the red dot follow the new state. The linked red dot hook goes first;
// the shell is asked when no hook is set.
void UITalentTree::ExitTalentUpgrade(int lastIndex) {
  TalentRules& rules = LinkedTalents();
  rules.LoadTalentData();
  if (lastIndex >= 0 && lastIndex < static_cast<int>(talentButtonScripts.size()))
    RefreshTalentButton(*talentButtonScripts[static_cast<size_t>(lastIndex)],
                        *rules.talentDetails[static_cast<size_t>(lastIndex)]);
  RefreshAllTiles();
  RefreshUpgradeButton();
  if (auto& refresh = MetaScreenLinks::Current().refreshRedDot) refresh();
  else if (MetaGameUI* shell = MetaGameUI::Instance()) shell->RefreshRedDot();
}

void UITalentTree::ShowTalentDetail(int index) {
  TalentRules& rules = LinkedTalents();
  if (index < 0 || index >= static_cast<int>(talentButtonScripts.size()) ||
      index >= static_cast<int>(rules.talentDetails.size()))
    return;
  int anchor = DescriptionAnchor(index);
  // A last row that is not full may lack the neighbour: with nine tiles, tile 8 would use 9, so it
  // falls back to itself.
  if (anchor >= static_cast<int>(talentButtonScripts.size())) anchor = index;
  auto* own = owner_->GetComponent<engine::RectTransform>();
  auto pointOf = [&](int tile) {
    // The tile's "unknowImage" rect stands for its face. Its centre is converted to the page's own
    // space, where the box is placed.
    auto* face = SlotWidget<engine::RectTransform>(talentButtonScripts[static_cast<size_t>(tile)]->script,
                                                   "unknowImage");
    return LocalPoint(*own, face->CanvasRect().center());
  };
  auto* box = owner_->Widget<UIMessage>("messageBox");
  auto* boxRect = box->GetComponent<engine::RectTransform>();
  engine::Vector2 at = pointOf(anchor);
  boxRect->anchoredPosition = {at.x, at.y - 75};
  TalentDetail& talent = *rules.talentDetails[static_cast<size_t>(index)];
  if (talent.status != 0) {
    box->Show(MetaTerm("TalentLockedName"), {MetaTerm("TalentLockedDesc")}, nullptr, true);
  } else {
    // Number and unit are joined first and then put into the description as one value: a growth of
    // 12 with unit "%" gives "12%".
    std::string value = engine::Localization::Format("{0}{1}", rules.GetTalentGrowthByData(talent.growthId(), talent.level),
                                                     rules.GetTalentUnitByData(talent.growthId()));
    box->Show(talent.GetName(), {engine::Localization::Format(talent.GetDescription(), value)}, nullptr, true);
  }
  auto* tail = owner_->Widget<engine::RectTransform>("msgTail");
  // The box may sit under a neighbour, so the tail is shifted back to the tapped tile. With the
  // tile at x -300 and the box at -100, the tail goes to -200.
  tail->anchoredPosition.x = pointOf(index).x - boxRect->anchoredPosition.x;
}

// --- The result window ---

void UITalentUpgrade::OnEnter(const DynamicArgs& objects) {
  if (!owner_) return;
  if (objects.size() < 2) throw VarError("TalentUpgrade: opened without its talent and callback");
  index = std::any_cast<int>(objects[0]);
  RenewUpgradeData();
  callback = std::any_cast<std::function<void(int)>>(objects[1]);
  PageEnterTween();
}

void UITalentUpgrade::RenewUpgradeData() {
  TalentRules& rules = LinkedTalents();
  if (index < 0 || index >= static_cast<int>(rules.talentDetails.size()))
    throw VarError("TalentUpgrade: no talent " + std::to_string(index));
  TalentDetail& talent = *rules.talentDetails[static_cast<size_t>(index)];
  std::string unit = rules.GetTalentUnitByData(talent.growthId());
  owner_->Widget<engine::Text>("titleText")->text = talent.GetName();
  owner_->Widget<engine::Text>("upgradeTipText")->text = talent.GetUpgradeName();
  // The details already hold the new level, so the old value is read one level lower: a talent now
  // at 3 shows its growth at 2 and at 3.
  owner_->Widget<engine::Text>("lastValueText")->text =
      "+ " + std::to_string(rules.GetTalentGrowthByData(talent.growthId(), talent.level - 1)) + unit;
  owner_->Widget<engine::Text>("curValueText")->text =
      "+ " + std::to_string(rules.GetTalentGrowthByData(talent.growthId(), talent.level)) + unit;
  auto* button = owner_->Widget<UIButton>("talentButton");
  button->Setup([this] { PageExitTween(); });
  button->zoomScale = 1;
  UITalentTree::RefreshTalentButton(*button, talent);
  // A tap on the window counts only once the opening has ended.
  owner_->Widget<UIButton>("buttonTrigger")->Setup(nullptr);
}

// The parts appear in overlapping steps: body and title at once, the talent from 0.5, the values
// from 0.8 and the tips from 1.1 seconds. The tips end at 1.6, and that is when taps on the window
// begin to count.
void UITalentUpgrade::PageEnterTween() {
  auto* body = owner_->Widget<engine::CanvasGroup>("Body");
  auto* title = owner_->Widget<engine::RectTransform>("titleText");
  auto* talent = owner_->Widget<engine::RectTransform>("talentButtonTransform");
  auto* values = owner_->Widget<engine::RectTransform>("valueGroupTransform");
  auto* tips = owner_->Widget<engine::CanvasGroup>("tipTextGroup");
  engine::Sequence s = engine::tweens::NewSequence();
  s.Insert(0, FadeGroup(*body, 1, 0.5f));
  s.Insert(0, TweenAnchorPos(*title, {0, -200}, 0.8f));
  s.Insert(0.5f, TweenAnchorPos(*talent, {0, 387}, 0.5f));
  s.Insert(0.5f, FadeGroup(*GroupOf(*talent), 1, 0.5f));
  s.Insert(0.8f, TweenAnchorPos(*values, {0, 0}, 0.5f));
  s.Insert(0.8f, FadeGroup(*GroupOf(*values), 1, 0.5f));
  s.Insert(1.1f, FadeGroup(*tips, 1, 0.5f));
  s.InsertCallback(1.6f, [this] { AddButtonTriggers(); });
  s.SetLink(owner_->gameObject());
}

void UITalentUpgrade::PageExitTween() {
  // Two taps can both lead here; the flag lets just the first one start the closing, so Close is
  // not queued twice.
  if (closing_) return;
  closing_ = true;
  owner_->Widget<UIButton>("buttonTrigger")->Setup(nullptr);
  auto* body = owner_->Widget<engine::CanvasGroup>("Body");
  auto* title = owner_->Widget<engine::RectTransform>("titleText");
  auto* talent = owner_->Widget<engine::RectTransform>("talentButtonTransform");
  auto* values = owner_->Widget<engine::RectTransform>("valueGroupTransform");
  auto* tips = owner_->Widget<engine::CanvasGroup>("tipTextGroup");
  engine::Sequence s = engine::tweens::NewSequence();
  s.Insert(0, TweenAnchorPos(*title, {0, -50}, 0.4f));
  s.Insert(0, FadeGroup(*tips, 0, 0.3f));
  s.Insert(0.3f, TweenAnchorPos(*talent, {0, 487}, 0.15f));
  s.Insert(0.3f, FadeGroup(*GroupOf(*talent), 0, 0.15f));
  s.Insert(0.3f, FadeGroup(*body, 0, 0.3f));
  // The body's fade starts at 0.3 and takes 0.3 seconds, so it has ended when the window is
  // closed. A change to that fade needs this time changed as well.
  s.InsertCallback(0.6f, [this] { Close(); });
  s.Insert(0.4f, TweenAnchorPos(*values, {0, 100}, 0.4f));
  s.Insert(0.4f, FadeGroup(*GroupOf(*values), 0, 0.4f));
  s.SetLink(owner_->gameObject());
}

void UITalentUpgrade::AddButtonTriggers() {
  owner_->Widget<UIButton>("buttonTrigger")->Setup([this] { OnPointerClick(); });
}

// The callback runs before the closing tween, so the page behind has its new tiles by the time the
// window fades out.
void UITalentUpgrade::OnPointerClick() {
  if (closing_) return;
  if (callback) callback(index);
  PageExitTween();
}

void UITalentUpgrade::Close() {
  // Closes the shell's last window, so this one must be on top when the tween ends.
  if (MetaGameUI* shell = MetaGameUI::Instance()) shell->CloseLastWindow();
}

}  // namespace game
