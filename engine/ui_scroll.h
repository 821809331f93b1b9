#pragma once
// A scroll view: content that moves inside a viewport by drags, with
// inertia and elastic ends, the mouse wheel, and optional snapping to pages.
//
// - Put a RectMask on the viewport (or the scroll view's own object) to clip
//   the content to it; the scroll view itself only moves the content.
// - Positions are the content's anchored position; pointer moves are taken
//   in canvas units (screen pixels over the canvas's scale factor) and over
//   the scale of the content's parent.
// - Bounds: content larger than the viewport may move until its edge meets
//   the viewport's edge; content smaller than the viewport rests with its
//   left and top edges on the viewport's. Unrestricted ignores the bounds;
//   Clamped never leaves them; Elastic lets a drag pull past them, with a
//   growing resistance (the pull shown is (1 - 1 / (over · 0.55 / view + 1))
//   · view of an overshoot `over` on an axis of length `view`), and springs
//   back after the release over about `elasticity` seconds.
// - Inertia: after a release the content keeps the velocity of the drag's
//   last frames and slows by decelerationRate per second (velocity ×
//   rate^dt); below 1 unit a second it stops. A press stops it.
// - Snapping (snapPageSize > 0 on an axis): at the release the content goes
//   to the nearest whole multiple of the page size on that axis, or to the
//   next one in the drag's direction when the release is faster than
//   snapFlickSpeed; within the bounds; the slide takes about `elasticity`
//   seconds.
// - The wheel: a notch moves scrollSensitivity units (y of the wheel on the
//   vertical axis, or on the horizontal one when that is the only axis);
//   up shows what is above. A wheel move stays within the bounds.
// - The scroll view runs in unscaled time, in its late update.
// - The steps (potential drag, begin, drag, end, scroll, late update) are
//   virtual, so a subclass can route a drag elsewhere.
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/ui.h"

namespace engine {

class ScrollRect : public Component, public PointerHandler {
  ENGINE_CLASS(ScrollRect, Component)
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // none: the scroll view's own rect
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 40;
  Vector2 snapPageSize;
  float snapFlickSpeed = 300;

  Vector2 velocity;
  bool dragging() const { return dragging_; }
  bool snapping() const { return snapping_; }
  // The offset (content units) that would bring the content within bounds.
  Vector2 BoundsOffset() const;
  // Stops the content where it is.
  void StopMovement();

  unsigned Handles() const override {
    return kInitializePotentialDrag | kBeginDrag | kDrag | kEndDrag | kScroll;
  }
  void OnInitializePotentialDrag(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;
  void LateUpdate() override;

 protected:
  RectTransform* ViewRect() const;
  // Canvas units per content unit (the content parent's scale).
  float ContentUnitScale() const;
  float CanvasScale() const;

 private:
  Vector2 Mask(Vector2 v) const { return {horizontal ? v.x : 0, vertical ? v.y : 0}; }
  bool dragging_ = false;
  bool snapping_ = false;
  Vector2 snapTarget_;
  Vector2 pointerStart_;
  Vector2 contentStart_;
  Vector2 prevPosition_;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::ScrollRect::MovementType, {"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2})
