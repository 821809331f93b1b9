// The run's start-up loads the audio banks, without their samples, and
// starts even when a bank is broken.
#include "support/package_writer.h"
#include "tests/run/chapter_run_fixture.h"

namespace run_test {
namespace {

// Start advances the run frame by frame until the game has started, at most 600 frames, which is
// ten seconds at 60 frames a second. It returns false if the start never came, so a test asserts
// on it before looking at the banks.
struct AudioBanksTest : ChapterRunFixture {
  AudioBanksTest() : ChapterRunFixture("banks", 1000.f, false) {}
  bool Start() {
    for (int i = 0; i < 600 && !run->gm->isGameStarted; ++i) run->Step();
    return run->gm->isGameStarted;
  }
};

TEST_F(AudioBanksTest, TheStartUpLoadsTheThreeBanksWithoutTheirSamples) {
  ASSERT_TRUE(Start());
  engine::AudioSystem& audio = run->e.audio();
  for (const char* name : {"Sound", "Master", "Master.strings"}) EXPECT_TRUE(audio.HasBank(name)) << name;
  // Has to come before the FindEvent call below: looking the event up is what brings in its one
  // sample, and the count goes from 0 to 1.
  EXPECT_EQ(audio.LoadedBankClipCount(), 0u);
  EXPECT_FALSE(run->e.content().IsLoaded("Assets/Audio/bgm_boss.asset"));
  ASSERT_NE(audio.FindEvent("event:/Music/Boss"), nullptr);
  EXPECT_EQ(audio.LoadedBankClipCount(), 1u);
  EXPECT_EQ(game::GameManager::rtData(), game::RuntimeData::Instance());
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(AudioBanksTest, ABrokenBankIsReportedAndTheRunStartsWithTheOthers) {
  // The bank's text is valid JSON, but its "events" is the number 3.
  testing_support::WritePackage(dir / "override", "override", "1",
                                {{"Assets/Audio/Banks/Master.bank", R"({"type": "text", "text": "{\"events\": 3}"})"}});
  // Mounted before the first step, because the banks are read during start-up, and this package's
  // Master.bank has to be the one found then.
  run->e.content().Mount(dir / "override");
  ASSERT_TRUE(Start());
  engine::AudioSystem& audio = run->e.audio();
  EXPECT_TRUE(audio.HasBank("Sound"));
  EXPECT_FALSE(audio.HasBank("Master"));
  EXPECT_TRUE(audio.HasBank("Master.strings"));
  const std::vector<std::string> errors = log.Texts(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("audio bank \"Master\""), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace run_test
