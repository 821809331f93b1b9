/*
 * Runs a menu page that grants coins or energy for a watched ad, with a limited number of ads per
 * resource. Entering fixes the resource type, draws the stored count at once and asks for the
 * network time, whose answer may refill the counts and draws the page again. A successful ad leads
 * to the grant, which updates the store before icons fly to the top bar and the window closes. The
 * type string ties these steps together: it selects the counter key, the texts, the amount and the
 * icon.
 */
#include "meta/screens/ui_add_meta_resource.h"

#include <any>
#include <chrono>

#include "core/ad_service.h"
#include "core/date_time.h"
#include "core/log_service.h"
#include "core/save_data.h"
#include "core/table_asset.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "meta/meta_config.h"
#include "meta/meta_manager.h"
#include "meta/screens/screen_util.h"
#include "meta/screens/ui_top_bar.h"
#include "ui/log_panel.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/rect_tweens.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace game {

ENGINE_DEFINE_CLASS(UIAddMetaResource, "UIAddMetaResource") {}

namespace {

// Null while there is no manager or its configuration is not set, so callers test the result
// before reading amounts from it.
MetaConfig* Config() {
  MetaManager* meta = MetaManager::Instance();
  return meta ? meta->config.get() : nullptr;
}

// Both lambdas go through a Ref rather than the reference passed in, so a step that runs after the
// group is destroyed reads 0 and writes nothing.
engine::Tween FadeGroup(engine::CanvasGroup& group, float to, float duration) {
  engine::Ref<engine::CanvasGroup> g(&group);
  return engine::tweens::To([g] { return g ? g->alpha : 0.f; },
                            [g](float a) {
                              if (g) g->alpha = a;
                            },
                            to, duration)
      .SetLink(group.gameObject());
}

// Builds the counter's key: "Coin" gives "AdsCoinRefreshLeft". SetTimeLeft spells the same keys
// out in full, so a change to the pattern must be made in both places.
std::string LeftKey(const std::string& type) { return "Ads" + type + "RefreshLeft"; }

}  // namespace

void UIAddMetaResource::LogAdEvent(std::string_view event, const std::string& placement) {
  LogService::New(event).Add("ad_sdkname", kAdSdkName).Add("ad_placement", placement).LogThirdParty();
}

void UIAddMetaResource::OnEnter(const DynamicArgs& objects) {
  if (!owner_) return;
  owner_->Widget<UIButton>("backButton")->Setup([this] { PageExitTween(); });
  // Cleared first so that no type survives from an earlier opening. Without a string argument it
  // stays empty, which matches neither resource.
  resourceType.clear();
  if (!objects.empty())
    if (const auto* type = std::any_cast<std::string>(&objects.front())) resourceType = *type;
  // The time request can answer after the page is gone. The callbacks hold a bare this, so they
  // check this Ref before touching it.
  engine::Ref<UIContent> life(owner_);
  TimeUtility::GetTime(
      [this, life](TimeUtility::DateTime now) {
        if (life) OnEnergyTimeLoad(now);
      },
      [this, life] {
        if (life) OnEnergyTimeFailed();
      },
      owner_);
  // Draws the stored count without waiting for the network; either outcome of the request draws it
  // again.
  RefreshDisplay();
  PageEnterTween();
}

void UIAddMetaResource::PageEnterTween() {
  auto* body = owner_->Widget<engine::CanvasGroup>("body");
  body->alpha = 0;
  FadeGroup(*body, 1, 0.25f);
}

// Closes only when the 0.25 s fade has finished, and only if the page's content still exists by
// then.
void UIAddMetaResource::PageExitTween() {
  engine::Ref<UIContent> life(owner_);
  FadeGroup(*owner_->Widget<engine::CanvasGroup>("body"), 0, 0.25f).OnComplete([this, life] {
    if (life) Close();
  });
}

void UIAddMetaResource::Close() { CloseLastMenuWindow(); }

// Can be called repeatedly: on entry and after each outcome of the time request. Without a
// configuration the title, count and button are still updated, while the icon and amount stay as
// they were.
void UIAddMetaResource::RefreshDisplay() {
  if (!owner_) return;
  MetaConfig* config = Config();
  owner_->Widget<engine::Text>("titleText")->text = LocalizeTerm("Add" + resourceType);
  const int left = SaveData::UserInfo().GetInt(LeftKey(resourceType), 0);
  owner_->Widget<engine::Text>("tipLeftTimeText")->text =
      engine::Localization::Format(LocalizeTerm("AdsLeftTimeTip"), left);
  auto* watch = owner_->Widget<UIButton>("watchButton");
  watch->Setup([this] { WatchAds(); });
  // Comes after Setup, which has just given the button its click action; a missing counter reads
  // as 0 and disables it as well.
  if (left <= 0) watch->DisableButton("", nullptr);
  if (!config) return;
  auto* icon = owner_->Widget<engine::Image>("Icon");
  auto* num = owner_->Widget<engine::Text>("numText");
  if (resourceType == "Coin") {
    ShowSprite(*icon, dynamic_cast<engine::Sprite*>(owner_->Get("CoinSprite").AsObject()));
    num->text = engine::Localization::Format("x{0}", config->coinAdsNum);
  } else if (resourceType == "Energy") {
    ShowSprite(*icon, dynamic_cast<engine::Sprite*>(owner_->Get("EnergySprite").AsObject()));
    num->text = engine::Localization::Format("x{0}", config->energyAdsNum);
  }
}

void UIAddMetaResource::OnEnergyTimeLoad(TimeUtility::DateTime networkTime) {
  UserData& info = SaveData::UserInfo();
  const DateTime last = info.GetTime("AdsRefreshTime");
  engine::LogDebug("SaveData.lastRefreshTime: " + LogService::DateTimeText(last.ToLocalTimePoint()));
  // Refills the counts once more than a day has passed since the stored time. That time is a
  // midnight, so the refill follows the calendar: after a visit on the 1st at 15:00 stores the 1st
  // at 00:00, any time past 00:00 on the 2nd qualifies. Skipped days still give one refill, as the
  // counts are set and not added to.
  if (networkTime > last.ToLocalTimePoint() + std::chrono::days{1}) {
    const auto midnight = std::chrono::floor<std::chrono::days>(networkTime);
    info.SetTime("AdsRefreshTime", DateTime(TimeUtility::DateTime(midnight)));
    SetTimeLeft();
    info.Save();
  }
  RefreshDisplay();
}

// With no network time the counts are not refilled; the page keeps working from the stored ones.
void UIAddMetaResource::OnEnergyTimeFailed() { RefreshDisplay(); }

// Refills both resources whichever one the page shows, because they share the single
// "AdsRefreshTime" stamp.
void UIAddMetaResource::SetTimeLeft() {
  MetaConfig* config = Config();
  if (!config) return;
  SaveData::UserInfo().SetInt("AdsEnergyRefreshLeft", config->maxEnergyAdsTime);
  SaveData::UserInfo().SetInt("AdsCoinRefreshLeft", config->maxCoinAdsTime);
}

void UIAddMetaResource::WatchAds() {
  LogAdEvent("button_click", "ClickGet" + resourceType + "Button");
  engine::Ref<UIContent> life(owner_);
  // Both handlers are assigned before LoadAd, so they are in place whenever it reports. They
  // belong to the service and can outlive the page, hence the check of life.
  AdService::OnAdSuccessCallback = [this, life](const std::string& name, float amount) {
    if (life) AdsSuccess(name, amount);
  };
  AdService::OnAdFailedCallback = [this, life] {
    if (life) AdsFailed();
  };
  AdService::LoadAd();
  LogAdEvent("Ad_Show", "Get" + resourceType + "AdApear");
}

// The reward comes from the configuration; the name and amount the ad reports are ignored.
void UIAddMetaResource::AdsSuccess(const std::string&, float) { AddMetaResource(); }

void UIAddMetaResource::AdsFailed() { LogPanel::Log(LocalizeTerm("AdsFailed")); }

// Grants the reward first and animates afterwards, so closing the page during the animation loses
// nothing. With 12 energy and a reward of 5 the store gets 17; maxEnergy is not applied here.
void UIAddMetaResource::AddMetaResource() {
  MetaConfig* config = Config();
  if (!config || !owner_) return;
  UserData& info = SaveData::UserInfo();
  const std::string key = LeftKey(resourceType);
  int prev = 0, amount = 0, itemType = 0;
  if (resourceType == "Energy") {
    prev = SaveData::energyLeft();
    amount = config->energyAdsNum;
    itemType = static_cast<int>(PlayerItemType::Energy);
    SaveData::energyLeft(prev + amount);
  } else if (resourceType == "Coin") {
    prev = SaveData::currencyLeft();
    amount = config->coinAdsNum;
    itemType = static_cast<int>(PlayerItemType::Coin);
    SaveData::currencyLeft(prev + amount);
  }
  if (amount != 0 || resourceType == "Energy" || resourceType == "Coin") {
    // An ad is used up only here, after success, so a failed one costs nothing. A count of 3
    // becomes 2 and is logged as "adsleft_2".
    const int left = info.GetInt(key, 0) - 1;
    info.SetInt(key, left);
    LogService::New("game_item_change")
        .Add("itemtype", itemType)
        .Add("prev", prev)
        .Add("change", amount)
        .Add("latest", prev + amount)
        .Add("reason", PlayerItemChangeReason::WatchAdReward)
        .Add("subreason", engine::Localization::Format("adsleft_{0}", left))
        .Log();
  }
  info.Save();
  owner_->StartCoroutine(playAddResAnimation());
}

// Works on the already stored reward and changes only what is shown. The top bar is refreshed at
// the end, so its numbers change after the icons have arrived.
engine::Routine UIAddMetaResource::playAddResAnimation() {
  MetaConfig* config = Config();
  UIContent* owner = owner_;
  FadeGroup(*owner->Widget<engine::CanvasGroup>("root"), 0, 0.3f);
  int count = 0;
  const char* iconName = nullptr;
  if (config && resourceType == "Coin") {
    // Coins show only a share of the amount, cut to a whole number: 0.25 of 50 is 12.5 and gives
    // 12 icons. Energy shows one icon per point.
    count = static_cast<int>(config->coinAdsNumDisplayPercent * static_cast<float>(config->coinAdsNum));
    iconName = "CoinIcon";
  } else if (config && resourceType == "Energy") {
    count = config->energyAdsNum;
    iconName = "EnergyIcon";
  }
  engine::Engine& e = engine::Engine::Get();
  for (int i = 0; i < count; ++i) {
    engine::GameObject* tpl = SlotObject(*owner, iconName);
    auto* body = owner->Widget<engine::CanvasGroup>("body");
    engine::GameObject* icon = e.Instantiate(*tpl, &body->transform());
    icon->SetActive(true);
    auto* rect = icon->GetComponent<engine::RectTransform>();
    UIButton* button = nullptr;
    if (MetaGameUI* shell = MetaGameUI::Instance())
      if (UITopBar* bar = shell->topBar.get())
        button = (resourceType == "Coin" ? bar->coinButton : bar->energyButton).get();
    if (rect) {
      // The icon is anchored at the body's centre: the target is the top
      // bar's button's centre seen from there.
      engine::Vector2 target = rect->anchoredPosition;
      if (auto* br = button ? button->GetComponent<engine::RectTransform>() : nullptr) {
        const engine::Rect to = br->CanvasRect();
        const engine::Rect from = body->GetComponent<engine::RectTransform>()->CanvasRect();
        // Centre minus centre: a button centred at (650, 1220) over a body centred at (360, 640)
        // gives (290, 580).
        target = {to.x + to.width * 0.5f - (from.x + from.width * 0.5f),
                  to.y + to.height * 0.5f - (from.y + from.height * 0.5f)};
      }
      const engine::Vector2 scatter{static_cast<float>(e.random().Range(-140, 140)),
                                    static_cast<float>(e.random().Range(-140, 140))};
      // The sequence ends after the loop has moved on, so it keeps a Ref to the icon; DestroyIcon
      // accepts null if the icon has gone by then.
      engine::Ref<engine::GameObject> iconRef(icon);
      engine::tweens::NewSequence()
          .Append(TweenAnchorPos(*rect, scatter, 0.05f))
          .AppendInterval(0.15f)
          .Append(TweenAnchorPos(*rect, target, 0.5f))
          .AppendCallback([this, iconRef] { DestroyIcon(iconRef.get()); })
          .SetLink(*icon);
    }
    // Staggers the icons, so 12 of them take 0.6 s to launch.
    co_await engine::WaitSeconds{0.05f};
  }
  // One flight lasts 0.05 + 0.15 + 0.5 = 0.7 s. The last icon has 0.05 s from the loop plus this
  // 0.75 s, so it lands about 0.1 s before the window closes. Lengthening the flight means raising
  // this wait.
  co_await engine::WaitSeconds{0.75f};
  MetaGameUI::RefreshTopBar();
  Close();
}

void UIAddMetaResource::DestroyIcon(engine::GameObject* icon) {
  if (icon) engine::Engine::Get().Destroy(icon);
}

}  // namespace game
