// Absorbable objects: the capture rule, the homing flight and the pooled
// life, against a plain trigger on the absorb layer.
#include "combat/absorbable.h"

#include <gtest/gtest.h>

#include <cmath>

#include "combat/game_layers.h"
#include "core/my_utils.h"
#include "core/msg_type.h"
#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

using engine::Vector3;
using game::Absorbable;

// Checks how an orb is captured, flown to the field and given back, using one trigger circle of
// radius 1 on the absorb layer and a pooled orb template. Some tests leave an orb overlapping the
// field and let physics capture it; others hand it the collider with AbsorbObject and start the
// flight with AbsorbedBegin, so no contact is needed. Arrival despawns a pooled orb, and the next
// Spawn may hand out the same object, which the tests use to see what is reset. The two counters
// tell how often a flight began and ended.
struct AbsorbableTest : EngineFixture {
  engine::GameObject* fieldObject = nullptr;
  engine::CircleCollider2D* fieldCol = nullptr;
  engine::GameObject* prefab = nullptr;
  int begins = 0, ends = 0;
  // Both subscriptions write to the counters through this, so they are declared after them:
  // members are built in order and destroyed in reverse.
  engine::Subscription b = e.events().Subscribe<Absorbable*, engine::GameObject*>(
      game::MsgType::BeAbsorbedBegin, [this](Absorbable*, engine::GameObject*) { ++begins; });
  engine::Subscription en = e.events().Subscribe<Absorbable*, engine::GameObject*>(
      game::MsgType::BeAbsorbedEnd, [this](Absorbable*, engine::GameObject*) { ++ends; });

  AbsorbableTest() {
    e.pools().Create("Misc");
    fieldObject = e.CreateGameObject("Field");
    fieldObject->SetLayer(game::GameLayers::Absorb);
    fieldCol = fieldObject->AddComponent<engine::CircleCollider2D>();
    fieldCol->isTrigger = true;
    fieldCol->radius = 1;
    prefab = e.CreateTemplate("Orb");
    prefab->AddComponent<Absorbable>();
    prefab->AddComponent<engine::CircleCollider2D>()->radius = 0.2f;
  }
  Absorbable* Spawn(Vector3 at) {
    // A test that needs other settings changes the prefab before this call, so that the orb is
    // spawned with them.
    return e.pools().Get("Misc").Spawn(*prefab, at, engine::Quaternion::identity())->GetComponent<Absorbable>();
  }
};

TEST_F(AbsorbableTest, TheLayerIsNamedForTheGame) {
  Absorbable* a = Spawn({10, 0, 0});
  EXPECT_EQ(a->absorbLayer, game::GameLayers::Absorb);
  EXPECT_EQ(e.physics().LayerToName(game::GameLayers::Absorb), "Absorb");
}

TEST(GameLayersTest, BulletsMeetEverythingButBullets) {
  using game::GameLayers;
  engine::Engine e;
  GameLayers::NameLayers();
  const engine::Physics2D& physics = e.physics();
  EXPECT_TRUE(physics.GetIgnoreLayerCollision(GameLayers::Bullet, GameLayers::Bullet));
  for (int other : {0, GameLayers::Absorb, GameLayers::Player, GameLayers::Enemy})
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(GameLayers::Bullet, other)) << other;
  // A world that names its layers itself keeps its own matrix.
  engine::Engine named;
  // The layer is named before NameLayers runs, and that alone makes the difference: the bullet
  // pair ignored above still collides here.
  named.physics().SetLayerName(GameLayers::Bullet, "Bullet");
  GameLayers::NameLayers();
  EXPECT_FALSE(named.physics().GetIgnoreLayerCollision(GameLayers::Bullet, GameLayers::Bullet));
}

TEST_F(AbsorbableTest, OnlyTheAbsorbLayerCaptures) {
  fieldObject->SetLayer(0);
  // The orb lies wholly inside the field, 0.5 + 0.2 < 1, so the two overlap from the start.
  // Changing the layer later brings no new entry, and the capture has to come from the continuing
  // contact.
  Absorbable* a = Spawn({0.5f, 0, 0});
  Steps(3);
  EXPECT_FALSE(a->IsAbsorbed());
  fieldObject->SetLayer(game::GameLayers::Absorb);
  Steps(2);  // a stay counts
  EXPECT_TRUE(a->IsAbsorbed());
  EXPECT_EQ(begins, 1);
}

TEST_F(AbsorbableTest, AStartDelayIgnoresContactAndRestartsOnEverySpawn) {
  prefab->GetComponent<Absorbable>()->startUnabsorbableTime = 0.5f;
  Absorbable* a = Spawn({0.5f, 0, 0});
  Steps(25);  // 0.42 s
  EXPECT_FALSE(a->IsAbsorbed());
  // The delay ends at step 30 of 1/60 s. With 25 steps done, ten more reach 0.58 s, enough for the
  // capture without allowing a much longer delay.
  ASSERT_TRUE(StepUntil([&] { return a->IsAbsorbed(); }, 10));
  EXPECT_GE(a->startTimer, 0.5f);
  ASSERT_TRUE(StepUntil([&] { return !a->gameObject().activeSelf(); }, 60));
  EXPECT_EQ(ends, 1);
  Absorbable* again = Spawn({0.5f, 0, 0});
  ASSERT_EQ(again, a);
  // The timer must be back at zero, or the 0.5 s left over from the first life would let the field
  // take the orb at once. The 20 steps below are 0.33 s, still within the new delay.
  EXPECT_EQ(a->startTimer, 0);
  Steps(20);
  EXPECT_FALSE(a->IsAbsorbed());
}

TEST_F(AbsorbableTest, ADisabledComponentIsNotCaptured) {
  Absorbable* a = Spawn({0.5f, 0, 0});
  a->SetEnabled(false);
  Steps(3);
  EXPECT_FALSE(a->IsAbsorbed());
}

TEST_F(AbsorbableTest, HomingStartsAtEightAndGainsFiftyPerSecondWithoutCap) {
  // Far enough not to arrive during the test: two seconds at 8 plus 50 per second cover about 8 *
  // 2 + 25 * 4 = 116 of the 200 units.
  Absorbable* a = Spawn({200, 0, 0});
  a->AbsorbObject(fieldCol);
  a->AbsorbedBegin();
  EXPECT_FLOAT_EQ(a->currSpeed, 8);
  EXPECT_EQ(begins, 1);
  const Vector3 start = a->transform().position();
  e.Step(kDt);
  // The first step moves at the starting speed and the gain counts from the next one. Adding the
  // gain first would give 8.83 / 60 instead of 8 / 60, outside the tolerance.
  EXPECT_NEAR((start - a->transform().position()).magnitude(), 8 * kDt, 1e-4f);
  Steps(59);
  EXPECT_NEAR(a->currSpeed, 8 + 50, 0.01f);
  Steps(60);
  EXPECT_NEAR(a->currSpeed, 8 + 100, 0.05f);
  EXPECT_TRUE(a->gameObject().activeSelf());
}

TEST_F(AbsorbableTest, AClosedFieldRaisesTheSpeedToAtLeastForty) {
  Absorbable* a = Spawn({100, 0, 0});
  a->AbsorbObject(fieldCol);
  a->AbsorbedBegin();
  e.Step(kDt);
  // After one step the speed is only about 8.8, and a second normal gain would make it 9.7, so
  // reaching 40 can come only from the field being closed.
  fieldCol->SetEnabled(false);
  e.Step(kDt);
  EXPECT_GE(a->currSpeed, 40);
  // At 40 or more the 100 units take at most 2.5 s, half of the 300 steps allowed.
  ASSERT_TRUE(StepUntil([&] { return !a->gameObject().activeSelf(); }, 300)) << "captured objects always arrive";
}

TEST_F(AbsorbableTest, ItTurnsAtItsRateTowardsASideTargetWhileMovingStraight) {
  auto* proto = prefab->GetComponent<Absorbable>();
  proto->useRotateSpeed = true;
  // A slow orb stays far from the field for the whole test, so the turn is measured well before
  // arrival.
  proto->speedRange = {1, 1};
  Absorbable* a = Spawn({-50, 0, 0});  // the field is 90° to the side of "up"
  a->AbsorbObject(fieldCol);
  a->AbsorbedBegin();
  Steps(15);  // 0.25 s
  const float turned = game::MyUtils::SignedAngle(Vector3{0, 1, 0}, a->transform().up());
  // 45 degrees in 0.25 s is 180 degrees per second. The sign is negative because the field lies
  // clockwise from up.
  EXPECT_NEAR(turned, -45, 0.5f);
  EXPECT_NEAR(a->transform().position().y, 0, 1e-5f) << "the path is straight at the target";
  Steps(30);
  // After 0.75 s the rate alone would give 135 degrees; the turn has to stop at 90, where the orb
  // faces its target.
  EXPECT_NEAR(game::MyUtils::SignedAngle(Vector3{0, 1, 0}, a->transform().up()), -90, 0.5f);
}

TEST_F(AbsorbableTest, WithoutRotateSpeedItFacesTheTargetAtOnce) {
  Absorbable* a = Spawn({0, -30, 0});
  a->AbsorbObject(fieldCol);
  a->AbsorbedBegin();
  e.Step(kDt);
  EXPECT_TRUE(engine::Approximately(a->transform().up(), Vector3{0, 1, 0}, 1e-5f));
}

TEST_F(AbsorbableTest, ArrivalSpawnsTheEffectUnderTheFieldAndDespawns) {
  engine::GameObject* fx = e.CreateTemplate("Sparkle");
  prefab->GetComponent<Absorbable>()->absorbFx = fx;
  // The first step covers 8 / 60 = 0.13 units, more than the 0.1 to the centre, so a single step
  // completes the flight.
  Absorbable* a = Spawn({0, 0.1f, 0});
  a->AbsorbObject(fieldCol);
  a->AbsorbedBegin();
  e.Step(kDt);
  EXPECT_FALSE(a->gameObject().activeSelf());
  EXPECT_EQ(ends, 1);
  ASSERT_EQ(fieldObject->transform().childCount(), 1);
  EXPECT_EQ(fieldObject->transform().GetChild(0)->gameObject().name(), "Sparkle(Clone)");
  // The flag is cleared with the despawn, so the pooled orb does not start its next life as
  // captured.
  EXPECT_FALSE(a->IsAbsorbed());
}

TEST_F(AbsorbableTest, AnAbsorbableWithoutAPoolIsDestroyedOnArrival) {
  engine::GameObject* go = e.CreateGameObject("Loose");
  auto* a = go->AddComponent<Absorbable>();
  // The object has no collider, so this step cannot capture it, and the flight starts with the
  // calls below.
  e.Step(kDt);
  // The reference turns empty when the object is destroyed, whereas the raw pointer could not be
  // checked afterwards.
  engine::Ref<engine::GameObject> ref(go);
  a->AbsorbObject(fieldCol);
  a->AbsorbedBegin();
  e.Step(kDt);
  EXPECT_FALSE(ref);
}

// --- Containers ---

// A container on a trigger, drained by the field; one physics step per
// frame of 1/16 s so that the part times add up exactly.
struct ContainerTest : AbsorbableTest {
  static constexpr float kStep = 1.f / 16.f;
  engine::GameObject* containerPrefab = e.CreateTemplate("BombBox");
  engine::GameObject* sprite = e.CreateTemplate("SpriteRoot");
  // Part and all messages share one list, so the tests can check their order as well as their
  // number.
  std::vector<std::string> messages;
  engine::Subscription part = e.events().Subscribe<game::AbsorbableContainer*, engine::GameObject*>(
      game::AbsorbableContainer::kPartMessage,
      [this](game::AbsorbableContainer*, engine::GameObject* by) { messages.push_back("part " + by->name()); });
  engine::Subscription all = e.events().Subscribe<game::AbsorbableContainer*, engine::GameObject*>(
      game::MsgType::BeAbsorbedAll,
      [this](game::AbsorbableContainer*, engine::GameObject* by) { messages.push_back("all " + by->name()); });

  ContainerTest() {
    e.time().fixedDeltaTime = kStep;
    // No test sets spriteRoot; the container has to find this child by itself.
    sprite->transform().SetParent(&containerPrefab->transform());
    containerPrefab->AddComponent<engine::CircleCollider2D>()->isTrigger = true;
    containerPrefab->AddComponent<game::AbsorbableContainer>()->absorbable = prefab;
  }
  game::AbsorbableContainer* SpawnContainer(std::vector<float> durations, Vector3 at = {30, 0, 0}) {
    auto* c = e.pools().Get("Misc").Spawn(*containerPrefab, at, engine::Quaternion::identity())
                  ->GetComponent<game::AbsorbableContainer>();
    // The parts are added to the spawned container, not to its template. Part i is released at the
    // offset (i, 1, 0), so its position tells which part it was.
    for (size_t i = 0; i < durations.size(); ++i)
      c->absorbInfos.emplace_back(durations[i], Vector3{static_cast<float>(i), 1, 0});
    return c;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Step(kStep);
  }
  void Touch(game::AbsorbableContainer* c) { fieldObject->transform().SetPosition(c->transform().position()); }
  void Leave() { fieldObject->transform().SetPosition({-30, 0, 0}); }
};

TEST_F(ContainerTest, PartsComeOutAfterTheirContactTimeAndLeavingStartsThePartOver) {
  Leave();
  game::AbsorbableContainer* c = SpawnContainer({0.25f, 0.375f});
  Frames(1);
  EXPECT_EQ(c->spriteRoot.get()->name(), "SpriteRoot") << "the child SpriteRoot";
  Touch(c);
  Frames(1);  // the contact begins: nothing counted yet
  Frames(3);
  EXPECT_EQ(begins, 0);
  // Four counted frames of 1/16 s make exactly 0.25 s. The three before stop at 0.1875 s, and the
  // frame in which the contact begins adds nothing.
  Frames(1);  // 0.25 s of contact
  ASSERT_EQ(begins, 1);
  EXPECT_EQ(c->currAbsorbIndex, 1);
  EXPECT_FLOAT_EQ(c->timer, 0);
  EXPECT_EQ(messages, (std::vector<std::string>{"part Field"}));

  Frames(4);  // 0.25 s into the second part, then away
  Leave();
  Frames(1);
  EXPECT_EQ(c->timer, 0);
  Touch(c);
  Frames(1);
  // Five counted frames are 0.3125 s, short of 0.375 s. Had the earlier 0.25 s been kept, the
  // second part would have come out after two.
  Frames(5);
  EXPECT_EQ(begins, 1) << "the interrupted part starts over";
  Frames(1);
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(messages, (std::vector<std::string>{"part Field", "part Field", "all Field"}));
  EXPECT_FALSE(c->gameObject().activeSelf()) << "emptied: despawned";
}

TEST_F(ContainerTest, ReleasedPartsAreCapturedByTheFieldAndTheSpriteShrinksWithWhatIsLeft) {
  std::vector<Absorbable*> released;
  std::vector<Vector3> releasedAt;
  engine::Subscription grab = e.events().Subscribe<Absorbable*, engine::GameObject*>(
      game::MsgType::BeAbsorbedBegin, [&](Absorbable* a, engine::GameObject*) {
        released.push_back(a);
        // The position is stored when the message arrives, since the part flies off towards the
        // field from then on.
        releasedAt.push_back(a->transform().position());
      });
  game::AbsorbableContainer* c = SpawnContainer({0.125f, 0.125f, 0.125f, 0.125f});
  engine::Transform& sprite = c->spriteRoot.get()->transform();
  for (int partIndex = 0; partIndex < 4; ++partIndex) {
    SCOPED_TRACE(partIndex);
    Touch(c);
    Frames(3);  // the contact begins, then two counted steps of 1/16 s
    ASSERT_EQ(released.size(), static_cast<size_t>(partIndex + 1));
    Absorbable* part = released.back();
    EXPECT_EQ(part->AbsorbObject(), fieldCol) << "captured by the touching collider";
    EXPECT_EQ(releasedAt.back(), Vector3(30 + static_cast<float>(partIndex), 1, 0));
    // The last part despawns the container, so there is no sprite left to sample.
    if (partIndex == 3) break;
    EXPECT_FLOAT_EQ(c->currAmount(), 1 - 0.25f * static_cast<float>(partIndex + 1));
    // The punch: up to 1.5 times the new size, then down to it.
    Leave();
    // The root makes the sprite's area, not its width, follow the amount: with a quarter left the
    // scale is 0.9 * 0.5 = 0.45.
    const float size = 0.9f * std::sqrt(c->currAmount());
    float peak = 0;
    // The 40 short frames last 0.2 s: fine enough to see the way down and long enough to end on
    // the new size.
    for (int i = 0; i < 40; ++i) {
      e.Step(0.005f);
      peak = std::max(peak, sprite.localScale().x);
    }
    // The first 0.05 s may pass within the frame of the release, so only
    // the way down is sampled: above the new size, settling on it.
    EXPECT_GT(peak, size * 1.1f);
    EXPECT_LE(peak, size * 1.5f + 1e-4f);
    EXPECT_FLOAT_EQ(sprite.localScale().x, size);
  }
  EXPECT_FALSE(c->gameObject().activeSelf()) << "despawned on the fourth part";
  EXPECT_EQ(messages.back(), "all Field");
}

TEST_F(ContainerTest, AContainerWithoutPartsEmptiesOnTheFirstStayAndBadPartsAreReported) {
  game::AbsorbableContainer* empty = SpawnContainer({});
  Touch(empty);
  Frames(1);
  EXPECT_TRUE(empty->gameObject().activeSelf());
  // The first frame only begins the contact; this one is the first stay, which finds nothing to
  // release and sends the all message without a part message.
  Frames(1);
  EXPECT_EQ(messages, (std::vector<std::string>{"all Field"}));
  EXPECT_FALSE(empty->gameObject().activeSelf());

  messages.clear();
  game::AbsorbableContainer* broken = SpawnContainer({0.0625f});
  // With nothing to release, the container logs an error but still counts the part and empties, so
  // it does not remain stuck in the level.
  broken->absorbable = nullptr;
  Touch(broken);
  Frames(2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "has no absorbable to release"));
  EXPECT_EQ(messages, (std::vector<std::string>{"part Field", "all Field"}));
}

}  // namespace
}  // namespace combat_test
