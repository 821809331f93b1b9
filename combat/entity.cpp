#include "combat/entity.h"

namespace game {

ENGINE_DEFINE_CLASS(Entity, "Entity") {
  c.Field("entityId", &Entity::entityId);
  c.Field("baseDmg", &Entity::baseDmg);
}

}  // namespace game
