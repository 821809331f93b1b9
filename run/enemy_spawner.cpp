/*
 * Turns wave data into pooled enemies that wait, inactive, for their moment on the level timeline.
 * Singles and groups are both reduced to spawn requests that pass through DoSpawn, and EnemySetup
 * then prepares an enemy and inserts its activation into the timeline. Births, activations and
 * despawns move enemies through the alive and active lists. Those lists and the counters decide
 * when the wave is clear and when the timeline may jump ahead, so a wave must start with them
 * reset.
 */
#include "run/enemy_spawner.h"

#include <algorithm>
#include <any>
#include <exception>
#include <map>

#include "combat/coin.h"
#include "combat/health.h"
#include "core/entity_rows.h"
#include "core/game_res.h"
#include "core/lookup_rows.h"
#include "core/msg_type.h"
#include "core/save_data.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/bullet_tempo_manager.h"
#include "enemies/shoot_behavior.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/chapter_config.h"
#include "run/core_game_level.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "run/wave_data.h"
#include "run/wave_manager.h"
#include "stats/buff_controller.h"
#include "stats/stat_modifier.h"

namespace game {

ENGINE_DEFINE_CLASS(EnemySpawner, "EnemySpawner") {
  c.Field("gridSize", &EnemySpawner::gridSize);
  c.Field("marginSize", &EnemySpawner::marginSize);
}

namespace {

// Matches by object identity. A null argument would match a reference whose object is gone, so
// callers test for null first.
bool Contains(const EnemySpawner::HealthList& list, const Health* health) {
  return std::any_of(list.begin(), list.end(), [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

void Remove(EnemySpawner::HealthList& list, const Health* health) {
  std::erase_if(list, [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

std::string Describe(const Health* health) { return health ? health->gameObject().name() : std::string("null"); }

// A tree variable's value from a designer's typed value.
std::any ToAny(const VarValue& v) {
  // The result holds the accessor's own type, so an Int stays an integer and is not widened to
  // float. A kind not listed gives an empty value.
  switch (v.kind()) {
    case VarKind::Float: return v.AsFloat();
    case VarKind::Int: return v.AsInt();
    case VarKind::String: return v.AsString();
    case VarKind::Bool: return v.AsBool();
    case VarKind::Vector3: return v.AsVector3();
    case VarKind::Vector2: return v.AsVector2();
    case VarKind::Color: return v.AsColor();
    case VarKind::Object: return v.AsObject();
    case VarKind::Json: return v.AsJson();
    case VarKind::ListString: return v.AsListString();
    case VarKind::ListInt: return v.AsListInt();
    case VarKind::Curve: return v.AsCurve();
    default: return {};
  }
}

// The enemy's row: the one it holds, else the enemy table's by its id.
const EnemyData* EnemyRow(EnemyController& enemy) {
  // The fallback also covers an enemy that holds a row of another type, because the cast then
  // gives null.
  if (auto* row = dynamic_cast<EnemyData*>(enemy.EntityData())) return row;
  if (GameRes* res = GameRes::Instance())
    for (const std::shared_ptr<EnemyData>& row : res->Enemies)
      if (row && row->id() == enemy.entityId) return row.get();
  return nullptr;
}


// Tree and animation speed, and the factor on the base move speed, of a
// chapter.
struct ChapterSpeed {
  float treeSpeed;
  float moveFactor;
};
std::optional<ChapterSpeed> ChapterSpeedOf(int chapter) {
  // Tested from the highest threshold down, so the first match is the right band: chapter 8 fails
  // 10, passes 7 and gets 1.15 and 1.2. Below 4 there is no entry and the enemy keeps its speeds.
  if (chapter >= 10) return ChapterSpeed{1.2f, 1.25f};
  if (chapter >= 7) return ChapterSpeed{1.15f, 1.2f};
  if (chapter >= 4) return ChapterSpeed{1.1f, 1.15f};
  return std::nullopt;
}

// The coins an enemy carries: spawned beside it from the pool "Misc", each
// bound to its hit points so that it drops when the enemy dies.
void SpawnCoins(EnemyController& enemy, int32_t coins) {
  if (coins <= 0) return;
  engine::Pool* pool = engine::Engine::Get().pools().Find("Misc");
  const engine::GameObject* coinTemplate = pool ? pool->FindPrefab("CollectibleCoin") : nullptr;
  if (!coinTemplate) {
    engine::LogError("cannot spawn coins: the pool \"Misc\" knows no \"CollectibleCoin\"");
    return;
  }
  const engine::Vector3 at = enemy.transform().position();
  for (int32_t i = 0; i < coins; ++i) {
    engine::GameObject* coin = pool->Spawn(*coinTemplate, at, engine::Quaternion::identity());
    if (CollectibleCoin* collectible = coin ? coin->GetComponent<CollectibleCoin>() : nullptr)
      collectible->Init(enemy.GetHealth());
  }
}

// A list taken from its kept storage for one call and handed back (cleared)
// when the call ends; a nested call finds the storage empty and grows its own.
template <class T>
struct KeptList {
  std::vector<T>& home;
  std::vector<T> list;
  // Moving the vector out leaves the storage empty but keeps its buffer here, so repeated calls
  // can reuse the allocation.
  explicit KeptList(std::vector<T>& storage) : home(storage), list(std::move(storage)) { list.clear(); }
  ~KeptList() {
    list.clear();
    // A nested call may already have handed its own buffer back; the larger of the two is kept.
    if (list.capacity() > home.capacity()) home = std::move(list);
  }
  // A copy would hand storage back a second time when it is destroyed.
  KeptList(const KeptList&) = delete;
  KeptList& operator=(const KeptList&) = delete;
};

}  // namespace

// Percentages are given as floats, whatever the stat's kind.
void EnemySpawner::AddPercent(StatVariable* stat, int32_t percent) {
  if (!stat) return;
  // A linear search over the percentages seen so far; a new one is appended once and then shared
  // by later enemies with the same percentage.
  auto it = std::find_if(percentValues_.begin(), percentValues_.end(),
                         [percent](const auto& entry) { return entry.first == percent; });
  if (it == percentValues_.end()) {
    percentValues_.emplace_back(percent, VarValue(static_cast<float>(percent)));
    // Appending may reallocate the vector, which invalidates the old iterator, so it is taken
    // again.
    it = percentValues_.end() - 1;
  }
  stat->AddModifier(MakeStatModifier(it->second, StatModType::PercentAdd, 0, nullptr));
}

int32_t EnemySpawner::WaveCounter() {
  WaveManager* waves = WaveManager::Instance();
  return waves ? waves->WaveCounter : 0;
}

void EnemySpawner::SpawnNewWave(const WaveData* waveData) {
  // The reset comes before the data check, so a start without data still leaves the previous
  // wave's lists and counts empty.
  ResetWave();
  if (!waveData) {
    engine::LogError("EnemySpawner: a wave start without wave data");
    return;
  }
  SpawnWave(waveData, true);
  // Sent after the spawning, so listeners already find enemyNum complete.
  engine().events().Broadcast(MsgType::EnemyWaveSpawn_Data, waveData);
  PrintWave();
}

void EnemySpawner::ResetWave() {
  currWaveAliveList.clear();
  currWaveActiveList.clear();
  enemyNum = spawnedNum = enemyBornNum = inactiveEnemyNumInSequence = 0;
  pendingActivations_.clear();
  if (CoreGameLevel* level = CoreGameLevel::Instance()) level->ResetCoinNum();
}

void EnemySpawner::SpawnWave(const WaveData* waveData, bool hasExp) {
  if (!waveData) return;
  for (const EnemySingle& single : waveData->enemies) {
    if (!single.prefab) continue;
    SpawnSingle(single, waveData->delayScale, hasExp);
    // Adds enemyCount and not 1, since one single can be an EnemyGroup that brings several enemies
    // of its own.
    enemyNum += single.enemyCount;
  }
  // Tempo shooting needs both a pattern and a positive period. Without them each group gets index
  // -1, and EnemySetup then registers no shooter.
  const bool tempo = !waveData->bulletTempo.empty() && waveData->bulletPeriod > engine::mathf::Epsilon;
  for (const GroupWave& group : waveData->groups) {
    if (group.count <= 0) continue;
    // A group without a template spawns nothing, so it must not count: the
    // wave would wait for it for ever.
    if (!group.prefab) {
      engine::LogError("wave " + std::to_string(waveData->id) + ": a group of " + std::to_string(group.count) +
                       " has no template; it is left out of the wave");
      continue;
    }
    SpawnGroup(group, waveData->delayScale, tempo ? group.tempoIndex : -1, hasExp);
    enemyNum += group.GetCount();
  }
  if (engine::DebugLogOn())
    engine::LogDebug("spawn wave[" + std::to_string(WaveCounter()) + "] num[" + std::to_string(enemyNum) + "]");
}

engine::GameObject* EnemySpawner::SpawnSingle(const EnemySingle& single, float delayScale, bool hasExp) {
  // Fields not set here keep their defaults, which EnemySetup reads as not given: a moveAngle of
  // 720, a tempoIndex of -1 and zero speeds leave the enemy's own values alone.
  SpawnInfo info;
  info.prefab = single.prefab;
  info.pos = single.CoordToPosition(gridSize, marginSize);
  info.delay = single.GetSpawnDelay(gridSize, marginSize) * delayScale;
  info.hasExp = hasExp;
  return DoSpawn(info);
}

void EnemySpawner::SpawnGroup(const GroupWave& groupWave, float delayScale, int32_t tempoIndex, bool hasExp) {
  // A group without a template spawns nothing (SpawnWave leaves it out of
  // the wave's count).
  if (!groupWave.prefab) {
    engine::LogError("EnemySpawner: a group of " + std::to_string(groupWave.count) + " has no template");
    return;
  }
  SpawnInfo info;
  // Borrowed for the length of the loop, because a nested SpawnGroup during a spawn must not
  // overwrite the entries being walked.
  KeptList<engine::Vector3> entries(groupEntries_);
  // One call fills both the entries and info.path, so the enemies of a group share the same path
  // object.
  SpawnGrid::GetSpawnPosListAndPath(groupWave, gridSize, marginSize, info.path, delayScale, entries.list);
  info.prefab = groupWave.prefab;
  info.hasExp = hasExp;
  info.moveAngle = groupWave.moveAngle;
  info.tempoIndex = tempoIndex;
  info.moveSpd = groupWave.moveSpd;
  info.moveSpdMulti = groupWave.moveSpdMulti;
  info.maxHpAdd = groupWave.maxHpAdd;
  // An entry packs the position in x and y and the delay in z: (1, 4, 0.5) spawns at (1, 4, 0) and
  // activates after 0.5. The delay scale was already passed to the grid call, so it is not applied
  // again.
  for (const engine::Vector3& entry : entries.list) {
    info.pos = {entry.x, entry.y, 0};
    info.delay = entry.z;
    DoSpawn(info);
  }
}

std::vector<engine::Vector3> EnemySpawner::GetSpawnPosListAndPath(const GroupWave& groupWave,
                                                                  std::shared_ptr<EnemyPath>& path,
                                                                  float delayScale) const {
  return SpawnGrid::GetSpawnPosListAndPath(groupWave, gridSize, marginSize, path, delayScale);
}

engine::GameObject* EnemySpawner::DoSpawn(const SpawnInfo& spawnInfo) {
  engine::GameObject* prefab = spawnInfo.prefab.get();
  if (!prefab) {
    engine::LogError("EnemySpawner: a spawn request without a template");
    return nullptr;
  }
  const char* poolName = prefab->CompareTag("Enemy") ? "Enemy" : "Misc";
  engine::Pool* pool = engine().pools().Find(poolName);
  if (!pool) {
    engine::LogError("cannot spawn \"" + prefab->name() + "\": the scene has no pool \"" + poolName + "\"");
    return nullptr;
  }
  engine::GameObject* go = pool->Spawn(*prefab, spawnInfo.pos, engine::Quaternion::identity());
  if (!go) return nullptr;
  // An enemy leaves here, because EnemySetup does its own counting and scheduling; falling through
  // would add it to spawnedNum twice.
  if (EnemyController* enemy = go->GetComponent<EnemyController>()) {
    EnemySetup(*enemy, spawnInfo);
    return go;
  }
  GameSequence* timeline = LevelManager::Sequence();
  // Other objects stay active at once unless they have a real delay and a timeline to wait on. A
  // delayed one adds to spawnedNum when it appears, unlike an enemy, which is counted during
  // setup.
  if (spawnInfo.delay > engine::mathf::Epsilon && timeline) {
    go->SetActive(false);
    engine::Ref<engine::GameObject> spawned(go);
    engine::Ref<EnemySpawner> life(this);
    // The object and the spawner are checked separately, as either may be gone when the node runs.
    timeline->Insert(spawnInfo.delay, [spawned, life] {
      if (engine::GameObject* object = spawned.get()) object->SetActive(true);
      if (EnemySpawner* self = life.get()) self->spawnedNum += 1;
    });
  } else {
    spawnedNum += 1;
  }
  return go;
}

void EnemySpawner::EnemySetup(EnemyController& enemy, const SpawnInfo& spawnInfo) {
  // The level lookup uses the counter plus one: a counter of 4 asks for the modifiers of wave 5.
  const int32_t wave = WaveCounter() + 1;
  KeptList<BehaviorTree*> kept(setupTrees_);
  std::vector<BehaviorTree*>& trees = kept.list;  // as Bts(): the live trees
  // Dead references are filtered out once, so the loops below can use the pointers without testing
  // them.
  for (const engine::Ref<BehaviorTree>& t : enemy.bts)
    if (BehaviorTree* tree = t.get()) trees.push_back(tree);
  const EnemyData* row = EnemyRow(enemy);
  GameSequence* timeline = LevelManager::Sequence();

  // The spawn effect shows one second before the enemy, where it spawns.
  if (enemy.spawnFx && timeline) {
    engine::Ref<engine::GameObject> fx = enemy.spawnFx;
    // Copied by value, because the callback runs later, after the caller's request has changed or
    // gone out of scope.
    const engine::Vector3 at = spawnInfo.pos;
    // Clamped at zero: a delay of 2.5 shows the effect at 1.5, while a delay of 0.4 shows it at
    // once.
    timeline->Insert(std::max(spawnInfo.delay - 1, 0.0f), [fx, at] {
      engine::Pool* misc = engine::Engine::Get().pools().Find("Misc");
      if (misc && fx) misc->Spawn(*fx, at, engine::Quaternion::identity());
    });
  }

  // Level: the wave's modifiers on the enemy's base stats.
  if (WaveManager* waves = WaveManager::Instance()) {
    std::shared_ptr<EnemyLevelLut> level = row ? waves->GetEnemyLevelLut(row, wave) : nullptr;
    if (!row) engine::LogError("enemyData not found: wave " + std::to_string(wave));
    if (level && enemy.buffController) {
      try {
        BuffController& buffs = *enemy.buffController;
        // Must come before the percentages, so that they are added on top of the reset stats and
        // not removed by the reset.
        buffs.ResetBaseStats();
        Health* health = enemy.GetHealth();
        StatVariable* maxHp = health ? &health->maxHp : buffs.FindStat("maxHp");
        AddPercent(maxHp, level->hpMod());
        if (engine::DebugLogOn())
          engine::LogDebug("wave[" + std::to_string(wave) + "] mod[" + std::to_string(level->hpMod()) + "]");
        // Added as a second modifier beside the wave's own, so the group's bonus does not replace
        // the level's.
        if (spawnInfo.maxHpAdd != 0) AddPercent(maxHp, spawnInfo.maxHpAdd);
        if (StatVariable* dmg = buffs.FindStat("baseDmg")) AddPercent(dmg, level->baseDmgMod());
        if (StatVariable* bump = buffs.FindStat("bumpDmg")) AddPercent(bump, level->bumpDmgMod());
      } catch (const std::exception& e) {
        // A failure here is logged and setup goes on, so the enemy is still counted and scheduled
        // and the wave can finish.
        engine::LogError(std::string("enemy level of wave ") + std::to_string(wave) + ": " + e.what());
      }
    }
  }

  // Tree variables, then the path.
  for (const NamedVariable& named : spawnInfo.varList) {
    std::any value;
    try {
      value = ToAny(NamedVariable(named).Value());
    } catch (const std::exception& e) {
      engine::LogError("tree variable \"" + named.name + "\" of a spawn: " + e.what());
      // Skips just this variable; the remaining ones are still set.
      continue;
    }
    for (BehaviorTree* tree : trees)
      if (tree->GetVariable(named.name)) tree->SetVariableValue(named.name, value);
  }
  // Comes after the variable list, so a path in the request overrides a "MovePath" given there.
  // Trees without that variable are left alone.
  if (spawnInfo.path)
    for (BehaviorTree* tree : trees)
      if (tree->GetVariable("MovePath")) tree->SetVariableValue("MovePath", std::any(spawnInfo.path));

  // Move speed.
  if (spawnInfo.moveSpd.magnitude() > engine::mathf::Epsilon) {
    // x and y are the bounds of a random speed when x is the smaller: {2, 3} picks from that
    // range, while {2, 0} gives exactly 2. A zero vector skips this and keeps the enemy's own base
    // speed.
    const engine::Vector2 range = spawnInfo.moveSpd;
    enemy.moveSpeed.BaseValue(range.x < range.y ? engine().random().Range(range.x, range.y) : range.x);
  }
  // Applied to the speed just chosen: a base of 4 with 25 becomes 4 * 125 / 100 = 5, and -100
  // stops the enemy. The chapter factor further down multiplies this result.
  if (spawnInfo.moveSpdMulti != 0)
    enemy.moveSpeed.BaseValue(enemy.moveSpeed.BaseValue() * static_cast<float>(spawnInfo.moveSpdMulti + 100) / 100.0f);

  // Tempo shooters (a later tree replaces an earlier one) and the heading
  // of the trees.
  std::optional<ShootBehavior> shooter;
  for (BehaviorTree* tree : trees) {
    if (spawnInfo.tempoIndex >= 0 && tree->GetVariable("CanShoot")) shooter.emplace(tree);
    // The default of 720 fails this test, so an unset angle leaves the tree's own heading in
    // place.
    if (spawnInfo.moveAngle <= 360)
      if (auto* angle = tree->GetVariable<float>("MoveAngle")) angle->SetValue(std::any(spawnInfo.moveAngle));
  }
  if (shooter) {
    if (engine::DebugLogOn()) engine::LogDebug(enemy.gameObject().name() + " is tempo shooter");
    if (EnemyGroupShootData* group = ShootGroup(spawnInfo.tempoIndex)) {
      // Keyed by the enemy's health, the key that ActivateEnemy and OnEnemyDespawn search with.
      // The entry has to exist before activation, which is where the shooter is set up.
      group->enemies.insert_or_assign(enemy.GetHealth(), *shooter);
      group->totalEnemiesCount += 1;
    }
  }

  // The chapter's speed table.
  if (std::optional<int> chapter = CurrentChapterId())
    if (std::optional<ChapterSpeed> speed = ChapterSpeedOf(*chapter)) {
      // The tree speed is set outright, while the move factor multiplies the base speed: in
      // chapter 5 a base of 4 becomes 4 * 1.15 = 4.6.
      enemy.SetSpeed(speed->treeSpeed);
      enemy.moveSpeed.BaseValue(enemy.moveSpeed.BaseValue() * speed->moveFactor);
    }

  // Coins.
  CoreGameLevel* level = CoreGameLevel::Instance();
  // Coins need a level with level-ups on and a request that allows them. The amount goes into the
  // level's total as well as into the objects spawned beside the enemy.
  if (level && level->useLevelUp && spawnInfo.hasExp) {
    const int32_t coins = level->GetEntityCoinNum(enemy.entityId);
    level->AddTotalCoinNum(coins);
    SpawnCoins(enemy, coins);
  }

  // Counted while the enemy is still waiting, so spawnedNum can reach enemyNum long before the
  // last one appears; the alive list has to be empty as well before the wave is clear.
  spawnedNum += 1;

  if (!spawnInfo.manualActive) {
    enemy.gameObject().SetActive(false);
    inactiveEnemyNumInSequence += 1;
    if (timeline) {
      engine::Ref<Health> health(enemy.GetHealth());
      engine::Ref<EnemySpawner> life(this);
      // The node is kept so that SyncPendingActivations can later tell whether this activation ran
      // or was dropped with a cleared timeline.
      pendingActivations_.push_back(timeline->Insert(spawnInfo.delay, [health, life] {
        if (EnemySpawner* self = life.get()) self->ActivateEnemy(health.get());
      }));
    }
  }
}

void EnemySpawner::ActivateEnemy(Health* enemyHealth) {
  if (enemyHealth) enemyHealth->gameObject().SetActive(true);
  if (!enemyHealth || Contains(currWaveActiveList, enemyHealth)) {
    engine::LogError("invalid enemy " + Describe(enemyHealth));
  } else {
    currWaveActiveList.emplace_back(enemyHealth);
    // Looks for the shooting group that EnemySetup registered this enemy in, and stops at the
    // first hit. An enemy that is no tempo shooter matches none and nothing happens.
    if (BulletTempoManager* tempo = BulletTempoManager::Instance())
      for (EnemyGroupShootData& group : tempo->enemyShootGroups)
        if (ShootBehavior* shooter = group.Find(enemyHealth)) {
          // Set up at activation rather than at spawn, so a waiting enemy does not yet count among
          // the group's active shooters.
          shooter->Setup();
          group.activeEnemies.emplace_back(enemyHealth);
          if (engine::DebugLogOn()) engine::LogDebug(" active enemy: " + Describe(enemyHealth));
          break;
        }
  }
  // Runs on the error path too: the timeline node has fired and its wait is over even if the enemy
  // has vanished, and a count left standing would make CheckDowntime believe someone is still
  // coming.
  inactiveEnemyNumInSequence -= 1;
}

void EnemySpawner::OnEnemyBorn(Health* enemy, bool /*isEnemy*/) {
  if (!enemy) return;
  if (Contains(currWaveAliveList, enemy)) {
    engine::LogError("health included: " + Describe(enemy));
    return;
  }
  enemyBornNum += 1;
  // The third birth with a wave counter of 2 gets 3 + 200 + 100 = 303. Ids of neighbouring waves
  // stay apart for up to 100 births in a wave.
  enemy->healthId = enemyBornNum + WaveCounter() * 100 + 100;
  currWaveAliveList.emplace_back(enemy);
  // The active list holds enemies of the alive list: it gets its room when
  // that list grows, so an activation does not allocate.
  if (currWaveActiveList.capacity() < currWaveAliveList.capacity())
    currWaveActiveList.reserve(currWaveAliveList.capacity());
  engine::LogDebug("EnemyBorn");
}

void EnemySpawner::OnEnemyDespawn(Health* enemy) {
  engine::LogDebug("EnemyDespawn");
  // Both removals come before the checks below, which read these lists; otherwise the leaving
  // enemy could still hold up the wave.
  Remove(currWaveAliveList, enemy);
  Remove(currWaveActiveList, enemy);
  CheckDowntime();
  if (WaveManager* waves = WaveManager::Instance()) waves->CheckEnemyWave();
  if (BulletTempoManager* tempo = BulletTempoManager::Instance())
    for (EnemyGroupShootData& group : tempo->enemyShootGroups)
      if (ShootBehavior* shooter = group.Find(enemy)) {
        std::erase_if(group.activeEnemies, [enemy](const engine::Ref<Health>& h) { return h.get() == enemy; });
        // Reset before the erase, which removes the group's entry for this enemy.
        shooter->Reset();
        group.enemies.erase(enemy);
        group.diedEnemiesCount += 1;
        break;
      }
}

EnemyGroupShootData* EnemySpawner::ShootGroup(int32_t index) {
  BulletTempoManager* tempo = BulletTempoManager::Instance();
  // The negative test precedes the cast to an unsigned type, and an index equal to the size is
  // already out of range.
  if (!tempo || index < 0 || static_cast<size_t>(index) >= tempo->enemyShootGroups.size()) {
    engine::LogError("no shooting group " + std::to_string(index) + " for a tempo shooter");
    return nullptr;
  }
  // Points into the tempo manager's vector, so it must not be kept across a change of that
  // vector's size.
  return &tempo->enemyShootGroups[static_cast<size_t>(index)];
}

void EnemySpawner::SyncPendingActivations() {
  GameSequence* timeline = LevelManager::Sequence();
  std::erase_if(pendingActivations_, [&](const GameSequence::Node& node) {
    if (node->isDone) return true;  // ran: the activation counted itself off
    // A node that has not run and is missing from the timeline can no longer fire, so its enemy is
    // taken off the waiting count here. One that is still queued stays pending.
    const bool held = timeline && std::find(timeline->nodes.begin(), timeline->nodes.end(), node) != timeline->nodes.end();
    if (held) return false;
    inactiveEnemyNumInSequence = std::max(0, inactiveEnemyNumInSequence - 1);
    return true;
  });
}

void EnemySpawner::CheckDowntime() {
  // Comes first so that the waiting count below covers activations that can still happen. After a
  // cleared timeline it can drop to 0, and the function then returns without skipping.
  SyncPendingActivations();
  if (GetAliveEnemyNum(true) != 0 || inactiveEnemyNumInSequence <= 0) return;
  GameSequence* timeline = LevelManager::Sequence();
  GameSequence::Node first = timeline ? timeline->GetNodeData(0) : nullptr;
  if (!first) return;
  // The time left until the first node: one due at 12 with 9.5 elapsed gives a skip of 2.5. A node
  // that is already due needs no skip and runs with the normal advance.
  const float gap = first->beginAt - timeline->ElapsedTime();
  if (gap > engine::mathf::Epsilon) {
    if (engine::DebugLogOn()) engine::LogDebug("skip downtime " + std::to_string(gap));
    timeline->SkipTime(gap);
  }
}

int32_t EnemySpawner::GetAliveEnemyNum(bool activeOnly) const {
  const HealthList& list = activeOnly ? currWaveActiveList : currWaveAliveList;
  return static_cast<int32_t>(std::count_if(list.begin(), list.end(), [](const engine::Ref<Health>& h) {
    // A dead enemy that has not despawned is still listed but not counted. Downtime can therefore
    // be skipped while it lingers, whereas IsWaveClear waits until it has left the alive list.
    const Health* health = h.get();
    return health && !health->IsDead();
  }));
}

void EnemySpawner::PrintWave() const {
  GameManager* gm = GameManager::Instance();
  if (!gm || !gm->TestFlag()) return;
  const int run = RuntimeData::Instance() ? RuntimeData::Instance()->RunCounter() : 0;
  if (engine::DebugLogOn()) engine::LogDebug("LogStage," + std::to_string(run + 1) + AliveEnemyLogStr());
}

std::string EnemySpawner::AliveEnemyLogStr() const {
  // A vector of pairs keeps the names in the order they are first met, which is the order they are
  // printed in.
  std::vector<std::pair<std::string, int>> counts;
  for (const engine::Ref<Health>& h : currWaveAliveList) {
    const Health* health = h.get();
    if (!health || health->IsDead()) continue;
    std::string name = health->gameObject().name();
    // Cuts the copy suffix so that instances of one template share a count: two "Bat(Clone)" and
    // one "Slime(Clone)" give ",Bat_2|Slime_1".
    if (size_t cut = name.find("(Clone)"); cut != std::string::npos) name.resize(cut);
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
    if (it == counts.end()) counts.emplace_back(name, 1);
    else it->second += 1;
  }
  // The leading comma separates this from the run number that PrintWave puts in front; with nobody
  // alive the comma is the whole result.
  std::string text = ",";
  for (size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) text += "|";
    text += counts[i].first + "_" + std::to_string(counts[i].second);
  }
  return text;
}

}  // namespace game
