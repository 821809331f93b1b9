/*
 * Feeds CodePatchRuntime::Apply with compiled sample modules signed by freshly made keys, and
 * checks the runtime's own lists as well as the process-wide ClassRegistry. The first test goes
 * through the inputs that must be refused before it applies the good patch, because nothing can be
 * shown to be absent once the module is loaded. The second applies modules whose signatures are
 * right but which must still be turned away. Each test gets an empty starting point from the
 * fixture, which clears a folder of its own under the temp directory.
 */
#include "engine/code_patch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/reflection.h"
#include "support/signing.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeKey;
using testing_support::PublicPem;
using testing_support::Sign;

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// that themselves.
std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class CodePatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named and cleared but not created, so its later existence shows that the
    // runtime wrote to it.
    folder_ = fs::path(::testing::TempDir()) / ("code_patch_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Runs in one test: a module, once loaded, stays loaded for the process.
TEST_F(CodePatchTest, OnlyAVerifiedPatchIsLoadedAndItsClassesAreCreatedByName) {
  auto key = MakeKey("ED25519"), stranger = MakeKey("ED25519");
  std::string pem = PublicPem(key.get());
  std::string good = ReadAll(SAMPLE_PATCH_GOOD);
  ASSERT_FALSE(good.empty());
  std::string sig = Sign(key.get(), good);
  CodePatchRuntime runtime(folder_);
  LogCapture log;

  // Refused before anything is written or loaded.
  std::string altered = good;
  // Flipping one bit in the middle keeps the length, so only the content differs from what was
  // signed.
  altered[altered.size() / 2] ^= 0x20;
  struct Case {
    const char* what;
    std::string bytes, signature, key;
  } refused[] = {
      {"altered bytes", altered, sig, pem},
      {"signed by another key", good, Sign(stranger.get(), good), pem},
      {"unsigned", good, "", pem},
      {"no key configured", good, sig, ""},
      {"empty patch", "", sig, pem},
  };
  for (auto& c : refused) {
    auto result = runtime.Apply(c.bytes, c.signature, c.key);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_FALSE(result.error.empty()) << c.what;
  }
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_EQ(runtime.Create("PatchGreeting"), nullptr);
  EXPECT_EQ(ClassRegistry::Instance().Find("PatchGreeting"), nullptr);

  auto result = runtime.Apply(good, sig, pem);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(runtime.Has("PatchGreeting"));
  auto obj = runtime.Create("PatchGreeting");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetClassInfo()->name(), "PatchGreeting");
  // TextAsset is in the registry, as the next test shows, yet the runtime does not hand it out.
  EXPECT_EQ(runtime.Create("TextAsset"), nullptr) << "only the patch's own classes";

  // Applying the same bytes again changes nothing.
  EXPECT_TRUE(runtime.Apply(good, sig, pem).ok);
  EXPECT_EQ(runtime.appliedCount(), 1);
  EXPECT_EQ(runtime.classes().size(), 1u);
}

TEST_F(CodePatchTest, APatchThatRedefinesAGameClassOrFailsToStartIsRefusedWhole) {
  auto key = MakeKey("RSA");
  std::string pem = PublicPem(key.get());
  CodePatchRuntime runtime(folder_);
  LogCapture log;
  for (const char* path : {SAMPLE_PATCH_REDEFINES, SAMPLE_PATCH_FAILS}) {
    std::string bytes = ReadAll(path);
    // RSA signs a digest, so the hash is named here; Ed25519 does its own hashing and the calls
    // above leave it out.
    auto result = runtime.Apply(bytes, Sign(key.get(), bytes, EVP_sha256()), pem);
    EXPECT_FALSE(result.ok) << path;
    EXPECT_FALSE(result.error.empty());
  }
  EXPECT_EQ(runtime.appliedCount(), 0);
  EXPECT_TRUE(runtime.classes().empty());
  // What the refused patches registered is out of reach again.
  EXPECT_EQ(ClassRegistry::Instance().Find("PatchRedefiner"), nullptr);
  EXPECT_EQ(ClassRegistry::Instance().Find("PatchFailure"), nullptr);
  // The game's own class is untouched.
  auto* text = ClassRegistry::Instance().Find("TextAsset");
  ASSERT_NE(text, nullptr);
  EXPECT_NE(ClassRegistry::Instance().Create("TextAsset"), nullptr);
}

}  // namespace
}  // namespace engine
