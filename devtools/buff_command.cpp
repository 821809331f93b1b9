#include "devtools/buff_command.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace game {

std::string BuiltInBuffAddress(std::string_view name) { return "Assets/Data/Buffs/" + std::string(name) + ".asset"; }

Buff* LoadBuiltInBuff(std::string_view name) {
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
    content.Release(address);
    engine::LogError("buff: \"" + address + "\" is not a buff");
  } catch (const engine::AssetError& e) {
    engine::LogError(std::string("buff: ") + e.what());
  }
  return nullptr;
}

}  // namespace game
