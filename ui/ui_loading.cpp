/*
 * Keeps a single loading screen for the whole application and shows it with a new tip each time.
 * The first Show starts the load and returns; when the template arrives, the completion handler
 * stores the copy in Instance and calls Show again, which sets the tip and activates it. Hide
 * starts the closing animation and leaves the deactivation to DelayClose.
 */
#include "ui/ui_loading.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"

namespace game {

ENGINE_DEFINE_CLASS(UILoading, "UILoading") {
  c.Field("animator", &UILoading::animator);
  c.Field("tipText", &UILoading::tipText);
  c.Field("languageSource", &UILoading::languageSource);
  c.Field("closeDelay", &UILoading::closeDelay);
}

namespace {

// Whether the template is being loaded, per engine.
struct LoadingScreenState {
  bool loading = false;
};

}  // namespace

void UILoading::Show() {
  UILoading* screen = Instance.get();
  if (!screen) {
    Load();
    return;
  }
  // A repeated Show must not run Setup again, which would change the tip on screen and skip one in
  // the rotation.
  if (screen->IsShown()) return;
  screen->Setup();
  screen->gameObject().SetActive(true);
}

void UILoading::Load() {
  engine::Engine& e = engine::Engine::Get();
  LoadingScreenState& state = e.Service<LoadingScreenState>();
  if (state.loading) return;
  // Set before the completion handler is attached, because that handler clears it.
  state.loading = true;
  auto request = e.content().LoadObjectAsync(kTemplateAddress);
  request->OnCompleted([](engine::AsyncOperation& op) {
    auto* request = static_cast<engine::AssetRequest*>(&op);
    engine::Engine& e = engine::Engine::Get();
    e.Service<LoadingScreenState>().loading = false;
    if (request->failed()) return;  // logged by the content manager; the next Show tries again
    auto* loaded = dynamic_cast<engine::GameObject*>(request->asset());
    UILoading* screen = nullptr;
    engine::GameObject* copy = nullptr;
    if (loaded) {
      copy = e.Instantiate(*loaded);
      screen = copy->GetComponent<UILoading>();
    }
    if (!screen) {
      engine::LogError(std::string(kTemplateAddress) + " is not a template with a UILoading on its root");
      if (copy) e.Destroy(copy);
      // Gives the unusable template back, as no screen will need it.
      e.content().Release(request->address());
      return;
    }
    // The template stays loaded: the screen lives as long as the application.
    Instance = screen;
    e.DontDestroyOnLoad(copy);
    // Show returns early for a screen that is already shown, so the fresh copy is hidden first to
    // make it go through Setup.
    copy->SetActive(false);
    Show();
  });
}

void UILoading::Setup() {
  engine::Preferences& prefs = engine().preferences();
  if (!prefs.HasKey(kTipIndexKey)) prefs.SetInt(kTipIndexKey, 0);
  int index = prefs.GetInt(kTipIndexKey, 0);
  int count = languageSource ? languageSource->TermCount() : 0;
  // The stored index is the next tip to show. With 3 terms the tips run 0, 1, 2; then the stored 3
  // is out of range and wraps to 0. Without a language source the count is 0, so tip 0 is used
  // each time.
  if (index >= count || index < 0) index = 0;
  if (tipText) tipText->text = engine().localization().GetTranslation("Tips_" + engine::FormatInt(index));
  prefs.SetInt(kTipIndexKey, index + 1);
}

void UILoading::Hide() {
  UILoading* screen = Instance.get();
  if (!screen || !screen->IsShown()) return;
  if (screen->animator) screen->animator->SetTrigger("Hide");
  screen->StartCoroutine(screen->DelayClose(screen->closeDelay));
}

// Counts unscaled time, so the screen closes even while the game is paused. A delay of 0.25 s at
// 0.1 s per frame closes after the third frame; 0 or less closes at once.
engine::Routine UILoading::DelayClose(float delay) {
  float timer = delay;
  while (timer > 0) {
    co_await engine::NextFrame();
    timer -= engine().time().unscaledDeltaTime;
  }
  gameObject().SetActive(false);
}

}  // namespace game
