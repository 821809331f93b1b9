/*
 * Supplies the neutral defaults behind an entity's combat steps, so a subclass overrides just
 * those it needs: queries answer false or 0, and Born and Die do no more than flip isDead. Awake
 * does the real work, completing the references before it places the shoot point.
 */
#include "combat/entity.h"

#include "engine/game_object.h"

namespace game {

ENGINE_DEFINE_CLASS(Entity, "Entity") {
  c.Field("entityId", &Entity::entityId);
  c.Field("spriteRoot", &Entity::spriteRoot);
  c.Field("shootPoint", &Entity::shootPoint);
  c.Field("shootPointParent", &Entity::shootPointParent);
  c.Field("isVisible", &Entity::isVisible);
  c.Field("baseDmg", &Entity::baseDmg);
}

namespace {

// The direct child of that name, or null.
engine::GameObject* DirectChild(engine::Transform& parent, std::string_view name) {
  // Looks one level deep and takes the first match; deeper descendants are not found.
  for (engine::Transform* child : parent.children())
    if (child->gameObject().name() == name) return &child->gameObject();
  return nullptr;
}

}  // namespace

engine::Transform* Entity::SpriteRoot() const {
  engine::GameObject* go = spriteRoot.get();
  return go ? &go->transform() : nullptr;
}

engine::Transform* Entity::ShootPoint() const {
  engine::GameObject* go = shootPoint.get();
  return go ? &go->transform() : nullptr;
}

void Entity::Awake() {
  if (!spriteRoot) spriteRoot = DirectChild(transform(), "SpriteRoot");
  if (!shootPoint) shootPoint = DirectChild(transform(), "ShootPoint");
  // Read after the lookups above, so a shoot point found by name is moved as well.
  engine::GameObject* parent = shootPointParent.get();
  engine::GameObject* point = shootPoint.get();
  if (parent && point) {
    point->transform().SetParent(&parent->transform(), false);
    // Must follow SetParent: a local position is measured from the current parent, so zero now
    // means exactly on shootPointParent.
    point->transform().SetLocalPosition({0, 0, 0});
  }
}

void Entity::Born() { isDead = false; }

void Entity::Hurt(int32_t, engine::GameObject*, const HurtInfo*) {}

void Entity::Die(engine::GameObject*, const HurtInfo*) { isDead = true; }

void Entity::TweenScale(float, float, bool) {}

bool Entity::IsAbsorbing() { return false; }

bool Entity::IsCounterShooting() { return false; }

int32_t Entity::GetBaseDmg(DmgType) { return 0; }

void Entity::Knockback(engine::Vector3) {}

bool Entity::LastDyingWishes() { return false; }

}  // namespace game
