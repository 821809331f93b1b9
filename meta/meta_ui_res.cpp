#include "meta/meta_ui_res.h"

namespace game {

ENGINE_DEFINE_CLASS(MetaUIRes, "MetaUIRes") { c.Field("groupSettings", &MetaUIRes::groupSettings); }

}  // namespace game
