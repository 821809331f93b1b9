// What the buffs do to enemies and ask of the spawner: flashes, pausing,
// speed, base damage and spawns.
#include <gtest/gtest.h>

#include "core/my_utils.h"
#include "enemies/behavior_tree_component.h"
#include "engine/animator.h"
#include "stats/buff_fixture.h"

namespace buff_test {
namespace {

using EnemyEffects = BuffFixture;

// Reads the first renderer only, so the enemy must have at least one; EnemyTemplate provides it.
engine::Color FillOf(game::EnemyController& enemy) {
  return enemy.rds[0]->material()->GetColor("_FillColor");
}

TEST_F(EnemyEffects, AFlashFillsTheRenderersAndALowerPriorityIsRefused) {
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  engine::Tween first = enemy->Flash(0.2f, engine::Color::red(), engine::Ease::OutQuad, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(FillOf(*enemy), engine::Color::red());
  EXPECT_FLOAT_EQ(enemy->rds[0]->material()->GetFloat("_FillPhase"), 1);
  // A refused flash yields a tween that tests false, and the running red one is left alone.
  EXPECT_FALSE(enemy->Flash(0.05f, engine::Color::white(), engine::Ease::OutQuad, 0));
  // 18 frames against a flash of 12, so it has ended and its fill is reset.
  Run(0.3f);
  EXPECT_EQ(FillOf(*enemy), engine::Color::white());
  EXPECT_FLOAT_EQ(enemy->rds[0]->material()->GetFloat("_FillPhase"), 0);
  // The priority stays after the flash: priority 0 hit flashes stay refused.
  EXPECT_EQ(enemy->currFlashPriority, 1);
  EXPECT_FALSE(enemy->Flash(0.05f, engine::Color::white(), engine::Ease::OutQuad, 0));
  // An equal priority replaces a running flash.
  engine::Tween second = enemy->Flash(1, engine::Color::black(), engine::AnimationCurve::Linear(0, 0, 1, 1), 1);
  engine::Tween third = enemy->Flash(1, engine::Color::red(), engine::Ease::Linear, 1);
  EXPECT_FALSE(second.IsActive());
  EXPECT_TRUE(third.IsActive());
}

TEST_F(EnemyEffects, PausingStopsTheTreesAndRoutinesAndSpeedReachesTreesAndAnimator) {
  engine::GameObject* tmpl = EnemyTemplate("Slime");
  tmpl->AddComponent<game::BehaviorTree>();
  tmpl->transform().Find("SpriteRoot")->gameObject().AddComponent<engine::Animator>();
  auto* enemy = Spawn(tmpl);
  ASSERT_EQ(enemy->Bts().size(), 1u);
  game::BehaviorTree* tree = enemy->Bts()[0];
  Frames(1);
  bool ran = false;
  engine::RoutineHandle wait = game::MyUtils::DelayInvoke(enemy, 1, [&] { ran = true; });
  // Cleared by hand, so that the true seen later can only come from UnPause.
  enemy->canBtMove = false;
  enemy->Pause();
  EXPECT_FALSE(wait.IsRunning());
  EXPECT_FALSE(tree->IsRunning());
  enemy->UnPause();
  EXPECT_TRUE(enemy->canBtMove);
  // Longer than the one-second delay: had the pause merely suspended the routine, it would have
  // run by now.
  Run(1.2f);
  EXPECT_FALSE(ran);

  enemy->SetSpeed(0.5f);
  EXPECT_FLOAT_EQ(enemy->Speed(), 0.5f);
  EXPECT_FLOAT_EQ(tree->speed, 0.5f);
  EXPECT_FLOAT_EQ(enemy->Anim()->speed, 0.5f);
  // Every spawn starts at normal speed.
  enemyPool->Despawn(enemy->gameObject());
  // The pool hands back the same object, so the old pointer is used to read the new life's speed.
  // It is not listed a second time.
  Spawn(tmpl, {}, false);
  EXPECT_FLOAT_EQ(enemy->Speed(), 1);

  // A dead enemy is neither paused nor unpaused.
  enemy->canBtMove = false;
  enemy->GetHealth()->Die(nullptr, nullptr);
  // Were the dead enemy unpaused, this would set canBtMove to true, as it did above.
  enemy->UnPause();
  EXPECT_FALSE(enemy->canBtMove);
}

TEST_F(EnemyEffects, AnEnemysBaseDamageIsItsStatWhateverTheType) {
  auto* enemy = Spawn(EnemyTemplate("Slime"));
  enemy->baseDmg.BaseValue(7);
  // None is included to show that the type plays no part in the result.
  for (game::DmgType type : {game::DmgType::Normal, game::DmgType::Electric, game::DmgType::None})
    EXPECT_EQ(enemy->GetBaseDmg(type), 7);
}

TEST_F(EnemyEffects, TheSpawnerTakesEnemiesFromTheirPoolAndOthersFromMisc) {
  game::SpawnInfo enemyInfo;
  enemyInfo.prefab = EnemyTemplate("Slime");
  enemyInfo.pos = {1, 2, 0};
  enemyInfo.manualActive = true;
  engine::GameObject* enemy = spawner->DoSpawn(enemyInfo);
  ASSERT_NE(enemy, nullptr);
  EXPECT_TRUE(enemyPool->IsSpawned(*enemy));
  EXPECT_EQ(enemy->transform().position(), (engine::Vector3{1, 2, 0}));
  EXPECT_TRUE(enemy->activeSelf());

  game::SpawnInfo other;
  other.prefab = FxTemplate("Crate");
  engine::GameObject* crate = spawner->DoSpawn(other);
  ASSERT_NE(crate, nullptr);
  EXPECT_TRUE(misc->IsSpawned(*crate));
  EXPECT_EQ(spawner->SpawnedNum(), 2);

  // An empty request has no prefab, so it is refused with an error.
  EXPECT_EQ(spawner->DoSpawn(game::SpawnInfo{}), nullptr);
  // With the pools gone even a valid prefab cannot be spawned. That makes the second error, and
  // neither failure raises the spawned count.
  e.pools().Clear();
  EXPECT_EQ(spawner->DoSpawn(other), nullptr);
  EXPECT_EQ(Errors().size(), 2u);
  EXPECT_EQ(spawner->SpawnedNum(), 2);
}

}  // namespace
}  // namespace buff_test
