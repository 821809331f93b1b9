// The story and tutorial content as the designers wrote it: the chapter's
// intro dialog, its tutorial and the boss's phase trees load from the
// built-in package, every term they show is in the English source, and the
// intro tree plays its dialog through to the end in a headless run, each
// speaker with its portrait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/behavior_tree.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/sprite.h"
#include "engine/log.h"
#include "enemies/tasks/level_tasks.h"
#include "run/dialog_manager.h"
#include "support/package_writer.h"

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.f / 60.f;

struct StoryDataTest : ::testing::Test {
  engine::Engine e;
  engine::LogCapture log;
  void SetUp() override {
    e.content().MountAll(GAME_DATA_DIR);
    e.localization().SetCurrentLanguage("English");
  }
  bool Has(const std::string& term) {
    std::string text;
    return e.localization().TryGetTranslation(term, text);
  }
};

TEST_F(StoryDataTest, TheStoryTreesLoadAndEveryTermTheyShowIsTranslated) {
  for (const char* address :
       {"Assets/BehaviorTrees/Story/Chapter1Intro.asset", "Assets/BehaviorTrees/Story/Chapter1Tutorial.asset",
        "Assets/BehaviorTrees/Story/Chapter1Story.asset",
        "Assets/BehaviorTrees/Enemies/BossPhaseShift.asset", "Assets/BehaviorTrees/Enemies/BossFinale.asset"}) {
    SCOPED_TRACE(address);
    EXPECT_NO_THROW(e.content().Load<engine::BehaviorTreeAsset>(address));
  }
  EXPECT_NO_THROW(e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/Chapter1Story.prefab"));
  auto* intro = e.content().Load<game::DialogData>("Assets/Data/Dialogs/Chapter1Intro.asset");
  ASSERT_FALSE(intro->lines.empty());
  for (auto& speaker : intro->speakers) EXPECT_TRUE(Has(speaker.nameRefer)) << speaker.nameRefer;
  for (auto& line : intro->lines) EXPECT_TRUE(Has(line.lineRefer)) << line.lineRefer;
  EXPECT_NO_THROW(intro->LoadDialogs());
  for (const char* term : {"NormalSpeed", "FastSpeed"}) EXPECT_TRUE(Has(term)) << term;

  // Every mini task the tutorial shows has its title and description.
  auto* tutorial = e.content().Load<engine::BehaviorTreeAsset>("Assets/BehaviorTrees/Story/Chapter1Tutorial.asset");
  auto* holder = e.CreateGameObject("Tutorial")->AddComponent<engine::BehaviorTreeComponent>();
  holder->tree = tutorial;
  holder->settings().startWhenEnabled = false;
  auto shown = holder->FindTasks<game::ShowMiniTask>();
  ASSERT_EQ(shown.size(), 3u);
  for (game::ShowMiniTask* task : shown)
    for (const std::string prefix : {"MiniTaskTitle_", "MiniTaskDesc_"})
      EXPECT_TRUE(Has(prefix + std::to_string(task->id.Value()))) << prefix << task->id.Value();
}

TEST_F(StoryDataTest, TheIntroTreePlaysItsDialogToTheEnd) {
  int ended = 0;
  std::map<std::string, std::string> portraits;  // speaker's name: its portrait's picture
  auto sub = e.events().Subscribe<>("Chapter1IntroEnd", [&] { ++ended; });
  auto* bt = e.CreateGameObject("Story")->AddComponent<engine::BehaviorTreeComponent>();
  bt->tree = e.content().Load<engine::BehaviorTreeAsset>("Assets/BehaviorTrees/Story/Chapter1Intro.asset");
  for (int frame = 0; frame < 3000 && bt->executionStatus() != engine::TaskStatus::Success; ++frame) {
    e.Step(kFrame);
    game::DialogManager* box = game::DialogManager::Instance();
    if (box && box->nextButton && box->nextButton->isActiveAndEnabled()) {
      // Each speaker's line shows the speaker's portrait beside the name.
      engine::Image* icon = box->speakerIcon.get();
      if (box->speakerName && icon && icon->isActiveAndEnabled() && !icon->sprite.empty())
        portraits[box->speakerName->text] = e.content().Load<engine::Sprite>(icon->sprite)->image;
      box->nextButton->Press();
    }
  }
  EXPECT_EQ(bt->executionStatus(), engine::TaskStatus::Success);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(portraits, (std::map<std::string, std::string>{{"Old Sage", "Assets/Art/UI/PortraitSage.svg"},
                                                           {"Knight", "Assets/Art/UI/PortraitKnight.svg"}}));
  ASSERT_NE(game::DialogManager::Instance(), nullptr);
  EXPECT_EQ(game::DialogManager::Instance()->TotalLineCount(), 4);
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
}

// A tree naming a class the registry lacks fails to load with its address
// and the class's name; the trees around it run on.
TEST_F(StoryDataTest, ATreeWithAnUnknownTaskFailsAloneAndTheRunGoesOn) {
  const fs::path dir = fs::temp_directory_path() / ("story_data_" + std::to_string(::getpid()));
  testing_support::WritePackage(dir, "broken", "1",
                                {{"Assets/Trees/Broken.asset",
                                  R"({"type": "behaviortree", "root": {"task": "Sequence", "children": [
                                      {"task": "WaitForDragg"}]}})"}});
  e.content().Mount(dir);
  std::string error;
  try {
    e.content().Load<engine::BehaviorTreeAsset>("Assets/Trees/Broken.asset");
  } catch (const engine::AssetError& ex) {
    error = ex.what();
  }
  EXPECT_NE(error.find("Assets/Trees/Broken.asset"), std::string::npos) << error;
  EXPECT_NE(error.find("no task class named \"WaitForDragg\""), std::string::npos) << error;
  // A holder left without its tree, and a sound tree beside it, run on.
  auto* broken = e.CreateGameObject("Broken")->AddComponent<engine::BehaviorTreeComponent>();
  auto* sound = e.CreateGameObject("Sound")->AddComponent<engine::BehaviorTreeComponent>();
  sound->tree = e.content().Load<engine::BehaviorTreeAsset>("Assets/BehaviorTrees/Enemies/BossFinale.asset");
  for (int i = 0; i < 3; ++i) e.Step(kFrame);
  EXPECT_EQ(broken->executionStatus(), engine::TaskStatus::Inactive);
  EXPECT_EQ(sound->executionStatus(), engine::TaskStatus::Success);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
