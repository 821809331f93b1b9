/*
 * Fills a menu page from the selected chapter and wires its buttons to the shell and to
 * MetaManager. OnEnter sets the buttons and icons, then calls ResetChapter, which the chapter
 * window calls again through a callback after a choice. The page keeps no copy of the chapter:
 * MetaManager holds the selection and each redraw looks it up.
 */
#include "meta/screens/ui_main_page.h"

#include <functional>

#include "core/save_data.h"
#include "core/table_asset.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "meta/meta_manager.h"
#include "meta/screens/screen_util.h"
#include "ui/menu/meta_game_ui.h"
#include "ui/menu/ui_button.h"
#include "ui/menu/ui_content.h"

namespace game {

ENGINE_DEFINE_CLASS(UIMainPage, "UIMainPage") {}

void UIMainPage::OnEnter(const DynamicArgs&) {
  if (!owner_) return;
  owner_->Widget<UIButton>("startButton")->Setup([this] { StartGame(); });
  owner_->Widget<UIButton>("chapterButton")->Setup([this] { OpenChapterSelect(); });
  owner_->Widget<UIButton>("gameSettingButton")->Setup([this] { OpenGameSetting(); });
  owner_->Widget<UIButton>("qqGroupButton")->Setup([this] { openQQGroup(); });
  // The dot is hidden once the flag that openQQGroup saves is set.
  if (SaveData::UserInfo().GetBool("EnterSocialMedia", false)) SlotObject(*owner_, "reddot")->SetActive(false);
  const bool chinese = engine::Localization::SystemLanguage().find("Chinese") != std::string::npos;
  SlotObject(*owner_, "chsIcon")->SetActive(chinese);
  SlotObject(*owner_, "enIcon")->SetActive(!chinese);
  ResetChapter();
}

// Without a page, a manager or a known chapter, the widgets keep what they showed before.
void UIMainPage::ResetChapter() {
  MetaManager* meta = MetaManager::Instance();
  if (!owner_ || !meta) return;
  std::shared_ptr<ChapterData> chapter = meta->FindChapter(meta->curSelectChapterId());
  if (!chapter) return;
  ShowSprite(*owner_->Widget<engine::Image>("chapterIcon"), chapter->icon());
  owner_->Widget<engine::Text>("chapterTitle")->text = chapter->locName();
  const int32_t cost = MetaManager::EnergyCost(*chapter);
  auto* energy = owner_->Widget<engine::Text>("energyText");
  // A chapter that costs no energy hides the text instead of showing "x 0".
  energy->gameObject().SetActive(cost > 0);
  energy->text = "x " + engine::FormatInt(cost);
}

void UIMainPage::StartGame() {
  if (MetaManager* meta = MetaManager::Instance()) meta->StartGame();
}

void UIMainPage::OpenChapterSelect() {
  MetaGameUI* shell = MetaGameUI::Instance();
  if (!shell) return;
  UIContent* owner = owner_;
  // The callback can outlive this page, so it carries a Ref to the content and tests it before it
  // uses `this`.
  engine::Ref<UIContent> life(owner);
  std::function<void()> onSelect = [this, life] {
    if (life) OnChapterSelect();
  };
  shell->OpenWindow("ChapterSelect", {onSelect});
}

void UIMainPage::OpenGameSetting() {
  if (MetaGameUI* shell = MetaGameUI::Instance()) shell->OpenWindow("GameSetting", {});
}

void UIMainPage::openQQGroup() {
  // No program is started for the link: it is recorded for the platform's
  // link service, as the other outside services are.
  const std::string link = LocalizeTerm("QQGroupLink");
  openedLinks.push_back(link);
  engine::LogDebug("open link: " + link);
  if (owner_) SlotObject(*owner_, "reddot")->SetActive(false);
  // OnEnter reads this flag, so the dot stays hidden on later entries too.
  SaveData::UserInfo().SetBool("EnterSocialMedia", true);
  SaveData::UserInfo().Save();
}

}  // namespace game
