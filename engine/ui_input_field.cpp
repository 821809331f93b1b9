/*
 * Edits a UTF-8 string stored as bytes while counting the limit and the caret in code points. Text
 * enters through SetText or, while focused, through Update, and both pass it through Sanitize
 * first. The rest of the code relies on that: it takes any byte that is not a continuation byte as
 * the start of a character. A change updates text_ and caret_, then calls Refresh, then raises
 * onValueChanged, so a listener finds the field already up to date.
 */
#include "engine/ui_input_field.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/input.h"

namespace engine {

ENGINE_DEFINE_CLASS(InputField, "InputField") {
  c.Field("textComponent", &InputField::textComponent);
  c.Field("placeholder", &InputField::placeholder);
  c.Field("characterLimit", &InputField::characterLimit);
}

namespace {

// Length in bytes of the UTF-8 sequence at s[i], 0 when it is not a valid
// one (overlong forms, surrogates and values past U+10FFFF included).
size_t SequenceAt(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // Bytes 0x80..0xC1 cannot lead: they are continuation bytes, or C0 and C1, which begin only
  // overlong forms.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  // The size test must come before the loop, which would otherwise read past a sequence cut off at
  // the end.
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // The second byte settles the edge cases: E0 A0 80 is U+0800, the first value needing three
  // bytes, and ED A0 80 would be the surrogate U+D800.
  if (n == 3 && c == 0xE0 && b(i + 1) < 0xA0) return 0;
  if (n == 3 && c == 0xED && b(i + 1) >= 0xA0) return 0;
  if (n == 4 && c == 0xF0 && b(i + 1) < 0x90) return 0;
  if (n == 4 && c == 0xF4 && b(i + 1) >= 0x90) return 0;
  return n;
}

int CountCharacters(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string InputField::Sanitize(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = SequenceAt(utf8, i);
    // Only the one bad byte is skipped, so in C3 41 the C3 goes and the "A" stays.
    if (n == 0) {
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool control = n == 1 && (c < 0x20 || c == 0x7F);
    // C1 controls U+0080..U+009F.
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) control = true;
    if (!control) out.append(utf8, i, n);
    i += n;
  }
  return out;
}

int InputField::length() const { return CountCharacters(text_); }

// Gives the byte where a character starts, or the text's size when character equals length(). In
// "aé" (61 C3 A9), ByteAt(1) is 1 and ByteAt(2) is 3.
size_t InputField::ByteAt(int character) const {
  int seen = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) continue;
    if (seen == character) return i;
    ++seen;
  }
  return text_.size();
}

void InputField::SetText(const std::string& value) {
  std::string clean = Sanitize(value);
  if (characterLimit > 0 && CountCharacters(clean) > characterLimit) {
    std::string cut;
    int n = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
      // n advances on start bytes only, so the cut falls between characters: with a limit of 2,
      // "aéb" keeps both bytes of "é" and stops at "b".
      if ((static_cast<unsigned char>(clean[i]) & 0xC0) != 0x80 && n++ == characterLimit) break;
      cut += clean[i];
    }
    clean = cut;
  }
  // Compared before the assignment; setting an equal text still moves the caret but raises no
  // event.
  bool changed = clean != text_;
  text_ = clean;
  caret_ = length();
  Refresh();
  if (changed) onValueChanged.Invoke(text_);
}

void InputField::SetCaretPosition(int position) {
  caret_ = std::clamp(position, 0, length());
  Refresh();
}

// Expects text already passed through Sanitize.
void InputField::Insert(const std::string& clean) {
  if (clean.empty()) return;
  std::string add;
  int room = characterLimit > 0 ? characterLimit - length() : 1 << 30;
  int added = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    bool start = (static_cast<unsigned char>(clean[i]) & 0xC0) != 0x80;
    if (start && added == room) break;
    if (start) ++added;
    add += clean[i];
  }
  if (add.empty()) return;
  text_.insert(ByteAt(caret_), add);
  caret_ += added;
  Refresh();
  onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  engine().ui().SetSelected(this);
}

void InputField::DeactivateInputField() {
  if (engine().ui().selected() == this) engine().ui().SetSelected(nullptr);
}

void InputField::OnPointerDown(PointerEventData&) { ActivateInputField(); }

void InputField::OnSelect() {
  focused_ = true;
  caret_ = length();
  Refresh();
}

void InputField::OnDeselect() {
  // Update can call this too, so the guard keeps onEndEdit to one call per focus.
  if (!focused_) return;
  focused_ = false;
  Refresh();
  onEndEdit.Invoke(text_);
}

void InputField::Update() {
  if (!focused_) return;
  if (engine().ui().selected() != this) {  // deselected without being told (destroyed selection, say)
    OnDeselect();
    return;
  }
  Input& in = engine().input();
  // Typed text goes in before the keys are read, so a backspace in the same frame removes the
  // character just typed.
  Insert(Sanitize(in.inputString()));
  if (in.GetKeyDown("backspace") && caret_ > 0) {
    // The difference of the two offsets is the character's width in bytes, 2 for "é".
    size_t from = ByteAt(caret_ - 1), to = ByteAt(caret_);
    text_.erase(from, to - from);
    --caret_;
    Refresh();
    onValueChanged.Invoke(text_);
  }
  if (in.GetKeyDown("delete") && caret_ < length()) {
    size_t from = ByteAt(caret_), to = ByteAt(caret_ + 1);
    text_.erase(from, to - from);
    Refresh();
    onValueChanged.Invoke(text_);
  }
  if (in.GetKeyDown("left")) SetCaretPosition(caret_ - 1);
  if (in.GetKeyDown("right")) SetCaretPosition(caret_ + 1);
  if (in.GetKeyDown("home")) SetCaretPosition(0);
  if (in.GetKeyDown("end")) SetCaretPosition(length());
  if (in.GetKeyDown("return") || in.GetKeyDown("keypad enter")) {
    // A copy, so that a listener calling SetText does not alter the string being passed to the
    // others.
    std::string submitted = text_;
    onSubmit.Invoke(submitted);
    DeactivateInputField();
  }
}

void InputField::Refresh() {
  if (Text* t = textComponent.get()) {
    std::string shown = text_;
    // The mark goes into the copy only; text_ and length() do not include it.
    if (focused_) shown.insert(ByteAt(caret_), "|");
    t->text = shown;
    t->richText = false;
  }
  if (Graphic* p = placeholder.get()) p->gameObject().SetActive(text_.empty() && !focused_);
}

}  // namespace engine
