/*
 * Checks the pooled message box: how boxes are shown, answered, reused and disposed of. The class
 * keeps its template and its lists of shown and hidden boxes in static state, so a test has to
 * load the template through a coroutine before it shows a normal box. A press hides the box, puts
 * it in the hidden list and then runs its callback; the next Show takes a box from that list
 * before making a new one. The tests follow this cycle through the two lists and through vectors
 * that record the answers.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/log.h"

namespace ui_test {
namespace {

// An empty component, needed because coroutines are started on a component.
struct Host : engine::Component {};

class MessageBoxTest : public ::testing::Test {
 protected:
  MessageBoxTest() {
    engine_.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
    host_ = engine_.CreateGameObject("Host")->AddComponent<Host>();
  }
  // One frame is enough for the load to finish. A failed assertion here leaves only this helper,
  // and the calling test goes on.
  void Load() {
    host_->StartCoroutine(game::MessageBox::Load());
    engine_.Step(kDt);
    ASSERT_TRUE(game::MessageBox::HasTemplate());
  }
  // Goes through the button in the hierarchy, so the wiring from button to box is tested along
  // with the answer.
  static void Press(const std::shared_ptr<game::MessageBox>& box, bool ok) {
    box->GetComponent<engine::Button>(ok ? "Buttons/Ok" : "Buttons/No")->Press();
  }
  // Shows a box whose answers go to `answers`.
  std::shared_ptr<game::MessageBox> ShowInto(std::vector<bool>& answers, const std::string& title = "T") {
    // The callback holds a reference to the vector, so the vector must live until the box is
    // answered or closed.
    return game::MessageBox::Show(title, "text", [&answers](bool ok) { answers.push_back(ok); }, "Yes", "No");
  }

  static constexpr float kDt = 1.f / 60.f;
  engine::Engine engine_;
  Host* host_ = nullptr;
};

TEST_F(MessageBoxTest, ABoxShowsItsTextsAndAnswersOnceForTheButtonPressed) {
  Load();
  std::vector<bool> answers;
  auto box = game::MessageBox::Show("Hint", "No Internet!", [&](bool ok) { answers.push_back(ok); }, "Retry", "Quit");
  ASSERT_NE(box->gameObject(), nullptr);
  EXPECT_EQ(box->gameObject()->name(), "Hint");
  EXPECT_TRUE(box->gameObject()->activeSelf());
  EXPECT_EQ(box->GetComponent<engine::Text>("Title")->text, "Hint");
  EXPECT_EQ(box->GetComponent<engine::Text>("Content/Text")->text, "No Internet!");
  EXPECT_EQ(box->GetComponent<engine::Text>("Buttons/Ok/Text")->text, "Retry");
  EXPECT_EQ(box->GetComponent<engine::Text>("Buttons/No/Text")->text, "Quit");
  EXPECT_EQ(box->gameObject()->scene(), &engine_.persistentScene()) << "survives scene loads";
  Press(box, false);
  // Calls the handler directly; the answers below still hold a single false.
  box->OnClickNo();  // a second press of the closed box changes nothing
  EXPECT_EQ(answers, (std::vector<bool>{false}));
  EXPECT_FALSE(box->visible());
  EXPECT_FALSE(box->gameObject()->activeSelf());
  EXPECT_TRUE(game::MessageBox::Showed().empty());
  EXPECT_EQ(game::MessageBox::Hidden().size(), 1u);
}

// B is pressed before A, so the hidden list reads B, A and the next Show returns B. Reuse replaces
// the texts and the callback but not the object's name.
TEST_F(MessageBoxTest, ClosedBoxesAreReusedInTheOrderTheyWereClosed) {
  Load();
  std::vector<bool> first, second, third;
  auto a = ShowInto(first, "A");
  auto b = ShowInto(second, "B");
  EXPECT_NE(a, b) << "two boxes at once";
  EXPECT_EQ(game::MessageBox::Showed(), (std::vector<std::shared_ptr<game::MessageBox>>{a, b}));
  Press(b, true);
  Press(a, false);
  EXPECT_EQ(first, (std::vector<bool>{false}));
  EXPECT_EQ(second, (std::vector<bool>{true}));
  auto c = game::MessageBox::Show("C", "again", [&](bool ok) { third.push_back(ok); }, "Ok", "Cancel");
  EXPECT_EQ(c, b) << "the one closed first";
  EXPECT_EQ(c->GetComponent<engine::Text>("Title")->text, "C");
  EXPECT_EQ(c->gameObject()->name(), "B") << "a reused box keeps its first name";
  EXPECT_TRUE(c->gameObject()->activeSelf());
  Press(c, true);
  EXPECT_EQ(third, (std::vector<bool>{true}));
  EXPECT_EQ(second, (std::vector<bool>{true})) << "the old callback was dropped";
}

// CloseAll leaves both answer vectors empty. The later press must reach `fresh` alone, which shows
// that the closed box did not keep its earlier callback.
TEST_F(MessageBoxTest, CloseAllHidesWithoutCallingBackAndAReusedBoxTakesTheNewCallback) {
  Load();
  std::vector<bool> old, fresh;
  auto a = ShowInto(old);
  game::MessageBox::CloseAll();
  EXPECT_FALSE(a->visible());
  EXPECT_TRUE(game::MessageBox::Showed().empty());
  EXPECT_TRUE(old.empty());
  auto b = ShowInto(fresh);
  EXPECT_EQ(a, b);
  Press(b, true);
  EXPECT_TRUE(old.empty());
  EXPECT_EQ(fresh, (std::vector<bool>{true}));
}

// The box has to be in the hidden list before its callback runs, or `next` would be a different
// box. The callback set by the inner Show must also survive the return from the outer one;
// clearing it after the call would lose the second answer.
TEST_F(MessageBoxTest, ACallbackThatShowsTheNextBoxAtOnceKeepsItsCallback) {
  Load();
  std::vector<bool> answers;
  std::shared_ptr<game::MessageBox> next;
  auto first = game::MessageBox::Show(
      "First", "one",
      [&](bool) { next = game::MessageBox::Show("Second", "two", [&](bool ok) { answers.push_back(ok); }, "A", "B"); },
      "A", "B");
  Press(first, true);
  ASSERT_EQ(next, first) << "handed the box just closed";
  EXPECT_TRUE(next->visible());
  Press(next, false);
  EXPECT_EQ(answers, (std::vector<bool>{false}));
}

TEST_F(MessageBoxTest, ARoutineWaitingOnABoxResumesInTheFrameAfterThePress) {
  Load();
  std::vector<bool> answers;
  auto box = ShowInto(answers);
  bool resumed = false;
  // The lambda captures nothing and takes its data as parameters, because parameters are copied
  // into the coroutine's frame while captures would die with the temporary lambda. The shared
  // pointer keeps the box alive, and `done` refers to a local that outlasts the wait.
  host_->StartCoroutine([](std::shared_ptr<game::MessageBox> b, bool& done) -> engine::Routine {
    co_await b->Wait();
    done = true;
  }(box, resumed));
  for (int i = 0; i < 10; ++i) engine_.Step(kDt);
  EXPECT_FALSE(resumed);
  Press(box, true);
  // The press does not resume the routine on the spot; that takes the next engine step.
  EXPECT_FALSE(resumed);
  engine_.Step(kDt);
  EXPECT_TRUE(resumed);
}

TEST_F(MessageBoxTest, DisposeDestroysEveryBoxAndABoxWithoutTemplateIsAPlainOne) {
  Load();
  std::vector<bool> answers;
  auto shown = ShowInto(answers, "Shown");
  auto hidden = ShowInto(answers, "Hidden");
  Press(hidden, true);
  game::MessageBox::Dispose();
  EXPECT_FALSE(game::MessageBox::HasTemplate());
  EXPECT_TRUE(game::MessageBox::Showed().empty());
  EXPECT_TRUE(game::MessageBox::Hidden().empty());
  EXPECT_EQ(engine_.content().UseCount(game::MessageBox::kTemplateAddress), 0) << "the template is given back";
  // The objects are looked up after a further frame, which gives the destruction time to take
  // effect.
  engine_.Step(kDt);
  EXPECT_EQ(engine_.Find("Shown"), nullptr);
  EXPECT_EQ(engine_.Find("Hidden"), nullptr);

  // Shown before a Load: an error, and a box that still works.
  engine::LogCapture log;
  // Drops the true left by the press on "Hidden", so that the last check sees the plain box's
  // answer alone.
  answers.clear();
  auto plain = ShowInto(answers, "Plain");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "before its template was loaded"));
  ASSERT_NE(plain->gameObject(), nullptr);
  EXPECT_EQ(plain->GetComponent<engine::Text>("Content/Text")->text, "text");
  Press(plain, false);
  EXPECT_EQ(answers, (std::vector<bool>{false}));
}

// A second engine without content makes the load fail. The routine must still end normally, with
// an error logged and no template set.
TEST_F(MessageBoxTest, ATemplateThatDoesNotLoadLeavesNone) {
  engine::Engine other;  // no content mounted
  engine::LogCapture log;
  Host* host = other.CreateGameObject("Host")->AddComponent<Host>();
  host->StartCoroutine(game::MessageBox::Load());
  other.Step(kDt);
  EXPECT_FALSE(game::MessageBox::HasTemplate());
  EXPECT_GT(log.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
}  // namespace ui_test
