/*
 * Grants the run's player a timed invincibility with a visible effect, all started from Setup.
 * Setup reads the parameters and starts one routine on the owner, which makes the effect, starts
 * the player's timer, waits and then destroys the effect.
 */
#include "stats/invincible_buff.h"

#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/game_manager.h"

namespace game {

void InvincibleBuff::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  BuffParams params = Params();
  const float maxTime = params.Float("maxTime");
  engine::GameObject* prefab = params.Prefab("effectPrefab");
  engine::LogDebug("Invincible");
  OwnerRef().StartCoroutine(InvincibleRoutine(maxTime, prefab));
}

void InvincibleBuff::Callback(const DynamicArgs&) {}

engine::Routine InvincibleBuff::InvincibleRoutine(float maxTime, engine::Ref<engine::GameObject> effectPrefab) {
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  if (!player) {
    engine::LogWarning("InvincibleBuff: the run has no player to make invincible");
    co_return;
  }
  // The routine keeps its own reference besides the effect field, so after the wait it destroys
  // the copy it made, even if the field has since been given another.
  engine::Ref<engine::GameObject> made;
  if (engine::GameObject* prefab = effectPrefab.get()) {
    engine::GameObject* knight = player->knightTransform.get();
    engine::Transform* parent = knight ? &knight->transform() : &player->transform();
    engine::GameObject* copy = player->engine().Instantiate(*prefab);
    // Under the body, keeping the template's local place, turn and size.
    copy->transform().SetParent(parent, false);
    effect = copy;
    made = copy;
  }
  // The timer and the wait below use the same maxTime, so protection and effect are meant to end
  // together.
  if (Health* health = player->GetHealth()) health->InvincibleTimer(maxTime);
  co_await engine::WaitSeconds{maxTime};
  // Only a wait that ran its time ends the effect: a routine stopped with its
  // owner's object resumes no more.
  engine::GameObject* go = made.get();
  // Looked up again after the wait instead of through the player pointer, which may no longer be
  // valid by then.
  engine::Engine* e = engine::Engine::Current();
  if (go && e) e->Destroy(go);
}

ENGINE_DEFINE_CLASS(InvincibleBuff, "InvincibleBuff") {}

}  // namespace game
