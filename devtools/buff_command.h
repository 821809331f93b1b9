#pragma once
// The developer console's "buff" command ("buff" or "b" and one or more
// tokens), which gives buffs to the player. For each token in order: a whole
// number is the id of an ability granted with AddItemBuff (from the run's
// ability list); any other token names a built-in buff asset
// ("Assets/Data/Buffs/<token>.asset"): a status buff is added with no value,
// an event buff to its event; a token that names no buff asset is logged and
// skipped. A buff name is letters, digits, "_" and "-" (at most 64): typed
// text never becomes any other address, so "../Settings/x" or "a/b" are
// refused (logged) without a look-up.
//
// The in-run console (input_manager.h) runs it for "buff" and "b".
#include <string>
#include <string_view>
#include <vector>

#include "stats/buff.h"
#include "stats/buff_controller.h"

namespace game {

// Letters, digits, "_" and "-", 1 to 64 of them.
bool IsBuffName(std::string_view name);
// The content address of the built-in buff asset of that name.
std::string BuiltInBuffAddress(std::string_view name);
// The built-in buff asset of that name, loaded (and kept loaded); null,
// with an error in the log, when there is none or the name is no buff name.
Buff* LoadBuiltInBuff(std::string_view name);

void ExecuteBuffCmd(BuffController& player, const std::vector<std::string>& tokens);

}  // namespace game
