/*
 * Runs the course of one level, from the chapter's events through the player's death or victory to
 * the stored rewards, and answers questions about the enemies on the field. StartLevel files the
 * events and subscribes the handlers; from then on bus messages drive the flow, and each way of
 * ending sets isGameOver and then reaches EndGame. The revive offer sits between a death and that
 * end, with its countdown, buttons and ad answers all checking isGameOver because the run can end
 * while they wait. The target searches and shooting sums read allHealthList and skip entries whose
 * Health is gone.
 */
#include "run/level_manager.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/ad_service.h"
#include "core/app_manager.h"
#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/log_service.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "core/sound_manager.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/tween.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/game_utility_manager.h"
#include "run/wave_manager.h"
#include "stage/bg_ctrl.h"
#include "stage/camera_controller.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"
#include "ui/ui_game_over.h"
#include "ui/ui_revive.h"

namespace game {

ENGINE_DEFINE_CLASS(LevelManager, "LevelManager") {
  c.Field("reviveTime", &LevelManager::reviveTime);
  c.Field("sequence", &LevelManager::sequence);
  c.Field("goldPerWave", &LevelManager::goldPerWave);
  c.Field("expPerWave", &LevelManager::expPerWave);
  c.Field("adTimeout", &LevelManager::adTimeout);
}

// The power is rounded while scaled by ten, so the result moves in steps of 10 percent. Chapter 5
// gives 1.1^3 = 1.331, then 13.31, rounded to 13, so 130. Ids below 2 are clamped to zero steps
// and give 100.
int32_t ChapterRewardPercent(int32_t chapterId) {
  const float steps = static_cast<float>(std::max(0, chapterId - 2));
  return engine::mathf::RoundToInt(std::pow(1.1f, steps) * 10.0f) * 10;
}

// The products are built in 64 bits and divided last, so only the end result is truncated. Chapter
// 5, wave 7, with 100 gold and 15 experience per wave: 7 x 130 x 100 / 100 = 910 coins and 13650 /
// 100 = 136 experience.
std::pair<int32_t, int32_t> RunRewards(int32_t chapterId, int32_t wave, int32_t goldPerWave, int32_t expPerWave) {
  const int64_t m = ChapterRewardPercent(chapterId);
  int64_t coins = static_cast<int64_t>(wave) * m * goldPerWave / 100;
  const int64_t exp = static_cast<int64_t>(wave) * m * expPerWave / 100;
  if (chapterId == 1) coins /= 2;
  return {static_cast<int32_t>(coins), static_cast<int32_t>(exp)};
}

namespace {

bool Contains(const LevelManager::HealthList& list, const Health* health) {
  return std::any_of(list.begin(), list.end(), [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

// Callers must rule out null first: entries whose Health was destroyed read as null, so a null
// argument would match and erase all of them.
void Remove(LevelManager::HealthList& list, const Health* health) {
  std::erase_if(list, [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

}  // namespace

// The horizontal bounds mirror one half width around x = 0, while the vertical ones come from the
// camera as two separate edges.
float LevelManager::MinBoundX() const {
  SimpleCameraController* cam = SimpleCameraController::Instance();
  return cam ? -cam->HalfScreenWidth() : 0.0f;
}

float LevelManager::MaxBoundX() const {
  SimpleCameraController* cam = SimpleCameraController::Instance();
  return cam ? cam->HalfScreenWidth() : 0.0f;
}

float LevelManager::MinBoundY() const {
  SimpleCameraController* cam = SimpleCameraController::Instance();
  return cam ? cam->BottomY() : 0.0f;
}

float LevelManager::MaxBoundY() const {
  SimpleCameraController* cam = SimpleCameraController::Instance();
  return cam ? cam->TopY() : 0.0f;
}

// Start events are performed inside the loop, before the wave events are filed, the flags reset
// and the handlers subscribed, so a start event must not count on any of these.
void LevelManager::StartLevel() {
  waveEvents.clear();
  GameManager* gm = GameManager::Instance();
  const ChapterConfig* chapter = gm ? gm->CurChapter() : nullptr;
  if (chapter) {
    std::map<int32_t, std::vector<ChapterEvent>> byWave;
    for (const ChapterEvent& event : chapter->chapterEvents) {
      if (event.listenTo == EventListenTo::OnWaveFinish)
        byWave[event.triggerIndex].push_back(event);
      else if (event.listenTo == EventListenTo::OnGameStart)
        TriggerEvent(event);
    }
    // Each list becomes const once filed, which lets OnWaveFinished hold it by shared pointer
    // while its events run.
    for (auto& [index, events] : byWave)
      waveEvents.emplace(index, std::make_shared<const std::vector<ChapterEvent>>(std::move(events)));
  }
  hasPlayerRevived = false;
  isGameOver = false;
  gameOverInfo.reset();
  // Dropping the old subscriptions first leaves one set in the list when the level is started
  // again.
  listeners_.clear();
  engine::EventBus& bus = engine().events();
  listeners_.push_back(bus.Subscribe<int>(MsgType::EnemyWaveClear_Int, this, &LevelManager::OnWaveFinished));
  listeners_.push_back(bus.Subscribe<>(MsgType::LevelFinished, this, &LevelManager::OnGameFinished));
  listeners_.push_back(bus.Subscribe<>(MsgType::PlayerDied, this, &LevelManager::OnPlayerDeath));
}

// Performs one event at once; missing singletons are skipped, and an action type without a case
// does nothing.
void LevelManager::TriggerEvent(const ChapterEvent& e) {
  SimpleCameraController* cam = SimpleCameraController::Instance();
  SoundManager* sound = SoundManager::Instance();
  switch (e.doActionType) {
    case DoActionType::ZoomCamera: {
      // The timeline stands still while the camera zooms. Every path below must reach UnPause, or
      // the timeline would stay halted.
      sequence.Pause();
      if (BgCtrl* bg = BgCtrl::Instance()) bg->LerpBgCam(e.actionIndex, e.actionAnimTime);
      if (cam) cam->LerpZoom(e.actionValue, e.actionAnimTime, nullptr);
      // A zoom without duration resumes the timeline within this same call and needs no coroutine.
      if (e.actionAnimTime < engine::mathf::Epsilon) {
        sequence.UnPause();
      } else {
        engine::Ref<LevelManager> life(this);
        // The lambda captures nothing on purpose: a coroutine's captures live in the lambda
        // object, a temporary that is gone after this statement, whereas parameters are copied
        // into the coroutine's own frame.
        StartCoroutine([](engine::Ref<LevelManager> level, float wait) -> engine::Routine {
          co_await engine::WaitSeconds{wait};
          if (level) level->sequence.UnPause();
        }(life, e.actionAnimTime));
      }
      break;
    }
    // Unlike ZoomCamera, this leaves both the background and the timeline alone.
    case DoActionType::OnlyZoomMainCamera:
      if (cam) cam->LerpZoom(e.actionValue, e.actionAnimTime, nullptr);
      break;
    case DoActionType::PlayerAddBuff: {
      GameManager* gm = GameManager::Instance();
      PlayerController* player = gm ? gm->Player.get() : nullptr;
      // An actionObj that is empty or not a Buff fails the cast, and the event is skipped.
      if (auto* buff = dynamic_cast<Buff*>(e.actionObj.get()); buff && player && player->buffController)
        player->buffController->AddBuff(buff);
      break;
    }
    case DoActionType::PlayBgm:
      if (sound) sound->PlayBGM(e.actionName);
      break;
    case DoActionType::PlaySound:
      if (sound) sound->Play(e.soundName);
      break;
    case DoActionType::GameUtility:
      GameUtilityManager::Do(e.actionUtilityType);
      break;
    case DoActionType::BgPlayCut:
      if (BgCtrl* bg = BgCtrl::Instance()) bg->PlayBgClip(e.actionIndex);
      break;
    // Moves the background camera as ZoomCamera does, but the timeline keeps running.
    case DoActionType::BgPlayCam:
      if (BgCtrl* bg = BgCtrl::Instance()) bg->LerpBgCam(e.actionIndex, e.actionAnimTime);
      break;
    case DoActionType::BgPlayColor:
      if (BgCtrl* bg = BgCtrl::Instance()) bg->LerpToPhaseIndex(e.actionIndex, e.actionAnimTime);
      break;
    case DoActionType::ChangeBgSection:
      if (BgCtrl* bg = BgCtrl::Instance()) bg->SwitchSection(e.actionIndex);
      break;
  }
}

// The entry stays filed after use, so another clear with the same index performs its events again.
void LevelManager::OnWaveFinished(int index) {
  auto it = waveEvents.find(index);
  if (it == waveEvents.end() || !it->second) return;
  // Held here: an event may refile the events (the list itself never changes).
  const std::shared_ptr<const std::vector<ChapterEvent>> events = it->second;
  for (const ChapterEvent& event : *events) TriggerEvent(event);
}

void LevelManager::OnGameFinished() {
  if (isGameOver) return;
  // Set before EndGame's delay begins, so a death during those 1.5 s is ignored by OnPlayerDeath.
  isGameOver = true;
  EndGame(false, 1.5f);
}

namespace {

// In this class 4 is passed at each death that is handled, 5 after a revive and 6 when the run
// ends by death; a victory passes nothing here.
void LogBattleMap(int32_t battleResult) {
  if (WaveManager* waves = WaveManager::Instance()) waves->LogBattleMap(battleResult);
}

PlayerController* RunPlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

// Any missing link counts as ads off, which makes OnPlayerDeath end the run without an offer.
bool AdsOn() {
  AppManager* app = AppManager::Instance();
  return app && app->setting && app->setting->useAds;
}

}  // namespace

void LevelManager::OnPlayerDeath() {
  if (isGameOver) return;
  LogBattleMap(4);
  // isGameOver stays false while the offer is pending, so clearing the last wave in that time can
  // still win the run.
  if (!hasPlayerRevived && AdsOn()) {
    engine::Ref<LevelManager> life(this);
    MyUtils::Invoke(1.5f, [life] {
      // The run may have ended meanwhile (its last wave cleared).
      if (LevelManager* level = life.get(); level && !level->isGameOver) level->ShowRevive();
    }, this, true);
    return;
  }
  isGameOver = true;
  EndGame(true, 1.5f);
}

void LevelManager::ShowRevive() {
  StopReviveRoutine();
  reviveRoutine = StartCoroutine(PlayerReviveRoutine());
}

engine::Routine LevelManager::PlayerReviveRoutine() {
  // The one offer is spent when the countdown starts, not when the player accepts it.
  hasPlayerRevived = true;
  reviveTimer = reviveTime;
  UIRevive::Show();
  // Running down to -1 rather than 0 adds a second: a reviveTime of 5 gives about 6 s in total.
  while (reviveTimer > -1) {
    co_await engine::NextFrame();
    reviveTimer -= engine().time().unscaledDeltaTime;
  }
  // The routine forgets its own handle before finishing, so a later StopReviveRoutine has nothing
  // to stop.
  reviveRoutine.reset();
  UIRevive::Hide();
  // The run may have been won during the countdown; then only the panel had to go.
  if (isGameOver) co_return;
  isGameOver = true;
  EndGame(true, 0);
}

void LevelManager::StopReviveRoutine() {
  if (reviveRoutine) StopCoroutine(*reviveRoutine);
  reviveRoutine.reset();
}

void LevelManager::UseGemToRevive() {
  if (isGameOver) return;
  // Without this the countdown would run on and end the run after the player is back.
  StopReviveRoutine();
  Revive("", 0);
}

void LevelManager::WatchAdToRevive() {
  // The second test keeps a repeated press from starting another request while one is open.
  if (isGameOver || waitingForAd_) return;
  StopReviveRoutine();
  if (GameManager* gm = GameManager::Instance()) gm->Pause();
  if (SoundManager* sound = SoundManager::Instance()) sound->StopBgm();
  waitingForAd_ = true;
  // The number ties the callbacks and the timeout below to this request. If request 1 times out
  // and its success arrives later, waitingForAd_ is already false and the answer is dropped; if
  // request 2 is open by then, the numbers differ.
  const uint64_t request = ++adRequest_;
  engine::Ref<LevelManager> life(this);
  // Each answer counts only for this request, and only once.
  auto current = [life, request]() -> LevelManager* {
    LevelManager* level = life.get();
    return level && level->waitingForAd_ && level->adRequest_ == request ? level : nullptr;
  };
  AdService::OnAdSuccessCallback = [current](const std::string& name, float amount) {
    if (LevelManager* level = current()) level->Revive(name, amount);
  };
  AdService::OnAdFailedCallback = [current] {
    if (LevelManager* level = current()) level->ReviveFailed();
  };
  // An ad that never answers (closed early, or lost) counts as failed.
  MyUtils::Invoke(adTimeout, [current] {
    if (LevelManager* level = current()) {
      engine::LogWarning("the rewarded ad did not answer in time; the revive failed");
      level->ReviveFailed();
    }
  }, this, true);
  // Asked for last, so that even an immediate answer finds the callbacks and the open request in
  // place.
  AdService::LoadAd();
}

// Serves both the gem button and the ad. UnPause and PlayLastBgm undo what WatchAdToRevive did,
// and run on the gem path as well. hasPlayerRevived stays set, so the next death ends the run.
void LevelManager::Revive(const std::string& /*rewardName*/, float /*rewardAmount*/) {
  if (isGameOver) return;
  waitingForAd_ = false;
  PlayerController* player = RunPlayer();
  if (Health* health = player ? player->GetHealth() : nullptr) health->Revive();
  UIRevive::Hide();
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
  if (SoundManager* sound = SoundManager::Instance()) sound->PlayLastBgm();
  GameRes* res = GameRes::Instance();
  if (res && res->reviveBuff && player && player->buffController) player->buffController->AddBuff(res->reviveBuff.get());
  LogBattleMap(5);
}

void LevelManager::CloseRevive() {
  if (isGameOver) return;
  StopReviveRoutine();
  UIRevive::Hide();
  // With this set, an ad answer that still arrives is turned away at the top of Revive or
  // ReviveFailed.
  isGameOver = true;
  EndGame(true, 0);
}

// The pause and the silence from WatchAdToRevive are kept: the game-over panel pauses the game
// anyway, and BackToMenu lifts the pause.
void LevelManager::ReviveFailed() {
  if (isGameOver) return;
  waitingForAd_ = false;
  UIRevive::Hide();
  isGameOver = true;
  EndGame(true, 0);
}

void LevelManager::EndGame(bool isPlayerDied, float delayTime) {
  // A run ends once, whichever way it ends.
  if (gameOverInfo) return;
  RuntimeData* runtime = RuntimeData::Instance();
  const int32_t chapterId = runtime ? runtime->currChapterId() : 1;
  const std::string expCal = runtime ? runtime->expCal : std::string();
  if (isPlayerDied) {
    LogBattleMap(6);
  } else {
    // The flight takes 1.2 s, shorter than the 1.5 s delay OnGameFinished passes, so at normal
    // speed it is over before the panel pauses the game.
    if (PlayerController* player = RunPlayer()) engine::tweens::MoveY(player->transform(), 24, 1.2f);
    SaveData::hasPassTutorial(true);
    // The maximum keeps a replay from locking chapters again: with 6 unlocked, winning chapter 3
    // gives max(6, 4) = 6.
    SaveData::ChapterUnlock(std::max(SaveData::ChapterUnlock(), chapterId + 1));
  }
  // The experience limit must be loaded before expMaxBefore is read below.
  if (SaveData::MaxExp() <= 0) SaveData::LoadExp(expCal);

  GameOverInfo info;
  info.isPlayerDied = isPlayerDied;
  // A death does not count the wave in progress: with the counter at 8 the reward covers 7 waves,
  // a victory 8. The clamp covers a death before the first wave.
  info.wave = std::max(0, EnemySpawner::WaveCounter() - (isPlayerDied ? 1 : 0));
  std::tie(info.coinReward, info.expReward) = RunRewards(chapterId, info.wave, goldPerWave, expPerWave);
  // The before values must be read ahead of the additions, and the after values only once LoadExp
  // has run on the new total, or the panel would show the wrong change.
  info.expBefore = SaveData::exp();
  info.lvlBefore = SaveData::level();
  info.expMaxBefore = SaveData::MaxExp();
  SaveData::currencyLeft(SaveData::currencyLeft() + info.coinReward);
  SaveData::exp(SaveData::exp() + info.expReward);
  SaveData::LoadExp(expCal);
  // A failed save is only logged; the values in memory still hold the rewards and the panel still
  // comes.
  if (!SaveData::UserInfo().Save()) engine::LogError("the run's rewards could not be saved");
  info.expAfter = SaveData::exp();
  info.lvlAfter = SaveData::level();
  info.expMaxAfter = SaveData::MaxExp();
  gameOverInfo = info;

  // Read after the reward was added, so the previous balance is worked out backwards: 1500 now
  // with a change of 700 reports 800 before.
  const int latest = SaveData::currencyLeft();
  const int rowId = CurrentChapterId().value_or(chapterId);
  LogService::New("game_item_change")
      .Add("itemtype", 0)
      .Add("prev", latest - info.coinReward)
      .Add("change", info.coinReward)
      .Add("latest", latest)
      .Add("reason", PlayerItemChangeReason::BattleReward)
      .Add("subreason", "chapter" + engine::FormatInt(rowId) + "_" + engine::FormatInt(info.wave))
      .Log();

  engine::Ref<LevelManager> life(this);
  // The closure carries its own copy of the result, and the weak reference drops the panel if the
  // level is left during the delay.
  MyUtils::Invoke(delayTime, [life, info] {
    if (!life) return;
    UIGameOver::Show(info);
    if (GameManager* gm = GameManager::Instance()) gm->Pause();
  }, this, true);
}

void LevelManager::BackToMenu() {
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
  if (SoundManager* sound = SoundManager::Instance()) sound->StopBgm();
  AppManager::LoadMenu();
}

// A duplicate would double an enemy's chance in the random picks and count its shots twice in
// GetShootQuantity.
void LevelManager::TryAddToHealthList(Health* health) {
  if (health && !Contains(allHealthList, health)) allHealthList.emplace_back(health);
}

void LevelManager::TryRemoveFromHealthList(Health* health) {
  if (health) Remove(allHealthList, health);
}

// The two lists are independent; leaving one does not remove an enemy from the other.
void LevelManager::TryRemoveFromTargetList(Health* health) {
  if (health) Remove(targetList, health);
}

// The key is a plain pointer that does not notice the object's destruction, so the entry lasts
// until UnregisterAreaEnemy is called for it.
void LevelManager::RegisterAreaEnemy(const engine::GameObject* enemy, engine::Vector3 pos) {
  if (enemy) enemyAreaDict[enemy] = pos;
}

void LevelManager::UnregisterAreaEnemy(const engine::GameObject* enemy) { enemyAreaDict.erase(enemy); }

// Only activity is tested, not death; a dead enemy drops out because it is taken off the list.
// Range excludes its upper bound, so three candidates give indices 0 to 2.
Health* LevelManager::GetRandomAliveEnemy() const {
  std::vector<Health*> alive;
  for (const engine::Ref<Health>& h : allHealthList)
    if (Health* health = h.get(); health && health->gameObject().activeInHierarchy()) alive.push_back(health);
  if (alive.empty()) return nullptr;
  return alive[static_cast<size_t>(engine().random().Range(0, static_cast<int>(alive.size())))];
}

Health* LevelManager::FindRandomTarget(const HealthList* ignoreTarget, float maxDistance,
                                       const engine::Transform* target) const {
  std::vector<Health*> found;
  for (const engine::Ref<Health>& h : allHealthList) {
    Health* health = h.get();
    if (!health) continue;
    if (ignoreTarget && Contains(*ignoreTarget, health)) continue;
    const float d =
        target ? engine::Vector3::Distance(target->position(), health->transform().position()) : 0.0f;
    // The limit itself is excluded, and without a target the distance is 0, so maxDistance must be
    // above 0 for anything to qualify.
    if (!(maxDistance > d)) continue;
    if (!health->isActiveAndEnabled()) continue;
    found.push_back(health);
  }
  const int index = engine().random().Range(0, static_cast<int>(found.size()));
  return found.empty() ? nullptr : found[static_cast<size_t>(index)];
}

// Despite its name, minDistance is the search's outer limit. With a limit of 10 and entries at 8,
// 9, 8 and 12, the first 8 lowers the bound, 9 fails, the second 8 replaces the first, and 12
// fails. Inactive entries take part too.
Health* LevelManager::FindClosestTarget(const Health* target, const HealthList* ignoreTarget,
                                        float minDistance) const {
  if (!target) return nullptr;
  Health* taken = nullptr;
  float bound = minDistance;
  for (const engine::Ref<Health>& h : allHealthList) {
    Health* health = h.get();
    if (!health || health == target) continue;
    if (ignoreTarget && Contains(*ignoreTarget, health)) continue;
    const float d = engine::Vector3::Distance(target->transform().position(), health->transform().position());
    if (d <= bound) {
      taken = health;
      bound = d;
    }
  }
  return taken;
}

int32_t LevelManager::GetShootQuantity() const {
  int32_t sum = 0;
  for (const engine::Ref<Health>& h : allHealthList) {
    Health* health = h.get();
    if (!health || health->IsDead() || !health->gameObject().activeInHierarchy()) continue;
    auto* enemy = dynamic_cast<EnemyController*>(health->OwnerEntity());
    auto* row = enemy ? dynamic_cast<EnemyData*>(enemy->EntityData()) : nullptr;
    if (!row) continue;
    // Caught per enemy, so one bad row adds nothing and the others still count.
    try {
      sum += row->shootQuantity();
    } catch (const std::exception& e) {
      engine::LogError(std::string("shoot quantity of ") + row->Where() + ": " + e.what());
    }
  }
  return sum;
}

// A base of 100 becomes 125 in chapter 6 and 150 in chapter 9. Chapters after 10, or no chapter
// id, get the plain base.
int32_t LevelManager::GetShootCapacity() const {
  WaveManager* waves = WaveManager::Instance();
  const WaveData* wave = waves ? waves->LastWaveData().get() : nullptr;
  const int32_t base = wave && wave->shootCapacity > 0 ? wave->shootCapacity : 100;
  const int chapter = CurrentChapterId().value_or(0);
  if (chapter >= 5 && chapter <= 7) return base + 25;
  if (chapter >= 8 && chapter <= 10) return base + 50;
  return base;
}

// All three engine loops call this, and the comparison lets just one through; without it the
// timeline would advance several times per frame.
void LevelManager::AdvanceTimeline(EUpdateType loop, float deltaTime) {
  if (sequence.updateType == loop) sequence.Update(deltaTime);
}

void LevelManager::Update() { AdvanceTimeline(EUpdateType::Update, engine().time().deltaTime); }

void LevelManager::LateUpdate() { AdvanceTimeline(EUpdateType::LateUpdate, engine().time().deltaTime); }

// Passes the fixed step, so a timeline set to this loop advances by equal amounts whatever the
// frame rate.
void LevelManager::FixedUpdate() { AdvanceTimeline(EUpdateType::FixedUpdate, engine().time().fixedDeltaTime); }

}  // namespace game
