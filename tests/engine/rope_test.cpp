// The rope of bones: the chain it finds, the bone lengths it keeps while the
// root moves, the lag and the return to rest, pauses, and the reset when a
// pooled copy comes back.
#include "engine/rope.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

using engine::GameObject;
using engine::Vector3;

constexpr float kDt = 1.f / 60.f;

struct RopeTest : ::testing::Test {
  engine::Engine e;
  GameObject* holder = e.CreateGameObject("Holder");
  std::vector<GameObject*> bones;
  engine::BonePhysics* rope = nullptr;

  // A chain of n bones, step apart (one unit up by default), under the holder.
  void Build(int n, float elasticity = 0.1f, float damping = 0.1f, Vector3 step = {0, 1, 0}) {
    engine::Transform* parent = &holder->transform();
    for (int i = 0; i < n; ++i) {
      GameObject* bone = e.CreateGameObject("Bone" + std::to_string(i), parent);
      // Each bone hangs from the one before, so the offsets add up: with the default step the tip
      // of 4 bones rests at y = 3.
      bone->transform().SetLocalPosition(i == 0 ? Vector3{0, 0, 0} : step);
      bones.push_back(bone);
      parent = &bone->transform();
    }
    // The rope sits on the holder, above the chain; its fields are filled in after it is added and
    // before the first Step. n must be at least 1 for bones[0].
    rope = holder->AddComponent<engine::BonePhysics>();
    rope->root = bones[0];
    rope->elasticity = elasticity;
    rope->damping = damping;
  }
  Vector3 At(int i) const { return bones[static_cast<size_t>(i)]->transform().position(); }
  // Expects a distance of 1, so it holds only for chains built with a step of length 1.
  void ExpectLengthsKept() const {
    for (size_t i = 1; i < bones.size(); ++i)
      EXPECT_NEAR(Vector3::Distance(At(static_cast<int>(i)), At(static_cast<int>(i) - 1)), 1, 1e-4f) << i;
  }
};

TEST_F(RopeTest, TheChainIsTheRootAndEachFirstChild) {
  Build(4);
  // Made after Bone2, so it comes second under Bone1 and the chain must pass it by.
  e.CreateGameObject("SecondChild", &bones[1]->transform());
  e.Step(kDt);
  const std::vector<engine::Transform*>& chain = rope->Bones();
  ASSERT_EQ(chain.size(), 4u);
  for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(chain[i], &bones[i]->transform());
}

TEST_F(RopeTest, TheTipLagsBehindAMoveKeepsItsLengthsAndSettlesBackToRest) {
  Build(4);
  e.Step(kDt);
  EXPECT_NEAR(At(3).y, 3, 1e-5f);
  holder->transform().SetPosition({2, 0, 0});
  e.Step(kDt);
  EXPECT_NEAR(At(0).x, 2, 1e-6f) << "the root goes where its parent puts it";
  EXPECT_LT(At(3).x, 1.5f) << "the tip lags behind";
  ExpectLengthsKept();
  for (int i = 0; i < 600; ++i) e.Step(kDt);
  ExpectLengthsKept();
  EXPECT_NEAR(At(3).x, 2, 1e-2f);
  EXPECT_NEAR(At(3).y, 3, 1e-2f);
}

TEST_F(RopeTest, GravityHangsTheChainWhenNothingHoldsItUp) {
  // Elasticity 0 takes away the pull back to the rest pose, which lies along x. Two lengths of 1
  // then hang straight down, with the tip at y = -2.
  Build(3, 0, 0.2f, {1, 0, 0});
  rope->gravity = {0, -10, 0};
  for (int i = 0; i < 900; ++i) e.Step(kDt);
  ExpectLengthsKept();
  EXPECT_NEAR(At(2).x, 0, 0.05f);
  EXPECT_NEAR(At(2).y, -2, 0.01f);
}

TEST_F(RopeTest, APauseChangesNothingAndEnablingPutsTheChainBackAtRest) {
  Build(3);
  e.Step(kDt);
  holder->transform().SetPosition({3, 0, 0});
  e.Step(kDt);
  // The tip still lags here, so it would move on if the pause let any time through.
  const Vector3 tip = At(2);
  e.time().timeScale = 0;
  for (int i = 0; i < 10; ++i) e.Step(kDt);
  EXPECT_EQ(At(2), tip);
  e.time().timeScale = 1;
  // No Step follows: enabling alone moves the tip to rest, at the holder's x of 3 and two bones
  // up.
  rope->SetEnabled(false);
  rope->SetEnabled(true);
  EXPECT_NEAR(At(2).x, 3, 1e-5f);
  EXPECT_NEAR(At(2).y, 2, 1e-5f);
}

TEST_F(RopeTest, AChainOfOneBoneOnlyFollowsItsParent) {
  Build(1);
  holder->transform().SetPosition({1, 1, 0});
  e.Step(kDt);
  EXPECT_EQ(rope->Bones().size(), 1u);
  EXPECT_EQ(At(0), (Vector3{1, 1, 0}));
}

}  // namespace
