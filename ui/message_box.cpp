/*
 * Keeps message boxes in two lists per engine, showed and hidden, and moves each box between them
 * instead of building a new one every time. Show takes a hidden box or calls Create, and both go
 * through Init, which fills the texts and enters the box in showed. A button press reaches
 * HandleEvent, which closes the box before it runs the callback. The _visible flag ties this
 * together: it stops a second press and is what Wait polls.
 */
#include "ui/message_box.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"

namespace game {

namespace {

// The boxes and the template of one engine.
struct MessageBoxes {
  engine::Ref<engine::GameObject> boxTemplate;
  bool holdsTemplate = false;  // one counted use of kTemplateAddress
  std::vector<std::shared_ptr<MessageBox>> showed;
  std::vector<std::shared_ptr<MessageBox>> hidden;
};

MessageBoxes& State() { return engine::Engine::Get().Service<MessageBoxes>(); }

// holdsTemplate is tracked apart from boxTemplate because a use can be held while the reference is
// empty, as when the loaded asset is not a game object. Clearing the flag makes a second call do
// nothing.
void ReleaseTemplate(MessageBoxes& s) {
  s.boxTemplate = nullptr;
  if (s.holdsTemplate) {
    s.holdsTemplate = false;
    engine::Engine::Get().content().Release(MessageBox::kTemplateAddress);
  }
}

engine::GameObject* AddPart(engine::Engine& e, engine::GameObject& parent, const char* name, bool text) {
  engine::GameObject* go = e.CreateGameObject(name, &parent.transform());
  go->AddComponent<engine::RectTransform>();
  if (text) go->AddComponent<engine::Text>();
  return go;
}

// A box of the same parts as the template, for when there is none.
engine::GameObject* MakePlainBox(engine::Engine& e) {
  engine::GameObject* root = e.CreateGameObject("MessageBox");
  root->AddComponent<engine::Canvas>()->sortingOrder = 1000;
  AddPart(e, *root, "Title", true);
  // Names and nesting have to match the paths Create looks up, here "Content/Text"; a renamed part
  // would simply not be found.
  AddPart(e, *AddPart(e, *root, "Content", false), "Text", true);
  engine::GameObject* buttons = AddPart(e, *root, "Buttons", false);
  for (const char* name : {"Ok", "No"}) {
    engine::GameObject* b = AddPart(e, *buttons, name, false);
    b->AddComponent<engine::Image>();
    b->AddComponent<engine::Button>();
    AddPart(e, *b, "Text", true);
  }
  return root;
}

std::string TextOf(const engine::Ref<engine::Text>& label) { return label ? label->text : std::string(); }

}  // namespace

engine::Routine MessageBox::Load() {
  engine::Engine& e = engine::Engine::Get();
  auto request = e.content().LoadObjectAsync(kTemplateAddress);
  co_await request;
  MessageBoxes& s = State();
  // Gives back the use held by an earlier Load, so at most one is held. It comes before the
  // failure check, so a failed reload also leaves no template.
  ReleaseTemplate(s);
  if (request->failed()) co_return;  // logged by the content manager
  auto* loaded = dynamic_cast<engine::GameObject*>(request->asset());
  // Set before the type is checked, so that ReleaseTemplate below also returns the use of an asset
  // of the wrong type.
  s.holdsTemplate = true;
  if (!loaded) {
    engine::LogError(std::string(kTemplateAddress) + " is not a template; message boxes are plain");
    ReleaseTemplate(s);
    co_return;
  }
  s.boxTemplate = loaded;
}

bool MessageBox::HasTemplate() { return static_cast<bool>(State().boxTemplate); }

std::shared_ptr<MessageBox> MessageBox::Show(const std::string& title, const std::string& content,
                                             Completed completed, const std::string& ok, const std::string& no) {
  MessageBoxes& s = State();
  // A hidden box whose object is gone (destroyed from outside) is no use.
  std::erase_if(s.hidden, [](const std::shared_ptr<MessageBox>& b) { return !b->gameObject(); });
  if (s.hidden.empty()) return Create(title, content, std::move(completed), ok, no);
  // A copy of the pointer, not a reference into the list: it stays valid when the entry is erased
  // below.
  std::shared_ptr<MessageBox> box = s.hidden.front();
  box->completed = std::move(completed);
  // The texts are filled in while the object is still inactive, so the old ones do not appear.
  box->Init(title, content, ok, no);
  box->gameObject()->SetActive(true);
  std::erase(s.hidden, box);
  return box;
}

std::shared_ptr<MessageBox> MessageBox::Create(const std::string& title, const std::string& content,
                                               Completed completed, const std::string& ok, const std::string& no) {
  engine::Engine& e = engine::Engine::Get();
  MessageBoxes& s = State();
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<MessageBox> box(new MessageBox());
  box->_visible = true;
  engine::GameObject* go = nullptr;
  if (s.boxTemplate) {
    go = e.Instantiate(*s.boxTemplate);
  } else {
    engine::LogError("message box \"" + title + "\" shown before its template was loaded: \"" + content + "\"");
    go = MakePlainBox(e);
  }
  go->SetName(title);
  e.DontDestroyOnLoad(go);
  box->gameObject_ = go;
  box->_title = box->GetComponent<engine::Text>("Title");
  box->_content = box->GetComponent<engine::Text>("Content/Text");
  box->_textOk = box->GetComponent<engine::Text>("Buttons/Ok/Text");
  box->_textNo = box->GetComponent<engine::Text>("Buttons/No/Text");
  // The button listeners hold the box weakly, so they do not keep it alive; the lists and the
  // callers do. They are added only here, once per object, and a reused box keeps them while Show
  // swaps completed.
  std::weak_ptr<MessageBox> weak = box;
  if (auto* b = box->GetComponent<engine::Button>("Buttons/Ok"))
    b->onClick.AddListener([weak] {
      if (auto self = weak.lock()) self->OnClickOk();
    });
  else
    engine::LogError("message box \"" + title + "\": the template has no button at Buttons/Ok");
  if (auto* b = box->GetComponent<engine::Button>("Buttons/No"))
    b->onClick.AddListener([weak] {
      if (auto self = weak.lock()) self->OnClickNo();
    });
  else
    engine::LogError("message box \"" + title + "\": the template has no button at Buttons/No");
  box->completed = std::move(completed);
  box->Init(title, content, ok, no);
  return box;
}

void MessageBox::Init(const std::string& title, const std::string& content, const std::string& ok,
                      const std::string& no) {
  if (_title) _title->text = title;
  if (_content) _content->text = content;
  if (_textOk) _textOk->text = ok;
  if (_textNo) _textNo->text = no;
  // Appends without looking for an existing entry, so Init is to be called once per showing.
  // shared_from_this also needs the box to be owned by a shared_ptr already, which is why Create
  // calls it last.
  State().showed.push_back(shared_from_this());
  _visible = true;
}

void MessageBox::Hide() {
  // Leaves the lists alone; Close and CloseAll do the moving. The flag is cleared even when the
  // object is already gone, so a waiting routine still resumes.
  if (engine::GameObject* go = gameObject()) go->SetActive(false);
  _visible = false;
}

void MessageBox::Close() {
  auto self = shared_from_this();  // the lists may hold the last reference
  Hide();
  MessageBoxes& s = State();
  s.hidden.push_back(self);
  std::erase(s.showed, self);
}

void MessageBox::HandleEvent(bool isOk) {
  if (!_visible) return;  // a second press in the same frame
  // Keeps the box alive to the end of this call, even if the callback runs Dispose and empties
  // both lists.
  auto self = shared_from_this();
  Close();
  // Taken out before the call: a callback that shows the next box at once
  // may be handed this same box, and its new callback must stay.
  Completed call = std::move(completed);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  completed = nullptr;
  if (call) call(isOk);
}

void MessageBox::CloseAll() {
  MessageBoxes& s = State();
  // The loop runs over a list taken out of the state, so showed is already empty while the boxes
  // are being hidden.
  auto shown = std::move(s.showed);
  s.showed.clear();
  for (auto& box : shown) {
    box->Hide();
    s.hidden.push_back(box);
  }
}

void MessageBox::Destroy() {
  _content = _textNo = _textOk = _title = nullptr;
  // At the end of the frame: a button of this box may be calling back now.
  if (engine::GameObject* go = gameObject()) engine::Engine::Get().Destroy(go);
  gameObject_ = nullptr;
  _visible = false;
}

void MessageBox::Dispose() {
  MessageBoxes& s = State();
  ReleaseTemplate(s);
  // Both lists are emptied before any box is destroyed, because Destroy does not remove a box from
  // them. The local copies keep the boxes alive until the loops are done.
  auto hidden = std::move(s.hidden);
  auto shown = std::move(s.showed);
  s.hidden.clear();
  s.showed.clear();
  for (auto& box : hidden) box->Destroy();
  for (auto& box : shown) box->Destroy();
}

const std::vector<std::shared_ptr<MessageBox>>& MessageBox::Showed() { return State().showed; }
const std::vector<std::shared_ptr<MessageBox>>& MessageBox::Hidden() { return State().hidden; }

engine::WaitUntil MessageBox::Wait() const {
  // A weak reference, so that waiting does not prolong the life of the box; once it is gone the
  // condition counts as met.
  std::weak_ptr<const MessageBox> weak = weak_from_this();
  return engine::WaitUntil{[weak] {
    auto box = weak.lock();
    return !box || !box->_visible;
  }};
}

std::string MessageBox::titleText() const { return TextOf(_title); }
std::string MessageBox::contentText() const { return TextOf(_content); }
std::string MessageBox::okText() const { return TextOf(_textOk); }
std::string MessageBox::noText() const { return TextOf(_textNo); }

}  // namespace game
