#pragma once
// The UI model: canvases of rect transforms with images, texts, sliders and
// buttons, canvas groups, and pointer events. Headless: layout, hit tests and
// events all work without a window; the window backend draws the same tree.
//
// Coordinates. A canvas covers the screen. Canvas units are screen pixels
// divided by the canvas's scale factor, which scales the reference resolution
// to the screen: log2(scale) = lerp(log2(screenW / refW), log2(screenH /
// refH), match). Rects are in canvas units with the origin at the canvas's
// bottom-left corner, y up. A rect transform places its object in its
// parent's rect: the anchors are fractions of the parent rect, the pivot a
// fraction of its own rect, anchoredPosition the pivot's offset from the
// anchor point (between the anchors when they are apart), and sizeDelta what
// is added to the span of the anchors. The transform's local scale scales a
// rect about its pivot, and its parents' scales too.
//
// Drawing order is the hierarchy: a canvas with a higher sorting order is
// drawn later; within a canvas, parents before children and children in
// their order. Later drawn is on top, so hit tests look from the last drawn
// graphic back.
//
// Pointer events (UiSystem, run once a frame right after input): for each
// pointer, the topmost graphic under it that takes rays (raycastTarget, its
// object active, its canvas groups block rays) is what the pointer is over.
// Each event goes to the first handler of its kind on that object or up its
// parents. Down goes to the down handler; up goes to the object that took the
// down, and a click follows when the pointer is released over that same
// handler and did not drag. Enter and exit follow what the pointer is over
// (every handler on the way from the old object up to the common parent gets
// exit, then the new ones enter). A drag begins once the pointer has moved
// more than kDragThreshold pixels from where it went down; begin drag, drag
// (each frame it moves, but not in the frame of the release, whose move the
// end drag carries) and end drag go to the first drag handler up from the
// pressed object. A canvas group that is not interactable makes buttons and
// sliders below it ignore presses.
//
// Also: a press first tells the drag handler that a drag may follow
// (initialize potential drag); the mouse wheel goes to the first scroll
// handler up from what pointer 0 is over. A RectMask clips what is below it,
// drawing and hit tests alike: a graphic outside every mask's rect above it
// neither draws there nor takes rays there. One selectable at a time is
// selected (a text field taking keys): a press on anything else deselects it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/math.h"

namespace engine {

class Canvas;
class Engine;

class RectTransform : public Component {
  ENGINE_CLASS(RectTransform, Component)
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};

  // The rect in its parent's rect, before scale, relative to the parent
  // rect's bottom-left corner.
  Rect RectInParent() const;
  // The rect's size (before scale).
  Vector2 size() const {
    Rect r = RectInParent();
    return {r.width, r.height};
  }
  // Where the rect is on its canvas, scales included.
  Rect CanvasRect() const;
  // The same in screen pixels.
  Rect ScreenRect() const;
  bool ContainsScreenPoint(Vector2 screen) const { return ScreenRect().Contains(screen); }
  // Sets the size along an axis (0 = x, 1 = y) whatever the anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // The rect of the nearest rect transform above, or the canvas's.
  Rect ParentRect() const;
  Canvas* canvas() const;
};

class Canvas : public Component {
  ENGINE_CLASS(Canvas, Component)
 public:
  int sortingOrder = 0;
  Vector2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0.5f;

  float scaleFactor() const;
  // The canvas in canvas units.
  Vector2 size() const;

  void OnEnable() override;
  void OnDisable() override;
};

class CanvasGroup : public Component {
  ENGINE_CLASS(CanvasGroup, Component)
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  // What the groups on the object and above give it (groups on inactive or
  // disabled components count only when enabled).
  static float Alpha(const GameObject& go);
  static bool Interactable(const GameObject& go);
  static bool BlocksRaycasts(const GameObject& go);
};

class Graphic : public Component {
  ENGINE_CLASS(Graphic, Component)
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  // The colour's alpha times the canvas groups'.
  float EffectiveAlpha() const;
  RectTransform* rectTransform() const;
};

class Image : public Graphic {
  ENGINE_CLASS(Image, Graphic)
 public:
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  std::string sprite;  // the sprite's name; empty: a plain rect of the colour
  Type type = Type::Simple;
  float fillAmount = 1;
  bool preserveAspect = false;
  // The material the image draws with (in data "material"); none: the
  // plain UI look.
  Ref<Material> material;
};

enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

class Text : public Graphic {
  ENGINE_CLASS(Text, Graphic)
 public:
  std::string text;
  int fontSize = 36;
  TextAnchor alignment = TextAnchor::MiddleCenter;
  std::string font;  // empty: the default font
  bool richText = true;  // false: tags show as typed
};

struct PointerEventData {
  int pointerId = 0;
  Vector2 scrollDelta;    // wheel notches of this frame (scroll events)
  Vector2 position;       // screen pixels
  Vector2 delta;          // since the last frame
  Vector2 pressPosition;  // where it went down
  bool dragging = false;
  GameObject* pointerEnter = nullptr;  // what it is over
  GameObject* pointerPress = nullptr;  // the handler that took the down
  GameObject* pointerDrag = nullptr;   // the drag handler
};

// Implemented by components that take pointer events; every call has a
// default that does nothing, and Handles says which kinds it takes.
class PointerHandler {
 public:
  enum Kind : unsigned {
    kDown = 1, kUp = 2, kClick = 4, kEnter = 8, kExit = 16, kBeginDrag = 32, kDrag = 64, kEndDrag = 128,
    kInitializePotentialDrag = 256, kScroll = 512
  };
  virtual ~PointerHandler() = default;
  virtual unsigned Handles() const = 0;
  virtual void OnPointerDown(PointerEventData&) {}
  virtual void OnPointerUp(PointerEventData&) {}
  virtual void OnPointerClick(PointerEventData&) {}
  virtual void OnPointerEnter(PointerEventData&) {}
  virtual void OnPointerExit(PointerEventData&) {}
  virtual void OnBeginDrag(PointerEventData&) {}
  virtual void OnDrag(PointerEventData&) {}
  virtual void OnEndDrag(PointerEventData&) {}
  virtual void OnInitializePotentialDrag(PointerEventData&) {}
  virtual void OnScroll(PointerEventData&) {}
};

// Clips everything below it to its own rect.
class RectMask : public Component {
  ENGINE_CLASS(RectMask, Component)
};

// A list of callbacks called in order over a snapshot (a callback may add or
// remove others, itself included).
template <class... Args>
class UiEvent {
 public:
  int AddListener(std::function<void(Args...)> f) {
    listeners_.push_back({++next_, std::move(f)});
    return next_;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t size() const { return listeners_.size(); }
  void Invoke(Args... args) const {
    auto snapshot = listeners_;
    for (auto& [id, f] : snapshot)
      if (f) f(args...);
  }

 private:
  std::vector<std::pair<int, std::function<void(Args...)>>> listeners_;
  int next_ = 0;
};

class Selectable : public Component {
  ENGINE_CLASS(Selectable, Component)
 public:
  bool interactable = true;
  // Its own flag and the canvas groups above it.
  bool IsInteractable() const;
  // The UI pass selects and deselects (UiSystem::SetSelected).
  virtual void OnSelect() {}
  virtual void OnDeselect() {}
};

class Button : public Selectable, public PointerHandler {
  ENGINE_CLASS(Button, Selectable)
 public:
  UiEvent<> onClick;
  unsigned Handles() const override { return kClick; }
  void OnPointerClick(PointerEventData&) override;
  // As a click would, if interactable.
  void Press();
};

class Slider : public Selectable {
  ENGINE_CLASS(Slider, Selectable)
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  UiEvent<float> onValueChanged;

  // The value as stored (templates set it); SetValue keeps it in range.
  float value = 0;

  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float t) { SetValue(mathf::Lerp(minValue, maxValue, t)); }

  // The fill spans its parent from the left to the value; the handle sits at
  // the value. Both optional. UpdateVisuals sets their anchors along x (value
  // changes do it, and the window backend before every drawing, so a value
  // written directly shows too).
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  void UpdateVisuals();

 private:
  float Clamp(float v) const;
};

// The pointer-event pass of one engine.
class UiSystem {
 public:
  static constexpr float kDragThreshold = 10;

  explicit UiSystem(Engine& engine);
  void Process();

  // Every graphic of the active canvases in drawing order.
  std::vector<Graphic*> GraphicsInDrawOrder() const;
  // The topmost graphic under a screen point that takes rays; null if none.
  Graphic* Raycast(Vector2 screen) const;
  // Whether pointer is over a UI graphic.
  bool IsPointerOverUi(int pointer) const;
  // The screen rect that the masks above an object leave it (their
  // intersection); none when no mask is above it.
  static std::optional<Rect> ClipRectOf(const GameObject& go);

  // The selected selectable (null if none). Selecting another deselects the
  // one before; null deselects.
  Selectable* selected() const { return selected_.get(); }
  void SetSelected(Selectable* s);

 private:
  struct Pointer {
    PointerEventData data;  // its object pointers are refreshed from the refs
    Ref<GameObject> enter, press, drag;
    bool down = false;
    bool seen = false;
    bool handled = false;  // handled in a pass before
  };
  friend class Canvas;
  void Handle(Pointer& p, bool pressed, bool released, Vector2 position);
  Engine& engine_;
  std::vector<Pointer> pointers_;
  // The enabled canvases on active objects, in the order they were enabled.
  std::vector<Canvas*> canvases_;
  Ref<Selectable> selected_;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::Image::Type, {"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3})
ENGINE_ENUM_NAMES(engine::TextAnchor, {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                  {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8})
