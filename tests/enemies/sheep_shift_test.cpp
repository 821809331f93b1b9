// A sheep's whole life with the game's own content: the player's shift
// buff turns a hit enemy into the player's sheep, the sheep joins the
// player once a buff gives it room, and the opened absorb field takes it
// once the player's sheep are absorbable.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include "combat/run_fixture.h"
#include "core/game_res.h"
#include "enemies/enemy_controller.h"
#include "enemies/sheep_controller.h"
#include "enemies/sheep_fixture.h"
#include "enemies/sheep_minion_controller.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"

namespace {

using game::ESheepStat;

struct SheepShift : combat_test::RunFixture {
  game::EnemySpawner* spawner = nullptr;
  engine::Pool* misc = &e.pools().Get("Misc");

  SheepShift() {
    e.pools().Create("Enemy");
    engine::GameObject* flow = e.CreateGameObject("Flow");
    flow->AddComponent<game::LevelManager>();
    spawner = flow->AddComponent<game::EnemySpawner>();
    struct Host : engine::Component {};
    Host* host = e.CreateGameObject("GameResHost")->AddComponent<Host>();
    host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    StepUntil([] { return game::GameRes::Instance() && !game::GameRes::Instance()->Enemies.empty(); }, 20);
  }
  ~SheepShift() override {
    if (HasFailure())
      for (const engine::LogLine& line : log.lines())
        if (line.level != engine::LogLevel::Debug) std::cerr << "  log: " << line.text << "\n";
    game::GameRes::SetInstance(nullptr);
  }

  game::SheepController* FindSheep() const {
    for (engine::Transform* t : misc->root()->transform().children())
      if (auto* s = t->gameObject().GetComponent<game::SheepController>(); s && misc->IsSpawned(s->gameObject()))
        return s;
    return nullptr;
  }
};

TEST_F(SheepShift, AHitEnemyBecomesThePlayersSheepThatJoinsThePlayerAndIsAbsorbed) {
  ASSERT_NE(game::GameRes::Instance(), nullptr);
  // The game's shift buff, made certain.
  auto* shift = e.content().Load<game::EventBuff>("Assets/Data/Buffs/ShiftToSheep.asset");
  std::unique_ptr<game::EventBuff> certain = engine::ContentManager::CopyAs(*shift);
  for (game::NamedVariable& v : certain->script.values)
    if (v.name == "prob") v = game::NamedVariable("prob", game::EVariableType::Int, "100");
  player->buffController->AddBuff(certain.get());

  game::SpawnInfo info;
  info.prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/Bat.prefab");
  info.pos = {1, 4, 0};
  info.manualActive = true;
  engine::GameObject* bat = spawner->DoSpawn(info);
  ASSERT_NE(bat, nullptr);
  game::HurtInfo hit;
  hit.dmg = 5;
  hit.amount = 1;
  player->buffController->FindEvent("OnHitTarget")->Invoke({bat->GetComponent<game::Health>(), hit});
  EXPECT_TRUE(bat->GetComponent<game::EnemyController>()->IsDead());

  game::SheepController* sheep = FindSheep();
  ASSERT_NE(sheep, nullptr);
  EXPECT_EQ(sheep->Owner(), player);
  EXPECT_EQ(sheep->transform().position(), (engine::Vector3{1, 4, 0}));
  EXPECT_FLOAT_EQ(sheep->GetHealth()->InvincibleTimer(), 1);
  Steps(30);
  EXPECT_EQ(sheep->Stat(), ESheepStat::Free);

  // A buff gives the player room for one sheep: it walks over and sits
  // straight above the player.
  game::StatusBuff room;
  room.varName = "numOfSheepMinions";
  room.modType = game::StatModType::Add;
  room.value = game::TypedVariable(game::EVariableType::Float, "1");
  room.script.scriptName = "StatusMod";
  player->buffController->AddBuff(&room);
  game::SheepMinionController* holder = player->sheepMinionController.get();
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(StepUntil([&] { return sheep->Stat() == ESheepStat::Minion; }, 600));
  ASSERT_NE(sheep->transform().parent(), nullptr);
  EXPECT_EQ(sheep->transform().parent()->gameObject().name(), "SheepParent");
  EXPECT_NEAR(sheep->transform().localPosition().y, holder->sheepCircleRadius, 1e-4f);

  // Absorbable sheep: lifting the finger opens the field, which takes it,
  // without its drop.
  auto* absorbable = dynamic_cast<game::StatBoolVar*>(player->buffController->allStatVariables.Find("isSheepAbsorbable"));
  ASSERT_NE(absorbable, nullptr);
  absorbable->BaseValue(true);
  TapAndLift(Centre());
  ASSERT_TRUE(StepUntil([&] { return !misc->IsSpawned(sheep->gameObject()); }, 300));
  EXPECT_TRUE(holder->spawnedSheeps.empty());
  EXPECT_EQ(enemy_test::SpawnedNamed(*misc, "Collectible"), 0u);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
