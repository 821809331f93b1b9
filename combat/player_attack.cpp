#include "combat/player_attack.h"

namespace game {

ENGINE_DEFINE_CLASS(PlayerAttack, "PlayerAttack") {
  c.Field("isNormalBulletEnabled", &PlayerAttack::isNormalBulletEnabled);
  c.Field("numOfCounters", &PlayerAttack::numOfCounters);
  c.Field("numOfBullets", &PlayerAttack::numOfBullets);
  c.Field("bulletDmgMulti", &PlayerAttack::bulletDmgMulti);
  c.Field("counterDmgMulti", &PlayerAttack::counterDmgMulti);
  c.Field("electricDmgMulti", &PlayerAttack::electricDmgMulti);
  c.Field("iceDmgMulti", &PlayerAttack::iceDmgMulti);
  c.Field("poisonDmgMulti", &PlayerAttack::poisonDmgMulti);
  c.Field("windDmgMulti", &PlayerAttack::windDmgMulti);
  c.Field("bulletSpd", &PlayerAttack::bulletSpd);
  c.Field("counterSpd", &PlayerAttack::counterSpd);
  c.Field("combineCounterList", &PlayerAttack::combineCounterList);
  c.Field("OnCounterAttack", &PlayerAttack::OnCounterAttack);
}

}  // namespace game
