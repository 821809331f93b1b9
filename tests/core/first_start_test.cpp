/*
 * Drives the game's first start and its intro video through an engine that the tests step by hand.
 * FirstStartTest brings up the app template, runs LoadStartGameData as a coroutine on a bare host
 * component and steps until the current scene is 2. IntroVideoTest builds a video screen on top of
 * that and hands its controller to StartGameUtility, which is how PlayVideo, taking no arguments,
 * reaches it. Results are read back from static game state, the player and the analytics records,
 * so the order in which a test sets, steps and reads matters.
 */
#include "core/first_start.h"

#include <gtest/gtest.h>

#include "run/game_manager.h"
#include "tests/core/startup_fixture.h"

namespace startup_test {
namespace {

class FirstStartTest : public StartupFixture {
 protected:
  // The order is fixed by what each step uses: the engine must exist before its content can
  // configure FileUtility or load the app template, and the tests call AppManager::Instance() once
  // the template has been instantiated.
  void SetUp() override {
    StartupFixture::SetUp();
    MakeEngine();
    game::FileUtility::ConfigureFromContent(engine_->content());
    auto* appTemplate = engine_->content().Load<engine::GameObject>(game::AppManager::kTemplateAddress);
    engine_->Instantiate(*appTemplate);
    host_ = engine_->CreateGameObject("Host")->AddComponent<Host>();
  }
  struct Host : engine::Component {};
  Host* host_ = nullptr;
};

TEST_F(FirstStartTest, TheFirstStartFillsTheRunDataForChapterOneAndLoadsTheLevel) {
  host_->StartCoroutine(game::StartGameUtility::LoadStartGameData());
  // CurScene turns 2 while the load is still under way, which is why isSceneLoading is expected to
  // be true further down. A test that needs the loaded level has to wait for that flag as well.
  ASSERT_TRUE(StepUntil([] { return game::AppManager::CurScene == 2; }));
  game::RuntimeData* runtime = game::RuntimeData::Instance();
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->playerRef, "Assets/Prefabs/Characters/Brackwold/Player.prefab");
  EXPECT_EQ(runtime->currChapterId(), 1);
  ASSERT_NE(runtime->currChapterData, nullptr);
  EXPECT_EQ(runtime->currChapterData->id(), 1);
  ASSERT_NE(runtime->characterData, nullptr);
  ASSERT_FALSE(game::StartGameUtility::characters.empty());
  EXPECT_NE(runtime->characterData.get(), game::StartGameUtility::characters.front().get()) << "a copy";
  EXPECT_EQ(runtime->characterData->id(), game::StartGameUtility::characters.front()->id());
  EXPECT_EQ(runtime->expCal, "{0} * 100");
  EXPECT_TRUE(game::AppManager::Instance()->isSceneLoading);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "UserInfo.json")) << "the user store is saved";
}

TEST_F(FirstStartTest, AChapterTableWithoutChapterOneStillStartsTheLevel) {
  host_->StartCoroutine(game::StartGameUtility::LoadStartGameData());
  ASSERT_TRUE(StepUntil([] { return game::AppManager::CurScene == 2; }));
  // Again with chapter 1 gone from the table, once the level has loaded.
  ASSERT_TRUE(StepUntil([] { return !game::AppManager::Instance()->isSceneLoading; }));
  std::erase_if(game::StartGameUtility::allChapters, [](auto& c) { return c->id() == 1; });
  // Resetting the scene makes the last check meaningful: without it CurScene would still be 2 from
  // the first start, whether or not StartCharpter did anything.
  game::AppManager::CurScene = 0;
  game::StartGameUtility::StartCharpter(1);
  game::RuntimeData* runtime = game::RuntimeData::Instance();
  // The chapter id is kept even though no row was found for it, so code reading currChapterData
  // has to allow for null while currChapterId() is 1.
  EXPECT_EQ(runtime->currChapterId(), 1);
  EXPECT_EQ(runtime->currChapterData, nullptr);
  EXPECT_EQ(game::AppManager::CurScene, 2);
}

// The intro video's screen: a player of a 10 s clip at 30 frames a second,
// its music and a hidden skip button.
class IntroVideoTest : public FirstStartTest {
 protected:
  void SetUp() override {
    FirstStartTest::SetUp();
    clip_ = std::make_unique<engine::VideoClip>();
    clip_->length = 10;
    engine::GameObject* screen = engine_->CreateGameObject("Video");
    auto* player = screen->AddComponent<engine::VideoPlayer>();
    player->clip = clip_.get();
    skip_ = engine_->CreateGameObject("Skip", &screen->transform());
    skip_->SetActive(false);
    video_ = screen->AddComponent<game::VideoController>();
    video_->player = player;
    video_->speedText = engine_->CreateGameObject("Speed", &screen->transform())->AddComponent<engine::Text>();
    video_->skipButton = skip_;
    // The screen goes inactive after it is wired up, so a test decides when the video begins,
    // either by activating the object itself or through PlayVideo.
    screen->SetActive(false);
    game::StartGameUtility::videoController = video_;
  }
  // Gives the results in the order they were recorded. A record without the property counts as -1,
  // so it shows up as a mismatch instead of being dropped.
  std::vector<int> VideoResults() {
    std::vector<int> out;
    for (auto& r : engine_->firstAnalytics().records())
      if (r.name == "game_video") out.push_back(r.properties.value("videoresult", -1));
    return out;
  }
  std::unique_ptr<engine::VideoClip> clip_;
  engine::GameObject* skip_ = nullptr;
  game::VideoController* video_ = nullptr;
};

TEST_F(IntroVideoTest, ChangingTheSpeedThreeTimesReturnsToSpeedOne) {
  video_->gameObject().SetActive(true);
  engine_->Step(kDt);
  EXPECT_EQ(VideoResults(), (std::vector<int>{0})) << "Start";
  // Speed starts at 1 and the steps wrap around: 1 to 1.5, 1.5 to 2, 2 back to 1.
  float speeds[] = {1.5f, 2.f, 1.f};
  for (float speed : speeds) {
    video_->ChangeSpeed();
    EXPECT_FLOAT_EQ(video_->GetSpeed(), speed);
    EXPECT_FLOAT_EQ(video_->player->playbackSpeed, speed);
    EXPECT_EQ(video_->speedText->text, "x " + engine::FormatFloat(speed));
  }
  EXPECT_EQ(VideoResults(), (std::vector<int>{0, 4, 4, 4}));
  const engine::AnalyticsRecord* last = LastEvent("game_video");
  EXPECT_EQ(last->properties["videoid"], 1);
  EXPECT_FLOAT_EQ(last->properties["playspeed"].get<float>(), 1.f);
}

TEST_F(IntroVideoTest, TheSkipButtonShowsThreeAndAHalfSecondsAfterTheVideoStartsEvenWhilePaused) {
  // With a time scale of 0 scaled time stands still, so the hold and the button's delay can pass
  // only if they count unscaled time.
  engine_->time().timeScale = 0;
  game::AppManager::Instance()->StartCoroutine(game::StartGameUtility::PlayVideo());
  EXPECT_TRUE(video_->gameObject().activeSelf());
  EXPECT_FALSE(video_->player->isPlaying()) << "held on its first frame";
  // Frames of 1/8 s: 0.5 s held, then 3 s of play.
  for (int i = 0; i < 3; ++i) engine_->Step(0.125f);
  EXPECT_FALSE(video_->player->isPlaying());
  // Three frames make 0.375 s, still short of the hold; this fourth one reaches 0.5 s. An eighth
  // of a second is exact in binary, so the sums carry no rounding error.
  engine_->Step(0.125f);
  EXPECT_TRUE(video_->player->isPlaying());
  // 23 frames are 2.875 s of play, 3.375 s since the start; the next frame completes 3 s and 3.5
  // s.
  for (int i = 0; i < 23; ++i) engine_->Step(0.125f);
  EXPECT_FALSE(skip_->activeSelf());
  engine_->Step(0.125f);
  EXPECT_TRUE(skip_->activeSelf());
}

TEST_F(IntroVideoTest, SkipEndsTheVideoAndItsEndResumesTheRun) {
  auto* gm = engine_->CreateGameObject("GameManager")->AddComponent<game::GameManager>();
  gm->Pause();
  video_->player->loopPointReached.push_back(&game::StartGameUtility::VideoEnd);
  game::AppManager::Instance()->StartCoroutine(game::StartGameUtility::PlayVideo());
  // Ten frames of 0.1 s give 1 s, well past the half second for which the first frame is held.
  for (int i = 0; i < 10; ++i) engine_->Step(0.1f);
  ASSERT_TRUE(video_->player->isPlaying());
  video_->Skip();
  EXPECT_EQ(VideoResults().back(), 5);
  const engine::AnalyticsRecord* skipped = LastEvent("game_video");
  // Progress is reported as 100 although barely half a second of the 10 s clip has played.
  EXPECT_EQ(skipped->properties["videoprogress"], 100);
  // The finish is not recorded inside Skip, where the last result is still 5. It takes one more
  // step for the player to reach its end and call VideoEnd.
  engine_->Step(kDt);
  EXPECT_EQ(VideoResults().back(), 3) << "Finish";
  EXPECT_FALSE(gm->Paused);
  EXPECT_EQ(game::StartGameUtility::videoController.get(), nullptr);
  engine_->Step(kDt);
  EXPECT_EQ(engine_->Find("Video"), nullptr);
}

}  // namespace
}  // namespace startup_test
