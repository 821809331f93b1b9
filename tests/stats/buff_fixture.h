/*
 * Builds a small engine run for one test and gathers what buff scripts fire into one shared list.
 * The constructor sets up pools, resources and manager components. The helpers then make
 * templates, which Spawn and MakePlayer turn into live objects, while Status and Event build buff
 * assets that the fixture owns. Fired shots land in Shots(), a static list that outlives a test
 * and is emptied when the next fixture is built. Game time moves when Run, Frames or MakePlayer
 * step the engine, so a test has to step frames before it checks a timed effect.
 */
#pragma once
// A small run for the buff tests: the pools "Misc" and "Enemy", a game
// manager, level manager and enemy spawner, game resources with a chance
// table and enemy rows, enemies made from templates and spawned from their
// pool, and a player. Time runs in frames of 1/60 s.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "combat/game_layers.h"
#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "combat/run_fixture.h"
#include "core/entity_rows.h"
#include "core/file_utility.h"
#include "core/game_res.h"
#include "core/save_data.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/renderer.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"
#include "stats/buff_links.h"

namespace buff_test {

using game::EVariableType;
using game::StatModType;
using game::VarValue;

constexpr float kFrame = 1.f / 60.f;

// One designer parameter of a script slot.
struct Param {
  std::string name;
  EVariableType type;
  // Values travel as text, the form NamedVariable takes. An object cannot be written as text, so
  // it goes through link instead.
  std::string value;
  engine::Object* link = nullptr;
};
inline Param F(std::string name, float v) { return {std::move(name), EVariableType::Float, engine::FormatFloat(v)}; }
inline Param I(std::string name, int v) { return {std::move(name), EVariableType::Int, std::to_string(v)}; }
// The words are capitalised, "True" and "False", unlike what a C++ stream prints with boolalpha.
inline Param B(std::string name, bool v) { return {std::move(name), EVariableType::Bool, v ? "True" : "False"}; }
inline Param S(std::string name, std::string v) { return {std::move(name), EVariableType::String, std::move(v)}; }
// The caller writes the vector as text with brackets, such as "(0,-1,0)"; nothing here checks the
// form.
inline Param V3(std::string name, std::string v) { return {std::move(name), EVariableType::Vector3, std::move(v)}; }
inline Param V2(std::string name, std::string v) { return {std::move(name), EVariableType::Vector2, std::move(v)}; }
inline Param C(std::string name, std::string v) { return {std::move(name), EVariableType::Color, std::move(v)}; }
// The text stays empty and Fill copies the pointer to linkedObject. A null link is allowed and
// stands for an unset slot.
inline Param O(std::string name, engine::Object* link) { return {std::move(name), EVariableType::Object, "", link}; }

// Records what a bullet, damager or air drop template was asked to fire.
struct Shot {
  // One of "bullet", "damager:" plus the object's name, "follow" or "at", depending on which
  // recorder made the entry.
  std::string kind;
  engine::Vector3 at;
  engine::Vector3 direction;
  game::Entity* entity = nullptr;
  // The length of the target list; a null list and an empty one both read as 0.
  size_t targets = 0;
  // The pointers in a shot are borrowed, so they are good only while the objects they name still
  // live.
  engine::Transform* parent = nullptr;
  engine::Transform* follow = nullptr;
};
// An inline function shares its static with all the test files that include this header, so
// recorders and tests see the same list.
inline std::vector<Shot>& Shots() {
  static std::vector<Shot> shots;
  return shots;
}

// Stands in for a real bullet: it answers the two queries from plain fields and turns Shoot into a
// list entry.
class TestBullet : public game::RecyclableMainbody, public game::IBuffBullet {
  ENGINE_CLASS(TestBullet, game::RecyclableMainbody)
  bool normal = true;
  float shootCd = 0.3f;
  // A null point is recorded as the default vector rather than followed. The last argument is
  // ignored, and the null result tells the caller that no bullet object came of the call.
  game::RecyclableMainbody* Shoot(engine::Transform* point, engine::Vector3 direction, game::Entity* entity,
                                  const std::vector<game::Health*>* targetList, float) override {
    Shots().push_back({"bullet", point ? point->position() : engine::Vector3{}, direction, entity,
                       targetList ? targetList->size() : 0, nullptr, nullptr});
    return nullptr;
  }
  bool IsNormalBullet() const override { return normal; }
  float ShootCd() const override { return shootCd; }
};

// Puts its object's name into the kind, so a test with several damager templates can tell which
// one fired. The variables passed to Shoot are not recorded.
class TestDamager : public engine::Component, public game::IBuffDamager {
  ENGINE_CLASS(TestDamager, engine::Component)
  void Shoot(engine::Transform* point, game::Entity* entity, const game::VarDict*) override {
    Shots().push_back({"damager:" + gameObject().name(), point ? point->position() : engine::Vector3{}, {}, entity, 0,
                       nullptr, nullptr});
  }
};

// Keeps the two ways of dropping apart by kind. DropFollow reads the target's position at the
// moment of the call and so needs a non-null target; DropAt leaves follow null.
class TestAirDrop : public engine::Component, public game::IBuffAirDrop {
  ENGINE_CLASS(TestAirDrop, engine::Component)
  void DropFollow(engine::Transform* target, engine::Transform* parent, float, float) override {
    Shots().push_back({"follow", target->position(), {}, nullptr, 0, parent, target});
  }
  void DropAt(engine::Vector3 pos, engine::Transform* parent, float, float) override {
    Shots().push_back({"at", pos, {}, nullptr, 0, parent, nullptr});
  }
};

class TestSheep : public engine::Component, public game::IBuffSheep {
  ENGINE_CLASS(TestSheep, engine::Component)
  engine::Ref<game::Entity> sheepOwner;
  void SetSheepOwner(game::Entity* owner) override { sheepOwner = owner; }
};

// An enemy whose pushes and hurts are recorded.
class TestEnemy : public game::EnemyController {
  // Hurts still take effect through the base class, but pushes are only noted down, so a knockback
  // does not reach the base enemy's movement.
  ENGINE_CLASS(TestEnemy, game::EnemyController)
  std::vector<engine::Vector3> pushes;
  std::vector<std::pair<int, game::DmgType>> hurts;
  void Knockback(engine::Vector3 force) override { pushes.push_back(force); }
  // The base class runs first, so an entry appears after the damage has been dealt with. The
  // damage is stored as it was passed in, and a null info is stored as DmgType::Other.
  void Hurt(int32_t damage, engine::GameObject* causer, const game::HurtInfo* info) override {
    game::EnemyController::Hurt(damage, causer, info);
    hurts.emplace_back(damage, info ? info->dmgType : game::DmgType::Other);
  }
};

// Member order matters here: dir and the file configuration are initialised before the engine that
// is opened in that folder. Destruction goes the other way, so the buff assets and resources go
// before the engine.
struct BuffFixture : ::testing::Test {
  // Each test has its own data folder and save key, so it runs alone as it
  // runs among others.
  std::filesystem::path dir = combat_test::TestFolder("buffs");
  // Held as a member so that the call runs during initialisation, ahead of the engine below it.
  bool configured = game::FileUtility::Configure("0123456789abcdef0123456789ABCDEF", "fedcba9876543210");
  engine::Engine e{combat_test::InFolder(dir)};
  engine::LogCapture log;
  game::GameRes res;
  // Owns the buffs made by Status and Event. Growing the vector moves the unique pointers but not
  // the buffs, so raw pointers handed out earlier stay valid until the fixture ends.
  std::vector<std::unique_ptr<game::Buff>> assets;
  engine::Pool* misc = nullptr;
  engine::Pool* enemyPool = nullptr;
  game::GameManager* gm = nullptr;
  game::LevelManager* level = nullptr;
  game::EnemySpawner* spawner = nullptr;
  game::RuntimeData* runData = nullptr;

  BuffFixture() {
    Shots().clear();
    game::GameLayers::NameLayers();
    misc = &e.pools().Create("Misc");
    enemyPool = &e.pools().Create("Enemy");
    // Chances: the first check of a key always succeeds.
    res.prd = {{0, 0.f}, {1, 1.f}, {3, 1.f}, {34, 10.f}, {50, 20.f}, {100, 50.f}, {200, 100.f}, {1000, 1000.f}};
    // The global points at a member of this fixture. It is set before the managers are added, so
    // they can find the resources from their first moment.
    game::GameRes::SetInstance(&res);
    engine::GameObject* run = e.CreateGameObject("Run");
    gm = run->AddComponent<game::GameManager>();
    level = run->AddComponent<game::LevelManager>();
    spawner = run->AddComponent<game::EnemySpawner>();
    runData = run->AddComponent<game::RuntimeData>();
  }
  // The body runs while the members still live. It undoes the process-wide state, so the next test
  // does not inherit this one's resources, stores or configuration.
  ~BuffFixture() override {
    // What the log said, to read a failure by.
    if (HasFailure())
      for (const engine::LogLine& line : log.lines())
        if (line.level != engine::LogLevel::Debug) std::cerr << "  log: " << line.text << "\n";
    // Without this the global would dangle once res is destroyed.
    game::GameRes::SetInstance(nullptr);
    game::SaveData::ClearStores();
    game::FileUtility::ClearConfiguration();
    std::error_code ec;
    // The error_code overload reports a failed removal in ec, which is ignored, instead of
    // throwing a filesystem error out of a destructor.
    std::filesystem::remove_all(dir, ec);
  }

  void Run(float seconds) {
    // Rounds to the nearest whole frame: 0.2 s gives 12 + 0.5, cut to 12. Without the half, a
    // quotient a hair under 12 would lose a frame.
    const int frames = static_cast<int>(seconds / kFrame + 0.5f);
    for (int i = 0; i < frames; ++i) e.Step(kFrame);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Step(kFrame);
  }
  std::vector<std::string> Errors() const { return log.Texts(engine::LogLevel::Error); }

  // An enemy row of the game resources.
  void EnemyRow(int id, const std::string& type) {
    auto row = std::make_shared<game::EnemyData>();
    // The cells are typed text, as in a data table, so the id is turned into a string first.
    // Weight 1 and slow resistance 0 are the same for each row made here.
    std::vector<game::NamedVariable> cells{{"id", EVariableType::Int, std::to_string(id)},
                                           {"enemyType", EVariableType::String, type},
                                           {"weight", EVariableType::Float, "1"},
                                           {"slowResistance", EVariableType::Float, "0"}};
    row->Setup(&cells);
    res.Enemies.push_back(row);
  }

  // An enemy template: the enemy, its hit points and buff controller, a
  // "SpriteRoot" child with a sprite and a "ShootPoint" child.
  template <class E = game::EnemyController>
  engine::GameObject* EnemyTemplate(const std::string& name, int maxHp = 100, int id = 0) {
    engine::GameObject* t = e.CreateTemplate(name);
    t->SetTag("Enemy");
    auto* enemy = t->AddComponent<E>();
    enemy->entityId = id;
    auto* health = t->AddComponent<game::Health>();
    // Sets the base of the maximum only; a spawned enemy starts with its current hit points at
    // that maximum.
    health->maxHp.BaseValue(maxHp);
    t->AddComponent<game::BuffController>();
    engine::GameObject* root = e.CreateTemplate("SpriteRoot");
    root->transform().SetParent(&t->transform(), false);
    // This is the one renderer of the template, which the flash tests reach as rds[0].
    root->AddComponent<engine::SpriteRenderer>();
    engine::GameObject* shoot = e.CreateTemplate("ShootPoint");
    shoot->transform().SetParent(&t->transform(), false);
    shoot->transform().SetLocalPosition({0, -1, 0});
    return t;
  }
  // Takes the enemy from the "Enemy" pool, so one that was despawned can come back as the same
  // object. E has to be a component of the template, because the result of GetComponent is used
  // unchecked when listed is true.
  template <class E = game::EnemyController>
  E* Spawn(engine::GameObject* tmpl, engine::Vector3 at = {}, bool listed = true) {
    engine::GameObject* go = enemyPool->Spawn(*tmpl, at, engine::Quaternion::identity());
    auto* enemy = go->GetComponent<E>();
    if (listed) level->TryAddToHealthList(enemy->GetHealth());
    return enemy;
  }

  // The run's player: entity, hit points, buff controller, absorb field and
  // attack, made from a template and registered with the game manager.
  game::PlayerController* MakePlayer(float regenMulti = 1) {
    // A row is made only for a multiplier other than 1, and before the player exists, so that the
    // player's first frame can already read it.
    if (regenMulti != 1) {
      auto row = std::make_shared<game::CharacterData>();
      std::vector<game::NamedVariable> cells{{"regenMulti", EVariableType::Float, engine::FormatFloat(regenMulti)}};
      row->Setup(&cells);
      runData->characterData = row;
    }
    engine::GameObject* t = e.CreateTemplate("Player");
    t->AddComponent<game::PlayerController>();
    t->AddComponent<game::Health>();
    t->AddComponent<game::BuffController>();
    t->AddComponent<game::PlayerAttack>();
    auto* absorb = t->AddComponent<game::AbsorbBehaviour>();
    absorb->absorbCol = t->AddComponent<engine::PolygonCollider2D>();
    engine::GameObject* knight = e.CreateTemplate("Knight");
    knight->transform().SetParent(&t->transform(), false);
    engine::GameObject* go = e.Instantiate(*t, engine::Vector3{0, -3, 0}, engine::Quaternion::identity());
    auto* player = go->GetComponent<game::PlayerController>();
    // The link is looked up on the instance, not the template, so it names this player's own
    // child.
    player->knightTransform = go->transform().Find("Knight") ? &go->transform().Find("Knight")->gameObject() : nullptr;
    // Registered before the step below, so code that runs in that first frame finds the player.
    gm->Player = player;
    e.Step(kFrame);  // its first frame runs the spawn steps
    return player;
  }

  // Templates that fire into Shots().
  engine::GameObject* BulletTemplate(bool normal = true, float shootCd = 0.3f) {
    engine::GameObject* t = e.CreateTemplate("Bullet");
    auto* b = t->AddComponent<TestBullet>();
    b->normal = normal;
    b->shootCd = shootCd;
    return t;
  }
  template <class C>
  engine::GameObject* TemplateWith(const std::string& name) {
    engine::GameObject* t = e.CreateTemplate(name);
    t->AddComponent<C>();
    return t;
  }
  engine::GameObject* FxTemplate(const std::string& name) { return e.CreateTemplate(name); }

  // Appends to the slot in the order given and does not clear older values. The link is set
  // separately because the constructor is given only name, type and text.
  void Fill(game::SerializedScript& slot, const std::string& script, const std::vector<Param>& params) {
    slot.scriptName = script;
    for (const Param& p : params) {
      game::NamedVariable v(p.name, p.type, p.value);
      v.linkedObject = p.link;
      slot.values.push_back(v);
    }
  }
  // The general form, for values of any variable type. The result is borrowed from assets, and
  // buffs made without a name all share "TestStatus".
  game::StatusBuff* Status(const std::string& varName, StatModType type, EVariableType valueType,
                           const std::string& value, const std::string& script, const std::vector<Param>& params = {},
                           const std::string& name = "TestStatus") {
    auto b = std::make_unique<game::StatusBuff>();
    b->SetName(name);
    b->varName = varName;
    b->modType = type;
    b->value = game::TypedVariable(valueType, value);
    Fill(b->script, script, params);
    auto* raw = b.get();
    assets.push_back(std::move(b));
    return raw;
  }
  // Shorthand for a float value; the call picks this overload when its third argument is text and
  // not a variable type.
  game::StatusBuff* Status(const std::string& varName, StatModType type, const std::string& floatValue,
                           const std::string& script, const std::vector<Param>& params = {},
                           const std::string& name = "TestStatus") {
    return Status(varName, type, EVariableType::Float, floatValue, script, params, name);
  }
  game::EventBuff* Event(const std::string& eventName, const std::string& script, const std::vector<Param>& params = {},
                         const std::string& name = "TestEvent") {
    auto b = std::make_unique<game::EventBuff>();
    b->SetName(name);
    b->eventName = eventName;
    Fill(b->script, script, params);
    auto* raw = b.get();
    assets.push_back(std::move(b));
    return raw;
  }

  // Invokes the event directly, without the game action behind it. The entity must have a buff
  // controller that knows the event, as neither pointer is checked.
  static void Fire(game::Entity& entity, const char* eventName, game::DynamicArgs args = {}) {
    entity.buffController->FindEvent(eventName)->Invoke(args);
  }
  static size_t MiscSpawned(engine::Pool& pool) { return pool.SpawnedCount(); }
};

}  // namespace buff_test
