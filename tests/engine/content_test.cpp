/*
 * Writes small content packages to a temp folder, mounts them in a real Engine and checks what
 * ContentManager makes of the JSON inside. Three reflected test classes stand in for game data:
 * their registered names are what the JSON refers to, and their fields cover plain values, nested
 * objects and references. PackageWriter produces the files and a matching manifest, and the
 * ContentTest fixture mounts them and turns load failures into text. The tests go from single
 * assets through templates, async loads and nesting limits to whole scenes, and check that a
 * failed load leaves nothing loaded and that releases free what was referenced.
 */
#include "engine/content.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/json_limits.h"

namespace content_test {

// The values have a gap, so a reader that took the position in the name list instead of the value
// would give 1 for Angry and be noticed.
enum class Mode { Calm = 0, Angry = 3 };

// Held by value in Settings::inner, so its errors are reported with an index, as in
// fields.inner[0].
struct Inner : engine::Reflectable {
  ENGINE_CLASS(Inner, engine::Reflectable)
  std::string label;
  int weight = 0;
};

// Puts numbers, text, a flag, an enumeration, math types, lists, a curve and an asset reference
// into one class, so a single asset exercises the reader for all of them.
class Settings : public engine::DataAsset {
  ENGINE_CLASS(Settings, engine::DataAsset)
  int count = 0;
  float speed = 0;
  std::string title;
  bool on = false;
  Mode mode = Mode::Calm;
  engine::Vector3 offset;
  engine::Color tint;
  std::vector<int> steps;
  std::vector<Inner> inner;
  engine::AnimationCurve curve;
  engine::Ref<Settings> other;
};

// The references differ in target: muzzle and sibling point inside the same template, while
// settings points to a separate asset. Instantiating must redirect the first two and share the
// third.
class Part : public engine::Component {
  ENGINE_CLASS(Part, engine::Component)
  float hp = 1;
  engine::Ref<engine::GameObject> muzzle;
  engine::Ref<Part> sibling;
  engine::Ref<Settings> settings;
};

}  // namespace content_test

// Stands at global scope, between the two namespace blocks, and ahead of the registration of
// Settings::mode. Matching is by exact case: "Angry" is read as 3, while "angry" is refused.
ENGINE_ENUM_NAMES(content_test::Mode, {"Calm", 0}, {"Angry", 3})

namespace content_test {

// The quoted name, not the C++ one, is what the JSON gives as "class" and what error messages
// print.
ENGINE_DEFINE_CLASS(Inner, "TestContentInner") {
  c.Field("label", &Inner::label);
  c.Field("weight", &Inner::weight);
}
// A field that is not registered here is unknown to the reader, and naming it in JSON is an error,
// as the "cuont" case shows.
ENGINE_DEFINE_CLASS(Settings, "TestContentSettings") {
  c.Field("count", &Settings::count);
  c.Field("speed", &Settings::speed);
  c.Field("title", &Settings::title);
  c.Field("on", &Settings::on);
  c.Field("mode", &Settings::mode);
  c.Field("offset", &Settings::offset);
  c.Field("tint", &Settings::tint);
  c.Field("steps", &Settings::steps);
  c.Field("inner", &Settings::inner);
  c.Field("curve", &Settings::curve);
  c.Field("other", &Settings::other);
}
ENGINE_DEFINE_CLASS(Part, "TestContentPart") {
  c.Field("hp", &Part::hp);
  c.Field("muzzle", &Part::muzzle);
  c.Field("sibling", &Part::sibling);
  c.Field("settings", &Part::settings);
}

namespace fs = std::filesystem;

// Writes a package folder with its manifest.
struct PackageWriter {
  fs::path root;
  std::string name;
  // Open to the tests, so they can push an entry that Add would not produce, such as one with a
  // path of its own.
  nlohmann::json files = nlohmann::json::array();

  PackageWriter(fs::path r, std::string n) : root(std::move(r)), name(std::move(n)) { fs::create_directories(root); }

  // Size and hash come from the same text that is written, and binary mode prevents newline
  // translation, so the entry matches the bytes on disk.
  void Add(const std::string& address, const std::string& text) {
    fs::path p = root / address;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    files.push_back({{"address", address}, {"size", text.size()}, {"sha256", engine::crypto::Sha256Hex(text)}});
  }
  // Has to follow the last Add, since the manifest is written from the entries collected so far.
  void Write() {
    nlohmann::json m = {{"name", name}, {"version", "1"}, {"files", files}};
    std::ofstream(root / "manifest.json") << m.dump(2);
  }
};

struct ContentTest : ::testing::Test {
  // The process id and test name keep tests that run at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() /
                 ("content_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::Engine engine;
  // Refers into engine, so it has to be declared after it.
  engine::ContentManager& content = engine.content();

  ~ContentTest() override { fs::remove_all(dir); }

  // The package folder carries the package's name, so the default "base" ends up in dir/base, a
  // path that other tests rely on.
  void MountOne(const std::vector<std::pair<std::string, std::string>>& files, const std::string& name = "base") {
    PackageWriter w(dir / name, name);
    for (auto& [a, t] : files) w.Add(a, t);
    w.Write();
    content.Mount(dir / name);
  }

  // An empty result means that the load succeeded. Only AssetError is turned into text; another
  // exception type escapes and fails the test.
  std::string LoadError(const std::string& address) {
    try {
      content.LoadObject(address);
    } catch (const engine::AssetError& e) {
      return e.what();
    }
    return "";
  }
};

// The two curve keys join (0,0) and (1,1) with tangents of 1, which makes a straight line, so the
// value at 0.5 can be checked as 0.5.
constexpr const char* kSettings = R"({"type": "configuration", "class": "TestContentSettings", "fields": {
  "count": 3, "speed": 2.5, "title": "Fast", "on": true, "mode": "Angry",
  "offset": [1, 2, 3], "tint": [1, 0, 0, 0.5], "steps": [4, 5],
  "inner": [{"label": "a", "weight": 2}],
  "curve": {"keys": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1, "tangentMode": 0},
                     {"time": 1, "value": 1, "inTangent": 1, "outTangent": 1, "tangentMode": 0}],
            "preWrapMode": "Clamp", "postWrapMode": "Loop"},
  "other": {"asset": "Assets/Other.asset"}}})";

// The count of 9 differs from the default 0 and from the 3 in kSettings, so a test that sees 9
// knows which asset it reached.
constexpr const char* kOther = R"({"type": "configuration", "class": "TestContentSettings", "fields": {"count": 9}})";

TEST_F(ContentTest, ConfigurationFieldsAreReadThroughReflection) {
  MountOne({{"Assets/Fast.asset", kSettings}, {"Assets/Other.asset", kOther}});
  auto* s = content.Load<Settings>("Assets/Fast.asset");
  EXPECT_EQ(s->name(), "Fast");
  EXPECT_EQ(s->count, 3);
  EXPECT_EQ(s->speed, 2.5f);
  EXPECT_EQ(s->title, "Fast");
  EXPECT_TRUE(s->on);
  EXPECT_EQ(s->mode, Mode::Angry);
  EXPECT_EQ(s->offset, (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(s->tint.a, 0.5f);
  EXPECT_EQ(s->steps, (std::vector<int>{4, 5}));
  ASSERT_EQ(s->inner.size(), 1u);
  EXPECT_EQ(s->inner[0].weight, 2);
  EXPECT_NEAR(s->curve.Evaluate(0.5f), 0.5f, 1e-5);
  // Only Fast.asset was asked for; loading it brought in the asset it refers to.
  ASSERT_TRUE(s->other);
  EXPECT_EQ(s->other->count, 9);
  EXPECT_TRUE(content.IsLoaded("Assets/Other.asset"));
  // A loaded asset, also one loaded as a reference, knows where it came from.
  EXPECT_EQ(content.AddressOf(s), "Assets/Fast.asset");
  EXPECT_EQ(content.AddressOf(s->other.get()), "Assets/Other.asset");
  // An object made by hand has no address, and neither has null; both give an empty string instead
  // of an error.
  Settings stray;
  EXPECT_EQ(content.AddressOf(&stray), "");
  EXPECT_EQ(content.AddressOf(nullptr), "");
  // The same address is shared and counted; the last release frees it and
  // what it referenced.
  EXPECT_EQ(content.Load<Settings>("Assets/Fast.asset"), s);
  content.Release("Assets/Fast.asset");
  EXPECT_TRUE(content.IsLoaded("Assets/Fast.asset"));
  content.Release("Assets/Fast.asset");
  EXPECT_FALSE(content.IsLoaded("Assets/Fast.asset"));
  EXPECT_FALSE(content.IsLoaded("Assets/Other.asset"));
}

TEST_F(ContentTest, BadDataFailsWithAssetPlaceAndReason) {
  struct Case {
    std::string fields;
    std::string expected;
  };
  // The first expected text includes the address, which pins the full form of address, place and
  // reason. The rest match only the part that is particular to their case.
  std::vector<Case> cases = {
      {R"({"count": 1.5})", "Assets/Bad.asset: fields.count: expected a whole number, got the number 1.5"},
      {R"({"speed": "fast"})", "fields.speed: expected a number, got the text \"fast\""},
      {R"({"mode": "angry"})", "fields.mode: \"angry\" is not a value of this enumeration"},
      {R"({"offset": [1, 2]})", "fields.offset: expected an array of 3 numbers"},
      {R"({"steps": [1, "x"]})", "fields.steps[1]: expected a whole number"},
      {R"({"inner": [{"label": "a", "wieght": 2}]})", "fields.inner[0]: TestContentInner has no field \"wieght\""},
      {R"({"cuont": 1})", "TestContentSettings has no field \"cuont\""},
      {R"({"count": 99999999999})", "number out of range"},
      {R"({"other": {"asset": "Assets/Missing.asset"}})", "no such address"},
      {R"({"other": {"ref": "X"}})", "only works inside a template"},
  };
  std::vector<std::pair<std::string, std::string>> files;
  // Index 0 gets no number, so that its file is Assets/Bad.asset as the first expected text says;
  // the next ones are Bad1, Bad2 and so on. The files stay in step with cases by index, which is
  // why the extra ones are appended after this loop.
  for (size_t i = 0; i < cases.size(); ++i)
    files.push_back({"Assets/Bad" + (i ? std::to_string(i) : std::string()) + ".asset",
                     R"({"type": "configuration", "class": "TestContentSettings", "fields": )" + cases[i].fields + "}"});
  files.push_back({"Assets/NotJson.asset", "{\"type\": "});
  files.push_back({"Assets/NoClass.asset", R"({"type": "configuration", "class": "Nope"})"});
  // 1e400 does not fit a double, so it already fails in the JSON parser. The whole number
  // 99999999999 above parses, and is refused only when it is put into an int field.
  files.push_back({"Assets/Huge.asset", R"({"type": "configuration", "class": "TestContentSettings", "fields": {"speed": 1e400}})"});
  MountOne(files);
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string err = LoadError(files[i].first);
    EXPECT_NE(err.find(cases[i].expected), std::string::npos) << err;
    // A failed load must not leave a half-filled asset behind under its address.
    EXPECT_FALSE(content.IsLoaded(files[i].first));
  }
  EXPECT_NE(LoadError("Assets/NotJson.asset").find("not valid JSON"), std::string::npos);
  EXPECT_NE(LoadError("Assets/NoClass.asset").find("no class named \"Nope\""), std::string::npos);
  EXPECT_NE(LoadError("Assets/Huge.asset").find("not valid JSON"), std::string::npos);
  EXPECT_NE(LoadError("Assets/Absent.asset").find("Assets/Absent.asset: no such address"), std::string::npos);
}

TEST_F(ContentTest, FilesAreCheckedAgainstTheManifest) {
  MountOne({{"Assets/Other.asset", kOther}});
  // Replaces the opening brace with a space after the manifest was written. The size stays the
  // same, so only the hash can give the change away.
  std::ofstream(dir / "base" / "Assets/Other.asset", std::ios::binary) << std::string(kOther).replace(0, 1, " ");
  EXPECT_NE(LoadError("Assets/Other.asset").find("does not match the manifest's SHA-256"), std::string::npos);

  PackageWriter evil(dir / "evil", "evil");
  // The hash has the right length and form, so the path that climbs out of the package is what the
  // entry has wrong.
  evil.files.push_back({{"address", "A"}, {"path", "../base/manifest.json"}, {"size", 1}, {"sha256", std::string(64, 'a')}});
  evil.Write();
  EXPECT_THROW(content.Mount(dir / "evil"), engine::AssetError);
  // The refused package is not kept, and the one mounted before stays.
  EXPECT_EQ(content.packages().size(), 1u);
}

TEST_F(ContentTest, LaterPackagesOverrideEarlierOnes) {
  PackageWriter a(dir / "a", "a"), b(dir / "b", "b");
  a.Add("Assets/Other.asset", kOther);
  b.Add("Assets/Other.asset", R"({"type": "configuration", "class": "TestContentSettings", "fields": {"count": 2}})");
  a.Write();
  b.Write();
  // Both folders are found in one directory, whose listing has no guaranteed order. The result
  // depends on b coming after a: the count is then 2, and would be 9 the other way round.
  content.MountAll(dir);
  EXPECT_EQ(content.Load<Settings>("Assets/Other.asset")->count, 2);
}

// A "ref" is a path of child names starting below the root. The root's component refers to
// children that are described after it, so a reference can only be bound once the whole tree
// exists.
constexpr const char* kTemplate = R"({"type": "template", "root": {
  "name": "Ship", "tag": "Enemy", "layer": 8, "position": [1, 0, 0],
  "components": [{"class": "TestContentPart", "fields": {
      "hp": 5, "muzzle": {"ref": "Gun/Tip"}, "sibling": {"ref": "Gun"}, "settings": {"asset": "Assets/Other.asset"}}}],
  "children": [{"name": "Gun", "components": [{"class": "TestContentPart", "enabled": false}],
                "children": [{"name": "Tip", "position": [0, 2, 0], "active": false}]}]}})";

TEST_F(ContentTest, TemplatesAreBuiltWithInternalReferencesAndInstantiate) {
  MountOne({{"Assets/Ship.prefab", kTemplate}, {"Assets/Other.asset", kOther}});
  auto* ship = content.Load<engine::GameObject>("Assets/Ship.prefab");
  EXPECT_TRUE(ship->isTemplate());
  EXPECT_EQ(ship->name(), "Ship");
  EXPECT_EQ(ship->tag(), "Enemy");
  EXPECT_EQ(ship->layer(), 8);
  auto* part = ship->GetComponent<Part>();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->hp, 5);
  EXPECT_EQ(part->muzzle.get(), &ship->transform().Find("Gun/Tip")->gameObject());
  // The field's type decides what a path gives: "Gun" in a component field is the Part on that
  // object, while "Gun/Tip" in a GameObject field is the object itself.
  EXPECT_EQ(part->sibling.get(), ship->transform().Find("Gun")->gameObject().GetComponent<Part>());
  EXPECT_EQ(part->settings->count, 9);
  EXPECT_FALSE(part->sibling->enabled());

  engine::GameObject* copy = engine.Instantiate(*ship);
  auto* cp = copy->GetComponent<Part>();
  // The copy refers to its own Tip, not the template's; otherwise changes made through one ship
  // would reach the template.
  EXPECT_EQ(cp->muzzle.get(), &copy->transform().Find("Gun/Tip")->gameObject());
  EXPECT_FALSE(cp->muzzle->activeSelf());
  EXPECT_EQ(cp->settings.get(), part->settings.get());  // assets are shared, not copied
  EXPECT_EQ(copy->transform().position(), (engine::Vector3{1, 0, 0}));
}

TEST_F(ContentTest, ABrokenTemplateKeepsNothing) {
  MountOne({{"Assets/Broken.prefab", R"({"type": "template", "root": {"name": "B",
      "components": [{"class": "TestContentPart", "fields": {"muzzle": {"ref": "Nope"}}}]}})"},
            {"Assets/Other.asset", kOther}});
  // Objects may have been built by the time the bad reference is noticed, so the count has to
  // return to this value.
  size_t before = engine.ObjectCount();
  EXPECT_NE(LoadError("Assets/Broken.prefab").find("no object at \"Nope\""), std::string::npos);
  EXPECT_EQ(engine.ObjectCount(), before);
  EXPECT_FALSE(content.IsLoaded("Assets/Broken.prefab"));
}

TEST_F(ContentTest, AsyncLoadsCompleteOnALaterFrameAndCanBeAwaited) {
  MountOne({{"Assets/Other.asset", kOther}});
  auto handle = content.LoadAsync<Settings>("Assets/Other.asset");
  auto missing = content.LoadAsync<Settings>("Assets/Missing.asset");
  // Nothing completes inside LoadAsync itself, not even the request for a missing address, which
  // fails later through its handle instead of throwing.
  EXPECT_FALSE(handle.isDone());
  struct Host : engine::Component {};
  auto* host = engine.CreateGameObject("H")->AddComponent<Host>();
  int seen = 0;
  // The handle and the reference are parameters, not captures, because a coroutine keeps its
  // parameters in its frame while the captures would die with this temporary lambda. The int
  // behind the reference lives until the end of the test.
  host->StartCoroutine([](engine::AssetHandle<Settings> h, int& seen) -> engine::Routine {
    co_await h.operation();
    seen = h.asset()->count;
  }(handle, seen));
  engine::LogCapture capture;
  engine.Step(1.f / 60);
  EXPECT_TRUE(handle.isDone());
  // The waiting coroutine has resumed within the same Step that finished the load.
  EXPECT_EQ(seen, 9);
  EXPECT_TRUE(missing.isDone());
  EXPECT_EQ(missing.asset(), nullptr);
  EXPECT_NE(missing.error().find("no such address"), std::string::npos);
  content.Release(handle.operation());
  content.Release(handle.operation());  // a request gives its use back once
  EXPECT_FALSE(content.IsLoaded("Assets/Other.asset"));
}

TEST_F(ContentTest, SelfReferenceIsAnErrorNotARecursion) {
  MountOne({{"Assets/Loop.asset",
             R"({"type": "configuration", "class": "TestContentSettings", "fields": {"other": {"asset": "Assets/Loop.asset"}}})"}});
  // The reference is met while the asset's own load is still under way, so it cannot be answered
  // from what is loaded.
  EXPECT_NE(LoadError("Assets/Loop.asset").find("refers to itself"), std::string::npos);
}

// Readers walk what they read recursively; outside data must not be able to
// drive them deeper than the reading limits.
TEST_F(ContentTest, NestingPastTheLimitsIsAnErrorNamingTheFileNotAStackOverflow) {
  // Each level adds an object and an array. With the outer object and the innermost empty one, 40
  // levels nest 82 deep, inside the limit of 128, while 10000 levels are far beyond it.
  auto deepTemplate = [](int levels) {
    std::string text = R"({"type": "template", "root": )";
    for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
    text += "{}";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text + "}";
  };
  // Nests bare arrays inside a field, so the limit is also tested away from template children.
  auto deepFields = [](int levels) {
    return R"({"type": "configuration", "class": "TestContentSettings", "fields": {"steps": )" +
           std::string(levels, '[') + std::string(levels, ']') + "}}";
  };
  // A chain of assets, each referring to the next.
  std::vector<std::pair<std::string, std::string>> files;
  // With the limit of 64 this makes 69 assets, Chain0 to Chain68. Loading Chain0 would need all 69
  // and fails, while Chain10 needs only 59 and loads. The last one ends the chain with a null
  // reference.
  const int chain = static_cast<int>(engine::kMaxAssetReferenceDepth) + 5;
  for (int i = 0; i < chain; ++i)
    files.push_back({"Assets/Chain" + std::to_string(i) + ".asset",
                     R"({"type": "configuration", "class": "TestContentSettings", "fields": {"other": )" +
                         (i + 1 < chain ? R"({"asset": "Assets/Chain)" + std::to_string(i + 1) + R"(.asset"})"
                                        : std::string("null")) +
                         "}}"});
  files.push_back({"Assets/Deep.prefab", deepTemplate(10000)});
  files.push_back({"Assets/DeepFields.asset", deepFields(10000)});
  files.push_back({"Assets/Nested.prefab", deepTemplate(40)});
  MountOne(files);

  struct Case {
    const char* address;
    const char* expected;
  } cases[] = {
      {"Assets/Deep.prefab", "Assets/Deep.prefab: the JSON nests deeper than 128 levels"},
      {"Assets/DeepFields.asset", "Assets/DeepFields.asset: the JSON nests deeper than 128 levels"},
      {"Assets/Chain0.asset", "more than 64 assets referring to one another"},
  };
  for (const Case& c : cases) {
    std::string err = LoadError(c.address);
    EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    // The failure comes deep in the chain, yet the asset at its start must not remain loaded
    // either.
    EXPECT_FALSE(content.IsLoaded(c.address));
  }
  // Within the limits, nesting and chains load.
  auto* nested = content.Load<engine::GameObject>("Assets/Nested.prefab");
  int depth = 0;
  // Follows first children down from the root. There are 40 named objects and the empty innermost
  // one, so 40 steps lead to an object without children.
  for (engine::Transform* t = &nested->transform(); t->childCount() > 0; t = t->GetChild(0)) ++depth;
  EXPECT_EQ(depth, 40);
  EXPECT_NO_THROW(content.LoadObject("Assets/Chain10.asset"));
}

TEST_F(ContentTest, CopyIsDeepAndIndependent) {
  MountOne({{"Assets/Fast.asset", kSettings}, {"Assets/Other.asset", kOther}});
  auto* s = content.Load<Settings>("Assets/Fast.asset");
  // Lists and nested objects are duplicated, so the edits below stay in the copy. The referenced
  // asset is shared: both point to the same Other.asset.
  auto copy = engine::ContentManager::CopyAs(*s);
  copy->steps.push_back(6);
  copy->inner[0].label = "changed";
  EXPECT_EQ(s->steps.size(), 2u);
  EXPECT_EQ(s->inner[0].label, "a");
  EXPECT_EQ(copy->other.get(), s->other.get());
  EXPECT_EQ(copy->name(), "Fast");
}

}  // namespace content_test

namespace content_test {

TEST_F(ContentTest, ASceneAssetFillsTheSceneFromTemplatesAndKeepsTheirAssetsWhileItLasts) {
  constexpr const char* kPartTemplate = R"({"type": "template", "root": {"name": "Unit",
    "components": [{"class": "TestContentPart", "fields": {"hp": 4, "settings": {"asset": "Assets/Other.asset"}}}]}})";
  MountOne({{"Assets/Other.asset", kOther},
            {"Assets/Unit.prefab", kPartTemplate},
            {"Scenes/Level.scene", R"({"type": "scene", "objects": [
               {"asset": "Assets/Unit.prefab"},
               {"asset": "Assets/Unit.prefab", "name": "Second", "position": [1, 2]}]})"},
            {"Scenes/Broken.scene", R"({"type": "scene", "objects": [
               {"asset": "Assets/Unit.prefab"}, {"asset": "Assets/Missing.prefab"}]})"}});
  engine.LoadSceneAsync("Scenes/Level.scene");
  // The scene is requested above but is filled while the frame runs, so its roots are looked up
  // only after this.
  engine.Step(0.02f);
  auto roots = engine.RootObjects(engine.activeScene());
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->name(), "Unit");
  EXPECT_EQ(roots[1]->name(), "Second");
  // A scene position may leave out z, which becomes 0, whereas a Vector3 field with two numbers is
  // refused in the bad data test.
  EXPECT_EQ(roots[1]->transform().position(), engine::Vector3(1, 2, 0));
  auto* part = roots[1]->GetComponent<Part>();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->hp, 4);
  // Another frame passes, to show that the assets outlast the load that brought them in.
  engine.Step(0.02f);
  ASSERT_TRUE(part->settings) << "the scene's assets stay loaded";
  EXPECT_EQ(part->settings->count, 9);

  // A scene with a missing template creates nothing, logs and leaves an empty scene.
  engine::LogCapture log;
  // The first object in this scene is valid and the second is missing, so an empty result shows
  // that the good one was not left behind alone.
  engine.LoadSceneAsync("Scenes/Broken.scene");
  engine.Step(0.02f);
  EXPECT_TRUE(engine.RootObjects(engine.activeScene()).empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Assets/Missing.prefab"));
  EXPECT_FALSE(content.IsLoaded("Assets/Other.asset")) << "the previous scene's assets are released";
}

}  // namespace content_test
