/*
 * Checks that a behaviour tree's NewAction task runs logic supplied by a signed code patch, and
 * that it simply succeeds when no such class is found. Tree writes a small package holding one
 * tree, mounts it and attaches the tree to a new object; stepping the engine then runs it. The
 * link between patch and task is the provider set on HotfixTypeManager, which has to be in place
 * before the tree runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/serialized_script.h"
#include "engine/behavior_tree.h"
#include "engine/code_patch.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "support/package_writer.h"
#include "support/signing.h"

namespace new_action_test {

namespace fs = std::filesystem;
using engine::TaskStatus;

struct NewActionTest : ::testing::Test {
  // The process id and test name keep test runs in parallel from sharing a folder.
  fs::path dir = fs::temp_directory_path() / ("new_action_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::Engine e;
  engine::LogCapture log;
  int trees = 0;
  ~NewActionTest() override {
    // The provider is global and refers to a runtime local to the test body, which is already gone
    // at this point. Clearing it stops later tests from calling into a dead object.
    game::HotfixTypeManager::SetProvider(nullptr);
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    fs::remove_all(dir, ec);
  }
  engine::BehaviorTreeComponent* Tree(const std::string& className, const std::string& list) {
    // A fresh name per call lets one test mount several trees side by side.
    const std::string pkg = "t" + std::to_string(trees++);
    // The list is pasted in unquoted, so it must itself be valid JSON; the class name goes inside
    // quotes.
    const std::string doc = R"({"type": "behaviortree",
        "variables": {"Count": {"kind": "Int"}, "Steps": {"kind": "String"}},
        "root": {"task": "NewAction", "fields": {"hotfixClassName": ")" + className + R"(", "variableList": )" +
                            list + "}}}";
    testing_support::WritePackage(dir / pkg, pkg, "1", {{"Assets/" + pkg + ".asset", doc}});
    e.content().Mount(dir / pkg);
    auto* bt = e.CreateGameObject("Holder")->AddComponent<engine::BehaviorTreeComponent>();
    bt->tree = e.content().Load<engine::BehaviorTreeAsset>("Assets/" + pkg + ".asset");
    return bt;
  }
};

// Count and Steps are bound to tree variables, so the test can read what the action writes. Target
// is a plain value.
const char* kList = R"([{"name": "Count", "kind": "Int", "var": "Count"}, {"name": "Target", "kind": "Int", "value": 3},
                        {"name": "Steps", "kind": "String", "var": "Steps"}])";

TEST_F(NewActionTest, ASignedPatchSuppliesAnActionThatRunsInATree) {
  std::ifstream in(SAMPLE_PATCH_ACTION, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_FALSE(bytes.str().empty());
  // The key is made for this test and used for both signing and checking, so no stored key is
  // needed.
  auto key = testing_support::MakeKey("ED25519");
  engine::CodePatchRuntime runtime(dir / "patch");
  auto applied = runtime.Apply(bytes.str(), testing_support::Sign(key.get(), bytes.str()),
                               testing_support::PublicPem(key.get()));
  ASSERT_TRUE(applied.ok) << applied.error;
  game::HotfixTypeManager::SetProvider([&runtime](std::string_view name) { return runtime.Create(name); });

  auto* bt = Tree("PatchCountingAction", kList);
  // Count rises by one per step: two steps leave it at 2, below the Target of 3, so the task is
  // still running. The third step reaches 3 and ends it.
  for (int i = 0; i < 2; ++i) e.Step(1.f / 60);
  EXPECT_EQ(bt->GetVariable<int32_t>("Count")->Value(), 2);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Running);
  e.Step(1.f / 60);
  EXPECT_EQ(bt->GetVariable<int32_t>("Count")->Value(), 3);
  EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
  EXPECT_EQ(bt->GetVariable<std::string>("Steps")->Value(), "awake,start,end,complete");

  // Two values of one name: the action has no logic and says so.
  auto* twice = Tree("PatchCountingAction", R"([{"name": "Count", "kind": "Int", "var": "Count"},
                                                {"name": "Count", "kind": "Int", "value": 1}])");
  e.Step(1.f / 60);
  EXPECT_EQ(twice->executionStatus(), TaskStatus::Success);
  // Count is still 0, so the success above came without the action's logic running.
  EXPECT_EQ(twice->GetVariable<int32_t>("Count")->Value(), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "two values named \"Count\""));
}

TEST_F(NewActionTest, WithoutAPatchClassTheActionSucceedsAtOnce) {
  // A class of the game is not taken: only the patch supplies actions.
  for (const char* name : {"Nowhere", "Wait", ""}) {
    SCOPED_TRACE(name);
    auto* bt = Tree(name, kList);
    e.Step(1.f / 60);
    EXPECT_EQ(bt->executionStatus(), TaskStatus::Success);
    // Success alone could also come from an action that finished at once; the null pointer shows
    // that none was created.
    EXPECT_EQ(bt->FindTasks<game::NewAction>()[0]->action, nullptr);
  }
  // An unknown class name is accepted silently, unlike the doubled value name in the test above.
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
}

}  // namespace new_action_test
