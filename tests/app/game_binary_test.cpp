// The game program itself, run in a data folder of its own: headless, for a
// screenshot, and in a window on a virtual display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/crypto.h"
#include "engine/picture.h"
#include "support/save_files.h"
#include "support/xvfb.h"
#if defined(GAME_HAVE_HTTPLIB)
#include "support/loopback_server.h"
#endif

namespace app_test {
namespace {

namespace fs = std::filesystem;

struct GameRun {
  int exitCode = -1;
  std::string output;
};

class GameBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("game_binary_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the game with these arguments (the paths here need no quoting), or
  // the whole command line when it names the program itself.
  GameRun RunGame(const std::string& args, bool withProgram = true) {
    fs::path out = dir_ / "output.txt";
    std::string command = (withProgram ? std::string(GAME_BINARY) + " " : std::string()) + args + " > " +
                          out.string() + " 2>&1";
    int status = std::system(command.c_str());
    GameRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    run.output = ss.str();
    return run;
  }
  std::string DataArgs() const { return "--data-dir " + (dir_ / "data").string() + " --network lan --verbose"; }
  std::string HeadlessArgs() const { return DataArgs() + " --headless"; }

  // Starts the game headless on the data folder without waiting for it, its
  // output going to `out`; the process id.
  pid_t StartGame(const fs::path& dataDir, const fs::path& out, const std::string& frames = "100000000") {
    std::vector<std::string> args = {GAME_BINARY, "--data-dir", dataDir.string(), "--network", "lan", "--verbose",
                                     "--headless", "--frames", frames};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }
  // Waits (at most a minute of wall time) until `ready` holds; whether it did.
  static bool WaitUntil(const std::function<bool()>& ready) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The exit code of a started game (-1 when it did not exit by itself within
  // a minute: then it is killed, or when a signal ended it).
  static int WaitForExit(pid_t pid) {
    int status = 0;
    bool exited = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  fs::path dir_;
};

TEST_F(GameBinaryTest, AFirstStartReachesTheLevelAndTheNextStartTheMenu) {
  GameRun first = RunGame(HeadlessArgs() + " --frames 240");
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("game: ran 240 frames, scene Assets/Scenes/Level.scene"), std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("no version server is configured"), std::string::npos);
  for (const char* store : {"UserInfo.json", "GameSetting.json"})
    EXPECT_TRUE(fs::exists(dir_ / "data" / store)) << store;

  GameRun second = RunGame(HeadlessArgs() + " --frames 240");
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("scene Assets/Scenes/Menu.scene"), std::string::npos) << second.output;
  // Both runs logged in and out.
  std::ifstream events(dir_ / "data" / "analytics_first.jsonl");
  std::stringstream ss;
  ss << events.rdbuf();
  std::string text = ss.str();
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\"name\":\"game_login\""), 2u);
  EXPECT_EQ(count("\"name\":\"game_logout\""), 2u);
}

TEST_F(GameBinaryTest, WithoutNetworkTheStartWaitsAtItsHintAndExitsCleanly) {
  GameRun run = RunGame("--data-dir " + (dir_ / "data").string() + " --network none --verbose --headless --frames 120");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("scene Assets/Scenes/Start.scene"), std::string::npos) << run.output;
}

#if defined(GAME_HAVE_HTTPLIB)
// An update whose hashes check out but whose content does not load: the
// program sets it aside, plays on the built-in content and does not fetch
// the same update again.
TEST_F(GameBinaryTest, AnUpdateThatDoesNotLoadIsSetAsideAndTheLevelStillRuns) {
  testing_support::LoopbackServer server;
  ASSERT_TRUE(server.Start());
  std::ifstream in(fs::path(GAME_DATA_DIR) / "base" / "manifest.json");
  nlohmann::json manifest = nlohmann::json::parse(in);
  const std::string broken = R"({"type": "template", "root": {"name": "Broken", "components": [{"class": "NoSuch"}]}})";
  manifest["version"] = "9";
  manifest["files"].push_back({{"address", "Assets/Prefabs/Broken.prefab"},
                               {"size", broken.size()},
                               {"sha256", engine::crypto::Sha256Hex(broken)}});
  server.Serve("/Official/Build_2_1.json", R"({"isValid": true, "patchAddress": "Bundles_9"})");
  server.Serve("/Official/Bundles_9/base/manifest.json", manifest.dump());
  server.Serve("/Official/Bundles_9/base/Assets/Prefabs/Broken.prefab", broken);
  // Headless frames run as fast as they can while the server answers in real
  // time: enough frames for the requests of the update (about a second) when
  // the machine is idle. A busy machine can end a run inside start-up; the
  // next start picks up where it stopped, so starts are repeated until one
  // gets past start-up, as a player would start again.
  const std::string args = HeadlessArgs() + " --server " + server.url() + " --frames 30000";
  auto fetches = [&] {
    size_t n = 0;
    for (auto& path : server.Requests()) n += path.find("Broken.prefab") != std::string::npos;
    return n;
  };

  std::string firstOutput;
  bool reachedLevel = false;
  for (int start = 0; start < 20 && !reachedLevel; ++start) {
    GameRun first = RunGame(args);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    firstOutput += first.output;
    reachedLevel = first.output.find("scene Assets/Scenes/Level.scene") != std::string::npos;
  }
  ASSERT_TRUE(reachedLevel) << firstOutput;
  EXPECT_NE(firstOutput.find("content update set aside (base 9)"), std::string::npos) << firstOutput;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "packages" / "base.set-aside" / "9" / "Assets" / "Prefabs" / "Broken.prefab"));
  const size_t fetched = fetches();
  EXPECT_GE(fetched, 1u);

  GameRun second = RunGame(args);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(second.output.find("set aside"), std::string::npos) << second.output;
  EXPECT_EQ(fetches(), fetched) << "the set-aside update was fetched again";
}
#endif

TEST_F(GameBinaryTest, BadArgumentsAreRefused) {
  for (const char* args : {"--frames -3", "--server ftp://example.org", "--network wifi", "--bogus",
                           "--window --headless", "--screenshot shot.png --headless", "--no-vsync", "--no-vsync --headless",
                           "--screenshot shot.png --frames 0", "--screenshot", "--drag 1,2,3",
                           "--drag 5,4,0,1,1,2,2", "--drag 1,2,2,1,1,2,2", "--drag 0,2,3,1,1,2,2",
                           "--drag 1,2,3,1,x,2,2", "--input", "--input /no/such/file", "--frame-time 0", "--frame-time 0.5",
                           "--frame-time x"}) {
    GameRun run = RunGame(args);
    EXPECT_EQ(run.exitCode, 2) << args << "\n" << run.output;
  }
}

// The screenshot is frame N drawn offscreen, whatever display there is; the
// run stops once it is written.
TEST_F(GameBinaryTest, ScreenshotWritesThePictureOfTheAskedFrame) {
  const fs::path shot = dir_ / "shot.png";
  GameRun run = RunGame(DataArgs() + " --screenshot " + shot.string() + " --frames 30");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("game: ran 30 frames"), std::string::npos) << run.output;
  engine::RgbaImage img;
  std::string error;
  ASSERT_TRUE(engine::DecodePng(testing_support::ReadBytes(shot), img, &error)) << error;
  EXPECT_EQ(img.width, 540);
  EXPECT_EQ(img.height, 960);
  // Something is drawn: the picture is not one flat colour.
  bool varied = false;
  for (size_t i = 4; i < img.pixels.size() && !varied; i += 4)
    varied = img.pixels[i] != img.pixels[0] || img.pixels[i + 1] != img.pixels[1] || img.pixels[i + 2] != img.pixels[2];
  EXPECT_TRUE(varied);

  GameRun missing = RunGame(DataArgs() + " --screenshot " + (dir_ / "no" / "such" / "shot.png").string() + " --frames 5");
  EXPECT_EQ(missing.exitCode, 1) << missing.output;
  EXPECT_NE(missing.output.find("screenshot was not written"), std::string::npos) << missing.output;
}

// A scripted drag steers the player: the picture of the same frame differs
// where the player stood and where the drag took it.
TEST_F(GameBinaryTest, AScriptedDragMovesThePlayerInTheScreenshot) {
  auto shoot = [&](const std::string& name, const std::string& extra) {
    const fs::path shot = dir_ / name;
    GameRun run = RunGame("--network lan --data-dir " + (dir_ / name).string() + "-data --screenshot " +
                          shot.string() + " --frames 200" + extra);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    engine::RgbaImage img;
    std::string error;
    EXPECT_TRUE(engine::DecodePng(testing_support::ReadBytes(shot), img, &error)) << error;
    return img;
  };
  engine::RgbaImage still = shoot("still.png", "");
  engine::RgbaImage dragged = shoot("dragged.png", " --drag 100,130,0,270,200,110,200");
  ASSERT_FALSE(still.empty());
  ASSERT_EQ(still.pixels.size(), dragged.pixels.size());
  // The player's colour in the lower half of the picture, left and right of
  // the middle.
  auto playerPixels = [](const engine::RgbaImage& img, int x0, int x1) {
    int n = 0;
    for (int y = img.height / 2; y < img.height; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = img.At(x, y);
        if (p && std::abs(p[0] - 77) < 14 && std::abs(p[1] - 217) < 14 && std::abs(p[2] - 255) < 14) ++n;
      }
    return n;
  };
  const int mid = still.width / 2;
  EXPECT_GT(playerPixels(still, mid - 60, mid + 60), 100) << "without the drag the player stays in the middle";
  EXPECT_GT(playerPixels(dragged, 0, mid - 80), 100) << "the drag took it to the left";
  EXPECT_LT(playerPixels(dragged, mid - 60, mid + 60), playerPixels(still, mid - 60, mid + 60) / 4);
}

// In a window on a virtual display of the test's own, the game runs its
// frames and closes cleanly.
TEST_F(GameBinaryTest, InAWindowUnderXvfbTheGameRunsAndClosesCleanly) {
  if (const char* reason = testing_support::RealWindowSkipReason()) GTEST_SKIP() << reason;
  fs::path program = testing_support::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed: the window run is skipped";
  auto server = testing_support::Xvfb::Start(program);
  ASSERT_TRUE(server) << "Xvfb does not start";
  GameRun run = RunGame("env DISPLAY=" + server->display() + " SDL_AUDIODRIVER=dummy " + std::string(GAME_BINARY) +
                            " " + DataArgs() + " --window --frames 240",
                        false);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("game: ran 240 frames, scene Assets/Scenes/Level.scene"), std::string::npos) << run.output;
}

// Stopped by a signal, the game quits as a closed window does: its quit save
// (with the play time since the last save) and "game_logout", then exit 0.
TEST_F(GameBinaryTest, AStopSignalQuitsWithTheQuitSave) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path data = dir_ / ("data-" + std::to_string(sig));
    const fs::path out = dir_ / ("output-" + std::to_string(sig) + ".txt");
    const fs::path events = data / "analytics_first.jsonl";
    pid_t pid = StartGame(data, out);
    ASSERT_GT(pid, 0);
    // Well in its loop once the level's first wave has begun.
    bool started = WaitUntil([&] {
      return Count(testing_support::ReadBytes(data / "analytics_second.jsonl"), "\"call\":\"progression\"") >= 1;
    });
    ::kill(pid, sig);
    int code = WaitForExit(pid);
    std::string output = testing_support::ReadBytes(out);
    ASSERT_TRUE(started) << output;
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find(" received; quitting"), std::string::npos) << output;
    std::string text = testing_support::ReadBytes(events);
    EXPECT_EQ(Count(text, "\"name\":\"game_logout\""), 1u) << text;
    // The quit save reported its play time right before the logout.
    size_t logout = text.rfind("\"name\":\"game_logout\"");
    size_t playtime = text.rfind("accu_playtime", logout);
    EXPECT_NE(playtime, std::string::npos);
    EXPECT_GT(playtime, text.rfind("\"name\":\"game_login\"", logout));
  }
}

// A second copy on the same data folder is refused before it touches
// anything; once the first has gone, the folder is free again.
TEST_F(GameBinaryTest, ASecondCopyOnTheSameDataFolderIsRefused) {
  const fs::path data = dir_ / "data";
  const fs::path events = data / "analytics_first.jsonl";
  pid_t first = StartGame(data, dir_ / "first.txt");
  ASSERT_GT(first, 0);
  bool started = WaitUntil([&] { return Count(testing_support::ReadBytes(events), "game_login") >= 1; });
  GameRun second = RunGame(HeadlessArgs() + " --frames 60");
  ::kill(first, SIGTERM);
  EXPECT_EQ(WaitForExit(first), 0) << testing_support::ReadBytes(dir_ / "first.txt");
  ASSERT_TRUE(started);
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_NE(second.output.find("another copy of the game is running on the data folder " + data.string()),
            std::string::npos)
      << second.output;
  EXPECT_EQ(Count(testing_support::ReadBytes(events), "\"name\":\"game_login\""), 1u);

  GameRun later = RunGame(HeadlessArgs() + " --frames 60");
  EXPECT_EQ(later.exitCode, 0) << later.output;
}

// A drag over a hundred million frames starts as a short one does: its
// moves are not made ahead (they would take gigabytes).
TEST_F(GameBinaryTest, AVeryLongDragNeedsNoMemoryPerFrame) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  GameRun run = RunGame("sh -c 'ulimit -v 2000000 && exec " + std::string(GAME_BINARY) + " " + HeadlessArgs() +
                            " --frames 30 --drag 1,100000000,0,270,200,110,200'",
                        false);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("game: ran 30 frames"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace app_test
