/*
 * Works out where UI objects lie, which graphic a screen point hits, and which components hear
 * about pointer events. Layout is not cached: a rect is computed on demand by walking up the
 * parents to a canvas, so a changed anchor or scale shows in the next query. Enabled canvases put
 * themselves in the UiSystem's list, from which the draw order and, read backwards, the hit tests
 * are built. Process turns touches, mouse and wheel into per-pointer state, and Handle sends the
 * enter, exit, press, drag and click calls. Those calls may destroy or deactivate objects, so the
 * state between them is held in weak references and read again.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/input.h"

namespace engine {

ENGINE_DEFINE_CLASS(RectTransform, "RectTransform") {
  c.Field("anchorMin", &RectTransform::anchorMin);
  c.Field("anchorMax", &RectTransform::anchorMax);
  c.Field("pivot", &RectTransform::pivot);
  c.Field("anchoredPosition", &RectTransform::anchoredPosition);
  c.Field("sizeDelta", &RectTransform::sizeDelta);
}
ENGINE_DEFINE_CLASS(Canvas, "Canvas") {
  c.Field("sortingOrder", &Canvas::sortingOrder);
  c.Field("referenceResolution", &Canvas::referenceResolution);
  c.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}
ENGINE_DEFINE_CLASS(CanvasGroup, "CanvasGroup") {
  c.Field("alpha", &CanvasGroup::alpha);
  c.Field("interactable", &CanvasGroup::interactable);
  c.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  c.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}
ENGINE_DEFINE_CLASS(Graphic, "Graphic") {
  c.Field("color", &Graphic::color);
  c.Field("raycastTarget", &Graphic::raycastTarget);
}
// Registers the fields Image adds; color and raycastTarget are registered by Graphic.
ENGINE_DEFINE_CLASS(Image, "Image") {
  c.Field("sprite", &Image::sprite);
  c.Field("type", &Image::type);
  c.Field("fillAmount", &Image::fillAmount);
  c.Field("preserveAspect", &Image::preserveAspect);
  c.Field("material", &Image::material);
}
ENGINE_DEFINE_CLASS(Text, "Text") {
  c.Field("text", &Text::text);
  c.Field("fontSize", &Text::fontSize);
  c.Field("alignment", &Text::alignment);
  c.Field("font", &Text::font);
  c.Field("richText", &Text::richText);
}
ENGINE_DEFINE_CLASS(RectMask, "RectMask") {}
ENGINE_DEFINE_CLASS(Selectable, "Selectable") { c.Field("interactable", &Selectable::interactable); }
ENGINE_DEFINE_CLASS(Button, "Button") {}
ENGINE_DEFINE_CLASS(Slider, "Slider") {
  c.Field("minValue", &Slider::minValue);
  c.Field("maxValue", &Slider::maxValue);
  c.Field("wholeNumbers", &Slider::wholeNumbers);
  // Registered as the plain member, so a write through it passes by Clamp and onValueChanged.
  // UpdateVisuals clamps for that reason.
  c.Field("value", &Slider::value);
  c.Field("fillRect", &Slider::fillRect);
  c.Field("handleRect", &Slider::handleRect);
}

namespace {

GameObject* ParentObject(const GameObject& go) {
  Transform* p = go.transform().parent();
  return p ? &p->gameObject() : nullptr;
}

// How a rect transform's own space (origin at its rect's bottom-left corner)
// maps to canvas units: canvas = origin + scale * local.
struct Frame {
  Vector2 origin;
  Vector2 scale{1, 1};
  Vector2 size;
};

Frame FrameOf(const GameObject& go);

// Recurses with FrameOf up the hierarchy until a canvas or the top ends it. Objects with neither a
// canvas nor a rect transform are passed over, so their local scale has no effect on the rects
// below them.
Frame ParentFrame(const GameObject& go) {
  for (GameObject* p = ParentObject(go); p; p = ParentObject(*p)) {
    if (p->GetComponent<Canvas>() || p->GetComponent<RectTransform>()) return FrameOf(*p);
  }
  // Not under a canvas: the screen.
  Engine* e = Engine::Current();
  Frame f;
  // Without an engine the size stays as default-constructed, and the origin and unit scale keep
  // local units equal to pixels.
  if (e) f.size = Vector2(static_cast<float>(e->screenWidth()), static_cast<float>(e->screenHeight()));
  return f;
}

Frame FrameOf(const GameObject& go) {
  if (auto* canvas = go.GetComponent<Canvas>()) {
    // A canvas covers the screen whatever its rect transform says.
    Frame f;
    // Origin and scale keep their defaults, so everything below is measured in this canvas's own
    // units, even when it sits inside another canvas.
    f.size = canvas->size();
    return f;
  }
  auto* rt = go.GetComponent<RectTransform>();
  Frame parent = ParentFrame(go);
  if (!rt) return parent;
  Rect r = rt->RectInParent();
  Vector3 s3 = go.transform().localScale();
  Vector2 s(s3.x, s3.y);
  Vector2 size(r.width, r.height);
  // The pivot is the point that scaling leaves in place. With x 100, width 200, pivot 0.5 and
  // scale 2, the pivot is at 200 and the scaled left edge at 200 - 2 * 0.5 * 200 = 0, so the rect
  // covers 0 to 400.
  Vector2 pivotAt(r.x + rt->pivot.x * size.x, r.y + rt->pivot.y * size.y);
  Vector2 localOrigin(pivotAt.x - s.x * rt->pivot.x * size.x, pivotAt.y - s.y * rt->pivot.y * size.y);
  Frame f;
  f.origin = Vector2(parent.origin.x + parent.scale.x * localOrigin.x, parent.origin.y + parent.scale.y * localOrigin.y);
  f.scale = Vector2(parent.scale.x * s.x, parent.scale.y * s.y);
  // The size stays unscaled because children lay out in local units; FrameRect applies the scale.
  f.size = size;
  return f;
}

// With origin 300, scale -1 and width 100 the rect runs from 200 to 300, giving x 200 and width
// 100.
Rect FrameRect(const Frame& f) {
  float w = f.scale.x * f.size.x, h = f.scale.y * f.size.y;
  // A negative scale flips the rect; keep a positive width and height.
  float x = w < 0 ? f.origin.x + w : f.origin.x;
  float y = h < 0 ? f.origin.y + h : f.origin.y;
  return {x, y, std::fabs(w), std::fabs(h)};
}

// Visits groups from the object upwards. A group with ignoreParentGroups still counts itself, as
// do the other enabled groups on its object; the walk ends only before the next parent. A disabled
// group neither counts nor stops the walk.
template <class Fn>
void ForEachGroup(const GameObject& go, Fn fn) {
  for (const GameObject* o = &go; o; o = ParentObject(*o)) {
    bool stop = false;
    for (auto* g : o->GetComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      fn(*g);
      if (g->ignoreParentGroups) stop = true;
    }
    if (stop) return;
  }
}

// The first active, enabled component of the object or its parents that
// handles the kind.
PointerHandler* FindHandler(GameObject* go, unsigned kind, GameObject** owner) {
  // A null go skips the loop and gives null, so callers can pass on a missed hit without a check.
  for (GameObject* o = go; o; o = ParentObject(*o)) {
    for (auto& c : o->components()) {
      if (!c->isActiveAndEnabled()) continue;
      auto* h = dynamic_cast<PointerHandler*>(c.get());
      // The kind may combine several bits; handling one of them is enough.
      if (h && (h->Handles() & kind)) {
        if (owner) *owner = o;
        return h;
      }
    }
  }
  // Clearing the owner matters to callers that reuse one variable for several searches: a miss
  // must not leave the earlier owner in it.
  if (owner) *owner = nullptr;
  return nullptr;
}

// Every handler of the kind on one object.
template <class Fn>
void ForHandlersOn(GameObject& go, unsigned kind, Fn fn) {
  // A handler may add, remove or destroy components, which would upset a loop over the live list.
  // The copy holds weak references, and each is checked again right before its call.
  std::vector<Ref<Component>> comps;
  for (auto& c : go.components()) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<PointerHandler*>(c); h && (h->Handles() & kind)) fn(*h);
  }
}

}  // namespace

// --- RectTransform ---

Rect RectTransform::ParentRect() const {
  Frame f = ParentFrame(gameObject());
  return {0, 0, f.size.x, f.size.y};
}

// Anchors give a span of the parent, sizeDelta is added to it, and the pivot places the result.
// With a parent 1000 wide, anchors 0 and 1, sizeDelta -100, pivot 0.5 and no offset, the width is
// 900, the reference point 500 and x 500 - 450 = 50.
Rect RectTransform::RectInParent() const {
  Rect p = ParentRect();
  Vector2 amin(p.width * anchorMin.x, p.height * anchorMin.y);
  Vector2 amax(p.width * anchorMax.x, p.height * anchorMax.y);
  Vector2 size(amax.x - amin.x + sizeDelta.x, amax.y - amin.y + sizeDelta.y);
  // Unclamped, since a pivot may lie outside 0 to 1.
  Vector2 ref(mathf::LerpUnclamped(amin.x, amax.x, pivot.x), mathf::LerpUnclamped(amin.y, amax.y, pivot.y));
  Vector2 at(ref.x + anchoredPosition.x, ref.y + anchoredPosition.y);
  return {at.x - pivot.x * size.x, at.y - pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::CanvasRect() const { return FrameRect(FrameOf(gameObject())); }

Rect RectTransform::ScreenRect() const {
  Rect r = CanvasRect();
  // The nearest canvas is also the one where FrameOf stopped, so this factor matches the units of
  // CanvasRect. With no canvas those units are already pixels.
  Canvas* c = canvas();
  float s = c ? c->scaleFactor() : 1.f;
  return {r.x * s, r.y * s, r.width * s, r.height * s};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Rect p = ParentRect();
  float span = axis == 0 ? p.width * (anchorMax.x - anchorMin.x) : p.height * (anchorMax.y - anchorMin.y);
  (axis == 0 ? sizeDelta.x : sizeDelta.y) = size - span;
}

Canvas* RectTransform::canvas() const {
  for (const GameObject* o = &gameObject(); o; o = ParentObject(*o))
    if (auto* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

// --- Canvas ---

float Canvas::scaleFactor() const {
  Engine* e = Engine::Current();
  // A zero or negative size would break the division or the logarithm below; a factor of 1 makes
  // canvas units equal pixels.
  if (!e || referenceResolution.x <= 0 || referenceResolution.y <= 0 || e->screenWidth() <= 0 ||
      e->screenHeight() <= 0)
    return 1;
  // Blending logarithms makes doubling and halving cancel out. A 2160 by 1920 screen with a 1080
  // by 1920 reference gives 1 and 0; at match 0.5 the blend is 0.5 and the factor about 1.414.
  float lw = std::log2(static_cast<float>(e->screenWidth()) / referenceResolution.x);
  float lh = std::log2(static_cast<float>(e->screenHeight()) / referenceResolution.y);
  return std::exp2(mathf::LerpUnclamped(lw, lh, mathf::Clamp01(matchWidthOrHeight)));
}

// The list holds raw pointers, so this entry must be taken out again by OnDisable before the
// canvas goes away.
void Canvas::OnEnable() { engine().ui().canvases_.push_back(this); }

void Canvas::OnDisable() { std::erase(engine().ui().canvases_, this); }

Vector2 Canvas::size() const {
  Engine* e = Engine::Current();
  if (!e) return referenceResolution;
  float s = scaleFactor();
  return {static_cast<float>(e->screenWidth()) / s, static_cast<float>(e->screenHeight()) / s};
}

// --- CanvasGroup ---

float CanvasGroup::Alpha(const GameObject& go) {
  float a = 1;
  // Nested groups multiply: 0.5 inside 0.5 gives 0.25.
  ForEachGroup(go, [&](const CanvasGroup& g) { a *= g.alpha; });
  return a;
}

bool CanvasGroup::Interactable(const GameObject& go) {
  bool on = true;
  ForEachGroup(go, [&](const CanvasGroup& g) { on = on && g.interactable; });
  return on;
}

bool CanvasGroup::BlocksRaycasts(const GameObject& go) {
  bool on = true;
  ForEachGroup(go, [&](const CanvasGroup& g) { on = on && g.blocksRaycasts; });
  return on;
}

// --- Graphic and widgets ---

float Graphic::EffectiveAlpha() const { return color.a * CanvasGroup::Alpha(gameObject()); }

RectTransform* Graphic::rectTransform() const { return gameObject().GetComponent<RectTransform>(); }

bool Selectable::IsInteractable() const { return interactable && CanvasGroup::Interactable(gameObject()); }

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
  // FindHandler does not look at interactable, so a button that is switched off still takes the
  // click and drops it here, rather than letting it pass to a handler further up. The active check
  // serves direct callers.
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

float Slider::Clamp(float v) const {
  // The bounds may be given in either order. NaN and both infinities become the lower bound.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (!std::isfinite(v)) v = lo;
  v = mathf::Clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValueWithoutNotify(float v) {
  value = Clamp(v);
  UpdateVisuals();
}

void Slider::SetValue(float v) {
  float next = Clamp(v);
  // Compared after clamping: on a 0 to 1 slider standing at 1, setting 5 changes nothing and calls
  // no listener.
  if (next == value) return;
  value = next;
  UpdateVisuals();
  // Comes last so that listeners find the value and the visuals already updated.
  onValueChanged.Invoke(value);
}

void Slider::UpdateVisuals() {
  // For a range of 0 to 10 and a value of 2.5, t is 0.25: the fill is anchored from 0 to 0.25 and
  // the handle at 0.25. Offsets and sizeDelta are left alone, so they still add to what the
  // anchors give.
  float t = mathf::Clamp01(normalizedValue());
  if (RectTransform* fill = fillRect.get()) {
    fill->anchorMin.x = 0;
    fill->anchorMax.x = t;
  }
  if (RectTransform* handle = handleRect.get()) {
    handle->anchorMin.x = t;
    handle->anchorMax.x = t;
  }
}

float Slider::normalizedValue() const {
  // An empty range has no span to divide by; the slider shows as empty.
  if (maxValue == minValue) return 0;
  return mathf::InverseLerp(minValue, maxValue, value);
}

// --- UiSystem ---

UiSystem::UiSystem(Engine& engine) : engine_(engine) {}

namespace {
void CollectGraphics(GameObject& go, std::vector<Graphic*>& out) {
  // An inactive object cuts off its whole subtree, while a disabled graphic only leaves out
  // itself. Adding an object's own graphics before recursing is what draws parents beneath their
  // children.
  if (!go.activeInHierarchy()) return;
  for (auto& c : go.components())
    if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled()) out.push_back(g);
  for (Transform* child : go.transform().children()) CollectGraphics(child->gameObject(), out);
}
}  // namespace

std::vector<Graphic*> UiSystem::GraphicsInDrawOrder() const {
  // The canvases register themselves while they are enabled on an active
  // object; they draw in creation order within one sorting order.
  if (canvases_.empty()) return {};
  std::vector<Canvas*> canvases;
  for (Canvas* c : canvases_) {
    if (c->gameObject().destroyQueued()) continue;
    // Nested canvases draw with their outermost canvas.
    bool nested = false;
    for (GameObject* p = ParentObject(c->gameObject()); p && !nested; p = ParentObject(*p))
      nested = p->GetComponent<Canvas>() != nullptr;
    if (!nested) canvases.push_back(c);
  }
  // The list is in enabling order, so creation order is compared explicitly; otherwise switching a
  // canvas off and on would move it to the top of its sorting order.
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->gameObject().creationOrder() < b->gameObject().creationOrder();
  });
  std::vector<Graphic*> out;
  for (Canvas* c : canvases) CollectGraphics(c->gameObject(), out);
  return out;
}

// A graphic that fails a test lets the ray through to the one drawn before it. Alpha is not
// tested, so a fully transparent graphic can still be hit.
Graphic* UiSystem::Raycast(Vector2 screen) const {
  auto graphics = GraphicsInDrawOrder();
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget) continue;
    RectTransform* rt = g->rectTransform();
    if (!rt || !rt->ContainsScreenPoint(screen)) continue;
    if (!CanvasGroup::BlocksRaycasts(g->gameObject())) continue;
    if (auto clip = ClipRectOf(g->gameObject()); clip && !clip->Contains(screen)) continue;
    return g;
  }
  return nullptr;
}

std::optional<Rect> UiSystem::ClipRectOf(const GameObject& go) {
  std::optional<Rect> clip;
  // Starts at the object itself, so a mask clips the graphics on its own object too.
  for (const GameObject* o = &go; o; o = ParentObject(*o)) {
    auto* mask = o->GetComponent<RectMask>();
    if (!mask || !mask->enabled()) continue;
    auto* rt = o->GetComponent<RectTransform>();
    if (!rt) continue;
    Rect r = rt->ScreenRect();
    if (!clip) {
      clip = r;
      continue;
    }
    float x0 = std::max(clip->x, r.x), y0 = std::max(clip->y, r.y);
    float x1 = std::min(clip->x + clip->width, r.x + r.width), y1 = std::min(clip->y + clip->height, r.y + r.height);
    // Spans 0 to 100 and 60 to 200 leave 60 to 100. Rects that do not meet give a size of zero,
    // not an empty optional, which would mean unclipped.
    clip = Rect{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
  }
  return clip;
}

void UiSystem::SetSelected(Selectable* s) {
  Selectable* old = selected_.get();
  if (old == s) return;
  // Stored before the callbacks, so they see the new selection. If OnDeselect selects something
  // else or destroys s, the check below keeps OnSelect from being called on it.
  selected_ = s;
  if (old) old->OnDeselect();
  if (s && selected_.get() == s) s->OnSelect();
}

bool UiSystem::IsPointerOverUi(int pointer) const {
  for (auto& p : pointers_)
    if (p.data.pointerId == pointer && p.seen) return p.data.pointerEnter != nullptr;
  return false;
}

void UiSystem::Process() {
  Input& input = engine_.input();
  for (auto& p : pointers_) p.seen = false;
  auto pointerFor = [&](int id) -> Pointer& {
    for (auto& p : pointers_)
      if (p.data.pointerId == id) return p;
    // Growing the vector invalidates references to its elements, so a Pointer& must not be kept
    // across another pointerFor call.
    pointers_.push_back({});
    pointers_.back().data.pointerId = id;
    return pointers_.back();
  };
  for (int i = 0; i < input.touchCount(); ++i) {
    const Touch& t = input.GetTouch(i);
    Pointer& p = pointerFor(t.fingerId);
    p.seen = true;
    bool began = t.phase == TouchPhase::Began;
    bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    Handle(p, began, ended, t.position);
  }
  // The mouse hovers as pointer 0 when no press is on; a hover that has not
  // moved since the last pass has nothing new to say.
  if (!input.FindTouch(0)) {
    Pointer& p = pointerFor(0);
    // The handled flag makes a new pointer go through Handle once, even if the mouse rests exactly
    // where its fresh data starts.
    const bool still = p.handled && !p.down && p.data.position == input.mousePosition();
    p.seen = true;
    if (!still) Handle(p, false, false, input.mousePosition());
    p.handled = true;
  }
  if (Vector2 wheel = input.mouseScrollDelta(); wheel.x != 0 || wheel.y != 0) {
    Pointer& p = pointerFor(0);
    p.seen = true;
    if (GameObject* over = p.enter.get()) {
      // A copy, so the wheel movement does not stay in the pointer's data for later events.
      PointerEventData d = p.data;
      d.scrollDelta = wheel;
      d.pointerEnter = over;
      if (auto* h = FindHandler(over, PointerHandler::kScroll, nullptr)) h->OnScroll(d);
    }
  }
  // A finger that lifted was seen in this pass, so its entry lasts until the next one and
  // IsPointerOverUi can still answer in the release frame. Pointers that are down are kept even
  // when unseen.
  std::erase_if(pointers_, [](const Pointer& p) { return !p.seen && !p.down; });
}

void UiSystem::Handle(Pointer& p, bool pressed, bool released, Vector2 position) {
  PointerEventData& d = p.data;
  // Objects the pointer named may have gone since the last frame, or during
  // a handler: read them through the weak references before every call.
  auto usable = [](const Ref<GameObject>& r) -> GameObject* {
    GameObject* go = r.get();
    return go && go->activeInHierarchy() ? go : nullptr;
  };
  auto sync = [&] {
    // Not filtered by usable: an object that was just deactivated must still count as the old one,
    // so that its chain, with parents that may be active, gets its exits.
    d.pointerEnter = p.enter.get();
    d.pointerPress = usable(p.press);
    d.pointerDrag = usable(p.drag);
  };
  sync();
  // Must come before the position is overwritten.
  d.delta = position - d.position;
  d.position = position;

  Graphic* hit = Raycast(position);
  GameObject* over = hit ? &hit->gameObject() : nullptr;
  if (over != d.pointerEnter) {
    // Exit from the old object up to the common parent, then enter down.
    std::vector<Ref<GameObject>> oldChain, newChain;
    for (GameObject* o = d.pointerEnter; o; o = ParentObject(*o)) oldChain.emplace_back(o);
    for (GameObject* o = over; o; o = ParentObject(*o)) newChain.emplace_back(o);
    auto inChain = [](const std::vector<Ref<GameObject>>& chain, GameObject* o) {
      return std::any_of(chain.begin(), chain.end(), [o](auto& r) { return r.get() == o; });
    };
    // Set before the exits, so handlers already see the new object in pointerEnter.
    p.enter = over;
    for (auto& r : oldChain) {
      GameObject* o = r.get();
      // The first shared object ends the walk, since all above it is shared as well. Going from C
      // in B in A to D in A, C and B get exit, D gets enter and A gets neither.
      if (!o || inChain(newChain, o)) break;
      sync();
      ForHandlersOn(*o, PointerHandler::kExit, [&](PointerHandler& h) { h.OnPointerExit(d); });
    }
    // The chain starts at the hit object, so enters run from the innermost object outwards.
    for (auto& r : newChain) {
      GameObject* o = r.get();
      if (!o || inChain(oldChain, o)) break;
      sync();
      ForHandlersOn(*o, PointerHandler::kEnter, [&](PointerHandler& h) { h.OnPointerEnter(d); });
    }
    // Handlers may have destroyed the object since the hit test.
    over = p.enter.get();
  }

  if (pressed) {
    d.pressPosition = position;
    d.dragging = false;
    GameObject* owner = nullptr;
    PointerHandler* down = FindHandler(over, PointerHandler::kDown, &owner);
    // With no down handler, the nearest click or up handler stands in as the pressed object; a
    // button, which handles clicks alone, is pressed this way.
    if (!down) FindHandler(over, PointerHandler::kClick | PointerHandler::kUp, &owner);
    p.press = owner;
    FindHandler(over, PointerHandler::kBeginDrag | PointerHandler::kDrag | PointerHandler::kEndDrag |
                          PointerHandler::kInitializePotentialDrag,
                &owner);
    p.drag = owner;
    p.down = true;
    // A press elsewhere than on the selected one deselects it.
    if (Selectable* sel = selected_.get()) {
      bool onIt = false;
      for (GameObject* o = over; o && !onIt; o = ParentObject(*o)) onIt = o == &sel->gameObject();
      if (!onIt) SetSelected(nullptr);
    }
    sync();
    if (GameObject* dragObj = usable(p.drag))
      if (auto* h = FindHandler(dragObj, PointerHandler::kInitializePotentialDrag, nullptr))
        h->OnInitializePotentialDrag(d);
    sync();
    if (down) down->OnPointerDown(d);
    return;
  }
  if (!p.down) return;

  // Without a drag handler dragging stays false, so a press that wandered far can still end in a
  // click.
  if (GameObject* dragObj = usable(p.drag)) {
    // The distance must exceed the threshold: a move of (6, 8) is exactly 10 and starts nothing,
    // (6, 9) does. The frame that begins the drag sends no drag call, and if it is also the
    // release, end drag follows directly.
    if (!d.dragging && (position - d.pressPosition).magnitude() > kDragThreshold) {
      d.dragging = true;
      sync();
      if (auto* h = FindHandler(dragObj, PointerHandler::kBeginDrag, nullptr)) h->OnBeginDrag(d);
    } else if (d.dragging && !released && (d.delta.x != 0 || d.delta.y != 0)) {
      // The release frame's move comes with the end of the drag, so the
      // handler still sees the last drag step apart from the release.
      sync();
      if (auto* h = FindHandler(dragObj, PointerHandler::kDrag, nullptr)) h->OnDrag(d);
    }
  }

  if (released) {
    // Up goes to the pressed object wherever the pointer is now, or to the nearest parent that
    // handles up.
    if (GameObject* o = usable(p.press)) {
      sync();
      if (auto* h = FindHandler(o, PointerHandler::kUp, nullptr)) h->OnPointerUp(d);
    }
    over = p.enter.get();
    GameObject* clickOwner = nullptr;
    PointerHandler* click = FindHandler(over, PointerHandler::kClick, &clickOwner);
    if (GameObject* o = usable(p.press); click && o && !d.dragging) {
      GameObject* pressedClick = nullptr;
      // Compares click handlers, not graphics: pressing a button's label and releasing on its icon
      // still clicks.
      FindHandler(o, PointerHandler::kClick, &pressedClick);
      sync();
      if (pressedClick == clickOwner) click->OnPointerClick(d);
    }
    if (GameObject* o = usable(p.drag); d.dragging && o) {
      sync();
      if (auto* h = FindHandler(o, PointerHandler::kEndDrag, nullptr)) h->OnEndDrag(d);
    }
    // Cleared after the calls above, because the click test and the end drag both depend on the
    // flag.
    d.dragging = false;
    p.press.Reset();
    p.drag.Reset();
    p.down = false;
    sync();
  }
}

}  // namespace engine
