#pragma once
// The small world-space bar on the player that reads the absorb time left:
// the fill's x scale is the share of the time left, its colour follows
// fillColorGradient over that share, and the label says absorbingStr while
// time is left, absorbEndStr once it has run out, and counterStr (on a grey
// fill) while the player counter-shoots. When absorbing stops the shown time
// falls back at valueChangeSpd seconds per second instead of jumping.
//
// The bar is a pooled attachment: each spawn resets the fill and, while it
// has none, takes the absorb field of its object or its parents as owner.
// The label is a text on a canvas of its own below the bar; the bar keeps it
// over itself on the screen.
#include <string>

#include "core/recyclable.h"
#include "engine/gradient.h"
#include "engine/renderer.h"
#include "engine/ui.h"

namespace game {

class AbsorbBehaviour;

class UIAbsorbBar : public RecyclableAttachment {
  ENGINE_CLASS(UIAbsorbBar, RecyclableAttachment)

  // --- Set in the template ---
  engine::Ref<engine::GameObject> currBar;        // x scale = absorb time left
  engine::Ref<engine::SpriteRenderer> currBarSr;  // the fill
  engine::Gradient fillColorGradient;             // over the time left, 0..1
  engine::Ref<engine::Text> currText;             // optional label
  std::string absorbingStr;
  std::string absorbEndStr;
  std::string counterStr;
  float valueChangeSpd = 10;

  // --- State ---
  engine::Ref<AbsorbBehaviour> owner;
  float currValue = 0;  // the absorb time shown

  // Takes the owner only while none is set.
  virtual void SetOwner(AbsorbBehaviour* value);
  virtual float GetCurrValue();
  virtual float GetMaxValue();
  virtual void UpdateView();

  void SpawnReset() override;
  void Update() override;

 private:
  void PlaceLabel();
};

}  // namespace game
