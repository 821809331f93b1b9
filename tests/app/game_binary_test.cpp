// The game program itself, run headless in a data folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

  // Runs the game with these arguments (the paths here need no quoting).
  GameRun RunGame(const std::string& args) {
    fs::path out = dir_ / "output.txt";
    std::string command = std::string(GAME_BINARY) + " " + args + " > " + out.string() + " 2>&1";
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

  fs::path dir_;
};

TEST_F(GameBinaryTest, AFirstStartReachesTheLevelAndTheNextStartTheMenu) {
  GameRun first = RunGame(DataArgs() + " --frames 240");
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("game: ran 240 frames, scene Assets/Scenes/Level.scene"), std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("no version server is configured"), std::string::npos);
  for (const char* store : {"UserInfo.json", "GameSetting.json"})
    EXPECT_TRUE(fs::exists(dir_ / "data" / store)) << store;

  GameRun second = RunGame(DataArgs() + " --frames 240");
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
  GameRun run = RunGame("--data-dir " + (dir_ / "data").string() + " --network none --verbose --frames 120");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("scene Assets/Scenes/Start.scene"), std::string::npos) << run.output;
}

TEST_F(GameBinaryTest, BadArgumentsAreRefused) {
  for (const char* args : {"--frames -3", "--server ftp://example.org", "--network wifi", "--bogus"}) {
    GameRun run = RunGame(args);
    EXPECT_EQ(run.exitCode, 2) << args << "\n" << run.output;
  }
}

}  // namespace
}  // namespace app_test
