#pragma once
// The modal box of the application's start-up: a title, a text and two
// buttons, with a callback that learns which one was pressed.
//
// A box is a plain object wrapping a copy of the box template (Load keeps the
// template; its copies survive scene changes). Closed boxes wait in a list for
// reuse, so the next Show takes the one closed first. A resumable routine can
// wait on a box: co_await box->Wait() resumes once the box is closed.
//
// The template's parts are found by path below its root: "Title",
// "Content/Text", "Buttons/Ok/Text", "Buttons/No/Text" (texts) and
// "Buttons/Ok", "Buttons/No" (buttons).
//
// The lists and the template belong to the current engine.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace game {

class MessageBox : public std::enable_shared_from_this<MessageBox> {
 public:
  using Completed = std::function<void(bool isOk)>;
  static constexpr const char* kTemplateAddress = "Assets/Prefabs/Misc/MessageBox.prefab";

  // Loads the box template and keeps it for every later box; the caller
  // waits for its end (co_await MessageBox::Load()). A template that does not
  // load is logged and leaves none.
  static engine::Routine Load();
  static bool HasTemplate();
  // Shows a box and returns it: the first hidden box again, or a new copy of
  // the template. The first button closes it and calls completed(true), the
  // second completed(false); the callback runs once and is then dropped.
  // Without a template (Load not run, or it failed) the box is a plain one
  // built here, and the missing template is logged.
  static std::shared_ptr<MessageBox> Show(const std::string& title, const std::string& content,
                                          Completed completed, const std::string& ok, const std::string& no);
  // Hides every shown box without calling back.
  static void CloseAll();
  // Forgets the template and destroys every box, hidden or shown.
  static void Dispose();
  // The boxes now shown, in the order shown; the hidden ones, in the order closed.
  static const std::vector<std::shared_ptr<MessageBox>>& Showed();
  static const std::vector<std::shared_ptr<MessageBox>>& Hidden();

  void Init(const std::string& title, const std::string& content, const std::string& ok, const std::string& no);
  // Hides the box and puts it on the hidden list.
  void Close();
  // Deactivates its object.
  void Hide();
  // Destroys its object (at the end of the frame) and forgets its parts.
  void Destroy();
  void OnClickOk() { HandleEvent(true); }
  void OnClickNo() { HandleEvent(false); }
  void HandleEvent(bool isOk);

  // The component of type T on the object at path below the box's root.
  template <class T>
  T* GetComponent(std::string_view path) const {
    engine::GameObject* go = gameObject();
    engine::Transform* t = go ? go->transform().Find(path) : nullptr;
    return t ? t->gameObject().GetComponent<T>() : nullptr;
  }

  // True from construction until the box is hidden.
  bool visible() const { return _visible; }
  // What a routine awaits: resumed in the first routine step that finds the
  // box closed (or gone).
  engine::WaitUntil Wait() const;
  engine::GameObject* gameObject() const { return gameObject_.get(); }
  std::string titleText() const;
  std::string contentText() const;
  std::string okText() const;
  std::string noText() const;

  Completed completed;

 private:
  MessageBox() = default;
  static std::shared_ptr<MessageBox> Create(const std::string& title, const std::string& content,
                                            Completed completed, const std::string& ok, const std::string& no);

  engine::Ref<engine::Text> _content, _textNo, _textOk, _title;
  bool _visible = true;
  engine::Ref<engine::GameObject> gameObject_;
};

}  // namespace game
