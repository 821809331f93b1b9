// Death, birth and spawn event buffs.
#include <gtest/gtest.h>

#include <cmath>

#include "core/my_utils.h"
#include "enemies/behavior_tree_component.h"
#include "engine/behavior_tree_variables.h"
#include "engine/camera.h"
#include "stats/buff_fixture.h"
#include "stats/spawn_event_buffs.h"

namespace buff_test {
namespace {

using SpawnBuffs = BuffFixture;

// --- Dividing on death --------------------------------------------------------------------

struct DivideRun : BuffFixture {
  // These three point to templates, not to the enemies in play. A test that wants a different hen
  // has to change the template before it calls Spawn.
  engine::GameObject* child = nullptr;
  engine::GameObject* parent = nullptr;
  engine::GameObject* fx = nullptr;

  DivideRun() {
    child = EnemyTemplate("Chick", 20);
    auto* tree = child->AddComponent<game::BehaviorTree>();
    // The mirrored angles expected in the first test are worked out from this same 200, so the two
    // numbers have to change together.
    tree->variables.Add(std::make_unique<engine::SharedVariableT<float>>("__StoreAngle", 200.f));
    child->AddComponent<game::BehaviorTree>();  // a tree without the variable
    parent = EnemyTemplate("Hen", 50);
    parent->GetComponent<game::EnemyController>()->childPrefab = child;
    fx = FxTemplate("Feathers");
  }
  // Adding the buff is what creates the children: the tests read childList straight after this
  // call, with no death and no time step in between.
  game::EnemyController* SpawnHen(int divideNum) {
    auto* hen = Spawn(parent, {2, 3, 0});
    hen->buffController->AddBuff(Event("OnDeathEventB", "OnDeathDivide", {I("divideNum", divideNum), O("divideFx", fx)}));
    return hen;
  }
  // Gives null when the event holds no buff or when its first buff is of another class. The event
  // itself must exist, because the result of FindEvent is used without a check.
  game::OnDeathDivide* Divide(game::EnemyController* hen) {
    auto& buffs = hen->buffController->FindEvent("OnDeathEventB")->buffs;
    return buffs.empty() ? nullptr : dynamic_cast<game::OnDeathDivide*>(buffs[0].second.get());
  }
};

TEST_F(DivideRun, ChildrenWaitHiddenAndComeOutWhereTheParentDiesInMirroredDirections) {
  game::EnemyController* hen = SpawnHen(3);
  game::OnDeathDivide* divide = Divide(hen);
  ASSERT_EQ(divide->childList.size(), 3u);
  // The children exist from the moment the buff is added, but stay inactive until the hen dies.
  for (auto& c : divide->childList) EXPECT_FALSE(c->gameObject().activeSelf());
  EXPECT_EQ(spawner->SpawnedNum(), 3);

  // The hen was spawned at (2, 3) and is moved only after its children exist. Finding them at (4,
  // 5) below shows that their place is taken at the death and not when they were created.
  hen->transform().SetPosition({4, 5, 0});
  hen->GetHealth()->Hurt(100, nullptr, nullptr);
  EXPECT_EQ(misc->SpawnedCount(), 1u);  // the feathers
  for (auto& c : divide->childList) {
    EXPECT_TRUE(c->gameObject().activeSelf());
    EXPECT_EQ(c->transform().position(), (engine::Vector3{4, 5, 0}));
    // Released children hang under the pool's root rather than under the hen, so what happens to
    // the dead hen's object does not move or hide them.
    EXPECT_EQ(c->transform().parent(), &enemyPool->root()->transform());
    EXPECT_FLOAT_EQ(c->InvincibleTimer(), 0.2f);
  }
  // The angles are read after 0.3 s, which is past the 0.2 s of invincibility checked above.
  Run(0.3f);
  // The second argument alternates with the child's index, 1, 2, 1, so neighbouring children get
  // different angles and the first and third get the same one.
  const float mirrored[] = {game::MyUtils::ConvertAngleQuadrant(200, 1), game::MyUtils::ConvertAngleQuadrant(200, 2),
                            game::MyUtils::ConvertAngleQuadrant(200, 1)};
  for (int i = 0; i < 3; ++i) {
    auto* enemy = dynamic_cast<game::EnemyController*>(divide->childList[i]->OwnerEntity());
    std::vector<game::BehaviorTree*> trees = enemy->Bts();
    // An assertion rather than an expectation, because both trees are indexed next.
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_FLOAT_EQ(trees[0]->GetVariable<float>("__StoreAngle")->Value(), mirrored[i]) << i;
    // The second tree has no such variable, and releasing the child must neither add one nor
    // stumble over the lack of it.
    EXPECT_EQ(trees[1]->GetVariable("__StoreAngle"), nullptr);
  }
  // Guards the loop above: if both modes gave the same angle, it would pass even without any
  // alternation.
  EXPECT_NE(mirrored[0], mirrored[1]);
}

TEST_F(DivideRun, NoChildrenMeansNoEffectEither) {
  game::EnemyController* hen = SpawnHen(0);
  EXPECT_TRUE(Divide(hen)->childList.empty());
  hen->GetHealth()->Hurt(100, nullptr, nullptr);
  // The death effect depends on there being children: with divideNum 0 the hen dies and no
  // feathers are spawned.
  EXPECT_EQ(misc->SpawnedCount(), 0u);
}

TEST_F(DivideRun, AnEnemyWithoutAChildTemplateOrAnotherOwnerDividesNothing) {
  // Clearing the field on the template before SpawnHen gives a hen that carries the buff but has
  // nothing to divide into.
  parent->GetComponent<game::EnemyController>()->childPrefab = nullptr;
  game::EnemyController* hen = SpawnHen(3);
  EXPECT_TRUE(Divide(hen)->childList.empty());
  game::PlayerController* player = MakePlayer();
  player->buffController->AddBuff(Event("OnDeathEventB", "OnDeathDivide", {I("divideNum", 3), O("divideFx", fx)}));
  // The event is fired by hand, so the player does not have to die for its handlers to run.
  BuffFixture::Fire(*player, "OnDeathEventB");
  EXPECT_EQ(enemyPool->SpawnedCount(), 1u);  // only the hen
  EXPECT_TRUE(Errors().empty());
}

TEST_F(DivideRun, ChildrenAParentNeverReleasedGoBackWhenItsBuffIsDropped) {
  // The buff sits in the template's own list here, so each life of the hen brings it along and
  // creates two new waiting children.
  parent->GetComponent<game::EnemyController>()->buffList.emplace_back(
      Event("OnDeathEventB", "OnDeathDivide", {I("divideNum", 2), O("divideFx", fx)}));
  auto* hen = Spawn(parent);
  EXPECT_EQ(enemyPool->SpawnedCount(), 3u);
  // The hen leaves without dying, three lives in a row.
  for (int life = 0; life < 3; ++life) {
    // The variable hen is not assigned again after the Spawn below, so the loop relies on the pool
    // handing out the same object for the next life.
    enemyPool->Despawn(hen->gameObject());
    Spawn(parent, {}, false);
  }
  // If the waiting children stayed behind, each of the three lives would leave two more, and the
  // count would be 3 + 3 * 2 = 9.
  EXPECT_EQ(enemyPool->SpawnedCount(), 3u);  // the hen and its two waiting children, no more
  // Children left waiting would count as alive for ever, and the wave would
  // never clear.
  EXPECT_EQ(spawner->GetAliveEnemyNum(false), 3);
}

// --- Shooting on death --------------------------------------------------------------------

std::vector<Param> DeathShot(engine::GameObject* bullet, const std::string& range = "(-180,180)", bool aiming = false,
                             bool tracking = false, float delay = 1.2f) {
  // The direction has to stay at index 1: one test below overwrites params[1] and another erases
  // that element to get a buff without a direction.
  return {O("bullet", bullet),       V3("direction", "(0,-1,0)"), B("isTracking", tracking),
          B("isAiming", aiming),     F("shootDelay", delay),     V2("shootAngleRange", range),
          C("flashColor", "(1,1,1,1)")};
}

TEST_F(SpawnBuffs, ADeathShotWaitsForTheDespawnAndFlashesAndShakesUntilThen) {
  engine::GameObject* tmpl = EnemyTemplate("Bomber");
  tmpl->GetComponent<game::EnemyController>()->despawnDelay = 0.5f;
  auto* enemy = Spawn(tmpl, {1, 1, 0});
  enemy->buffController->AddBuff(Event("OnDeathEventB", "OnDeathShoot", DeathShot(BulletTemplate())));
  // The buff's shootDelay of 1.2 has replaced the 0.5 from the template, so the enemy stays long
  // enough for the flashing and shaking.
  EXPECT_FLOAT_EQ(enemy->despawnDelay, 1.2f);
  // Taken before the death, as the rest position that the shaking has to leave and come back to.
  const engine::Vector3 home = enemy->SpriteRoot()->localPosition();
  enemy->GetHealth()->Die(nullptr, nullptr);
  EXPECT_EQ(enemy->currFlashTween.Loops(), 12);
  EXPECT_TRUE(Shots().empty());
  Run(0.5f);
  EXPECT_NE(enemy->SpriteRoot()->localPosition(), home);  // shaking
  Run(0.7f);
  EXPECT_EQ(enemy->SpriteRoot()->localPosition(), home);  // 1.1 s of shaking is over
  // A second death call does nothing more.
  BuffFixture::Fire(*enemy, "OnDeathEventB");
  enemy->GetHealth()->Despawn();
  // The death event has run twice by now, once through Die and once through Fire, so a single shot
  // shows that the second run did not queue another.
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_EQ(Shots()[0].entity, enemy);
  EXPECT_EQ(Shots()[0].at, (engine::Vector3{1, 0, 0}));  // the shoot point
  EXPECT_NEAR(Shots()[0].direction.y, -1, 1e-6f);
  // No target is handed over because isTracking is false by default in DeathShot.
  EXPECT_EQ(Shots()[0].targets, 0u);
  // Only once, and no longer listening.
  Spawn(tmpl, {}, false)->GetHealth()->Despawn();
  // The buff was added to one enemy and not to the template, so a later life from the same
  // template despawns without a shot.
  EXPECT_EQ(Shots().size(), 1u);
}

TEST_F(SpawnBuffs, ADeathShotOutsideItsAngleRangeIsTurnedToTheNearestBound) {
  game::PlayerController* player = MakePlayer();
  auto* enemy = Spawn(EnemyTemplate("Bomber"), {0, 1, 0});
  // Aim at a player 50 degrees from straight down towards +x.
  const float a = 50 * engine::mathf::Deg2Rad;
  // The offset starts at the shoot point and not at the enemy's own position. Measured from the
  // latter, the angle to the player would no longer be 50 degrees.
  player->transform().SetPosition(enemy->ShootPoint()->position() + engine::Vector3{std::sin(a), -std::cos(a), 0} * 4);
  // The range is written with its larger bound first, so this also checks that the order of the
  // two bounds does not matter.
  enemy->buffController->AddBuff(
      Event("OnDeathEventB", "OnDeathShoot", DeathShot(BulletTemplate(), "(30,-30)", true, true)));
  enemy->GetHealth()->Die(nullptr, nullptr);
  enemy->GetHealth()->Despawn();
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Debug, "beyond angle range: "));
  // Angles are counted from straight down, positive towards +x. The aim of 50 lies outside -30 to
  // 30 and is turned to the nearer bound, 30.
  const float leaves = game::MyUtils::SignedAngle(engine::Vector3{0, -1, 0}, Shots()[0].direction);
  EXPECT_NEAR(leaves, 30, 1e-3f);
  EXPECT_EQ(Shots()[0].targets, 1u);
}

TEST_F(SpawnBuffs, ADeathShotWithoutAPlayerLeavesAlongItsDirection) {
  auto* enemy = Spawn(EnemyTemplate("Bomber"));
  std::vector<Param> params = DeathShot(BulletTemplate(), "(-10,10)", true, true);
  params[1] = V3("direction", "(1,0,0)");  // 90 degrees: clamped to 10
  // Aiming and tracking are both on, but there is no player to aim at, so the configured direction
  // is used, still limited by the range, and the shot has no target.
  enemy->buffController->AddBuff(Event("OnDeathEventB", "OnDeathShoot", params));
  enemy->GetHealth()->Die(nullptr, nullptr);
  enemy->GetHealth()->Despawn();
  ASSERT_EQ(Shots().size(), 1u);
  EXPECT_NEAR(game::MyUtils::SignedAngle(engine::Vector3{0, -1, 0}, Shots()[0].direction), 10, 1e-3f);
  EXPECT_EQ(Shots()[0].targets, 0u);
}

TEST_F(SpawnBuffs, ADeathShotNeedsAnEnemyAndABrokenOneDoesNotBreakTheDespawn) {
  game::PlayerController* player = MakePlayer();
  player->buffController->AddBuff(Event("OnDeathEventB", "OnDeathShoot", DeathShot(BulletTemplate())));
  // The event entry is created even though the buff is refused, and it stays empty.
  EXPECT_TRUE(player->buffController->FindEvent("OnDeathEventB")->buffs.empty());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("must be an enemy"), std::string::npos);

  auto* enemy = Spawn(EnemyTemplate("Bomber"));
  std::vector<Param> params = DeathShot(BulletTemplate());
  params.erase(params.begin() + 1);  // no direction
  enemy->buffController->AddBuff(Event("OnDeathEventB", "OnDeathShoot", params));
  enemy->GetHealth()->Die(nullptr, nullptr);
  enemy->GetHealth()->Despawn();
  // The missing direction costs only the shot: it is logged as an error, and the enemy still
  // leaves play.
  EXPECT_FALSE(enemy->gameObject().activeSelf());
  EXPECT_TRUE(Shots().empty());
  // Errors add up over the whole test: the first is the player's, the second comes from the
  // missing direction.
  EXPECT_EQ(Errors().size(), 2u);
  EXPECT_NE(Errors()[1].find("\"direction\" is missing"), std::string::npos);
}

// --- Drops on enemy deaths ------------------------------------------------------------------

TEST(EnemyTypeChance, PopcornEnemiesUseAThirdOfTheChanceAtLeastOne) {
  // A third is rounded up, so 100 / 3 = 33.3 gives 34 and 1 gives 1. A chance of 0 is lifted to 1
  // for popcorn enemies, while other enemies keep their number unchanged, even 0.
  EXPECT_EQ(game::EnemyTypeChance(100, true), 34);
  EXPECT_EQ(game::EnemyTypeChance(9, true), 3);
  EXPECT_EQ(game::EnemyTypeChance(1, true), 1);
  EXPECT_EQ(game::EnemyTypeChance(0, true), 1);
  EXPECT_EQ(game::EnemyTypeChance(100, false), 100);
  EXPECT_EQ(game::EnemyTypeChance(0, false), 0);
}

// The drop buff hangs on the player and reacts to the deaths of enemies. The rows tie ids 1 to 4
// to enemy types, and Kill picks the type through the id.
struct DeathDropRun : BuffFixture {
  game::PlayerController* player = nullptr;
  engine::GameObject* coin = nullptr;
  DeathDropRun() {
    EnemyRow(1, "Popcorn");
    EnemyRow(2, "Normal");
    EnemyRow(3, "Boss");
    EnemyRow(4, "MiniBoss");
    player = MakePlayer();
    coin = FxTemplate("Coin");
  }
  // The default floor of -10 lies far below the visible range of 0 to 1, so it leaves the drops
  // alone unless a test passes its own.
  void Hang(int prob, float minViewportY = -10) {
    player->buffController->AddBuff(Event("OnEnemyDeath", "OnEnemyDeathSpawn",
                                          {O("spawnPrefab", coin), I("prob", prob), F("minViewportY", minViewportY)}));
  }
  game::EnemyController* Kill(int id, engine::Vector3 at = {1, 2, 0}) {
    auto* enemy = Spawn(EnemyTemplate("Enemy" + std::to_string(id), 10, id), at);
    enemy->GetHealth()->Die(nullptr, nullptr);
    return enemy;
  }
};

TEST_F(DeathDropRun, AnOrdinaryEnemyDropsAtItsPlaceWhenTheChanceSays) {
  Hang(100);
  Kill(2, {1, 2, 0});
  ASSERT_EQ(misc->SpawnedCount(), 1u);
  EXPECT_EQ(misc->root()->transform().GetChild(0)->position(), (engine::Vector3{1, 2, 0}));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(DeathDropRun, BossesMiniBossesAndUnknownEnemiesNeverDrop) {
  Hang(100);
  // The same chance of 100 made the ordinary enemy drop in the test before, so it is the type that
  // stops the drop here.
  Kill(3);
  Kill(4);
  Kill(99);
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  // The only complaint is the enemy's own about its missing row.
  for (const std::string& error : Errors()) EXPECT_EQ(error, "Cannot find character with id: 99");
}

TEST_F(DeathDropRun, APopcornEnemyUsesItsOwnChanceKey) {
  // 34 is what EnemyTypeChance gives for 100 on a popcorn enemy. With that key gone the lookup
  // fails, and the error naming 34 proves that the reduced chance was used and not 100.
  res.prd.erase(34);
  Hang(100);
  Kill(1);
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("34"), std::string::npos);
}

TEST_F(DeathDropRun, ADropBelowTheViewportFloorIsRaisedToIt) {
  engine::GameObject* camObject = e.CreateGameObject("Camera");
  camObject->transform().SetPosition({0, 0, -10});
  auto* cam = camObject->AddComponent<engine::Camera>();
  cam->orthographic = true;
  e.SetMainCamera(cam);
  // The viewport height 0.1 is turned into a world height on the plane z = 0, where the enemies
  // die.
  const float floorY = game::MyUtils::ViewportToWorldPointLockZ(*cam, {0, 0.1f, 0}, 0).y;
  Hang(1000, 0.1f);  // every check succeeds
  // One death lies 3 units below the floor and one lies 1 unit above it. Only the first drop is
  // moved, and only in y.
  Kill(2, {1.5f, floorY - 3, 0});
  Kill(2, {-1, floorY + 1, 0});
  std::vector<engine::Vector3> drops;
  for (engine::Transform* t : misc->root()->transform().children()) drops.push_back(t->position());
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[0], (engine::Vector3{1.5f, floorY, 0}));
  EXPECT_EQ(drops[1], (engine::Vector3{-1, floorY + 1, 0}));
}

// --- Spawning on events and at birth --------------------------------------------------------

TEST_F(SpawnBuffs, AnEventSpawnComesAfterItsDelayAtThePlaceOfTheEventEvenWhenTheOwnerIsGone) {
  auto* enemy = Spawn(EnemyTemplate("Caller"), {3, 4, 0});
  engine::GameObject* mine = FxTemplate("Mine");
  enemy->buffController->AddBuff(Event("OnDeathEventB", "OnEventSpawn",
                                       {O("spawnPrefab", mine), V3("spawnOffset", "(0,0,0)"), B("useRandOffset", false),
                                        F("spawnDelay", 0.5f), V3("viewportBoundMin", "(0,0,0)"),
                                        V3("viewportBoundMax", "(1,1,0)")}));
  BuffFixture::Fire(*enemy, "OnDeathEventB");
  // The owner is gone before the 0.5 s are over, so the place must have been stored when the event
  // fired.
  enemyPool->Despawn(enemy->gameObject());
  // The two steps lie on either side of the delay: nothing at 0.4 s, one mine at 0.6 s.
  Run(0.4f);
  EXPECT_EQ(misc->SpawnedCount(), 0u);
  Run(0.2f);
  ASSERT_EQ(misc->SpawnedCount(), 1u);
  EXPECT_EQ(misc->root()->transform().GetChild(0)->position(), (engine::Vector3{3, 4, 0}));
}

TEST_F(SpawnBuffs, AnEventSpawnWithoutDelaySpawnsInsideTheEventAndRandomOffsetsStayInTheirBox) {
  auto* enemy = Spawn(EnemyTemplate("Caller"), {3, 4, 0});
  enemy->buffController->AddBuff(Event("OnHpChange", "OnEventSpawn",
                                       {O("spawnPrefab", FxTemplate("Mine")), V3("spawnOffset", "(2,1,0)"),
                                        B("useRandOffset", true), F("spawnDelay", 0), V3("viewportBoundMin", "(0,0,0)"),
                                        V3("viewportBoundMax", "(1,1,0)")}));
  for (int i = 0; i < 20; ++i) BuffFixture::Fire(*enemy, "OnHpChange");
  // There has been no Run since the events, so with a delay of 0 the spawns must have happened
  // inside Fire itself.
  ASSERT_EQ(misc->SpawnedCount(), 20u);
  for (engine::Transform* t : misc->root()->transform().children()) {
    engine::Vector3 p = t->position();
    // The offset (2, 1) is a half size to either side: around (3, 4), x stays within 1 to 5 and y
    // within 3 to 5.
    EXPECT_LE(std::fabs(p.x - 3), 2.f);
    EXPECT_LE(std::fabs(p.y - 4), 1.f);
  }
}

TEST_F(SpawnBuffs, ABirthSpawnRidesWithTheOwnerFromEverySpawn) {
  engine::GameObject* tmpl = EnemyTemplate("Knight");
  engine::GameObject* halo = FxTemplate("Halo");
  // The buff is put on the template, since the event it waits for belongs to the spawn itself and
  // would be over before AddBuff could be called on the enemy.
  tmpl->GetComponent<game::EnemyController>()->buffList.emplace_back(
      Event("AfterSpawnEventB", "OnBornSpawn", {O("spawnPrefab", halo)}));
  auto* enemy = Spawn(tmpl, {2, 2, 0});
  ASSERT_EQ(enemy->transform().childCount(), 3);  // sprite root, shoot point, halo
  engine::Transform* attached = enemy->transform().GetChild(2);
  EXPECT_EQ(attached->position(), (engine::Vector3{2, 2, 0}));
  // Moving the enemy tells an attached halo from one that was merely placed at the same spot.
  enemy->transform().Translate({1, 0, 0});
  EXPECT_EQ(attached->position(), (engine::Vector3{3, 2, 0}));
}

}  // namespace
}  // namespace buff_test
