/*
 * Checks the chance rolls of Probability: CheckProb, which compares a random draw with an
 * accumulator, and CheckStatic, which only counts up to a thousand. Both keep one accumulator per
 * text key in the map that objProb() returns, and that map goes with the current engine. CheckProb
 * also takes its step from the chance table of the GameRes instance, so the fixture installs one
 * before each test and withdraws it afterwards. Tests either reseed the engine's generator until
 * the next draw suits them or compare whole runs with the expected pattern.
 */
#include "core/prd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_res.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace game {
namespace {

// A logic object whose text is its class name.
class TestShootLogic : public engine::Reflectable {
  ENGINE_CLASS(TestShootLogic, engine::Reflectable)
};
ENGINE_DEFINE_CLASS(TestShootLogic, "TestShootLogic") {}

// gtest builds a new fixture object for each test, so each one starts with its own engine and an
// empty accumulator map.
class ProbabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res_ = std::make_unique<GameRes>();
    // Maps a nominal chance in percent to the step per 1000 that CheckProb adds after a failure.
    // The 300 for 50 is picked for easy sums in the certainty test.
    res_->prd = {{10, 14.7f}, {50, 300.f}};
    GameRes::SetInstance(res_.get());
  }
  // The instance is a plain pointer into res_, so it is withdrawn before the fixture's members are
  // destroyed.
  void TearDown() override { GameRes::SetInstance(nullptr); }

  // The draw the next check will make, read from a copy of the generator.
  int NextDraw() {
    // Drawing from a copy leaves the engine's generator where it was, so the check that follows
    // gets this same number. The range must stay the one CheckProb uses, or the prediction no
    // longer holds.
    engine::Random copy = engine_.random();
    return copy.Range(0, Probability::MaxProbability);
  }
  // Reseeds until the next draw satisfies pred.
  template <class Pred>
  void SeedSoThatNextDraw(Pred pred) {
    // The search has no upper bound, so pred must accept some value that can be drawn. Nothing
    // else may draw between this call and the check under test.
    for (uint32_t seed = 1;; ++seed) {
      engine_.random().InitState(seed);
      if (pred(NextDraw())) return;
    }
  }

  static engine::EngineOptions Seeded() {
    engine::EngineOptions options;
    // A fixed seed makes the tests that count random successes give the same result on each run.
    options.randomSeed = 7;
    return options;
  }

  engine::Engine engine_{Seeded()};
  engine::LogCapture log_;  // after the engine: it captures the engine's log
  std::unique_ptr<GameRes> res_;
};

TEST_F(ProbabilityTest, FirstCheckSucceedsThenFailuresAddTheStep) {
  engine::GameObject* player = engine_.CreateGameObject("Player");
  // A key without an accumulator succeeds whatever the draw is, and the accumulator is then set to
  // one step.
  EXPECT_TRUE(Probability::CheckProb(10, ProbReason::Crit, player));
  EXPECT_FLOAT_EQ(Probability::objProb().at("Player_Crit_"), 14.7f);

  // Draws are whole numbers, so 15 or more fails against 14.7. The failure adds a step: 14.7 +
  // 14.7 = 29.4.
  SeedSoThatNextDraw([](int r) { return r > 14.7f; });
  EXPECT_FALSE(Probability::CheckProb(10, ProbReason::Crit, player));
  EXPECT_FLOAT_EQ(Probability::objProb().at("Player_Crit_"), 29.4f);

  // A draw at or below the accumulator succeeds and starts over at the step.
  SeedSoThatNextDraw([](int r) { return r <= 29.4f; });
  EXPECT_TRUE(Probability::CheckProb(10, ProbReason::Crit, player));
  EXPECT_FLOAT_EQ(Probability::objProb().at("Player_Crit_"), 14.7f);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Debug, "Player_Crit_"));
}

TEST_F(ProbabilityTest, AccumulatorMakesSuccessCertainOnceItReaches999) {
  // With a step of 300 the accumulator after a success goes 300, 600, 900,
  // 1200: the fourth check after a success cannot fail.
  engine::GameObject* owner = engine_.CreateGameObject("Boss");
  // The first check of the key succeeds and leaves 300, so each round below starts just after a
  // success.
  ASSERT_TRUE(Probability::CheckProb(50, ProbReason::EnemyEffect, owner));
  for (int round = 0; round < 200; ++round) {
    int failures = 0;
    while (!Probability::CheckProb(50, ProbReason::EnemyEffect, owner)) ++failures;
    // The checks at 300, 600 and 900 may fail; the one at 1200 is above the highest draw.
    ASSERT_LE(failures, 3);
  }
}

TEST_F(ProbabilityTest, StepOfTheTableGivesTheNominalShareOfSuccesses) {
  // A step of 14.7 per 1000 is the even form of a one-in-ten chance.
  engine::GameObject* owner = engine_.CreateGameObject("Player");
  int successes = 0;
  const int checks = 100000;
  for (int i = 0; i < checks; ++i) successes += Probability::CheckProb(10, ProbReason::Crit, owner) ? 1 : 0;
  // The tolerance allows 9500 to 10500 successes out of 100000. The first, guaranteed success is
  // too small a share to matter.
  EXPECT_NEAR(successes / double(checks), 0.10, 0.005);
}

TEST_F(ProbabilityTest, ChanceMissingFromTheTableFailsAndCreatesNoKey) {
  engine::GameObject* player = engine_.CreateGameObject("Player");
  EXPECT_FALSE(Probability::CheckProb(7, ProbReason::Crit, player));
  // Comparing the whole list also proves that exactly one error was logged.
  EXPECT_EQ(log_.Texts(engine::LogLevel::Error), std::vector<std::string>{"Wrong Prob DO NOT exist: 7"});
  // A failed lookup must leave no entry behind, because an existing entry would cost the key its
  // guaranteed first success.
  EXPECT_TRUE(Probability::objProb().empty());
}

TEST_F(ProbabilityTest, CheckWithoutLoadedResourcesFailsWithoutCrashing) {
  GameRes::SetInstance(nullptr);
  // The null owner is no cause of the failure; other tests pass one and succeed. Only the missing
  // instance makes this check fail.
  EXPECT_FALSE(Probability::CheckProb(10, ProbReason::Crit, nullptr));
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(Probability::objProb().empty());
  // Resources whose chance table did not load have an empty one.
  GameRes empty;
  GameRes::SetInstance(&empty);
  EXPECT_FALSE(Probability::CheckProb(10, ProbReason::Crit, nullptr));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Wrong Prob DO NOT exist: 10"));
  EXPECT_TRUE(Probability::objProb().empty());
}

TEST_F(ProbabilityTest, StaticCheckSucceedsEveryThousand) {
  std::vector<bool> got;
  for (int i = 0; i < 9; ++i) got.push_back(Probability::CheckStatic(250, ProbReason::EnemyShoot, nullptr, "3_2"));
  // The first check succeeds at 0. The next three reach 250, 500 and 750 and fail; the fifth
  // reaches 1000, succeeds and drops back to 0.
  EXPECT_EQ(got, (std::vector<bool>{true, false, false, false, true, false, false, false, true}));
  // The ninth check is again a success, so 1000 has just been taken off.
  EXPECT_FLOAT_EQ(Probability::objProb().at("null_EnemyShoot_3_2"), 0.f);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Debug, "null_EnemyShoot_3_2"));
}

TEST_F(ProbabilityTest, StaticCheckAmountsThatDoNotDivideTheScale) {
  struct Case {
    int prob;
    std::vector<bool> expected;
  };
  // The first check of a key succeeds even for 0 and for a negative amount. After that 0 stays at
  // 0 and -100 only moves further from 1000, so neither succeeds again.
  const Case cases[] = {
      {300, {true, false, false, false, true, false, false, true}},  // 0 300 600 900 1200→200 500 800 1100→100
      {1000, {true, true, true}},
      {2500, {true, true, true}},  // the surplus stays: 1500, 3000 ...
      {0, {true, false, false, false}},
      {-100, {true, false, false}},
  };
  for (const Case& c : cases) {
    // A caller text of its own gives each case its own key, for instance
    // "null_EnemyShoot_case300", so no case inherits another's accumulator.
    std::string caller = "case" + std::to_string(c.prob);
    std::vector<bool> got;
    for (size_t i = 0; i < c.expected.size(); ++i)
      got.push_back(Probability::CheckStatic(c.prob, ProbReason::EnemyShoot, nullptr, caller));
    EXPECT_EQ(got, c.expected) << c.prob;
  }
}

TEST_F(ProbabilityTest, KeysSeparateOwnerReasonAndCaller) {
  engine::GameObject* a = engine_.CreateGameObject("Enemy");
  engine::GameObject* sameName = engine_.CreateGameObject("Enemy");
  TestShootLogic logic;
  struct Case {
    engine::Ref<engine::GameObject> owner;
    ProbReason reason;
    std::string caller;
    std::string key;
  };
  const Case cases[] = {
      {a, ProbReason::BulletEffect, "", "Enemy_BulletEffect_"},
      {sameName, ProbReason::BulletEffect, "", "Enemy_BulletEffect_"},  // names, not objects
      {a, ProbReason::EnemyEffect, "", "Enemy_EnemyEffect_"},
      {a, ProbReason::BulletEffect, "Burn", "Enemy_BulletEffect_Burn"},
      {nullptr, ProbReason::None, "", "null_None_"},
      {nullptr, ProbReason::EnemyDeathSpawn, Probability::CallerText(&logic), "null_EnemyDeathSpawn_TestShootLogic"},
  };
  // The key text is owner name, reason name and caller joined by underscores. The last underscore
  // stays when the caller is empty, and a null owner is written as "null".
  for (const Case& c : cases) EXPECT_EQ(Probability::Key(c.reason, c.owner, c.caller), c.key);

  // One accumulator per key, shared by both checks.
  EXPECT_TRUE(Probability::CheckStatic(500, ProbReason::BulletEffect, a));
  // The second object shares the name and so the accumulator, which now stands at 500 and fails.
  // The later check through the first object brings it to 1000.
  EXPECT_FALSE(Probability::CheckStatic(500, ProbReason::BulletEffect, sameName));
  EXPECT_TRUE(Probability::CheckStatic(500, ProbReason::EnemyEffect, a));
  EXPECT_TRUE(Probability::CheckStatic(500, ProbReason::BulletEffect, a));
  // An object passed as caller enters the key through its class name.
  EXPECT_TRUE(Probability::CheckStatic(500, ProbReason::None, nullptr, &logic));
  EXPECT_EQ(Probability::objProb().count("null_None_TestShootLogic"), 1u);
  EXPECT_EQ(Probability::CallerText(nullptr), "");
}

TEST_F(ProbabilityTest, DestroyedOwnerCountsAsNoOwner) {
  engine::GameObject* enemy = engine_.CreateGameObject("Enemy");
  engine::Ref<engine::GameObject> held = enemy;
  EXPECT_TRUE(Probability::CheckStatic(500, ProbReason::EnemyEffect, held));
  engine_.Destroy(enemy);
  // The reference turns null only once the engine has stepped past the Destroy call.
  engine_.Step(1.f / 60);
  ASSERT_FALSE(held);
  EXPECT_EQ(Probability::Key(ProbReason::EnemyEffect, held, ""), "null_EnemyEffect_");
  // Success shows that a new key was used: the accumulator of "Enemy_EnemyEffect_" would have
  // reached only 500 and failed.
  EXPECT_TRUE(Probability::CheckStatic(500, ProbReason::EnemyEffect, held));
  EXPECT_EQ(Probability::objProb().count("null_EnemyEffect_"), 1u);
}

TEST_F(ProbabilityTest, AccumulatorsLastAsLongAsTheEngine) {
  engine::GameObject* player = engine_.CreateGameObject("Player");
  EXPECT_TRUE(Probability::CheckStatic(250, ProbReason::Crit, player));
  // A scene change keeps them.
  engine_.LoadScene("Next");
  engine_.Step(1.f / 60);
  engine::GameObject* again = engine_.CreateGameObject("Player");
  // A new object of the same name continues the old count, 0 + 250, and fails. A lost accumulator
  // would have given a first success.
  EXPECT_FALSE(Probability::CheckStatic(250, ProbReason::Crit, again));
  EXPECT_FLOAT_EQ(Probability::objProb().at("Player_Crit_"), 250.f);
  {
    // Another engine starts with none.
    engine::Engine other;
    EXPECT_TRUE(Probability::objProb().empty());
  }
  // Once the inner engine is gone, objProb() leads back to the first engine's map with its one
  // entry.
  EXPECT_EQ(Probability::objProb().size(), 1u);
}

TEST_F(ProbabilityTest, EachCheckReachesTheAccumulatorOfItsOwnKey) {
  engine::GameObject* player = engine_.CreateGameObject("Player");
  ASSERT_TRUE(Probability::CheckStatic(300, ProbReason::Crit, player));
  ASSERT_FALSE(Probability::CheckStatic(300, ProbReason::Crit, player));  // 300
  // Another part of the key, a renamed owner, or an accumulator the map's
  // holder removed: each is a key checked for the first time.
  EXPECT_TRUE(Probability::CheckStatic(300, ProbReason::Crit, player, "Gun"));
  // The key is built from the owner's current name, so renaming switches accumulators and the old
  // name finds its old count again.
  player->SetName("Hero");
  EXPECT_TRUE(Probability::CheckStatic(300, ProbReason::Crit, player));
  player->SetName("Player");
  EXPECT_FALSE(Probability::CheckStatic(300, ProbReason::Crit, player));  // 600
  EXPECT_FLOAT_EQ(Probability::objProb().at("Player_Crit_"), 600.f);
  // A check must look at the map as it is now. If it went on using a remembered entry, this erase
  // would leave it with a stale accumulator.
  Probability::objProb().erase("Player_Crit_");
  EXPECT_TRUE(Probability::CheckStatic(300, ProbReason::Crit, player));
  EXPECT_FALSE(Probability::CheckStatic(300, ProbReason::Crit, player));
  Probability::objProb()["Player_Crit_"] = 900;  // changed by its holder
  // 900 + 300 = 1200 succeeds, and 200 remains after 1000 is taken off.
  EXPECT_TRUE(Probability::CheckStatic(300, ProbReason::Crit, player));
  EXPECT_FLOAT_EQ(Probability::objProb().at("Player_Crit_"), 200.f);
  EXPECT_EQ(Probability::objProb().size(), 3u);
}

TEST_F(ProbabilityTest, SameSeedGivesTheSameSequence) {
  auto run = [this] {
    engine_.random().InitState(42);
    engine::GameObject* owner = engine_.CreateGameObject("Seeded");
    std::vector<bool> got;
    for (int i = 0; i < 64; ++i) got.push_back(Probability::CheckProb(10, ProbReason::Crit, owner));
    // Without this the second run would start from the first run's leftover accumulator instead of
    // a guaranteed success, and the sequences could differ.
    Probability::objProb().clear();
    return got;
  };
  EXPECT_EQ(run(), run());
}

TEST(ProbReasonTest, NamesAndNumbers) {
  const std::pair<ProbReason, const char*> cases[] = {
      {ProbReason::None, "None"},           {ProbReason::Crit, "Crit"},
      {ProbReason::BulletEffect, "BulletEffect"}, {ProbReason::EnemyEffect, "EnemyEffect"},
      {ProbReason::BulletSpawn, "BulletSpawn"},   {ProbReason::EffectResist, "EffectResist"},
      {ProbReason::EnemyDeathSpawn, "EnemyDeathSpawn"}, {ProbReason::EnemyShoot, "EnemyShoot"},
  };
  int number = 0;
  for (auto [reason, name] : cases) {
    // The rows must follow the enumerators' numeric order from 0, because the counter supplies the
    // expected number.
    EXPECT_EQ(static_cast<int>(reason), number++);
    EXPECT_EQ(ProbReasonName(reason), name);
  }
  // A value without an enumerator is written as its number.
  EXPECT_EQ(ProbReasonName(static_cast<ProbReason>(12)), "12");
}

}  // namespace
}  // namespace game
