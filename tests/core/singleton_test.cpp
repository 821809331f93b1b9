/*
 * Checks three singleton bases that differ in which instance wins and in whether a missing one is
 * made. With the scene kind the latest wins and a lookup never creates one; the persistent kind
 * keeps the first and outlives scene loads; the humble kind creates one on demand and lets the
 * newest replace it. Each test has an engine of its own, and losers disappear after a step.
 */
#include "core/singleton.h"

#include <gtest/gtest.h>

#include "run/game_manager.h"

namespace {

constexpr float kDt = 1.f / 60.f;

class TestSceneManager : public game::Singleton<TestSceneManager> {
 public:
  static TestSceneManager* Instance() { return _Instance(); }
};

class TestAppManager : public game::PersistentSingleton<TestAppManager> {
 public:
  static TestAppManager* Instance() { return _Instance(); }
  int work = 0;
  void Update() override { ++work; }
};

class TestHumble : public game::PersistentHumbleSingleton<TestHumble> {};

TEST(SingletonTest, SceneSingletonWithoutInstanceIsNoneAndNothingIsCreated) {
  engine::Engine e;
  EXPECT_EQ(TestSceneManager::Instance(), nullptr);
  EXPECT_EQ(game::GameManager::Instance(), nullptr);
  EXPECT_EQ(e.ObjectCount(), 0u);
}

TEST(SingletonTest, LatestSceneInstanceWinsAndADestroyedOneIsFoundAnew) {
  engine::Engine e;
  auto* first = e.CreateGameObject("A")->AddComponent<TestSceneManager>();
  auto* second = e.CreateGameObject("B")->AddComponent<TestSceneManager>();
  EXPECT_EQ(TestSceneManager::Instance(), second);
  e.Destroy(&second->gameObject());
  e.Step(kDt);
  // With B gone the lookup has to find A again instead of returning the destroyed instance.
  EXPECT_EQ(TestSceneManager::Instance(), first);
  e.LoadScene("Next");
  e.Step(kDt);
  EXPECT_EQ(TestSceneManager::Instance(), nullptr);
}

TEST(SingletonTest, PersistentFirstInstanceWinsAndSurvivesSceneLoads) {
  engine::Engine e;
  auto* first = e.CreateGameObject("App")->AddComponent<TestAppManager>();
  engine::GameObject* dupObject = e.CreateGameObject("App copy");
  dupObject->AddComponent<TestAppManager>();
  // A Ref turns false once its object is destroyed, where the raw pointer would dangle.
  engine::Ref<engine::GameObject> dup(dupObject);
  e.Step(kDt);
  EXPECT_FALSE(dup);  // the copy destroyed its own object
  EXPECT_EQ(TestAppManager::Instance(), first);
  e.LoadScene("Menu");
  e.Step(kDt);
  EXPECT_EQ(TestAppManager::Instance(), first);
  // Two steps were run, one before and one after the load, so a value above 1 needs the second
  // one.
  EXPECT_GT(first->work, 1);  // keeps working after the load
}

TEST(SingletonTest, HumbleSingletonIsCreatedWhenMissingAndNewestWins) {
  engine::Engine e;
  TestHumble* made = TestHumble::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(TestHumble::Instance(), made);
  e.Step(kDt);
  // Taken before the newer instance appears, to see the older object go.
  engine::Ref<engine::GameObject> old(&made->gameObject());
  e.CreateGameObject("Newer")->AddComponent<TestHumble>();
  e.Step(kDt);
  EXPECT_FALSE(old);
}

}  // namespace
