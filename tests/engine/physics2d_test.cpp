/*
 * Exercises the 2D physics world: overlap tests between shapes, layers and masks, ray and circle
 * queries, and trigger callbacks. Most tests build a small scene through PhysicsFixture, whose
 * journals turn each callback into a text line in one shared log. The test then steps the world,
 * takes the log and compares it with an exact list, so the order of callbacks is checked as well
 * as their presence. Moved colliders count only after a Step or SyncTransforms, which is why these
 * calls separate a change from its check. PhysicsTest cases run once for the grid and once for the
 * tree, and the scene runners near the end compare the answers of both directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/physics2d.h"
#include "engine/random.h"

using engine::BoxCollider2D;
using engine::CircleCollider2D;
using engine::Collider2D;
using engine::Component;
using engine::Engine;
using engine::GameObject;
using engine::LayerMask;
using engine::Physics2D;
using engine::PolygonCollider2D;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

// Serves both as the fixed step and as the frame length, so engine.Step(kDt) runs one fixed step
// and engine.Step(2 * kDt) runs two.
constexpr float kDt = 1.f / 60.f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Writes "<object> <enter|stay|exit> <other object>" for every trigger
// callback; optional reactions run after the line is written.
class TriggerJournal : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  // Receives "enter", "stay" or "exit" with the other collider. It is not called for fixed
  // updates, which have no other collider.
  std::function<void(const char*, Collider2D*)> react;

  void FixedUpdate() override { Note("fixed", nullptr); }
  void OnTriggerEnter2D(Collider2D* other) override { Note("enter", other); }
  void OnTriggerStay2D(Collider2D* other) override { Note("stay", other); }
  void OnTriggerExit2D(Collider2D* other) override { Note("exit", other); }

  // A null other marks the call from FixedUpdate, and the three trigger callbacks pass the
  // collider they were given. The line is pushed before react runs, so whatever react sets off (an
  // exit raised by deactivating an object, say) is logged after its cause.
  void Note(const char* what, Collider2D* other) {
    if (log && other) log->push_back(gameObject().name() + " " + what + " " + other->gameObject().name());
    if (log && !other && noteFixed) log->push_back(gameObject().name() + " fixed");
    if (react && other) react(what, other);
  }
  // Off unless a test asks for it, so that the expected lists normally hold trigger lines alone.
  bool noteFixed = false;
};

struct PhysicsFixture {
  std::vector<std::string> log;  // outlives the engine, whose teardown may report
  Engine engine;

  // The broad phase is chosen before any collider exists; SwitchingTheBroadPhaseKeepsTheContacts
  // covers changing it later.
  explicit PhysicsFixture(Physics2D::BroadPhase kind = Physics2D::BroadPhase::Grid) {
    engine.time().fixedDeltaTime = kDt;
    engine.physics().SetBroadPhase(kind);
  }
  Physics2D& physics() { return engine.physics(); }

  // Position and layer are set before the caller adds a collider, so the collider joins the world
  // at its intended place. QueriesSeeTheLastPlacedPositions depends on this when it finds a new
  // circle without a step.
  GameObject* Object(const std::string& name, Vector2 at, int layer = 0) {
    GameObject* go = engine.CreateGameObject(name);
    go->transform().SetPosition({at.x, at.y, 0});
    go->SetLayer(layer);
    return go;
  }
  // Each journal writes to the fixture's one log, which keeps the order of callbacks across
  // objects visible. Call it only on objects that should be heard; several tests leave it out on
  // purpose.
  TriggerJournal* Journal(GameObject* go) {
    auto* j = go->AddComponent<TriggerJournal>();
    j->log = &log;
    return j;
  }
  // The object gets its journal ahead of the collider, so it already listens when its first
  // contact is reported. Triggers on layer 0 are the default; a solid circle needs an explicit
  // false.
  CircleCollider2D* Circle(const std::string& name, Vector2 at, float r, bool trigger = true, int layer = 0) {
    GameObject* go = Object(name, at, layer);
    Journal(go);
    auto* c = go->AddComponent<CircleCollider2D>();
    c->radius = r;
    c->isTrigger = trigger;
    return c;
  }
  BoxCollider2D* Box(const std::string& name, Vector2 at, Vector2 size, bool trigger = true, int layer = 0) {
    GameObject* go = Object(name, at, layer);
    Journal(go);
    auto* c = go->AddComponent<BoxCollider2D>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }
  // Changes the transform only. Queries keep answering from the old place until the next Step or
  // SyncTransforms.
  static void MoveTo(Collider2D* c, Vector2 at) { c->transform().SetPosition({at.x, at.y, 0}); }
  // Hands over the lines and leaves the log empty, so each check covers just what happened since
  // the previous Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

// Inheriting the fixture lets the test bodies use engine, log and the helpers directly, and gives
// each case a new engine with the broad phase taken from the parameter.
struct PhysicsTest : ::testing::TestWithParam<Physics2D::BroadPhase>, PhysicsFixture {
  PhysicsTest() : PhysicsFixture(GetParam()) {}
};

// The name generator ends each test name in Grid or Tree, so a failure shows at once which broad
// phase it belongs to.
INSTANTIATE_TEST_SUITE_P(BroadPhases, PhysicsTest,
                         ::testing::Values(Physics2D::BroadPhase::Grid, Physics2D::BroadPhase::Tree),
                         [](const auto& info) {
                           return info.param == Physics2D::BroadPhase::Grid ? std::string("Grid")
                                                                           : std::string("Tree");
                         });

// --- Shapes ---

struct ShapeSpec {
  // Of radius, size and points, Make reads only the one that belongs to this shape. Offset,
  // position, rotation and scale apply to all three.
  Collider2D::Shape shape = Collider2D::Shape::Circle;
  float radius = 0.5f;
  Vector2 size{1, 1};
  std::vector<Vector2> points;
  Vector2 offset;
  Vector2 at;
  float rotation = 0;  // degrees about z
  Vector3 scale{1, 1, 1};

  // These setters return the object itself so that calls can be chained on a temporary, as in
  // Circ(0.5f).At(1, 0). The row copies the result before that temporary ends.
  ShapeSpec& At(float x, float y) { at = {x, y}; return *this; }
  ShapeSpec& Rot(float degrees) { rotation = degrees; return *this; }
  ShapeSpec& Scale(float x, float y) { scale = {x, y, 1}; return *this; }
  ShapeSpec& Offset(float x, float y) { offset = {x, y}; return *this; }
};

ShapeSpec Circ(float r) {
  ShapeSpec s;
  s.radius = r;
  return s;
}
ShapeSpec Rect(float w, float h) {
  ShapeSpec s;
  s.shape = Collider2D::Shape::Box;
  s.size = {w, h};
  return s;
}
ShapeSpec Poly(std::vector<Vector2> points) {
  ShapeSpec s;
  s.shape = Collider2D::Shape::Polygon;
  s.points = std::move(points);
  return s;
}

// Builds one object from a spec without a journal, so its contacts are read through contactCount
// and not through the log. The transform is complete before the collider is added.
Collider2D* Make(Engine& e, const std::string& name, const ShapeSpec& s, bool trigger) {
  GameObject* go = e.CreateGameObject(name);
  go->transform().SetPosition({s.at.x, s.at.y, 0});
  go->transform().SetRotation(Quaternion::Euler(0, 0, s.rotation));
  go->transform().SetLocalScale(s.scale);
  Collider2D* c = nullptr;
  // Each case must set c, since offset and isTrigger are written through it afterwards. A new
  // shape without a case here would leave c null.
  switch (s.shape) {
    case Collider2D::Shape::Circle: c = go->AddComponent<CircleCollider2D>(); static_cast<CircleCollider2D*>(c)->radius = s.radius; break;
    case Collider2D::Shape::Box: c = go->AddComponent<BoxCollider2D>(); static_cast<BoxCollider2D*>(c)->size = s.size; break;
    case Collider2D::Shape::Polygon: c = go->AddComponent<PolygonCollider2D>(); static_cast<PolygonCollider2D*>(c)->points = s.points; break;
  }
  c->offset = s.offset;
  c->isTrigger = trigger;
  return c;
}

// An L: the square (0,0)-(2,2) without its upper right quarter.
const std::vector<Vector2> kEll{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

// Each row runs with A as the trigger and again with B, because a pair needs one trigger to be
// counted and the answer must not depend on which one it is.
TEST_P(PhysicsTest, ShapesOverlapOrNotAsTheirOutlinesSay) {
  struct Row {
    const char* what;
    ShapeSpec a, b;
    bool overlap;
  };
  // Ten corners on the unit circle. Corner 5 has t = PI and lies at (-1, 0), so a circle of radius
  // 0.05 at x = -0.99 meets it, while one at -1.06 ends at -1.01 and misses.
  std::vector<Vector2> decagon;
  for (int i = 0; i < 10; ++i) {
    float t = engine::mathf::PI * 2 * static_cast<float>(i) / 10;
    decagon.push_back({std::cos(t), std::sin(t)});
  }
  // Touching counts as overlap, and a circle of radius 0 is a point that can still be inside a
  // shape, while boxes and polygons without area meet nothing. Scaling a circle by (2, 1) gives
  // radius 0.5 * 2 = 1 in every direction, so a probe whose lower edge is at y = 0.95 meets it.
  // The box stretched by 4 ends at x = 2: the probe at 1.95 meets it, and the one at 2.15 starts
  // at 2.05 and does not.
  const Row rows[] = {
      {"circles apart", Circ(0.5f), Circ(0.5f).At(1.01f, 0), false},
      {"circles touching", Circ(0.5f), Circ(0.5f).At(1, 0), true},
      {"circles overlapping", Circ(0.5f), Circ(0.5f).At(0.9f, 0.1f), true},
      {"circle inside circle", Circ(2), Circ(0.1f).At(0.5f, 0), true},
      {"point circle inside a box", Rect(1, 1), Circ(0).At(0.2f, 0.2f), true},
      {"circle touching a box side", Rect(1, 1), Circ(0.5f).At(1, 0), true},
      {"circle just off a box side", Rect(1, 1), Circ(0.5f).At(1.01f, 0), false},
      {"circle off a box corner", Rect(1, 1), Circ(0.4f).At(0.8f, 0.8f), false},  // 0.42 from the corner
      {"circle over a box corner", Rect(1, 1), Circ(0.45f).At(0.8f, 0.8f), true},
      {"circle inside a large box", Rect(10, 10), Circ(0.5f).At(1, 1), true},
      {"boxes side by side", Rect(1, 1), Rect(1, 1).At(1.01f, 0), false},
      {"boxes sharing a side", Rect(1, 1), Rect(1, 1).At(1, 0), true},
      {"turned box reaching a box", Rect(1, 1).Rot(45), Rect(1, 1).At(1.2f, 0), true},     // reaches 1.207
      {"turned box short of a box", Rect(1, 1).Rot(45), Rect(1, 1).At(1.22f, 0), false},
      {"small box inside a polygon", Poly(kEll), Rect(0.2f, 0.2f).At(0.5f, 0.5f), true},
      {"circle in the L's notch", Poly(kEll), Circ(0.3f).At(1.6f, 1.6f), false},
      {"circle on the L's arm", Poly(kEll), Circ(0.3f).At(1.6f, 0.6f), true},
      {"box across the L's notch corner", Poly(kEll), Rect(0.4f, 0.4f).At(1.1f, 1.1f), true},
      {"wound the other way", Poly({{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}), Circ(0.3f).At(1.6f, 1.6f), false},
      {"ten corners, near the far side", Poly(decagon), Circ(0.05f).At(-0.99f, 0), true},
      {"ten corners, beyond the far side", Poly(decagon), Circ(0.05f).At(-1.06f, 0), false},
      {"offset circle", Circ(0.2f).Offset(3, 0), Circ(0.2f).At(3.3f, 0), true},
      {"offset turned with its object", Circ(0.2f).Offset(3, 0).Rot(90), Circ(0.2f).At(0, 3), true},
      {"offset turned away", Circ(0.2f).Offset(3, 0).Rot(90), Circ(0.2f).At(3.3f, 0), false},
      {"circle takes the larger scale", Circ(0.5f).Scale(2, 1), Circ(0.1f).At(0, 1.05f), true},
      {"box stretched", Rect(1, 1).Scale(4, 1), Circ(0.1f).At(1.95f, 0), true},
      {"box stretched, not that far", Rect(1, 1).Scale(4, 1), Circ(0.1f).At(2.15f, 0), false},
      {"mirrored offset box", Rect(1, 1).Offset(2, 0).Scale(-1, 1), Circ(0.1f).At(-2, 0), true},
      {"mirrored offset box, old side", Rect(1, 1).Offset(2, 0).Scale(-1, 1), Circ(0.1f).At(2, 0), false},
      {"mirrored polygon", Poly(kEll).Scale(-1, 1), Circ(0.3f).At(-1.6f, 0.6f), true},
      {"box without width", Rect(0, 1), Circ(0.5f), false},
      {"polygon without area", Poly({{0, 0}, {1, 1}, {2, 2}}), Circ(0.5f).At(1, 1), false},
      {"scaled to nothing", Rect(1, 1).Scale(0, 0), Circ(0.5f), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (int swap = 0; swap < 2; ++swap) {
      // A new engine for each half of the row keeps contacts and colliders of one run out of the
      // next count.
      Engine e;
      e.physics().SetBroadPhase(GetParam());
      // Either one may be the trigger.
      Make(e, "A", row.a, swap == 0);
      Make(e, "B", row.b, swap == 1);
      // Steps the physics alone. Contacts are worked out here, so contactCount has to be read
      // after it.
      e.physics().Step();
      EXPECT_EQ(e.physics().contactCount(), row.overlap ? 1u : 0u) << (swap ? "B is the trigger" : "A is the trigger");
    }
  }
}

// The child's place goes through the parent's scale, then its rotation, then its position: (1, 0)
// becomes (2, 0), then (0, 2), then (5, 2).
TEST_P(PhysicsTest, ChildCollidersFollowTheirParents) {
  GameObject* parent = Object("P", {5, 0});
  parent->transform().SetRotation(Quaternion::Euler(0, 0, 90));
  parent->transform().SetLocalScale({2, 2, 2});
  GameObject* child = engine.CreateGameObject("C", &parent->transform());
  child->transform().SetLocalPosition({1, 0, 0});  // world (5, 2)
  auto* c = child->AddComponent<CircleCollider2D>();
  c->radius = 0.25f;  // world radius 0.5
  c->isTrigger = true;
  // The child's circle reaches up to y = 2.5 and the probe spans 2.44 to 2.46. It would be missed
  // if the parent's scale were left out of either the radius or the position.
  Circle("probe", {5, 2.45f}, 0.01f, false);
  physics().Step();
  EXPECT_EQ(physics().contactCount(), 1u);
  // A turn out of the plane still projects onto it: 180° about y mirrors x.
  parent->transform().SetRotation(Quaternion::Euler(0, 180, 0));
  // The child's offset of (2, 0) from its parent is now (-2, 0), which puts it at (3, 0) and
  // leaves the probe at (5, 2.45) behind.
  physics().Step();
  EXPECT_EQ(physics().contactCount(), 0u);
  // A second probe at the mirrored place shows that the circle moved there and did not simply drop
  // out of the world.
  Circle("mirror", {3, 0}, 0.01f, false);
  physics().Step();
  EXPECT_EQ(physics().contactCount(), 1u);
  engine::Bounds b = c->bounds();
  EXPECT_NEAR(b.center.x, 3, 1e-5f);
  EXPECT_NEAR(b.extents.x, 0.5f, 1e-5f);
}



TEST_P(PhysicsTest, BoundsAreTheShapeInTheWorld) {
  auto* box = Box("B", {1, 2}, {2, 1});
  box->transform().SetRotation(Quaternion::Euler(0, 0, 90));
  // Half of the size (2, 1) is (1, 0.5), and the quarter turn swaps the two to (0.5, 1). Bounds
  // are asked for without a step first, because they follow the transform directly.
  engine::Bounds b = box->bounds();
  EXPECT_NEAR(b.center.x, 1, 1e-5f);
  EXPECT_NEAR(b.center.y, 2, 1e-5f);
  EXPECT_NEAR(b.extents.x, 0.5f, 1e-5f);
  EXPECT_NEAR(b.extents.y, 1, 1e-5f);
  // Bounds are flat: the z extent is zero, as in the polygon's corners below.
  EXPECT_EQ(b.extents.z, 0);
  auto* poly = Object("P", {0, 0})->AddComponent<PolygonCollider2D>();
  poly->points = kEll;
  poly->offset = {1, 0};
  b = poly->bounds();
  // The L spans 0 to 2 on both axes, and the offset of 1 shifts its x range to 1 to 3.
  EXPECT_EQ(b.min(), (Vector3{1, 0, 0}));
  EXPECT_EQ(b.max(), (Vector3{3, 2, 0}));
}

TEST_P(PhysicsTest, ACrossedOutlineUsesItsHullWithAWarning) {
  // Must exist before the step, since the warning is logged while the outline is being prepared.
  engine::LogCapture capture;
  auto* poly = Object("bowtie", {0, 0})->AddComponent<PolygonCollider2D>();
  poly->isTrigger = true;
  poly->points = {{0, 0}, {2, 2}, {2, 0}, {0, 3}};  // edges cross at (1.2, 1.2)
  // At x = 1 the hull reaches up to y = 2.5 on the edge from (0, 3) to (2, 2), while the left wing
  // ends at y = 1.5. A contact at y = 2.2 can therefore only come from the hull.
  Circle("inside the hull", {1, 2.2f}, 0.05f, false);  // outside both wings of the bow
  physics().Step();
  EXPECT_EQ(physics().contactCount(), 1u);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "convex hull"));
  // The outline has not changed, so a second step must not repeat the warning.
  physics().Step();
  EXPECT_EQ(capture.Count(engine::LogLevel::Warning), 1u) << "reported once per outline";
}

// --- Layers ---

TEST(Physics2DLayers, NamesAreTheGamesToGive) {
  engine::LogCapture capture;
  // The layer names need no engine; a Physics2D on its own is enough.
  Physics2D p;
  EXPECT_EQ(p.LayerToName(0), "Default");
  EXPECT_EQ(p.NameToLayer("Default"), 0);
  // An unknown name gives -1 quietly: the error count is still 0 further down. GetMask differs, as
  // it logs an error for a name it does not know.
  EXPECT_EQ(p.NameToLayer("Absorb"), -1);
  EXPECT_TRUE(p.SetLayerName(8, "Absorb"));
  EXPECT_TRUE(p.SetLayerName(9, "Player"));
  EXPECT_EQ(p.NameToLayer("Absorb"), 8);
  EXPECT_EQ(p.LayerToName(9), "Player");
  EXPECT_EQ(p.GetMask({"Absorb", "Player"}).value, (1u << 8) | (1u << 9));
  EXPECT_EQ(capture.Count(engine::LogLevel::Error), 0u);
  // Refused: taken names, bad numbers, empty names, renaming Default.
  EXPECT_FALSE(p.SetLayerName(10, "Absorb"));
  EXPECT_FALSE(p.SetLayerName(32, "Far"));
  EXPECT_FALSE(p.SetLayerName(-1, "Below"));
  EXPECT_FALSE(p.SetLayerName(11, ""));
  EXPECT_FALSE(p.SetLayerName(0, "Ground"));
  // One error for each of the five refused calls above.
  EXPECT_EQ(capture.Count(engine::LogLevel::Error), 5u);
  // A refused call leaves the layer unnamed, and an unnamed layer and a number out of range both
  // read back as an empty string.
  EXPECT_EQ(p.LayerToName(10), "");
  EXPECT_EQ(p.LayerToName(99), "");
  // The unknown name is left out and the known one still counts, so the mask holds bit 8 alone.
  EXPECT_EQ(p.GetMask({"Absorb", "Nope"}).value, 1u << 8);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "\"Nope\""));
}

TEST_P(PhysicsTest, TheLayerMatrixDecidesWhichLayersMeet) {
  physics().SetLayerName(8, "Bullet");
  physics().SetLayerName(9, "Enemy");
  // A layer can be told to ignore itself, and the mask of layer 8 then no longer contains layer 8.
  physics().IgnoreLayerCollision(8, 8);
  EXPECT_TRUE(physics().GetIgnoreLayerCollision(8, 8));
  EXPECT_FALSE(physics().GetIgnoreLayerCollision(8, 9));
  EXPECT_FALSE(physics().GetLayerCollisionMask(8).Contains(8));
  Circle("b1", {0, 0}, 0.5f, true, 8);
  Circle("b2", {0.5f, 0}, 0.5f, true, 8);
  physics().Step();
  EXPECT_TRUE(Take().empty()) << "bullets pass through bullets";
  auto* enemy = Circle("e", {0, 0.5f}, 0.5f, false, 9);
  physics().Step();
  // The pairs come in creation order, b1 with e before b2 with e, and within a pair the older
  // object is told first although the younger one is the solid.
  EXPECT_EQ(Take(), (std::vector<std::string>{"b1 enter e", "e enter b1", "b2 enter e", "e enter b2"}));
  physics().IgnoreLayerCollision(9, 8);  // either order
  // Nothing has moved, yet both contacts end with ordinary exits because their layers no longer
  // meet.
  physics().Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"b1 exit e", "e exit b1", "b2 exit e", "e exit b2"}));
  // Layers 8 and 9 meet again before the enemy changes layer, so the silence that follows is due
  // to the rule between 8 and 8 alone.
  physics().IgnoreLayerCollision(8, 9, false);
  enemy->gameObject().SetLayer(8);  // a layer change counts at the next step
  physics().Step();
  EXPECT_TRUE(Take().empty());
}

// Two solids never become a contact, and neither do a trigger and a solid on the same object, even
// where they overlap. contactCount is checked too, since an empty log could also mean a contact
// that nobody was told about.
TEST_P(PhysicsTest, SolidPairsAndPairsOnOneObjectReportNothing) {
  Circle("s1", {0, 0}, 0.5f, false);
  Circle("s2", {0.5f, 0}, 0.5f, false);
  GameObject* both = Object("both", {5, 0});
  Journal(both);
  both->AddComponent<CircleCollider2D>()->isTrigger = true;
  both->AddComponent<BoxCollider2D>();
  physics().Step();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(physics().contactCount(), 0u);
}

// A reading context for masks only. Fail must not return, so it throws, and EXPECT_THROW can then
// see a refused value.
struct MaskReader : engine::FieldReadContext {
  [[noreturn]] void Fail(const std::string& message) override { throw std::runtime_error(message); }
  engine::Object* LoadAsset(std::string_view) override { throw std::runtime_error("no assets"); }
  void ResolveLater(std::string, std::function<bool(engine::Object*)>) override {}
};

TEST(Physics2DLayers, MasksReadFromDataByNameOrNumber) {
  Engine e;
  // The context holds no engine, yet the names given here are the ones the rows below must
  // resolve, so e has to stay alive while they are read.
  e.physics().SetLayerName(8, "Enemy");
  e.physics().SetLayerName(9, "Sheep");
  MaskReader ctx;
  struct Row {
    const char* json;
    uint32_t bits;
  };
  // A bare number is the bit pattern itself, but a number inside an array is a layer index: 768
  // sets bits 8 and 9, while the 9 in ["Default", 9] sets bit 9 alone. -1 and 4294967295 both mean
  // every layer.
  const Row rows[] = {
      {"0", 0},
      {"768", 768},
      {"-1", 0xFFFFFFFFu},
      {"4294967295", 0xFFFFFFFFu},
      {"\"Enemy\"", 1u << 8},
      {"[\"Enemy\", \"Sheep\"]", 3u << 8},
      {"[\"Default\", 9]", 1u | (1u << 9)},
      {"[]", 0},
  };
  for (const Row& r : rows) {
    LayerMask m;
    engine::FieldReader<LayerMask>::Read(m, nlohmann::json::parse(r.json), ctx);
    EXPECT_EQ(m.value, r.bits) << r.json;
  }
  // 32 fails as an index, since layers end at 31, and 4294967296 fails because it needs a 33rd
  // bit. One unknown name is enough to refuse a whole list.
  for (const char* bad : {"\"Ghost\"", "[\"Enemy\", \"Ghost\"]", "[32]", "1.5", "true", "4294967296", "{}"}) {
    LayerMask m(7);
    EXPECT_THROW(engine::FieldReader<LayerMask>::Read(m, nlohmann::json::parse(bad), ctx), std::runtime_error) << bad;
  }
}

// --- Queries ---

struct RayScene {
  Collider2D* a;  // solid circle at (3, 0), made first
  Collider2D* twin;  // the same circle again, made second
  Collider2D* box;  // trigger box at (6, 0), layer "Enemy"
  Collider2D* ell;  // the L at (0, 5)
};

// The creation order matters here: a and twin coincide, and ties go to the older one. The L covers
// x from 0 to 2 and y from 5 to 7, with its notch above x = 1 and y = 6.
RayScene MakeRayScene(PhysicsFixture& f) {
  f.physics().SetLayerName(8, "Enemy");
  RayScene s;
  s.a = f.Circle("a", {3, 0}, 0.5f, false);
  s.twin = f.Circle("twin", {3, 0}, 0.5f, false);
  s.box = f.Box("box", {6, 0}, {1, 1}, true, 8);
  auto* ell = f.Object("ell", {0, 5})->AddComponent<PolygonCollider2D>();
  ell->points = kEll;
  s.ell = ell;
  // Places every collider with its final size and points, so the caller can query at once.
  f.physics().Step();
  return s;
}

TEST_P(PhysicsTest, RaysMeetTheFirstColliderTriggersIncluded) {
  RayScene s = MakeRayScene(*this);
  const LayerMask all = LayerMask::Everything(), enemy = LayerMask::Layer(8), none = LayerMask::Nothing();
  struct Row {
    const char* what;
    Vector2 origin, dir;
    float distance;
    LayerMask mask;
    Collider2D* hit;
    float at;        // distance, when hit
    Vector2 normal;  // when hit
  };
  // The ray from (2.1, 0.2) meets the circle at x = 3 - sqrt(0.25 - 0.04) = 2.541742, a distance
  // of 0.441742, with normal (-0.458258, 0.2) / 0.5 = (-0.916515, 0.4). A start inside a collider
  // gives distance 0 and a normal against the ray. A negative distance acts like 0. An infinite
  // distance is allowed, but NaN in any argument, or an infinite origin or direction, finds
  // nothing.
  const Row rows[] = {
      {"first along the ray; the older twin wins the tie", {0, 0}, {1, 0}, kInf, all, s.a, 2.5f, {-1, 0}},
      {"any direction length", {0, 0}, {7, 0}, kInf, all, s.a, 2.5f, {-1, 0}},
      {"just reaching", {0, 0}, {1, 0}, 2.5f, all, s.a, 2.5f, {-1, 0}},
      {"short", {0, 0}, {1, 0}, 2.49f, all, nullptr, 0, {}},
      {"within one cell", {2.1f, 0.2f}, {1, 0}, 0.6f, all, s.a, 0.441742f, {-0.916515f, 0.4f}},
      {"within one cell, short", {2.1f, 0.2f}, {1, 0}, 0.4f, all, nullptr, 0, {}},
      {"within one cell, masked out", {2.1f, 0.2f}, {1, 0}, 0.6f, enemy, nullptr, 0, {}},
      {"masked to the trigger's layer", {0, 0}, {1, 0}, kInf, enemy, s.box, 5.5f, {-1, 0}},
      {"masked to nothing", {0, 0}, {1, 0}, kInf, none, nullptr, 0, {}},
      {"from the far side", {10, 0}, {-1, 0}, kInf, all, s.box, 3.5f, {1, 0}},
      {"from far away", {-100, 0}, {1, 0}, kInf, all, s.a, 102.5f, {-1, 0}},
      {"starting inside a circle", {3.2f, 0}, {1, 0}, 1, all, s.a, 0, {-1, 0}},
      {"starting inside both twins, within one cell: the older", {3.2f, 0.1f}, {1, 0}, 0.3f, all, s.a, 0, {-1, 0}},
      {"starting inside both twins, within one cell, masked out", {3.2f, 0.1f}, {1, 0}, 0.3f, enemy, nullptr, 0, {}},
      {"starting inside the trigger", {6, 0.2f}, {0, 1}, 1, all, s.box, 0, {0, -1}},
      {"starting inside, no length", {3, 0.1f}, {1, 0}, 0, all, s.a, 0, {-1, 0}},
      {"starting inside, no direction", {3, 0.1f}, {0, 0}, 5, all, s.a, 0, {0, 0}},
      {"no direction, nothing there", {0, 0}, {0, 0}, 5, all, nullptr, 0, {}},
      {"into the L's arm", {1.5f, 10}, {0, -1}, kInf, all, s.ell, 4, {0, 1}},
      {"through the L's notch", {1.5f, 7.5f}, {0, -1}, 1, all, nullptr, 0, {}},
      {"diagonal onto the box's bottom", {5, -1.2f}, {1, 1}, kInf, all, s.box, 0.7f * std::sqrt(2.f), {0, -1}},
      {"beside everything", {0, 20}, {1, 0}, kInf, all, nullptr, 0, {}},
      {"negative distance: only what holds the origin", {3, 0}, {1, 0}, -4, all, s.a, 0, {-1, 0}},
      {"NaN origin", {kNaN, 0}, {1, 0}, kInf, all, nullptr, 0, {}},
      {"infinite origin", {-kInf, 0}, {1, 0}, kInf, all, nullptr, 0, {}},
      {"NaN direction", {0, 0}, {kNaN, 0}, kInf, all, nullptr, 0, {}},
      {"infinite direction", {0, 0}, {kInf, 0}, kInf, all, nullptr, 0, {}},
      {"NaN distance", {3, 0}, {1, 0}, kNaN, all, nullptr, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    engine::RaycastHit2D hit = physics().Raycast(r.origin, r.dir, r.distance, r.mask);
    EXPECT_EQ(hit.collider, r.hit);
    EXPECT_EQ(static_cast<bool>(hit), r.hit != nullptr);
    // Without an expected hit, or when the hit is missing, the remaining fields have nothing to be
    // compared with. The checks above have already recorded a mismatch.
    if (!r.hit || !hit) continue;
    EXPECT_NEAR(hit.distance, r.at, 1e-4f);
    EXPECT_NEAR(hit.normal.x, r.normal.x, 1e-4f);
    EXPECT_NEAR(hit.normal.y, r.normal.y, 1e-4f);
    Vector2 d = r.dir.normalized();
    // A hit at distance 0 is reported at the origin itself. This also covers the row without a
    // direction, where d would mean nothing.
    Vector2 expected = r.at == 0 ? r.origin : r.origin + d * r.at;
    EXPECT_NEAR(hit.point.x, expected.x, 1e-4f);
    EXPECT_NEAR(hit.point.y, expected.y, 1e-4f);
  }
  // Disabled colliders are not met; their twin is.
  s.a->SetEnabled(false);
  // No step lies between the disabling and this ray, so a disabled collider leaves the queries
  // immediately.
  EXPECT_EQ(physics().Raycast({0, 0}, {1, 0}).collider, s.twin);
}

TEST_P(PhysicsTest, QueriesSeeTheLastPlacedPositions) {
  auto* c = Circle("c", {0, 0}, 0.5f, false);
  MoveTo(c, {10, 0});
  // The ray ends at x = 1 and the old circle begins at -0.5, so this hit can only come from the
  // place recorded before the move.
  EXPECT_EQ(physics().Raycast({-2, 0}, {1, 0}, 3).collider, c) << "still where it was placed";
  // Takes over the transforms without a full step: no contacts are reported, but the queries now
  // see the circle at x = 10.
  physics().SyncTransforms();
  EXPECT_EQ(physics().Raycast({-2, 0}, {1, 0}, 3).collider, nullptr);
  EXPECT_EQ(physics().Raycast({8, 0}, {1, 0}, 3).collider, c);
  // Joining the world places it at once.
  auto* fresh = Circle("fresh", {20, 0}, 0.5f, false);
  EXPECT_EQ(physics().OverlapCircleAll({20, 0}, 0.1f), (std::vector<Collider2D*>{fresh}));
}

// A collider that has not moved keeps its place from step to step; any
// change of its own transform or a parent's, of its shape, flag or layers
// is seen at the next step, and its bounds follow the transform at once.
TEST_P(PhysicsTest, EveryChangeThatMovesAColliderIsSeen) {
  // Each row puts a circle under mid, which hangs under top, so that it starts at (0, 3) over Q.
  // The row then makes one change and states how many of P and Q the circle touches afterwards.
  GameObject* top = Object("top", {0, 0});
  GameObject* mid = engine.CreateGameObject("mid", &top->transform());
  GameObject* away = Object("away", {50, 50});
  Circle("P", {3, 0}, 0.1f, false);
  Circle("Q", {0, 3}, 0.1f, false);
  // P and Q are on layer 0, so the row that moves the circle to layer 5 must lose its contact.
  physics().IgnoreLayerCollision(5, 0);
  struct Row {
    const char* what;
    std::function<void(CircleCollider2D&)> change;
    size_t contacts;  // with P and Q after it
    bool atP;         // placed over P
  };
  // Most changes bring the circle from (0, 3) to P at (3, 0), for instance the root's turn by -90
  // degrees. Doubling the root's scale puts it at (0, 6) with radius 1, clear of Q. Radius 4.5
  // reaches P as well, because sqrt(18) is about 4.24, so that row has two contacts.
  const Row rows[] = {
      {"nothing", [](CircleCollider2D&) {}, 1, false},
      {"own position", [](CircleCollider2D& c) { c.transform().SetLocalPosition({3, -3, 0}); }, 1, true},
      {"parent's position", [&](CircleCollider2D&) { mid->transform().SetLocalPosition({3, 0, 0}); }, 1, true},
      {"root's rotation", [&](CircleCollider2D&) { top->transform().SetRotation(Quaternion::Euler(0, 0, -90)); }, 1,
       true},
      {"root's scale", [&](CircleCollider2D&) { top->transform().SetLocalScale({2, 2, 1}); }, 0, false},
      {"a new parent", [&](CircleCollider2D& c) { c.transform().SetParent(&away->transform(), false); }, 0, false},
      {"offset", [](CircleCollider2D& c) { c.offset = {3, -3}; }, 1, true},
      {"radius", [](CircleCollider2D& c) { c.radius = 4.5f; }, 2, true},
      {"trigger flag", [](CircleCollider2D& c) { c.isTrigger = false; }, 0, false},
      {"layer", [](CircleCollider2D& c) { c.gameObject().SetLayer(5); }, 0, false},
      {"layer matrix", [&](CircleCollider2D&) { physics().IgnoreLayerCollision(0, 0); }, 0, false},
  };
  // Compares exactly, without a tolerance, so that a step may not disturb the bounds even
  // slightly.
  auto same = [](const engine::Bounds& a, const engine::Bounds& b) {
    return a.center.x == b.center.x && a.center.y == b.center.y && a.center.z == b.center.z &&
           a.extents.x == b.extents.x && a.extents.y == b.extents.y && a.extents.z == b.extents.z;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // top, mid and the layer matrix are shared by all rows, so whatever an earlier row may have
    // changed is put back before the new circle is made.
    top->transform().SetPosition({0, 0, 0});
    top->transform().SetRotation(Quaternion::identity());
    top->transform().SetLocalScale({1, 1, 1});
    mid->transform().SetLocalPosition({0, 3, 0});
    physics().IgnoreLayerCollision(0, 0, false);
    GameObject* go = engine.CreateGameObject("c", &mid->transform());
    auto* c = go->AddComponent<CircleCollider2D>();
    c->isTrigger = true;
    physics().Step();
    // The second step runs with nothing changed. The circle then rests on its kept place, which is
    // the state the row's change has to break.
    physics().Step();
    ASSERT_EQ(physics().contactCount(), 1u);
    EXPECT_TRUE(same(c->bounds(), {{0, 3, 0}, {0.5f, 0.5f, 0}}));
    row.change(*c);
    // Read before the step, to show that the bounds follow the change at once; the comparison
    // further down shows that the step leaves them as they are.
    const engine::Bounds now = c->bounds();
    physics().Step();
    EXPECT_EQ(physics().contactCount(), row.contacts);
    const auto atP = physics().OverlapCircleAll({3, 0}, 0.01f);
    EXPECT_EQ(std::find(atP.begin(), atP.end(), c) != atP.end(), row.atP);
    EXPECT_TRUE(same(c->bounds(), now));
    // Whatever the change was, a query at the new centre must find the circle, which rules out a
    // stale entry in the broad phase.
    const auto atCentre = physics().OverlapCircleAll({now.center.x, now.center.y}, 0.01f);
    EXPECT_NE(std::find(atCentre.begin(), atCentre.end(), c), atCentre.end());
    // Removed immediately so that the next row does not count this circle's contacts or find it at
    // P.
    engine.DestroyImmediate(go);
  }
}

// An object that changes layer while its collider stays in the same cells:
// queries and contacts take the new layer from the next step on, however
// many cells the collider covers.
TEST_P(PhysicsTest, ALayerChangedInPlaceCountsFromTheNextStep) {
  // Box and circle overlap from the start, but layers 8 and 10 ignore each other. The pair begins
  // to count only when the box moves to layer 9.
  physics().IgnoreLayerCollision(8, 10);
  struct Row {
    const char* what;
    Vector2 size;
  };
  const Row rows[] = {{"in one cell", {0.4f, 0.4f}}, {"over a few cells", {2.5f, 2.5f}}, {"over very many", {60, 60}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    BoxCollider2D* a = Box("a", {0.5f, 0.5f}, row.size, true, 8);
    CircleCollider2D* c = Circle("c", {0.5f, 0.5f}, 0.1f, false, 10);
    physics().Step();
    EXPECT_EQ(Take(), std::vector<std::string>{});
    // A short ray inside one cell, and a small circle.
    auto ray = [&](int layer) {
      // Runs from x = 0.05 to 0.45 at y = 0.4. The smallest box starts at 0.3, so it is hit, and
      // the larger ones already hold the origin.
      return physics().Raycast({0.05f, 0.4f}, {1, 0}, 0.4f, LayerMask::Layer(layer)).collider;
    };
    auto near = [&](int layer) { return physics().OverlapCircleAll({0.4f, 0.4f}, 0.05f, LayerMask::Layer(layer)); };
    EXPECT_EQ(ray(8), a);
    EXPECT_EQ(ray(9), nullptr);
    // Only the layer changes here. The box keeps its place, so nothing but the layer itself tells
    // the step that its entries need renewing.
    a->gameObject().SetLayer(9);
    EXPECT_EQ(ray(8), a) << "on its old layer until the next step";
    physics().Step();
    EXPECT_EQ(ray(8), nullptr);
    EXPECT_EQ(ray(9), a);
    EXPECT_EQ(near(8), std::vector<Collider2D*>{});
    EXPECT_EQ(near(9), std::vector<Collider2D*>{a});
    // In slot order, which depends on the rows before.
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(Take()), (std::vector<std::string>{"a enter c", "c enter a"}));
    // Going back to layer 8 must both end the contact and bring the box back to queries on that
    // layer.
    a->gameObject().SetLayer(8);
    physics().Step();
    EXPECT_EQ(ray(8), a);
    EXPECT_EQ(sorted(Take()), (std::vector<std::string>{"a exit c", "c exit a"}));
    // The contact has already ended, so deactivating the two logs nothing, and the next row can
    // expect an empty log after its first step.
    a->gameObject().SetActive(false);
    c->gameObject().SetActive(false);
  }
}

TEST_P(PhysicsTest, OverlapCircleAllListsCollidersInCreationOrder) {
  // Made so that neither space nor distance gives the creation order.
  auto* c1 = Circle("c1", {2, 2}, 0.5f, false);
  auto* c2 = Box("c2", {-1.5f, 0}, {1, 1}, true);
  auto* huge = Box("huge", {0, -3}, {5000, 1}, false);  // spans more cells than the grid keeps per collider
  auto* c3 = Circle("c3", {0, 0}, 0.1f, false);
  auto* c4 = Circle("c4", {1.5f, -1}, 0.3f, false, 5);
  auto* far = Circle("far", {30, 30}, 1, false);
  physics().Step();
  // The list follows creation, not distance: c3 lies at the centre and still comes fourth. far is
  // about 41 units away and is left out.
  EXPECT_EQ(physics().OverlapCircleAll({0, 0}, 3), (std::vector<Collider2D*>{c1, c2, huge, c3, c4}));
  EXPECT_EQ(physics().OverlapCircleAll({0, 0}, 3, LayerMask::Layer(0)), (std::vector<Collider2D*>{c1, c2, huge, c3}));
  // Touching counts: c2's right side is at -1.
  EXPECT_EQ(physics().OverlapCircleAll({-0.5f, 0.4f}, 0.5f, LayerMask::Layer(0)), (std::vector<Collider2D*>{c2}));
  // huge runs from -2500 to 2500 in x, so a point far from its centre must find it too.
  EXPECT_EQ(physics().OverlapCircleAll({1500, -3}, 0.1f), (std::vector<Collider2D*>{huge}));
  // The centres are 1.414 apart and the radii add up to 1.5, so the circles meet off the axes.
  EXPECT_EQ(physics().OverlapCircleAll({29, 29}, 0.5f), (std::vector<Collider2D*>{far}));
  // Takes effect in the next query without a step, like disabling a collider.
  c2->gameObject().SetActive(false);
  EXPECT_EQ(physics().OverlapCircleAll({0, 0}, 3, LayerMask::Layer(0)), (std::vector<Collider2D*>{c1, huge, c3}));
  // An infinite radius finds nothing rather than everything.
  for (float bad : {kNaN, kInf}) EXPECT_TRUE(physics().OverlapCircleAll({0, 0}, bad).empty());
  EXPECT_TRUE(physics().OverlapCircleAll({kNaN, 0}, 1).empty());
  EXPECT_EQ(physics().OverlapCircleAll({0, 0}, -1), (std::vector<Collider2D*>{c3})) << "a negative radius is a point";
}

// Crowds bigger than a grid cell holds inside itself take turns at one
// place, each leaving it empty before the next arrives, so the room one
// crowd's cell let go of is taken up by cells of other sizes.
TEST_P(PhysicsTest, CrowdsTakingTurnsAtOnePlaceAreAllFound) {
  // The crowds start 500 units apart, each in a place of its own, so that only the crowd whose
  // turn it is stands at the origin.
  std::vector<std::vector<Collider2D*>> crowds;
  const std::vector<int> sizes{100, 7, 49, 13, 25, 100};
  for (size_t k = 0; k < sizes.size(); ++k) {
    crowds.emplace_back();
    for (int i = 0; i < sizes[k]; ++i)
      crowds.back().push_back(Circle("c", {500.f * static_cast<float>(k + 1), 0}, 0.001f, false));
  }
  // Lays the crowd out ten to a row, 0.01 apart, so even 100 members fit in a square of side 0.09.
  auto place = [](const std::vector<Collider2D*>& crowd, Vector2 at) {
    for (size_t i = 0; i < crowd.size(); ++i)
      MoveTo(crowd[i], {at.x + 0.01f * static_cast<float>(i % 10), at.y + 0.01f * static_cast<float>(i / 10)});
  };
  // The farthest member is about 0.07 from the query's centre, so a radius of 0.2 takes in the
  // whole crowd and nothing else.
  auto found = [&](Vector2 at) { return physics().OverlapCircleAll({at.x + 0.05f, at.y + 0.05f}, 0.2f); };
  for (size_t k = 0; k < crowds.size(); ++k) {
    place(crowds[k], {0, 0});
    // The previous crowd leaves in the same step in which the new one arrives, so one step both
    // empties and refills the place.
    if (k > 0) place(crowds[k - 1], {-300.f * static_cast<float>(k), 40});
    physics().Step();
    // Equality with the crowd's list, which is in creation order, shows that no member is lost and
    // that none of the previous crowd is left over.
    EXPECT_EQ(found({0, 0}), crowds[k]) << "turn " << k;
    if (k > 0) {
      EXPECT_EQ(found({-300.f * static_cast<float>(k), 40}), crowds[k - 1]) << "turn " << k;
    }
  }
}

// Crowds of many sizes in their own cells at once, the largest bigger than
// the grid's first block of member room: each cell keeps exactly its own
// members while the crowds swap places, and after the grid is rebuilt (its
// room let go of and made again).
TEST_P(PhysicsTest, CrowdsOfManySizesAtOnceKeepTheirOwnMembers) {
  const std::vector<int> sizes{7, 13, 25, 49, 100, 200, 400, 800, 3000};
  std::vector<std::vector<Collider2D*>> crowds(sizes.size());
  // Homes lie 10 apart, far beyond the query radius of 0.02, so a stranger in a result can only
  // come from a mix-up of members.
  auto home = [](size_t k) { return Vector2{10.f * static_cast<float>(k), 0}; };
  // Sixty to a row, 0.0001 apart: the 3000 members fill 50 rows and still cover less than 0.006
  // each way.
  auto place = [](const std::vector<Collider2D*>& crowd, Vector2 at) {
    for (size_t i = 0; i < crowd.size(); ++i)
      MoveTo(crowd[i], {at.x + 0.0001f * static_cast<float>(i % 60), at.y + 0.0001f * static_cast<float>(i / 60)});
  };
  for (size_t k = 0; k < sizes.size(); ++k) {
    for (int i = 0; i < sizes[k]; ++i) crowds[k].push_back(Circle("c", home(k), 0.0001f, false));
    place(crowds[k], home(k));
  }
  // When swapped, crowd k stands at the home of its mirror image. With nine sizes, crowd 0 is
  // found at home 8, and crowd 4 stays where it was.
  auto check = [&](const char* when, bool swapped) {
    for (size_t k = 0; k < sizes.size(); ++k) {
      const size_t at = swapped ? sizes.size() - 1 - k : k;
      const Vector2 p = home(at);
      EXPECT_EQ(physics().OverlapCircleAll({p.x + 0.003f, p.y + 0.003f}, 0.02f), crowds[k]) << when << ", crowd " << k;
    }
  };
  physics().Step();
  check("placed", false);
  // All the crowds move before the one step that follows, so small and large cells exchange their
  // members at the same time.
  for (size_t k = 0; k < sizes.size(); ++k) place(crowds[k], home(sizes.size() - 1 - k));
  physics().Step();
  check("swapped", true);
  // Only the cell size changes. The crowds still stand at their swapped homes, so the same answers
  // are expected from a newly built grid.
  physics().SetGridCellSize(0.5f);
  physics().Step();
  check("rebuilt", true);
  for (size_t k = 0; k < sizes.size(); ++k) place(crowds[k], home(k));
  physics().Step();
  check("back home", false);
}

// --- Trigger callbacks ---

TEST_P(PhysicsTest, EnterStayAndExitOncePerStepAfterTheFixedUpdates) {
  auto* field = Circle("field", {0, 0}, 1, true);
  // Only field notes its fixed updates, which gives one marker line per fixed step. The trigger
  // lines must follow it, which proves that callbacks come after FixedUpdate.
  field->GetComponent<TriggerJournal>()->noteFixed = true;
  auto* orb = Circle("orb", {5, 0}, 0.5f, false);
  engine.Step(kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"field fixed"}));
  // The orb now reaches x = 0.7, inside the field's radius of 1.
  MoveTo(orb, {1.2f, 0});
  engine.Step(kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"field fixed", "field enter orb", "orb enter field"}));
  engine.Step(kDt);
  engine.Step(kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"field fixed", "field stay orb", "orb stay field", "field fixed",
                                              "field stay orb", "orb stay field"}));
  // Two fixed steps in one frame: two callbacks.
  engine.Step(2 * kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"field fixed", "field stay orb", "orb stay field", "field fixed",
                                              "field stay orb", "orb stay field"}));
  // The orb now begins at x = 1.1, just outside the field, so exactly one exit follows and the
  // step after it is silent.
  MoveTo(orb, {1.6f, 0});
  engine.Step(kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"field fixed", "field exit orb", "orb exit field"}));
  engine.Step(kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"field fixed"}));
}

TEST_P(PhysicsTest, EndsComeFirstThenTheOtherPairsInAFixedOrder) {
  auto* a = Circle("a", {0, 0}, 1, true);
  auto* b = Circle("b", {0.5f, 0}, 0.2f, false);
  auto* c = Circle("c", {10, 0}, 0.2f, false);
  Circle("d", {-0.5f, 0}, 0.5f, true);
  physics().Step();
  // b begins at x = 0.3 and d ends at 0, so those two do not meet. The pairs of a are ordered by
  // the age of the other collider.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a enter b", "b enter a", "a enter d", "d enter a"}));
  MoveTo(b, {20, 0});
  MoveTo(c, {0, 0.3f});
  physics().Step();
  // The exit comes first. The remaining pairs then go by age whatever their kind, so the new
  // contact of a with c precedes the lasting one of a with d.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a exit b", "b exit a", "a enter c", "c enter a", "a stay d",
                                              "d stay a", "c enter d", "d enter c"}));
  (void)a;
}

TEST_P(PhysicsTest, LeavingTheWorldRaisesExitAtOnceAndJoiningEnterAtTheNextStep) {
  auto* a = Circle("a", {0, 0}, 1, true);
  auto* b = Circle("b", {0.5f, 0}, 0.5f, false);
  physics().Step();
  // Drops the enter lines, so the checks below see only what leaving and rejoining cause.
  Take();
  // Disabling the collider.
  b->SetEnabled(false);
  // The exits are raised inside SetEnabled, before any step, and the next step must not repeat
  // them.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a exit b", "b exit a"}));
  physics().Step();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(b->inWorld());
  b->SetEnabled(true);
  EXPECT_TRUE(Take().empty()) << "enabling over an overlap waits for the step";
  physics().Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"a enter b", "b enter a"}));
  // Deactivating the object; its disabled journal still hears.
  b->GetComponent<TriggerJournal>()->SetEnabled(false);
  b->gameObject().SetActive(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a exit b", "b exit a"}));
  b->gameObject().SetActive(true);
  physics().Step();
  // b's journal is still disabled at this point, so the enter reaches disabled components just as
  // the exit did.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a enter b", "b enter a"}));
  // Destroying the collider component.
  engine.Destroy(a);
  // Destroying a single component raises its exit at once, unlike destroying a whole object, which
  // waits for the end of the frame.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a exit b", "b exit a"}));
  engine.Step(kDt);
  EXPECT_TRUE(Take().empty());
  // Only b is left. The count is read after an engine step, which completes the destruction of a.
  EXPECT_EQ(physics().colliderCount(), 1u);
}

TEST_P(PhysicsTest, DestroyedObjectsLeaveAtTheEndOfTheFrame) {
  Circle("a", {0, 0}, 1, true);
  auto* b = Circle("b", {0.5f, 0}, 0.5f, false);
  engine.Step(kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a enter b", "b enter a"}));
  // Only marks the object. b still takes part in the coming fixed step and leaves when that frame
  // ends.
  engine.Destroy(&b->gameObject());
  EXPECT_TRUE(Take().empty()) << "still there until the frame ends";
  engine.Step(kDt);
  // One frame shows both halves: the stay from the fixed step, then the exit from the removal at
  // the frame's end.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a stay b", "b stay a", "a exit b", "b exit a"}));
  engine.Step(kDt);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(physics().colliderCount(), 1u);
}

TEST_P(PhysicsTest, CallbacksMayDisableDestroyAndCreateSafely) {
  auto* a = Circle("a", {0, 0}, 1, true);
  auto* b = Circle("b", {0.5f, 0}, 0.3f, false);
  auto* c = Circle("c", {-0.5f, 0}, 0.3f, false);
  auto* d = Circle("d", {0, 0.5f}, 0.3f, false);
  // a, on meeting b: deactivates b (whose Enter is then never sent), destroys
  // c (still told this step, gone at the frame's end), makes a new collider
  // over itself (met at the next step) and destroys d's collider component.
  a->GetComponent<TriggerJournal>()->react = [&](const char* what, Collider2D* other) {
    // Acts on a single event, so the changes are made once and the later enter and exit calls pass
    // through.
    if (std::string(what) != "enter" || other != b) return;
    b->gameObject().SetActive(false);
    engine.Destroy(&c->gameObject());
    Circle("late", {0, 0}, 0.2f, false);
    engine.Destroy(d);
  };
  engine.Step(kDt);
  // b is sent no exit because it never heard its enter, while a hears both. d gives no line at
  // all, since its collider is gone before its pair is reached. The exits of c come last, when the
  // frame ends.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a enter b", "a exit b", "a enter c", "c enter a", "a exit c", "c exit a"}));
  engine.Step(kDt);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a enter late", "late enter a"}));
  // a and the late circle remain; b is inactive, and c and d's collider are destroyed.
  EXPECT_EQ(physics().colliderCount(), 2u);
}

// An object none of whose components takes trigger callbacks is passed
// over; one given such a component during a callback hears its later
// contacts of the same step.
TEST_P(PhysicsTest, AComponentAddedDuringACallbackHearsTheSameStepsLaterContacts) {
  // Made through Object and not Circle, so x starts without a journal and can hear nothing.
  GameObject* x = Object("x", {0, 0});
  auto* xc = x->AddComponent<CircleCollider2D>();
  xc->isTrigger = true;
  auto* y = Circle("y", {0.5f, 0}, 0.3f, false);
  Circle("z", {-0.5f, 0}, 0.3f, false);
  y->GetComponent<TriggerJournal>()->react = [&](const char* what, Collider2D* other) {
    // Gives x its journal in the middle of the dispatch, after its turn in the pair with y has
    // passed.
    if (std::string(what) == "enter" && other == xc) Journal(x);
  };
  physics().Step();
  // x never hears of y in this step, because its turn came before it could listen. The pair with z
  // comes later, so there both sides are told.
  EXPECT_EQ(Take(), (std::vector<std::string>{"y enter x", "x enter z", "z enter x"}));
  physics().Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"x stay y", "y stay x", "x stay z", "z stay x"}));
}

// Ends are told at the start of a step in their order: a component that
// takes the exit, added to an object during the exit of an earlier end,
// hears the object's own end of that step.
TEST_P(PhysicsTest, AnExitListenerAddedDuringAnEarlierEndHearsItsOwnEnd) {
  // x and z start without journals. Only y listens, and its exit callback is what gives x a
  // journal.
  GameObject* x = Object("x", {0, 0});
  auto* xc = x->AddComponent<CircleCollider2D>();
  xc->isTrigger = true;
  xc->radius = 1;
  auto* y = Circle("y", {0.5f, 0}, 0.3f, false);
  GameObject* z = Object("z", {-0.5f, 0});
  z->AddComponent<CircleCollider2D>()->radius = 0.3f;
  y->GetComponent<TriggerJournal>()->react = [&](const char* what, Collider2D* other) {
    if (std::string(what) == "exit" && other == xc) Journal(x);
  };
  physics().Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"y enter x"}));
  // y and z leave x before the same step, so both ends are told in one pass, x with y first.
  MoveTo(y, {20, 0});
  z->transform().SetPosition({-20, 0, 0});
  physics().Step();
  // x gets its journal too late for its own end with y, but in time for the one with z. z has no
  // journal, so its side stays silent.
  EXPECT_EQ(Take(), (std::vector<std::string>{"y exit x", "x exit z"}));
  EXPECT_EQ(physics().contactCount(), 0u);
}

TEST_P(PhysicsTest, AReceiverThatLeavesDuringItsEnterGetsNoMoreOfIt) {
  auto* a = Circle("a", {0, 0}, 1, true);
  auto* b = Circle("b", {0.5f, 0}, 0.3f, false);
  // b's second component would hear the Enter after the first deactivated b.
  auto* second = b->gameObject().AddComponent<TriggerJournal>();
  // This journal shares the log and the object's name, so its lines look the same as the first
  // one's. It takes two "b exit a" lines to show that both heard the exit.
  second->log = &log;
  // The reaction sits on b's first journal only, so the second has not had its turn when b is
  // deactivated.
  b->GetComponent<TriggerJournal>()->react = [&](const char* what, Collider2D*) {
    if (std::string(what) == "enter") b->gameObject().SetActive(false);
  };
  physics().Step();
  // The Exit reaches every component of b, the Enter only those before the
  // one that deactivated it.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a enter b", "b enter a", "a exit b", "b exit a", "b exit a"}));
  (void)a;
}

// An object that takes no trigger callback when its contact begins but
// gains a component that takes the exit before the contact ends is told the
// exit: added between steps, or by a callback of the step before.
TEST_P(PhysicsTest, AnExitTakerAddedDuringAContactHearsItsEnd) {
  for (bool byCallback : {false, true}) {
    SCOPED_TRACE(byCallback ? "added by a callback" : "added between steps");
    // Both passes share one world, so the second pass uses names of its own to keep its lines
    // apart.
    GameObject* a = Object(byCallback ? "a2" : "a", {0, 0});
    TriggerJournal* watcher = byCallback ? Journal(Object("w", {0, 0})) : nullptr;
    auto* ca = a->AddComponent<CircleCollider2D>();
    ca->radius = 1;
    ca->isTrigger = true;
    GameObject* b = Object(byCallback ? "b2" : "b", {0.5f, 0});
    b->AddComponent<CircleCollider2D>()->radius = 0.5f;
    if (byCallback) {
      // w overlaps a too; its Enter adds b's journal in the step's dispatch.
      auto* cw = watcher->gameObject().AddComponent<CircleCollider2D>();
      // This circle is solid and is made after b. It therefore makes no contact with b, and its
      // pair with a is dispatched after the pair of a and b, whose enter finds no listener.
      cw->radius = 0.1f;
      watcher->react = [&](const char* what, Collider2D* other) {
        if (std::string(what) == "enter" && &other->gameObject() == a) Journal(b);
      };
    }
    physics().Step();
    // Drops the lines of w, so that the later check starts from an empty log.
    Take();
    if (!byCallback) Journal(b);
    // b's left edge is now at 4.5, well outside a's radius of 1, so the contact ends at the next
    // step.
    PhysicsFixture::MoveTo(b->GetComponent<CircleCollider2D>(), {5, 0});
    physics().Step();
    std::vector<std::string> got = Take();
    // w still overlaps a and reports its stay in this step. Its lines are taken out, since the
    // check is about b alone.
    std::erase_if(got, [](const std::string& line) { return line.rfind("w ", 0) == 0; });
    EXPECT_EQ(got, (std::vector<std::string>{std::string(byCallback ? "b2 exit a2" : "b exit a")}));
    // Clears the origin for the second pass, which places its objects at the same spot.
    a->SetActive(false);
    b->SetActive(false);
    if (watcher) watcher->gameObject().SetActive(false);
    Take();
  }
}

TEST(Physics2DShutdown, AnEngineShuttingDownRaisesNothing) {
  std::vector<std::string> log;
  {
    PhysicsFixture f;
    // a and b are still in contact when the block ends, so the engine is torn down with an open
    // pair.
    f.Circle("a", {0, 0}, 1, true);
    f.Circle("b", {0.5f, 0}, 0.5f, false);
    f.engine.Step(kDt);
    // Copied to the outer vector because the fixture, with its own log, is gone by the time of the
    // check.
    log = f.Take();
    f.log.clear();
    // The fixture's engine goes first; its journal pointer is to f.log.
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a enter b", "b enter a"}));
}

// Both broad phases give the same callbacks and query answers for a busy,
// moving scene (and the same on every run). Layered: the colliders spread
// over five layers, some of which do not meet themselves or each other.
std::vector<std::string> RunBusyScene(Physics2D::BroadPhase kind, float cellSize, bool layered = false) {
  PhysicsFixture f(kind);
  f.physics().SetGridCellSize(cellSize);
  if (layered) {
    // Covers the different kinds of rule: layers 1 and 4 ignore themselves, and the pairs 1 with 2
    // and 0 with 3 ignore each other.
    f.physics().IgnoreLayerCollision(1, 1);
    f.physics().IgnoreLayerCollision(1, 2);
    f.physics().IgnoreLayerCollision(3, 0);
    f.physics().IgnoreLayerCollision(4, 4);
  }
  engine::Random rng;
  // The fixed seed gives each run the same scene and the same queries, so two outputs can differ
  // only through the broad phase, the cell size or the layers.
  rng.InitState(7);
  std::vector<Collider2D*> cs;
  std::vector<Vector2> vel;
  for (int i = 0; i < 120; ++i) {
    Vector2 at{rng.Range(-6.f, 6.f), rng.Range(-6.f, 6.f)};
    std::string name = "o" + std::to_string(i);
    Collider2D* c;
    // Every fifth object is a box, and the others are circles. The trigger flags follow the index
    // in another rhythm, so triggers and solids of both shapes are mixed.
    if (i % 5 == 0)
      c = f.Box(name, at, {rng.Range(0.2f, 2.f), rng.Range(0.2f, 2.f)}, i % 2 == 0);
    else
      c = f.Circle(name, at, rng.Range(0.05f, 0.6f), i % 3 != 0);
    if (i % 7 == 0) c->transform().SetRotation(Quaternion::Euler(0, 0, rng.Range(0.f, 90.f)));
    if (layered) c->gameObject().SetLayer(i % 5);
    cs.push_back(c);
    vel.push_back({rng.Range(-0.3f, 0.3f), rng.Range(-0.3f, 0.3f)});
  }
  std::vector<std::string> out;
  for (int step = 0; step < 40; ++step) {
    for (size_t i = 0; i < cs.size(); ++i) {
      Vector3 p = cs[i]->transform().position();
      cs[i]->transform().SetPosition({p.x + vel[i].x, p.y + vel[i].y, 0});
    }
    // Takes one collider out in mid-run, so the comparison also covers the exits raised outside a
    // step.
    if (step == 20) cs[3]->gameObject().SetActive(false);
    // Object 8 starts on layer 3, which ignores only layer 0, and moves to layer 1, which ignores
    // both 1 and 2.
    if (layered && step == 25) cs[8]->gameObject().SetLayer(1);  // into a layer that meets less
    f.engine.Step(kDt);
    for (int r = 0; r < 10; ++r) {
      Vector2 o{rng.Range(-7.f, 7.f), rng.Range(-7.f, 7.f)};
      Vector2 d{rng.Range(-1.f, 1.f), rng.Range(-1.f, 1.f)};
      engine::RaycastHit2D hit = f.physics().Raycast(o, d, rng.Range(0.f, 15.f));
      // The distance is part of the line, so two runs agree only when they meet the same collider
      // at the same distance to six decimals.
      f.log.push_back(hit ? "ray " + hit.collider->gameObject().name() + " " + std::to_string(hit.distance)
                          : std::string("ray none"));
    }
    for (Collider2D* c : f.physics().OverlapCircleAll({rng.Range(-5.f, 5.f), 0}, 1.5f))
      f.log.push_back("near " + c->gameObject().name());
    // Callback, ray and circle lines of one step share the log, so the final comparison also fixes
    // their order against each other.
    auto got = f.Take();
    out.insert(out.end(), got.begin(), got.end());
  }
  return out;
}

TEST(Physics2DBroadPhases, GridAndTreeAgreeOnABusyScene) {
  std::vector<std::string> grid = RunBusyScene(Physics2D::BroadPhase::Grid, 1);
  // Sets a floor on the number of enters, because equal outputs would prove little if hardly
  // anything met.
  EXPECT_GT(std::count_if(grid.begin(), grid.end(), [](auto& s) { return s.find(" enter ") != std::string::npos; }),
            50);
  // Objects are named "o" and a number, so "ray o" counts the hits and leaves out the "ray none"
  // lines.
  EXPECT_GT(std::count_if(grid.begin(), grid.end(), [](auto& s) { return s.rfind("ray o", 0) == 0; }), 20);
  EXPECT_EQ(RunBusyScene(Physics2D::BroadPhase::Tree, 1), grid);
  EXPECT_EQ(RunBusyScene(Physics2D::BroadPhase::Grid, 0.3f), grid) << "small cells: rays cross many";
  EXPECT_EQ(RunBusyScene(Physics2D::BroadPhase::Grid, 7), grid) << "large cells";
  EXPECT_EQ(RunBusyScene(Physics2D::BroadPhase::Grid, 1), grid) << "the same on every run";
}

// Cells whose members mix layers: the pairs of layers that meet, and only
// those, are found, however the members of each layer lie in the cells.
TEST(Physics2DBroadPhases, GridAndTreeAgreeWhenLayersMix) {
  std::vector<std::string> grid = RunBusyScene(Physics2D::BroadPhase::Grid, 1, true);
  EXPECT_GT(std::count_if(grid.begin(), grid.end(), [](auto& s) { return s.find(" enter ") != std::string::npos; }),
            30);
  // Shows that the layer rules do change the outcome. Otherwise this test would only repeat the
  // one before.
  EXPECT_NE(grid, RunBusyScene(Physics2D::BroadPhase::Grid, 1)) << "the layers change what meets";
  EXPECT_EQ(RunBusyScene(Physics2D::BroadPhase::Tree, 1, true), grid);
  EXPECT_EQ(RunBusyScene(Physics2D::BroadPhase::Grid, 0.3f, true), grid) << "small cells";
  EXPECT_EQ(RunBusyScene(Physics2D::BroadPhase::Grid, 7, true), grid) << "large cells: many layers in one";
}

// Queries on some layers through crowded cells of mixed layers: whatever the
// cells hold (a crowd of a layer the mask rejects, with the few it accepts
// among them at any place), the grid finds what the tree finds.
std::vector<std::string> RunMaskedQueries(Physics2D::BroadPhase kind, float cellSize) {
  PhysicsFixture f(kind);
  f.physics().SetGridCellSize(cellSize);
  engine::Random rng;
  rng.InitState(11);
  for (int i = 0; i < 300; ++i) {
    // Mostly layer 1 (the crowd); every seventh on layer 2 and every
    // eleventh on layer 3, so runs of the crowd and lone others alternate.
    const int layer = i % 11 == 0 ? 3 : (i % 7 == 0 ? 2 : 1);
    // Eleven is tested before seven, so an index divisible by both, such as 77, goes to layer 3.
    f.Circle("o" + std::to_string(i), {rng.Range(-2.f, 2.f), rng.Range(-2.f, 2.f)}, rng.Range(0.05f, 0.3f),
             i % 2 == 0, layer);
  }
  // Places the colliders without a step, which is all that queries need; this scene is about
  // queries and not contacts.
  f.physics().SyncTransforms();
  // No object is on layer 4, so the queries with that mask must come back empty from the middle of
  // the crowd.
  const engine::LayerMask masks[] = {engine::LayerMask::Layer(2), engine::LayerMask::Layer(3),
                                     engine::LayerMask::Layer(2) | engine::LayerMask::Layer(3),
                                     engine::LayerMask::Layer(1), engine::LayerMask::Layer(4)};
  std::vector<std::string> out;
  for (engine::LayerMask mask : masks)
    for (int r = 0; r < 60; ++r) {
      Vector2 o{rng.Range(-2.5f, 2.5f), rng.Range(-2.5f, 2.5f)};
      Vector2 d{rng.Range(-1.f, 1.f), rng.Range(-1.f, 1.f)};
      // Short rays (within a cell or two) and long ones.
      const float length = r % 2 == 0 ? rng.Range(0.f, 0.3f) : rng.Range(0.f, 6.f);
      engine::RaycastHit2D hit = f.physics().Raycast(o, d, length, mask);
      out.push_back(hit ? "ray " + hit.collider->gameObject().name() + " " + std::to_string(hit.distance)
                        : std::string("ray none"));
      for (Collider2D* c : f.physics().OverlapCircleAll(o, rng.Range(0.f, 0.8f), mask))
        out.push_back("near " + c->gameObject().name());
    }
  return out;
}

TEST(Physics2DBroadPhases, MaskedQueriesThroughCrowdsOfOtherLayersAgree) {
  const std::vector<std::string> tree = RunMaskedQueries(Physics2D::BroadPhase::Tree, 1);
  // These floors make sure that the agreement below rests on real hits, for rays and for circles.
  EXPECT_GT(std::count_if(tree.begin(), tree.end(), [](auto& s) { return s.rfind("ray o", 0) == 0; }), 60);
  EXPECT_GT(std::count_if(tree.begin(), tree.end(), [](auto& s) { return s.rfind("near o", 0) == 0; }), 60);
  // The centres lie within a square of side 4. Cells of 0.25 spread the crowd over many cells, and
  // cells of 7 pack it into a few with mixed layers.
  for (float cellSize : {0.25f, 1.f, 7.f})
    EXPECT_EQ(RunMaskedQueries(Physics2D::BroadPhase::Grid, cellSize), tree) << "cell size " << cellSize;
}

// Colliders that sweep across thousands of small cells: the grid lets go of
// the cells they left and still finds each of them, and the pairs they make.
TEST(Physics2DBroadPhases, TheGridKeepsUpWithCollidersCrossingManyCells) {
  std::vector<std::string> runs[2];
  for (int kind = 0; kind < 2; ++kind) {
    PhysicsFixture f(kind == 0 ? Physics2D::BroadPhase::Grid : Physics2D::BroadPhase::Tree);
    f.physics().SetGridCellSize(0.25f);
    std::vector<Collider2D*> cs;
    // A lattice of six columns and five rows with radii 0.3, 0.4 and 0.5; every second circle is a
    // trigger.
    for (int i = 0; i < 30; ++i)
      cs.push_back(f.Circle("c" + std::to_string(i), {static_cast<float>(i % 6), static_cast<float>(i / 6)},
                            0.3f + 0.1f * static_cast<float>(i % 3), i % 2 == 0));
    for (int step = 0; step < 120; ++step) {
      for (size_t i = 0; i < cs.size(); ++i) {
        Vector3 p = cs[i]->transform().position();
        // Two of every four circles go right and two go left, while odd ones rise and even ones
        // sink, so they pass through each other. At 0.7 a step, each crosses 84 units, or 336
        // cells, sideways in 120 steps.
        float dir = i % 4 < 2 ? 1.f : -1.f;
        PhysicsFixture::MoveTo(cs[i], {p.x + dir * 0.7f, p.y + (i % 2 ? 0.45f : -0.3f)});
      }
      f.physics().Step();
      for (Collider2D* c : cs) {
        Vector3 p = c->transform().position();
        // A query at the collider's own centre after each step shows that its entry moved along
        // with it.
        auto near = f.physics().OverlapCircleAll({p.x, p.y}, 0.01f);
        ASSERT_NE(std::find(near.begin(), near.end(), c), near.end()) << "step " << step;
      }
      auto got = f.Take();
      runs[kind].insert(runs[kind].end(), got.begin(), got.end());
    }
  }
  // Guards against two logs that are equal only because almost nothing met.
  EXPECT_GT(runs[0].size(), 50u);
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_P(PhysicsTest, SwitchingTheBroadPhaseKeepsTheContacts) {
  Circle("a", {0, 0}, 1, true);
  Circle("b", {0.5f, 0}, 0.5f, false);
  physics().Step();
  Take();
  // Switches to whichever broad phase the test did not start with, so both directions are covered.
  physics().SetBroadPhase(GetParam() == Physics2D::BroadPhase::Grid ? Physics2D::BroadPhase::Tree
                                                                    : Physics2D::BroadPhase::Grid);
  physics().SetGridCellSize(0.25f);
  physics().Step();
  // A stay, not an exit and a new enter: the contacts outlast the change of broad phase and cell
  // size.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a stay b", "b stay a"}));
}

}  // namespace
