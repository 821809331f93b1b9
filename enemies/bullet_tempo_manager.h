#pragma once
// The shooting tempo of a wave: a short text in which each symbol is a beat
// that the wave's tempo shooters fire to. The spawner places those shooters
// in up to three shoot groups; the manager walks the tempo and, on each
// note, arms every active shooter of the note's group by raising its tree
// variable "CanShoot" (the trees wait for it with WaitForGroupShoot, which
// lowers it again and fires).
//
// Notation: spaces are dropped; "-" is a rest ("0"), "A", "B", "C" play
// groups 1, 2, 3 ("1", "2", "3"); the digits 4 to 9 name no group and are
// played by the first group that can shoot; any other character is logged
// (" UnKnow Note at: " and its index) and read as a rest.
//
// Playing: a played note passes to the next symbol on the next frame; a rest
// and a note nobody could play take one beat (tempoSpd seconds of scaled
// time). A note is tried on its own group first, then on groups 1, 2, 3 in
// order; one nobody could play waits (forceUsedNote) and is tried again at
// the next rest, until any note plays or the next pass starts. After the
// last symbol one more beat passes and the tempo starts again.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/singleton.h"
#include "enemies/shoot_behavior.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace game {

class Health;

// One shoot group: its shooters by their Health and their trees' handles,
// those active in the wave, and the spawner's counts.
struct EnemyGroupShootData {
  std::map<Health*, ShootBehavior> enemies;
  std::vector<engine::Ref<Health>> activeEnemies;
  int32_t totalEnemiesCount = 0;
  int32_t diedEnemiesCount = 0;

  // The shooter's handle; null when the group does not hold it.
  ShootBehavior* Find(Health* health);
  void Clear();
};

// The notes of a tempo text, as described above; unknown characters are
// logged as errors when log is true.
std::vector<int32_t> ReadTempoNotes(std::string_view tempo, bool log = true);

class BulletTempoManager : public Singleton<BulletTempoManager> {
  ENGINE_CLASS(BulletTempoManager, Singleton<BulletTempoManager>)

  static constexpr int32_t kGroupCount = 3;

  static BulletTempoManager* Instance() { return _Instance(); }

  // The current wave's tempo and the length of one beat in seconds.
  std::string tempo;
  float tempoSpd = 0;
  std::vector<int32_t> tempoNotes;
  bool canSpawnNewTempo = false;
  std::vector<EnemyGroupShootData> enemyShootGroups;
  engine::RoutineHandle tempoRoutine;
  // A note no group could play, waiting for the next rest; -1 when none.
  int32_t forceUsedNote = -1;

  void Awake() override;

  // Starts the tempo of the wave (tempo and tempoSpd set before).
  void StartWave();
  void ReadTempo();
  // A new pass of the tempo, when one may start.
  void StartWaveTempo();
  // Stops the tempo and empties every group.
  void StopWave();
  // Arms the active shooters of the note's group; false when the note names
  // no group or the group has no (active) shooter.
  bool GroupShoot(int32_t note);
  bool IsPlaying() const { return !tempo.empty(); }

 private:
  engine::Routine TempoRoutine();
  // Tries note, then the other groups in order; true when one played.
  bool PlayWithFallback(int32_t note);
};

}  // namespace game
