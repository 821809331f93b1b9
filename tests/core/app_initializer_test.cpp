/*
 * Runs the application's start-up from the first scene to the application manager, against a
 * loopback HTTP server and package folders on disk. A typical test writes the startup package,
 * serves a build record and an update, makes the engine, starts the scene and steps frames until a
 * condition holds. The ids from InitIds then show which path was taken: a step that was skipped is
 * missing and a repeated one appears twice. Two derived fixtures reuse the server helpers, one for
 * the trial of new content and one for the signed patch. Packages must be written before the
 * engine that reads them is made.
 */
#include "core/app_initializer.h"

#include <gtest/gtest.h>

#if defined(GAME_HAVE_HTTPLIB)
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/my_utils.h"
#include "engine/crypto.h"
#include "support/loopback_server.h"
#include "support/signing.h"
#include "tests/core/startup_fixture.h"

namespace startup_test {
namespace {

using testing_support::LoopbackServer;
using testing_support::ManifestJson;

// Binary mode keeps the bytes of a library unchanged, which its signature depends on. A file that
// cannot be opened yields an empty string, so a caller has to check for that.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Matches a part of the text at whatever log level the line has.
bool HasLine(const engine::LogCapture& log, std::string_view part) {
  for (auto& line : log.lines())
    if (line.text.find(part) != std::string::npos) return true;
  return false;
}

// Used where a message must appear exactly once, or not at all, over a whole start.
size_t LinesWith(const engine::LogCapture& log, std::string_view part) {
  size_t n = 0;
  for (auto& line : log.lines())
    if (line.text.find(part) != std::string::npos) ++n;
  return n;
}

// Adds the version and package server to the start-up fixture, together with a way to hold one
// answer back so that a half-finished download can be looked at.
class AppInitializerTest : public StartupFixture {
 protected:
  // A handler held by Block is let go before the server is destroyed; otherwise it could sit in
  // its wait for up to 20 seconds while the server shuts down. The server goes before the base
  // fixture is torn down.
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
    server_.reset();
    StartupFixture::TearDown();
  }

  // Separate from SetUp, because some tests need a start without a server.
  void StartServer() {
    server_ = std::make_unique<LoopbackServer>();
    ASSERT_TRUE(server_->Start());
  }

  // The configuration with these version servers.
  nlohmann::json WithServers(std::vector<std::string> servers, std::string testServer = "") {
    // The remaining fields keep their defaults. An empty testServer means that none is configured.
    nlohmann::json fields = DefaultConfigFields();
    fields["publicServerList"] = servers;
    fields["testServer"] = testServer;
    return fields;
  }

  // Serves package "startup" in its new version under base (a server path
  // ending in "/"): the configuration as it is plus the given files.
  void ServeUpdate(const std::string& base, const nlohmann::json& configFields, const PackageFiles& files) {
    PackageFiles all = files;
    // The configuration is part of the package, so the new version has to carry it along with the
    // given files.
    all[game::AppInitConfig::kAddress] = ConfigAsset(configFields);
    // The manifest is built from the same bytes that are served below. A test that wants a corrupt
    // download overwrites one of the files afterwards.
    server_->Serve(base + "startup/manifest.json", ManifestJson("startup", "2", all));
    for (auto& [address, bytes] : all) server_->Serve(base + "startup/" + address, bytes);
  }

  // Holds the answer to one path until Release().
  void Block(const std::string& path, std::string body) {
    // The pre-routing handler runs before the served paths are looked up, so it takes precedence
    // over a file registered under the same path. Other paths are passed on as unhandled.
    server_->server().set_pre_routing_handler(
        [this, path, body](const httplib::Request& req, httplib::Response& res) {
          if (req.path != path) return httplib::Server::HandlerResponse::Unhandled;
          std::unique_lock<std::mutex> lock(mutex_);
          // The predicate covers both a spurious wake-up and a release that came before the wait.
          // The limit of 20 seconds keeps a test that fails before Release from hanging.
          released_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
          res.set_content(body, "application/octet-stream");
          return httplib::Server::HandlerResponse::Handled;
        });
  }
  void Release() {
    {
      // The flag changes under the mutex, so a handler between its check and its wait cannot miss
      // the notification.
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  // Declared last and so destroyed first: its handlers use the mutex and the condition variable
  // above.
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(AppInitializerTest, AValidRecordDownloadsTheChangedPackagesWithTheBarDrivenByBytes) {
  StartServer();
  // The held body has to equal the b.txt of the update below, since the download is checked
  // against the manifest after the release.
  Block("/pub/Bundles_12/startup/Assets/Text/b.txt", std::string(5000, 'b'));
  auto config = WithServers({server_->url()});
  // The installed package has an older b.txt and no a.txt, so the update has one changed and one
  // new file.
  WriteStartupPackage(config, {{"Assets/Text/b.txt", "old b"}});
  server_->Serve("/pub/Build_2_1.json", R"({"isValid": true, "patchAddress": "Bundles_12"})");
  ServeUpdate("/pub/Bundles_12/", config,
              {{"Assets/Text/a.txt", std::string(3000, 'a')}, {"Assets/Text/b.txt", std::string(5000, 'b')}});
  MakeEngine();
  engine::LogCapture log;
  // Taken just before the start and again after the record has arrived; the time in the request
  // must lie between the two.
  int64_t before = game::MyUtils::GetTimestamp();
  StartScene();

  // The build record: asked with the Unix time, saved in the data folder.
  ASSERT_TRUE(StepUntil([&] { return game::AppInitializer::Updater().busy(); }));
  int64_t after = game::MyUtils::GetTimestamp();
  auto requests = server_->Requests();
  ASSERT_FALSE(requests.empty());
  const std::string prefix = "/pub/Build_2_1.json?time=";
  // A search from the end limited to position 0 matches only at the start, so this is a prefix
  // check.
  ASSERT_EQ(requests[0].rfind(prefix, 0), 0u) << requests[0];
  std::string digits = requests[0].substr(prefix.size());
  ASSERT_FALSE(digits.empty());
  // Digits alone also keep the conversion below from throwing.
  ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << requests[0];
  int64_t stamp = std::stoll(digits);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "Build_2_1.json"));
  // The application's version 2.1 is joined with the number at the end of Bundles_12.
  EXPECT_EQ(game::SaveData::bundleVerison_readonly(), "2.1.12");
  EXPECT_EQ(game::AppInitializer::Updater().downloadBase(), server_->url() + "/pub/Bundles_12/");
  game::AppInitializer* init = Initializer();
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init->appInitState, game::AppInitState::Downloading);

  // a.txt arrives, b.txt is held: the bar shows what came of the whole.
  ASSERT_TRUE(StepUntil([&] { return game::AppInitializer::Updater().bytesDone() == 3000; }));
  StepFrames(62);  // a sample is taken at most once a second
  // The download fills the bar from 0.5 to 0.9. With 3000 of 8000 bytes that is 0.5 + 0.4 * 0.375
  // = 0.65. The configuration is unchanged and does not count towards the 8000.
  EXPECT_FLOAT_EQ(init->progressSlider->value, 0.5f + 0.4f * (3000.f / 8000.f));
  std::string label = init->progressLabel->text;
  EXPECT_EQ(label, engine_->localization().GetTranslation("Downloading") + " " +
                       engine::ContentUpdater::SizeText(3000) + "/" + engine::ContentUpdater::SizeText(8000) + ")");

  Release();
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  EXPECT_EQ(engine_->content().ReadFile("Assets/Text/b.txt"), std::string(5000, 'b'));
  EXPECT_EQ(engine_->content().ReadFile("Assets/Text/a.txt"), std::string(3000, 'a'));
  // The number in this message counts packages: two files were fetched, but both belong to
  // "startup".
  EXPECT_TRUE(HasLine(log, "Update finish with 1 files."));
  // A start with a download passes through the whole sequence, each step once.
  EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  for (auto& r : engine_->firstAnalytics().records()) {
    if (r.name == "game_init") {
      EXPECT_EQ(r.properties.value("network", ""), "Wifi");
    }
  }
}

TEST_F(AppInitializerTest, AnOutDatedRecordShowsTheHintAndBothButtonsQuit) {
  StartServer();
  WriteStartupPackage(WithServers({server_->url()}));
  server_->Serve("/pub/Build_2_1.json", R"({"isValid": false, "patchAddress": "Bundles_12"})");
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "first button" : "second button");
    // Each button gets its own data folder, so the second start finds nothing saved by the first.
    MakeEngine(false, dir_ / (ok ? "ok" : "no"));
    StartScene();
    ASSERT_TRUE(StepUntil([&] { return ShownBox() != nullptr; }));
    auto box = ShownBox();
    EXPECT_EQ(box->titleText(), "Hint");
    EXPECT_EQ(box->contentText(), "Out-dated Version!");
    EXPECT_EQ(box->okText(), "Quit");
    EXPECT_EQ(box->noText(), "Quit");
    // Showing the box must not quit by itself; half a second passes before the press.
    StepFrames(30);
    EXPECT_FALSE(engine_->quitRequested());
    Press(box, ok);
    EXPECT_TRUE(engine_->quitRequested());
    // Quitting during start-up reports the session.
    ASSERT_NE(LastEvent("game_logout"), nullptr);
    EXPECT_TRUE(LastEvent("game_logout")->properties.contains("onlinetime"));
    EXPECT_FALSE(AppStarted());
    EXPECT_FALSE(game::AppInitializer::Updater().busy());
  }
  // The record names a package folder, but an out-dated application must not fetch anything from
  // it.
  for (auto& path : server_->Requests()) EXPECT_EQ(path.find("Bundles_12"), std::string::npos) << path;
}

TEST_F(AppInitializerTest, WithoutNetworkTheHintOffersRetryAndQuit) {
  // The default fields are used without a server, so the only obstacle to this start is the
  // network.
  WriteStartupPackage(DefaultConfigFields());
  MakeEngine();
  engine_->network().SetReachability(engine::NetworkReachability::NotReachable);
  StartScene();
  ASSERT_TRUE(StepUntil([&] { return ShownBox() != nullptr; }));
  auto box = ShownBox();
  EXPECT_EQ(box->titleText(), "Hint");
  EXPECT_EQ(box->contentText(), "No Internet!");
  EXPECT_EQ(box->okText(), "Retry");
  EXPECT_EQ(box->noText(), "Quit");

  // Still no network: the retry asks again after 0.1 s of unscaled time.
  Press(box, true);
  // Game time is stopped to show that the delay runs on unscaled time. The old box is already
  // gone, and eight frames, about 0.13 s, are enough for the next one.
  engine_->time().timeScale = 0;
  EXPECT_TRUE(game::MessageBox::Showed().empty());
  StepFrames(8);
  ASSERT_EQ(game::MessageBox::Showed().size(), 1u);
  EXPECT_EQ(ShownBox()->contentText(), "No Internet!");

  // With a network the retry goes on; no server is configured, so start-up
  // continues without updating.
  engine_->time().timeScale = 1;
  engine_->network().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  Press(ShownBox(), true);
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  // Steps 2 to 6 belong to the version servers and the download, and none of them runs without a
  // configured server.
  EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 7, 8}));
  // The network kind was read once, at the start.
  for (auto& r : engine_->firstAnalytics().records()) {
    if (r.name == "game_init") {
      EXPECT_EQ(r.properties.value("network", ""), "无连接");
    }
  }

  // "Quit" quits and reports the session.
  MakeEngine(false, dir_ / "second");
  engine_->network().SetReachability(engine::NetworkReachability::NotReachable);
  StartScene();
  ASSERT_TRUE(StepUntil([&] { return ShownBox() != nullptr; }));
  Press(ShownBox(), false);
  EXPECT_TRUE(engine_->quitRequested());
  EXPECT_NE(LastEvent("game_logout"), nullptr);
}

TEST_F(AppInitializerTest, AFailedServerOrAnUnusableRecordAsksTheNextServer) {
  StartServer();
  // Three kinds of bad first answer: an HTTP error or an empty body, a record that cannot be read
  // or has no proper isValid, and a patchAddress that is not a plain folder name. The last kind
  // matters because the address becomes part of a download URL.
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"not found", "not found", 404},
      {"server error", "oops", 500},
      {"empty answer", "", 200},
      {"not JSON", "<html>maintenance</html>", 200},
      {"no isValid", R"({"patchAddress": "Bundles_3"})", 200},
      {"isValid not a bool", R"({"isValid": "yes", "patchAddress": "Bundles_3"})", 200},
      {"patchAddress climbs out", R"({"isValid": true, "patchAddress": ".."})", 200},
      {"patchAddress with a slash", R"({"isValid": true, "patchAddress": "Bundles_3/../../x"})", 200},
      {"patchAddress with a query", R"({"isValid": true, "patchAddress": "Bundles_3?x=1"})", 200},
      {"empty patchAddress", R"({"isValid": true, "patchAddress": ""})", 200},
      {"patchAddress not a text", R"({"isValid": true, "patchAddress": 12})", 200},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The server and its request list are shared by the cases, so each case has paths of its own.
    // A request seen below can then belong to this case alone.
    std::string first = "/case" + std::to_string(i) + "/first", second = "/case" + std::to_string(i) + "/second";
    WriteStartupPackage(WithServers({server_->url() + first, server_->url() + second}));
    server_->Serve(first + "/pub/Build_2_1.json", c.body, c.status);
    server_->Serve(second + "/pub/Build_2_1.json", R"({"isValid": true, "patchAddress": "Bundles_7"})");
    // A separate data folder keeps a record saved by one case from influencing the next.
    MakeEngine(false, dir_ / ("case" + std::to_string(i)));
    engine::LogCapture log;
    StartScene();
    ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
    bool askedSecond = false;
    // The time in the query varies, so the request is compared up to "time=" only.
    for (auto& path : server_->Requests()) askedSecond |= path.rfind(second + "/pub/Build_2_1.json?time=", 0) == 0;
    EXPECT_TRUE(askedSecond);
    EXPECT_TRUE(HasLine(log, "server error: "));
    EXPECT_EQ(game::SaveData::bundleVerison_readonly(), "2.1.7") << "the second server's record";
    // The second record points at packages the server does not have: the
    // update fails, is reported as a failure, and start-up goes on.
    EXPECT_TRUE(HasLine(log, "update failed. "));
    EXPECT_FALSE(HasLine(log, "Update finish"));
    // Step 2 appears once for each server asked. Step 3 begins the update, which ends there
    // because no manifest can be fetched, so 4 to 6 are missing.
    EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 2, 2, 3, 7, 8}));
  }
}

TEST_F(AppInitializerTest, WhenEveryServerFailsStartUpGoesOnWithoutUpdating) {
  StartServer();
  // Neither path has a record on the running server, so both requests are answered but fail.
  WriteStartupPackage(WithServers({server_->url() + "/a", server_->url() + "/b"}));
  MakeEngine();
  StartScene();
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  // Two servers were asked, hence step 2 twice. There is no step 3, since no record ever gave an
  // address to update from.
  EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 2, 2, 7, 8}));
  EXPECT_EQ(game::SaveData::bundleVerison_readonly(), "2.1") << "the application's own version";
  EXPECT_TRUE(game::AppInitializer::Updater().downloadBase().empty());
}

TEST_F(AppInitializerTest, ADevelopmentBuildAsksTheTestServerFirstWithAShortTimeOut) {
  StartServer();
  // The test server is written with a trailing slash on purpose: the host address checked below
  // must come out without it, or the request path would contain a double slash.
  WriteStartupPackage(WithServers({server_->url() + "/public"}, server_->url() + "/test/"));
  MakeEngine(/*developmentBuild=*/true);
  StartScene();
  // Checked in the frame the request is made, before any answer is polled.
  ASSERT_TRUE(StepUntil([&] { return Initializer() && Initializer()->curHostIndex == -1; }));
  EXPECT_EQ(game::NetworkManager::DefaultTimeOut, 1);
  EXPECT_EQ(Initializer()->hostAddress, server_->url() + "/test");
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  auto requests = server_->Requests();
  // No record is served, so both requests fail. Exactly two means that each server was asked once,
  // without a repeat.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("/test/pub/Build_2_1.json?time=", 0), 0u) << requests[0];
  EXPECT_EQ(requests[1].rfind("/public/pub/Build_2_1.json?time=", 0), 0u) << requests[1];
  // The time-out is put back after the test server, so the public server and later downloads do
  // not inherit the one-second limit.
  EXPECT_EQ(game::NetworkManager::DefaultTimeOut, -1);
}

TEST(NetworkManagerTest, RequestsGetTheDefaultTimeOutOnlyWhenItIsSet) {
  // Zero and negative values count as "not set" and leave the request with the engine's own
  // time-out.
  struct Case {
    int defaultTimeOut;
    float expected;
  } cases[] = {{1, 1.f}, {7, 7.f}, {0, engine::HttpRequest{}.timeoutSeconds}, {-1, engine::HttpRequest{}.timeoutSeconds}};
  for (auto& c : cases) {
    game::NetworkManager::DefaultTimeOut = c.defaultTimeOut;
    // This only builds the request; nothing is sent, so the address need not answer.
    engine::HttpRequest request = game::NetworkManager::Download("http://127.0.0.1:1/x", "/tmp/x");
    EXPECT_EQ(request.timeoutSeconds, c.expected) << c.defaultTimeOut;
    EXPECT_EQ(request.outFile, fs::path("/tmp/x"));
    EXPECT_EQ(request.maxBodyBytes, game::NetworkManager::kMaxFileBytes);
  }
  // The value is static and would otherwise apply to the requests of later tests. The last case
  // leaves -1 already, but the reset does not depend on the order of the cases.
  game::NetworkManager::DefaultTimeOut = -1;
}

TEST_F(AppInitializerTest, AFailedDownloadIsReportedAsAFailureAndStartUpGoesOn) {
  StartServer();
  auto config = WithServers({server_->url()});
  WriteStartupPackage(config);
  server_->Serve("/pub/Build_2_1.json", R"({"isValid": true, "patchAddress": "Bundles_2"})");
  ServeUpdate("/pub/Bundles_2/", config, {{"Assets/Text/a.txt", "the manifest's bytes"}});
  // Replaces the file after the manifest was made from the first bytes. The download itself
  // succeeds, but the content matches neither in length nor in bytes.
  server_->Serve("/pub/Bundles_2/startup/Assets/Text/a.txt", "other bytes");
  MakeEngine();
  engine::LogCapture log;
  StartScene();
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  EXPECT_TRUE(HasLine(log, "update failed. "));
  EXPECT_FALSE(HasLine(log, "Update finish"));
  // Nothing of a failed update may become visible to the content system.
  EXPECT_FALSE(engine_->content().Exists("Assets/Text/a.txt"));
  // The steps are the same as for a successful download, so the ids cannot tell the two apart; the
  // log lines above do.
  EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(AppInitializerTest, NoChangedPackageEndsTheDownloadStepAtOnce) {
  StartServer();
  auto config = WithServers({server_->url()});
  WriteStartupPackage(config);
  server_->Serve("/pub/Build_2_1.json", R"({"isValid": true, "patchAddress": "Bundles_1"})");
  // The manifest has a new version, but its single file is the configuration that is already
  // installed, so there is nothing to fetch.
  ServeUpdate("/pub/Bundles_1/", config, {});
  MakeEngine();
  engine::LogCapture log;
  StartScene();
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  EXPECT_TRUE(HasLine(log, "Update finish with 0 files."));
  // With no package to download, step 3 leads straight to the patch step 7.
  EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 2, 3, 7, 8}));
}

// An update is tried before it is trusted.
class ContentTrialTest : public AppInitializerTest {
 protected:
  // The test's package with b.txt, and its update with b.txt changed and
  // the given extra files.
  void ServeUpdateOfB(const PackageFiles& extra = {}) {
    // Calling this gives a test the server, the built-in package and the waiting update; the
    // engine must be made afterwards.
    StartServer();
    config_ = WithServers({server_->url()});
    WriteStartupPackage(config_, {{"Assets/Text/b.txt", "old b"}});
    server_->Serve("/pub/Build_2_1.json", R"({"isValid": true, "patchAddress": "Bundles_3"})");
    PackageFiles files = extra;
    // Set after the extra files are copied, so b.txt is "new b" whatever the caller passes.
    files["Assets/Text/b.txt"] = "new b";
    ServeUpdate("/pub/Bundles_3/", config_, files);
  }
  // A start (on a fresh engine) up to the application manager.
  void StartToTheApp() {
    StartScene();
    ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  }
  // Tells which content the running engine uses: "old b" is the built-in package and "new b" the
  // update.
  std::string B() const { return engine_->content().ReadFile("Assets/Text/b.txt"); }
  // Scene 2 is the level. The scene number alone is not enough, since the level may still be
  // loading, and before the application starts there is no manager to ask.
  bool LevelLoaded() const {
    game::AppManager* app = game::AppManager::Instance();
    return app && game::AppManager::CurScene == 2 && !app->isSceneLoading;
  }

  nlohmann::json config_;
};

TEST_F(ContentTrialTest, TheBuiltInContentPassesTheTrialOfEveryAsset) {
  MakeEngine();
  std::vector<std::string> addresses;
  for (auto& p : engine_->content().packages())
    for (auto& f : p.files) addresses.push_back(f.address);
  // Guards against passing by checking an empty or nearly empty list.
  ASSERT_GT(addresses.size(), 100u);
  // The same check decides over an update, so the built-in content has to get through it as well.
  EXPECT_NO_THROW(engine_->content().CheckAssets(addresses));
}

TEST_F(ContentTrialTest, AnUpdateWhoseAssetsDoNotLoadIsSetAsideAndNotFetchedAgain) {
  // The prefab is downloaded intact but names a component class that does not exist, so it fails
  // on loading and not on the manifest check.
  ServeUpdateOfB({{"Assets/Prefabs/Broken.prefab",
                   R"({"type": "template", "root": {"name": "Broken", "components": [{"class": "NoSuchComponent"}]}})"}});
  MakeEngine();
  engine::LogCapture log;
  StartToTheApp();
  // The update is rejected as a whole: b.txt falls back too, although nothing is wrong with that
  // file.
  EXPECT_EQ(B(), "old b");
  EXPECT_FALSE(engine_->content().Exists("Assets/Prefabs/Broken.prefab"));
  EXPECT_EQ(LinesWith(log, "set aside"), 1u);
  // The rejected version is moved aside under its version number, which lets a later start
  // recognise it.
  EXPECT_TRUE(fs::exists(dir_ / "data" / "packages" / "startup.set-aside" / "2" / "manifest.json"));

  // The request list keeps growing over both starts, so its present length marks where the second
  // one begins.
  size_t asked = server_->Requests().size();
  MakeEngine();
  engine::LogCapture again;
  StartToTheApp();
  EXPECT_EQ(B(), "old b");
  EXPECT_TRUE(HasLine(again, "Update finish with 0 files."));
  auto requests = server_->Requests();
  // Asking for the build record and the manifest again is allowed; fetching asset files is not.
  for (size_t i = asked; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].find("Assets/"), std::string::npos) << requests[i];
}

// The update loads, but the run on it dies (the engine goes without a quit).
TEST_F(ContentTrialTest, AStartAfterACrashOnTheNewContentFallsBackToTheBuiltInContent) {
  ServeUpdateOfB();
  MakeEngine();
  StartToTheApp();
  EXPECT_EQ(B(), "new b");
  // Reaching the application is not enough to end the trial, so the update is still on trial when
  // the engine goes.
  EXPECT_TRUE(game::AppInitializer::Updater().onTrial());
  DropEngine();

  // Made on the same data folder, where the unfinished trial of the last run is found.
  MakeEngine();
  engine::LogCapture log;
  StartToTheApp();
  EXPECT_EQ(B(), "old b");
  EXPECT_EQ(LinesWith(log, "set aside"), 1u);
  EXPECT_TRUE(HasLine(log, "Update finish with 0 files.")) << "the set-aside version is not fetched again";
}

TEST_F(ContentTrialTest, ALevelRunOnTheNewContentTrustsItAndAnEarlierCleanQuitKeepsTheTrial) {
  // Three ways to end the first run on the new content: leaving the level for the menu, quitting
  // while in it, and quitting before it has loaded. The first two end the trial; the third leaves
  // it open without rejecting the update.
  enum class End { LevelLeft, QuitInLevel, QuitBeforeLevel };
  for (End end : {End::LevelLeft, End::QuitInLevel, End::QuitBeforeLevel}) {
    SCOPED_TRACE(static_cast<int>(end));
    // Each round begins from nothing: no installed update, no trial state and a new server with an
    // empty request list.
    fs::remove_all(dir_);
    server_.reset();
    ServeUpdateOfB();
    MakeEngine();
    StartToTheApp();  // a first start goes straight into a level
    if (end != End::QuitBeforeLevel) {
      ASSERT_TRUE(StepUntil([&] { return LevelLoaded(); }));
    } else {
      // Two frames are meant to stop short of a loaded level, so the quit comes while the content
      // is still unproven.
      StepFrames(2);
    }
    if (end == End::LevelLeft) {
      // Leaving a level that has run is what ends the trial, at once and without waiting for a
      // quit.
      game::AppManager::LoadMenu();
      EXPECT_FALSE(game::AppInitializer::Updater().onTrial());
      DropEngine();  // even a crash afterwards keeps the update
    } else {
      // Quit before dropping the engine is what separates this ending from a crash, which would
      // set the update aside.
      engine_->Quit();
      DropEngine();
    }
    MakeEngine();
    engine::LogCapture log;
    StartToTheApp();
    EXPECT_EQ(B(), "new b");
    EXPECT_EQ(LinesWith(log, "set aside"), 0u);
    // The new content is used in each of the three rounds; only the quit before the level leaves
    // its trial to be finished in this run.
    EXPECT_EQ(game::AppInitializer::Updater().onTrial(), end == End::QuitBeforeLevel);
  }
}

// The patch: the sample module, signed, carried in the test's package.
class PatchTest : public AppInitializerTest {
 protected:
  // Writes a package with the module and a descriptor that names the library and holds its
  // signature. The signature is raw bytes, so it is Base64-encoded to fit into JSON. The public
  // key travels separately, in the start-up configuration; an empty one means that no key is
  // configured.
  void WritePatch(const std::string& signature, const std::string& publicKey) {
    auto fields = DefaultConfigFields();
    fields["patchPublicKey"] = publicKey;
    nlohmann::json asset = {{"type", "patch"},
                            {"library", "Assets/Patch/startup_patch.so"},
                            {"signature", engine::crypto::Base64Encode(signature)}};
    WriteStartupPackage(fields, {{game::AppInitializer::kPatchAddress, asset.dump(2)},
                                 {"Assets/Patch/startup_patch.so", module_}});
  }
  // The module is read once per test, and the signatures are made over exactly these bytes.
  std::string module_ = ReadAll(SAMPLE_PATCH_STARTUP);
  testing_support::Pkey key_ = testing_support::MakeKey("ED25519");
};

TEST_F(PatchTest, AVerifiedPatchIsAppliedAndItsClassesAreCreatedByName) {
  // A missing sample module would read as empty and make the later failures hard to understand.
  ASSERT_FALSE(module_.empty());
  // Signature and public key come from the same key pair, and the signature covers the module
  // itself, not the descriptor.
  WritePatch(testing_support::Sign(key_.get(), module_), testing_support::PublicPem(key_.get()));
  MakeEngine();
  StartScene();
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  // A patch that verifies is applied without asking the player anything.
  EXPECT_TRUE(game::MessageBox::Showed().empty());
  EXPECT_TRUE(game::AppInitializer::PatchRuntime().Has("PatchStartupGreeting"));
  // Creation goes by name, as the test has no header for a class that exists only in the loaded
  // module.
  auto made = game::HotfixTypeManager::CreateType("PatchStartupGreeting");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClassInfo()->name(), "PatchStartupGreeting");
  // A script slot naming it finds it too.
  game::SerializedScript slot;
  slot.scriptName = "PatchStartupGreeting";
  EXPECT_NE(slot.CreateType(), nullptr);
}

TEST_F(PatchTest, ABadSignatureOffersARetryOrGoingOnWithoutThePatch) {
  auto stranger = testing_support::MakeKey("ED25519");
  // The first case has a well-formed signature from the wrong key. The second has a correct
  // signature but nothing to check it against, which must count as a failure and not as
  // permission.
  struct Case {
    const char* what;
    std::string signature, key;
  } cases[] = {
      {"signed by another key", testing_support::Sign(stranger.get(), module_), testing_support::PublicPem(key_.get())},
      {"no key configured", testing_support::Sign(key_.get(), module_), ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    WritePatch(c.signature, c.key);
    MakeEngine(false, dir_ / c.what);
    engine::LogCapture log;
    StartScene();
    ASSERT_TRUE(StepUntil([&] { return ShownBox() != nullptr; }));
    auto box = ShownBox();
    EXPECT_EQ(box->titleText(), "提示");
    // The fixed text is followed by the reason for the failure; the size check below makes sure
    // that there is one.
    EXPECT_EQ(box->contentText().rfind("修复工程错误:\n ", 0), 0u) << box->contentText();
    EXPECT_GT(box->contentText().size(), std::string("修复工程错误:\n ").size());
    EXPECT_EQ(box->okText(), "重试");
    EXPECT_EQ(box->noText(), "进入游戏");
    // Retry: the patch step again, without a download; it fails again.
    Press(box, true);
    ASSERT_TRUE(StepUntil([&] { return ShownBox() != nullptr; }));
    // Step 7 twice is the patch step and its retry. Step 8 is missing because the application must
    // not load while the question is open.
    EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 7, 7}));
    // Going on without it.
    Press(ShownBox(), false);
    ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
    EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 7, 7, 8}));
    // The class must stay unknown, which shows that the rejected module was not registered.
    EXPECT_EQ(game::HotfixTypeManager::CreateType("PatchStartupGreeting"), nullptr);
  }
}

TEST_F(PatchTest, AMissingPatchGoesStraightToLoadingTheApplication) {
  // Neither a patch descriptor nor a server is present, so the start has nothing to download or
  // verify.
  WriteStartupPackage(DefaultConfigFields());
  MakeEngine();
  StartScene();
  ASSERT_TRUE(StepUntil([&] { return AppStarted(); }));
  EXPECT_EQ(InitIds(), (std::vector<int>{0, 1, 7, 8}));
  EXPECT_TRUE(game::MessageBox::Showed().empty());
  EXPECT_TRUE(game::MessageBox::Hidden().empty()) << "the boxes are disposed before the application loads";
}

TEST_F(AppInitializerTest, TheBarAndLabelFollowTheStates) {
  MakeEngine();
  engine::LogCapture log;
  // An initializer of its own, without a configuration: its start-up stops
  // at once and leaves the states to the test.
  engine::GameObject* go = engine_->CreateGameObject("Start");
  auto* bar = go->AddComponent<engine::Slider>();
  auto* label = go->AddComponent<engine::Text>();
  auto* init = go->AddComponent<game::AppInitializer>();
  // The bar and label are attached before the first step, in which the component starts up and
  // reports the missing configuration.
  init->progressSlider = bar;
  init->progressLabel = label;
  engine_->Step(kDt);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no start-up configuration"));
  // The last two columns are the value the bar ends at and the length of its tween. LoadingApp has
  // no text of its own and keeps that of ApplyPatch.
  struct Case {
    game::AppInitState state;
    const char* term;
    float target, seconds;
  } cases[] = {
      {game::AppInitState::CheckForUpdate, "CheckForUpdate", 0.5f, 5},
      {game::AppInitState::AskForDownload, "AskForDownload", 0.5f, 1},
      {game::AppInitState::ApplyPatch, "ApplyPatch", 0.9f, 3},
      {game::AppInitState::LoadingApp, "ApplyPatch", 1, 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.term);
    // Every case starts from 0.2, which lies below all the targets, so movement towards the target
    // can be seen.
    bar->SetValue(0.2f);
    init->ChangeAppInitState(c.state);
    EXPECT_EQ(init->appInitState, c.state);
    EXPECT_EQ(label->text, engine_->localization().GetTranslation(c.term));
    EXPECT_FALSE(label->text.empty());
    // Half the tween in frames at 60 a second: 5 s gives 150, at which point the bar must be
    // between start and target.
    int half = static_cast<int>(c.seconds * 30);
    if (c.state == game::AppInitState::LoadingApp) {
      EXPECT_EQ(bar->value, 1.f) << "set at once";
    } else {
      StepFrames(half);
      EXPECT_GT(bar->value, 0.2f);
      EXPECT_LT(bar->value, c.target);
    }
    // The two extra frames allow for rounding in the summed frame times. The bar must also stay at
    // its target once the tween is over.
    StepFrames(2 * half + 2);
    EXPECT_FLOAT_EQ(bar->value, c.target);
  }
  // A new state stops the running tween.
  init->ChangeAppInitState(game::AppInitState::CheckForUpdate);
  init->ChangeAppInitState(game::AppInitState::ApplyPatch);
  // 200 frames outlast the 3 s tween to 0.9 but not the 5 s one to 0.5. Had the first tween kept
  // running, it would still be pulling the bar away here.
  StepFrames(200);
  EXPECT_FLOAT_EQ(bar->value, 0.9f);
  // The download state leaves bar and label to the download.
  label->text = "mine";
  // In this state the text is written from the byte counts, so the change of state must not
  // replace what is already there.
  init->ChangeAppInitState(game::AppInitState::Downloading);
  EXPECT_EQ(label->text, "mine");
  EXPECT_EQ(init->appInitState, game::AppInitState::Downloading);
}

}  // namespace
}  // namespace startup_test
#endif
