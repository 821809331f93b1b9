#pragma once
// The run's wave manager, a scene singleton of the level scene. For now it
// holds the current wave's count and start time and the per-wave statistics
// that the player's hit points and absorb field book; the wave order, the
// wave checks and the level-up cues come with the run's waves.
//
// The five statistics are process-wide, like the rest of a run's counters:
// every wave start zeroes them.
#include <cstdint>

#include "core/singleton.h"

namespace game {

class WaveManager : public Singleton<WaveManager> {
  ENGINE_CLASS(WaveManager, Singleton<WaveManager>)

  static WaveManager* Instance() { return _Instance(); }

  // Waves started so far: during wave k it is k.
  int32_t WaveCounter = 0;
  // Scaled game time at the current wave's start.
  float waveStartTime = 0;

  float WaveStartTime() const { return waveStartTime; }
  // The current wave's progress in [0, 1]: 0 before the first wave and
  // while there is no wave data, which is all there is for now.
  float GetProgress() const;

  // --- Statistics of the current wave ---
  // Absorbed AP counted in shots.
  static inline int32_t waveAbsorbTotal = 0;
  // The largest single absorb, in shots.
  static inline int32_t waveAbsorbMax = 0;
  // Absorbs that ended with AP above 0.
  static inline int32_t waveAbsorbAction = 0;
  // Hit points the player lost and regained.
  static inline int32_t waveHurt = 0;
  static inline int32_t waveHeal = 0;

  static int32_t WaveAbsorbTotal() { return waveAbsorbTotal; }
  static void WaveAbsorbTotal(int32_t v) { waveAbsorbTotal = v; }
  static int32_t WaveAbsorbMax() { return waveAbsorbMax; }
  static void WaveAbsorbMax(int32_t v) { waveAbsorbMax = v; }
  static int32_t WaveAbsorbAction() { return waveAbsorbAction; }
  static void WaveAbsorbAction(int32_t v) { waveAbsorbAction = v; }
  static int32_t WaveHurt() { return waveHurt; }
  static void WaveHurt(int32_t v) { waveHurt = v; }
  static int32_t WaveHeal() { return waveHeal; }
  static void WaveHeal(int32_t v) { waveHeal = v; }
  // Zeroes the five statistics (what each wave start does).
  static void ResetWaveStatistics();
};

}  // namespace game
