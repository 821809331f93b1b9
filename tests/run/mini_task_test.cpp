// The mini-task panel: what each task counts, the progress line, the pulse,
// closing and "Complete", invisible tasks, loading the panel on first use,
// and the container's hint that follows the task.
#include "run/mini_task_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "combat/absorbable.h"
#include "core/msg_type.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "ui/touch_button.h"

namespace {

using game::EMiniTaskType;
using game::MiniTaskManager;

constexpr float kFrame = 1.f / 60.f;

// Drives the panel through broadcast messages alone: Show starts a task, End and the message
// overload of Container report absorptions without any real absorbing, and Run lets the closing
// delay pass. The completion event is recorded in completed, so a test can tell reaching the total
// from the later close. Only id 7 has texts, so the tests that read the title or progress line use
// it.
struct MiniTasks : ::testing::Test {
  engine::Engine e;
  engine::LogCapture log;
  engine::LocalizationSource texts;
  MiniTaskManager* panel = nullptr;
  engine::Animator* anim = nullptr;
  engine::Transform* root = nullptr;
  std::vector<std::pair<int, int>> completed;
  // Declared after completed and the engine, so it is destroyed before both, and the handler
  // cannot outlive the list it writes to.
  engine::Subscription completeSub = e.events().Subscribe<int, int>(
      MiniTaskManager::kCompleteEvent, [this](int id, int count) { completed.emplace_back(id, count); });

  MiniTasks() {
    texts.language = "English";
    texts.terms = {{"MiniTaskTitle_7", "Coins"}, {"MiniTaskDesc_7", "Absorb coins"}};
    e.localization().AddSource(&texts);
    e.localization().SetCurrentLanguage("English");
  }
  // texts is destroyed before the engine, so the source is taken out here while both still exist.
  ~MiniTasks() override { e.localization().RemoveSource(&texts); }

  // The panel as its template builds it: root with an animator, two texts.
  void MakePanel() {
    // Built on demand rather than in the constructor, because some tests need a time when no panel
    // exists. The component's references are set by hand before the first Show uses them.
    engine::GameObject* go = e.CreateGameObject("MiniTaskManager");
    engine::GameObject* r = e.CreateGameObject("Root", &go->transform());
    auto* rt = r->AddComponent<engine::RectTransform>();
    anim = r->AddComponent<engine::Animator>();
    root = &r->transform();
    auto* title = e.CreateGameObject("Title", root)->AddComponent<engine::Text>();
    auto* desc = e.CreateGameObject("Desc", root)->AddComponent<engine::Text>();
    panel = go->AddComponent<MiniTaskManager>();
    panel->root = rt;
    panel->titleText = title;
    panel->descText = desc;
    panel->animator = anim;
  }
  std::string Desc() const { return panel->descText->text; }
  void Run(float seconds) {
    // Adding a half rounds to the nearest frame, so 0.1 s gives 6 steps even if the division lands
    // just under 6.
    const int frames = static_cast<int>(seconds / kFrame + 0.5f);
    for (int i = 0; i < frames; ++i) e.Step(kFrame);
  }
  // A null tag leaves the object untagged, which makes it something a coin task must not count.
  game::Absorbable* Absorbed(const char* tag) {
    engine::GameObject* go = e.CreateGameObject("Thing");
    if (tag) go->SetTag(tag);
    return go->AddComponent<game::Absorbable>();
  }
  void End(game::Absorbable* a) {
    e.events().Broadcast<game::Absorbable*, engine::GameObject*>(game::MsgType::BeAbsorbedEnd, a, nullptr);
  }
  game::AbsorbableContainer* Container(const char* name) {
    return e.CreateGameObject(name)->AddComponent<game::AbsorbableContainer>();
  }
  // message chooses between a part of a container being absorbed and the whole of it.
  void Container(std::string_view message, game::AbsorbableContainer* c) {
    e.events().Broadcast<game::AbsorbableContainer*, engine::GameObject*>(message, c, nullptr);
  }
};

TEST_F(MiniTasks, ACoinTaskCountsCoinsOnlyAndClosesAfterItsDelayWithComplete) {
  MakePanel();
  MiniTaskManager::Show(7, EMiniTaskType::AbsorbCoin, 3, true);
  EXPECT_EQ(panel->titleText->text, "Coins");
  EXPECT_EQ(Desc(), "Absorb coins <color=red>0</color>/3");
  game::Absorbable* coin = Absorbed("Coin");
  // Of these three messages only the two with the coin count. The same object may be reported
  // again, and each report adds one.
  End(Absorbed(nullptr));
  End(coin);
  End(coin);
  EXPECT_EQ(Desc(), "Absorb coins <color=red>2</color>/3");
  EXPECT_FALSE(panel->IsCompleted());
  EXPECT_EQ(anim->TriggerCount("Complete"), 0);
  End(coin);
  EXPECT_TRUE(panel->IsCompleted());
  EXPECT_EQ(Desc(), "Absorb coins 3/3");
  // The trigger fires when the total is reached, not when the panel closes.
  EXPECT_EQ(anim->TriggerCount("Complete"), 1);
  // Closing: 0.8 s of delay, then 0.25 s of shrinking.
  Run(1.0f);
  EXPECT_TRUE(panel->gameObject().activeSelf());
  EXPECT_TRUE(completed.empty());
  // Delay and shrinking take 1.05 s together, so the panel is still up after 1.0 s and gone after
  // 1.1 s. The completion event comes only with the close.
  Run(0.1f);
  EXPECT_FALSE(panel->gameObject().activeSelf());
  EXPECT_EQ(completed, (std::vector<std::pair<int, int>>{{7, 3}}));
  // The counter is gone with the task.
  End(coin);
  EXPECT_EQ(panel->currCount, 3);
}

TEST_F(MiniTasks, ABombTaskCountsWholeBombsAndAPartOnlyPulsesWithoutRestartingAPulse) {
  MakePanel();
  MiniTaskManager::Show(8, EMiniTaskType::AbsorbBomb, 1, true);
  // The scale checks below need the root at rest at exactly 1.
  Run(0.5f);  // the opening is over
  game::AbsorbableContainer* bomb = Container("BombBox");
  // The two containers differ only in their object names, so the name decides which one a bomb
  // task counts.
  game::AbsorbableContainer* crate = Container("Crate");
  Container(game::AbsorbableContainer::kPartMessage, crate);
  EXPECT_EQ(root->localScale(), (engine::Vector3{1, 1, 1}));  // no pulse for a crate
  Container(game::AbsorbableContainer::kPartMessage, bomb);
  e.Step(kFrame);
  const engine::Vector3 pulsing = root->localScale();
  EXPECT_GT(pulsing.x, 1);
  Container(game::AbsorbableContainer::kPartMessage, bomb);
  // No step lies between the two readings, so an equal scale shows that the second part message
  // left the pulse where it was.
  EXPECT_EQ(root->localScale(), pulsing);  // the running pulse goes on
  EXPECT_EQ(panel->currCount, 0);
  Container(game::MsgType::BeAbsorbedAll, crate);
  EXPECT_EQ(panel->currCount, 0);
  Container(game::MsgType::BeAbsorbedAll, bomb);
  EXPECT_EQ(panel->currCount, 1);
  Run(1.2f);
  EXPECT_EQ(completed, (std::vector<std::pair<int, int>>{{8, 1}}));
}

TEST_F(MiniTasks, OnlyABombTaskSetsItsButtonBobbing) {
  MakePanel();
  // The button has to be under the root before Show, which sets it bobbing. The second Show also
  // replaces a coin task that was never completed.
  auto* button = e.CreateGameObject("Bomb", root)->AddComponent<game::TouchButton>();
  MiniTaskManager::Show(7, EMiniTaskType::AbsorbCoin, 1, true);
  EXPECT_FALSE(button->NeedIdlePop());
  MiniTaskManager::Show(8, EMiniTaskType::AbsorbBomb, 1, true);
  EXPECT_TRUE(button->NeedIdlePop());
}

TEST_F(MiniTasks, AnInvisibleTaskCountsAndCompletesLikeAVisibleOne) {
  MakePanel();
  MiniTaskManager::Show(9, EMiniTaskType::EnemyDie, 2, false);
  EXPECT_FALSE(panel->gameObject().activeSelf());
  // The message carries no enemy, so the task counts the messages themselves and does not look at
  // who died.
  for (int i = 0; i < 2; ++i) e.events().Broadcast<game::EnemyController*>(game::MsgType::EnemyDie, nullptr);
  // The closing delay runs out and the event is sent although the panel's object is inactive.
  Run(1.2f);
  EXPECT_EQ(completed, (std::vector<std::pair<int, int>>{{9, 2}}));
}

TEST_F(MiniTasks, ATaskOfTotalZeroIsCompletedAtOnceButClosesOnlyOnItsFirstCount) {
  MakePanel();
  MiniTaskManager::Show(7, EMiniTaskType::AbsorbCoin, 0, true);
  // A count of 0 already meets a total of 0, but closing is started by a count arriving, so two
  // idle seconds change nothing.
  EXPECT_TRUE(panel->IsCompleted());
  Run(2);
  EXPECT_TRUE(panel->gameObject().activeSelf());
  EXPECT_TRUE(completed.empty());
  End(Absorbed("Coin"));
  Run(1.2f);
  // The event reports the count reached, 1, and not the total, 0.
  EXPECT_EQ(completed, (std::vector<std::pair<int, int>>{{7, 1}}));
}

TEST_F(MiniTasks, TheFirstTaskLoadsThePanelFromItsTemplate) {
  e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
  ASSERT_EQ(MiniTaskManager::Instance(), nullptr);
  MiniTaskManager::Show(7, EMiniTaskType::AbsorbCoin, 2, true);
  // The panel may appear some frames after Show, so up to ten are allowed. The id and total given
  // to Show must survive until then.
  for (int i = 0; i < 10 && !MiniTaskManager::Instance(); ++i) e.Step(kFrame);
  MiniTaskManager* loaded = MiniTaskManager::Instance();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->currId, 7);
  EXPECT_EQ(loaded->totalCount, 2);
  ASSERT_NE(loaded->descText.get(), nullptr);
  EXPECT_EQ(loaded->descText->text, "Absorb coins <color=red>0</color>/2");
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
}

// The container's tutorial hint waits for the panel, then shows only while
// the task is not completed; every spawn looks again.
TEST_F(MiniTasks, TheContainerHintShowsWhileTheTaskIsIncomplete) {
  engine::GameObject* tmpl = e.CreateTemplate("BombBox");
  auto* box = tmpl->AddComponent<game::AbsorbableContainer>();
  engine::GameObject* hint = e.CreateTemplate("Hint");
  // The hint is part of the template before anything is spawned, so each spawned box has its own
  // copy, which the test finds by name.
  hint->transform().SetParent(&tmpl->transform(), false);
  box->absorbableText = hint;
  engine::Pool& pool = e.pools().Create("Misc");

  engine::GameObject* first = pool.Spawn(*tmpl);
  engine::GameObject* firstHint = &first->transform().Find("Hint")->gameObject();
  // Switched off by hand, so that finding it on later can only be the container's doing.
  firstHint->SetActive(false);
  Run(0.2f);
  EXPECT_FALSE(firstHint->activeSelf());  // no panel yet
  MakePanel();
  MiniTaskManager::Show(7, EMiniTaskType::AbsorbCoin, 1, true);
  e.Step(kFrame);
  EXPECT_TRUE(firstHint->activeSelf());

  // This completes the one-coin task. The second box spawns within the 0.8 s closing delay, so it
  // meets a panel that is still there but completed, and its hint goes off.
  End(Absorbed("Coin"));
  engine::GameObject* second = pool.Spawn(*tmpl);
  e.Step(kFrame);
  EXPECT_FALSE(second->transform().Find("Hint")->gameObject().activeSelf());
}

}  // namespace
