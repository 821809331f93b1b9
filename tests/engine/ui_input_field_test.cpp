// The text field: typed UTF-8 text at the caret, editing keys, the length
// limit, submit on Enter, selection by presses, and the typed-text and
// wheel state of Input.
#include "engine/ui_input_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/input.h"

namespace engine {
namespace {

// Drives a whole engine through scripted input and judges the text field from outside, by its
// text, its caret and the events it fires. The fixture builds a canvas with the field, its label
// and a second image to press; the helpers schedule input for a coming frame, then step the engine
// to play it. A test has to focus the field before typing, since typing while unselected is
// dropped. The last test needs no scene and reads the Input state directly.
constexpr float kDt = 1.f / 60;

class InputFieldTest : public ::testing::Test {
 protected:
  InputFieldTest() {
    engine_.SetScreenSize(1080, 1920);
    GameObject* canvas = engine_.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* go = engine_.CreateGameObject("Field", &canvas->transform());
    go->AddComponent<RectTransform>()->sizeDelta = {600, 100};  // centred
    go->AddComponent<Image>();
    field_ = go->AddComponent<InputField>();
    GameObject* label = engine_.CreateGameObject("Text", &go->transform());
    label->AddComponent<RectTransform>();
    text_ = label->AddComponent<Text>();
    text_->raycastTarget = false;
    field_->textComponent = text_;
    // A second press target: 400 below the screen centre puts it at y 560, clear of the field,
    // which covers y 910 to 1010.
    GameObject* other = engine_.CreateGameObject("Elsewhere", &canvas->transform());
    auto* rt = other->AddComponent<RectTransform>();
    rt->anchoredPosition = {0, -400};
    other->AddComponent<Image>();
    field_->onSubmit.AddListener([this](const std::string& t) { events_.push_back("submit:" + t); });
    field_->onEndEdit.AddListener([this](const std::string& t) { events_.push_back("end:" + t); });
  }
  // The frame the next Step will run; input scheduled for the current frameCount would belong to a
  // frame already done.
  uint64_t Now() const { return engine_.time().frameCount + 1; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Step(kDt);
  }
  void Focus() {
    engine_.input().script().Tap(Now(), 0, {540, 960});
    Frames(3);
  }
  void Type(const std::string& s) {
    engine_.input().script().Type(Now(), s);
    Frames(1);
  }
  // The release falls one frame after the press, so two frames are stepped; stopping after one
  // would leave the release to mix with the next call's input.
  void Key(const std::string& k) {
    engine_.input().script().KeyPress(Now(), k).KeyRelease(Now() + 1, k);
    Frames(2);
  }

  Engine engine_;
  InputField* field_ = nullptr;
  Text* text_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(InputFieldTest, TypedTextGoesInOnlyWhileSelected) {
  Type("lost");
  EXPECT_EQ(field_->text(), "") << "not selected yet";
  Focus();
  EXPECT_TRUE(field_->isFocused());
  EXPECT_EQ(engine_.ui().selected(), field_);
  Type("h\xC3\xA9llo");  // "héllo"
  EXPECT_EQ(field_->text(), "h\xC3\xA9llo");
  EXPECT_EQ(field_->length(), 5);
  EXPECT_EQ(field_->caretPosition(), 5);
  EXPECT_EQ(text_->text, "h\xC3\xA9llo|") << "the caret shows at the end";
  EXPECT_FALSE(text_->richText) << "typed markup shows as typed";
}

TEST_F(InputFieldTest, EditingKeysWorkOnCharactersNotBytes) {
  Focus();
  // The literal is split before b because a hex escape takes in every hex digit that follows, and
  // b is one.
  Type("a\xC3\xA9\xE2\x82\xAC" "b");  // a é € b
  struct Step {
    const char* key;
    const char* text;  // after the key
    int caret;
  } steps[] = {
      {"left", "a\xC3\xA9\xE2\x82\xAC" "b", 3},
      {"backspace", "a\xC3\xA9" "b", 2},  // the euro sign, three bytes, goes whole
      {"home", "a\xC3\xA9" "b", 0},
      {"delete", "\xC3\xA9" "b", 0},
      {"end", "\xC3\xA9" "b", 2},
      {"right", "\xC3\xA9" "b", 2},  // at the end already
      {"backspace", "\xC3\xA9", 1},
  };
  // The steps build on each other: the caret starts at 4, left takes it to 3, and backspace there
  // removes the character before it and leaves 2.
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(field_->text(), s.text) << s.key;
    EXPECT_EQ(field_->caretPosition(), s.caret) << s.key;
  }
  Key("left");
  Type("x");
  EXPECT_EQ(field_->text(), "x\xC3\xA9") << "typed at the caret";
  EXPECT_EQ(text_->text, "x|\xC3\xA9");
}

TEST_F(InputFieldTest, LimitAndBadInputAreDroppedCharacterWise) {
  field_->characterLimit = 4;
  Focus();
  struct Case {
    const char* what;
    std::string typed;
    std::string text;
  } cases[] = {
      {"control characters go", std::string("a\tb\x01\x7F", 5), "ab"},
      {"broken and overlong sequences go", "\xC3(\xC0\xAF\xED\xA0\x80" "c", "ab(c"},
      {"past the limit is dropped", "\xE2\x82\xAC\xE2\x82\xAC", "ab(c"},
  };
  // Text carries over between cases: after ab, the ( and c fill the limit of 4, so the last case
  // finds no room.
  for (const Case& c : cases) {
    Type(c.typed);
    EXPECT_EQ(field_->text(), c.text) << c.what;
  }
  field_->SetText("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
  EXPECT_EQ(field_->length(), 4) << "SetText keeps the limit, cut on a character";
  EXPECT_EQ(field_->text().size(), 12u);
}

TEST_F(InputFieldTest, EnterSubmitsAndAPressElsewhereEndsTheEdit) {
  Focus();
  Type("one");
  Key("return");
  EXPECT_EQ(events_, (std::vector<std::string>{"submit:one", "end:one"}));
  EXPECT_FALSE(field_->isFocused());
  EXPECT_EQ(text_->text, "one") << "no caret once deselected";
  Type("lost");
  EXPECT_EQ(field_->text(), "one");

  // Drops the first edit's events, so the list below proves that a press elsewhere ends the edit
  // without a submit.
  events_.clear();
  Focus();
  Type("!");
  engine_.input().script().Tap(Now(), 0, {540, 560});  // the other image
  Frames(3);
  EXPECT_EQ(events_, (std::vector<std::string>{"end:one!"}));
  EXPECT_EQ(engine_.ui().selected(), nullptr);
}

TEST(InputStateTest, TypedTextAndWheelTurnsHoldForTheirFrameOnly) {
  Engine e;
  ScriptedInput& s = e.input().script();
  const uint64_t f = e.time().frameCount + 1;
  s.Type(f, "ab").Type(f, "c").Wheel(f, {0, 1}).Wheel(f, {0, 2});
  // Queued before the first Step and 9 characters over the cap; the empty string in the third
  // frame shows that the excess is not carried over.
  s.Type(f + 1, std::string(Input::kMaxTextPerFrame + 9, 'x'));
  e.Step(kDt);
  EXPECT_EQ(e.input().inputString(), "abc");
  EXPECT_EQ(e.input().mouseScrollDelta(), (Vector2{0, 3}));
  e.Step(kDt);
  EXPECT_EQ(e.input().inputString().size(), Input::kMaxTextPerFrame) << "a flood is cut";
  EXPECT_EQ(e.input().mouseScrollDelta(), (Vector2{0, 0}));
  e.Step(kDt);
  EXPECT_EQ(e.input().inputString(), "");
}

}  // namespace
}  // namespace engine
