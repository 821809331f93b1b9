// The buff assets of the base package: each is made by its class name and
// applied in a small run; with its parameters gone it fails clearly and the
// run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "stats/buff_fixture.h"

namespace buff_test {
namespace {

// Every buff logic class the game defines but the clone buff.
const std::set<std::string> kLogicClasses = {
    "StatusMod",         "StatusModTimed",       "StatusModWithScale", "Heal",
    "HpDot",             "ApplyElectricEffect",  "ApplyWindEffect",    "InvincibleBuff",
    "OnDeathDivide",     "OnDeathShoot",         "OnEnemyDeathSpawn",  "OnEventSpawn",
    "OnBornSpawn",       "OnHpBlowup",           "OnHpHealMore",       "OnHpRage",
    "OnHpShoot",         "OnHpSpeedUp",          "OnHurtLockHp",       "OnAbsorbAirDrop",
    "OnAbsorbShoot",     "OnAbsorbShootDamager", "OnAbsorbEndCheckNum", "OnAttackApplyBuff",
    "OnAttackApplyShift", "OnAttackElectric",    "OnCounterDoSlash"};

struct CounterWeapon : game::IBuffCounterWeapon {
  std::string ConfigName() const override { return "W_Counter1"; }
};

struct BuffAssets : BuffFixture {
  game::PlayerController* player = nullptr;
  TestBullet* liveBullet = nullptr;
  engine::GameObject* enemyTemplate = nullptr;

  BuffAssets() {
    e.content().Mount(GAME_DATA_DIR "/base");
    EnemyRow(1, "Normal");
    player = MakePlayer();
    liveBullet = e.CreateGameObject("Shot")->AddComponent<TestBullet>();
    enemyTemplate = EnemyTemplate("Grunt", 100, 1);
    enemyTemplate->GetComponent<game::EnemyController>()->childPrefab = EnemyTemplate("Grunt Child", 20, 1);
  }

  static std::vector<std::string> Addresses() {
    std::vector<std::string> out;
    namespace fs = std::filesystem;
    for (auto& f : fs::directory_iterator(fs::path(GAME_DATA_DIR) / "base/Assets/Data/Buffs"))
      if (f.path().extension() == ".asset") out.push_back("Assets/Data/Buffs/" + f.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The errors that say a buff failed (templates the sample data leaves
  // empty are reported too, and are not failures of the buff).
  std::vector<std::string> Failures() const {
    std::vector<std::string> out;
    for (const std::string& text : Errors())
      for (const char* mark : {"failed", "is missing", "is not type of", "is not exist", "must be", "exception"})
        if (text.find(mark) != std::string::npos) {
          out.push_back(text);
          break;
        }
    return out;
  }

  // One life of an enemy born with the buff: hurt, healed, hurt, killed and
  // returned to its pool. True when the buff was attached at its birth.
  bool EnemyLife(game::EventBuff* buff) {
    // A template of its own: pooled copies keep the buff list they were made with.
    engine::GameObject* tmpl = EnemyTemplate("Grunt", 100, 1);
    auto* proto = tmpl->GetComponent<game::EnemyController>();
    proto->childPrefab = enemyTemplate->GetComponent<game::EnemyController>()->childPrefab;
    proto->buffList = {buff};
    auto* enemy = Spawn(tmpl, {0, 1, 0});
    game::BuffEvent* where = enemy->buffController->FindEvent(buff->eventName);
    const bool attached = where && where->Find(buff) != nullptr;
    game::Health* hp = enemy->GetHealth();
    Frames(1);
    hp->CurrHp(60);
    hp->CurrHp(80);
    hp->Hurt(30, nullptr, nullptr);
    Run(0.6f);
    hp->Hurt(1000, nullptr, nullptr);
    Run(0.5f);
    if (hp->isSpawned) hp->Despawn();
    return attached;
  }

  // The player's events, as the game raises them.
  void PlayerEvents() {
    auto* target = Spawn(enemyTemplate, {1, 2, 0});
    auto* other = Spawn(enemyTemplate, {2, 2, 0});
    (void)other;
    game::HurtInfo hit;
    hit.dmgSource = liveBullet;
    hit.dmg = 5;
    hit.amount = 1;
    Fire(*player, "OnHitTarget", {target->GetHealth(), hit});
    Fire(*player, "OnAbsorbBullet", {int32_t{250}, int32_t{250}});
    Run(0.2f);
    Fire(*player, "OnAbsorbBullet", {int32_t{-100}, int32_t{150}});
    Fire(*player, "OnAbsorbEnd", {int32_t{7}});
    CounterWeapon weapon;
    Fire(*player, "OnCounterAttack", {static_cast<game::IBuffCounterWeapon*>(&weapon)});
    target->GetHealth()->Die(nullptr, nullptr);  // the player's OnEnemyDeath
    Run(1);
  }

  // Applies a buff the way the game would, to the entity it is meant for.
  // False when it could not be attached.
  bool Apply(game::Buff* buff) {
    if (auto* status = dynamic_cast<game::StatusBuff*>(buff)) {
      auto* enemy = Spawn(enemyTemplate, {0, 0, 0});
      game::BuffController* to =
          enemy->buffController->FindStat(status->varName) ? enemy->buffController : player->buffController;
      to->AddBuff(status);
      const bool registered = to->FindStatusBuff(status) != nullptr;
      Run(3.5f);
      return registered;
    }
    auto* event = dynamic_cast<game::EventBuff*>(buff);
    if (!event) return false;
    auto* probe = Spawn(enemyTemplate, {9, 9, 0}, false);
    const bool onEnemy = probe->buffController->FindEvent(event->eventName) != nullptr;
    enemyPool->Despawn(probe->gameObject());
    // The revive's invincibility belongs to the player.
    if (onEnemy && event->script.scriptName != "InvincibleBuff") return EnemyLife(event);
    player->buffController->AddBuff(event);
    game::BuffEvent* where = player->buffController->FindEvent(event->eventName);
    const bool attached = where && where->Find(event) != nullptr;
    PlayerEvents();
    return attached;
  }
};

TEST_F(BuffAssets, EveryBuffAssetMakesItsLogicByNameAndTheyCoverEveryClass) {
  std::set<std::string> seen;
  for (const std::string& address : Addresses()) {
    SCOPED_TRACE(address);
    auto* buff = e.content().Load<game::Buff>(address);
    ASSERT_NE(buff, nullptr);
    if (auto* status = dynamic_cast<game::StatusBuff*>(buff)) {
      EXPECT_NE(engine::ClassRegistry::Cast<game::IStatusBuff>(status->script.CreateType()), nullptr);
      seen.insert(status->script.scriptName);
    } else if (auto* event = dynamic_cast<game::EventBuff*>(buff)) {
      EXPECT_NE(engine::ClassRegistry::Cast<game::IEventBuff>(event->script.CreateType()), nullptr);
      seen.insert(event->script.scriptName);
    } else {
      ADD_FAILURE() << "not a buff";
    }
  }
  for (const std::string& cls : kLogicClasses) EXPECT_TRUE(seen.count(cls)) << "no asset names " << cls;
}

TEST_F(BuffAssets, EveryBuffAssetIsAppliedInARunWithoutFailing) {
  for (const std::string& address : Addresses()) {
    SCOPED_TRACE(address);
    log.Clear();
    auto* buff = e.content().Load<game::Buff>(address);
    EXPECT_TRUE(Apply(buff));
    EXPECT_EQ(Failures(), std::vector<std::string>{});
  }
  EXPECT_GT(e.time().time, 10.f);
}

TEST_F(BuffAssets, ABuffWithoutItsParametersFailsClearlyAndTheRunGoesOn) {
  std::vector<std::unique_ptr<game::Buff>> broken;
  for (const std::string& address : Addresses()) {
    auto* buff = e.content().Load<game::Buff>(address);
    game::SerializedScript* script = nullptr;
    std::unique_ptr<game::Buff> copy;
    if (auto* status = dynamic_cast<game::StatusBuff*>(buff)) {
      auto c = std::make_unique<game::StatusBuff>();
      c->varName = status->varName;
      c->modType = status->modType;
      c->value = status->value;
      c->script = status->script;
      script = &c->script;
      copy = std::move(c);
    } else if (auto* event = dynamic_cast<game::EventBuff*>(buff)) {
      auto c = std::make_unique<game::EventBuff>();
      c->eventName = event->eventName;
      c->script = event->script;
      script = &c->script;
      copy = std::move(c);
    }
    ASSERT_NE(script, nullptr) << address;
    if (script->values.empty()) continue;  // nothing to lose
    script->values.clear();
    copy->SetName(address);
    SCOPED_TRACE(address);
    log.Clear();
    Apply(copy.get());
    bool named = false;
    for (const std::string& text : Errors())
      named = named || (text.find(script->scriptName + ": the parameter \"") != std::string::npos &&
                        text.find("\" is missing from the script slot") != std::string::npos);
    EXPECT_TRUE(named) << "no clear message";
    broken.push_back(std::move(copy));
  }
  EXPECT_GE(broken.size(), 20u);
  // The run goes on: a sound buff still works on a fresh enemy.
  log.Clear();
  auto* enemy = Spawn(enemyTemplate);
  enemy->buffController->AddBuff(e.content().Load<game::Buff>("Assets/Data/Buffs/AttackUp.asset"));
  EXPECT_EQ(enemy->baseDmg.Value(), 20);
  EXPECT_TRUE(Failures().empty());
}

}  // namespace
}  // namespace buff_test
