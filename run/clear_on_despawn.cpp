/*
 * Ties a boss's life to the level around it. Awake subscribes OnDespawn to the dying-wish event of
 * the enemy that owns the Health, so the clean-up follows from that event; without such an enemy
 * nothing is subscribed. AfterSpawned starts the music that OnDespawn later takes back.
 */
#include "run/clear_on_despawn.h"

#include <vector>

#include "combat/health.h"
#include "core/sound_manager.h"
#include "enemies/enemy_controller.h"
#include "run/level_manager.h"
#include "run/level_timeline.h"

namespace game {

ENGINE_DEFINE_CLASS(ClearOnDespawn, "ClearOnDespawn") {
  c.Field("owner", &ClearOnDespawn::owner);
  c.Field("bgmName", &ClearOnDespawn::bgmName);
}

void ClearOnDespawn::Awake() {
  RecyclableMainbody::Awake();
  if (!owner) owner = GetComponent<Health>();
  Health* health = owner.get();
  if (!health) return;
  auto* enemy = dynamic_cast<EnemyController*>(health->OwnerEntity());
  if (!enemy) enemy = health->gameObject().GetComponent<EnemyController>();
  if (!enemy) return;
  // The listener holds a Ref instead of this, so an event that outlives the component finds null
  // and does nothing.
  engine::Ref<ClearOnDespawn> self(this);
  enemy->OnDyingWishEvent().AddListener([self] {
    if (ClearOnDespawn* clear = self.get()) clear->OnDespawn();
  });
}

void ClearOnDespawn::AfterSpawned() {
  RecyclableMainbody::AfterSpawned();
  if (SoundManager* sound = SoundManager::Instance()) sound->PlayBGM(bgmName);
}

void ClearOnDespawn::OnDespawn() {
  if (LevelManager* level = LevelManager::Instance()) {
    // A copy: each death takes its enemy off the list.
    const std::vector<engine::Ref<Health>> all(level->AllHealthList().begin(), level->AllHealthList().end());
    // An earlier death may leave a later entry null, and the owner is already dying.
    for (const engine::Ref<Health>& health : all)
      if (Health* h = health.get(); h && h != owner.get()) h->Die(nullptr, nullptr);
  }
  if (SoundManager* sound = SoundManager::Instance()) sound->PlayLastBgm();
  if (GameSequence* timeline = LevelManager::Sequence()) timeline->Clear();
}

}  // namespace game
