#pragma once
// The shell of the main menu: five swipe pages side by side in one strip,
// one shown at a time, changed by a swipe or by the menu bar; above them one
// stack of windows. What a page or window shows is data: each group setting
// names the templates that make it up (see ui_content.h).
//
// - Only the open pages can be reached (IsOpenPage: the gear page 1, the
//   main page 2 and the talent page 3); page 2 shows at start. Asking for
//   another page shows the "LockedPage" toast and stays; in develop mode it
//   also opens the menu's developer console (MetaInputManager).
// - The new page is entered as the slide starts; the old one exits when the
//   slide completes (not when a drag kills the slide first).
// - A drag on a page decides at its start whether it is horizontal (a page
//   swipe, which makes the shell busy: buttons do not click) or vertical
//   (the page's own scrolling, pages 0, 1 and 4 only).
// - Windows open by group name with an array of values; every open pushes
//   one more window when its template has loaded; CloseLastWindow exits and
//   destroys the topmost one.
// - The shell, its bar and its slides run in scaled time.
// - Red dots: marker i is shown while checkRedDot(i) says so; the shell
//   refreshes them at Init and whenever coinCount() changes. Both are set by
//   the menu's manager; without them no marker shows.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/content.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "engine/ui_scroll.h"
#include "ui/menu/ui_content.h"

namespace game {

class MetaUIRes;
class MetaGameUI;
class UIMenu;
class UITopBar;

// One page of the strip: a scroll view whose contents sit under its content
// rect.
class UIPage : public engine::ScrollRect, public IUIContainer {
  ENGINE_CLASS(UIPage, engine::ScrollRect)

  int32_t pageIndex = 0;
  bool isScrollable = true;
  bool isHorizontalDrag = false;
  bool isLoaded = false;

  MetaGameUI* Owner() const;

  engine::RectTransform* Rect() const override { return GetComponent<engine::RectTransform>(); }
  std::vector<IUIContent*> contentList() const override;
  // Loads the page on its first entry; afterwards enters its contents.
  void OnEnter(const std::string& contentName, const DynamicArgs& objects) override;
  void OnPause() override;
  void OnResume() override;
  void OnExit() override;
  // The contents loaded so far, in load order.
  const std::vector<engine::Ref<UIContent>>& contents() const { return contents_; }

  void OnScroll(engine::PointerEventData& data) override;
  void OnInitializePotentialDrag(engine::PointerEventData& data) override;
  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void LateUpdate() override;

 private:
  engine::Routine Load(std::string contentName, DynamicArgs objects);
  void SetContentActive(bool active);
  std::vector<engine::Ref<UIContent>> contents_;
  bool dragHandled_ = false;
};

// The window stack: each window is a content created under this object, so
// a later window draws above the earlier ones.
class UIWindow : public HotfixBehaviour, public IUIContainer {
  ENGINE_CLASS(UIWindow, HotfixBehaviour)

  bool isLoaded = false;

  engine::RectTransform* Rect() const override { return GetComponent<engine::RectTransform>(); }
  std::vector<IUIContent*> contentList() const override;
  // Starts loading a window of the group; it is pushed when it has loaded.
  void OnEnter(const std::string& contentName, const DynamicArgs& objects) override;
  void OnPause() override;
  void OnResume() override;
  // Closes every window, top first.
  void OnExit() override;
  void CloseLastWindow();
  // The windows, bottom first.
  const std::vector<engine::Ref<UIContent>>& windows() const { return stack_; }

 private:
  engine::Routine Load(std::string contentName, DynamicArgs objects);
  std::vector<engine::Ref<UIContent>> stack_;
};

class MetaGameUI : public HotfixBehaviour {
  ENGINE_CLASS(MetaGameUI, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/MetaGame/MetaGameUI.prefab";
  static MetaGameUI* Instance() { return instance_.get(); }

  engine::Ref<MetaUIRes> res;
  std::map<std::string, UIGroupSetting> uiGroupSettings;
  engine::Ref<engine::RectTransform> pageParent;
  engine::Ref<engine::CanvasGroup> canvasGroup;
  float spaceMulti = 0.6f;
  std::vector<engine::Ref<UIPage>> pages;
  engine::Ref<UIMenu> menu;
  engine::Ref<UIWindow> window;
  engine::Ref<UITopBar> topBar;
  int32_t curPageIndex = 0;
  float pageChangePercent = 0.2f;
  float deltaChangePercent = 0.1f;
  float easeTime = 0.3f;
  std::vector<engine::Ref<engine::GameObject>> redDotObj;
  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::RectTransform> root;
  engine::Vector2 curPageLocation;
  engine::Vector2 canvasSize;
  float PageWidth = 0;
  engine::Ref<engine::HorizontalLayoutGroup> pageParentLayout;
  engine::Tween pageTween;
  engine::Vector2 lastCanvasPos;
  bool isBusy = false;
  int32_t savedCoin = 0;

  // Set by the menu's manager (see above).
  static inline std::function<bool(int32_t id)> checkRedDot;
  static inline std::function<int32_t()> coinCount;

  engine::RectTransform* Rect() const { return GetComponent<engine::RectTransform>(); }

  // Loads the shell template, makes a copy and takes it as Instance; the
  // caller waits for its end. A template that does not load is logged and
  // leaves none.
  static engine::Routine Load();
  // Lays out the shell and enters page 2. A repeated group name stops it
  // (logged) before anything is laid out.
  void Init();
  void ToPage(int32_t index);
  // Whether the player can reach page `index` (and its bar button works).
  static bool IsOpenPage(int32_t index) { return index >= 1 && index <= 3; }
  void OpenWindow(const std::string& contentName, const DynamicArgs& objects);
  void CloseLastWindow();
  void CloseAllWindows();
  void LockInput();
  void UnlockInput();
  void RefreshRedDot();
  // Refreshes the top bar of Instance; nothing without one.
  static void RefreshTopBar();

  void OnBeginDrag(engine::PointerEventData& data);
  void OnDrag(engine::PointerEventData& data);
  void OnEndDrag(engine::PointerEventData& data);
  // A screen point in canvas units, origin at the canvas's lower-left corner.
  engine::Vector2 ToCanvasPos(engine::Vector2 screenPosition) const;

  // The group of that name; null (logged) when there is none.
  const UIGroupSetting* FindGroup(const std::string& name) const;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<MetaGameUI> instance_;
  // Keeps the template loaded while the shell lives.
  std::shared_ptr<engine::AssetRequest> template_;
};

}  // namespace game
