/*
 * Describes chapter data to the engine's reflection, builds a chapter's wave pool, and looks up
 * the chapter being played. The wave configs name waves by source pool and id; GetWavePool
 * resolves those pairs into one flat WavePool. The two lookup functions report a missing chapter
 * as null or an empty optional, so callers can ask outside a run.
 */
#include "run/chapter_config.h"

#include <exception>

#include "core/save_data.h"
#include "engine/log.h"

namespace game {

// The compiler checks the member pointers but not the names beside them, so a renamed member needs
// its string looked at by hand.
ENGINE_DEFINE_CLASS(ChapterEvent, "ChapterEvent") {
  c.Field("listenTo", &ChapterEvent::listenTo);
  c.Field("triggerIndex", &ChapterEvent::triggerIndex);
  c.Field("doActionType", &ChapterEvent::doActionType);
  c.Field("actionIndex", &ChapterEvent::actionIndex);
  c.Field("actionValue", &ChapterEvent::actionValue);
  c.Field("actionAnimTime", &ChapterEvent::actionAnimTime);
  c.Field("actionUtilityType", &ChapterEvent::actionUtilityType);
  c.Field("actionObj", &ChapterEvent::actionObj);
  c.Field("actionName", &ChapterEvent::actionName);
  c.Field("soundName", &ChapterEvent::soundName);
}

// An id is looked up within its own pool, so the same id may mean different waves in different
// pools.
ENGINE_DEFINE_CLASS(ChapterWaveInfo, "ChapterWaveInfo") {
  c.Field("pool", &ChapterWaveInfo::pool);
  c.Field("id", &ChapterWaveInfo::id);
}

// The range applies to each wave listed beside it.
ENGINE_DEFINE_CLASS(WaveConfig, "WaveConfig") {
  c.Field("waveRange", &WaveConfig::waveRange);
  c.Field("waves", &WaveConfig::waves);
}

ENGINE_DEFINE_CLASS(ChapterWaveConfig, "ChapterWaveConfig") {
  c.Field("isPcg", &ChapterWaveConfig::isPcg);
  c.Field("waveConfigs", &ChapterWaveConfig::waveConfigs);
}

ENGINE_DEFINE_CLASS(ChapterConfig, "ChapterConfig") {
  c.Field("bgRefer", &ChapterConfig::bgRefer);
  c.Field("chapterWave", &ChapterConfig::chapterWave);
  c.Field("itemAbilityNum", &ChapterConfig::itemAbilityNum);
  c.Field("weightByLevels", &ChapterConfig::weightByLevels);
  c.Field("waveExpWeights", &ChapterConfig::waveExpWeights);
  c.Field("chapterEvents", &ChapterConfig::chapterEvents);
}

ENGINE_DEFINE_CLASS(BackgroundConfig, "BackgroundConfig") {
  c.Field("postEffects", &BackgroundConfig::postEffects);
  c.Field("postEffectSetting", &BackgroundConfig::postEffectSetting);
  c.Field("sectionLoopCount", &BackgroundConfig::sectionLoopCount);
  c.Field("bgSections", &BackgroundConfig::bgSections);
  c.Field("bgCameraSettings", &BackgroundConfig::bgCameraSettings);
  c.Field("bgClips", &BackgroundConfig::bgClips);
  c.Field("phaseList", &BackgroundConfig::phaseList);
  c.Field("script", &BackgroundConfig::script);
}

// Waves keep the order of the configs and of the entries in them. The new pool shares the WaveData
// objects with the source pools rather than copying them.
std::unique_ptr<WavePool> ChapterWaveConfig::GetWavePool() const {
  auto pool = std::make_unique<WavePool>();
  pool->isPcg = isPcg;
  for (const WaveConfig& config : waveConfigs) {
    for (const ChapterWaveInfo& info : config.waves) {
      std::shared_ptr<WaveData> found;
      // A null reference or an asset of another type fails the cast and ends in the same logged
      // skip as an unknown id.
      if (auto* source = dynamic_cast<WavePool*>(info.pool.get())) {
        for (const std::shared_ptr<WaveData>& wave : source->enemyWaves)
          if (wave && wave->id == info.id) {
            found = wave;
            break;
          }
      }
      if (!found) {
        engine::LogError("waveData not found: " + std::to_string(info.id));
        continue;
      }
      // Written to the shared object, so the source pool's wave carries this range too.
      found->waveRange = config.waveRange;
      pool->enemyWaves.push_back(std::move(found));
    }
  }
  return pool;
}

std::shared_ptr<ChapterData> CurrentChapterRow() {
  // The engine is tested first, so RuntimeData is not asked for its instance when no engine is
  // current.
  RuntimeData* runtime = engine::Engine::Current() ? RuntimeData::Instance() : nullptr;
  return runtime ? runtime->currChapterData : nullptr;
}

std::optional<int> CurrentChapterId() {
  std::shared_ptr<ChapterData> row = CurrentChapterRow();
  if (!row) return std::nullopt;
  // A row whose id cannot be read is logged and treated like no chapter, so the exception does not
  // reach the caller.
  try {
    return row->id();
  } catch (const std::exception& e) {
    engine::LogError(std::string("the current chapter row has no id: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace game
