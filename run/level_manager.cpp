#include "run/level_manager.h"

#include <algorithm>

#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/app_manager.h"
#include "core/entity_rows.h"
#include "core/msg_type.h"
#include "core/sound_manager.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/game_manager.h"
#include "run/wave_manager.h"
#include "stage/bg_ctrl.h"
#include "stage/camera_controller.h"
#include "stats/buff.h"
#include "stats/buff_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(LevelManager, "LevelManager") {
  c.Field("reviveTime", &LevelManager::reviveTime);
  c.Field("sequence", &LevelManager::sequence);
  c.Field("goldPerWave", &LevelManager::goldPerWave);
  c.Field("expPerWave", &LevelManager::expPerWave);
}

namespace {

bool Contains(const LevelManager::HealthList& list, const Health* health) {
  return std::any_of(list.begin(), list.end(), [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

void Remove(LevelManager::HealthList& list, const Health* health) {
  std::erase_if(list, [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

}  // namespace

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

void LevelManager::StartLevel() {
  waveEvents.clear();
  GameManager* gm = GameManager::Instance();
  const ChapterConfig* chapter = gm ? gm->CurChapter() : nullptr;
  if (chapter) {
    for (const ChapterEvent& event : chapter->chapterEvents) {
      if (event.listenTo == EventListenTo::OnWaveFinish)
        waveEvents[event.triggerIndex].push_back(event);
      else if (event.listenTo == EventListenTo::OnGameStart)
        TriggerEvent(event);
    }
  }
  hasPlayerRevived = false;
  isGameOver = false;
  listeners_.clear();
  engine::EventBus& bus = engine().events();
  listeners_.push_back(bus.Subscribe<int>(MsgType::EnemyWaveClear_Int, this, &LevelManager::OnWaveFinished));
  listeners_.push_back(bus.Subscribe<>(MsgType::LevelFinished, this, &LevelManager::OnGameFinished));
  listeners_.push_back(bus.Subscribe<>(MsgType::PlayerDied, this, &LevelManager::OnPlayerDeath));
}

void LevelManager::TriggerEvent(const ChapterEvent& e) {
  SimpleCameraController* cam = SimpleCameraController::Instance();
  SoundManager* sound = SoundManager::Instance();
  switch (e.doActionType) {
    case DoActionType::ZoomCamera: {
      sequence.Pause();
      if (cam) cam->LerpZoom(e.actionValue, e.actionAnimTime, nullptr);
      if (e.actionAnimTime < engine::mathf::Epsilon) {
        sequence.UnPause();
      } else {
        engine::Ref<LevelManager> life(this);
        StartCoroutine([](engine::Ref<LevelManager> level, float wait) -> engine::Routine {
          co_await engine::WaitSeconds{wait};
          if (level) level->sequence.UnPause();
        }(life, e.actionAnimTime));
      }
      break;
    }
    case DoActionType::OnlyZoomMainCamera:
      if (cam) cam->LerpZoom(e.actionValue, e.actionAnimTime, nullptr);
      break;
    case DoActionType::PlayerAddBuff: {
      GameManager* gm = GameManager::Instance();
      PlayerController* player = gm ? gm->Player.get() : nullptr;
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
    // The stage's clips, camera presets, colour phases and sections, and the
    // game utility actions, are performed by their own subsystems.
    case DoActionType::BgPlayCut:
    case DoActionType::BgPlayCam:
    case DoActionType::BgPlayColor:
    case DoActionType::ChangeBgSection:
    case DoActionType::GameUtility:
      engine::LogDebug("chapter event " + std::to_string(static_cast<int>(e.doActionType)) + " (" +
                       std::to_string(e.actionIndex) + ")");
      break;
  }
}

void LevelManager::OnWaveFinished(int index) {
  auto it = waveEvents.find(index);
  if (it == waveEvents.end()) return;
  // A copy: an event may change the filed events.
  const std::vector<ChapterEvent> events = it->second;
  for (const ChapterEvent& event : events) TriggerEvent(event);
}

void LevelManager::OnGameFinished() {
  if (isGameOver) return;
  isGameOver = true;
  engine::LogDebug("level finished");
}

void LevelManager::OnPlayerDeath() {
  if (isGameOver) return;
  engine::LogDebug("player died");
}

void LevelManager::BackToMenu() {
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
  if (SoundManager* sound = SoundManager::Instance()) sound->StopBgm();
  AppManager::LoadMenu();
}

void LevelManager::TryAddToHealthList(Health* health) {
  if (health && !Contains(allHealthList, health)) allHealthList.emplace_back(health);
}

void LevelManager::TryRemoveFromHealthList(Health* health) {
  if (health) Remove(allHealthList, health);
}

void LevelManager::TryRemoveFromTargetList(Health* health) {
  if (health) Remove(targetList, health);
}

void LevelManager::RegisterAreaEnemy(const engine::GameObject* enemy, engine::Vector3 pos) {
  if (enemy) enemyAreaDict[enemy] = pos;
}

void LevelManager::UnregisterAreaEnemy(const engine::GameObject* enemy) { enemyAreaDict.erase(enemy); }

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
    if (!(maxDistance > d)) continue;
    if (!health->isActiveAndEnabled()) continue;
    found.push_back(health);
  }
  const int index = engine().random().Range(0, static_cast<int>(found.size()));
  return found.empty() ? nullptr : found[static_cast<size_t>(index)];
}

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
    try {
      sum += row->shootQuantity();
    } catch (const std::exception& e) {
      engine::LogError(std::string("shoot quantity of ") + row->Where() + ": " + e.what());
    }
  }
  return sum;
}

int32_t LevelManager::GetShootCapacity() const {
  WaveManager* waves = WaveManager::Instance();
  const WaveData* wave = waves ? waves->LastWaveData().get() : nullptr;
  const int32_t base = wave && wave->shootCapacity > 0 ? wave->shootCapacity : 100;
  const int chapter = CurrentChapterId().value_or(0);
  if (chapter >= 5 && chapter <= 7) return base + 25;
  if (chapter >= 8 && chapter <= 10) return base + 50;
  return base;
}

void LevelManager::AdvanceTimeline(EUpdateType loop, float deltaTime) {
  if (sequence.updateType == loop) sequence.Update(deltaTime);
}

void LevelManager::Update() { AdvanceTimeline(EUpdateType::Update, engine().time().deltaTime); }

void LevelManager::LateUpdate() { AdvanceTimeline(EUpdateType::LateUpdate, engine().time().deltaTime); }

void LevelManager::FixedUpdate() { AdvanceTimeline(EUpdateType::FixedUpdate, engine().time().fixedDeltaTime); }

}  // namespace game
