/*
 * Fires animation events by hand on a spawned enemy and checks what they do with the parameter
 * entry named "clip/event". Make builds a template, spawns it and points enemy, anim and events at
 * the live copy, so a test calls Make before it uses them. Shots are counted in a global by a
 * bullet controller that creates nothing, while the absorb and spawn tests read the enemy, its
 * animator and the scene.
 */
#include "enemies/animation_event_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/bullet_controller.h"
#include "tests/enemies/enemy_fixture.h"

namespace anim_events_test {

using buff_test::Param;
using game::AnimationEventScripts;

// Counts the patterns fired from it, straight down.
int gFired = 0;
class CountingBullet : public game::BulletController {
  ENGINE_CLASS(CountingBullet, game::BulletController)
  using game::BulletController::Shoot;
  BulletController* Shoot(engine::Transform*, engine::Vector3 direction, game::Entity*, const TargetList*,
                          float amount) override {
    EXPECT_EQ(direction, (engine::Vector3{0, -1, 0}));
    EXPECT_EQ(amount, 1.f);
    ++gFired;
    return nullptr;
  }
};
ENGINE_DEFINE_CLASS(CountingBullet, "AnimEventsTestCountingBullet") {}

struct AnimEventsTest : enemy_test::EnemyFixture {
  game::EnemyController* enemy = nullptr;
  engine::Animator* anim = nullptr;
  AnimationEventScripts* events = nullptr;

  // An enemy whose sprite root carries the animator (in state `clip`) and
  // the event scripts.
  void Make(const std::vector<std::pair<std::string, std::vector<Param>>>& entries, const std::string& clip) {
    engine::GameObject* tmpl = EnemyTemplate("Caster");
    engine::GameObject* root = &tmpl->transform().Find("SpriteRoot")->gameObject();
    root->AddComponent<engine::Animator>()->layers = {engine::AnimatorLayer{}};
    auto* scripts = root->AddComponent<AnimationEventScripts>();
    for (auto& [name, params] : entries) {
      AnimationEventScripts::Parameter p;
      p.parameterName = name;
      for (const Param& v : params) {
        game::NamedVariable nv(v.name, v.type, v.value);
        nv.linkedObject = v.link;
        p.vars.push_back(nv);
      }
      scripts->parameterList.push_back(std::move(p));
    }
    // The entries have to be on the template before this spawn. The pointers below are then taken
    // from the spawned copy, because the template's own components are not the ones the tests
    // drive.
    enemy = Spawn<game::EnemyController>(tmpl);
    engine::GameObject* live = &enemy->transform().Find("SpriteRoot")->gameObject();
    anim = live->GetComponent<engine::Animator>();
    events = live->GetComponent<AnimationEventScripts>();
    Frames(1);
    anim->Play(clip);
  }
};

TEST_F(AnimEventsTest, AnEventTakesTheEntryOfTheCurrentClipAndStopsAtTheFirstEmptySlot) {
  engine::GameObject* a = TemplateWith<CountingBullet>("BulletA");
  engine::GameObject* b = TemplateWith<CountingBullet>("BulletB");
  struct Row {
    const char* clip;
    size_t shots;
    bool warned;
  };
  const Row rows[] = {{"Attack", 2, false}, {"Idle", 1, false}, {"Walk", 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clip);
    // Attack has no prefab3, so reading stops there and prefab4 is not fired: two shots, not
    // three. Walk has no entry, which logs a warning but still counts as a known event, so Invoke
    // returns true.
    Make({{"Attack/Shoot", {buff_test::O("prefab1", a), buff_test::O("prefab2", b), buff_test::O("prefab4", a)}},
          {"Idle/Shoot", {buff_test::O("prefab1", b)}}},
         row.clip);
    gFired = 0;
    log.Clear();
    EXPECT_TRUE(events->Invoke("Shoot"));
    EXPECT_EQ(gFired, static_cast<int>(row.shots));
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "parameter not found"), row.warned);
    enemy->Despawn();
  }
  // False is the answer for an event name that is not known at all, unlike a known event without
  // an entry.
  EXPECT_FALSE(events->Invoke("Dance"));
}

TEST_F(AnimEventsTest, AnAbsorbOfZeroEndsAtOnceAndALongerOneAfterItsTime) {
  Make({{"Attack/Absorb", {buff_test::F("time", 0)}}}, "Attack");
  events->Absorb();
  EXPECT_FALSE(enemy->isAbsorbing());
  EXPECT_EQ(anim->TriggerCount("AbsorbEnd"), 1);
  enemy->Despawn();
  Make({{"Attack/Absorb", {buff_test::F("time", 0.5f)}}}, "Attack");
  events->Absorb();
  EXPECT_TRUE(enemy->isAbsorbing());
  Run(0.4f);
  EXPECT_TRUE(enemy->isAbsorbing());
  // 0.4 s and 0.2 s make 0.6 s, past the 0.5 s of the entry.
  Run(0.2f);
  EXPECT_FALSE(enemy->isAbsorbing());
  // anim comes from the second Make, so the first enemy's trigger is not part of this count.
  EXPECT_EQ(anim->TriggerCount("AbsorbEnd"), 1);
}

TEST_F(AnimEventsTest, ADetachedSpawnStaysWhereItStartedAsTheEnemyMovesOn) {
  engine::GameObject* fx = FxTemplate("Spark");
  Make({{"Attack/Spawn", {buff_test::O("fx", fx), buff_test::B("attached", false)}}}, "Attack");
  enemy->transform().SetPosition({1, 2, 0});
  events->Spawn();
  engine::GameObject* copy = e.Find("Spark(Clone)");
  if (!copy) copy = e.Find("Spark");
  ASSERT_NE(copy, nullptr);
  // If the copy hung under the event scripts' object, the move below would carry it along to x =
  // 4.
  EXPECT_NE(copy->transform().parent(), &events->transform());
  enemy->transform().SetPosition({4, 2, 0});
  EXPECT_EQ(copy->transform().position(), (engine::Vector3{1, 2, 0}));
}

}  // namespace anim_events_test
