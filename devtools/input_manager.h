#pragma once
// The in-run developer console and hot keys: a scene singleton of the level
// scene (it comes with the HUD). Everything here works only in develop mode
// (AppManager::DevelopMode); a normal start has no console and no hot key.
//
// Two ways in:
// - the HUD's command field (UIManager::cmdInput): "/" pauses the game and
//   opens it with the focus and the help beside it; Enter closes it,
//   resumes the game and runs the line;
// - the pause panel's command field (UIPause::ExecuteCmd), present only in
//   develop mode, which hands its text to ExecuteCmd.
// The per-frame work (the field, then the hot keys) runs after every frame
// update, once the run has started, so what the field typed this frame is
// in and a "/" that opens it does not land in it.
//
// Hot keys, in this order, through the masked key query (none fires while
// the field takes typed text): Escape reloads the level; A toggles
// isAbsorbing of the first living enemy of the wave; S toggles the
// player's normal bullets; P pauses or resumes the level timeline; K
// KillAllEnemies; D a copy of the player's clone template at the origin;
// I SetInvisible; Up doubles and Down halves the time scale; 1 to 6 spawn
// pick-up 1 to 6 of the pick-up table from the pool "Misc" at the top of
// the widest viewport (x random in 0.1 .. 0.9), on the play plane.
//
// Commands (name or short name, any case; see console_line.h):
//   buff|b <id or buff name>...  abilities by id, built-in buffs by name
//   add|a <stat> <amount>        a PercentAdd modifier of amount
//   set|s <stat> <value>         modifiers dropped, base value set
//   showall|sa                   every drawable ability counts as taken
//   jump|j [wave]                the wave counter to wave - 1, then the
//                                enemies killed, or the wave checked at
//                                once when none lives
//   invisible|i, kill|k          SetInvisible, KillAllEnemies
//   ui|u                         the play HUD hidden or shown at once
//   mask|m                       the absorb field's visuals off or on
//   weapon|w <index>             the normal weapon from GameRes's list
//   damage|d [amount]            hurts the player (default: down to 40)
// An optional argument that is given but no number does nothing either
// ("jump ten" jumps nowhere). The help lists neither mask, weapon nor damage.
// Stats: hp or curhp ("curHp"), maxhp ("maxHp"), dmg, basedmg or atk
// ("baseDmg"); any other name logs "invalid stat".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/singleton.h"
#include "devtools/console_line.h"
#include "engine/ui.h"
#include "engine/ui_input_field.h"

namespace game {

class PlayerController;
class StatVariable;

class InputManager : public Singleton<InputManager> {
  ENGINE_CLASS(InputManager, Singleton<InputManager>)

  static InputManager* Instance() { return _Instance(); }

  // The help beside the open command field. (This engine has no
  // immediate-mode GUI pass: the help is a label of the HUD instead.)
  engine::Ref<engine::Text> helpText;

  void ExecuteCmd(const std::string& cmd);
  // True out of develop mode, or while the HUD's command field is shown and
  // takes typed text, or any other text field does (the pause panel's: a
  // command typed there must not fire the hot keys of its letters).
  static bool IsInputMasked();
  GAME_CONSOLE_MASKED_INPUT

  // Clears the level timeline (no pending wave step or spawn runs), then
  // kills every enemy registered alive, on a copy of the list.
  static void KillAllEnemies();
  // The player's collider off, or on again.
  static void SetInvisible();
  static void ReloadScene();
  static void Pause();

  // The help's text: the command formats, then one line per ability that
  // can be drawn (spawn weight above 0), then their count.
  static std::string HelpText();
  // Ids of the abilities that can be drawn, in table order.
  static std::vector<int32_t> DrawableAbilityIds();

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  static engine::InputField* CmdInput();
  static PlayerController* Player();
  // The player's stat of a console stat name; null (logged) for another.
  static StatVariable* PlayerStat(std::string_view name);
  void CheckCmdInput();
  void HotKeys();
  void UpdateHelp();
  // Listens to the field's submit once it is there.
  void HookField();

  // The field's text with its line break, once Enter submitted it.
  std::optional<std::string> submitted_;
  engine::Ref<engine::InputField> hooked_;
  int submitListener_ = 0;
};

}  // namespace game
