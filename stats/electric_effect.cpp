/*
 * Applies two immediate effects: a lightning chain that hurts and stuns several enemies, and an
 * upward push. ApplyElectricEffect::Apply reads its parameters into an ElectricChainPlan and
 * starts ElectricChainRoutine with it; the routine picks the links, hurts them, and moves the line
 * with them until the time is up. Flash and Shake are the visible part of the stun given to
 * surviving links. Whatever has to last beyond the current frame is held by weak reference,
 * because links, line and effects can be destroyed meanwhile.
 */
#include "stats/electric_effect.h"

#include <cstdlib>
#include <vector>

#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/game_res.h"
#include "core/my_utils.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/tween.h"
#include "run/game_manager.h"
#include "run/level_manager.h"
#include "stats/buff_controller.h"

namespace game {

namespace {

// Returns the chain's line to its pool when the routine ends, however it
// ends (also when its host goes first).
struct LineGuard {
  engine::Ref<engine::GameObject> line;
  ~LineGuard() {
    if (engine::GameObject* go = line.get()) DespawnToMisc(go);
  }
};

// Holds the enemy at speed 0 and sets it to 1 after 0.3 s. The delayed call captures a weak
// reference, so it does nothing if the enemy is gone by then.
void StunLink(EnemyController& enemy, const engine::Ref<engine::GameObject>& hitFx) {
  ApplyElectricEffect::Flash(enemy, 0.3f);
  ApplyElectricEffect::Shake(enemy, 0.3f);
  enemy.SetSpeed(0);
  engine::Ref<EnemyController> held(&enemy);
  MyUtils::DelayInvoke(&enemy, 0.3f, [held] {
    if (EnemyController* e = held.get()) e->SetSpeed(1);
  });
  if (engine::GameObject* fx = hitFx.get()) {
    engine::Transform* root = enemy.SpriteRoot() ? enemy.SpriteRoot() : &enemy.transform();
    if (engine::GameObject* made = SpawnFromMisc(*fx, root->position(), engine::Quaternion::identity(), root)) {
      // Spawning under a parent keeps the world position and rotation, so both are zeroed locally
      // to seat the effect exactly on the root it follows.
      made->transform().SetLocalPosition({0, 0, 0});
      made->transform().SetLocalRotation(engine::Quaternion::identity());
    }
  }
}

}  // namespace

// The plan is taken by value so that it lives in the routine's own frame; a reference to the
// caller's plan would dangle after the first wait.
engine::Routine ElectricChainRoutine(ElectricChainPlan plan) {
  LevelManager* level = LevelManager::Instance();
  const float inf = engine::mathf::Infinity;
  Health* first = plan.first.get();
  if (!first && level) first = level->FindRandomTarget(nullptr, inf, nullptr);
  engine::GameObject* linePrefab = plan.linePrefab.get();
  if (!first || !linePrefab) co_return;

  // Declared before the checks that follow, so each early co_return below also hands the line
  // back. If the spawn failed, the reference is empty and the guard does nothing.
  LineGuard guard;
  guard.line = SpawnFromMisc(*linePrefab, first->transform().position(), engine::Quaternion::identity());
  engine::GameObject* line = guard.line.get();
  if (!line) co_return;
  engine::Ref<engine::LineRenderer> drawer = line->GetComponent<engine::LineRenderer>();
  if (!drawer) co_return;  // the guard returns it

  LevelManager::HealthList chain{engine::Ref<Health>(first)};
  // Counting starts at 1 because the first link is already in the chain: numOfTarget 4 means up to
  // three searches. A search that finds nobody adds nothing, so the chain may end up shorter.
  // Passing the chain itself keeps a target from being picked twice.
  for (int32_t i = 1; i < plan.numOfTarget && level; ++i) {
    const engine::Transform* centre = plan.measureFromFirst ? &first->transform() : nullptr;
    if (Health* next = level->FindRandomTarget(&chain, plan.maxDistance, centre)) chain.emplace_back(next);
  }
  // The chain does not change after this, so index i in the drawing loop stays the same link's
  // point.
  drawer->SetPositionCount(static_cast<int>(chain.size()));

  HurtInfo info;
  info.amount = 1;
  info.dmg = plan.damage;
  info.dmgType = DmgType::Electric;
  info.isCrit = false;
  for (auto& link : LevelManager::HealthList(chain)) {
    Health* h = link.get();
    if (!h) continue;
    h->Hurt(plan.damage, plan.causer.get(), &info);
    if (!plan.stunSurvivors || h->IsDead()) continue;
    // Links that are not enemies take the damage but no stun.
    if (auto* enemy = dynamic_cast<EnemyController*>(h->OwnerEntity())) StunLink(*enemy, plan.hitFx);
  }

  engine::Engine& e = engine::Engine::Get();
  float timer = 0;
  // Points are set before each wait, so the line is in place from the first frame. With existTime
  // 0.5 and frames of 0.2 s, timer reads 0, 0.2 and 0.4, which gives three passes. A link that is
  // gone is skipped and its point stays where it last was.
  while (timer < plan.existTime) {
    if (engine::LineRenderer* d = drawer.get())
      for (size_t i = 0; i < chain.size(); ++i)
        if (Health* h = chain[i].get()) d->SetPosition(static_cast<int>(i), h->transform().position());
    co_await engine::NextFrame();
    timer += e.time().deltaTime;
  }
  // The guard returns the line now.
}

// --- ApplyElectricEffect ------------------------------------------------------------

void ApplyElectricEffect::Apply() {
  BuffParams params = Params();
  ElectricChainPlan plan;
  plan.existTime = params.Float("existTime");
  plan.numOfTarget = params.Int("numOfTarget");
  plan.maxDistance = params.Float("maxDistance");
  plan.linePrefab = params.Prefab("linePrefab");
  plan.hitFx = params.Prefab("hitFx");
  // The damage is known before anything is spawned, so a bad value leaves
  // no line behind.
  plan.damage = std::abs(engine::mathf::RoundToInt(ModifierFloat(statMod_ ? statMod_->modValue : VarValue(), LogicName())));
  plan.measureFromFirst = true;
  plan.stunSurvivors = true;
  BuffController& owner = OwnerRef();
  Entity* entity = OwnerEntity();
  // Without an entity or its health this stays empty, and the routine picks a random enemy as the
  // first link.
  plan.first = entity ? entity->GetHealth() : nullptr;
  plan.causer = &owner.gameObject();
  // On the player's controller, so the chain outlives the affected entity.
  BuffController* host = &owner;
  GameManager* gm = GameManager::Instance();
  if (PlayerController* player = gm ? gm->Player.get() : nullptr)
    if (player->buffController) host = player->buffController;
  // The handle is overwritten on each Apply and so refers to the latest chain only.
  curBuffRoutine = host->StartCoroutine(ElectricChainRoutine(std::move(plan)));
}

void ApplyElectricEffect::Reset() {}

void ApplyElectricEffect::Flash(EnemyController& enemy, float time) {
  // A time of 0.3 gives 2 loops; 0.05 rounds to 0 and is raised to 1 below.
  const int loops = engine::mathf::RoundToInt(time / 0.15f);
  engine::Tween tween;
  GameRes* res = GameRes::Instance();
  if (const engine::AnimationCurve* pulse = res ? res->GetCurve("pulse") : nullptr)
    tween = enemy.Flash(0.15f, engine::Color::black(), *pulse, 1);
  else
    tween = enemy.Flash(0.15f, engine::Color::black(), engine::kDefaultEase, 1);
  if (tween) tween.SetLoops(loops > 0 ? loops : 1, engine::LoopType::Restart);
}

void ApplyElectricEffect::Shake(EnemyController& enemy, float time) {
  engine::Transform* root = enemy.SpriteRoot();
  if (!root) return;
  const engine::Vector3 home = root->localPosition();
  engine::Ref<engine::GameObject> rootObject(&root->gameObject());
  // Runs on completion and on kill alike, since a shake stopped midway would otherwise leave the
  // sprite off its place.
  auto restore = [rootObject, home] {
    if (engine::GameObject* go = rootObject.get()) go->transform().SetLocalPosition(home);
  };
  engine::tweens::ShakePosition(*root, time, 0.1f, 20, 10, false, false).OnComplete(restore).OnKill(restore);
}

ENGINE_DEFINE_CLASS(ApplyElectricEffect, "ApplyElectricEffect") {}

// --- ApplyWindEffect ----------------------------------------------------------------

void ApplyWindEffect::Apply() {
  BuffParams params = Params();
  const float knockBack = params.Float("knockBack");
  engine::GameObject* fx = params.Prefab("fx");
  Entity* entity = OwnerEntity();
  // Checked after the parameters are read and before the effect is spawned, so a failure leaves
  // neither an effect nor a push.
  if (!entity) throw VarError("ApplyWindEffect: the buff's owner has no entity to push");
  Health* health = entity->GetHealth();
  engine::Vector3 at = health ? health->transform().position() : entity->transform().position();
  if (fx) SpawnFromMisc(*fx, at, fx->transform().rotation());
  entity->Knockback({0, knockBack, 0});
}

void ApplyWindEffect::Reset() {}

ENGINE_DEFINE_CLASS(ApplyWindEffect, "ApplyWindEffect") {}

}  // namespace game
