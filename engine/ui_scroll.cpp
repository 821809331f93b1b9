/*
 * Moves the content's anchoredPosition in answer to drags, the wheel and time. OnBeginDrag records
 * the start, OnDrag places the content relative to it, and OnEndDrag may pick a page to snap to.
 * LateUpdate measures velocity during a drag and afterwards spends it on snapping, elastic return
 * or inertia. BoundsOffset serves them all: it gives the move that brings the content back to the
 * view. It measures the content where it currently stands, so a new position must be written
 * before it is called.
 */
#include "engine/ui_scroll.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/smooth_damp.h"

namespace engine {

ENGINE_DEFINE_CLASS(ScrollRect, "ScrollRect") {
  c.Field("content", &ScrollRect::content);
  c.Field("viewport", &ScrollRect::viewport);
  c.Field("horizontal", &ScrollRect::horizontal);
  c.Field("vertical", &ScrollRect::vertical);
  c.Field("movementType", &ScrollRect::movementType);
  c.Field("elasticity", &ScrollRect::elasticity);
  c.Field("inertia", &ScrollRect::inertia);
  c.Field("decelerationRate", &ScrollRect::decelerationRate);
  c.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
  c.Field("snapPageSize", &ScrollRect::snapPageSize);
  c.Field("snapFlickSpeed", &ScrollRect::snapFlickSpeed);
}

namespace {

float RubberDelta(float over, float view) {
  if (!(view > 0)) return 0;
  float s = over < 0 ? -1.f : 1.f;
  // Grows ever more slowly and stays below view: 100 over in a view of 100 gives (1 - 1 / 1.55) *
  // 100, about 35.5.
  return (1 - 1 / (std::fabs(over) * 0.55f / view + 1)) * view * s;
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

}  // namespace

RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return GetComponent<RectTransform>();
}

float ScrollRect::CanvasScale() const {
  auto* rt = GetComponent<RectTransform>();
  Canvas* c = rt ? rt->canvas() : nullptr;
  float s = c ? c->scaleFactor() : 1.f;
  return s > 0 ? s : 1.f;
}

// Canvas units per unit of anchoredPosition, taken from the width of the content's parent: 200
// wide but covering 400 on the canvas gives 2. Falls back to 1, since callers divide by it.
float ScrollRect::ContentUnitScale() const {
  RectTransform* c = content.get();
  Transform* p = c ? c->transform().parent() : nullptr;
  auto* prt = p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
  if (!prt) return 1;
  Vector2 size = prt->size();
  Rect r = prt->CanvasRect();
  float s = size.x != 0 ? r.width / std::fabs(size.x) : 1.f;
  return s > 0 && std::isfinite(s) ? s : 1.f;
}

Vector2 ScrollRect::BoundsOffset() const {
  RectTransform* c = content.get();
  RectTransform* v = ViewRect();
  if (!c || !v) return {};
  Rect cr = c->CanvasRect(), vr = v->CanvasRect();
  Vector2 off;
  if (horizontal) {
    // Content narrower than the view is held to its left edge. Otherwise only a gap is closed: a
    // view of 0..100 and content of -250..50 give +50.
    if (cr.width <= vr.width || cr.xMin() > vr.xMin()) off.x = vr.xMin() - cr.xMin();
    else if (cr.xMax() < vr.xMax()) off.x = vr.xMax() - cr.xMax();
  }
  if (vertical) {
    // Vertically the top edge takes that part, y pointing up.
    if (cr.height <= vr.height || cr.yMax() < vr.yMax()) off.y = vr.yMax() - cr.yMax();
    else if (cr.yMin() > vr.yMin()) off.y = vr.yMin() - cr.yMin();
  }
  float k = ContentUnitScale();
  return {off.x / k, off.y / k};
}

void ScrollRect::StopMovement() {
  velocity = {};
  snapping_ = false;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { StopMovement(); }

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  RectTransform* c = content.get();
  if (!c) return;
  dragging_ = true;
  snapping_ = false;
  velocity = {};
  pointerStart_ = data.pressPosition;  // the content follows the finger from where it went down
  contentStart_ = c->anchoredPosition;
  prevPosition_ = c->anchoredPosition;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  RectTransform* c = content.get();
  if (!c || !dragging_) return;
  const float k = CanvasScale() * ContentUnitScale();
  Vector2 delta = Mask({(data.position.x - pointerStart_.x) / k, (data.position.y - pointerStart_.y) / k});
  // Taken from the recorded start, not the last position, so the bounds correction does not build
  // up from one event to the next.
  Vector2 pos = contentStart_ + delta;
  c->anchoredPosition = pos;
  if (movementType == MovementType::Unrestricted) return;
  Vector2 off = BoundsOffset();
  pos += off;
  if (movementType == MovementType::Elastic) {
    Rect vr = ViewRect() ? ViewRect()->CanvasRect() : Rect{};
    float ku = ContentUnitScale();
    // pos is now back at the edge, and subtracting lets it out again by the damped amount: off.x =
    // -100 in a view of 100, at unit scale 1, leaves it 35.5 past the edge. RubberDelta works in
    // canvas units, hence the factor ku both ways.
    if (off.x != 0) pos.x -= RubberDelta(off.x * ku, vr.width) / ku;
    if (off.y != 0) pos.y -= RubberDelta(off.y * ku, vr.height) / ku;
  }
  c->anchoredPosition = pos;
}

void ScrollRect::OnEndDrag(PointerEventData& data) {
  RectTransform* c = content.get();
  // Must run before dragging_ is cleared, or OnDrag would return at once.
  ScrollRect::OnDrag(data);  // the release's own move
  dragging_ = false;
  if (!c) return;
  const bool snapX = horizontal && snapPageSize.x > 0, snapY = vertical && snapPageSize.y > 0;
  if (!snapX && !snapY) return;
  Vector2 pos = c->anchoredPosition;
  // A fast release turns one page from the starting page, however far the drag went; a slow one
  // goes to the nearest. With pages of 300, a start at -300 and a release at -340, a flick in the
  // negative direction gives -600 and a slow release -300.
  auto target = [&](float p, float start, float v, float page) {
    float startPage = std::round(start / page);
    if (std::fabs(v) > snapFlickSpeed) return (startPage + (v > 0 ? 1.f : -1.f)) * page;
    return std::round(p / page) * page;
  };
  snapTarget_ = pos;
  if (snapX) snapTarget_.x = target(pos.x, contentStart_.x, velocity.x, snapPageSize.x);
  if (snapY) snapTarget_.y = target(pos.y, contentStart_.y, velocity.y, snapPageSize.y);
  // Within the bounds.
  c->anchoredPosition = snapTarget_;
  // The content stands at the target just for this measurement; the next line puts it back so that
  // LateUpdate can glide there.
  if (movementType != MovementType::Unrestricted) snapTarget_ += BoundsOffset();
  c->anchoredPosition = pos;
  snapping_ = true;
  velocity = {};
}

void ScrollRect::OnScroll(PointerEventData& data) {
  RectTransform* c = content.get();
  if (!c) return;
  StopMovement();
  Vector2 d = data.scrollDelta;
  // When only horizontal scrolling is on, the larger wheel axis drives it, so a plain vertical
  // wheel works, with its sign turned.
  if (horizontal && !vertical) d = {std::fabs(d.x) > std::fabs(d.y) ? d.x : -d.y, 0};
  Vector2 pos = c->anchoredPosition;
  pos.x -= d.x * scrollSensitivity * (horizontal ? 1.f : 0.f);
  pos.y -= d.y * scrollSensitivity * (vertical ? 1.f : 0.f);
  c->anchoredPosition = pos;
  if (movementType != MovementType::Unrestricted) c->anchoredPosition = pos + BoundsOffset();
  prevPosition_ = c->anchoredPosition;
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.get();
  if (!c) return;
  const float dt = engine().time().unscaledDeltaTime;
  // dt divides below when the drag's speed is measured.
  if (!(dt > 0)) return;
  Vector2 pos = c->anchoredPosition;
  if (!dragging_) {
    Vector2 off = movementType == MovementType::Unrestricted ? Vector2{} : BoundsOffset();
    // Keeps the smoothing time above zero when elasticity is 0.
    const float smooth = std::max(elasticity, 0.0001f);
    float* p[2] = {&pos.x, &pos.y};
    float* v[2] = {&velocity.x, &velocity.y};
    const float o[2] = {off.x, off.y};
    const float t[2] = {snapTarget_.x, snapTarget_.y};
    const bool axis[2] = {horizontal, vertical};
    for (int a = 0; a < 2; ++a) {
      if (!axis[a]) {
        *v[a] = 0;
        continue;
      }
      // One rule per axis, in order of priority: snap, elastic return, inertia, rest.
      if (snapping_) {
        *p[a] = SmoothDamp(*p[a], t[a], *v[a], smooth, kInfinity, dt);
      } else if (movementType == MovementType::Elastic && o[a] != 0) {
        *p[a] = SmoothDamp(*p[a], *p[a] + o[a], *v[a], smooth, kInfinity, dt);
        if (std::fabs(*v[a]) < 1) *v[a] = 0;
      } else if (inertia) {
        *v[a] *= std::pow(decelerationRate, dt);
        // Raising the rate to dt makes the decay independent of frame rate: a rate of 0.1 leaves a
        // tenth after one second. Decay alone would not reach zero, so slow movement is cut off
        // here.
        if (std::fabs(*v[a]) < 1) *v[a] = 0;
        *p[a] += *v[a] * dt;
      } else {
        *v[a] = 0;
      }
    }
    // Both axes must arrive before snapping ends; an axis without pages has its release position,
    // corrected to the bounds, as target.
    if (snapping_ && std::fabs(pos.x - snapTarget_.x) < 0.01f && std::fabs(pos.y - snapTarget_.y) < 0.01f) {
      pos = snapTarget_;
      snapping_ = false;
      velocity = {};
    }
    c->anchoredPosition = pos;
    if (movementType == MovementType::Clamped) {
      pos += BoundsOffset();
      c->anchoredPosition = pos;
    }
  } else if (inertia) {
    Vector2 now{(pos.x - prevPosition_.x) / dt, (pos.y - prevPosition_.y) / dt};
    // Blends in part of each frame's speed, 0.2 at dt = 0.02 and all of it from 0.1 up, so one
    // uneven frame does not decide the release speed.
    float f = std::min(1.f, dt * 10);
    velocity = Mask({velocity.x + (now.x - velocity.x) * f, velocity.y + (now.y - velocity.y) * f});
  }
  prevPosition_ = c->anchoredPosition;
}

}  // namespace engine
