/*
 * Plays dialogs line by line in one box that is loaded on first use and then reused. Show fetches
 * the dialog asset, after Load has made the box if there was none, and hands the translated lines
 * to ShowDialog. From there PlayLine runs as a coroutine for each line, and a tap or fast mode
 * calls PlayNext, which starts the next line or closes the box through HideDialog. curIndex,
 * lastSpeakerName and the pause flag carry the state between lines, while broadcasts named after
 * the dialog states tell the rest of the game how far it has come.
 */
#include "run/dialog_manager.h"

#include <stdexcept>

#include "core/app_manager.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/rich_text.h"

namespace game {

ENGINE_DEFINE_CLASS(SpriteLookUp, "SpriteLookUp") {
  c.Field("nameRefer", &SpriteLookUp::nameRefer);
  c.Field("sprite", &SpriteLookUp::sprite);
  c.Field("color", &SpriteLookUp::color);
  c.Field("boxType", &SpriteLookUp::boxType);
}

ENGINE_DEFINE_CLASS(DialogLine, "DialogLine") {
  c.Field("speakerId", &DialogLine::speakerId);
  c.Field("lineRefer", &DialogLine::lineRefer);
}

ENGINE_DEFINE_CLASS(DialogData, "DialogData") {
  c.Field("lines", &DialogData::lines);
  c.Field("speakers", &DialogData::speakers);
}

ENGINE_DEFINE_CLASS(DialogManager, "DialogManager") {
  c.Field("root", &DialogManager::root);
  c.Field("topTrail", &DialogManager::topTrail);
  c.Field("bottomTrail", &DialogManager::bottomTrail);
  c.Field("box", &DialogManager::box);
  c.Field("speakerIcon", &DialogManager::speakerIcon);
  c.Field("speakerName", &DialogManager::speakerName);
  c.Field("dialogLineText", &DialogManager::dialogLineText);
  c.Field("canClickObj", &DialogManager::canClickObj);
  c.Field("nextButton", &DialogManager::nextButton);
  c.Field("showTime", &DialogManager::showTime);
  c.Field("hideTime", &DialogManager::hideTime);
  c.Field("slowTimePerChar", &DialogManager::slowTimePerChar);
  c.Field("fastTimePerChar", &DialogManager::fastTimePerChar);
  // ShowDialog and ToggleSpeed overwrite this value, so a pace set in the data has to go into
  // slowTimePerChar or fastTimePerChar.
  c.Field("timePerChar", &DialogManager::timePerChar);
  c.Field("showEaseCurve", &DialogManager::showEaseCurve);
  c.Field("hideEaseCurve", &DialogManager::hideEaseCurve);
  c.Field("skipButton", &DialogManager::skipButton);
  c.Field("skipText", &DialogManager::skipText);
}

// The returned names are the event keys that PlayLine and HideDialog broadcast under, each with an
// int argument, so listeners must use the same text. A value outside the enum gives "DialogStart".
const char* DialogStateName(DialogState state) {
  switch (state) {
    case DialogState::DialogStart: return "DialogStart";
    case DialogState::BeforeDialog: return "BeforeDialog";
    case DialogState::AfterDialog: return "AfterDialog";
    case DialogState::DialogEnd: return "DialogEnd";
  }
  return "DialogStart";
}

// --- DialogData ---

std::vector<Dialog> DialogData::LoadDialogs() const {
  engine::Localization& loc = engine::Engine::Get().localization();
  std::vector<Dialog> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const DialogLine& line = lines[i];
    // One bad line rejects the whole dialog: the exception leaves no partial list, and Show
    // catches it and logs it. With two speakers the valid ids are 0 and 1. The negative test must
    // precede the cast to size_t.
    if (line.speakerId < 0 || static_cast<size_t>(line.speakerId) >= speakers.size())
      throw std::out_of_range("dialog \"" + name() + "\": line " + std::to_string(i) + " names speaker " +
                              std::to_string(line.speakerId) + " of " + std::to_string(speakers.size()));
    const SpriteLookUp& who = speakers[static_cast<size_t>(line.speakerId)];
    Dialog d;
    d.speaker = loc.GetTranslation(who.nameRefer);
    d.lineText = loc.GetTranslation(line.lineRefer);
    d.sprite = who.sprite;
    d.color = who.color;
    d.boxType = who.boxType;
    out.push_back(std::move(d));
  }
  return out;
}

// --- Static entry points ---

bool DialogManager::IsDialogActive() {
  DialogManager* box = Instance();
  return box && box->isActiveAndEnabled();
}

void DialogManager::Show(const std::string& dialogRefer) {
  if (!Instance()) {
    Load(dialogRefer);
    return;
  }
  const std::string address = kDialogFolder + dialogRefer + ".asset";
  std::shared_ptr<engine::AssetRequest> request = engine::Engine::Get().content().LoadObjectAsync(address);
  request->OnCompleted([address](engine::AsyncOperation& op) {
    auto& loaded = static_cast<engine::AssetRequest&>(op);
    if (loaded.failed()) return;  // logged by the content manager
    auto* data = dynamic_cast<DialogData*>(loaded.asset());
    // Looked up again instead of captured, since the box may have gone while the asset was
    // loading.
    DialogManager* box = Instance();
    if (!data || !box) {
      if (!data) engine::LogError(address + " is not a DialogData: the dialog is not shown");
      return;
    }
    std::vector<Dialog> lines;
    try {
      lines = data->LoadDialogs();
    } catch (const std::out_of_range& ex) {
      engine::LogError(std::string(ex.what()) + ": the dialog is not shown");
      return;
    }
    box->ShowDialog(std::move(lines));
  });
}

void DialogManager::Load(const std::string& dialogRefer) {
  engine::Engine& e = engine::Engine::Get();
  std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(kTemplateAddress);
  request->OnCompleted([dialogRefer](engine::AsyncOperation& op) {
    auto& loaded = static_cast<engine::AssetRequest&>(op);
    if (loaded.failed()) return;
    engine::Engine& e = engine::Engine::Get();
    // A second dialog asked for while the box loaded finds it made.
    if (!Instance()) {
      auto* tmpl = dynamic_cast<engine::GameObject*>(loaded.asset());
      engine::GameObject* copy = tmpl ? e.Instantiate(*tmpl) : nullptr;
      if (!copy || !copy->GetComponent<DialogManager>()) {
        engine::LogError(std::string(kTemplateAddress) + " has no DialogManager: the dialog is not shown");
        if (copy) e.Destroy(copy);
        return;
      }
      // Set here as well as in Awake, so the box is registered even if Awake has not run on the
      // copy. It then stays inactive until ShowDialog, which keeps IsDialogActive false during the
      // remaining loads.
      instance_ = copy->GetComponent<DialogManager>();
      copy->SetActive(false);
    }
    std::shared_ptr<engine::AssetRequest> terms = e.content().LoadObjectAsync(kLocalizationAddress);
    terms->OnCompleted([dialogRefer](engine::AsyncOperation& op2) {
      auto& source = static_cast<engine::AssetRequest&>(op2);
      // Without the dialog terms the lines show their terms; the dialog
      // still plays.
      if (!source.failed())
        if (auto* tmpl = dynamic_cast<engine::GameObject*>(source.asset())) engine::Engine::Get().Instantiate(*tmpl);
      // The box exists by now, so this call takes the other branch of Show and loads the dialog
      // asset itself.
      Show(dialogRefer);
    });
  });
}

// Does not cancel a Show whose assets are still loading; that dialog opens when they arrive.
void DialogManager::Hide() {
  if (DialogManager* box = Instance()) box->HideDialog();
}

// --- The box ---

void DialogManager::Awake() { instance_ = this; }

engine::Transform* DialogManager::RootTransform() const {
  engine::RectTransform* r = root.get();
  return r ? &r->transform() : nullptr;
}

bool DialogManager::IsBoxVisible() const {
  engine::Transform* t = RootTransform();
  // The length of a uniform scale s is about 1.73 * s, so the box counts as visible above roughly
  // 0.29: a scale of 0.2 gives 0.35 and is treated as hidden.
  return t && t->localScale().magnitude() > 0.5f;
}

engine::Vector2 DialogManager::canvasSize() const {
  auto* rt = gameObject().GetComponent<engine::RectTransform>();
  return rt ? rt->size() : engine::Vector2{0, 0};
}

// Only sets a flag, which PlayLine looks at before it opens a line and after it has typed one. The
// flag does not interrupt a line that is being typed.
void DialogManager::isPaused(bool value) {
  if (AppManager::DevelopMode())
    if (engine::Button* skip = skipButton.get()) skip->gameObject().SetActive(!value);
  _isPaused = value;
}

void DialogManager::ShowDialog(std::vector<Dialog> lines) {
  // A close still running from the previous dialog must end here, or it would shrink and
  // deactivate the box during the new one.
  closeTween_.Kill();
  dialogs = std::move(lines);
  curIndex = 0;
  // At scale 0 the box counts as hidden, so the first line's HideBox has nothing to animate. The
  // object must be active before the coroutine is started on it.
  if (engine::Transform* t = RootTransform()) t->SetLocalScale({0, 0, 0});
  gameObject().SetActive(true);
  if (!dialogs.empty())
    StartCoroutine(PlayLine(0));
  else
    HideDialog();
  if (engine::Button* next = nextButton.get()) {
    // The box is reused, so without this each dialog would add another listener and one tap would
    // advance several lines.
    next->onClick.RemoveAllListeners();
    engine::Ref<DialogManager> self(this);
    next->onClick.AddListener([self] {
      if (DialogManager* box = self.get()) box->PlayNext();
    });
  }
  isPaused(false);
  fastMode = false;
  // With no last speaker, a named first speaker counts as new and the box opens, even if the same
  // one ended the previous dialog.
  lastSpeakerName.clear();
  languageTimePerChar_ =
      engine::Localization::SystemLanguage().find("Chinese") != std::string::npos ? slowTimePerChar : fastTimePerChar;
  timePerChar = languageTimePerChar_;
  engine::Localization& loc = engine().localization();
  if (engine::Button* skip = skipButton.get()) skip->gameObject().SetActive(false);
  if (engine::Text* label = skipText.get()) label->text = loc.GetTranslation("NormalSpeed");
  if (AppManager::DevelopMode())
    if (engine::Button* skip = skipButton.get()) {
      skip->gameObject().SetActive(true);
      skip->onClick.RemoveAllListeners();
      engine::Ref<DialogManager> self(this);
      skip->onClick.AddListener([self] {
        if (DialogManager* box = self.get()) box->ToggleSpeed();
      });
    }
}

void DialogManager::ToggleSpeed() {
  engine::Localization& loc = engine().localization();
  if (fastMode) {
    fastMode = false;
    timePerChar = languageTimePerChar_;
    if (engine::Text* label = skipText.get()) label->text = loc.GetTranslation("NormalSpeed");
    return;
  }
  fastMode = true;
  timePerChar = kFastModeTimePerChar;
  if (engine::Text* label = skipText.get()) label->text = loc.GetTranslation("FastSpeed");
  // An enabled next button means a finished line is waiting for a tap, so fast mode moves on at
  // once. During typing the button is disabled and PlayLine advances by itself at the line's end.
  if (engine::Button* next = nextButton.get())
    if (next->enabled()) PlayNext();
}

// Shrinks the box to nothing over hideTime when it shows.
engine::Routine DialogManager::HideBox() {
  engine::Transform* t = RootTransform();
  if (!t) co_return;
  if (IsBoxVisible()) {
    boxTween_.Kill();
    boxTween_ = engine::tweens::Scale(*t, 0.f, hideTime).SetEase(hideEaseCurve).SetLink(*this);
    // Waits on the tween's state, so the wait also ends when something else kills the tween. The
    // root is fetched again afterwards because it may have gone in the meantime.
    co_await engine::WaitUntil{[this] { return !boxTween_.IsPlaying(); }};
  }
  if (engine::Transform* still = RootTransform()) still->SetLocalScale({0, 0, 0});
}

engine::Routine DialogManager::PlayLine(int32_t index) {
  if (index < 0 || index >= TotalLineCount()) co_return;
  // A copy, because the coroutine runs over many frames and ShowDialog may replace the list
  // meanwhile.
  const Dialog dialog = dialogs[static_cast<size_t>(index)];
  auto setNext = [this](bool active, bool enable) {
    if (engine::Button* next = nextButton.get()) {
      if (active) next->gameObject().SetActive(true);
      next->SetEnabled(enable);
    }
  };
  if (engine::Button* next = nextButton.get()) next->SetEnabled(false);
  // The box closes only when the speaker changes; further lines of the same speaker are typed into
  // the open box.
  if (lastSpeakerName != dialog.speaker) co_await HideBox();

  if (engine::GameObject* marker = canClickObj.get()) marker->SetActive(false);
  // Sent before the one-frame wait, so a listener can answer with isPaused(true) and have the
  // checks below hold this line back.
  engine().events().Broadcast<int>(DialogStateName(DialogState::BeforeDialog), curIndex);
  if (engine::Button* next = nextButton.get()) next->gameObject().SetActive(false);
  co_await engine::NextFrame{};

  bool wasPaused = false;
  // With the same speaker the box is still open from the last line, so it is closed for the pause,
  // and wasPaused makes it open again below. For a new speaker it was already closed above.
  if (_isPaused && lastSpeakerName == dialog.speaker) {
    co_await HideBox();
    wasPaused = true;
  }
  while (_isPaused) co_await engine::NextFrame{};
  if (engine::Button* next = nextButton.get()) next->gameObject().SetActive(true);

  // Placement.
  const float canvasHeight = canvasSize().y;
  if (dialog.boxType != DialogBoxType::FullPage) {
    const bool top = dialog.boxType == DialogBoxType::SimpleEnemyTalk;
    if (engine::Image* trail = topTrail.get()) trail->gameObject().SetActive(top);
    if (engine::Image* trail = bottomTrail.get()) trail->gameObject().SetActive(!top);
    if (engine::Image* icon = speakerIcon.get()) {
      icon->gameObject().SetActive(true);
      icon->sprite = dialog.sprite;
    }
    if (engine::RectTransform* r = root.get()) {
      r->pivot = {0.5f, top ? 1.f : 0.f};
      // Viewport heights run from 0 to 1 and the offset is counted from 0.5: on a canvas 1000
      // high, 0.8 gives 300 and 0.25 gives -250. The pivot makes a top box hang down from that
      // point and a bottom box stand on it.
      r->anchoredPosition = {0, canvasHeight * ((top ? topTrailViewportPos : botTrailViewportPos) - 0.5f)};
    }
  }
  // Must follow the placement, which switches the icon on for every box type but FullPage.
  if (dialog.sprite.empty())
    if (engine::Image* icon = speakerIcon.get()) icon->gameObject().SetActive(false);
  if (engine::Text* label = speakerName.get()) label->text = dialog.speaker;
  for (engine::Image* tinted : {topTrail.get(), bottomTrail.get(), box.get()})
    if (tinted) tinted->color = dialog.color;
  // Cleared before the box opens, so the previous line does not show while it grows.
  if (engine::Text* label = dialogLineText.get()) label->text.clear();

  if (lastSpeakerName != dialog.speaker || wasPaused)
    if (engine::Transform* t = RootTransform()) {
      boxTween_.Kill();
      boxTween_ = engine::tweens::Scale(*t, 1.f, showTime).SetEase(showEaseCurve).SetLink(*this);
      co_await engine::WaitUntil{[this] { return !boxTween_.IsPlaying(); }};
    }

  // Typing, in scaled time.
  float timer = 0;
  const int length = engine::RichTextVisibleLength(dialog.lineText);
  for (int i = 0; i < length; ++i) {
    // The timer runs on from character to character, so a long frame shows several at once. At 0.1
    // per character, a text of three has its steps at 0, 0.1 and 0.2, and the full text follows
    // directly after the last. timePerChar is read anew each time, so ToggleSpeed acts in the
    // middle of a line.
    while (timer < timePerChar * static_cast<float>(i)) {
      timer += engine().time().deltaTime;
      co_await engine::NextFrame{};
    }
    if (engine::Text* label = dialogLineText.get()) label->text = engine::RichTextPrefix(dialog.lineText, i);
  }
  if (engine::Text* label = dialogLineText.get()) label->text = dialog.lineText;

  // As before the line, the broadcast and the frame after it give listeners time to pause before
  // the dialog goes on.
  engine().events().Broadcast<int>(DialogStateName(DialogState::AfterDialog), curIndex);
  if (engine::Button* next = nextButton.get()) next->gameObject().SetActive(false);
  co_await engine::NextFrame{};
  while (_isPaused) co_await engine::NextFrame{};
  if (fastMode) PlayNext();

  lastSpeakerName = dialog.speaker;
  setNext(true, true);
  if (engine::GameObject* marker = canClickObj.get()) marker->SetActive(true);
}

void DialogManager::PlayNext() {
  curIndex += 1;
  if (curIndex < TotalLineCount())
    StartCoroutine(PlayLine(curIndex));
  else
    HideDialog();
}

void DialogManager::HideDialog() {
  // Taps while the box closes change nothing: it closes once and says so once.
  if (closeTween_.IsPlaying()) return;
  if (engine::Button* next = nextButton.get()) next->SetEnabled(false);
  engine::LogDebug("HideDialog");
  engine::Ref<DialogManager> self(this);
  auto closed = [self] {
    DialogManager* box = self.get();
    if (!box) return;
    // Deactivated before the broadcast, so listeners to DialogEnd already find IsDialogActive
    // false. The -1 stands in place of a line index.
    box->gameObject().SetActive(false);
    box->engine().events().Broadcast<int>(DialogStateName(DialogState::DialogEnd), -1);
  };
  // The opening tween drives the same scale and would work against the closing one.
  boxTween_.Kill();
  closeTween_.Kill();
  engine::Transform* t = RootTransform();
  if (!t) {
    // Without a root there is nothing to shrink, but the dialog still ends after hideTime, so
    // DialogEnd is sent in this case too.
    closeTween_ = engine::tweens::DelayedCall(hideTime, closed).SetLink(*this);
    return;
  }
  closeTween_ = engine::tweens::Scale(*t, 0.f, hideTime).SetEase(hideEaseCurve).OnComplete(closed).SetLink(*this);
}

}  // namespace game
