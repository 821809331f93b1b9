/*
 * Runs the menu shell, its swipe pages and its window stack. MetaGameUI::Load creates the shell;
 * Init must follow before pages or windows are used, because it fills uiGroupSettings and
 * PageWidth. Pages and windows find their templates through the shell's FindGroup and load them in
 * coroutines. A horizontal drag travels from UIPage to the shell, which moves the strip, picks the
 * landing page with SwipeTargetPage and hands it to ToPage. ToPage is also what settles the strip
 * after a swipe that changes nothing.
 */
#include "ui/menu/meta_game_ui.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/app_manager.h"
#include "core/table_asset.h"
#include "devtools/meta_input_manager.h"
#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "meta/meta_ui_res.h"
#include "meta/screens/ui_top_bar.h"
#include "ui/log_panel.h"
#include "ui/menu/page_swipe.h"
#include "ui/menu/rect_tweens.h"
#include "ui/menu/ui_menu.h"

namespace game {

ENGINE_DEFINE_CLASS(UIPage, "UIPage") {}
ENGINE_DEFINE_CLASS(UIWindow, "UIWindow") {}
ENGINE_DEFINE_CLASS(MetaGameUI, "MetaGameUI") {
  c.Field("res", &MetaGameUI::res);
  c.Field("pageParent", &MetaGameUI::pageParent);
  c.Field("canvasGroup", &MetaGameUI::canvasGroup);
  c.Field("spaceMulti", &MetaGameUI::spaceMulti);
  c.Field("pages", &MetaGameUI::pages);
  c.Field("menu", &MetaGameUI::menu);
  c.Field("window", &MetaGameUI::window);
  c.Field("topBar", &MetaGameUI::topBar);
  c.Field("pageChangePercent", &MetaGameUI::pageChangePercent);
  c.Field("deltaChangePercent", &MetaGameUI::deltaChangePercent);
  c.Field("easeTime", &MetaGameUI::easeTime);
  c.Field("redDotObj", &MetaGameUI::redDotObj);
  c.Field("canvas", &MetaGameUI::canvas);
  c.Field("root", &MetaGameUI::root);
}

namespace {

// Loads the first template at address and makes a copy under parent; null
// (logged) when it does not load.
engine::GameObject* CopyOf(const std::shared_ptr<engine::AssetRequest>& request, const std::string& address,
                           engine::Transform* parent) {
  auto* prefab = dynamic_cast<engine::GameObject*>(request->asset());
  // An asset of another type can arrive without an error, so the cast is tested as well and the
  // message has its own wording for that case.
  if (request->failed() || !prefab) {
    engine::LogError("the menu template \"" + address + "\" does not load: " +
                     (request->error().empty() ? "it is no template" : request->error()));
    return nullptr;
  }
  return engine::Engine::Get().Instantiate(*prefab, parent);
}

std::string SizeText(engine::Vector2 v) {
  return "(" + engine::FormatFloat(v.x) + ", " + engine::FormatFloat(v.y) + ")";
}

}  // namespace

// --- UIPage ---

MetaGameUI* UIPage::Owner() const { return MetaGameUI::Instance(); }

// Contents that are destroyed or have no script are skipped, so this list can be shorter than
// contents(). The pointers are borrowed and should not be kept.
std::vector<IUIContent*> UIPage::contentList() const {
  std::vector<IUIContent*> out;
  for (auto& c : contents_)
    if (UIContent* content = c.get(); content && content->contentScript) out.push_back(content->contentScript.get());
  return out;
}

void UIPage::SetContentActive(bool active) {
  if (engine::RectTransform* c = content.get()) c->gameObject().SetActive(active);
}

// contentName matters only on the first entry, when it picks the group to load; later entries just
// pass objects on to the contents already there.
void UIPage::OnEnter(const std::string& contentName, const DynamicArgs& objects) {
  if (!isLoaded) {
    StartCoroutine(Load(contentName, objects));
    return;
  }
  // Walks a copy, because a content's OnEnter may lead to a change of contents_, which would
  // invalidate the loop. The Ref is tested at each step for the same reason.
  for (auto& c : std::vector<engine::Ref<UIContent>>(contents_))
    if (UIContent* content = c.get()) content->OnEnter(objects);
  SetContentActive(true);
}

engine::Routine UIPage::Load(std::string contentName, DynamicArgs objects) {
  // Set before the first wait, so that entering the page again during the load does not start a
  // second one.
  isLoaded = true;
  contents_.clear();
  const std::string group = contentName.empty() ? gameObject().name() : contentName;
  MetaGameUI* shell = Owner();
  const UIGroupSetting* setting = shell ? shell->FindGroup(group) : nullptr;
  if (!setting) co_return;
  // Copied, because setting points into the shell's map, which may be replaced or destroyed while
  // this coroutine waits.
  const std::vector<std::string> addresses = setting->contentList;
  engine::Engine& e = engine::Engine::Get();
  for (const std::string& address : addresses) {
    // Templates are loaded one after another, which keeps the contents in the order of the group's
    // list.
    std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(address);
    co_await request;
    // Fetched again after each wait, since the holder may have gone in the meantime; the page
    // itself then becomes the parent.
    engine::RectTransform* holder = content.get();
    engine::GameObject* copy = CopyOf(request, address, holder ? &holder->transform() : &transform());
    if (!copy) continue;
    // A template without a content is shown but never entered or exited.
    if (auto* c = copy->GetComponent<UIContent>()) {
      c->OnLoad(this);
      c->OnEnter(objects);
      // A content without a script gets this first entry but is not recorded, so later enter,
      // pause, resume and exit calls do not reach it.
      if (c->contentScript) contents_.emplace_back(c);
    }
  }
  SetContentActive(true);
}

void UIPage::OnPause() {
  for (auto& c : std::vector<engine::Ref<UIContent>>(contents_))
    if (UIContent* content = c.get()) content->OnPause();
}

void UIPage::OnResume() {
  for (auto& c : std::vector<engine::Ref<UIContent>>(contents_))
    if (UIContent* content = c.get()) content->OnResume();
}

// The contents exit while their holder is still active; only then is it hidden.
void UIPage::OnExit() {
  for (auto& c : std::vector<engine::Ref<UIContent>>(contents_))
    if (UIContent* content = c.get()) content->OnExit();
  SetContentActive(false);
}

void UIPage::OnScroll(engine::PointerEventData& data) {
  if (isScrollable) ScrollRect::OnScroll(data);
}

void UIPage::OnInitializePotentialDrag(engine::PointerEventData& data) {
  if (isScrollable) ScrollRect::OnInitializePotentialDrag(data);
}

// The base class moves the scroll content from here, so a page that must not scroll has to skip
// this call as well as the input events.
void UIPage::LateUpdate() {
  if (isScrollable) ScrollRect::LateUpdate();
}

// The larger axis of the movement so far decides, and a tie counts as horizontal. From (100, 100)
// to (140, 70) the distances are 40 and 30, so the shell gets the drag. A vertical drag on a page
// that does not scroll goes to nobody and leaves dragHandled_ false.
void UIPage::OnBeginDrag(engine::PointerEventData& data) {
  const engine::Vector2 d = data.pressPosition - data.position;
  isHorizontalDrag = std::fabs(d.x) >= std::fabs(d.y);
  dragHandled_ = false;
  MetaGameUI* shell = Owner();
  if (isHorizontalDrag) {
    if (shell) shell->OnBeginDrag(data);
    dragHandled_ = true;
  } else if (isScrollable) {
    ScrollRect::OnBeginDrag(data);
    dragHandled_ = true;
  }
  if (dragHandled_ && shell) shell->isBusy = true;
}

// Follows the direction chosen in OnBeginDrag even if the pointer turns later, so the strip and
// the page's scrolling do not mix in one drag.
void UIPage::OnDrag(engine::PointerEventData& data) {
  if (isHorizontalDrag) {
    if (MetaGameUI* shell = Owner()) shell->OnDrag(data);
  } else if (isScrollable) {
    ScrollRect::OnDrag(data);
  }
}

void UIPage::OnEndDrag(engine::PointerEventData& data) {
  MetaGameUI* shell = Owner();
  if (isHorizontalDrag) {
    if (shell) shell->OnEndDrag(data);
  } else if (isScrollable) {
    ScrollRect::OnEndDrag(data);
  }
  // Only a drag that made the shell busy releases it. This comes after the shell's OnEndDrag, so
  // the page change is decided while buttons are still held off.
  if (dragHandled_ && shell) shell->isBusy = false;
  dragHandled_ = false;
}

// --- UIWindow ---

std::vector<IUIContent*> UIWindow::contentList() const {
  std::vector<IUIContent*> out;
  for (auto& c : stack_)
    if (UIContent* content = c.get(); content && content->contentScript) out.push_back(content->contentScript.get());
  return out;
}

// Unlike a page, a window loads on every call; isLoaded is not consulted, so the same group can be
// open several times.
void UIWindow::OnEnter(const std::string& contentName, const DynamicArgs& objects) {
  StartCoroutine(Load(contentName, objects));
}

engine::Routine UIWindow::Load(std::string contentName, DynamicArgs objects) {
  isLoaded = true;
  const std::string group = contentName.empty() ? gameObject().name() : contentName;
  MetaGameUI* shell = MetaGameUI::Instance();
  const UIGroupSetting* setting = shell ? shell->FindGroup(group) : nullptr;
  if (!setting) co_return;
  if (setting->contentList.empty()) {
    engine::LogError("the window group \"" + group + "\" names no template");
    co_return;
  }
  // A window uses only the first template of its group. The address is copied because the setting
  // may not outlive the wait below.
  const std::string address = setting->contentList.front();
  std::shared_ptr<engine::AssetRequest> request = engine::Engine::Get().content().LoadObjectAsync(address);
  co_await request;
  engine::GameObject* copy = CopyOf(request, address, &transform());
  if (!copy) co_return;
  auto* c = copy->GetComponent<UIContent>();
  if (!c) {
    // Nothing could close it again: it is not shown.
    engine::LogError("the window template \"" + address + "\" has no UIContent");
    engine::Engine::Get().Destroy(copy);
    co_return;
  }
  c->OnLoad(this);
  c->OnEnter(objects);
  // Windows are stacked in the order their loads finish, which can differ from the order they were
  // asked for.
  stack_.emplace_back(c);
}

void UIWindow::CloseLastWindow() {
  while (!stack_.empty() && !stack_.back()) stack_.pop_back();  // destroyed from outside
  if (stack_.empty()) return;
  engine::Ref<UIContent> top = stack_.back();
  top->OnExit();
  // Removed by value, not with pop_back: OnExit may have changed the stack, so the last entry need
  // not be this window any more.
  std::erase(stack_, top);
  // Looked up again, because OnExit may already have destroyed the window.
  if (UIContent* c = top.get()) engine::Engine::Get().Destroy(&c->gameObject());
}

// Looks for live windows instead of testing for an empty stack, since CloseLastWindow drops dead
// entries without closing anything. Dead entries left at the bottom go with the clear.
void UIWindow::OnExit() {
  while (std::any_of(stack_.begin(), stack_.end(), [](auto& c) { return c.get() != nullptr; })) CloseLastWindow();
  stack_.clear();
}

void UIWindow::OnPause() {
  for (auto& c : std::vector<engine::Ref<UIContent>>(stack_))
    if (UIContent* content = c.get()) content->OnPause();
}

void UIWindow::OnResume() {
  for (auto& c : std::vector<engine::Ref<UIContent>>(stack_))
    if (UIContent* content = c.get()) content->OnResume();
}

// --- MetaGameUI ---

engine::Routine MetaGameUI::Load() {
  engine::Engine& e = engine::Engine::Get();
  std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(kTemplateAddress);
  co_await request;
  engine::GameObject* copy = CopyOf(request, kTemplateAddress, nullptr);
  if (!copy) co_return;
  auto* shell = copy->GetComponent<MetaGameUI>();
  if (!shell) {
    engine::LogError(std::string("the menu template \"") + kTemplateAddress + "\" has no MetaGameUI");
    e.Destroy(copy);
    co_return;
  }
  // Awake takes the slot only when it is empty, so this assignment is what makes the newly loaded
  // shell replace an earlier one.
  instance_ = shell;
  shell->template_ = request;
}

void MetaGameUI::Awake() {
  HotfixBehaviour::Awake();
  if (!instance_) instance_ = this;
}

// Gives up the slot only if it is still this shell's, so an old shell destroyed late does not
// unregister its successor.
void MetaGameUI::OnDestroy() {
  if (instance_.get() == this) instance_.Reset();
}

// The pointer leads into uiGroupSettings and holds until Init replaces that map; copy what is
// needed before a wait.
const UIGroupSetting* MetaGameUI::FindGroup(const std::string& name) const {
  auto it = uiGroupSettings.find(name);
  if (it == uiGroupSettings.end()) {
    engine::LogError("the menu has no group \"" + name + "\"");
    return nullptr;
  }
  return &it->second;
}

void MetaGameUI::Init() {
  engine::RectTransform* rect = Rect();
  // In canvas units (the shell's root is the canvas itself).
  engine::Rect r = rect ? rect->CanvasRect() : engine::Rect{};
  canvasSize = {r.width, r.height};
  engine::LogDebug("size delta: " + SizeText(canvasSize));
  // Built aside and moved in once all names have passed, so a repeated name leaves the previous
  // groups in place.
  std::map<std::string, UIGroupSetting> groups;
  if (MetaUIRes* r = res.get()) {
    for (const UIGroupSetting& g : r->groupSettings) {
      if (!groups.emplace(g.groupName, g.Clone()).second) {
        engine::LogError("the menu's group \"" + g.groupName + "\" is named twice");
        return;
      }
    }
  }
  uiGroupSettings = std::move(groups);
  const float w = canvasSize.x;
  if (engine::RectTransform* strip = pageParent.get()) {
    pageParentLayout = strip->GetComponent<engine::HorizontalLayoutGroup>();
    // Room for five pages and the four gaps between them. With a canvas 1000 wide and spaceMulti
    // 0.6 this is 1000 * (2.4 + 5) = 7400. Axis 0 is the width, axis 1 the height.
    strip->SetSizeWithCurrentAnchors(0, w * (spaceMulti * 4 + 5));
    if (engine::HorizontalLayoutGroup* layout = pageParentLayout.get()) {
      layout->spacing = w * spaceMulti;
      layout->padding.left = layout->padding.right = layout->padding.top = layout->padding.bottom = 0;
    }
  }
  // The distance from one page's start to the next, gap included, not the width of a page: 600 +
  // 1000 = 1600 in the example above.
  PageWidth = w * spaceMulti + w;
  for (size_t i = 0; i < pages.size(); ++i) {
    UIPage* page = pages[i].get();
    if (!page) continue;
    page->isScrollable = !(i == 2 || i == 3);
    page->pageIndex = static_cast<int32_t>(i);
    // Each page spans the canvas.
    if (auto* pr = page->GetComponent<engine::RectTransform>()) {
      pr->SetSizeWithCurrentAnchors(0, canvasSize.x);
      pr->SetSizeWithCurrentAnchors(1, canvasSize.y);
    }
  }
  // Must follow the sizes and spacing set above, because the layout places the pages from them.
  if (engine::RectTransform* strip = pageParent.get()) engine::LayoutGroup::RebuildTree(strip->gameObject());
  if (UIMenu* bar = menu.get()) bar->Setup(this);
  // The first page is put in place directly, at x = -2 * 1600 = -3200 in the example. ToPage would
  // slide there and then exit the page curPageIndex named before.
  curPageIndex = 2;
  if (engine::RectTransform* r = root.get()) r->anchoredPosition.x = -2 * PageWidth;
  if (pages.size() > 2 && pages[2]) pages[2]->OnEnter("", {});
  RefreshRedDot();
  isBusy = false;
}

// Clamps the index, then falls back to the current page if the target is closed. With five pages,
// 7 becomes 4, which is not open, so the shell stays where it is. The rest still runs in that
// case, since the slide has to bring a dragged strip back.
void MetaGameUI::ToPage(int32_t index) {
  const int32_t count = static_cast<int32_t>(pages.size());
  // The inner max keeps the upper bound from dropping below the lower one when there are no pages;
  // std::clamp requires that.
  int32_t target = std::clamp(index, 0, std::max(0, count - 1));
  if (!IsOpenPage(target)) {
    target = curPageIndex;
    LogPanel::Log(LocalizeTerm("LockedPage"));
    if (AppManager::DevelopMode()) MetaInputManager::ActiveInput();
  }
  const int32_t old = curPageIndex;
  curPageIndex = target;
  // Two slides at once would both write the strip's x.
  if (pageTween.IsPlaying()) pageTween.Kill();
  engine::Ref<MetaGameUI> self(this);
  if (engine::RectTransform* r = root.get()) {
    pageTween = TweenAnchorX(*r, -(PageWidth * static_cast<float>(target)), easeTime).OnComplete([self, old] {
      MetaGameUI* shell = self.get();
      // Nothing exits when the strip only slid back, or when the page left behind has become the
      // current one again.
      if (!shell || old == shell->curPageIndex) return;
      if (old >= 0 && old < static_cast<int32_t>(shell->pages.size()))
        if (UIPage* page = shell->pages[static_cast<size_t>(old)].get()) page->OnExit();
    });
  }
  if (UIMenu* bar = menu.get()) bar->OnPageChanged(curPageIndex);
  // Skipped when the page stays the same, so sliding back does not enter it a second time.
  if (old != target && target < count)
    if (UIPage* page = pages[static_cast<size_t>(target)].get()) page->OnEnter("", {});
}

void MetaGameUI::OpenWindow(const std::string& contentName, const DynamicArgs& objects) {
  if (UIWindow* w = window.get()) w->OnEnter(contentName, objects);
}

void MetaGameUI::CloseLastWindow() {
  if (UIWindow* w = window.get()) w->CloseLastWindow();
}

void MetaGameUI::CloseAllWindows() {
  if (UIWindow* w = window.get()) w->OnExit();
}

// Locks are not counted: a single UnlockInput undoes any number of them.
void MetaGameUI::LockInput() {
  if (engine::CanvasGroup* g = canvasGroup.get()) {
    g->interactable = false;
    g->blocksRaycasts = false;
  }
}

void MetaGameUI::UnlockInput() {
  if (engine::CanvasGroup* g = canvasGroup.get()) {
    g->interactable = true;
    g->blocksRaycasts = true;
  }
}

void MetaGameUI::RefreshRedDot() {
  for (size_t i = 0; i < redDotObj.size(); ++i)
    if (engine::GameObject* dot = redDotObj[i].get())
      dot->SetActive(checkRedDot ? checkRedDot(static_cast<int32_t>(i)) : false);
}

void MetaGameUI::RefreshTopBar() {
  if (MetaGameUI* shell = Instance())
    if (UITopBar* bar = shell->topBar.get()) bar->Refresh();
}

// Polls the coin count and refreshes the dots only on a change. savedCoin starts at 0, so a first
// count of 0 causes no refresh; Init has done one already.
void MetaGameUI::Update() {
  if (!coinCount) return;
  const int32_t coin = coinCount();
  if (coin == savedCoin) return;
  savedCoin = coin;
  RefreshRedDot();
}

// For a canvas of 1000 x 2000 at the origin with a centred pivot and scale 2, screen point (600,
// 1000) becomes (300, 500), then (-200, -500) from the pivot, then (300, 500) from the corner.
engine::Vector2 MetaGameUI::ToCanvasPos(engine::Vector2 screenPosition) const {
  engine::RectTransform* rect = Rect();
  if (!rect) return screenPosition;
  engine::Canvas* c = rect->canvas();
  // A missing canvas or a scale of 0 counts as 1, which keeps the division below valid.
  const float s = c && c->scaleFactor() > 0 ? c->scaleFactor() : 1.f;
  engine::Rect r = rect->CanvasRect();
  // The point relative to the rect's pivot, then from the lower-left corner
  // of a rect of canvasSize.
  engine::Vector2 pivot{r.x + rect->pivot.x * r.width, r.y + rect->pivot.y * r.height};
  engine::Vector2 local{screenPosition.x / s - pivot.x, screenPosition.y / s - pivot.y};
  return {local.x + canvasSize.x * 0.5f, local.y + canvasSize.y * 0.5f};
}

void MetaGameUI::OnBeginDrag(engine::PointerEventData& data) {
  const float y = root ? root->anchoredPosition.y : 0;
  // The resting place of the current page, computed from its index and not read from the strip,
  // which may be in the middle of a slide.
  curPageLocation = {-(PageWidth * static_cast<float>(curPageIndex)), y};
  lastCanvasPos = ToCanvasPos(data.position);
  // A running slide would overwrite the positions OnDrag sets.
  if (pageTween.IsPlaying()) pageTween.Kill();
}

void MetaGameUI::OnDrag(engine::PointerEventData& data) {
  lastCanvasPos = ToCanvasPos(data.position);
  // Measured from the press, so rounding does not build up over many events. Positive means the
  // pointer went left, towards the next page. Pressed at 900 and now at 500 gives 400: page 2
  // moves from -3200 to -3600, and the bar gets 400 / 1600 = 0.25.
  const float offset = ToCanvasPos(data.pressPosition).x - lastCanvasPos.x;
  if (engine::RectTransform* r = root.get()) r->anchoredPosition = curPageLocation - engine::Vector2{offset, 0};
  if (UIMenu* bar = menu.get(); bar && PageWidth != 0) bar->UpdateButtonPercentage(offset / PageWidth);
}

void MetaGameUI::OnEndDrag(engine::PointerEventData& data) {
  if (PageWidth == 0) return;
  const float release = ToCanvasPos(data.position).x;
  const float total = (ToCanvasPos(data.pressPosition).x - release) / PageWidth;
  // lastCanvasPos still holds the last OnDrag position, so this is the final step alone. With the
  // default limits, a release 200 units left of the press is 0.125 of a page and turns it only if
  // more than 160 of those units came in that step.
  const float flick = (lastCanvasPos.x - release) / PageWidth;
  ToPage(SwipeTargetPage(curPageIndex, total, flick, pageChangePercent, deltaChangePercent));
}

}  // namespace game
