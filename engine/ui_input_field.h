#pragma once
// A one-line text field. A press on it selects it (UiSystem::SetSelected);
// while selected it takes the frame's typed text (Input::inputString, UTF-8)
// at its caret and the keys "backspace", "delete", "left", "right", "home"
// and "end"; "return" (or "keypad enter") submits: onSubmit, then
// onEndEdit, with the text, and the field is deselected. A press elsewhere
// deselects it (onEndEdit).
//
// - The caret is a position in characters (code points), 0 .. length.
// - characterLimit > 0 caps the length in characters; typed text past it is
//   dropped. Control characters and bytes that are not UTF-8 are dropped.
// - The field shows its text in textComponent, with a "|" at the caret
//   while selected (the text is shown as it stands: markup is not read);
//   placeholder (optional) shows while the text is empty and the field is
//   not selected.
// - SetText replaces the text (cut to the limit) and puts the caret at its
//   end; onValueChanged follows every change of the text.
#include <string>

#include "engine/ui.h"

namespace engine {

class InputField : public Selectable, public PointerHandler {
  ENGINE_CLASS(InputField, Selectable)
 public:
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  int characterLimit = 0;

  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onSubmit;
  UiEvent<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  void SetText(const std::string& value);
  int caretPosition() const { return caret_; }
  void SetCaretPosition(int position);
  // Characters (code points) in the text.
  int length() const;
  bool isFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField();

  unsigned Handles() const override { return kDown; }
  void OnPointerDown(PointerEventData&) override;
  void OnSelect() override;
  void OnDeselect() override;
  void Update() override;

  // The valid characters of a UTF-8 text (control characters and broken
  // sequences dropped).
  static std::string Sanitize(const std::string& utf8);

 private:
  void Insert(const std::string& clean);
  void Refresh();
  size_t ByteAt(int character) const;
  std::string text_;
  int caret_ = 0;
  bool focused_ = false;
};

}  // namespace engine
