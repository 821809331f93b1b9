/*
 * Plays the life of a pooled floating text from Show to Despawn. Show sets isSpawned and starts
 * the tweens or the delayed call of the chosen style, whose end calls Despawn. Despawn clears the
 * flag and gives the object back, which lets the next Show run. FlashFadeout is another way to
 * end, leading to the same Despawn. Since objects are reused, each tweened style first resets what
 * its last run left changed.
 */
#include "ui/ui_msg_text.h"

#include <algorithm>

#include "core/game_res.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pool.h"

namespace game {

ENGINE_DEFINE_CLASS(UIMsgText, "UIMsgText") {
  c.Field("rectTransform", &UIMsgText::rectTransform);
  c.Field("msgText", &UIMsgText::msgText);
  c.Field("canvasGroup", &UIMsgText::canvasGroup);
  c.Field("bgImage", &UIMsgText::bgImage);
  c.Field("style", &UIMsgText::style);
  c.Field("time", &UIMsgText::time);
}

// Estimates the size from character counts alone, without asking the font. "Gold" over "+1250" at
// font size 20 has a widest line of 5 and 2 lines, which gives 5 * 20 * 0.6 = 60 by 2 * 20 * 1.2 =
// 48. An empty text is 0 wide and still one line high.
engine::Vector2 UIMsgText::PreferredSize(const engine::Text& text) {
  size_t widest = 0, current = 0, lines = 1;
  for (unsigned char ch : text.text) {
    if (ch == '\n') {
      ++lines;
      current = 0;
      continue;
    }
    // In UTF-8 the bytes after the first of a character have 10 as their top two bits and are
    // skipped here, so a three-byte character adds 1 to the width and not 3.
    if ((ch & 0xC0) != 0x80) widest = std::max(widest, ++current);  // one per code point
  }
  const float size = static_cast<float>(text.fontSize);
  return {static_cast<float>(widest) * size * 0.6f, static_cast<float>(lines) * size * 1.2f};
}

float UIMsgText::Alpha() const {
  if (engine::CanvasGroup* g = canvasGroup.get()) return g->alpha;
  return 1;
}

void UIMsgText::SetAlpha(float a) {
  if (engine::CanvasGroup* g = canvasGroup.get()) g->alpha = a;
}

void UIMsgText::Show() {
  // A second call while the text is out would otherwise start a second set of tweens on the same
  // object.
  if (isSpawned) return;
  isSpawned = true;
  engine::Text* label = msgText.get();
  if (bgImage && label)
    if (engine::RectTransform* root = rectTransform.get()) {
      const engine::Vector2 size = PreferredSize(*label);
      // The margin is 60 units in all on each axis: a text of 60 by 48 gets a root of 120 by 108.
      root->sizeDelta = {size.x + 60, size.y + 60};
    }
  engine::Ref<UIMsgText> self(this);
  auto getAlpha = [self] { return self ? self->Alpha() : 0.f; };
  auto setAlpha = [self](float a) {
    if (self) self->SetAlpha(a);
  };
  auto despawn = [self] {
    if (self) self->Despawn();
  };
  engine::RectTransform* textRect = label ? label->rectTransform() : nullptr;
  switch (style) {
    case EMsgStyle::Style1: {
      // The tweens die with what they move (SetLink), so their calls may use
      // it directly: captures of one pointer keep the calls off the heap.
      // Each text makes these two again in the storage of its last ones,
      // which are over by the time the pool hands the text out again.
      // The fade's calls hold the canvas group's reference themselves, so a
      // frame of the fade reads the group without reading this text.
      SetAlpha(1);
      if (textRect) {
        // The last rise left the text 80 units up. As the move is relative, without this reset
        // each reuse would start and end 80 units higher.
        textRect->anchoredPosition = {0, 0};
        engine::tweens::To(moveTween_, [textRect] { return textRect->anchoredPosition; },
                           [textRect](engine::Vector2 v) { textRect->anchoredPosition = v; }, engine::Vector2{0, 80},
                           0.5f)
            .SetRelative()
            .SetEase(engine::Ease::InExpo)
            .SetUpdate(true)
            .SetLink(*textRect);
      }
      // With the default time of 1 the rise is over at 0.5 s, the fade runs from 1 s to 1.5 s, and
      // then the text despawns.
      engine::tweens::To(
          fadeTween_, [group = canvasGroup] { return group ? group->alpha : 1.f; },
          [group = canvasGroup](float a) {
            if (group) group->alpha = a;
          },
          0.f, 0.5f)
          .SetDelay(time)
          .SetUpdate(true)
          .OnComplete([this] { Despawn(); })
          .SetLink(*this);
      break;
    }
    case EMsgStyle::Style2: {
      SetAlpha(1);
      engine::Transform& t = label ? label->transform() : transform();
      // The last run shrank this transform to 0, so a reused text needs its full scale back before
      // it grows.
      t.SetLocalScale({1, 1, 1});
      engine::Sequence seq = engine::tweens::NewSequence();
      seq.Append(engine::tweens::Scale(t, 2.f, time));
      seq.Append(engine::tweens::Scale(t, 0.f, time));
      // Join runs the fade alongside the shrink appended just before it. With a time of 1 the text
      // grows from 0 to 1 s, then shrinks and fades from 1 to 2 s, twice the time in all.
      seq.Join(engine::tweens::To(getAlpha, setAlpha, 0.f, time));
      seq.SetUpdate(true).OnComplete(despawn).SetLink(*this);
      break;
    }
    case EMsgStyle::Style3:
      MyUtils::Invoke(time, despawn, this, true);
      break;
    default:
      break;  // stays until despawned by other means
  }
}

void UIMsgText::FlashFadeout() {
  engine::Text* label = msgText.get();
  if (!label) {
    SetAlpha(0);
    Despawn();
    return;
  }
  const engine::Color back = label->color;
  // White is set before the tween is made because the tween starts from the current colour; each
  // restarted loop then runs from white to the old colour.
  label->color = engine::Color::white();
  engine::Ref<engine::Text> ref(label);
  engine::Ref<UIMsgText> self(this);
  engine::Tween t = engine::tweens::To([ref] { return ref ? ref->color : engine::Color::white(); },
                                       [ref](engine::Color c) {
                                         if (ref) ref->color = c;
                                       },
                                       back, 0.2f);
  const GameRes* res = GameRes::Instance();
  const engine::AnimationCurve* pulse = res ? res->GetCurve("pulse") : nullptr;
  if (pulse)
    t.SetEase(*pulse);
  else
    engine::LogWarning("the game resources have no curve \"pulse\"; the flash uses the default ease");
  // Six loops of 0.2 s make 1.2 s before the text is hidden and despawned.
  t.SetLoops(6, engine::LoopType::Restart)
      .OnComplete([self] {
        if (!self) return;
        self->SetAlpha(0);
        self->Despawn();
      })
      .SetLink(*this);
}

void UIMsgText::Despawn() {
  if (!isSpawned) return;
  if (tween.IsPlaying()) tween.Kill();
  tween = engine::Tween();
  // Cleared before the object is handed back, so a second ending that arrives before the next Show
  // returns at the check above.
  isSpawned = false;
  // The pool is asked whether it handed this object out, so a text placed in the scene by other
  // means is not given to it.
  if (engine::Pool* pool = engine().pools().Find(kPool); pool && pool->IsSpawned(gameObject()))
    pool->Despawn(gameObject());
  else
    gameObject().SetActive(false);  // not from the pool: just hide it
}

}  // namespace game
