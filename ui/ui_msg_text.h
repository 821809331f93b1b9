#pragma once
// A floating text from the pool "FloatUI". Show() plays the text's style and
// the text returns itself to the pool when the style ends:
// - Style1: rises 80 units over 0.5 s, then fades out over 0.5 s after
//   `time` seconds.
// - Style2: grows to twice its size over `time`, then shrinks to nothing
//   while fading over `time`.
// - Style3: stays `time` seconds.
// The styles run on unscaled time, so texts leave while the game is paused.
// A background image, when set, is sized to the text plus a margin.
#include <string>

#include "core/hotfix_behaviour.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/reflection.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

enum class EMsgStyle { Style1 = 0, Style2 = 1, Style3 = 2 };

class UIMsgText : public HotfixBehaviour {
  ENGINE_CLASS(UIMsgText, HotfixBehaviour)

  static constexpr const char* kPool = "FloatUI";

  engine::Ref<engine::RectTransform> rectTransform;
  engine::Ref<engine::Text> msgText;
  engine::Ref<engine::CanvasGroup> canvasGroup;
  engine::Ref<engine::Image> bgImage;  // optional
  EMsgStyle style = EMsgStyle::Style1;
  float time = 1;
  bool isSpawned = false;
  // Stopped at despawn when it is playing; the styles do not use it.
  engine::Tween tween;

  // Once per spawn: plays the style.
  virtual void Show();
  // Flashes white and back 6 times over 0.2 s each (scaled time), then hides
  // and despawns.
  void FlashFadeout();
  // Back to the pool; nothing when not spawned.
  void Despawn();

  // The size a text's content takes: the widest line by the line count, at
  // an average glyph width of 0.6 of the font size and lines of 1.2 of it.
  static engine::Vector2 PreferredSize(const engine::Text& text);

 private:
  float Alpha() const;
  void SetAlpha(float a);

  // The rise and fade of Style1, kept to be made again in place.
  engine::Tween moveTween_;
  engine::Tween fadeTween_;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EMsgStyle, {"Style1", 0}, {"Style2", 1}, {"Style3", 2})
