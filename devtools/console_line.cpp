/*
 * Provides the parsing, focus, layout and key-query helpers that the developer consoles build on.
 * Submitted text is cut to its command, split into tokens, and then matched and read by IsCommand
 * and IntArgument. The key queries look up the current engine on each call and answer "not
 * pressed" or 0 when there is none or when they are masked.
 */
#include "devtools/console_line.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/ui_input_field.h"
#include "engine/number_text.h"

namespace game {

// The result has at least one token, since an empty line gives one empty token. "add  hp" with two
// blanks gives "add", "" and "hp", which shifts the arguments by one.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (true) {
    size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) {
      tokens.emplace_back(line.substr(start));
      return tokens;
    }
    tokens.emplace_back(line.substr(start, blank - start));
    start = blank + 1;
  }
}

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

bool IsCommand(std::string_view token, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (SameIgnoringCase(token, name)) return true;
  return false;
}

std::optional<int32_t> IntArgument(const std::vector<std::string>& tokens, size_t index) {
  if (index >= tokens.size()) return std::nullopt;
  int32_t value = 0;
  if (!engine::ParseInt(tokens[index], value)) return std::nullopt;
  return value;
}

// "kill\n" gives "kill" and "\n" gives the empty command. Without a line break find returns npos
// and substr takes the whole text.
std::string SubmittedCommand(std::string_view text) {
  if (text.size() < 2) return {};
  return std::string(text.substr(0, text.find('\n')));
}

bool TextFieldHasFocus() {
  engine::Engine* e = engine::Engine::Current();
  auto* field = e ? dynamic_cast<engine::InputField*>(e->ui().selected()) : nullptr;
  return field && field->isFocused() && field->isActiveAndEnabled();
}

void PlaceHelpLabel(engine::Text& label) {
  engine::Engine& e = label.engine();
  engine::RectTransform* rect = label.rectTransform();
  engine::Canvas* canvas = rect ? rect->canvas() : nullptr;
  if (!rect) return;
  const int w = e.screenWidth(), h = e.screenHeight();
  float scale = canvas ? canvas->scaleFactor() : 1.0f;
  // Guards the divisions below against a zero, negative or NaN scale.
  if (!(scale > 0)) scale = 1;
  rect->anchorMin = rect->anchorMax = {0, 1};
  rect->pivot = {0, 1};
  // The anchor is the top-left corner, so a negative y moves down. At 1920 x 1080 and scale 2 the
  // position is (240, -54), the size 960 x 540, and the font 1080 / 80 = 13, then 6.5 + 0.5 = 7.
  rect->anchoredPosition = {static_cast<float>(w / 4) / scale, -static_cast<float>(h / 10) / scale};
  rect->sizeDelta = {static_cast<float>(w) / scale, static_cast<float>(h) / scale};
  label.fontSize = std::max(1, static_cast<int>(static_cast<float>(h / 80) / scale + 0.5f));
  label.alignment = engine::TextAnchor::UpperLeft;
  label.richText = false;
}

namespace {

const engine::Input* LiveInput() {
  engine::Engine* e = engine::Engine::Current();
  return e ? &e->input() : nullptr;
}

}  // namespace

bool MaskedInput::GetKeyDown(bool masked, std::string_view key) {
  const engine::Input* in = LiveInput();
  return !masked && in && in->GetKeyDown(key);
}

bool MaskedInput::GetKey(bool masked, std::string_view key) {
  const engine::Input* in = LiveInput();
  return !masked && in && in->GetKey(key);
}

bool MaskedInput::GetKeyUp(bool masked, std::string_view key) {
  const engine::Input* in = LiveInput();
  return !masked && in && in->GetKeyUp(key);
}

float MaskedInput::GetAxis(bool masked, std::string_view axis) {
  const engine::Input* in = LiveInput();
  if (masked || !in) return 0;
  // Each arrow counts as 0 or 1, so holding both of a pair cancels to 0.
  auto key = [&](const char* name) { return in->GetKey(name) ? 1.0f : 0.0f; };
  if (axis == "Horizontal") return key("right") - key("left");
  if (axis == "Vertical") return key("up") - key("down");
  if (axis == "Mouse ScrollWheel") return in->mouseScrollDelta().y;
  return 0;
}

}  // namespace game
