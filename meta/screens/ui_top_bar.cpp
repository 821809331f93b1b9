/*
 * Fills the menu bar from MetaManager's counters and MetaConfig's limits, and wires the two refill
 * buttons. Start settles once whether ads are on, Refresh pushes the current values into the
 * widgets and shows or hides the countdown, and Update rewrites the countdown text while energy is
 * below its maximum. Update does not call Refresh, so a changed counter appears at the next
 * Refresh. Widget references are tested before use, so a bar with some of them unset still works.
 */
#include "meta/screens/ui_top_bar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app_manager.h"
#include "engine/engine.h"
#include "engine/number_text.h"
#include "meta/meta_config.h"
#include "meta/meta_manager.h"
#include "meta/screens/ui_add_meta_resource.h"
#include "ui/menu/meta_game_ui.h"

namespace game {

ENGINE_DEFINE_CLASS(UITopBar, "UITopBar") {
  c.Field("levelText", &UITopBar::levelText);
  c.Field("levelSlider", &UITopBar::levelSlider);
  c.Field("energyText", &UITopBar::energyText);
  c.Field("energySlider", &UITopBar::energySlider);
  c.Field("energyTimer", &UITopBar::energyTimer);
  c.Field("coinText", &UITopBar::coinText);
  c.Field("diamondText", &UITopBar::diamondText);
  c.Field("energyTimeWarning", &UITopBar::energyTimeWarning);
  c.Field("energyButton", &UITopBar::energyButton);
  c.Field("coinButton", &UITopBar::coinButton);
  c.Field("plusIcon", &UITopBar::plusIcon);
}

namespace {

// Null when the manager or its config is missing; Refresh and Update then leave the widgets as
// they are.
MetaConfig* Config() {
  MetaManager* meta = MetaManager::Instance();
  return meta ? meta->config.get() : nullptr;
}

// The ad event is logged before the shell is looked up, so it is recorded even when there is no
// shell to open the window.
void OpenRefill(const char* placement, const char* type) {
  UIAddMetaResource::LogAdEvent("button_show", placement);
  if (MetaGameUI* shell = MetaGameUI::Instance()) shell->OpenWindow("AddMetaResource", {std::string(type)});
}

}  // namespace

void UITopBar::Start() {
  AppManager* app = AppManager::Instance();
  // A missing AppManager or setting counts as ads off.
  const bool useAds = app && app->setting && app->setting->useAds;
  if (!useAds) {
    if (UIButton* b = energyButton.get()) b->DisableButton("", nullptr);
    if (UIButton* b = coinButton.get()) b->DisableButton("", nullptr);
    return;
  }
  // The handlers capture a plain this, so the bar must outlive any tap on these buttons.
  if (UIButton* b = energyButton.get()) b->Setup([this] { OpenAddEnergyPage(); });
  if (UIButton* b = coinButton.get()) b->Setup([this] { OpenAddCoinPage(); });
  for (auto& icon : plusIcon)
    if (engine::GameObject* go = icon.get()) go->SetActive(true);
}

void UITopBar::OpenAddEnergyPage() { OpenRefill("AddEnergyAppear", "Energy"); }
void UITopBar::OpenAddCoinPage() { OpenRefill("AddCoinAppear", "Coin"); }

void UITopBar::Refresh() {
  MetaManager* meta = MetaManager::Instance();
  MetaConfig* config = Config();
  if (!meta || !config) return;
  const int energy = MetaManager::Energy();
  const int maxEnergy = config->maxEnergy;
  const bool below = energy < maxEnergy;
  if (engine::Text* t = energyTimer.get()) t->gameObject().SetActive(below);
  if (engine::GameObject* w = energyTimeWarning.get())
    w->SetActive(below && meta->EnergyTimer() > static_cast<float>(config->secPerEnergy));
  if (engine::Text* t = energyText.get()) t->text = engine::FormatInt(energy) + "/" + engine::FormatInt(maxEnergy);
  // The guard keeps a maximum of zero from dividing; the slider then reads empty.
  if (engine::Slider* s = energySlider.get())
    s->SetValue(maxEnergy > 0 ? static_cast<float>(energy) / static_cast<float>(maxEnergy) : 0.f);
  if (engine::Text* t = coinText.get()) t->text = engine::FormatInt(MetaManager::Coin());
  if (engine::Text* t = diamondText.get()) t->text = engine::FormatInt(MetaManager::Gem());
  const float need = MetaManager::MaxExp();
  if (engine::Slider* s = levelSlider.get())
    s->SetValue(need > 0 ? static_cast<float>(MetaManager::Exp()) / need : 0.f);
  if (engine::Text* t = levelText.get()) t->text = engine::FormatInt(MetaManager::Level());
}

// With t = 754.2 and a period of 720 the cap gives 720 seconds, so the text is "12:00".
std::string UITopBar::TimerText(float t, int period) {
  const float capped = std::min(t, static_cast<float>(period));
  // An overdue countdown (the check is a frame away) reads 00:00.
  const int s = std::max(0, static_cast<int>(std::trunc(capped)));
  const int minutes = s / 60, seconds = s % 60;
  // 600 seconds is the first value whose minutes already have two digits: 599 reads "09:59", 600
  // reads "10:00".
  const std::string m = s >= 600 ? engine::FormatInt(minutes) : "0" + engine::FormatInt(minutes);
  const std::string sec = seconds > 9 ? engine::FormatInt(seconds) : "0" + engine::FormatInt(seconds);
  return m + ":" + sec;
}

void UITopBar::Update() {
  MetaManager* meta = MetaManager::Instance();
  MetaConfig* config = Config();
  // At full energy the label keeps its last text, which does not show because Refresh has hidden
  // it.
  if (!meta || !config || MetaManager::Energy() >= config->maxEnergy) return;
  if (engine::Text* t = energyTimer.get()) t->text = TimerText(meta->EnergyTimer(), config->secPerEnergy);
}

}  // namespace game
