// The shooting tempo: its notation, the notes armed on the beat with the
// fallback to other groups, and the shooters' gate.
#include <gtest/gtest.h>

#include "enemies/bullet_tempo_manager.h"
#include "enemies/enemy_fixture.h"
#include "enemies/wait_for_group_shoot.h"

namespace enemy_test {
namespace {

using game::BulletTempoManager;
using game::ReadTempoNotes;

TEST(TempoNotation, ReadsSymbolsAsNotesAndUnknownOnesAsLoggedRests) {
  engine::LogCapture log;
  struct Case {
    const char* tempo;
    std::vector<int32_t> notes;
  };
  const Case cases[] = {
      {"A-B-C-", {1, 0, 2, 0, 3, 0}},
      {"A B", {1, 2}},
      {"AB", {1, 2}},
      {"12-4", {1, 2, 0, 4}},
      {"   ", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadTempoNotes(c.tempo), c.notes) << c.tempo;
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
  EXPECT_EQ(ReadTempoNotes("A xB"), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(log.Texts(engine::LogLevel::Error), (std::vector<std::string>{" UnKnow Note at: 1"}));
}

struct Tempo : EnemyFixture {
  BulletTempoManager* tempo = nullptr;
  // A tree that waits for the beat, and one that only holds the variables
  // (so the test sees the flags the tempo raises).
  engine::GameObject* shooterTmpl = nullptr;
  engine::GameObject* plainTmpl = nullptr;

  Tempo() {
    tempo = e.CreateGameObject("Tempo")->AddComponent<BulletTempoManager>();
    AddTree("Assets/Shooter.asset", R"({"type": "behaviortree",
        "variables": {"CanShoot": {"kind": "Bool"}, "StartDelay": {"kind": "Float", "value": 1.5},
                      "WaitTime": {"kind": "Float", "value": 0.5}},
        "settings": {"restartWhenComplete": true},
        "root": {"task": "Sequence", "children": [
          {"task": "Wait", "fields": {"waitTime": {"var": "StartDelay"}}},
          {"task": "WaitForGroupShoot", "fields": {"isShoot": {"var": "CanShoot"}}},
          {"task": "Wait", "fields": {"waitTime": 100}}]}})");
    AddTree("Assets/Plain.asset", WaitTree(100, R"({"CanShoot": {"kind": "Bool"}, "StartDelay": {"kind": "Float", "value": 1.5}, "WaitTime": {"kind": "Float"}})"));
    shooterTmpl = EnemyTemplate("Shooter");
    AddTreeTo(shooterTmpl, "Assets/Shooter.asset");
    plainTmpl = EnemyTemplate("Plain");
    AddTreeTo(plainTmpl, "Assets/Plain.asset");
  }
  // A shooter in group `group` (0-based), active in the wave.
  game::EnemyController* Shooter(int group, engine::GameObject* tmpl = nullptr) {
    auto* enemy = Spawn(tmpl ? tmpl : plainTmpl);
    auto& g = tempo->enemyShootGroups[static_cast<size_t>(group)];
    game::ShootBehavior& sb = g.enemies.emplace(enemy->GetHealth(), game::ShootBehavior(enemy->Bts()[0])).first->second;
    sb.Setup();
    g.activeEnemies.emplace_back(enemy->GetHealth());
    return enemy;
  }
  static bool Armed(game::EnemyController* enemy) {
    return enemy->Bts()[0]->GetVariable<bool>("CanShoot")->Value();
  }
  static void Disarm(game::EnemyController* enemy) { enemy->Bts()[0]->GetVariable<bool>("CanShoot")->SetValue(false); }
  void Start(const std::string& text, float beat) {
    tempo->tempo = text;
    tempo->tempoSpd = beat;
    tempo->StartWave();
  }
};

TEST_F(Tempo, ANoteArmsItsGroupAtOnceAndARestWaitsABeat) {
  auto* a = Shooter(0);
  tempo->tempo = "A-";
  tempo->tempoSpd = 0.5f;
  // The spawner zeroed the delays of the active shooter.
  EXPECT_EQ(a->Bts()[0]->GetVariable<float>("StartDelay")->Value(), 0.f);
  tempo->StartWave();
  EXPECT_TRUE(Armed(a));
  Disarm(a);
  Run(0.5f);  // the rest, then the beat after the pass
  EXPECT_FALSE(Armed(a));
  Run(0.6f);
  EXPECT_TRUE(Armed(a));
}

TEST_F(Tempo, ANoteOfAnEmptyGroupFallsBackToTheFirstThatCanShoot) {
  auto* one = Shooter(0);
  auto* three = Shooter(2);
  Start("B", 1);
  EXPECT_TRUE(Armed(one));
  EXPECT_FALSE(Armed(three));
  tempo->StopWave();
  Start("9", 1);  // a digit of no group
  EXPECT_TRUE(Armed(one));
}

TEST_F(Tempo, ANoteNobodyCouldPlayWaitsForTheNextRest) {
  Start("A-", 0.5f);
  EXPECT_EQ(tempo->forceUsedNote, 1);
  auto* two = Shooter(1);  // joins before the rest
  Run(0.55f);
  EXPECT_TRUE(Armed(two));
  EXPECT_EQ(tempo->forceUsedNote, -1);
}

TEST_F(Tempo, StopWaveStopsTheBeatAndEmptiesTheGroups) {
  auto* a = Shooter(0);
  Start("-A", 0.5f);
  tempo->StopWave();
  Run(1.5f);
  EXPECT_FALSE(Armed(a));
  for (auto& g : tempo->enemyShootGroups) {
    EXPECT_TRUE(g.enemies.empty());
    EXPECT_TRUE(g.activeEnemies.empty());
  }
  EXPECT_TRUE(tempo->tempo.empty());
}

TEST_F(Tempo, ABeatOfZeroSecondsPassesFrameByFrame) {
  auto* a = Shooter(0);
  Start(" ", 0);
  Frames(10);
  Start("A", 0);
  for (int i = 0; i < 5; ++i) {
    Disarm(a);
    Frames(3);
    EXPECT_TRUE(Armed(a));
  }
}

// A pooled shooter first spawned without a tempo waits for the beat when it
// comes back in a wave with one, and the other way round.
TEST_F(Tempo, TheTempoGateIsDecidedInEachLife) {
  auto gate = [](game::EnemyController* enemy) {
    return enemy->Bts()[0]->FindTasks<game::WaitForGroupShoot>()[0];
  };
  auto* enemy = Spawn(shooterTmpl);
  Run(1.6f);
  EXPECT_EQ(gate(enemy)->status(), engine::TaskStatus::Success);  // no tempo: no wait

  enemy->Despawn();
  tempo->tempo = "A";
  enemy = Shooter(0, shooterTmpl);
  Frames(2);
  EXPECT_EQ(gate(enemy)->status(), engine::TaskStatus::Running);
  enemy->Bts()[0]->GetVariable<bool>("CanShoot")->SetValue(true);
  Frames(1);
  EXPECT_EQ(gate(enemy)->status(), engine::TaskStatus::Success);
  EXPECT_FALSE(Armed(enemy));  // the pass lowers the flag

  enemy->Despawn();
  tempo->StopWave();
  enemy = Spawn(shooterTmpl);
  Run(1.6f);
  EXPECT_EQ(gate(enemy)->status(), engine::TaskStatus::Success);
}

}  // namespace
}  // namespace enemy_test
