#pragma once
// The real player in a headless level, with weapon configurations and
// bullet templates made by the test, and a record of the weapons' shots.
#include <memory>
#include <string>
#include <vector>

#include "combat/bullet_config.h"
#include "combat/bullet_controller.h"
#include "combat/bullet_kinds.h"
#include "combat/counter_weapon.h"
#include "combat/weapon.h"
#include "combat/weapon_config.h"
#include "core/msg_type.h"
#include "tests/combat/run_fixture.h"

namespace combat_test {

struct WeaponShot {
  float amount;
  game::IWeapon* weapon;
  double time;
};

struct WeaponFixture : RunFixture {
  std::vector<std::unique_ptr<game::WeaponConfig>> configs;
  std::vector<std::unique_ptr<game::BulletConfig>> bulletConfigs;
  std::vector<WeaponShot> shots;
  std::vector<float> counterShots;
  engine::Subscription weaponSub = e.events().Subscribe<float, game::IWeapon*>(
      game::MsgType::PlayerWeaponAttack,
      [this](float amount, game::IWeapon* w) { shots.push_back({amount, w, e.time().time}); });
  engine::Subscription counterSub = e.events().Subscribe<float>(
      game::MsgType::PlayerCounterAttack, [this](float amount) { counterShots.push_back(amount); });

  // A bullet template firing one bullet per call, shootCd apart; a counter
  // bullet when counter is set. The cadence curve is flat.
  engine::GameObject* MakeBullet(const std::string& name, float shootCd, bool counter = false) {
    auto config = std::make_unique<game::BulletConfig>();
    config->SetName(name + "Config");
    config->type = counter ? game::EBulletType::Counter : game::EBulletType::Normal;
    config->shootCd = shootCd;
    config->startSpeed = 10;
    config->lifetime = 5;
    config->bulletStyle.arrange = game::BulletStyle::EArrange::Equal;
    engine::GameObject* t = e.CreateTemplate(name);
    game::BulletController* bullet = counter ? t->AddComponent<game::CounterBulletController>()
                                             : t->AddComponent<game::BulletController>();
    bullet->config = config.get();
    auto* col = t->AddComponent<engine::CircleCollider2D>();
    col->isTrigger = true;
    col->radius = 0.1f;
    bulletConfigs.push_back(std::move(config));
    return t;
  }

  game::WeaponConfig* MakeConfig(const std::string& name, const std::string& script, engine::GameObject* bulletObj,
                                 int apCost = 100, int triggerAp = 0) {
    auto config = std::make_unique<game::WeaponConfig>();
    config->SetName(name);
    config->weaponScript.scriptName = script;
    config->bulletObj = bulletObj;
    config->apCost = apCost;
    config->triggerAp = triggerAp;
    configs.push_back(std::move(config));
    return configs.back().get();
  }

  // Makes the weapon for the player, its end recorded in ended.
  std::unique_ptr<game::IWeapon> Make(game::WeaponConfig* config) {
    return game::MakeWeapon(config, player, [this](game::IWeapon* w) { ended.push_back(w); });
  }
  std::vector<game::IWeapon*> ended;

  void SetAp(int ap) { field->currAp.Value(ap); }
  int Ap() { return field->currAp.Value(); }
};

}  // namespace combat_test
