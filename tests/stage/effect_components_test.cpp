/*
 * Steps small scenes through the engine by hand and checks what the stage's effect components do
 * to transforms, colours, materials and object lifetimes. The fixture supplies the engine and two
 * helpers: one wakes an object only after its component's fields are set, the other advances a
 * number of frames. Expected values follow from the fixed step length, so a changed step means
 * working out the frame counts and positions again. Several tests also switch a component off,
 * because putting back what was recorded on waking is part of its contract.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "run/game_manager.h"
#include "stage/auto_despawn.h"
#include "stage/auto_misc.h"
#include "stage/auto_motion.h"
#include "stage/auto_tweens.h"
#include "stage/bg_ctrl.h"
#include "stage/facing.h"
#include "stage/holders.h"
#include "stage/trails.h"

namespace {

using engine::Color;
using engine::Vector3;

// A power of two, so sums of steps are exact in binary and many results can be compared without a
// tolerance. Four frames make one second.
constexpr float kDt = 0.25f;

// Google Test builds a new fixture for each test, so no object or manager carries over from one
// test to the next.
struct EffectTest : ::testing::Test {
  engine::Engine e;
  engine::LogCapture log;
  void Steps(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) e.Step(dt);
  }
  // An object whose component fields are set before it wakes, as a
  // template's are.
  template <class T, class F>
  T* Make(const char* name, F setUp) {
    engine::GameObject* go = e.CreateGameObject(name);
    // Must come before AddComponent: on an active object the component would wake there, with its
    // default fields.
    go->SetActive(false);
    T* c = go->AddComponent<T>();
    setUp(*c);
    go->SetActive(true);
    return c;
  }
};

TEST_F(EffectTest, AutoDespawnKeepsItsTime) {
  // 1 s is used up on the 4th step (4 × 0.25). 0.6 s is first passed on the 3rd, at 0.75. Zero and
  // negative times mean no despawn at all, which shows as the loop running to its cap of 20
  // frames.
  const struct {
    float despawnTime;
    int framesAlive;  // -1: never despawns
  } rows[] = {{1, 4}, {0.6f, 3}, {0, -1}, {-1, -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.despawnTime);
    auto* d = Make<game::AutoDespawn>("fx", [&](game::AutoDespawn& c) { c.despawnTime = row.despawnTime; });
    // Taken before the first step, because the raw pointer d dangles once the object is destroyed,
    // while the Ref then turns false and can still be tested.
    engine::Ref<engine::GameObject> go(&d->gameObject());
    int frames = 0;
    while (go && frames < 20) Steps(1), ++frames;
    EXPECT_EQ(go ? -1 : frames, row.framesAlive);
  }
}

TEST_F(EffectTest, AutoEnablerWaitsItsDelayOrEnablesAtOnce) {
  auto* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  (void)gm;
  // Equal ends pin the random delay to 0.5, so the third row must behave like the second. A delay
  // of 0.5 takes 3 steps of 0.25, not 2.
  const struct {
    float delay, min, max;
    int framesUntilEnabled;
  } rows[] = {{0, 0, 0, 0}, {0.5f, 0, 0, 3}, {0, 0.5f, 0.5f, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.delay);
    engine::GameObject* go = e.CreateGameObject("enemy");
    auto* anim = go->AddComponent<engine::Animator>();
    anim->SetEnabled(false);
    // Built by hand instead of with Make, since the Animator has to be on the object and assigned
    // as target before the component wakes.
    go->SetActive(false);
    auto* en = go->AddComponent<game::AutoEnabler>();
    en->target = anim;
    en->delay = row.delay;
    en->randDelayMin = row.min;
    en->randDelayMax = row.max;
    go->SetActive(true);
    int frames = 0;
    // Without a delay the target is enabled during the first step. The counting loop below would
    // report that as 1 frame, so this row is checked apart.
    if (row.framesUntilEnabled == 0) {
      Steps(1);  // its start step
      EXPECT_TRUE(anim->enabled());
      continue;
    }
    while (!anim->enabled() && frames < 20) Steps(1), ++frames;
    EXPECT_EQ(frames, row.framesUntilEnabled);
  }
}

TEST_F(EffectTest, AutoFlipTurnsOnceTheMovementAddsUpPastATenth) {
  auto* flip = Make<game::AutoFlip>("sheep", [](game::AutoFlip& c) { c.isDefaultFacingRight = true; });
  engine::Transform& t = flip->transform();
  // Mirrored at the start: a sprite that faces right by default now looks left, so movement
  // towards +x has to bring scale x to 1.
  t.SetLocalScale({-1, 1, 1});
  std::vector<float> scales;
  for (int i = 0; i < 5; ++i) {
    // The scale is read before the object moves on, so frame n has seen (n − 1) × 0.04 of travel.
    // The turn therefore appears in the fourth entry, at 0.12.
    Steps(1);
    scales.push_back(t.localScale().x);
    t.SetPosition(t.position() + Vector3{0.04f, 0, 0});
  }
  // Frame 1 records; 0.04 and 0.08 are not past 0.1; 0.12 is.
  EXPECT_EQ(scales, (std::vector<float>{-1, -1, -1, 1, 1}));
}

TEST_F(EffectTest, AutoMoveLoopRunsItsLegsAtSpeed) {
  engine::GameObject* a = e.CreateGameObject("A");
  engine::GameObject* b = e.CreateGameObject("B");
  engine::GameObject* c = e.CreateGameObject("C");
  a->transform().SetPosition({0, 0, 0});
  b->transform().SetPosition({2, 0, 0});
  c->transform().SetPosition({2, 0, 0});  // a leg of no length
  engine::GameObject* mover = e.CreateGameObject("mover");
  auto* loop = Make<game::AutoMoveLoop>("loop", [&](game::AutoMoveLoop& m) {
    m.target = mover;
    m.path = {a, b, c};
    // 2 units a second is 0.5 a step, so each leg of length 2 takes four steps.
    m.speed = 2;
  });
  // The second 2 in the expected list is the step spent on the empty leg. After eight steps the
  // mover is still half a unit short of A.
  std::vector<float> xs;
  for (int i = 0; i < 8; ++i) Steps(1), xs.push_back(mover->transform().position().x);
  // A → B in 1 s, B → C at once, C → A in 1 s.
  EXPECT_EQ(xs, (std::vector<float>{0.5f, 1, 1.5f, 2, 2, 1.5f, 1, 0.5f}));
  // Dividing by the empty leg's length or duration would give NaN here.
  EXPECT_FALSE(std::isnan(mover->transform().position().x));
  (void)loop;
}

TEST_F(EffectTest, AutoFlashColorHoldsEachColourForItsTime) {
  engine::GameObject* go = e.CreateGameObject("boss");
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  // The colour the component returns to, so it has to be on the renderer before activation, which
  // turns the sprite red without waiting for a step.
  sr->color = {0.2f, 0.2f, 0.2f, 1};
  go->SetActive(false);
  auto* flash = go->AddComponent<game::AutoFlashColor>();
  flash->toColor = Color::red();
  flash->toColorStayTime = 0.4f;
  flash->defaultColorStayTime = 0.6f;
  go->SetActive(true);
  EXPECT_EQ(sr->color, Color::red());
  std::vector<bool> red;
  for (int i = 0; i < 6; ++i) Steps(1), red.push_back(sr->color == Color::red());
  // 0.25, 0.5 (> 0.4: back) | 0.25, 0.5, 0.75 (> 0.6: red) | 0.25
  EXPECT_EQ(red, (std::vector<bool>{true, false, false, false, true, true}));
  // Switched off during a red phase, so the old colour has to come back through disabling and not
  // through the normal cycle.
  flash->SetEnabled(false);
  EXPECT_FLOAT_EQ(sr->color.r, 0.2f);
}

TEST_F(EffectTest, AutoPauseTimeUnpausesOnDisableAndAgainOnDestroy) {
  auto* gm = e.CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  auto* pause = Make<game::AutoPauseTime>("panel", [](game::AutoPauseTime&) {});
  // No step has run yet: waking the panel is enough to pause.
  EXPECT_TRUE(gm->Paused);
  e.Destroy(&pause->gameObject());
  Steps(1);
  EXPECT_FALSE(gm->Paused);
}

TEST_F(EffectTest, AutoTweensRestoreWhatTheyRecorded) {
  auto* move = Make<game::AutoMoveX>("cloud", [](game::AutoMoveX& m) {
    m.toX = 2;
    m.time = 1;
  });
  // Make has already enabled the tween at x 0. It is switched off before the object is placed
  // because disabling writes the recorded x back, which would undo a position set while it was on.
  move->SetEnabled(false);
  move->transform().SetLocalPosition({1, 0, 0});
  move->SetEnabled(true);  // records x 1
  Steps(2);
  EXPECT_NEAR(move->transform().localPosition().x, 2, 1e-4f);
  move->SetEnabled(false);
  EXPECT_FLOAT_EQ(move->transform().localPosition().x, 1);

  auto* scale = Make<game::AutoScale>("pulse", [](game::AutoScale& s) {
    s.toScale = {2, 2, 2};
    s.time = 1;
    // Linear makes the halfway value easy to work out: after 0.5 s of 1 s the scale is 1 + (2 − 1)
    // × 0.5 = 1.5.
    s.ease = engine::Ease::Linear;
  });
  Steps(2);
  EXPECT_NEAR(scale->transform().localScale().x, 1.5f, 1e-4f);
  scale->SetEnabled(false);
  EXPECT_FLOAT_EQ(scale->transform().localScale().x, 1);

  engine::GameObject* go = e.CreateGameObject("glow");
  auto* sr = go->AddComponent<engine::SpriteRenderer>();
  sr->color = {0, 0, 1, 1};
  go->SetActive(false);
  auto* color = go->AddComponent<game::AutoColor>();
  color->sr = sr;
  color->to = Color::white();
  color->time = 1;
  color->ease = engine::Ease::Linear;
  go->SetActive(true);
  Steps(2);
  // Red goes from 0 towards 1 and is halfway after two steps. Blue is 1 at both ends and would
  // show no progress.
  EXPECT_NEAR(sr->color.r, 0.5f, 1e-4f);
  color->SetEnabled(false);
  EXPECT_EQ(sr->color, (Color{0, 0, 1, 1}));
}

TEST_F(EffectTest, FacingComponentsTurnTheirAxes) {
  // The rotations themselves: forward onto the direction, up onto the movement.
  for (Vector3 d : {Vector3{0, 0, 1}, Vector3{1, 2, 3}, Vector3{0, -1, 0.001f}, Vector3{-1, 0, -1}}) {
    // A rotation is judged by where it takes the axis, which must be the unit direction even for
    // unnormalised input such as (1, 2, 3). The direction (0, −1, 0.001) is the hard case: it is
    // almost parallel to the up axis, where a cross product with up nearly vanishes, and almost
    // opposite to it for the second function.
    const Vector3 f = game::LookRotation(d) * Vector3{0, 0, 1};
    const Vector3 n = d.normalized();
    EXPECT_NEAR(f.x, n.x, 1e-4f);
    EXPECT_NEAR(f.y, n.y, 1e-4f);
    EXPECT_NEAR(f.z, n.z, 1e-4f);
    const Vector3 u = game::FromToRotation({0, 1, 0}, d) * Vector3{0, 1, 0};
    EXPECT_NEAR(u.x, n.x, 1e-4f);
    EXPECT_NEAR(u.y, n.y, 1e-4f);
    EXPECT_NEAR(u.z, n.z, 1e-4f);
  }
  auto* dir = Make<game::AutoDirection>("arrow", [](game::AutoDirection&) {});
  // Gives the component a first position to compare with. The move to (1, 0, 0) then turns its up
  // axis onto +x.
  Steps(1);
  dir->transform().SetPosition({1, 0, 0});
  Steps(1);
  const Vector3 up = dir->transform().up();
  EXPECT_NEAR(up.x, 1, 1e-4f);
  Steps(1);  // standing still changes nothing
  EXPECT_NEAR(dir->transform().up().x, 1, 1e-4f);
}

TEST_F(EffectTest, TrailCollidersSpreadEvenlyAndFollowTheTrail) {
  using game::TrailColliderController;
  // The rows fit i × (n − 1) / (m − 1), rounded to the nearest point: 10 × 38 / 19 = 20, 1 × 3 / 2
  // = 1.5 gives 2, and 1 × 5 / 4 = 1.25 gives 1. With a single collider the divisor would be 0,
  // and the answer has to be point 0.
  const struct {
    int i, n, m, point;
  } rows[] = {{10, 39, 20, 20}, {0, 39, 20, 0}, {19, 39, 20, 38}, {1, 4, 3, 2}, {0, 5, 1, 0}, {1, 6, 5, 1}};
  for (const auto& r : rows) EXPECT_EQ(TrailColliderController::PointIndexOf(r.i, r.n, r.m), r.point) << r.i;

  engine::GameObject* go = e.CreateGameObject("whip");
  auto* trail = go->AddComponent<engine::TrailRenderer>();
  auto* ctrl = go->AddComponent<TrailColliderController>();
  ctrl->colliderNum = 3;
  ctrl->InitColliderList();
  ASSERT_EQ(ctrl->colliderList.size(), 3u);
  EXPECT_TRUE(ctrl->colliderList[0]->isTrigger);
  Steps(1);
  trail->Clear();
  Steps(1);  // the trail records after the late update: none yet seen this frame
  for (auto& c : ctrl->colliderList) EXPECT_FALSE(c->enabled());
  // The step has recorded a point of its own, so the trail is emptied before five known points go
  // in. CheckColliders is then called directly, since another step could add more. Three colliders
  // on five points sit on points 0, 2 and 4.
  trail->Clear();
  for (int i = 0; i < 5; ++i) trail->AddPosition({static_cast<float>(i), 0, 0});
  ctrl->CheckColliders();
  for (auto& c : ctrl->colliderList) EXPECT_TRUE(c->enabled());
  EXPECT_FLOAT_EQ(ctrl->colliderList[1]->transform().position().x, 2);
  EXPECT_FLOAT_EQ(ctrl->colliderList[2]->transform().position().x, 4);
}

TEST_F(EffectTest, ATrailEffectLingersAfterItsTargetGoes) {
  engine::GameObject* target = e.CreateGameObject("bullet");
  target->transform().SetPosition({3, 1, 0});
  auto* fx = Make<game::TrailFollowTransform>("trail", [](game::TrailFollowTransform& t) { t.delayDespawnTime = 0.5f; });
  engine::Ref<engine::GameObject> fxObject(&fx->gameObject());
  Steps(1);  // placed in the scene: its spawn steps run at start
  fx->Init(target);
  Steps(1);
  EXPECT_FLOAT_EQ(fx->transform().position().x, 3);
  // Deactivating the target is enough for it to count as gone; it need not be destroyed.
  target->SetActive(false);
  Steps(1);  // lets go, 0.25 left
  EXPECT_TRUE(fxObject);
  // One step brings the remaining 0.25 to 0. The second keeps the check independent of whether
  // reaching zero or passing it ends the effect.
  Steps(2);
  EXPECT_FALSE(fxObject);
}

TEST_F(EffectTest, MoversKeepToTheirPlanes) {
  auto* item = Make<game::MoveItem>("coin", [](game::MoveItem& m) { m.m_Speed = {4, -2}; });
  // Off the plane on purpose: the step must bring z to 0 as well as add speed × 0.25 = (1, −0.5).
  item->transform().SetPosition({0, 0, 5});
  Steps(1);
  EXPECT_EQ(item->transform().position(), (Vector3{1, -0.5f, 0}));
}

TEST_F(EffectTest, HoldersKeepTheirValuesAgainstTheirParents) {
  engine::GameObject* parent = e.CreateGameObject("mirror");
  parent->transform().SetLocalScale({-2, 1, 1});
  engine::GameObject* child = e.CreateGameObject("label", &parent->transform());
  child->transform().SetLocalScale({0.5f, 1, 1});
  child->SetActive(false);
  auto* scale = child->AddComponent<game::ScaleStay>();
  child->SetActive(true);  // records world scale (−1, 1, 1) as magnitudes
  // For a world x of +1 under a parent of −2, the child's local x has to become −0.5, so a
  // mirrored parent does not mirror the label.
  Steps(1);
  EXPECT_FLOAT_EQ(child->transform().lossyScale().x, 1);
  (void)scale;

  // Only y stays held, so −3 replaces 2 while neither 9 may show up in the result.
  auto* stay = Make<game::PositionStay>("shadow", [](game::PositionStay& p) {
    p.useX = p.useZ = false;
    p.pos = {9, -3, 9};
  });
  stay->transform().SetPosition({1, 2, 3});
  Steps(1);
  EXPECT_EQ(stay->transform().position(), (Vector3{1, -3, 3}));
}

TEST_F(EffectTest, FaceToCameraSectionsGroupsByDepth) {
  auto* sections = Make<game::FaceToCameraSections>("trees", [&](game::FaceToCameraSections& f) {
    for (int i = 0; i < 25; ++i) {
      engine::GameObject* tree = e.CreateGameObject("tree");
      // Added from far to near, z 25 down to 1, so the list is in exactly the wrong order until it
      // is sorted.
      tree->transform().SetPosition({0, 1, static_cast<float>(25 - i)});
      f.allFaceToCameraObjs.emplace_back(tree);
    }
  });
  sections->SortFaceToCameraList();
  EXPECT_FLOAT_EQ(sections->allFaceToCameraObjs.front()->transform().position().z, 1);
  // 25 objects in 10 sections give 25 / 10 = 2 each, and the last section takes what is left: 25 −
  // 9 × 2 = 7.
  sections->BuildGroups();
  std::vector<size_t> sizes;
  for (auto& g : sections->faceToCamGroups) sizes.push_back(g.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 2, 2, 2, 2, 2, 2, 2, 7}));
  // Zero sections must not lead to a division by zero, and the groups of the earlier build must go
  // too.
  sections->numOfSections = 0;
  sections->BuildGroups();
  EXPECT_TRUE(sections->faceToCamGroups.empty());
}

TEST_F(EffectTest, AFlagAtRestStopsStretchingButKeepsWaving) {
  engine::GameObject* go = e.CreateGameObject("flag");
  go->AddComponent<engine::SpriteRenderer>();
  go->SetActive(false);
  auto* flag = go->AddComponent<game::FlagDeltaMaterial>();
  flag->followMaxDistance = 2;
  flag->waveTimeName = "_WaveTime";
  flag->waveStartSpd = 1;
  flag->followPlayerDamping = 1;
  // The flag scales its own object, so the stretch can be read from that object's local scale
  // below.
  flag->scaleTransform = go;
  go->SetActive(true);
  Steps(1);
  go->transform().SetPosition({1, 0, 0});
  Steps(1);
  ASSERT_NE(flag->targetMaterial, nullptr);
  EXPECT_GT(flag->targetMaterial->GetFloat("_WholeWaveLength"), 0);
  // Ten seconds at rest, long enough for the damped stretch to die away to within the tolerance.
  Steps(40);
  EXPECT_NEAR(flag->targetMaterial->GetFloat("_WholeWaveLength"), 0, 1e-4f);
  EXPECT_NEAR(go->transform().localScale().y, 0, 1e-4f);
  // The wave time runs downwards: 4 steps × 0.25 s × speed 1 lowers it by 1.
  const float before = flag->curWaveTime;
  Steps(4);
  EXPECT_NEAR(flag->curWaveTime, before - 1, 1e-4f);  // still running at waveStartSpd
}

}  // namespace
