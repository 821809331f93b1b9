/*
 * Builds tweens that differ only in which part of anchoredPosition they write. The getter and
 * setter hold the rect through an engine::Ref and test it on each use, so a tween that outlives
 * the rect does no harm. The tween is returned for the caller to add delay, ease, loops or a
 * completion callback.
 */
#pragma once
// Tweens of rect transform values the menu widgets animate. Each is linked to
// the rect's object, so it ends when the object is destroyed.
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

inline engine::Tween TweenAnchorPos(engine::RectTransform& rect, engine::Vector2 to, float duration) {
  engine::Ref<engine::RectTransform> r(&rect);
  return engine::tweens::To([r]() { return r ? r->anchoredPosition : engine::Vector2{}; },
                            [r](engine::Vector2 v) {
                              if (r) r->anchoredPosition = v;
                            },
                            to, duration)
      .SetLink(rect.gameObject());
}

// Writes x alone, so y stays free for other code or for a TweenAnchorY running at the same time.
inline engine::Tween TweenAnchorX(engine::RectTransform& rect, float to, float duration) {
  engine::Ref<engine::RectTransform> r(&rect);
  return engine::tweens::To([r]() { return r ? r->anchoredPosition.x : 0.f; },
                            [r](float v) {
                              if (r) r->anchoredPosition.x = v;
                            },
                            to, duration)
      .SetLink(rect.gameObject());
}

inline engine::Tween TweenAnchorY(engine::RectTransform& rect, float to, float duration) {
  engine::Ref<engine::RectTransform> r(&rect);
  return engine::tweens::To([r]() { return r ? r->anchoredPosition.y : 0.f; },
                            [r](float v) {
                              if (r) r->anchoredPosition.y = v;
                            },
                            to, duration)
      .SetLink(rect.gameObject());
}

}  // namespace game
