#pragma once
// A chapter's configuration: the data assets the run start-up loads for the
// chosen chapter. The chapter's table row names its ChapterConfig in the
// column configRefer; the configuration names the chapter's background
// configuration (bgRefer), its waves (chapterWave), its experience weights
// and its chapter events.
//
//   {"type": "configuration", "class": "ChapterConfig", "fields": {
//     "bgRefer": "Assets/Data/Backgrounds/Chapter1Bg.asset",
//     "chapterWave": {"asset": "Assets/Data/Chapters/Chapter1Waves.asset"},
//     "weightByLevels": [0.5, 0.75], "waveExpWeights": [1, 1, 3],
//     "chapterEvents": [{"listenTo": "OnWaveFinish", "triggerIndex": 2,
//                        "doActionType": "ZoomCamera", "actionValue": 2, "actionAnimTime": 1.5}]}}
//   {"type": "configuration", "class": "ChapterWaveConfig", "fields": {"isPcg": false,
//     "waveConfigs": [{"waveRange": [1, 3], "waves": [
//       {"pool": {"asset": "Assets/Data/Waves/Chapter1WavePool.asset"}, "id": 101}]}]}}
//
// The chapter's wave pool for a run is assembled from the wave configurations
// in order: each lists waves of wave pools by id, for a range of wave numbers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/entity_rows.h"
#include "core/hotfix_behaviour.h"
#include "core/my_utils.h"
#include "core/serialized_script.h"
#include "engine/data_asset.h"
#include "engine/object.h"
#include "engine/reflection.h"
#include "stage/bg_data.h"
#include "stage/phase_data.h"
#include "run/game_utility_type.h"
#include "run/wave_data.h"

namespace game {

enum class EventListenTo : int {
  OnWaveFinish = 0,  // after a wave
  OnGameStart = 1,   // when the level starts
};

enum class DoActionType : int {
  BgPlayCut = 0,
  BgPlayCam = 1,
  BgPlayColor = 2,
  ZoomCamera = 3,
  GameUtility = 4,
  PlayerAddBuff = 5,
  OnlyZoomMainCamera = 6,
  PlayBgm = 7,
  PlaySound = 8,
  ChangeBgSection = 9,
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EventListenTo, {"OnWaveFinish", 0}, {"OnGameStart", 1})
ENGINE_ENUM_NAMES(game::DoActionType, {"BgPlayCut", 0}, {"BgPlayCam", 1}, {"BgPlayColor", 2}, {"ZoomCamera", 3},
                  {"GameUtility", 4}, {"PlayerAddBuff", 5}, {"OnlyZoomMainCamera", 6}, {"PlayBgm", 7},
                  {"PlaySound", 8}, {"ChangeBgSection", 9})

namespace game {

// One scripted action, performed by the level manager at the start of the
// run or after a given wave.
struct ChapterEvent : engine::Reflectable {
  ENGINE_CLASS(ChapterEvent, engine::Reflectable)

  EventListenTo listenTo = EventListenTo::OnWaveFinish;
  // For OnWaveFinish: the number of waves started when the wave is cleared
  // (0: before the first wave). OnGameStart ignores it.
  int triggerIndex = 0;
  DoActionType doActionType = DoActionType::BgPlayCut;
  int actionIndex = 0;        // clip, camera preset, colour phase or section
  float actionValue = 1;      // camera zoom of the zoom actions
  float actionAnimTime = 0;   // transition time, seconds
  GameUtilityType actionUtilityType = GameUtilityType::None;
  engine::Ref<engine::Object> actionObj;  // the buff asset of PlayerAddBuff
  std::string actionName;                 // music of PlayBgm
  std::string soundName;                  // sound of PlaySound
};

// One wave of a wave pool, by its id.
struct ChapterWaveInfo : engine::Reflectable {
  ENGINE_CLASS(ChapterWaveInfo, engine::Reflectable)

  engine::Ref<engine::DataAsset> pool;  // expected to be a WavePool
  int id = 0;
};

// Waves that may be drawn for the wave numbers x to y.
struct WaveConfig : engine::Reflectable {
  ENGINE_CLASS(WaveConfig, engine::Reflectable)

  Vector2Int waveRange;
  std::vector<ChapterWaveInfo> waves;
};

class ChapterWaveConfig : public HotfixSO {
  ENGINE_CLASS(ChapterWaveConfig, HotfixSO)

  bool isPcg = false;  // the run's wave order is drawn by wave ranges
  std::vector<WaveConfig> waveConfigs;

  // A new pool (isPcg copied) of the listed waves, in the order of the
  // configurations and their lists. Each entry is the source pool's own
  // record, given the range of its configuration (a wave listed twice keeps
  // the last); an entry whose pool is no wave pool or has no wave of its id
  // is left out with the error "waveData not found: <id>".
  std::unique_ptr<WavePool> GetWavePool() const;
};

class ChapterConfig : public HotfixSO {
  ENGINE_CLASS(ChapterConfig, HotfixSO)

  std::string bgRefer;                       // address of the BackgroundConfig
  engine::Ref<ChapterWaveConfig> chapterWave;  // none: the chapter has no wave pool
  int itemAbilityNum = 10;                   // no rule reads it
  // Experience to pass each level; when not empty it replaces the run
  // level's own list.
  std::vector<float> weightByLevels;
  // Experience weight of each wave; when not empty it replaces the run
  // level's own list.
  std::vector<float> waveExpWeights;
  std::vector<ChapterEvent> chapterEvents;  // in the order they run
};

// What the background stage reads: its sections, camera presets, post-effect
// presets, cut clips and colour phases, each list addressed by index. The
// stage needs at least one section, camera preset, post-effect preset and
// phase; a list left empty is reported and that part of the stage stays
// as the scene set it.
class BackgroundConfig : public HotfixSO {
  ENGINE_CLASS(BackgroundConfig, HotfixSO)

  std::vector<PostEffectSetting> postEffects;
  // A single preset; the stage reads the list only.
  std::shared_ptr<PostEffectSetting> postEffectSetting;
  int sectionLoopCount = 3;  // copies of each section laid out in a row
  std::vector<BgSection> bgSections;
  std::vector<BgCameraSetting> bgCameraSettings;
  std::vector<BgClip> bgClips;
  std::vector<PhaseData> phaseList;
  SerializedScript script;  // background logic slot
};

// The chapter row of the current run (the runtime data's), or none.
std::shared_ptr<ChapterData> CurrentChapterRow();
// Its id; none without a row (or for a row without a readable id, with an
// error).
std::optional<int> CurrentChapterId();

}  // namespace game
