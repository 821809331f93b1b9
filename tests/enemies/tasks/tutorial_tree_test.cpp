// The chapter's tutorial tree in a small run: the player drags, absorbs a
// bomb and defeats three enemies, and each mini task gives way to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "combat/absorbable.h"
#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "enemies/enemy_controller.h"
#include "run/mini_task_manager.h"
#include "tests/enemies/enemy_fixture.h"

namespace tutorial_tree_test {

// Moves the player one unit a frame while `frames` lasts, after the
// player's own update.
class Dragger : public engine::Component {
  ENGINE_CLASS(Dragger, engine::Component)
  game::PlayerController* player = nullptr;
  int frames = 0;
  void Update() override {
    if (!player) return;
    player->movementDelta = frames > 0 ? engine::Vector3{0, 1, 0} : engine::Vector3{};
    if (frames > 0) --frames;
  }
};
ENGINE_DEFINE_CLASS(Dragger, "TutorialTreeTestDragger") {}

using TutorialTreeTest = enemy_test::EnemyFixture;

TEST_F(TutorialTreeTest, DragAbsorbAndCounterFireLeadOneAfterAnother) {
  e.content().Mount(std::filesystem::path(GAME_DATA_DIR) / "base");
  e.localization().SetCurrentLanguage("English");
  int ended = 0;
  auto sub = e.events().Subscribe<>("TutorialEnd", [&] { ++ended; });
  game::PlayerController* player = MakePlayer();
  auto* drag = e.CreateGameObject("Drag")->AddComponent<Dragger>();
  drag->player = player;
  auto* bt = e.CreateGameObject("Tutorial")->AddComponent<game::BehaviorTree>();
  bt->tree = e.content().Load<engine::BehaviorTreeAsset>("Assets/BehaviorTrees/Story/Chapter1Tutorial.asset");
  Run(0.5f);
  game::MiniTaskManager* panel = game::MiniTaskManager::Instance();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->currId, 101);
  EXPECT_EQ(panel->title, "Move");

  drag->frames = 5;  // five units; the tutorial asks for more than four
  Run(0.2f);
  EXPECT_EQ(panel->currId, 102);

  engine::GameObject* bomb = e.CreateGameObject("Bomb(Clone)");
  auto* container = bomb->AddComponent<game::AbsorbableContainer>();
  e.events().Broadcast<game::AbsorbableContainer*, engine::GameObject*>(game::MsgType::BeAbsorbedAll, container,
                                                                       &player->gameObject());
  Run(0.1f);
  EXPECT_EQ(panel->currId, 103);

  for (int i = 0; i < 3; ++i) e.events().Broadcast<game::EnemyController*>(game::MsgType::EnemyDie, nullptr);
  EXPECT_EQ(ended, 0);
  Run(1.5f);  // the panel closes, then says its task is complete
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(bt->executionStatus(), engine::TaskStatus::Success);
}

}  // namespace tutorial_tree_test
