#pragma once
// The menu's developer console: a scene singleton of the menu scene (its
// template is Assets/Prefabs/MetaGame/MetaInputManager.prefab) that changes
// the player's saved resources and progress from a text field with an
// execute button. It never pauses anything.
//
// It opens in develop mode only: when the player asks the menu shell for a
// locked page (MetaGameUI::ToPage calls ActiveInput), and with the "/" key.
// While the field shows, a red help beside it lists the commands. Enter in
// the field or the execute button submits: the field and the button hide
// and the line runs (see console_line.h for how a line reads).
//
// Commands (name or short name, any case):
//   coin|c <amount>      coins + amount ("game_item_change", itemtype 0)
//   energy|e <amount>    energy + amount ("game_item_change", itemtype 2)
//   gem|g <amount>       gems + amount (no event)
//   unlock|ul <chapter>  the highest unlocked chapter (1 for 0 or less)
//   reset|re             the "UserInfo" store's file deleted, the store empty
//   mat|m                nothing
// Amounts may be negative; a sum beyond the range of an int stops at its
// end (the event then reports the change that was made). Each change of a
// resource refreshes the top bar. The stores change in memory and reach
// their files at their next save.
#include <optional>
#include <string>
#include <string_view>

#include "core/singleton.h"
#include "devtools/console_line.h"
#include "engine/ui.h"
#include "engine/ui_input_field.h"

namespace game {

class MetaInputManager : public Singleton<MetaInputManager> {
  ENGINE_CLASS(MetaInputManager, Singleton<MetaInputManager>)

  static MetaInputManager* Instance() { return _Instance(); }

  engine::Ref<engine::InputField> cmdInput;
  engine::Ref<engine::Button> executeButton;
  // The help beside the open field (a label: this engine has no
  // immediate-mode GUI pass).
  engine::Ref<engine::Text> helpText;

  static engine::InputField* CmdInput();
  static engine::Button* ExecuteButton();

  // Shows the field and the execute button, clears the field and gives it
  // the focus. Nothing without a console.
  static void ActiveInput();
  // The execute button: submits the field's text at once.
  void Execute();
  void ExecuteCmd(const std::string& cmd);
  // True out of develop mode, or while the field (or any other text field)
  // takes typed text.
  static bool IsInputMasked();
  GAME_CONSOLE_MASKED_INPUT

  static std::string HelpText();

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void CheckCmdInput();
  void Hide();
  void UpdateHelp();

  // The field's text with its line break, once submitted.
  std::optional<std::string> submitted_;
  int submitListener_ = 0;
  int clickListener_ = 0;
};

}  // namespace game
