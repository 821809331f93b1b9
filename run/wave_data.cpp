/*
 * Registers the data fields of waves and pools, makes a run's own copy of a wave, and reads a wave
 * from JSON within its size limits. Reading leans on the registration: the reader hands the field
 * table to ReadFields and adds only two checks, one before it and one after.
 */
#include "run/wave_data.h"

namespace game {

ENGINE_DEFINE_CLASS(WaveData, "WaveData") {
  c.Field("id", &WaveData::id);
  c.Field("type", &WaveData::type);
  c.Field("waveRange", &WaveData::waveRange);
  c.Field("timeout", &WaveData::timeout);
  c.Field("delayScale", &WaveData::delayScale);
  c.Field("shootCapacity", &WaveData::shootCapacity);
  c.Field("bulletTempo", &WaveData::bulletTempo);
  c.Field("bulletPeriod", &WaveData::bulletPeriod);
  c.Field("waveExpDrop", &WaveData::waveExpDrop);
  c.Field("maxSpawnCount", &WaveData::maxSpawnCount);
  c.Field("enemies", &WaveData::enemies);
  c.Field("groups", &WaveData::groups);
  c.Field("quickWave", &WaveData::quickWave);
  c.Field("description", &WaveData::description);
}

ENGINE_DEFINE_CLASS(WavePool, "WavePool") {
  c.Field("isPcg", &WavePool::isPcg);
  c.Field("enemyWaves", &WavePool::enemyWaves);
}

// Written by hand, so a new field has to be added here too; one that is left out still compiles
// and keeps its default in the copy. A quick wave is cloned so that the two records do not share
// it, and none stays none.
WaveData::WaveData(const WaveData& other)
    : engine::Reflectable(other),
      id(other.id),
      type(other.type),
      waveRange(other.waveRange),
      timeout(other.timeout),
      delayScale(other.delayScale),
      shootCapacity(other.shootCapacity),
      bulletTempo(other.bulletTempo),
      bulletPeriod(other.bulletPeriod),
      waveExpDrop(other.waveExpDrop),
      maxSpawnCount(other.maxSpawnCount),
      enemies(other.enemies),
      groups(other.groups),
      quickWave(other.quickWave ? other.quickWave->Clone() : nullptr) {}

}  // namespace game

void engine::FieldReader<game::WaveData>::Read(game::WaveData& v, const nlohmann::json& j, FieldReadContext& ctx) {
  // The groups are counted before they are read, so an oversized list is
  // never built (placements count themselves, see spawn_grid.h).
  if (j.is_object()) {
    // A list of exactly 1000 groups passes. A missing or non-array value also gets past this check
    // and is left to ReadFields.
    auto it = j.find("groups");
    if (it != j.end() && it->is_array() && it->size() > game::kMaxWaveEntries) {
      FieldReadContext::Scope at(ctx, "groups");
      ctx.Fail(std::to_string(it->size()) + " groups are more than the " + std::to_string(game::kMaxWaveEntries) +
               " a wave may hold");
    }
  }
  ReadFields(&v, game::WaveData::StaticClass(), j, ctx);
  // Checked once the text is in its field, where its length is known; 4096 still passes.
  if (v.bulletTempo.size() > game::kMaxTempoLength) {
    FieldReadContext::Scope at(ctx, "bulletTempo");
    ctx.Fail("a text of " + std::to_string(v.bulletTempo.size()) + " characters is longer than the " +
             std::to_string(game::kMaxTempoLength) + " allowed");
  }
}
