#pragma once
// What the two developer consoles share: how a typed command line reads,
// and the key queries that stay quiet while a command is being typed.
//
// A command line is split at every single blank (two blanks in a row make
// an empty token between them); the first token is the command, matched
// ignoring case (ASCII); arguments are decimal integers (engine::ParseInt:
// optional blanks around, an optional sign). A command whose argument is
// missing or not a number does nothing.
//
// The consoles' text fields take one line and submit it with Enter; what
// the console gets is the field's text with its line break, and the
// command is the text before the first line break when the text has at
// least 2 characters (so a lone line break is the empty command).
//
// Nothing a console reads ever reaches a shell, a file path or a content
// address of its own making: commands are the consoles' fixed tables, and
// names (buffs) are checked before they are looked up (see buff_command.h).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui.h"

namespace game {

std::vector<std::string> SplitCommandLine(std::string_view line);
// The token is one of the names, ignoring case.
bool IsCommand(std::string_view token, std::initializer_list<std::string_view> names);
// tokens[index] as a decimal integer; none when it is missing or malformed.
std::optional<int32_t> IntArgument(const std::vector<std::string>& tokens, size_t index);
// The command of a field's text that holds a line break (see above).
std::string SubmittedCommand(std::string_view textWithLineBreak);

// Some text field of the UI takes typed text (it is selected, focused and
// active):
// keys typed into it are letters, not hot keys.
bool TextFieldHasFocus();

// Places a console's help label as the consoles' help stands on the
// screen: its top-left corner a quarter of the screen width from the left
// and a tenth of the height from the top, as wide and as high as the
// screen, in a font a 80th of the screen height (whole pixels, turned into
// the label's canvas units).
void PlaceHelpLabel(engine::Text& label);

// The engine's key state, or nothing while `masked`. Keys are the engine's
// key names ("k", "/", "up", "escape"). The engine has no virtual buttons
// or axes: a button is the key of that name; the axes are "Horizontal"
// (right minus left arrow), "Vertical" (up minus down arrow) and "Mouse
// ScrollWheel" (this frame's wheel turn), any other axis 0.
struct MaskedInput {
  static bool GetKeyDown(bool masked, std::string_view key);
  static bool GetKey(bool masked, std::string_view key);
  static bool GetKeyUp(bool masked, std::string_view key);
  static bool GetButton(bool masked, std::string_view button) { return GetKey(masked, button); }
  static bool GetButtonDown(bool masked, std::string_view button) { return GetKeyDown(masked, button); }
  static bool GetButtonUp(bool masked, std::string_view button) { return GetKeyUp(masked, button); }
  static float GetAxis(bool masked, std::string_view axis);
};

// Declares the masked queries of a console class whose static
// IsInputMasked() says when they stay quiet.
#define GAME_CONSOLE_MASKED_INPUT                                                                                \
  static bool GetKeyDown(std::string_view key) { return MaskedInput::GetKeyDown(IsInputMasked(), key); }        \
  static bool GetKey(std::string_view key) { return MaskedInput::GetKey(IsInputMasked(), key); }                \
  static bool GetKeyUp(std::string_view key) { return MaskedInput::GetKeyUp(IsInputMasked(), key); }            \
  static bool GetButton(std::string_view b) { return MaskedInput::GetButton(IsInputMasked(), b); }              \
  static bool GetButtonDown(std::string_view b) { return MaskedInput::GetButtonDown(IsInputMasked(), b); }      \
  static bool GetButtonUp(std::string_view b) { return MaskedInput::GetButtonUp(IsInputMasked(), b); }          \
  static float GetAxis(std::string_view axis) { return MaskedInput::GetAxis(IsInputMasked(), axis); }

}  // namespace game
