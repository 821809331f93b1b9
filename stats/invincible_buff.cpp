#include "stats/invincible_buff.h"

#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/game_manager.h"

namespace game {

namespace {

// Destroys its object when the routine that holds it ends, however it ends.
struct DestroyWhenDone {
  engine::Ref<engine::GameObject> object;
  ~DestroyWhenDone() {
    engine::GameObject* go = object.get();
    engine::Engine* e = engine::Engine::Current();
    if (go && e) e->Destroy(go);
  }
};

}  // namespace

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
  DestroyWhenDone guard;
  if (engine::GameObject* prefab = effectPrefab.get()) {
    engine::GameObject* knight = player->knightTransform.get();
    engine::Transform* parent = knight ? &knight->transform() : &player->transform();
    engine::GameObject* made = player->engine().Instantiate(*prefab);
    // Under the body, keeping the template's local place, turn and size.
    made->transform().SetParent(parent, false);
    effect = made;
    guard.object = made;
  }
  if (Health* health = player->GetHealth()) health->InvincibleTimer(maxTime);
  co_await engine::WaitSeconds{maxTime};
}

ENGINE_DEFINE_CLASS(InvincibleBuff, "InvincibleBuff") {}

}  // namespace game
