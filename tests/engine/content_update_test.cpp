/*
 * Runs ContentUpdater against a loopback HTTP server and a built-in package on disk, with a real
 * Engine stepping frames until the callbacks arrive. An update goes through UpdateVersions, which
 * fetches the remote manifest, and then Download, which fetches changed files, checks them and
 * mounts the result on trial. MakeEngine plays the part of an app restart: the data folder
 * survives it, and MountInstalled then decides what becomes of the installed update. The tests
 * check that bad files, bad manifests and updates that do not load or did not survive their first
 * run all lead back to the built-in content.
 */
#include "engine/content_update.h"

#include <gtest/gtest.h>

#if defined(GAME_HAVE_HTTPLIB)
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "engine/log.h"
#include "nlohmann/json.hpp"
#include "support/loopback_server.h"
#include "support/package_writer.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing_support::LoopbackServer;
using testing_support::ManifestJson;
using testing_support::PackageFiles;
using testing_support::WritePackage;

const PackageFiles kLocal = {{"Assets/a.txt", "alpha"}, {"Assets/b.txt", "bravo"}};
// Against kLocal, a.txt is the same, b.txt is changed and c.txt is new. The space in the folder
// name has to be encoded in the request address.
const PackageFiles kRemote = {{"Assets/a.txt", "alpha"}, {"Assets/b.txt", "bravo, second edition"},
                              {"Assets/New Folder/c.txt", "charlie"}};

class ContentUpdateTest : public ::testing::Test {
 protected:
  // The package must be on disk and the server running before MakeEngine, which mounts the one and
  // takes its download address from the other.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("content_update_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    WritePackage(dir_ / "builtin" / "base", "base", "1", kLocal);
    ASSERT_TRUE(server_.Start());
    ServeRemote(kRemote);
    MakeEngine();
  }
  void TearDown() override {
    // The updater was given the engine's content manager and HTTP client, so it has to go before
    // the engine does.
    updater_.reset();
    engine_.reset();
    fs::remove_all(dir_);
  }

  // Ends the current run without passing or suspending a trial, then starts a new one on the same
  // data folder. Only the built-in package is mounted; a test has to call MountInstalled itself to
  // bring in an installed update.
  void MakeEngine() {
    updater_.reset();
    engine_.reset();
    EngineOptions options;
    options.persistentDataPath = dir_ / "data";
    engine_ = std::make_unique<Engine>(std::move(options));
    engine_->content().Mount(dir_ / "builtin" / "base");
    updater_ = std::make_unique<ContentUpdater>(engine_->content(), engine_->http(), dir_ / "data" / "packages");
    ASSERT_TRUE(updater_->SetDownloadBase(server_.url() + "/pub/Bundles_2"));
  }

  // Without a manifest, one for version "2" is made from the files. Paths served earlier and not
  // named here keep their old answers.
  void ServeRemote(const PackageFiles& files, const std::string& manifest = {}) {
    server_.Serve("/pub/Bundles_2/base/manifest.json", manifest.empty() ? ManifestJson("base", "2", files) : manifest);
    // The server sees the decoded path.
    for (auto& [address, bytes] : files) server_.Serve("/pub/Bundles_2/base/" + address, bytes);
  }

  // Steps frames until the callback ran (the server answers in real time).
  struct Outcome {
    bool called = false, ok = false;
    std::string error;
  };
  // The callback writes through a reference, so the Outcome has to outlive the request.
  ContentUpdater::Done Into(Outcome& out) {
    return [&out](bool ok, const std::string& error) {
      out.called = true;
      out.ok = ok;
      out.error = error;
    };
  }
  // Ten seconds is the limit for a callback that does not come, so a broken updater fails the test
  // and does not hang it. The short sleep leaves the server time to answer. A failed assertion
  // leaves only this helper; the caller then returns an Outcome whose ok is still false.
  void StepUntil(const Outcome& out) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!out.called && std::chrono::steady_clock::now() < until) {
      engine_->Step(1.f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(out.called);
  }
  Outcome UpdateVersions() {
    Outcome out;
    updater_->UpdateVersions({"base"}, Into(out));
    StepUntil(out);
    return out;
  }
  Outcome Download() {
    Outcome out;
    updater_->Download({"base"}, Into(out));
    StepUntil(out);
    return out;
  }

  fs::path dir_;
  LoopbackServer server_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<ContentUpdater> updater_;
};

TEST_F(ContentUpdateTest, DownloadsOnlyChangedFilesAndMountsTheCheckedUpdate) {
  auto versions = UpdateVersions();
  ASSERT_TRUE(versions.ok) << versions.error;
  EXPECT_EQ(updater_->ChangedPackages(), std::vector<std::string>{"base"});
  // 21 bytes for the new b.txt and 7 for c.txt make 28; the unchanged a.txt adds nothing.
  uint64_t expected = kRemote.at("Assets/b.txt").size() + kRemote.at("Assets/New Folder/c.txt").size();
  EXPECT_EQ(updater_->DownloadSize({"base"}), expected);

  auto done = Download();
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(updater_->bytesTotal(), expected);
  EXPECT_EQ(updater_->bytesDone(), expected);
  EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo, second edition");
  EXPECT_EQ(engine_->content().ReadFile("Assets/New Folder/c.txt"), "charlie");
  EXPECT_EQ(engine_->content().ReadFile("Assets/a.txt"), "alpha");
  // The unchanged file is still readable from the update, so its bytes must have come from the
  // local copy.
  for (auto& path : server_.Requests()) EXPECT_EQ(path.find("a.txt"), std::string::npos) << "unchanged file fetched";

  // A later run mounts the installed update over the built-in package (once
  // the run on it went well).
  updater_->PassTrial();
  MakeEngine();
  // Until MountInstalled is called, the new run sees only the built-in package.
  EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo");
  updater_->MountInstalled();
  EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo, second edition");
  // And finds nothing left to update.
  ASSERT_TRUE(UpdateVersions().ok);
  EXPECT_TRUE(updater_->ChangedPackages().empty());
  EXPECT_EQ(updater_->DownloadSize({"base"}), 0u);
}

TEST_F(ContentUpdateTest, AFileThatDoesNotCheckOutLeavesTheDeviceAsItWas) {
  LogCapture log;
  struct Case {
    const char* what;
    std::string path, body;
    // The altered body keeps the length of 21 bytes, so only its hash is wrong; the second is 5
    // bytes long, and the third fails by its status.
    int status;
  } cases[] = {
      {"altered bytes", "/pub/Bundles_2/base/Assets/b.txt", "bravo, second editioX", 200},
      {"short file", "/pub/Bundles_2/base/Assets/b.txt", "bravo", 200},
      {"missing file", "/pub/Bundles_2/base/Assets/b.txt", "gone", 404},
  };
  for (auto& c : cases) {
    // Puts the good files back, so that a round does not inherit the bad answer of the round
    // before.
    ServeRemote(kRemote);
    server_.Serve(c.path, c.body, c.status);
    ASSERT_TRUE(UpdateVersions().ok) << c.what;
    auto done = Download();
    EXPECT_FALSE(done.ok) << c.what;
    EXPECT_NE(done.error.find("Assets/b.txt"), std::string::npos) << done.error;
    // Neither the changed nor the new file may show up: an update is taken whole or not at all.
    // The two folder checks below make sure that nothing is left on disk for a later start to
    // find.
    EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo") << c.what;
    EXPECT_FALSE(engine_->content().Exists("Assets/New Folder/c.txt")) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "data" / "packages" / "base")) << c.what;
    EXPECT_FALSE(fs::exists(dir_ / "data" / "packages" / "base.staging")) << c.what;
  }
}

TEST_F(ContentUpdateTest, BadRemoteManifestsAndAddressesFailClearly) {
  LogCapture log;
  struct Case {
    const char* what;
    std::string manifest;
    // The last two are well-formed JSON. One carries the right package name but a path that leaves
    // the folder, the other is complete but names a different package than the one asked for.
    int status;
  } cases[] = {
      {"not found", "", 404},
      {"not JSON", "<html>", 200},
      {"path outside the package",
       R"({"name":"base","files":[{"address":"x","path":"../../evil","size":1,"sha256":")" + std::string(64, 'a') +
           R"("}]})",
       200},
      {"another package's manifest", ManifestJson("other", "2", kRemote), 200},
  };
  for (auto& c : cases) {
    server_.Serve("/pub/Bundles_2/base/manifest.json", c.manifest, c.status);
    auto out = UpdateVersions();
    EXPECT_FALSE(out.ok) << c.what;
    EXPECT_FALSE(out.error.empty()) << c.what;
    EXPECT_TRUE(updater_->ChangedPackages().empty()) << c.what;
  }
  EXPECT_FALSE(updater_->SetDownloadBase("file:///etc/"));
  EXPECT_FALSE(updater_->SetDownloadBase("ftp://example.com/"));
  Outcome out;
  updater_->UpdateVersions({"../base"}, Into(out));
  // No frame has been stepped since the call, so a bad package name is reported before
  // UpdateVersions returns.
  EXPECT_TRUE(out.called);
  EXPECT_FALSE(out.ok);
}

// Counts lines, not occurrences: a line that holds the text twice counts once.
size_t LinesWith(const LogCapture& log, std::string_view part) {
  size_t n = 0;
  for (auto& line : log.lines())
    if (line.text.find(part) != std::string::npos) ++n;
  return n;
}

TEST_F(ContentUpdateTest, AFileLargerThanItsManifestSaysStopsAtThatSize) {
  LogCapture log;
  ServeRemote(kRemote);
  // The manifest gives b.txt its 21 bytes; the server sends 400 KB.
  server_.Serve("/pub/Bundles_2/base/Assets/b.txt", std::string(400 * 1024, 'b'));
  ASSERT_TRUE(UpdateVersions().ok);
  auto done = Download();
  EXPECT_FALSE(done.ok);
  EXPECT_NE(done.error.find("\"Assets/b.txt\""), std::string::npos) << done.error;
  // The limit is the size given in the manifest, so the transfer is cut off there and the surplus
  // does not push the progress past its total.
  EXPECT_NE(done.error.find("larger than the limit of 21 bytes"), std::string::npos) << done.error;
  EXPECT_LE(updater_->bytesDone(), updater_->bytesTotal());
  EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo");
  EXPECT_FALSE(fs::exists(dir_ / "data" / "packages" / "base.staging"));
  EXPECT_FALSE(fs::exists(dir_ / "data" / "packages" / "base"));
}

TEST_F(ContentUpdateTest, AManifestLargerThanTheCapIsRefused) {
  LogCapture log;
  // A valid manifest, padded past the cap.
  nlohmann::json manifest = nlohmann::json::parse(ManifestJson("base", "2", kRemote));
  // The padding alone is one byte over the cap, so the whole text is surely over it. The rest of
  // the manifest is as good as in the other tests, which leaves its size as the reason for
  // refusal.
  manifest["padding"] = std::string(ContentUpdater::kMaxManifestBytes + 1, ' ');
  ServeRemote(kRemote, manifest.dump());
  auto out = UpdateVersions();
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.error.find("larger than the limit of " + std::to_string(ContentUpdater::kMaxManifestBytes)),
            std::string::npos)
      << out.error;
  EXPECT_TRUE(updater_->ChangedPackages().empty());
}

// An update whose hashes check out but whose assets do not load.
TEST_F(ContentUpdateTest, AnUpdateWhoseAssetsDoNotLoadIsSetAsideAndNotFetchedAgain) {
  LogCapture log;
  PackageFiles broken = kRemote;
  // ServeRemote lists this file with its true size and hash, so the download checks out and the
  // fault shows only when the asset is loaded.
  broken["Assets/broken.asset"] = R"({"type": "configuration", "class": "NoSuchClass"})";
  ServeRemote(broken);
  ASSERT_TRUE(UpdateVersions().ok);
  auto done = Download();
  EXPECT_FALSE(done.ok);
  EXPECT_NE(done.error.find("Assets/broken.asset"), std::string::npos) << done.error;
  EXPECT_EQ(LinesWith(log, "set aside"), 1u);
  // The built-in package is back; the update is kept aside, not deleted.
  EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo");
  EXPECT_FALSE(engine_->content().Exists("Assets/New Folder/c.txt"));
  fs::path packages = dir_ / "data" / "packages";
  EXPECT_FALSE(fs::exists(packages / "base"));
  // The folder below base.set-aside is named after the version, here "2".
  EXPECT_TRUE(fs::exists(packages / "base.set-aside" / "2" / "Assets" / "broken.asset"));
  EXPECT_FALSE(updater_->onTrial());
  EXPECT_FALSE(fs::exists(packages / ContentUpdater::kTrialFile));

  // The same files again are not taken; other files are.
  ASSERT_TRUE(UpdateVersions().ok);
  // The server still offers files that differ from the built-in ones, but they are the ones set
  // aside, so they no longer count as a change.
  EXPECT_TRUE(updater_->ChangedPackages().empty());
  // Version "3" also leaves out the broken asset. It is still served, but the updater goes by the
  // manifest and does not ask for it.
  ServeRemote(kRemote, ManifestJson("base", "3", kRemote));
  ASSERT_TRUE(UpdateVersions().ok);
  EXPECT_EQ(updater_->ChangedPackages(), std::vector<std::string>{"base"});
  ASSERT_TRUE(Download().ok);
  EXPECT_EQ(engine_->content().ReadFile("Assets/New Folder/c.txt"), "charlie");
}

// A start after a run that ended neither by passing the trial nor by a
// clean quit: that run died on the new content.
TEST_F(ContentUpdateTest, AStartAfterARunThatDiedOnTheNewContentSetsItAside) {
  ASSERT_TRUE(UpdateVersions().ok);
  ASSERT_TRUE(Download().ok);
  EXPECT_TRUE(updater_->onTrial());
  // Maps the package name to the version that is on trial.
  EXPECT_EQ(updater_->trialPackages(), (std::map<std::string, std::string>{{"base", "2"}}));
  fs::path packages = dir_ / "data" / "packages";
  ASSERT_TRUE(fs::exists(packages / ContentUpdater::kTrialFile));

  MakeEngine();  // the process died: no pass, no clean quit
  LogCapture log;
  // The trial file from the run before is still there, which tells this start that the run did not
  // end well.
  updater_->MountInstalled();
  EXPECT_EQ(LinesWith(log, "set aside"), 1u);
  EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo");
  EXPECT_FALSE(engine_->content().Exists("Assets/New Folder/c.txt"));
  EXPECT_TRUE(fs::exists(packages / "base.set-aside" / "2" / "manifest.json"));
  EXPECT_FALSE(fs::exists(packages / "base"));
  EXPECT_FALSE(updater_->onTrial());
  // And the next start is on the built-in content without a word.
  MakeEngine();
  // A new capture, so that the line logged by the first restart is not counted again.
  LogCapture quiet;
  updater_->MountInstalled();
  EXPECT_EQ(LinesWith(quiet, "set aside"), 0u);
  EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo");
}

TEST_F(ContentUpdateTest, APassedTrialKeepsTheUpdateAndASuspendedOneGoesOnNextStart) {
  for (bool pass : {true, false}) {
    SCOPED_TRACE(pass ? "passed" : "suspended");
    // The second round must not find the update installed by the first, or there would be nothing
    // to download.
    fs::remove_all(dir_ / "data");
    MakeEngine();
    ASSERT_TRUE(UpdateVersions().ok);
    ASSERT_TRUE(Download().ok);
    if (pass)
      updater_->PassTrial();
    else
      updater_->SuspendTrial();

    MakeEngine();
    LogCapture log;
    updater_->MountInstalled();
    EXPECT_EQ(LinesWith(log, "set aside"), 0u);
    EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), "bravo, second edition");
    // Passing ends the trial for good, while suspending only carries it over, so this run is on
    // trial again.
    EXPECT_EQ(updater_->onTrial(), !pass);

    // A run that dies now loses a trusted update no more; one on trial goes.
    MakeEngine();
    updater_->MountInstalled();
    // In the suspended round the previous run mounted version 2 on trial and ended without a word,
    // so this start goes back to the built-in "bravo". In the passed round no trial was open and
    // the update stays.
    EXPECT_EQ(engine_->content().ReadFile("Assets/b.txt"), pass ? "bravo, second edition" : "bravo");
  }
}

// Whole bytes have no decimals, and larger sizes show three digits: 1536 / 1024 gives 1.50KB, and
// 12 MB plus 300 KB is 12.29 MB, shown as 12.3MB.
TEST(ContentUpdaterSizeText, ReadsLikeAPerson) {
  EXPECT_EQ(ContentUpdater::SizeText(0), "0B");
  EXPECT_EQ(ContentUpdater::SizeText(512), "512B");
  EXPECT_EQ(ContentUpdater::SizeText(1536), "1.50KB");
  EXPECT_EQ(ContentUpdater::SizeText(12 * 1024 * 1024 + 300 * 1024), "12.3MB");
}

}  // namespace
}  // namespace engine
#endif
