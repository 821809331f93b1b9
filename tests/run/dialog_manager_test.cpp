#include "run/dialog_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/rich_text.h"
#include "support/package_writer.h"

namespace {

namespace fs = std::filesystem;
using game::DialogManager;

constexpr float kFrame = 1.f / 60.f;

struct DialogTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() /
                 ("dialog_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::Engine e;
  engine::LogCapture log;
  engine::LocalizationSource texts;
  // What the box broadcast, in order: "BeforeDialog 0", "AfterDialog 0", ...
  std::vector<std::string> heard;
  std::vector<engine::Subscription> subs;
  // The root's scale when each "BeforeDialog" arrived.
  std::vector<float> scaleAtBefore;

  DialogTest() {
    texts.language = "English";
    texts.terms = {{"Sage", "Sage"}, {"Knight", "Knight"}, {"L_hello", "Hello"}, {"L_bold", "<b>Hi</b>!"},
                   {"L_empty", ""},  {"L_yes", "Yes"},     {"L_go", "Go"}};
    e.localization().AddSource(&texts);
    e.localization().SetCurrentLanguage("English");
    e.content().Mount(fs::path(GAME_DATA_DIR) / "base");
    for (const char* state : {"BeforeDialog", "AfterDialog", "DialogEnd"})
      subs.push_back(e.events().Subscribe<int>(state, [this, state](int index) {
        heard.push_back(std::string(state) + " " + std::to_string(index));
        if (std::string(state) == "BeforeDialog") scaleAtBefore.push_back(Scale());
      }));
  }
  ~DialogTest() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A conversation of lines (speaker index, term) between the Sage (top) and
  // the Knight (bottom), as "Assets/Data/Dialogs/<name>.asset".
  void Conversation(const std::string& name, const std::vector<std::pair<int, std::string>>& lines) {
    std::string doc = R"({"type": "configuration", "class": "DialogData", "fields": {"speakers": [
        {"nameRefer": "Sage", "boxType": "SimpleEnemyTalk"}, {"nameRefer": "Knight", "boxType": "SimpleCharacterTalk"}],
        "lines": [)";
    for (size_t i = 0; i < lines.size(); ++i)
      doc += (i ? ", " : "") + std::string(R"({"speakerId": )") + std::to_string(lines[i].first) +
             R"(, "lineRefer": ")" + lines[i].second + R"("})";
    doc += "]}}";
    const std::string pkg = "dialog_" + name;
    testing_support::WritePackage(dir / pkg, pkg, "1", {{"Assets/Data/Dialogs/" + name + ".asset", doc}});
    e.content().Mount(dir / pkg);
  }
  DialogManager* Box() const { return DialogManager::Instance(); }
  float Scale() const {
    DialogManager* box = Box();
    return box && box->root ? box->root->transform().localScale().x : 0.f;
  }
  std::string Line() const { return Box() && Box()->dialogLineText ? Box()->dialogLineText->text : ""; }
  // Steps until the condition holds (at most `limit` frames); false if it never did.
  template <class F>
  bool Until(F&& done, int limit = 300) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      e.Step(kFrame);
    }
    return done();
  }
  bool Heard(const std::string& what) const { return std::find(heard.begin(), heard.end(), what) != heard.end(); }
  void Tap() { Box()->nextButton->Press(); }
};

TEST_F(DialogTest, TheFirstDialogMakesTheBoxAndTypesEachLineWithItsMarkupKept) {
  struct Row {
    const char* term;
    std::string text;
  };
  const Row rows[] = {{"L_hello", "Hello"}, {"L_bold", "<b>Hi</b>!"}};
  Conversation("Typing", {{0, "L_hello"}, {0, "L_bold"}});
  ASSERT_EQ(Box(), nullptr);
  DialogManager::Show("Typing");
  for (size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE(rows[r].term);
    const std::string before = "BeforeDialog " + std::to_string(r);
    const std::string after = "AfterDialog " + std::to_string(r);
    ASSERT_TRUE(Until([&] { return Heard(before); }));
    ASSERT_TRUE(Box()->isActiveAndEnabled());
    EXPECT_TRUE(DialogManager::IsDialogActive());
    // What the label shows at the end of each frame until the line is done.
    std::vector<std::string> shown;
    for (int frame = 0; !Heard(after); ++frame) {
      ASSERT_LT(frame, 600);
      e.Step(kFrame);
      if (shown.empty() || shown.back() != Line()) shown.push_back(Line());
    }
    // One visible character every 0.05 s; the last one comes with the one
    // before it, together with the whole text.
    const int visible = engine::RichTextVisibleLength(rows[r].text);
    std::vector<std::string> expected;
    for (int i = 0; i < visible - 1; ++i) expected.push_back(engine::RichTextPrefix(rows[r].text, i));
    expected.push_back(rows[r].text);
    // A box that opens shows the cleared label while it grows.
    if (!expected.front().empty() && !shown.empty() && shown.front().empty()) shown.erase(shown.begin());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Box()->speakerName->text, "Sage");
    Until([&] { return Box()->nextButton->enabled(); });
    Tap();
  }
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
}

TEST_F(DialogTest, TheBoxOpensOncePerSpeakerAndClosesBeforeTheEndArrives) {
  Conversation("Talk", {{0, "L_yes"}, {0, "L_empty"}, {1, "L_go"}});
  DialogManager::Show("Talk");
  ASSERT_TRUE(Until([&] { return Heard("AfterDialog 0"); }));
  Until([&] { return Box()->nextButton->enabled(); });
  EXPECT_FLOAT_EQ(Scale(), 1.f);
  Tap();
  // The same speaker: the box stays open, and an empty line is done at once.
  ASSERT_TRUE(Until([&] { return Heard("BeforeDialog 1"); }));
  EXPECT_FLOAT_EQ(scaleAtBefore.back(), 1.f);
  e.Step(kFrame);
  e.Step(kFrame);
  EXPECT_TRUE(Heard("AfterDialog 1"));
  Until([&] { return Box()->nextButton->enabled(); });
  Tap();
  // Another speaker: the box is hidden before the line is announced, then
  // opens at the bottom.
  ASSERT_TRUE(Until([&] { return Heard("BeforeDialog 2"); }));
  EXPECT_FLOAT_EQ(scaleAtBefore.back(), 0.f);
  ASSERT_TRUE(Until([&] { return Heard("AfterDialog 2"); }));
  EXPECT_FLOAT_EQ(Scale(), 1.f);
  EXPECT_FLOAT_EQ(Box()->root->pivot.y, 0.f);
  EXPECT_EQ(Box()->speakerName->text, "Knight");
  Until([&] { return Box()->nextButton->enabled(); });
  Tap();
  // "DialogEnd" comes only once the close tween has finished; taps and
  // hides while it closes neither restart nor repeat it.
  e.Step(kFrame);
  EXPECT_FALSE(Heard("DialogEnd -1"));
  Tap();
  DialogManager::Hide();
  ASSERT_TRUE(Until([&] { return Heard("DialogEnd -1"); }, 15));
  EXPECT_FALSE(Box()->gameObject().activeSelf());
  EXPECT_FALSE(DialogManager::IsDialogActive());
  EXPECT_EQ(heard, (std::vector<std::string>{"BeforeDialog 0", "AfterDialog 0", "BeforeDialog 1", "AfterDialog 1",
                                             "BeforeDialog 2", "AfterDialog 2", "DialogEnd -1"}));
}

TEST_F(DialogTest, AHeldDialogHidesTheBoxUntilItIsLetGo) {
  Conversation("Held", {{0, "L_yes"}, {0, "L_go"}});
  DialogManager::Show("Held");
  ASSERT_TRUE(Until([&] { return Heard("AfterDialog 0"); }));
  Until([&] { return Box()->nextButton->enabled(); });
  Box()->isPaused(true);
  Tap();
  ASSERT_TRUE(Until([&] { return Heard("BeforeDialog 1"); }));
  for (int i = 0; i < 60; ++i) e.Step(kFrame);
  EXPECT_FLOAT_EQ(Scale(), 0.f);
  EXPECT_FALSE(Heard("AfterDialog 1"));
  Box()->isPaused(false);
  e.Step(kFrame);
  e.Step(kFrame);
  EXPECT_GT(Scale(), 0.f);
  EXPECT_LT(Scale(), 1.f);  // shown again with the tween
  EXPECT_TRUE(Until([&] { return Heard("AfterDialog 1"); }));
}

TEST_F(DialogTest, ALineNamingAMissingSpeakerStopsTheConversation) {
  Conversation("Broken", {{0, "L_yes"}, {4, "L_go"}});
  DialogManager::Show("Broken");
  for (int i = 0; i < 30; ++i) e.Step(kFrame);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "line 1 names speaker 4 of 2"));
  EXPECT_FALSE(DialogManager::IsDialogActive());
}

}  // namespace
