/*
 * Takes the application from its tables to a first level, and can lay an intro video over that
 * level while the run is paused. LoadStartGameData fills the static row lists and hands over to
 * StartCharpter, which writes the run data, saves and loads the level. The video routines meet
 * through videoController, which VideoEnd clears and PlayVideo therefore reads again after each
 * wait. VideoEnd also empties the row lists, so a chapter started after it needs them loaded
 * again.
 */
#include "core/first_start.h"

#include "core/app_manager.h"
#include "core/save_data.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "run/game_manager.h"
#include "ui/ui_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(StartGameUtility, "StartGameUtility") {}

namespace {

// Sheet 0 of a table as rows of T; empty, logged, when the table does not
// load or its rows are not of that class. The table stays loaded: the rows
// refer to what it refers to.
template <class T>
engine::Routine LoadSheet(const char* address, std::shared_ptr<ExcelSO>& copy, std::vector<std::shared_ptr<T>>& rows) {
  auto handle = engine::Engine::Get().content().LoadAsync<ExcelSO>(address);
  co_await handle.operation();
  rows.clear();
  if (!handle.asset()) {
    // A raw asset without a typed one means that the address holds something other than an
    // ExcelSO. Its load is given back, as nothing here will use it.
    if (handle.operation()->asset()) {
      engine::LogError(std::string(address) + " is not a table");
      engine::Engine::Get().content().Release(handle.operation());
    }
    co_return;
  }
  try {
    copy = std::shared_ptr<ExcelSO>(handle.asset()->New());
    // If Get throws, copy is already set and stays so, while rows is emptied below.
    rows = copy->template Get<T>(0);
  } catch (const std::exception& e) {
    engine::LogError(std::string("first start: ") + e.what());
    rows.clear();
  }
}

// "Pauses" an audio source: stopped where it stands, so that Play goes on
// from there.
void HoldAt(engine::AudioSource& source) {
  float at = source.time();
  source.Stop();
  source.SetTime(at);
}

}  // namespace

engine::Routine StartGameUtility::LoadStartGameData() {
  UILoading::Show();
  co_await LoadSheet<ChapterData>(kChapterTable, chapterPool, allChapters);
  std::shared_ptr<ExcelSO> characterPool;
  co_await LoadSheet<CharacterData>(kCharacterTable, characterPool, characters);
  engine::LogDebug("now language: " + engine::Localization::SystemLanguage());
  StartCharpter(1);
}

void StartGameUtility::StartCharpter(int chapterId) {
  RuntimeData* runtime = RuntimeData::Instance();
  if (!runtime) {
    engine::LogError("first start: there is no run data to start chapter " + std::to_string(chapterId) + " with");
    return;
  }
  runtime->playerRef = playerRef;
  std::shared_ptr<ChapterData> found;
  for (auto& chapter : allChapters)
    if (chapter && chapter->id() == chapterId) {
      found = chapter;
      break;
    }
  // The id is stored even when no row has it; currChapterData is then null and the level is loaded
  // all the same. Of several rows with this id the first is taken.
  runtime->currChapterId(chapterId);
  runtime->currChapterData = found;
  if (!characters.empty() && characters.front()) {
    // A copy, so that changes to the run's character do not reach the row in characters.
    runtime->characterData = std::make_shared<CharacterData>(*characters.front());
  } else {
    runtime->characterData = nullptr;
    engine::LogError("first start: the character table has no character");
  }
  runtime->expCal = "{0} * 100";
  SaveData::UserInfo().Save();
  AppManager::LoadLevel();
}

engine::Routine StartGameUtility::PlayVideo() {
  VideoController* video = videoController.get();
  if (!video) {
    engine::LogWarning("intro video: no video screen is set");
    co_return;
  }
  video->gameObject().SetActive(true);
  // Started and held at once, so that the first frame is ready.
  if (video->player) {
    video->player->Play();
    video->player->Pause();
  }
  if (video->music) {
    video->music->Play();
    HoldAt(*video->music);
  }
  UILoading::Hide();
  co_await engine::WaitRealSeconds{0.5f};
  // VideoEnd may have destroyed the screen during the wait, so the earlier pointer must not be
  // used.
  video = videoController.get();
  if (!video) co_return;
  if (video->player) video->player->Play();
  if (video->music) video->music->Play();
  co_await engine::WaitRealSeconds{3.f};
  if ((video = videoController.get())) video->SkipButtonAppear();
}

void StartGameUtility::StopGamePlay() {
  if (GameManager* gm = GameManager::Instance()) gm->Pause();
  AppManager::loadCallback = nullptr;
}

void StartGameUtility::VideoEnd(engine::VideoPlayer*) {
  engine::Engine& e = engine::Engine::Get();
  if (VideoController* video = videoController.get()) {
    // Logged before Destroy, because Log reads the speed and progress from the screen and its
    // player.
    video->Log(VideoController::VideoState::Finish);
    e.Destroy(&video->gameObject());
  }
  videoController = nullptr;
  if (startVideoAsset) {
    e.content().Release(startVideoAsset);
    // Reset so that a second call does not release the same load again.
    startVideoAsset.reset();
  }
  chapterPool.reset();
  allChapters.clear();
  characters.clear();
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
}

}  // namespace game
