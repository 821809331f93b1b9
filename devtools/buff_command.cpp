/*
 * Turns the tokens of the console's buff command into buffs on the player. Each token is tried as
 * an integer id first; the rest must pass the name check, exist as content, load and prove to be a
 * Buff before ExecuteBuffCmd sorts them by their dynamic type.
 */
#include "devtools/buff_command.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

std::string BuiltInBuffAddress(std::string_view name) { return "Assets/Data/Buffs/" + std::string(name) + ".asset"; }

bool IsBuffName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

Buff* LoadBuiltInBuff(std::string_view name) {
  if (!IsBuffName(name)) {
    engine::LogError("buff: \"" + std::string(name.substr(0, 64)) + "\" is no buff name");
    return nullptr;
  }
  engine::ContentManager& content = engine::Engine::Get().content();
  std::string address = BuiltInBuffAddress(name);
  if (!content.Exists(address)) {
    engine::LogError("buff: no buff named \"" + std::string(name) + "\"");
    return nullptr;
  }
  try {
    // The use is kept: the buff stays registered on the player.
    engine::Object* asset = content.LoadObject(address);
    if (auto* buff = dynamic_cast<Buff*>(asset)) return buff;
    // Gives back the use that LoadObject took, as an asset of another type is not kept.
    content.Release(address);
    engine::LogError("buff: \"" + address + "\" is not a buff");
  } catch (const engine::AssetError& e) {
    engine::LogError(std::string("buff: ") + e.what());
  }
  return nullptr;
}

void ExecuteBuffCmd(BuffController& player, const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) {
    // Numbers win: a token such as "12" is also a valid buff name, but it never reaches the asset
    // look-up.
    int32_t itemId = 0;
    if (engine::ParseInt(token, itemId)) {
      player.AddItemBuff(itemId);
      continue;
    }
    Buff* buff = LoadBuiltInBuff(token);
    // A failed load gives null, and dynamic_cast of null is null, so both branches are skipped and
    // the loop goes on.
    if (auto* status = dynamic_cast<StatusBuff*>(buff))
      player.AddStatusBuff(status);
    else if (auto* event = dynamic_cast<EventBuff*>(buff))
      player.AddEventBuff(event);
  }
}

}  // namespace game
