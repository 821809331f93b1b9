// Message panels, floating texts, toasts and MyUtils::ShowMsg.
#include "ui/ui_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/my_utils.h"
#include "engine/ease.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/pool.h"
#include "ui/log_panel.h"
#include "ui/ui_manager.h"
#include "ui/ui_msg_text.h"

namespace ui_test {
namespace {

// One step is a sixtieth of a second, so the times in the tests convert to whole steps: 0.5 s is
// 30 of them.
constexpr float kDt = 1.f / 60.f;

// Each test gets its own engine, stepped by hand, so no real time passes. The members are public
// because tests take the address of AddLabel through this class's name, which protected access
// would refuse in a derived test.
class UiMessageTest : public ::testing::Test {
 public:
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Step(kDt);
  }
  // Adding a half before the cast rounds to the nearest step. 0.55 s divided by kDt may come out
  // just under 33, and plain truncation would then lose a step.
  void StepSeconds(float s) { Steps(static_cast<int>(s / kDt + 0.5f)); }
  engine::Text* AddLabel(engine::GameObject* parent, const std::string& name) {
    engine::GameObject* go = e.CreateGameObject(name);
    go->transform().SetParent(&parent->transform());
    go->AddComponent<engine::RectTransform>();
    return go->AddComponent<engine::Text>();
  }
  engine::Engine e;
};

// --- UIMessage ---

struct MessagePanel {
  game::UIMessage* msg = nullptr;
  std::vector<game::UIButton*> buttons;
};

// A press and release over a menu button, as the UI pass delivers them.
void Tap(game::UIButton* b) {
  // The handlers are called directly with default event data, so neither the scripted input nor
  // the button's place on the screen matters here.
  engine::PointerEventData d;
  b->PointerEnter(d);
  b->PointerDown(d);
  b->PointerUp(d);
}

// Builds a panel with a title, three content lines and two buttons, and wires the references by
// hand. Labels are made through the member pointer because this is a free function outside the
// fixture.
MessagePanel MakePanel(UiMessageTest& t, engine::Engine& e, engine::Text* (UiMessageTest::*add)(engine::GameObject*,
                                                                                                const std::string&)) {
  MessagePanel p;
  engine::GameObject* go = e.CreateGameObject("Panel");
  go->AddComponent<engine::RectTransform>();
  p.msg = go->AddComponent<game::UIMessage>();
  p.msg->titleLabel = (t.*add)(go, "Title");
  for (int i = 0; i < 3; ++i) p.msg->contentList.emplace_back((t.*add)(go, "Line" + std::to_string(i)));
  for (int i = 0; i < 2; ++i) {
    engine::GameObject* b = e.CreateGameObject("Button" + std::to_string(i));
    b->transform().SetParent(&go->transform());
    b->AddComponent<engine::RectTransform>();
    p.buttons.push_back(b->AddComponent<game::UIButton>());
    p.msg->buttons.emplace_back(p.buttons.back());
  }
  // Left inactive, so a test that later finds the panel active knows that Show did it.
  go->SetActive(false);
  return p;
}

TEST_F(UiMessageTest, PanelShowsItsLinesAndOnlyButtonZeroCloses) {
  MessagePanel p = MakePanel(*this, e, &UiMessageTest::AddLabel);
  std::vector<int> calls;
  // Two strings for three lines: the line left over has to be hidden, not left with old text.
  p.msg->Show("Talent", {"first", "second"}, [&calls](int i) { calls.push_back(i); });
  Steps(1);
  EXPECT_TRUE(p.msg->gameObject().activeSelf());
  EXPECT_EQ(p.msg->titleLabel->text, "Talent");
  EXPECT_EQ(p.msg->contentList[0]->text, "first");
  EXPECT_TRUE(p.msg->contentList[1]->gameObject().activeSelf());
  EXPECT_FALSE(p.msg->contentList[2]->gameObject().activeSelf()) << "no third string";

  // Button 1 goes first, since button 0 closes the panel and would end the test's use of it.
  Tap(p.buttons[1]);
  EXPECT_EQ(calls, std::vector<int>({1}));
  EXPECT_TRUE(p.msg->gameObject().activeSelf()) << "button 1 leaves the panel open";
  Tap(p.buttons[0]);
  EXPECT_EQ(calls, std::vector<int>({1, 0}));
  EXPECT_FALSE(p.msg->gameObject().activeSelf());
}

TEST_F(UiMessageTest, ShowingAgainRewiresButtonsOnceAndShowsHiddenLines) {
  MessagePanel p = MakePanel(*this, e, &UiMessageTest::AddLabel);
  std::vector<int> first, second;
  p.msg->Show("A", {"x"}, [&first](int i) { first.push_back(i); });
  p.msg->Show("B", {"x", "y", "z"}, [&second](int i) { second.push_back(i); });
  EXPECT_TRUE(p.msg->contentList[2]->gameObject().activeSelf());
  // Button 1 keeps the panel open, and a listener left over from the first Show would appear as an
  // entry in first or as a second entry in second.
  Tap(p.buttons[1]);
  EXPECT_TRUE(first.empty()) << "the old callback is replaced";
  EXPECT_EQ(second, std::vector<int>({1})) << "called once, not once per Show";
}

TEST_F(UiMessageTest, AnyTouchActsAsButtonZeroWithHideOnClick) {
  MessagePanel p = MakePanel(*this, e, &UiMessageTest::AddLabel);
  std::vector<int> calls;
  auto input = std::make_unique<engine::ScriptedInput>();
  const uint64_t now = e.time().frameCount;
  // The press is set three frames ahead, so the two steps after Show end before it. The eight
  // steps that follow run past the release at now + 6.
  input->Press(now + 3, 0, {5, 5}).Release(now + 6, 0, {5, 5});
  e.input().SetSource(std::move(input));
  p.msg->Show("T", {"a"}, [&calls](int i) { calls.push_back(i); }, true);
  Steps(2);
  EXPECT_TRUE(calls.empty());
  Steps(8);
  // The touch is held for three frames, yet only its first may count; a panel that polled the held
  // state would add more zeros.
  EXPECT_EQ(calls, std::vector<int>({0})) << "the panel closes at the touch, so it calls back once";
  EXPECT_FALSE(p.msg->gameObject().activeSelf());
}

TEST_F(UiMessageTest, WithoutHideOnClickATouchDoesNothing) {
  MessagePanel p = MakePanel(*this, e, &UiMessageTest::AddLabel);
  std::vector<int> calls;
  auto input = std::make_unique<engine::ScriptedInput>();
  // The press falls inside the six steps below and is never released, so neither a new nor a held
  // touch may close the panel.
  input->Press(e.time().frameCount + 2, 0, {5, 5});
  e.input().SetSource(std::move(input));
  p.msg->Show("T", {"a"}, [&calls](int i) { calls.push_back(i); }, false);
  Steps(6);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(p.msg->gameObject().activeSelf());
}

// --- UIMsgText ---

class MsgTextTest : public UiMessageTest {
 protected:
  // The base class, and with it the engine, is already built here. The pool has to exist before
  // AddTemplate registers anything, and the ShowMsg tests count their texts in this same pool.
  MsgTextTest() { pool = &e.pools().Create("FloatUI"); }
  // Builds the smallest template a floating text needs: a root with rect, canvas group and
  // UIMsgText, and a child holding the label. It joins the pool last, when its references, style
  // and time are all set.
  const engine::GameObject* AddTemplate(const std::string& name, game::EMsgStyle style, float time) {
    engine::GameObject* t = e.CreateTemplate(name);
    auto* rect = t->AddComponent<engine::RectTransform>();
    auto* group = t->AddComponent<engine::CanvasGroup>();
    auto* msg = t->AddComponent<game::UIMsgText>();
    engine::GameObject* label = e.CreateTemplate("Text");
    label->transform().SetParent(&t->transform());
    label->AddComponent<engine::RectTransform>();
    msg->msgText = label->AddComponent<engine::Text>();
    msg->rectTransform = rect;
    msg->canvasGroup = group;
    msg->style = style;
    msg->time = time;
    pool->AddPrefab(*t);
    return t;
  }
  // Passes on a null from the pool instead of dereferencing it, so that a test can assert on the
  // result.
  game::UIMsgText* Spawn(const engine::GameObject& prefab) {
    engine::GameObject* go = pool->Spawn(prefab);
    return go ? go->GetComponent<game::UIMsgText>() : nullptr;
  }
  engine::Pool* pool = nullptr;
};

TEST_F(MsgTextTest, Style1RisesThenFadesAfterItsTimeAndReturnsToThePool) {
  game::UIMsgText* t = Spawn(*AddTemplate("Rise", game::EMsgStyle::Style1, 1.f));
  ASSERT_NE(t, nullptr);
  // An offset other than zero, to show that Show puts the label back at its starting place.
  t->msgText->rectTransform()->anchoredPosition = {30, 30};
  t->Show();
  EXPECT_EQ(t->msgText->rectTransform()->anchoredPosition.x, 0.f);
  // 33 steps: the rise of 0.5 s is over, while the fade starts only at 1 s.
  StepSeconds(0.55f);
  EXPECT_NEAR(t->msgText->rectTransform()->anchoredPosition.y, 80.f, 1e-3f);
  EXPECT_NEAR(t->canvasGroup->alpha, 1.f, 1e-3f) << "the fade waits `time`";
  StepSeconds(0.7f);  // 1.25 s: half-way through the fade
  EXPECT_LT(t->canvasGroup->alpha, 1.f);
  EXPECT_TRUE(t->isSpawned);
  // The fade runs from 1 s to 1.5 s, so by now the text has gone back by itself.
  StepSeconds(0.35f);  // 1.6 s
  EXPECT_FALSE(t->isSpawned);
  EXPECT_EQ(pool->SpawnedCount(), 0u);
}

TEST_F(MsgTextTest, Style2GrowsToTwiceThenShrinksAndFadesOverItsTime) {
  game::UIMsgText* t = Spawn(*AddTemplate("Pop", game::EMsgStyle::Style2, 0.5f));
  t->Show();
  // The growth takes 0.5 s whatever the template's time is; that time, also 0.5 s here, is the
  // length of the shrink that follows.
  StepSeconds(0.5f);
  EXPECT_NEAR(t->msgText->transform().localScale().x, 2.f, 1e-2f);
  EXPECT_NEAR(t->canvasGroup->alpha, 1.f, 1e-2f);
  StepSeconds(0.25f);  // halfway through the shrink, with the default ease (OutQuad)
  // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, so the scale is 2 - 1.5 = 0.5 and the alpha 0.25. The
  // tolerance leaves room for a step or so of lag.
  EXPECT_NEAR(t->msgText->transform().localScale().x, 2.f - 2.f * engine::EaseValue(engine::Ease::OutQuad, 0.5f), 0.05f);
  EXPECT_NEAR(t->canvasGroup->alpha, 1.f - engine::EaseValue(engine::Ease::OutQuad, 0.5f), 0.05f);
  // 1.05 s in all, just past the 0.5 s of growth and 0.5 s of shrink.
  StepSeconds(0.3f);
  EXPECT_FALSE(t->isSpawned);
  EXPECT_EQ(pool->SpawnedCount(), 0u);
}

TEST_F(MsgTextTest, Style3LeavesAfterItsTimeOfUnscaledTimeEvenWhilePaused) {
  game::UIMsgText* t = Spawn(*AddTemplate("Still", game::EMsgStyle::Style3, 1.f));
  // Scaled time now stands still, so a text counting it would never leave.
  e.time().timeScale = 0;
  t->Show();
  t->Show();  // shows once
  StepSeconds(0.9f);
  EXPECT_TRUE(t->isSpawned);
  StepSeconds(0.2f);
  EXPECT_FALSE(t->isSpawned);
  EXPECT_EQ(pool->SpawnedCount(), 0u);
  // The object waits in the pool for reuse, and is counted once although Show was called twice.
  EXPECT_EQ(pool->DespawnedCount(*pool->FindPrefab("Still")), 1u);
}

TEST_F(MsgTextTest, ShowingTwiceRunsTheStyleOnceAndDespawnTwiceIsHarmless) {
  // With a time of 0.2 s the fade runs from 0.2 s to 0.7 s, overlapping the rise. The second Show
  // at 0.3 s therefore lands in the middle of both.
  game::UIMsgText* t = Spawn(*AddTemplate("Rise", game::EMsgStyle::Style1, 0.2f));
  t->Show();
  StepSeconds(0.3f);
  t->Show();  // still spawned: ignored, so the rise does not restart from 0
  EXPECT_GT(t->msgText->rectTransform()->anchoredPosition.y, 0.f);
  StepSeconds(0.6f);
  EXPECT_FALSE(t->isSpawned);
  // The text has already returned by itself; a second return must not change the pool's count.
  t->Despawn();
  EXPECT_EQ(pool->SpawnedCount(), 0u);
}

TEST_F(MsgTextTest, AnUnknownStyleStaysUntilDespawned) {
  // No style answers to this value, so nothing schedules a return. The wait of 2 s is twenty times
  // the template's time.
  game::UIMsgText* t = Spawn(*AddTemplate("Odd", static_cast<game::EMsgStyle>(7), 0.1f));
  t->Show();
  StepSeconds(2.f);
  EXPECT_TRUE(t->isSpawned);
  t->Despawn();
  EXPECT_FALSE(t->isSpawned);
  EXPECT_EQ(pool->SpawnedCount(), 0u);
}

TEST_F(MsgTextTest, ABackgroundIsSizedToTheTextPlusAMargin) {
  const engine::GameObject* prefab = AddTemplate("Bg", game::EMsgStyle::Style3, 5.f);
  game::UIMsgText* t = Spawn(*prefab);
  // The background is given to the spawned copy before Show, because Show is what fits the size to
  // the text.
  t->bgImage = t->gameObject().AddComponent<engine::Image>();
  t->msgText->text = "abcd";
  t->msgText->fontSize = 10;
  t->Show();
  // Four characters at 0.6 of the font size make 24, plus 60 gives a width of 84. The height is 12
  // + 60 = 72.
  EXPECT_NEAR(t->rectTransform->sizeDelta.x, 4 * 10 * 0.6f + 60, 1e-3f);
  EXPECT_NEAR(t->rectTransform->sizeDelta.y, 10 * 1.2f + 60, 1e-3f);
}

TEST_F(MsgTextTest, FlashFadeoutPulsesSixTimesThenHidesAndDespawns) {
  // A time of 100 s keeps the style's own departure out of the way, so only the flash can end this
  // text.
  game::UIMsgText* t = Spawn(*AddTemplate("Flash", game::EMsgStyle::Style3, 100.f));
  // Red has no green, so the green channel alone tells the white flash (1) from the text's own
  // colour (0).
  t->msgText->color = {1, 0, 0, 1};
  t->Show();
  t->FlashFadeout();
  EXPECT_EQ(t->msgText->color.g, 1.f) << "white at the start";
  // The text is still there at 1.1 s and gone at 1.3 s, which brackets six pulses of about 0.2 s
  // each.
  StepSeconds(1.1f);
  EXPECT_TRUE(t->isSpawned);
  StepSeconds(0.2f);
  EXPECT_FALSE(t->isSpawned);
  // Reading the text after its return is valid because the pool keeps the object rather than
  // destroying it.
  EXPECT_EQ(t->canvasGroup->alpha, 0.f);
  EXPECT_NEAR(t->msgText->color.g, 0.f, 1e-3f) << "back to the remembered colour";
}

// --- MyUtils::ShowMsg ---

TEST_F(MsgTextTest, ShowMsgSpawnsTheShippedTemplateUnderTheHud) {
  e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
  auto* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/UI/CounterText.prefab");
  ASSERT_NE(prefab, nullptr);
  // ShowMsg is given only a name, so the template must be in the pool under it beforehand.
  pool->AddPrefab(*prefab);
  engine::GameObject* hudGo = e.CreateGameObject("HUD");
  // The HUD stands away from the origin, so that a position taken as local to the parent would
  // show up as (5, 7) instead of (1, 2).
  hudGo->transform().SetPosition({4, 5, 0});
  auto* hud = hudGo->AddComponent<game::UIManager>();
  // One step lets the HUD start up before ShowMsg looks for it as the parent.
  Steps(1);
  game::UIMsgText* t = game::MyUtils::ShowMsg("-12!", {1, 2, 3}, "CounterText");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(pool->GetPrefab(t->gameObject()), prefab);
  EXPECT_EQ(t->gameObject().transform().parent(), &hud->transform());
  EXPECT_EQ(t->msgText->text, "-12!");
  EXPECT_TRUE(t->isSpawned);
  const engine::Vector3 at = t->transform().position();
  EXPECT_EQ(at.x, 1.f) << "no cameras: the point itself";
  EXPECT_EQ(at.y, 2.f);
  EXPECT_EQ(t->transform().localScale().x, 1.f);
  StepSeconds(1.f);  // rise 0.5 s, fade after 0.3 s over 0.5 s
  EXPECT_FALSE(t->isSpawned);
  EXPECT_EQ(pool->SpawnedCount(), 0u);
}

TEST_F(MsgTextTest, ShowMsgWithoutTheTemplateReportsAndReturnsNull) {
  // The overload without a position; no template of this name was added to the pool.
  game::UIMsgText* t = game::MyUtils::ShowMsg("x", "Missing");
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(pool->SpawnedCount(), 0u);
}

// --- LogPanel ---

class LogPanelBase : public UiMessageTest {
 protected:
  // The object stays inactive until every field is set, so the panel's start-up, which fills
  // textPool from textPrefab, does not run on empty references. The labels can then slide 400
  // units, from -100 to 300, in 3 s.
  void MakePanel() {
    engine::GameObject* go = e.CreateGameObject("Toasts");
    go->SetActive(false);
    go->AddComponent<engine::RectTransform>();
    panel = go->AddComponent<game::LogPanel>();
    panel->textPrefab = AddLabel(go, "Label");
    engine::Text* start = AddLabel(go, "Start");
    engine::Text* end = AddLabel(go, "End");
    start->rectTransform()->anchoredPosition = {0, -100};
    end->rectTransform()->anchoredPosition = {0, 300};
    panel->startTransform = start->rectTransform();
    panel->endTransform = end->rectTransform();
    panel->moveTime = 3;
    panel->fadeTime = 1;
    go->SetActive(true);
    Steps(1);
  }
  // A label counts as busy while its object is active; a finished toast deactivates it, which
  // frees it for another.
  int Busy() const {
    int n = 0;
    for (auto& l : panel->textPool) n += l->gameObject().activeSelf() ? 1 : 0;
    return n;
  }
  game::LogPanel* panel = nullptr;
};

class LogPanelTest : public LogPanelBase {
 protected:
  // Kept out of the base class, so that a test on the base can run before any panel exists.
  LogPanelTest() { MakePanel(); }
};

TEST_F(LogPanelTest, MakesTenFreeLabelsAndBecomesTheInstance) {
  EXPECT_EQ(game::LogPanel::Instance(), panel);
  EXPECT_EQ(panel->textPool.size(), 10u);
  EXPECT_EQ(Busy(), 0);
  EXPECT_FALSE(panel->textPrefab->gameObject().activeSelf());
}

TEST_F(LogPanelTest, ASecondToastWithinTheIntervalIsDropped) {
  game::LogPanel::Log("one");
  game::LogPanel::Log("two");
  EXPECT_EQ(Busy(), 1);
  EXPECT_EQ(panel->textPool[0]->text, "one");
  // At 0.1 s the interval still holds; at 0.25 s, after the next wait, it has passed. The dropped
  // toasts take no label, so "four" gets the second one.
  StepSeconds(0.1f);
  game::LogPanel::Log("three");
  EXPECT_EQ(Busy(), 1);
  StepSeconds(0.15f);
  game::LogPanel::Log("four");
  EXPECT_EQ(Busy(), 2);
  EXPECT_EQ(panel->textPool[1]->text, "four");
}

TEST_F(LogPanelTest, ToastsEveryQuarterSecondFillTheTenLabelsAndTheEleventhIsDropped) {
  for (int i = 0; i < 11; ++i) {
    game::LogPanel::Log("m" + std::to_string(i));
    // A quarter second clears the interval each time, so the eleventh toast can only fail for want
    // of a label. It comes at 2.5 s, and the first label is not free before 3.2 s.
    StepSeconds(0.25f);
  }
  EXPECT_EQ(Busy(), 10);
  for (auto& l : panel->textPool) EXPECT_NE(l->text, "m10");
  StepSeconds(0.5f);  // 3.25 s: the first slide (0.2 + 3 s) is over, the second not yet
  // The second toast started at 0.25 s and ends at 3.45 s, so exactly one label is free, and
  // "late" must take it.
  EXPECT_EQ(Busy(), 9);
  game::LogPanel::Log("late");
  EXPECT_EQ(panel->textPool[0]->text, "late");
}

TEST_F(LogPanelTest, AToastSlidesFromStartToEndAndFades) {
  game::LogPanel::Log("hello");
  engine::Text* label = panel->textPool[0].get();
  EXPECT_EQ(label->rectTransform()->anchoredPosition.y, -100.f);
  StepSeconds(0.2f);
  EXPECT_NEAR(label->rectTransform()->anchoredPosition.y, -100.f, 1.f) << "the slide waits moveDelay";
  EXPECT_NEAR(label->color.a, 1.f, 1e-3f);
  // 1.4 s in all: the text is invisible since 1.3 s, but the label stays busy until its slide ends
  // at 3.2 s.
  StepSeconds(1.2f);  // fade (after 0.3 s, over 1 s) done
  EXPECT_NEAR(label->color.a, 0.f, 1e-3f);
  EXPECT_TRUE(label->gameObject().activeSelf());
  StepSeconds(2.f);
  EXPECT_FALSE(label->gameObject().activeSelf());
  EXPECT_NEAR(label->rectTransform()->anchoredPosition.y, 300.f, 1e-2f);
}

TEST_F(LogPanelTest, AColouredToastKeepsItsColourAndFadesItsAlpha) {
  game::LogPanel::Log("red", engine::Color{1, 0, 0, 1});
  engine::Text* label = panel->textPool[0].get();
  EXPECT_EQ(label->color.g, 0.f);
  // The fade runs from 0.3 s to 1.3 s, so 0.8 s is its middle and the alpha is near 0.25. Only the
  // alpha may have moved.
  StepSeconds(0.8f);
  EXPECT_EQ(label->color.r, 1.f);
  EXPECT_EQ(label->color.g, 0.f);
  // Halfway through the fade, with the default ease (OutQuad).
  EXPECT_NEAR(label->color.a, 1.f - engine::EaseValue(engine::Ease::OutQuad, 0.5f), 0.05f);
  // Long enough to free the first label, so that "plain" reuses the one that was red and
  // transparent.
  StepSeconds(4.f);
  game::LogPanel::Log("plain");
  EXPECT_EQ(label->color.g, 1.f) << "a plain toast is white again";
  EXPECT_EQ(label->color.a, 1.f);
}

TEST_F(LogPanelBase, LogWithoutAPanelIsDropped) {
  // The instance is static and outlives a test's engine, so this also checks that panels of
  // earlier tests in the process cleared it.
  ASSERT_EQ(game::LogPanel::Instance(), nullptr);
  game::LogPanel::Log("nobody listens");
  game::LogPanel::Log("nor here", engine::Color{1, 0, 0, 1});
  // A panel made afterwards shows none of it, and its first toast is not
  // held back by an interval the dropped ones started.
  MakePanel();
  EXPECT_EQ(Busy(), 0);
  game::LogPanel::Log("first");
  EXPECT_EQ(Busy(), 1);
  EXPECT_EQ(panel->textPool[0]->text, "first");
}

}  // namespace
}  // namespace ui_test
