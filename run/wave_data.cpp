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
