// Hit points and damage records: hurt, death, revive, the change handlers,
// the pooled life and the player's wave statistics.
#include "combat/health.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "combat/bullet_config.h"
#include "combat/bullet_controller.h"
#include "combat/entity.h"
#include "core/msg_type.h"
#include "enemies/enemy_controller.h"
#include "run/enemy_spawner.h"
#include "stats/buff_controller.h"
#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

using engine::LogLevel;

// An entity that records what its hit points tell it.
class RecordingEntity : public game::Entity {
  ENGINE_CLASS(RecordingEntity, game::Entity)
 public:
  std::vector<std::string> calls;
  int lastHurt = 0;
  bool wish = false;
  void Born() override {
    Entity::Born();
    calls.push_back("Born");
  }
  // Does not pass the hit on to the base class. The entity only notes the damage it was told,
  // which may be more than the hit points that were left.
  void Hurt(int32_t damage, engine::GameObject*, const game::HurtInfo*) override {
    lastHurt = damage;
    calls.push_back("Hurt " + std::to_string(damage));
  }
  // The base call is what marks the entity as dead, and the tests read that through IsDead().
  void Die(engine::GameObject*, const game::HurtInfo*) override {
    Entity::Die(nullptr, nullptr);
    calls.push_back("Die");
  }
  // While wish is true, Health must hold the death back even at zero hit points.
  bool LastDyingWishes() override { return wish; }
};
ENGINE_DEFINE_CLASS(RecordingEntity, "HealthTestEntity") {}

// any_cast needs the exact type, so an argument that is not an int32_t throws and fails the test
// instead of being converted.
std::vector<int> Ints(const game::DynamicArgs& args) {
  std::vector<int> out;
  for (auto& a : args) out.push_back(std::any_cast<int32_t>(a));
  return out;
}

// One entity object: the entity, its hit points and its buff controller,
// woken together, plus an effect template.
struct HealthTest : EngineFixture {
  engine::GameObject* go = nullptr;
  RecordingEntity* entity = nullptr;
  game::Health* health = nullptr;
  game::BuffController* buffs = nullptr;
  engine::GameObject* fx = e.CreateTemplate("Fx");
  std::vector<std::vector<int>> hpChanges;
  std::vector<std::string> events;

  HealthTest() {
    e.pools().Create("Misc");
    go = e.CreateGameObject("Target");
    // Nothing wakes until the entity, hit points and buff controller exist and know each other.
    // Activating earlier would let one of them start without its partners.
    go->SetActive(false);
    entity = go->AddComponent<RecordingEntity>();
    health = go->AddComponent<game::Health>();
    buffs = go->AddComponent<game::BuffController>();
    health->OwnerEntity(entity);
    entity->health = health;
    entity->buffController = buffs;
    go->SetActive(true);
    buffs->Init();
    health->OnHpChange.Event.Add([this](const game::DynamicArgs& a) { hpChanges.push_back(Ints(a)); });
    // Health announces death and despawn in two ways, and both are recorded in one list, so a test
    // can check their order as well as their number.
    health->OnDeathEventB.Event.Add([this](const game::DynamicArgs&) { events.push_back("OnDeathEventB"); });
    health->OnDespawnEventB.Event.Add([this](const game::DynamicArgs&) { events.push_back("OnDespawnEventB"); });
    health->OnDeathEvent().Add([this] { events.push_back("onDeathEvent"); });
    health->OnDespawnEvent().Add([this] { events.push_back("onDespawnEvent"); });
    e.Step(kDt);  // the spawn steps of a placed object
    // The changes raised while spawning are dropped, so tests see only their own. The entity's
    // calls stay, because one test checks for the single "Born".
    hpChanges.clear();
  }
  size_t MiscSpawned() { return e.pools().Get("Misc").SpawnedCount(); }
};

// A bullet without a configuration counts as a normal one and takes the 0.5. The types Counter and
// All keep a ratio of 1.
TEST_F(HealthTest, OnlyNormalBulletsTakeTheNormalBulletDamageRatio) {
  health->normalBulletDmgRatio.BaseValue(0.5f);
  game::BulletConfig normal, counter, all;
  normal.type = game::EBulletType::Normal;
  counter.type = game::EBulletType::Counter;
  all.type = game::EBulletType::All;
  engine::GameObject* shot = e.CreateGameObject("Bullet");
  // The bullet stays asleep, as it only has to carry a configuration into DamageRatio.
  shot->SetActive(false);
  auto* bullet = shot->AddComponent<game::BulletController>();
  const struct {
    game::BulletConfig* config;
    float ratio;
  } cases[] = {{&normal, 0.5f}, {&counter, 1}, {&all, 1}, {nullptr, 0.5f}};
  for (auto& c : cases) {
    bullet->config = c.config;
    EXPECT_FLOAT_EQ(health->DamageRatio(*bullet), c.ratio) << (c.config ? static_cast<int>(c.config->type) : 0);
  }
}

TEST_F(HealthTest, APlacedObjectSpawnsAtFullHitPointsAndIsBorn) {
  EXPECT_EQ(health->CurrHp(), 100);
  EXPECT_FALSE(health->IsDead());
  EXPECT_EQ(entity->calls, (std::vector<std::string>{"Born"}));
}

// The entity hears the full 50, while the hit points go from 30 to 0 and not to -20.
TEST_F(HealthTest, FiftyOnThirtyDiesPassesFiftyAndLogsThirty) {
  health->CurrHp(30);
  engine::GameObject* gmObject = e.CreateGameObject("GameManager");
  auto* gm = gmObject->AddComponent<game::GameManager>();
  gm->testFlag = true;
  // The hurt line needs both the test flag and the editor. The next test sets the flag alone and
  // expects no line.
  e.SetEditor(true);
  game::HurtInfo hit;
  hit.dmg = 50;
  EXPECT_TRUE(health->Hurt(50, nullptr, &hit));
  EXPECT_EQ(health->CurrHp(), 0);
  EXPECT_EQ(entity->lastHurt, 50);
  EXPECT_TRUE(health->IsDead());
  EXPECT_TRUE(entity->IsDead());
  EXPECT_EQ(entity->calls.back(), "Die");
  // Run 1, the game time, no spawner's list, then name, side and kind.
  char time[32];
  // The time is read without a step after the hit, so it matches the logged one to both decimals.
  std::snprintf(time, sizeof time, "%.2f", e.time().time);
  std::vector<std::string> lines;
  for (auto& l : log.Texts(LogLevel::Debug))
    if (l.rfind("LogDmg,", 0) == 0) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string("LogDmg,1,") + time + ",Target,2,1"}));
}

TEST_F(HealthTest, NoHurtLineOutsideTheEditor) {
  e.CreateGameObject("GameManager")->AddComponent<game::GameManager>()->testFlag = true;
  health->Hurt(5, nullptr, nullptr);
  for (auto& l : log.Texts(LogLevel::Debug)) EXPECT_EQ(l.find("LogDmg"), std::string::npos);
}

TEST_F(HealthTest, RefusedHitsChangeNothingAndDoNotRestartInvincibility) {
  health->invincibleTimeAfterHit = 0.5f;
  health->hurtFx = fx;
  EXPECT_TRUE(health->Hurt(10, nullptr, nullptr));
  EXPECT_EQ(MiscSpawned(), 1u);
  // 15 of the 30 frames of invincibility pass, which leaves 0.25 s. The refused hit must change
  // neither this timer, nor the hit points, nor the number of hurt effects.
  Steps(15);  // 0.25 s
  const float left = health->InvincibleTimer();
  EXPECT_NEAR(left, 0.25f, 1e-4f);
  EXPECT_FALSE(health->Hurt(10, nullptr, nullptr));
  EXPECT_FLOAT_EQ(health->InvincibleTimer(), left) << "an ignored hit does not restart it";
  EXPECT_EQ(health->CurrHp(), 90);
  EXPECT_EQ(MiscSpawned(), 1u);
  // 31 frames in all, one more than 0.5 s needs, so float rounding cannot leave a remainder on the
  // timer.
  Steps(16);
  EXPECT_FALSE(health->IsInvincible());
  EXPECT_TRUE(health->Hurt(10, nullptr, nullptr));
  EXPECT_EQ(health->CurrHp(), 80);
}

// Goes through the reasons for a refusal: no damage, negative damage, invincibility and death.
// None of them reaches the entity or raises a change, and neither does Die itself.
TEST_F(HealthTest, IgnoredHurtsReportFalse) {
  const size_t before = hpChanges.size();
  EXPECT_FALSE(health->Hurt(0, nullptr, nullptr));
  EXPECT_FALSE(health->Hurt(-5, nullptr, nullptr));
  health->InvincibleTimer(1);
  EXPECT_FALSE(health->Hurt(5, nullptr, nullptr));
  // Invincibility is ended first, so that the last refusal can only come from being dead.
  health->InvincibleTimer(0);
  health->Die(nullptr, nullptr);
  EXPECT_FALSE(health->Hurt(5, nullptr, nullptr));
  EXPECT_EQ(hpChanges.size(), before);
  EXPECT_EQ(entity->lastHurt, 0);
}

TEST_F(HealthTest, WithoutInvincibilityEveryHitCountsInOneFrame) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(health->Hurt(10, nullptr, nullptr));
  EXPECT_EQ(health->CurrHp(), 70);
}

// At time scale 0 a whole second leaves the timer alone. At 0.5, 30 frames count as 0.25 s and
// leave 0.25 of the 0.5.
TEST_F(HealthTest, InvincibilityCountsScaledTime) {
  health->InvincibleTimer(0.5f);
  e.time().timeScale = 0;
  Steps(60);
  EXPECT_FLOAT_EQ(health->InvincibleTimer(), 0.5f);
  e.time().timeScale = 0.5f;
  Steps(30);
  EXPECT_NEAR(health->InvincibleTimer(), 0.25f, 1e-4f);
}

// The maximum goes from one value to the other while the current hit points are hp, and expected
// is what they become.
struct MaxCase {
  int from;
  int to;
  int hp;
  int expected;
};

// A raise adds its difference to the current value: 100 to 150 turns 80 into 130. A cut only caps:
// a maximum of 60 brings 80 down to 60, while 90 leaves it at 80.
TEST_F(HealthTest, MaximumChangesRaiseOrCap) {
  for (const MaxCase c : {MaxCase{100, 150, 80, 130}, MaxCase{100, 60, 80, 60}, MaxCase{100, 90, 80, 80}}) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    health->maxHp.SetBaseValue(game::VarValue(int32_t{c.from}));
    // Set after the starting maximum, because changing the maximum can itself move the current hit
    // points.
    health->CurrHp(c.hp);
    health->maxHp.SetBaseValue(game::VarValue(int32_t{c.to}));
    EXPECT_EQ(health->CurrHp(), c.expected);
  }
  // A modifier change counts as well.
  health->maxHp.SetBaseValue(game::VarValue(int32_t{100}));
  health->CurrHp(50);
  // The maximum becomes 120, and the raise of 20 lifts the current 50 to 70.
  health->maxHp.AddModifier(game::MakeStatModifier(game::VarValue(20.f), game::StatModType::Add));
  EXPECT_EQ(health->CurrHp(), 70);
}

// The hit takes all the hit points, yet there is no death, no event and no effect while the wish
// holds. The hit points alone therefore do not tell whether something is dead.
TEST_F(HealthTest, ALastWishPostponesTheDeathEntirely) {
  health->dieFx = fx;
  entity->wish = true;
  health->Hurt(150, nullptr, nullptr);
  EXPECT_LE(health->CurrHp(), 0);
  EXPECT_FALSE(health->IsDead());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(MiscSpawned(), 0u);
  entity->wish = false;
  // With the wish gone, a direct Die completes the death. The plain event comes before the B one.
  health->Die(nullptr, nullptr);
  EXPECT_TRUE(health->IsDead());
  EXPECT_EQ(events, (std::vector<std::string>{"onDeathEvent", "OnDeathEventB"}));
  EXPECT_EQ(MiscSpawned(), 1u);
}

TEST_F(HealthTest, DeathSpawnsItsEffectsAndDespawnsItsItems) {
  health->dieFx = fx;
  engine::GameObject* spawnA = e.CreateTemplate("SpawnA");
  engine::GameObject* spawnB = e.CreateTemplate("SpawnB");
  health->onDeathSpawn.BaseValue({spawnA, spawnB});
  // The item comes from the same pool that MiscSpawned counts. It goes back at the death, so the 3
  // objects counted below do not include it.
  engine::GameObject* item = e.pools().Get("Misc").Spawn(*fx);
  health->despawnItemsOnDeath.emplace_back(item);
  health->Die(nullptr, nullptr);
  EXPECT_FALSE(e.pools().Get("Misc").IsSpawned(*item));
  EXPECT_TRUE(health->despawnItemsOnDeath.empty());
  EXPECT_EQ(MiscSpawned(), 3u);  // the effect and the two spawns
  health->Die(nullptr, nullptr);  // a second death does nothing
  EXPECT_EQ(MiscSpawned(), 3u);
  // One event of each kind, both from the first death.
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(HealthTest, ReviveRefillsWithoutReportingAndWakesTheObject) {
  health->Hurt(100, nullptr, nullptr);
  ASSERT_TRUE(health->IsDead());
  go->SetActive(false);
  // Forgets the changes caused by the fatal hit, so that a report made by Revive would stand out.
  hpChanges.clear();
  health->Revive();
  EXPECT_FALSE(health->IsDead());
  EXPECT_FALSE(entity->IsDead());
  EXPECT_EQ(health->CurrHp(), 100);
  EXPECT_TRUE(hpChanges.empty());
  EXPECT_TRUE(go->activeSelf());
}

// Hurts a pooled object, sends it back and spawns it again, to show that the second life starts
// with full hit points and a new Born.
TEST_F(HealthTest, APooledEntityGoesThroughItsLifeAgain) {
  engine::GameObject* prefab = e.CreateTemplate("Enemy");
  auto* pe = prefab->AddComponent<RecordingEntity>();
  auto* ph = prefab->AddComponent<game::Health>();
  (void)pe;
  (void)ph;
  engine::Pool& pool = e.pools().Get("Misc");
  engine::GameObject* a = pool.Spawn(*prefab);
  auto* h = a->GetComponent<game::Health>();
  auto* owner = a->GetComponent<RecordingEntity>();
  // The template has no owner set, so the spawned copy is linked to its own entity here.
  h->OwnerEntity(owner);
  std::vector<std::string> seen;
  // Added after the first spawn, which is why the list starts with the despawn.
  h->OnSpawnEvent().Add([&] { seen.push_back("spawn"); });
  h->OnDespawnEvent().Add([&] { seen.push_back("despawn"); });
  h->Hurt(40, nullptr, nullptr);
  h->Despawn();
  EXPECT_FALSE(pool.IsSpawned(*a));
  engine::GameObject* b = pool.Spawn(*prefab);
  // Only if the pool returns the same object do the checks below show that its old state was
  // reset.
  ASSERT_EQ(b, a);
  EXPECT_EQ(h->CurrHp(), 100);
  EXPECT_FALSE(h->IsDead());
  EXPECT_EQ(seen, (std::vector<std::string>{"despawn", "spawn"}));
  EXPECT_EQ(owner->calls.back(), "Born");
}

// --- The player's hit points ---

struct PlayerHealthTest : RunFixture {
  std::vector<std::vector<int>> hpChanges;
  void SetUp() override {
    // The spawn is over before the recorder is attached, so its changes are not listed. The wave
    // statistics are shared by the whole program and could still hold another test's figures,
    // hence the reset.
    Steps(2);
    health->OnHpChange.Event.Add([this](const game::DynamicArgs& a) { hpChanges.push_back(Ints(a)); });
    game::WaveManager::ResetWaveStatistics();
  }
};

TEST_F(PlayerHealthTest, TheHurtLineNamesTheCauserOrTheShooterOfItsBulletAndTheLivingEnemies) {
  gm->testFlag = true;
  e.SetEditor(true);
  // The spawner supplies the list of living enemies that the line contains.
  e.CreateGameObject("Spawner")->AddComponent<game::EnemySpawner>();
  engine::GameObject* slime = e.CreateGameObject("Slime(Clone)");
  slime->AddComponent<RecordingEntity>();
  engine::GameObject* shot = e.CreateGameObject("Needle(Clone)");
  shot->SetActive(false);  // a bullet at rest: it only names its shooter
  shot->AddComponent<game::BulletController>()->Owner(slime->GetComponent<RecordingEntity>());
  engine::GameObject* spiker = e.CreateGameObject("Spiker(Clone)");
  Steps(1);
  // Taken once for all cases, which works because no step runs between here and the last of them.
  const std::string alive = game::EnemySpawner::Instance()->AliveEnemyLogStr();
  // An absent type means that PrintHurt gets no HurtInfo at all. The tail is what follows the time
  // and the enemy list: the causer's name, the side and the kind of damage.
  struct Case {
    engine::GameObject* causer;
    std::optional<game::DmgType> type;
    std::string tail;
  };
  // The side is 1 for the player, where the enemy target further up logged 2. The kind is 1 for
  // normal damage or no info, and 2 for a bump. Names appear without "(Clone)", and without a
  // causer the name stays empty.
  const std::vector<Case> cases = {
      {nullptr, std::nullopt, ",,1,1"},
      {spiker, game::DmgType::Bump, ",Spiker,1,2"},
      {spiker, game::DmgType::Normal, ",Spiker,1,1"},
      {shot, game::DmgType::Normal, ",Slime,1,1"},  // the bullet's shooter
      {shot, std::nullopt, ",Slime,1,1"},
      {shot, game::DmgType::Bump, ",Needle,1,2"},  // a bump names the bullet itself
  };
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", e.time().time);
  for (const Case& c : cases) {
    // A new capture for each case, so each sees only its own line.
    engine::LogCapture lines;
    game::HurtInfo info;
    if (c.type) info.dmgType = *c.type;
    health->PrintHurt(7, c.causer, c.type ? &info : nullptr);
    EXPECT_EQ(lines.Texts(LogLevel::Debug), (std::vector<std::string>{std::string("LogDmg,1,") + time + alive + c.tail}));
  }
}

// Setting 120 over 90 first books a heal of 30. The cap then sets 100 from within that change and
// books a hurt of 20. The inner change is therefore reported first, with 120 as its old value. The
// outer report follows with 90 as the old value, but already shows the capped 100.
TEST_F(PlayerHealthTest, SettingAboveTheMaximumCapsAndRaisesTheChangeTwice) {
  health->CurrHp(90);
  hpChanges.clear();
  game::WaveManager::ResetWaveStatistics();
  health->CurrHp(120);
  EXPECT_EQ(health->CurrHp(), 100);
  ASSERT_EQ(hpChanges.size(), 2u);
  EXPECT_EQ(hpChanges[0], (std::vector<int>{100, 100, 120}));
  EXPECT_EQ(hpChanges[1], (std::vector<int>{100, 100, 90}));
  EXPECT_EQ(game::WaveManager::WaveHeal(), 30);
  EXPECT_EQ(game::WaveManager::WaveHurt(), 20);
}

// Unlike setting the value directly, a modifier is clamped before it is booked: 90 + 30 stops at
// 100, which counts as a heal of 10 and no hurt.
TEST_F(PlayerHealthTest, AHealByModifierIsClampedAndBooksWhatItHealed) {
  health->CurrHp(90);
  game::WaveManager::ResetWaveStatistics();
  health->curHp.AddModifier(game::MakeStatModifier(game::VarValue(30.f), game::StatModType::Add));
  EXPECT_EQ(health->CurrHp(), 100);
  EXPECT_EQ(game::WaveManager::WaveHeal(), 10);
  EXPECT_EQ(game::WaveManager::WaveHurt(), 0);
}

// Only the 30 hit points that were there count as hurt, not the 50 of the hit.
TEST_F(PlayerHealthTest, FiftyOnThirtyBooksThirtyAndKills) {
  health->CurrHp(30);
  game::WaveManager::ResetWaveStatistics();
  health->Hurt(50, nullptr, nullptr);
  EXPECT_EQ(game::WaveManager::WaveHurt(), 30);
  EXPECT_TRUE(player->IsDead());
}

// The owner is looked at on each change. Going back to the player in the last case shows that the
// owners in between leave nothing behind.
TEST_F(PlayerHealthTest, OnlyHurtsWhileThePlayerOwnsTheHealthAreBooked) {
  engine::GameObject* other = e.CreateGameObject("Slime");
  auto* slime = other->AddComponent<RecordingEntity>();
  const struct {
    game::Entity* owner;
    int booked;
  } cases[] = {{player, 10}, {slime, 0}, {nullptr, 0}, {player, 10}};
  for (const auto& c : cases) {
    health->OwnerEntity(c.owner);
    // Refilled before the reset, so the heal is not booked and only the loss of 10 can count.
    health->CurrHp(100);
    game::WaveManager::ResetWaveStatistics();
    health->CurrHp(90);
    EXPECT_EQ(game::WaveManager::WaveHurt(), c.booked);
  }
}

TEST_F(PlayerHealthTest, AnEnemyDeathAndDespawnRaiseThePlayersEvents) {
  std::vector<std::string> seen;
  // The first argument is the Health of the enemy, and any_cast needs exactly that pointer type.
  player->OnEnemyDeath.Event.Add([&](const game::DynamicArgs& a) {
    seen.push_back("death " + std::any_cast<game::Health*>(a.at(0))->gameObject().name());
  });
  player->OnEnemyDespawn.Event.Add([&](const game::DynamicArgs& a) {
    seen.push_back("despawn " + std::any_cast<game::Health*>(a.at(0))->gameObject().name());
  });
  engine::GameObject* prefab = e.CreateTemplate("Slime");
  // The tag makes this an enemy for the player's events. The second half of the test leaves it
  // out, and the same kind of object then raises nothing, although it has an EnemyController.
  prefab->SetTag("Enemy");
  prefab->AddComponent<game::EnemyController>();
  prefab->AddComponent<game::Health>();
  engine::GameObject* enemy = e.pools().Get("Misc").Spawn(*prefab);
  auto* h = enemy->GetComponent<game::Health>();
  // Linked on the spawned copy, since each copy needs its own controller as the owner.
  h->OwnerEntity(enemy->GetComponent<game::EnemyController>());
  h->Die(nullptr, nullptr);
  h->Despawn();
  EXPECT_EQ(seen, (std::vector<std::string>{"death Slime(Clone)", "despawn Slime(Clone)"}));

  // Without the tag it is no enemy of the player's.
  seen.clear();
  engine::GameObject* untagged = e.CreateTemplate("Prop");
  untagged->AddComponent<game::EnemyController>();
  untagged->AddComponent<game::Health>();
  engine::GameObject* prop = e.pools().Get("Misc").Spawn(*untagged);
  auto* ph = prop->GetComponent<game::Health>();
  ph->OwnerEntity(prop->GetComponent<game::EnemyController>());
  ph->Die(nullptr, nullptr);
  EXPECT_TRUE(seen.empty());
}

// A value outside the enumeration is written as its number. A new HurtInfo starts as normal damage
// of 0 without a critical hit.
TEST(DmgTypeTest, NamesDoubleAsTexts) {
  EXPECT_EQ(game::DmgTypeName(game::DmgType::Normal), "Normal");
  EXPECT_EQ(game::DmgTypeName(game::DmgType::Wind), "Wind");
  EXPECT_EQ(game::DmgTypeName(game::DmgType::Other), "Other");
  EXPECT_EQ(game::DmgTypeName(static_cast<game::DmgType>(42)), "42");
  game::HurtInfo fresh;
  EXPECT_EQ(fresh.dmg, 0);
  EXPECT_EQ(fresh.dmgType, game::DmgType::Normal);
  EXPECT_FALSE(fresh.isCrit);
  EXPECT_EQ(fresh.amount, 0);
}

}  // namespace
}  // namespace combat_test
