/*
 * Turns trigger contacts into hits through one chain: CheckContact filters by state and layer,
 * HitTarget finds the Health and asks the interval, and the virtual OnHitTarget applies the
 * effects. Each subclass's OnHitTarget runs its base first and adds its own part, while GetDmg
 * supplies the amount. The orb also closes the chain on itself by disabling its collider, and its
 * Update opens it again.
 */
#include "combat/contact_damage.h"

#include "combat/entity.h"
#include "combat/minion_controller.h"
#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "stats/buff_controller.h"

namespace game {

ENGINE_DEFINE_CLASS(BumpBehavior, "BumpBehavior") {
  c.Field("bumpDmg", &BumpBehavior::bumpDmg);
  c.Field("targetLayer", &BumpBehavior::targetLayer);
  c.Field("dmgType", &BumpBehavior::dmgType);
  c.Field("col", &BumpBehavior::col);
  c.Field("knockBack", &BumpBehavior::knockBack);
}

ENGINE_DEFINE_CLASS(BuffBumpBehavior, "BuffBumpBehavior") {
  c.Field("owner", &BuffBumpBehavior::owner);
  c.Field("dmgMulti", &BuffBumpBehavior::dmgMulti);
  c.Field("buffDmgMulti", &BuffBumpBehavior::buffDmgMulti);
  c.Field("addStatusBuff", &BuffBumpBehavior::addStatusBuff);
}

ENGINE_DEFINE_CLASS(OrbBumpBehavior, "OrbBumpBehavior") {
  c.Field("damagerOnHit", &OrbBumpBehavior::damagerOnHit);
  c.Field("refreshTime", &OrbBumpBehavior::refreshTime);
  c.Field("spriteRoot", &OrbBumpBehavior::spriteRoot);
}

// --- BumpBehavior ---

void BumpBehavior::Awake() {
  RecyclableDamager::Awake();
  // A collider set beforehand is kept; otherwise the first one found on the object or its children
  // is used.
  if (!col) col = gameObject().GetComponentInChildren<engine::Collider2D>(true);
}

void BumpBehavior::CheckContact(engine::Collider2D* other) {
  if (!enabled()) return;
  engine::Collider2D* own = col.get();
  if (!own || !own->enabled()) {
    engine::LogDebug("disabled collider " + (own ? own->gameObject().name() : std::string("(none)")));
    return;
  }
  if (targetLayer.Contains(other->gameObject().layer())) HitTarget(other);
}

void BumpBehavior::HitTarget(engine::Collider2D* target) {
  Health* health = target ? target->gameObject().GetComponent<Health>() : nullptr;
  if (health && CheckDamageInterval(health)) OnHitTarget(health);
}

int32_t BumpBehavior::GetDmg() { return bumpDmg.Value(); }

void BumpBehavior::OnHitTarget(Health* target) {
  const int32_t damage = GetDmg();
  const HurtInfo info = HurtInfo::Plain(this, damage, DmgType::Bump);
  // Hurt may destroy the target. This reference then turns null, and the push is skipped instead
  // of using a dead pointer.
  engine::Ref<Health> alive = target;
  target->Hurt(damage, &gameObject(), &info);
  if (!alive || engine::mathf::Approximately(knockBack, 0)) return;
  if (Entity* entity = target->OwnerEntity()) {
    // Normalized, so distance does not affect the push. A target at (3, 4) from the body with
    // knockBack 10 is pushed by (6, 8); a negative knockBack pulls it in.
    const engine::Vector3 away = (target->transform().position() - transform().position()).normalized();
    entity->Knockback(away * knockBack);
  }
}

// --- BuffBumpBehavior ---

void BuffBumpBehavior::Awake() {
  BumpBehavior::Awake();
  if (!owner) owner = gameObject().GetComponentInParent<Entity>();
}

int32_t BuffBumpBehavior::GetDmg() {
  Entity* entity = owner.get();
  if (!entity) return bumpDmg.Value();
  // With dmgMulti 1.5 and a base of 15 the product 22.5 becomes 22.
  return engine::mathf::RoundToInt(dmgMulti * static_cast<float>(entity->GetBaseDmg(dmgType)));
}

void BuffBumpBehavior::OnHitTarget(Health* target) {
  // Held across the base call for the same reason as there: the target may not survive the hurt,
  // and a dead one gets no buff.
  engine::Ref<Health> alive = target;
  BumpBehavior::OnHitTarget(target);
  StatusBuff* buff = addStatusBuff.get();
  Health* health = alive.get();
  if (!buff || !health) return;
  Entity* targetEntity = health->OwnerEntity();
  BuffController* buffs = targetEntity ? targetEntity->buffController : nullptr;
  if (!buffs) return;
  // With buffDmgMulti 0.5 and a base damage of 20 the buff gets the value -10. The default of -1
  // selects the buff's own value.
  Entity* entity = owner.get();
  // Without an owner there is no base damage to scale, so the buff keeps
  // its own value.
  if (buffDmgMulti > 0 && entity)
    buffs->AddStatusBuff(buff, VarValue(-(buffDmgMulti * static_cast<float>(entity->GetBaseDmg(dmgType)))));
  else
    buffs->AddStatusBuff(buff);
}

// --- OrbBumpBehavior ---

void OrbBumpBehavior::Awake() {
  BuffBumpBehavior::Awake();
  if (!spriteRoot)
    if (engine::Transform* child = transform().Find("SpriteRoot")) spriteRoot = &child->gameObject();
}

void OrbBumpBehavior::OnHitTarget(Health* target) {
  BuffBumpBehavior::OnHitTarget(target);
  if (engine::GameObject* tmpl = damagerOnHit.get())
    if (auto* damager = tmpl->GetComponent<RecyclableDamager>()) damager->Shoot(&transform(), owner.get(), std::vector<TypedVariable>{});
  // Comes last, after push, buff and damager. From here CheckContact turns further contacts away
  // at the disabled collider.
  Hide();
}

void OrbBumpBehavior::Hide() {
  if (engine::Collider2D* c = col.get()) c->SetEnabled(false);
  // Only the sprite is switched off: deactivating the whole orb would also stop the Update that
  // counts down to Show.
  if (engine::GameObject* root = spriteRoot.get()) root->SetActive(false);
  isHidden = true;
  float multi = 1;
  auto* player = dynamic_cast<PlayerController*>(owner.get());
  if (MinionController* minions = player ? player->minionController.get() : nullptr)
    multi = minions->orbRefreshTimeMulti.Value();
  // The multiplier is read once per hide, so a later change affects the next one. With refreshTime
  // 6 and a multiplier of 0.5 the orb is back after 3 s; an owner that is no player, or has no
  // minion controller, leaves it at 1.
  timer = refreshTime * multi;
}

void OrbBumpBehavior::Show() {
  if (engine::Collider2D* c = col.get()) c->SetEnabled(true);
  if (engine::GameObject* root = spriteRoot.get()) root->SetActive(true);
  isHidden = false;
}

void OrbBumpBehavior::Update() {
  BuffBumpBehavior::Update();
  if (!isHidden) return;
  timer -= engine().time().deltaTime;
  if (timer <= 0) Show();
}

}  // namespace game
