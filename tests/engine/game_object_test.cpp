/*
 * Builds small object trees in a real engine, moves them on with Step, and compares what happened
 * with an expected list. LifecycleProbe components append strings such as "a.Start" to a shared
 * journal, so both the set and the order of callbacks can be checked. The journal is attached
 * after AddComponent returns, which decides whether a probe's Awake and OnEnable are seen. Several
 * checks sit on either side of a Step, since destroys and scene loads take effect there. Copying,
 * names, weak references, type searches, replaced callbacks and engine teardown are covered in the
 * same way.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/free_list.h"
#include "support/lifecycle_probe.h"

using engine::Engine;
using engine::GameObject;
using engine::Vector3;
using testing_support::LifecycleProbe;

namespace {

// Length of one frame in seconds. Tests that want exactly one FixedUpdate per Step set
// fixedDeltaTime to this same value; tests that want none set it to 1, which a few frames of 1/60
// do not add up to.
constexpr float kDt = 1.f / 60.f;

// Under AddressSanitizer objects and their records come from the heap.
#if defined(__SANITIZE_ADDRESS__)
#define TEST_OBJECTS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test needs its own nested #if: a preprocessor without __has_feature could not parse
// the call, even behind a defined() check in the same condition.
#define TEST_OBJECTS_ON_HEAP 1
#endif
#endif

// GoogleTest builds a new fixture for every test, so the engine and the journal start empty and
// nothing carries over from one test to the next.
struct Fixture : ::testing::Test {
  std::vector<std::string> journal;  // outlives the engine, whose teardown still reports
  Engine engine;

  // The label and journal are set after AddComponent returns. On an active object Awake and
  // OnEnable have run by then and leave no entry; on an inactive one they are still to come and
  // will be logged.
  LifecycleProbe* Probe(GameObject* go, const std::string& label) {
    auto* p = go->AddComponent<LifecycleProbe>();
    p->label = label;
    p->journal = &journal;
    return p;
  }
};

using GameObjectTest = Fixture;

TEST_F(GameObjectTest, CallbacksRunInTheEngineOrder) {
  GameObject* go = engine.CreateGameObject("A");
  auto* p = go->AddComponent<LifecycleProbe>();
  EXPECT_TRUE(journal.empty());  // journal attached after Awake/OnEnable ran
  p->journal = &journal;
  p->label = "a";
  // With the fixed step equal to the frame, the Step below contains one fixed step, so a single
  // FixedUpdate lands between Start and Update.
  engine.time().fixedDeltaTime = kDt;
  engine.Step(kDt);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  journal.clear();
  go->SetActive(false);
  // A whole frame with the object inactive. It must add nothing to the journal, which the exact
  // list at the end of the test confirms.
  engine.Step(kDt);
  go->SetActive(true);
  engine.Destroy(go);
  EXPECT_TRUE(go->IsAlive());  // destroy waits for the end of the frame
  engine.Step(kDt);
  // The frame that carries out the destroy shows no FixedUpdate, Update or LateUpdate: once
  // marked, the object gets its OnDisable and OnDestroy and no more steps.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.OnDisable", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(GameObjectTest, AwakeAndEnableWaitForActivation) {
  GameObject* parent = engine.CreateGameObject("P");
  parent->SetActive(false);
  GameObject* child = engine.CreateGameObject("C", &parent->transform());
  // The child's parent is inactive, so the probe is not woken by AddComponent and the journal is
  // in place before Awake. That is why this test can see Awake and OnEnable while the previous one
  // could not.
  Probe(child, "c");
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  engine.Step(kDt);
  // Entries 0 and 1 are the Awake and OnEnable checked above, so index 2 is the first thing the
  // Step wrote.
  EXPECT_EQ(journal[2], "c.Start");
}

TEST_F(GameObjectTest, ObjectsRunInCreationOrderAndComponentsInTheirOrder) {
  GameObject* a = engine.CreateGameObject("A");
  GameObject* b = engine.CreateGameObject("B");
  // Probes are added to B before A, against the order in which the objects were made. Running by
  // order of component creation would give b1 first and fail the comparison below.
  Probe(b, "b1");
  Probe(a, "a1");
  Probe(a, "a2");
  engine.time().fixedDeltaTime = 1;  // no fixed step this frame
  engine.Step(kDt);
  std::vector<std::string> updates;
  // The dot in the pattern matters: "a1.Update" matches, while "a1.FixedUpdate" and
  // "a1.LateUpdate" do not, because another word follows their dot.
  for (auto& j : journal)
    if (j.find(".Update") != std::string::npos) updates.push_back(j);
  EXPECT_EQ(updates, (std::vector<std::string>{"a1.Update", "a2.Update", "b1.Update"}));
}

// Adds a probe to another object from its Update, once.
class ProbeAdder : public engine::Component {
 public:
  // Target and one-shot switch together: null means there is nothing to do. `add` must be set
  // whenever this is, since calling an empty std::function throws.
  GameObject* to = nullptr;
  std::function<void(GameObject*)> add;
  void Update() override {
    if (to) add(to);
    // Cleared after the call, so later frames add no second probe.
    to = nullptr;
  }
};

TEST_F(GameObjectTest, AComponentAddedToAnOlderObjectRunsInThatObjectsPlace) {
  GameObject* a = engine.CreateGameObject("A");
  GameObject* b = engine.CreateGameObject("B");
  GameObject* c = engine.CreateGameObject("C");
  Probe(b, "b1");
  auto* adder = c->AddComponent<ProbeAdder>();
  adder->to = a;
  // C is the newest of the three objects, so when its Update runs the walk has already passed A.
  // The new component must still be filed under A and not at the end of the walk.
  adder->add = [this](GameObject* go) { Probe(go, "a1"); };  // during the update walk
  engine.time().fixedDeltaTime = 1;
  engine.Step(kDt);
  GameObject* d = engine.CreateGameObject("D");
  Probe(d, "d1");
  // Added after d1 but to an older object, so c1 is expected before d1. This is the same rule as
  // for a1, with the insertion made outside the walk.
  Probe(c, "c1");  // between frames
  // Drops the first frame. Whether a1 already got an Update in the frame that added it is left
  // open; the test fixes the order from the next frame on.
  journal.clear();
  engine.Step(kDt);
  std::vector<std::string> updates;
  for (auto& j : journal)
    if (j.find(".Update") != std::string::npos) updates.push_back(j);
  EXPECT_EQ(updates, (std::vector<std::string>{"a1.Update", "b1.Update", "c1.Update", "d1.Update"}));
}

TEST_F(GameObjectTest, DisabledComponentSkipsUpdatesAndStart) {
  GameObject* go = engine.CreateGameObject("A");
  auto* p = Probe(go, "p");
  p->SetEnabled(false);
  engine.time().fixedDeltaTime = 1;
  // The probe is disabled before its first frame, so this Step must not call Start, which then
  // stays due until the component is enabled.
  engine.Step(kDt);
  EXPECT_EQ(journal, (std::vector<std::string>{"p.OnDisable"}));  // Awake ran before the journal was set
  p->SetEnabled(true);
  engine.Step(kDt);
  EXPECT_EQ(journal.back(), "p.LateUpdate");
  // The whole journal is OnDisable, OnEnable, Start, Update, LateUpdate. With five entries, size
  // minus 3 is index 2, so Start came late but still ahead of the first Update.
  EXPECT_EQ(journal[journal.size() - 3], "p.Start");
}

TEST_F(GameObjectTest, InstantiateCopiesTreeAndRemapsInternalReferences) {
  GameObject* tmpl = engine.CreateTemplate("Bullet");
  GameObject* tip = engine.CreateGameObject("Tip", &tmpl->transform());
  GameObject* outside = engine.CreateGameObject("Outside");
  auto* rootProbe = tmpl->AddComponent<LifecycleProbe>();
  rootProbe->value = 7;
  // A reference to an object inside the copied tree. In the copy it has to point to the copy's own
  // Tip, or changes made through it would reach the template.
  rootProbe->target = tip;
  auto* tipProbe = tip->AddComponent<LifecycleProbe>();
  // A reference that leaves the tree. There is no counterpart to map it to, so the copy must keep
  // naming the same outside object.
  tipProbe->target = outside;
  tip->transform().SetLocalPosition({1, 2, 0});
  engine.Step(kDt);
  EXPECT_TRUE(journal.empty());  // templates never run

  GameObject* copy = engine.Instantiate(*tmpl, Vector3{10, 0, 0}, engine::Quaternion::identity());
  EXPECT_EQ(copy->name(), "Bullet(Clone)");
  auto* copyProbe = copy->GetComponent<LifecycleProbe>();
  ASSERT_NE(copyProbe, nullptr);
  EXPECT_EQ(copyProbe->value, 7);
  engine::Transform* copyTip = copy->transform().Find("Tip");
  ASSERT_NE(copyTip, nullptr);
  EXPECT_EQ(copyProbe->target.get(), &copyTip->gameObject());
  EXPECT_EQ(copyTip->gameObject().GetComponent<LifecycleProbe>()->target.get(), outside);
  // The copy's root is at (10, 0, 0) without rotation, and Tip keeps its local offset (1, 2, 0),
  // which gives (11, 2, 0) in the world.
  EXPECT_EQ(copyTip->position(), (Vector3{11, 2, 0}));
  EXPECT_EQ(tmpl->name(), "Bullet");  // the template itself is unchanged
  // Remapping writes to the copy's fields; the template's own reference still names the template's
  // Tip, so the next copy starts from the same data.
  EXPECT_EQ(rootProbe->target.get(), tip);
}

// Instantiates `inner` when woken: a copy made while another is being made.
class NestedSpawner : public engine::Component {
  ENGINE_CLASS(NestedSpawner, engine::Component)
 public:
  engine::Ref<GameObject> inner;
  GameObject* made = nullptr;
  // Runs while the outer Instantiate is still under way. `inner` must have been copied before this
  // is called, otherwise nothing would be spawned and `made` would stay null.
  void Awake() override {
    if (inner) made = engine().Instantiate(*inner, Vector3{0, 0, 0}, engine::Quaternion::identity());
  }
};
// Describes `inner` to the engine as a field, so it takes part in copying. `made` is not
// described: it is a result that a copy's own Awake fills in.
ENGINE_DEFINE_CLASS(NestedSpawner, "TestNestedSpawner") { c.Field("inner", &NestedSpawner::inner); }

// A template of a chain of objects, each probe naming the next object.
GameObject* Chain(Engine& engine, const std::string& name, int length) {
  GameObject* root = engine.CreateTemplate(name);
  GameObject* last = root;
  // `length` counts the root, so the loop starts at 1. Length 3 with the name "Inner" gives Inner,
  // Inner1 and Inner2 joined by two links, and the last object gets no probe.
  for (int i = 1; i < length; ++i) {
    GameObject* next = engine.CreateGameObject(name + std::to_string(i), &last->transform());
    last->AddComponent<LifecycleProbe>()->target = next;
    last = next;
  }
  return root;
}

// Each probe of a copy names the next object of the same copy.
void ExpectChainOfItsOwn(GameObject* copy, int length) {
  GameObject* at = copy;
  for (int i = 1; i < length; ++i) {
    // A fatal assertion returns from this helper alone, which is why the helper is void. The
    // calling test goes on with its next check after such a failure.
    ASSERT_EQ(at->transform().childCount(), 1);
    // The expected object is reached through the copy's own transforms. A target left pointing
    // into the template, or into another copy, therefore cannot compare equal.
    GameObject* next = &at->transform().GetChild(0)->gameObject();
    EXPECT_EQ(at->GetComponent<LifecycleProbe>()->target.get(), next) << "link " << i;
    at = next;
  }
}

TEST_F(GameObjectTest, NestedAndRepeatedInstantiatesEachRemapIntoTheirOwnCopy) {
  GameObject* inner = Chain(engine, "Inner", 3);
  GameObject* outer = Chain(engine, "Outer", 70);
  // The spawner sits on the root of the outer template, so each outer copy makes an inner copy of
  // its own. The two sets of old-to-new references must stay apart, although one Instantiate
  // starts before the other has ended.
  outer->AddComponent<NestedSpawner>()->inner = inner;
  GameObject* first = engine.Instantiate(*outer, Vector3{0, 0, 0}, engine::Quaternion::identity());
  // Copying the same template again must remap from scratch. References left over from the first
  // copy would tie the second copy's chain to the first.
  GameObject* second = engine.Instantiate(*outer, Vector3{0, 0, 0}, engine::Quaternion::identity());
  for (GameObject* copy : {first, second}) {
    ExpectChainOfItsOwn(copy, 70);
    GameObject* made = copy->GetComponent<NestedSpawner>()->made;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "Inner(Clone)");
    ExpectChainOfItsOwn(made, 3);
    EXPECT_EQ(copy->GetComponent<NestedSpawner>()->inner.get(), inner) << "a reference out of the tree stays";
  }
  EXPECT_NE(first->GetComponent<LifecycleProbe>()->target.get(), second->GetComponent<LifecycleProbe>()->target.get());
}

// Copies share their name's text with each other; renaming or destroying
// any one of them, or the original, must leave the others' names as they were.
TEST_F(GameObjectTest, CopiesKeepTheirNamesWhateverHappensToTheOriginalOrEachOther) {
  const std::string kLong = "EnemyBulletWithALongName";  // longer than a string holds in place
  GameObject* original = engine.CreateGameObject(kLong);
  engine.CreateGameObject("ChildOfTheBulletWithALongName", &original->transform());
  GameObject* a = engine.Instantiate(*original);
  GameObject* b = engine.Instantiate(*original);
  EXPECT_EQ(a->name(), kLong + "(Clone)");
  // Compares addresses, not text: name() must return a reference into the shared string for this
  // to hold.
  EXPECT_EQ(&a->name(), &b->name()) << "copies of one original share one text";
  ASSERT_NE(a->transform().Find("ChildOfTheBulletWithALongName"), nullptr);
  // The suffix is added to the name of the object being copied, so a copy of a copy carries it
  // twice.
  EXPECT_EQ(engine.Instantiate(*a)->name(), kLong + "(Clone)(Clone)");

  original->SetName("Renamed");
  EXPECT_EQ(a->name(), kLong + "(Clone)");
  // The earlier copies were made under the old name. A copy made after the rename must use the new
  // text, not a clone name kept from before.
  EXPECT_EQ(engine.Instantiate(*original)->name(), "Renamed(Clone)");

  a->SetName("OnlyThisCopy");
  EXPECT_EQ(b->name(), kLong + "(Clone)");
  EXPECT_EQ(original->name(), "Renamed");
  // B now shares the text of A, "OnlyThisCopy". Renaming A afterwards must give A a text of its
  // own and leave the shared one alone, even when the new name is empty.
  b->ShareName(*a);
  a->SetName("");
  EXPECT_EQ(a->name(), "");
  EXPECT_EQ(b->name(), "OnlyThisCopy");

  GameObject* c = engine.Instantiate(*original);
  GameObject* d = engine.Instantiate(*original);
  GameObject* child = &d->transform().Find("ChildOfTheBulletWithALongName")->gameObject();
  // C and D share one name text made from the original. Both the original and C go at the end of
  // the Step, so D has to keep that text alive by itself, as does its child for the child's name.
  engine.Destroy(original);
  engine.Destroy(c);
  engine.Step(kDt);
  EXPECT_EQ(d->name(), "Renamed(Clone)");
  EXPECT_EQ(child->name(), "ChildOfTheBulletWithALongName");
  EXPECT_EQ(engine.Instantiate(*d)->name(), "Renamed(Clone)(Clone)");

  GameObject* unnamed = engine.CreateGameObject("");
  EXPECT_EQ(engine.Instantiate(*unnamed)->name(), "(Clone)");
}

TEST_F(GameObjectTest, WeakReferencesReadEmptyAfterDestroy) {
  GameObject* go = engine.CreateGameObject("A");
  auto* p = go->AddComponent<LifecycleProbe>();
  engine::Ref<GameObject> refGo(go);
  engine::Ref<LifecycleProbe> refComp(p);
  engine.Destroy(go);
  // Destroy has marked the object but the frame has not ended, so the reference still resolves.
  // After the Step both it and the component's reference read empty.
  EXPECT_TRUE(refGo);
  engine.Step(kDt);
  EXPECT_FALSE(refGo);
  EXPECT_FALSE(refComp);
  EXPECT_EQ(engine.Find("A"), nullptr);
}

// A weak reference holds its object's life record, not the object: copies,
// moves and resets in any order keep the record until its last holder lets
// go, it reads empty once the object went with its engine, and the record
// goes back when the last reference does.
TEST(WeakReferenceTest, TheLastHolderFreesTheLifeRecord) {
  engine::Ref<GameObject> held, copied, moved;
  engine::Ref<engine::Object> asBase;
  engine::Ref<LifecycleProbe> component;
  {
    // The engine lives in this inner scope while the references live outside it, so they are read
    // again after their objects are gone.
    Engine e;
    GameObject* go = e.CreateGameObject("A");
    auto* probe = go->AddComponent<LifecycleProbe>();
    held = go;
    copied = held;
    // A second name for the same reference. Assigning through it must not let go of the record
    // before taking it again, or the last hold could be lost on the way.
    engine::Ref<GameObject>& alias = copied;
    copied = alias;  // onto itself
    engine::Ref<GameObject> passing(held);
    moved = std::move(passing);
    moved = std::move(*&moved);  // onto itself
    // A reference to a base class made from one to a derived class. It counts as one more holder
    // of the same record and empties together with the others.
    asBase = moved;
    component = probe;
    engine::Ref<LifecycleProbe> dropped(probe);
    // Gives up this one hold. `component` refers to the same probe and must go on resolving, as
    // checked below.
    dropped.Reset();
    EXPECT_FALSE(dropped);
    EXPECT_EQ(held.get(), go);
    EXPECT_EQ(copied.get(), go);
    EXPECT_EQ(moved.get(), go);
    EXPECT_EQ(asBase.get(), go);
    EXPECT_EQ(component.get(), probe);
  }
  EXPECT_FALSE(held);
  EXPECT_FALSE(copied);
  EXPECT_FALSE(moved);
  EXPECT_FALSE(asBase);
  EXPECT_FALSE(component);
  // Taken once the engine is gone, so what changes from here on comes from the references alone.
  const std::size_t outstanding = engine::detail::FreeListOutstanding();
  held.Reset();
  // The object's record passes through several hands: `held` lets go, `moved` takes it again from
  // `copied`, then `copied` and `asBase` let go. One holder is left, so the count of blocks must
  // not have moved.
  moved = copied;
  copied.Reset();
  asBase = nullptr;
  EXPECT_EQ(engine::detail::FreeListOutstanding(), outstanding) << "moved still holds the object's record";
  moved.Reset();
  component.Reset();
#if !defined(TEST_OBJECTS_ON_HEAP)
  // Two records are at stake, one for the object held by `moved` and one for the probe held by
  // `component`, hence the difference of 2.
  EXPECT_EQ(engine::detail::FreeListOutstanding(), outstanding - 2) << "both records go with their last holders";
#endif
}

TEST_F(GameObjectTest, SceneLoadDestroysAllButPersistentObjects) {
  GameObject* keep = engine.CreateGameObject("Keep");
  engine.DontDestroyOnLoad(keep);
  GameObject* gone = engine.CreateGameObject("Gone");
  Probe(gone, "gone");
  engine::Ref<GameObject> keepRef(keep), goneRef(gone);
  bool built = false;
  engine.RegisterScene("Level", [&](Engine& e) {
    built = true;
    e.CreateGameObject("LevelRoot");
  });
  auto op = engine.LoadSceneAsync("Level");
  // The load is only requested here. The old objects go and the new scene is built in the Step
  // that follows, after which the operation reports itself done.
  EXPECT_FALSE(op->isDone());
  engine.Step(kDt);
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(built);
  EXPECT_TRUE(keepRef);
  EXPECT_FALSE(goneRef);
  EXPECT_EQ(engine.activeScene().name, "Level");
  EXPECT_NE(engine.Find("LevelRoot"), nullptr);
  // Objects removed by a scene load get their callbacks like any destroyed object, and OnDestroy
  // is the last of them.
  EXPECT_EQ(journal.back(), "gone.OnDestroy");
}

TEST_F(GameObjectTest, TransformKeepsWorldPoseWhenReparented) {
  GameObject* parent = engine.CreateGameObject("P");
  parent->transform().SetPosition({5, 0, 0});
  parent->transform().SetEulerAngles({0, 0, 90});
  parent->transform().SetLocalScale({2, 2, 2});
  GameObject* child = engine.CreateGameObject("C");
  child->transform().SetPosition({5, 2, 0});
  // Keeps the world pose, the default. The child is (0, 2, 0) away from the parent; undoing the 90
  // degree turn gives (2, 0, 0), and dividing by the scale of 2 gives the local position (1, 0,
  // 0).
  child->transform().SetParent(&parent->transform());
  Vector3 local = child->transform().localPosition();
  EXPECT_NEAR(local.x, 1, 1e-5);
  EXPECT_NEAR(local.y, 0, 1e-5);
  Vector3 world = child->transform().position();
  EXPECT_NEAR(world.x, 5, 1e-5);
  EXPECT_NEAR(world.y, 2, 1e-5);
  // The child's own scale must have become a half to cancel the parent's 2, so its size in the
  // world is unchanged.
  EXPECT_NEAR(child->transform().lossyScale().x, 1, 1e-5);
  // Passing false keeps the local values instead. With no parent they are read as world values, so
  // x drops from 5 to 1.
  child->transform().SetParent(nullptr, false);
  EXPECT_NEAR(child->transform().position().x, 1, 1e-5);
}

TEST_F(GameObjectTest, FindObjectOfTypeSkipsInactiveUnlessAsked) {
  GameObject* a = engine.CreateGameObject("A");
  auto* p = a->AddComponent<LifecycleProbe>();
  a->SetActive(false);
  EXPECT_EQ(engine.FindObjectOfType<LifecycleProbe>(), nullptr);
  // The miss just above was for active objects only. It must not answer this wider search, which
  // also accepts inactive ones.
  EXPECT_EQ(engine.FindObjectOfType<LifecycleProbe>(true), p);
}

// A search that found nothing must not hide what appears afterwards, however
// it appears.
TEST_F(GameObjectTest, FindObjectOfTypeFindsWhatAppearsAfterAMiss) {
  struct Case {
    const char* name;
    bool includeInactive;
    // Makes a probe appear in one particular way and returns it, so the search afterwards can be
    // compared with the exact component.
    std::function<LifecycleProbe*(Engine&)> appear;
  };
  const std::vector<Case> cases = {
      {"added to an active object", false,
       [](Engine& e) { return e.CreateGameObject("A")->AddComponent<LifecycleProbe>(); }},
      {"its object activated", false,
       [](Engine& e) {
         GameObject* go = e.CreateGameObject("A");
         go->SetActive(false);
         auto* p = go->AddComponent<LifecycleProbe>();
         // A second miss, made while the probe exists but is inactive. Adding the component may
         // have ended the first miss, so this one makes sure that activation on its own brings the
         // probe into view.
         EXPECT_EQ(e.FindObjectOfType<LifecycleProbe>(), nullptr);
         go->SetActive(true);
         return p;
       }},
      {"its parent activated", false,
       [](Engine& e) {
         GameObject* parent = e.CreateGameObject("P");
         parent->SetActive(false);
         auto* p = e.CreateGameObject("C", &parent->transform())->AddComponent<LifecycleProbe>();
         // Again a miss just before activation. Here the probe's own object is not touched: it
         // becomes active through its parent, and that path has to end the miss too.
         EXPECT_EQ(e.FindObjectOfType<LifecycleProbe>(), nullptr);
         parent->SetActive(true);
         return p;
       }},
      {"added to an inactive object", true,
       [](Engine& e) {
         GameObject* go = e.CreateGameObject("A");
         go->SetActive(false);
         return go->AddComponent<LifecycleProbe>();
       }},
      {"instantiated inactive", true,
       [](Engine& e) {
         GameObject* tmpl = e.CreateTemplate("T");
         e.CreateGameObject("Child", &tmpl->transform())->AddComponent<LifecycleProbe>();
         // The last argument leaves the copy inactive, so the probe is not woken. The search that
         // includes inactive objects must find it all the same, down in the copy's child.
         GameObject* copy = e.Instantiate(*tmpl, Vector3{0, 0, 0}, engine::Quaternion::identity(), nullptr, false);
         return copy->transform().GetChild(0)->gameObject().GetComponent<LifecycleProbe>();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new engine, so no remembered miss or leftover probe from an earlier case
    // can affect the result.
    Engine e;
    ASSERT_EQ(e.FindObjectOfType<LifecycleProbe>(c.includeInactive), nullptr);
    LifecycleProbe* p = c.appear(e);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(e.FindObjectOfType<LifecycleProbe>(c.includeInactive), p);
  }
}

// Classes for the misses a class was already passed over for.
class MissBase : public engine::Component {};
// Derived from MissBase, so it answers a search for MissBase. Checking a miss against a class
// therefore has to consider base classes, not just the class itself.
class MissLeaf : public MissBase {};
class MissOther : public engine::Component {};
class MissThird : public engine::Component {};

// An object whose class was already checked against the misses of its time
// is checked again against a miss that came later, or that another engine
// made, when its object is activated.
TEST_F(GameObjectTest, FindObjectOfTypeFindsAClassCheckedBeforeTheMiss) {
  struct Case {
    const char* name;
    // Leaves the leaf's object inactive with a miss of MissBase remembered.
    std::function<void(Engine&, GameObject*)> before;
  };
  auto passOver = [](GameObject* leafObject) {
    // Switching the object on has its class checked against the misses known at that moment.
    // Switching it off again leaves it inactive, so a following search for MissBase still finds
    // nothing.
    leafObject->SetActive(true);
    leafObject->SetActive(false);
  };
  const std::vector<Case> cases = {
      {"a miss added after the class was passed",
       [&](Engine& e, GameObject* leafObject) {
         EXPECT_EQ(e.FindObjectOfType<MissOther>(), nullptr);
         passOver(leafObject);
         EXPECT_EQ(e.FindObjectOfType<MissBase>(), nullptr);
       }},
      {"a miss added after another one was found",
       [&](Engine& e, GameObject* leafObject) {
         EXPECT_EQ(e.FindObjectOfType<MissOther>(), nullptr);
         EXPECT_EQ(e.FindObjectOfType<MissThird>(), nullptr);
         passOver(leafObject);
         // Ends the MissThird miss, and the next search adds one for MissBase. Two misses are open
         // both when the leaf was passed over and when it is activated again, so their number
         // alone cannot show that the list changed.
         e.CreateGameObject("Third")->AddComponent<MissThird>();
         EXPECT_EQ(e.FindObjectOfType<MissBase>(), nullptr);
       }},
      {"the class passed in another engine with a list as long",
       [&](Engine& e, GameObject* leafObject) {
         {
           // A second engine in which the leaf class is passed over with one open miss. The main
           // engine then also has one, but for MissBase, so what was learnt about the class here
           // must not be applied there.
           Engine other;
           GameObject* there = other.CreateGameObject("There");
           there->SetActive(false);
           there->AddComponent<MissLeaf>();
           EXPECT_EQ(other.FindObjectOfType<MissOther>(), nullptr);
           passOver(there);
         }
         EXPECT_EQ(e.FindObjectOfType<MissBase>(), nullptr);
         (void)leafObject;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    GameObject* leafObject = e.CreateGameObject("Leaf");
    leafObject->SetActive(false);
    auto* leaf = leafObject->AddComponent<MissLeaf>();
    c.before(e, leafObject);
    // The step under test: the class has been checked before, and this activation must still end
    // the miss for MissBase.
    leafObject->SetActive(true);
    EXPECT_EQ(e.FindObjectOfType<MissBase>(), leaf);
  }
}

// Steps a class replaces are called, whichever way it replaces them; the
// engine passes over only the empty defaults.
class StepsPlain : public engine::Component {
  ENGINE_CLASS(StepsPlain, engine::Component)
};
// Not described itself: it shares its base's description.
class StepsUndescribed : public StepsPlain {
 public:
  int updates = 0;
  // Without a description of its own, this class is known to the engine as StepsPlain, which
  // replaces nothing. The override would be skipped if the engine trusted that description for
  // this object.
  void Update() override { ++updates; }
};
class StepsMiddle : public engine::Component {
  ENGINE_CLASS(StepsMiddle, engine::Component)
 public:
  int lates = 0;

 protected:
  // Protected here and private in the class below. Access does not affect a virtual call made
  // through the base, so the engine reaches these overrides like public ones.
  void LateUpdate() override { ++lates; }
};
class StepsLeaf : public StepsMiddle {
  // Names StepsMiddle as the base, and the LateUpdate override inherited from it must count for
  // this class as well.
  ENGINE_CLASS(StepsLeaf, StepsMiddle)
 public:
  int fixed = 0, stays = 0;

 private:
  void FixedUpdate() override { ++fixed; }
  void OnTriggerStay2D(engine::Collider2D*) override { ++stays; }
};
ENGINE_DEFINE_CLASS(StepsPlain, "TestStepsPlain") {}
ENGINE_DEFINE_CLASS(StepsMiddle, "TestStepsMiddle") {}
ENGINE_DEFINE_CLASS(StepsLeaf, "TestStepsLeaf") {}

TEST_F(GameObjectTest, ReplacedStepsRunHoweverTheyAreReplaced) {
  using C = engine::Component;
  EXPECT_EQ(StepsPlain::StaticClass().overrides(), 0u);
  EXPECT_EQ(StepsMiddle::StaticClass().overrides(), C::kLateUpdateStep);
  EXPECT_EQ(StepsLeaf::StaticClass().overrides(), C::kLateUpdateStep | C::kFixedUpdateStep | C::kTriggerStayStep);

  engine.time().fixedDeltaTime = kDt;
  GameObject* a = engine.CreateGameObject("A");
  auto* undescribed = a->AddComponent<StepsUndescribed>();
  // The object's real class is not the one described, so every step is assumed to be replaced. An
  // empty call costs little, while a skipped override would be lost.
  EXPECT_EQ(undescribed->steps(), C::kAllSteps);
  // This circle and the one on the copy below are both centred on the origin, so they overlap from
  // the first fixed step and keep touching.
  a->AddComponent<engine::CircleCollider2D>()->isTrigger = true;
  GameObject* tmpl = engine.CreateTemplate("Leaf");
  tmpl->AddComponent<StepsLeaf>();
  tmpl->AddComponent<engine::CircleCollider2D>();
  GameObject* b = engine.Instantiate(*tmpl, Vector3{0, 0, 0}, engine::Quaternion::identity(), nullptr, true);
  auto* leaf = b->GetComponent<StepsLeaf>();
  ASSERT_NE(leaf, nullptr);
  // Three frames with one fixed step each: three updates, three late updates and three fixed
  // updates are due.
  for (int i = 0; i < 3; ++i) engine.Step(kDt);
  EXPECT_EQ(undescribed->updates, 3);
  EXPECT_EQ(leaf->lates, 3);
  EXPECT_EQ(leaf->fixed, 3);
  EXPECT_EQ(leaf->stays, 2);  // the first step's contact is an enter
}

// The engine's end tears every tree down as a destroy does (the tree's
// disables, then its destroys, children first), however many children a
// root holds; subscriptions still held by the objects go quietly with them.
TEST(EngineEndTest, TearsEveryTreeDownWithItsCallbacks) {
  std::vector<std::string> journal;
  // Held by pointer so the test can end the engine at a chosen moment and still read the journal
  // afterwards.
  auto engine = std::make_unique<Engine>();
  auto probe = [&journal](GameObject* go, const std::string& label) {
    auto* p = go->AddComponent<LifecycleProbe>();
    p->label = label;
    p->journal = &journal;
    return p;
  };
  struct Listener : engine::Component {
    engine::Subscription subscription;
  };
  GameObject* root = engine->CreateGameObject("Root");
  probe(root, "r");
  std::vector<std::string> disables{"r.OnDisable"}, destroys;
  for (int i = 0; i < 20; ++i) {
    GameObject* child = engine->CreateGameObject("C", &root->transform());
    const std::string label = "c" + std::to_string(i);
    probe(child, label);
    auto* listener = child->AddComponent<Listener>();
    // The component keeps the subscription, so it is released while the engine itself is being
    // torn down. That must neither crash nor add to the journal.
    listener->subscription = engine->events().Subscribe<>("Ping", [] {}, listener);
    // True for children 3, 10 and 17. They were disabled before the end, so teardown must not
    // disable them a second time: 17 children and the root still owe an OnDisable, while all 20
    // children owe an OnDestroy.
    if (i % 7 == 3) {
      child->SetActive(false);  // disabled already: only its destroy is left
    } else {
      disables.push_back(label + ".OnDisable");
    }
    destroys.push_back(label + ".OnDestroy");
  }
  GameObject* other = engine->CreateGameObject("Other");
  probe(other, "o");
  engine->Step(kDt);
  // Drops what setup and the first frame wrote, including the OnDisable of the three children
  // switched off above.
  journal.clear();
  engine.reset();
  // Other was created after Root yet is expected first: root trees go newest first, while the
  // children inside a tree go in the order they were made.
  std::vector<std::string> expected{"o.OnDisable", "o.OnDestroy"};
  expected.insert(expected.end(), disables.begin(), disables.end());
  expected.insert(expected.end(), destroys.begin(), destroys.end());
  // The root's destroy closes the list because children are destroyed before their parent. In
  // total 2 + 18 + 20 + 1 = 41 entries are expected.
  expected.push_back("r.OnDestroy");
  EXPECT_EQ(journal, expected);
}

}  // namespace
