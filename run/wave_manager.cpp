#include "run/wave_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(WaveManager, "WaveManager") {}

float WaveManager::GetProgress() const { return 0; }

void WaveManager::ResetWaveStatistics() {
  waveAbsorbTotal = waveAbsorbMax = waveAbsorbAction = waveHurt = waveHeal = 0;
}

}  // namespace game
