/*
 * Ties each of the asset's field names to the MetaUIRes member of the same name, so each string
 * here must stay paired with the member given beside it.
 */
#include "meta/meta_ui_res.h"

namespace game {

ENGINE_DEFINE_CLASS(MetaUIRes, "MetaUIRes") {
  c.Field("groupSettings", &MetaUIRes::groupSettings);
  c.Field("tierColor", &MetaUIRes::tierColor);
  c.Field("tierBg", &MetaUIRes::tierBg);
  c.Field("talentTierColor", &MetaUIRes::talentTierColor);
  c.Field("talentTierImage", &MetaUIRes::talentTierImage);
  c.Field("weaponIcon", &MetaUIRes::weaponIcon);
  c.Field("armorIcon", &MetaUIRes::armorIcon);
  c.Field("shoesIcon", &MetaUIRes::shoesIcon);
  c.Field("ringIcon", &MetaUIRes::ringIcon);
  c.Field("necklaceIcon", &MetaUIRes::necklaceIcon);
}

}  // namespace game
