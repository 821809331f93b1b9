// Every enemy of the shipped data: spawned from its pool in a level with the
// player, its trees run for some seconds without an error logged; and the
// enemy rows point at their templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "combat/run_fixture.h"
#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/my_utils.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/bt_group_controller.h"
#include "enemies/bullet_tempo_manager.h"
#include "enemies/enemy_controller.h"
#include "enemies/static_enemy.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "stage/camera_controller.h"
#include "ui/ui_boss_ability.h"

namespace enemy_test {
namespace {

namespace fs = std::filesystem;

struct Host : engine::Component {
  ENGINE_CLASS(Host, engine::Component)
};
ENGINE_DEFINE_CLASS(Host, "EnemyDataTestHost") {}

struct ShippedEnemies : combat_test::RunFixture {
  game::LevelManager* level = nullptr;
  game::EnemySpawner* spawner = nullptr;
  game::BulletTempoManager* tempo = nullptr;

  ShippedEnemies() {
    e.pools().Create("Enemy");
    engine::GameObject* run = e.CreateGameObject("Run");
    level = run->AddComponent<game::LevelManager>();
    spawner = run->AddComponent<game::EnemySpawner>();
    tempo = run->AddComponent<game::BulletTempoManager>();
    auto* host = e.CreateGameObject("Host")->AddComponent<Host>();
    auto init = host->StartCoroutine(game::GameRes::Init("Assets/Data/GameRes.asset"));
    for (int i = 0; i < 30 && init.IsRunning(); ++i) e.Step(combat_test::kDt);
    // The enemies shoot at the player; it takes no hit and fires nothing.
    health->InvincibleTimer(1e9f);
    attack->isNormalBulletEnabled = false;
    attack->SetEnabled(false);
    playerObject->transform().SetPosition({0, -8, 0});
    // Hits between the field's bodies show floating numbers.
    e.pools().Get("FloatUI").AddPrefab(*e.content().Load<engine::GameObject>("Assets/Prefabs/UI/CounterText.prefab"));
  }
  ~ShippedEnemies() override { game::GameRes::SetInstance(nullptr); }

  static std::vector<std::string> Templates() {
    std::vector<std::string> out;
    for (auto& f : fs::directory_iterator(fs::path(GAME_DATA_DIR) / "base/Assets/Prefabs/Enemies"))
      if (f.path().extension() == ".prefab") out.push_back("Assets/Prefabs/Enemies/" + f.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ShippedEnemies, EachEnemyRunsItsTreesForSecondsWithoutAnError) {
  ASSERT_EQ(game::GameRes::InitError(), "");
  const std::vector<std::string> templates = Templates();
  ASSERT_GE(templates.size(), 5u);
  for (const std::string& address : templates) {
    SCOPED_TRACE(address);
    engine::LogCapture log;
    engine::GameObject* prefab = e.content().Load<engine::GameObject>(address);
    ASSERT_NE(prefab, nullptr);
    game::SpawnInfo info;
    info.prefab = prefab;
    info.pos = {0, 7, 0};
    info.manualActive = true;
    engine::GameObject* go = spawner->DoSpawn(info);
    ASSERT_NE(go, nullptr);
    std::vector<game::BehaviorTree*> trees = go->GetComponents<game::BehaviorTree>();
    ASSERT_FALSE(trees.empty());
    Steps(60 * 5);
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{});
    // Each template is an enemy the run can count: the wave's alive list
    // held it while it lived.
    if (auto* enemy = go->GetComponent<game::EnemyController>()) {
      EXPECT_NE(enemy->GetEnemyData(), nullptr);
      if (enemy->IsInRun()) enemy->Despawn();
    } else if (auto* st = go->GetComponent<game::StaticController>()) {
      if (st->isSpawned) st->Despawn();
    }
    Steps(2);
  }
  EXPECT_TRUE(spawner->CurrWaveAliveList().empty());
}

TEST_F(ShippedEnemies, TheBossPlaysItsGroupsAndItsEndBeforeDying) {
  engine::GameObject* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/DragonKing.prefab");
  game::SpawnInfo info;
  info.prefab = prefab;
  info.pos = {0, 7, 0};
  info.manualActive = true;
  auto* boss = spawner->DoSpawn(info)->GetComponent<game::EnemyController>();
  game::BtGroupController* groups = boss->BtGroup();
  ASSERT_NE(groups, nullptr);
  Steps(1);
  EXPECT_EQ(groups->CurPhase(), game::BtGroupPhase::Start);
  ASSERT_TRUE(StepUntil([&] { return groups->CurPhase() == game::BtGroupPhase::Normal; }, 60 * 10));
  // Its idle clip fires bullets on its own, by animation event.
  engine::Animator* anim = boss->Anim();
  ASSERT_NE(anim, nullptr);
  ASSERT_TRUE(StepUntil([&] { return anim->firedEventCount() > 0; }, 60 * 5));
  // Half its hit points: the phase group plays, the shift beside the rage.
  game::Health* h = boss->GetHealth();
  h->Hurt(h->CurrHp() / 2 + 1, nullptr, nullptr);
  EXPECT_EQ(groups->CurPhase(), game::BtGroupPhase::ChangePhase);
  const int idleEvents = anim->firedEventCount();
  ASSERT_TRUE(StepUntil([&] { return anim->GetCurrentStateName(0) == "Rage"; }, 60));
  ASSERT_TRUE(StepUntil([&] { return groups->CurPhaseIndex() == 1; }, 60 * 10));
  EXPECT_EQ(groups->CurPhase(), game::BtGroupPhase::Normal);
  EXPECT_EQ(anim->TriggerCount("Rage"), 1);
  EXPECT_GE(anim->firedEventCount(), idleEvents + 3) << "the rage clip's sound and two volleys";
  EXPECT_TRUE(boss->CanBtMove()) << "the shift gives movement back";
  // Its end, after the last wave of a chapter not cleared before, shows the
  // hero's evolution.
  auto* panelPrefab = e.content().Load<engine::GameObject>(game::UIBossAbility::kTemplateAddress);
  game::UIBossAbility* panel = e.Instantiate(*panelPrefab)->GetComponent<game::UIBossAbility>();
  panel->gameObject().SetActive(false);
  game::UIBossAbility::SetInstance(panel);
  h->Hurt(h->CurrHp() + 1, nullptr, nullptr);
  EXPECT_FALSE(h->IsDead());
  EXPECT_EQ(groups->CurPhase(), game::BtGroupPhase::End);
  ASSERT_TRUE(StepUntil([&] { return h->IsDead(); }, 60 * 10));
  EXPECT_GE(anim->TriggerCount("Die"), 1);
  EXPECT_TRUE(panel->gameObject().activeSelf() && panel->isFinalBoss);
  game::UIBossAbility::SetInstance(nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ShippedEnemies, AKnockBackStaysInsideTheScreen) {
  engine::GameObject* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/Golem.prefab");
  game::SpawnInfo info;
  info.prefab = prefab;
  info.pos = {0, 2, 0};
  info.manualActive = true;
  auto* enemy = spawner->DoSpawn(info)->GetComponent<game::EnemyController>();
  Steps(1);  // its trees start
  enemy->Pause();  // and hold still
  const engine::Vector3 start = enemy->transform().position();
  enemy->Knockback({2, 1, 0});
  Steps(20);
  const engine::Vector3 pushed = enemy->transform().position();
  EXPECT_GT(pushed.x, start.x);
  EXPECT_GT(pushed.y, start.y);
  // At the right edge only the vertical part moves it.
  const engine::Vector3 edge = game::MyUtils::FixedViewportToWorldPoint({0.9f, 0.5f, 0}, 0);
  enemy->transform().SetPosition(edge);
  enemy->Knockback({2, 1, 0});
  Steps(20);
  EXPECT_EQ(enemy->transform().position().x, edge.x);
  EXPECT_GT(enemy->transform().position().y, edge.y);
}

// Pushes of hits overlap and each runs its own course; stopping the enemy's
// routines ends them all, and a later push starts afresh.
TEST_F(ShippedEnemies, KnockBacksOverlapAndEndWithTheRoutines) {
  engine::GameObject* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/Golem.prefab");
  game::SpawnInfo info;
  info.prefab = prefab;
  info.pos = {0, 2, 0};
  info.manualActive = true;
  auto* enemy = spawner->DoSpawn(info)->GetComponent<game::EnemyController>();
  Steps(1);
  enemy->Pause();
  auto moved = [&](auto push) {
    enemy->transform().SetPosition({0, 2, 0});
    const engine::Vector3 start = enemy->transform().position();
    push();
    Steps(30);  // longer than a push lasts
    return enemy->transform().position() - start;
  };
  const engine::Vector3 one = moved([&] { enemy->Knockback({1, 0, 0}); });
  ASSERT_GT(one.x, 0.f);
  // A second push five frames into the first adds its own whole way.
  const engine::Vector3 two = moved([&] {
    enemy->Knockback({1, 0, 0});
    Steps(5);
    enemy->Knockback({1, 0, 0});
  });
  EXPECT_NEAR(two.x, 2 * one.x, 1e-4f);
  // Stopped after its first frame, a push goes no further.
  const engine::Vector3 first = moved([&] {
    enemy->Knockback({1, 0, 0});
    Steps(1);
    enemy->StopAllCoroutines();
  });
  EXPECT_GT(first.x, 0.f);
  EXPECT_LT(first.x, one.x / 2);
  EXPECT_NEAR(moved([&] { enemy->Knockback({1, 0, 0}); }).x, one.x, 1e-4f);
}

// A storm of pushes along the screen's top-right corner, and one from the
// middle of the screen out toward it: each step decides at the edges
// exactly as measuring the colliders afresh and converting before every
// step does, so the enemy ends, to the bit, where such plain steps put its
// twin. So too under holders at uneven offsets (whose sums round), plain or
// scaled and turned, after the screen's edges move and after the push
// curve's keys change between frames.
TEST_F(ShippedEnemies, PushStepsAtTheEdgesDecideAsFreshMeasuresDo) {
  engine::GameObject* prefab = e.content().Load<engine::GameObject>("Assets/Prefabs/Enemies/Golem.prefab");
  auto spawn = [&] {
    game::SpawnInfo info;
    info.prefab = prefab;
    info.manualActive = true;
    return spawner->DoSpawn(info)->GetComponent<game::EnemyController>();
  };
  enum class Holder { None, Plain, Turned };
  struct Start {
    engine::Vector3 viewport;
    bool reachesEdges;
    Holder holder;
    bool screenMoves = false;  // left while the enemy is still well inside, and later back
  };
  for (const Start& start : {Start{{0.8f, 0.9f, 0}, true, Holder::None}, Start{{0.5f, 0.5f, 0}, false, Holder::None},
                             Start{{0.8f, 0.9f, 0}, true, Holder::Plain},
                             Start{{0.8f, 0.9f, 0}, true, Holder::Turned},
                             Start{{0.5f, 0.5f, 0}, true, Holder::None, true}}) {
    SCOPED_TRACE(testing::Message() << "from " << start.viewport.x << ", " << start.viewport.y << " holder "
                                    << static_cast<int>(start.holder) << " screen moves " << start.screenMoves);
    game::EnemyController* pushed = spawn();
    game::EnemyController* twin = spawn();
    if (start.holder != Holder::None) {
      // Two holders deep, each at an offset that does not sum exactly.
      engine::GameObject* outer = e.CreateGameObject("Outer");
      engine::GameObject* inner = e.CreateGameObject("Inner");
      outer->transform().SetParent(pushed->transform().parent(), false);
      inner->transform().SetParent(&outer->transform(), false);
      outer->transform().SetLocalPosition({0.1f, -0.3f, 0});
      inner->transform().SetLocalPosition({1.0e-3f, 0.7f, 0});
      if (start.holder == Holder::Turned) {
        inner->transform().SetLocalScale({1.1f, 0.9f, 1});
        inner->transform().SetLocalRotation(engine::Quaternion::AngleAxis(7, engine::Vector3{0, 0, 1}));
      }
      pushed->transform().SetParent(&inner->transform(), true);
      twin->transform().SetParent(&inner->transform(), true);
    }
    Steps(1);
    pushed->Pause();
    twin->Pause();
    const engine::Vector3 corner = game::MyUtils::FixedViewportToWorldPoint(start.viewport, 0);
    pushed->transform().SetPosition(corner);
    twin->transform().SetPosition(corner);

    struct Push {
      engine::Vector3 force;
      float timer;
      float divisor;
    };
    const engine::AnimationCurve* linear = game::GameRes::Instance()->GetCurve("linear");
    const float weight = twin->EnemyWeight();
    auto step = [&](Push& p) {
      const float dt = e.time().deltaTime;
      float curveValue = p.timer / 0.25f;
      if (linear) curveValue = linear->Evaluate(p.timer / 0.25f);
      engine::Vector3 d = p.force * (curveValue * 15 * dt / p.divisor);
      const engine::Vector3 at = twin->transform().position();
      engine::Vector3 hi = at, lo = at;
      for (auto& c : twin->cols) {
        const engine::Bounds b = c->bounds();
        hi = {std::max(hi.x, b.max().x), std::max(hi.y, b.max().y), std::max(hi.z, b.max().z)};
        lo = {std::min(lo.x, b.min().x), std::min(lo.y, b.min().y), std::min(lo.z, b.min().z)};
      }
      const engine::Vector3 vmax = game::MyUtils::WorldPointToFixedViewport(hi + d);
      const engine::Vector3 vmin = game::MyUtils::WorldPointToFixedViewport(lo + d);
      if (vmin.x <= 0.15f || vmax.x >= 0.85f) d.x = 0;
      if (vmin.y <= 0 || vmax.y >= 0.95f) d.y = 0;
      twin->transform().Translate(d);
      p.timer -= dt;
      return p.timer > 0;
    };
    std::vector<Push> pushes;
    std::vector<engine::Keyframe> curveKeys;
    engine::Random rng(11);
    int edgeStops = 0;
    engine::Transform* utility = nullptr;
    engine::Vector3 utilityAt;
    if (game::SimpleCameraController* cameras = game::SimpleCameraController::Instance(); start.screenMoves && cameras)
      if (engine::Camera* u = cameras->utilityCamera.get()) {
        utility = &u->transform();
        utilityAt = utility->position();
      }
    for (int frame = 0; frame < 120; ++frame) {
      // The screen's right edge passes the enemy, and later goes back.
      if (frame == 2 && utility) utility->SetPosition(utilityAt + engine::Vector3{-4, 0, 0});
      if (frame == 60 && utility) utility->SetPosition(utilityAt);
      if (frame == 60 && linear) {
        // Every push now eases in: the values of the earlier frames' times are gone.
        curveKeys = linear->keys();
        const_cast<engine::AnimationCurve*>(linear)->SetKeys({{0, 0, 0, 0}, {1, 1, 2, 2}});
      }
      for (int i = 0; i < 6; ++i) {
        // Mostly toward the corner, now and then back from it.
        const engine::Vector3 force{rng.Range(-0.6f, 1.f) * 3, rng.Range(-0.6f, 1.f) * 3, 0};
        pushed->Knockback(force);
        Push p{force, 0.25f, weight > 0 ? weight : 1.f};
        const engine::Vector3 before = twin->transform().position();
        if (step(p)) pushes.push_back(p);
        if (twin->transform().position() == before) ++edgeStops;
      }
      ASSERT_EQ(pushed->transform().position(), twin->transform().position()) << "frame " << frame;
      Steps(1);
      size_t kept = 0;
      for (Push& p : pushes)
        if (step(p)) pushes[kept++] = p;
      pushes.resize(kept);
      ASSERT_EQ(pushed->transform().position(), twin->transform().position()) << "frame " << frame;
    }
    if (linear) const_cast<engine::AnimationCurve*>(linear)->SetKeys(curveKeys);
    if (utility) utility->SetPosition(utilityAt);
    if (start.reachesEdges) {
      EXPECT_GT(edgeStops, 0);  // the edges did stop steps
    }
    pushed->Despawn();
    twin->Despawn();
  }
}

TEST_F(ShippedEnemies, TheEnemyRowsNameTheirTemplates) {
  game::GameRes* res = game::GameRes::Instance();
  ASSERT_NE(res, nullptr);
  ASSERT_FALSE(res->Enemies.empty());
  for (auto& row : res->Enemies) {
    SCOPED_TRACE(row->referName());
    engine::GameObject* prefab = row->prefab();
    ASSERT_NE(prefab, nullptr);
    const int32_t id = row->id();
    if (auto* enemy = prefab->GetComponent<game::EnemyController>())
      EXPECT_EQ(enemy->entityId, id);
    else if (auto* st = prefab->GetComponent<game::StaticEntity>())
      EXPECT_EQ(st->entityId, id);
    else
      ADD_FAILURE() << "no enemy on the template";
  }
}

}  // namespace
}  // namespace enemy_test
