/*
 * Turns a wave's tempo text into notes and walks them in a coroutine that arms shoot groups.
 * StartWave reads the notes and starts a pass; each finished pass starts the next through
 * StartWaveTempo until StopWave clears canSpawnNewTempo. The shooters in enemyShootGroups are
 * looked up at the moment a note plays.
 */
#include "enemies/bullet_tempo_manager.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"

namespace game {

ENGINE_DEFINE_CLASS(BulletTempoManager, "BulletTempoManager") {
  c.Field("tempo", &BulletTempoManager::tempo);
  c.Field("tempoSpd", &BulletTempoManager::tempoSpd);
}

ShootBehavior* EnemyGroupShootData::Find(Health* health) {
  auto it = enemies.find(health);
  return it == enemies.end() ? nullptr : &it->second;
}

void EnemyGroupShootData::Clear() {
  enemies.clear();
  activeEnemies.clear();
  totalEnemiesCount = 0;
  diedEnemiesCount = 0;
}

std::vector<int32_t> ReadTempoNotes(std::string_view tempo, bool log) {
  // Spaces go first, so a logged index counts the text without them. "A- B4" becomes "A-B4" and
  // gives 1, 0, 2, 4.
  std::string text;
  for (char c : tempo)
    if (c != ' ') text.push_back(c);
  std::vector<int32_t> notes;
  notes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '-': c = '0'; break;
      case 'A': c = '1'; break;
      case 'B': c = '2'; break;
      case 'C': c = '3'; break;
      default: break;
    }
    if (c >= '0' && c <= '9') {
      notes.push_back(c - '0');
    } else {
      if (log) engine::LogError(" UnKnow Note at: " + std::to_string(i));
      // An unknown character still adds an entry, so the notes after it keep their positions.
      notes.push_back(0);
    }
  }
  return notes;
}

void BulletTempoManager::Awake() {
  Singleton<BulletTempoManager>::Awake();
  enemyShootGroups.assign(kGroupCount, EnemyGroupShootData{});
}

void BulletTempoManager::StartWave() {
  engine::LogDebug("Play Wave Tempo");
  ReadTempo();
  // Must come before StartWaveTempo, which returns without starting anything while this is false.
  canSpawnNewTempo = true;
  StartWaveTempo();
}

void BulletTempoManager::ReadTempo() {
  if (engine::DebugLogOn()) engine::LogDebug("tempo: " + tempo);
  tempoNotes = ReadTempoNotes(tempo);
  forceUsedNote = -1;
}

void BulletTempoManager::StartWaveTempo() {
  // Stopping the previous routine first keeps a single pass running.
  StopCoroutine(tempoRoutine);
  tempoRoutine = {};
  if (!canSpawnNewTempo) return;
  engine::LogDebug("Start Wave Tempo");
  forceUsedNote = -1;
  tempoRoutine = StartCoroutine(TempoRoutine());
}

void BulletTempoManager::StopWave() {
  engine::LogDebug("End Wave Tempo");
  canSpawnNewTempo = false;
  StopCoroutine(tempoRoutine);
  tempoRoutine = {};
  // An empty tempo is what IsPlaying reports as stopped.
  tempo.clear();
  for (EnemyGroupShootData& group : enemyShootGroups) group.Clear();
}

bool BulletTempoManager::GroupShoot(int32_t note) {
  // Notes count from 1: note 1 is index 0, while a rest gives -1 and note 4 gives 3, both outside
  // the three groups.
  const int32_t index = note - 1;
  if (index < 0 || index >= static_cast<int32_t>(enemyShootGroups.size())) return false;
  EnemyGroupShootData& group = enemyShootGroups[static_cast<size_t>(index)];
  if (group.enemies.empty() || group.activeEnemies.empty()) return false;
  if (engine::DebugLogOn()) engine::LogDebug("Group Shoot： " + std::to_string(note));
  for (auto& h : group.activeEnemies)
    if (ShootBehavior* shooter = group.Find(h.get()))
      if (shooter->CanShoot) shooter->CanShoot->SetValue(true);
  return true;
}

// Every failed try removes a candidate or, for a note above 3, moves on to group 1, so the loop
// ends. Note 2 tries 2, 1, 3; note 7 tries 7, 1, 2, 3.
bool BulletTempoManager::PlayWithFallback(int32_t note) {
  std::vector<int32_t> candidates;
  for (int32_t g = 1; g <= kGroupCount; ++g) candidates.push_back(g);
  int32_t tried = note;
  while (true) {
    if (GroupShoot(tried)) return true;
    candidates.erase(std::remove(candidates.begin(), candidates.end(), tried), candidates.end());
    if (candidates.empty()) return false;
    tried = candidates.front();
  }
}

engine::Routine BulletTempoManager::TempoRoutine() {
  engine::LogDebug("Start Wave Tempo Routine");
  size_t i = 0;
  while (true) {
    if (i >= tempoNotes.size()) {
      co_await engine::WaitSeconds{tempoSpd};
      // The handle is emptied first because StartWaveTempo stops whatever it holds, which would be
      // this very coroutine. The beat before it also keeps an empty tempo from restarting without
      // a pause.
      tempoRoutine = {};
      StartWaveTempo();
      engine::LogDebug("End Wave Tempo Routine");
      co_return;
    }
    if (engine::DebugLogOn()) engine::LogDebug("Play tempo " + std::to_string(i));
    const int32_t note = tempoNotes[i];
    if (note == 0) {
      if (forceUsedNote > 0) {
        if (engine::DebugLogOn()) engine::LogDebug("Force Used Note " + std::to_string(i));
        // The waiting note is kept when it fails again, so the next rest retries it.
        if (PlayWithFallback(forceUsedNote)) forceUsedNote = -1;
      }
    } else if (PlayWithFallback(note)) {
      forceUsedNote = -1;
      // In "AB-", A and B arm their groups on consecutive frames, and only the rest takes
      // tempoSpd.
      co_await engine::NextFrame{};
      ++i;
      continue;
    } else {
      // A newer unplayed note replaces the one already waiting; only one is remembered.
      forceUsedNote = note;
    }
    co_await engine::WaitSeconds{tempoSpd};
    ++i;
  }
}

}  // namespace game
