/*
 * Fills and shows the message panel and routes every way of answering it through Callback. Show
 * stores one function for all buttons and gives each button its own index. Update treats a held
 * pointer as button 0 when hideOnClick is set, so both routes close the panel in the same way.
 */
#include "ui/ui_message.h"

#include <utility>

#include "engine/engine.h"
#include "engine/input.h"

namespace game {

ENGINE_DEFINE_CLASS(UIMessage, "UIMessage") {
  c.Field("titleLabel", &UIMessage::titleLabel);
  c.Field("contentList", &UIMessage::contentList);
  c.Field("buttons", &UIMessage::buttons);
  c.Field("hideOnClick", &UIMessage::hideOnClick);
}

void UIMessage::Show(const std::string& title, const std::vector<std::string>& content,
                     std::function<void(int32_t)> call, bool hideIfAnyClick) {
  callback = std::move(call);
  if (engine::Text* t = titleLabel.get()) t->text = title;
  // With 3 labels and 2 strings the third label is hidden, so no line of an earlier message
  // remains; strings beyond the last label are dropped.
  for (size_t i = 0; i < contentList.size(); ++i) {
    engine::Text* label = contentList[i].get();
    if (!label) continue;
    if (i < content.size()) {
      label->text = content[i];
      label->gameObject().SetActive(true);
    } else {
      label->gameObject().SetActive(false);
    }
  }
  engine::Ref<UIMessage> self(this);
  for (size_t i = 0; i < buttons.size(); ++i) {
    UIButton* b = buttons[i].get();
    if (!b) continue;
    const int32_t index = static_cast<int32_t>(i);
    b->Setup([self, index] {
      if (UIMessage* m = self.get()) m->Callback(index);
    });
  }
  hideOnClick = hideIfAnyClick;
  gameObject().SetActive(true);
}

void UIMessage::Callback(int32_t index) {
  if (callback) {
    // The copy keeps the running function and its captures alive while Show assigns over the
    // stored one.
    auto call = callback;  // the callback may show the panel again with a new one
    call(index);
  }
  if (index == 0) Hide();
}

void UIMessage::Hide() { gameObject().SetActive(false); }

// The rectangle is not looked at, so a press outside the panel counts as well.
void UIMessage::HideIfClicked(engine::RectTransform* /*panel*/) {
  if (engine().input().GetMouseButton(0) && gameObject().activeInHierarchy()) Callback(0);
}

void UIMessage::Update() {
  if (hideOnClick) HideIfClicked(gameObject().GetComponent<engine::RectTransform>());
}

}  // namespace game
