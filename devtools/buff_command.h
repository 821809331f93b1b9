#pragma once
// The developer console's "buff" command ("buff" or "b" and one or more
// tokens), which gives buffs to the player. For each token in order: a whole
// number is the id of an ability granted with AddItemBuff (from the run's
// ability list); any other token names a built-in buff asset
// ("Assets/Data/Buffs/<token>.asset"): a status buff is added with no value,
// an event buff to its event; a token that names no buff asset is logged and
// skipped.
//
// The console itself (its other commands and hot keys, and finding the
// player) comes with the developer tools.
#include <string>
#include <string_view>
#include <vector>

#include "stats/buff.h"
#include "stats/buff_controller.h"

namespace game {

// The content address of the built-in buff asset of that name.
std::string BuiltInBuffAddress(std::string_view name);
// The built-in buff asset of that name, loaded (and kept loaded); null,
// with an error in the log, when there is none.
Buff* LoadBuiltInBuff(std::string_view name);

void ExecuteBuffCmd(BuffController& player, const std::vector<std::string>& tokens);

}  // namespace game
