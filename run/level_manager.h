#pragma once
// The run's level manager, a scene singleton of the level scene. It starts
// the level and performs the chapter events (at the start and after given
// waves), owns the run's timeline and advances it in the loop the
// timeline's updateType names, gives the play bounds, and keeps the
// registries of the run's enemies with the target searches and the
// enemies' shooting budget built on them.
//
// - AllHealthList: every enemy born and not yet dead, in order of birth;
//   the enemy controller adds an enemy's Health at its birth and removes it
//   at its death. Callers may reorder it in place.
// - TargetList: the enemies the player's targeting weapons found last; they
//   empty and refill it, and an enemy's death removes it.
// - EnemyAreaDict: the area position each enemy has reserved.
// Entries are weak: a destroyed Health reads as empty and is skipped.
//
// The end of the run, once per run (isGameOver blocks a second end):
// - the player's death (PlayerDied) offers one revive per run when ads are
//   on: after 1.5 s of real time the revive panel counts reviveTime down in
//   unscaled time (the game is not paused) and stays up about one second
//   after its display reads 0; the gem button revives at once (no gems are
//   taken), the ad button pauses the game and revives when the ad rewards,
//   ends the run when it fails, and ends it as failed when no answer comes
//   within adTimeout real seconds; the close button or the end of the
//   countdown ends the run at once. A second death, or a death with ads off,
//   ends the run after 1.5 s.
// - the last wave cleared (LevelFinished) ends the run after 1.5 s; the
//   player flies off the top and the next chapter unlocks.
// EndGame stores the run's coins and experience in "UserInfo" (saved at
// once, before the delay), reports them, then shows the game-over panel
// after the delay (real time) and pauses the game.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/singleton.h"
#include "engine/event_bus.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "run/chapter_config.h"
#include "run/level_timeline.h"

namespace game {

class Health;

// The result of a run that the game-over panel shows; made by EndGame.
struct GameOverInfo {
  bool isPlayerDied = false;
  int32_t wave = 0;  // waves counted for the reward
  int32_t expReward = 0;
  int32_t coinReward = 0;
  int32_t expBefore = 0;
  int32_t expAfter = 0;
  float expMaxBefore = 0;
  float expMaxAfter = 0;
  int32_t lvlBefore = 0;
  int32_t lvlAfter = 0;
};

// The chapter's reward multiplier in percent: 100 for chapters 1 and 2,
// then RoundToInt(1.1^(c - 2) x 10) x 10.
int32_t ChapterRewardPercent(int32_t chapterId);
// The coin and experience rewards of wave waves in chapterId (coins halved
// in chapter 1), truncating.
std::pair<int32_t, int32_t> RunRewards(int32_t chapterId, int32_t wave, int32_t goldPerWave, int32_t expPerWave);

class LevelManager : public Singleton<LevelManager> {
  ENGINE_CLASS(LevelManager, Singleton<LevelManager>)

  using HealthList = std::vector<engine::Ref<Health>>;

  static LevelManager* Instance() { return _Instance(); }
  // The run's timeline; null without a level manager.
  static GameSequence* Sequence() {
    LevelManager* level = Instance();
    return level ? &level->sequence : nullptr;
  }

  // --- Set in the scene ---
  float reviveTime = 5;   // seconds of the revive offer
  GameSequence sequence;  // its updateType and speed are the scene's
  int32_t goldPerWave = 100;
  int32_t expPerWave = 15;
  // Real seconds a rewarded ad may take to answer before it counts as
  // failed (an ad that never calls back must not hold the game paused).
  float adTimeout = 60;

  // --- State of the run ---
  // Chapter events waiting for the end of a wave, by the number of waves
  // started when it is cleared. Shared so a wave's list stays whole while its
  // events run, even if one of them starts the level again.
  std::map<int32_t, std::shared_ptr<const std::vector<ChapterEvent>>> waveEvents;
  bool hasPlayerRevived = false;
  bool isGameOver = false;
  float reviveTimer = 0;
  std::optional<engine::RoutineHandle> reviveRoutine;
  // The last run end's result; none before the run ended.
  std::optional<GameOverInfo> gameOverInfo;
  HealthList allHealthList;
  std::map<const engine::GameObject*, engine::Vector3> enemyAreaDict;
  HealthList targetList;

  HealthList& AllHealthList() { return allHealthList; }
  HealthList& TargetList() { return targetList; }
  std::map<const engine::GameObject*, engine::Vector3>& EnemyAreaDict() { return enemyAreaDict; }
  float ReviveTimer() const { return reviveTimer; }

  // The play bounds from the game camera, read live (0 without one).
  float MinBoundX() const;
  float MaxBoundX() const;
  float MinBoundY() const;
  float MaxBoundY() const;

  // Files the chapter's wave events, performs its start events, and listens
  // to the wave clears, the end of the level and the player's death.
  void StartLevel();
  void TriggerEvent(const ChapterEvent& chapterEvent);
  // Performs the events filed under index, in configuration order.
  void OnWaveFinished(int index);
  // The last wave is cleared: the run ends once (a later LevelFinished is
  // ignored).
  void OnGameFinished();
  // The player died: a revive offer (the first time, with ads on) or the
  // end of the run.
  void OnPlayerDeath();
  // Starts the revive countdown.
  void ShowRevive();
  engine::Routine PlayerReviveRoutine();
  // The revive panel's buttons.
  void UseGemToRevive();
  void WatchAdToRevive();
  void CloseRevive();
  // The player back with full hit points and the revive buff, the game
  // unpaused and the music back; also the ad's success (its arguments are
  // not used).
  void Revive(const std::string& rewardName, float rewardAmount);
  // The ad's failure: the run ends as a death.
  void ReviveFailed();
  // Ends the run: rewards computed, stored and saved at once; the game-over
  // panel after delayTime real seconds, the game paused then.
  void EndGame(bool isPlayerDied, float delayTime);
  // Leaves the run for the menu: the game unpaused, the music stopped.
  void BackToMenu();
  // An ad was asked for and has not answered yet.
  bool IsWaitingForAd() const { return waitingForAd_; }

  // Adds unless already listed.
  void TryAddToHealthList(Health* health);
  // Remove if listed.
  void TryRemoveFromHealthList(Health* health);
  void TryRemoveFromTargetList(Health* health);
  // Records pos for the enemy's object, replacing an older entry.
  void RegisterAreaEnemy(const engine::GameObject* enemy, engine::Vector3 pos);
  void UnregisterAreaEnemy(const engine::GameObject* enemy);

  // A uniformly random entry of AllHealthList whose object is active in the
  // hierarchy (engine random integer over those); null when there is none.
  // The list is not changed.
  Health* GetRandomAliveEnemy() const;
  // A uniformly random entry of AllHealthList that is not in ignoreTarget
  // (when given), lies nearer than maxDistance to target's position
  // (distance 0 without a target), and is active and enabled. The random
  // index is drawn also when nothing qualifies; null then.
  Health* FindRandomTarget(const HealthList* ignoreTarget, float maxDistance,
                           const engine::Transform* target) const;
  // The last entry (other than target and those in ignoreTarget) at a
  // distance not above the bound, the bound shrinking to each taken entry's
  // distance from minDistance on; ties go to the later entry.
  Health* FindClosestTarget(const Health* target, const HealthList* ignoreTarget, float minDistance) const;
  // The shooting quantities of the living, active enemies with a row.
  int32_t GetShootQuantity() const;
  // The wave's shooting capacity (100 when it sets none), raised by 25 in
  // chapters 5 to 7 and by 50 in chapters 8 to 10.
  int32_t GetShootCapacity() const;

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  std::vector<engine::Subscription> listeners_;
  bool waitingForAd_ = false;
  // Counts the ad's answer time; a late answer after it is ignored.
  uint64_t adRequest_ = 0;
  void StopReviveRoutine();
  void AdvanceTimeline(EUpdateType loop, float deltaTime);
};

}  // namespace game
