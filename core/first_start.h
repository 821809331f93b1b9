#pragma once
// The very first launch skips the menu: the application goes straight into
// chapter 1 with the first character. StartGameUtility loads the chapter and
// character tables, fills the run data and loads the level scene.
//
// It also holds the pieces of an intro video: registered as the application
// manager's load callback, StopGamePlay pauses the level once its scene has
// loaded, PlayVideo then shows the video (skip button after 3.5 s of real
// time), and VideoEnd, bound to the video's end, resumes the run. Nothing in
// the game's own code wires these pieces: data or a code patch does (it sets
// videoController and startVideoAsset, registers the callback and binds
// VideoEnd).
#include <memory>
#include <string>
#include <vector>

#include "core/entity_rows.h"
#include "core/intro_video.h"
#include "core/table_asset.h"
#include "engine/content.h"
#include "engine/routine.h"

namespace game {

class StartGameUtility : public engine::Component {
  ENGINE_CLASS(StartGameUtility, engine::Component)

  static constexpr const char* kChapterTable = "Assets/Data/ChapterPool.asset";
  static constexpr const char* kCharacterTable = "Assets/Data/CharacterPool.asset";

  // The working copy of the chapter table and its sheet 0.
  static inline std::shared_ptr<ExcelSO> chapterPool;
  static inline std::vector<std::shared_ptr<ChapterData>> allChapters;
  // Sheet 0 of the character table.
  static inline std::vector<std::shared_ptr<CharacterData>> characters;
  // The intro video's content load and its screen; set by whatever wires the video.
  static inline std::shared_ptr<engine::AssetRequest> startVideoAsset;
  static inline engine::Ref<VideoController> videoController;
  // The content address of the player template of the first run.
  static inline std::string playerRef = "Assets/Prefabs/Characters/Brackwold/Player.prefab";

  // The first-start routine (the application manager runs it).
  static engine::Routine LoadStartGameData();
  // Fills the run data for a chapter and loads the level.
  static void StartCharpter(int chapterId);
  // The intro-video routine; it waits in real time, so it runs while the
  // game is paused.
  static engine::Routine PlayVideo();
  // Pauses the run and clears the load callback.
  static void StopGamePlay();
  // For the video player's end.
  static void VideoEnd(engine::VideoPlayer* vp);
};

}  // namespace game
