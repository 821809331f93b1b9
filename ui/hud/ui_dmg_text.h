#pragma once
// Floating damage numbers: a short-lived text that pops up over an entity
// when it takes damage, follows it for a moment and flies off while fading.
// Plain (Normal) hits on the same health merge into one number that counts
// up; hits of other types always get their own number.
//
// - Key of a number: dmgId + the owner's healthId × 10000 + the damage
//   type's value × 100. A hit merges into the live number of its key only
//   when that number's owner is the hit's own health; another health with
//   the same key gets a number of its own (and takes over the key).
// - Templates live in the pool "FloatUI" under the names "<Type>DmgText"
//   ("NormalDmgText", "FireDmgText", ...) and "NoEffectDmgText" (a hit of 0
//   or less); a name the pool does not know falls back to "NormalDmgText".
// - A number lives appearTime, then stays stayTime (a merge restarts the
//   stay), then closes over closeTime and goes back to its pool. It closes
//   early when its owner dies. Everything runs on scaled time, so numbers
//   freeze while the game is paused.
// - The merge registry belongs to the engine: a number destroyed with its
//   scene reads as gone.
// - A merge pops the font size up to the peak (startStayFontSize, doubled
//   for a crit) over half the reappear time and back to the stay size; a
//   merge during a pop first puts the size where that pop ends.
// - A number sits over its anchor on the HUD (hud_space.h); its appear and
//   close moves move parentTransform's anchored position.
#include <cstdint>
#include <vector>

#include "combat/health.h"
#include "core/hotfix_behaviour.h"
#include "engine/ease.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace game {

// The style and timing of the numbers of one damage type.
struct DmgTextInfo : engine::Reflectable {
  ENGINE_CLASS(DmgTextInfo, engine::Reflectable)
  DmgType dmgType = DmgType::Normal;
  engine::Color startColor = engine::Color::white();
  engine::Color stayColor = engine::Color::white();
  engine::Color closeColor = engine::Color::white();
  int32_t startFontSize = 30;
  int32_t startStayFontSize = 50;
  int32_t stayFontSize = 40;
  int32_t endFontSize = 30;
  float offsetXRange = 0;
  engine::Vector2 offsetYRange{0, 0};
  float appearTime = 0.2f;
  float reappearTime = 0.2f;
  float stayTime = 0.5f;
  float closeTime = 0.55f;
};

class UIDmgText : public HotfixBehaviour {
  ENGINE_CLASS(UIDmgText, HotfixBehaviour)

  static constexpr const char* kPool = "FloatUI";

  // --- Set in the template ---
  engine::Ref<engine::RectTransform> parentTransform;
  engine::Ref<engine::Text> msgText;
  engine::Ease appearEase = engine::Ease::OutQuad;
  engine::Ease reappearEase = engine::Ease::OutQuad;
  engine::Ease closeEase = engine::Ease::OutQuad;
  engine::Vector2 closePosOffsetXRange{0, 0};
  engine::Vector2 closePosOffsetYRange{0, 0};
  std::vector<DmgTextInfo> dmgInfoList;

  // --- State ---
  float timer = 0;
  bool isSpawned = false;
  engine::Sequence closeSequence;
  engine::Sequence showSequence;
  DmgTextInfo dmgTextInfo;
  engine::Ref<engine::GameObject> targetObj;
  engine::Ref<Health> owner;
  int32_t curDmg = 0;
  int32_t id = 0;

  // Shows or merges one hit on owner, anchored at targetObj; the text used,
  // or null (with an error) when the pool or its templates are missing.
  static UIDmgText* Show(int32_t dmg, Health* owner, engine::GameObject* targetObj, const HurtInfo& hurtInfo,
                         int32_t dmgId, float yOffset);
  // The live mergeable number of a key, or null.
  static UIDmgText* Find(int32_t key);
  static int32_t KeyOf(int32_t dmgId, const Health& owner, DmgType type);

  void ShowDmg(int32_t initialDmg, const HurtInfo& hurtInfo);
  void RefreshDmg(int32_t additionDmg, const HurtInfo& hurtInfo);
  void Close();
  void Despawn();

  float AppearTime() const { return dmgTextInfo.appearTime; }
  float ReappearTime() const { return dmgTextInfo.reappearTime; }
  float StayTime() const { return dmgTextInfo.stayTime; }
  float CloseTime() const { return dmgTextInfo.closeTime; }

  void Update() override;
  void LateUpdate() override;

 private:
  void FollowTarget();
  // A merge's pop of the font size (up to a peak, back to the stay size)
  // runs here rather than as a new sequence per hit, after the frame's
  // updates as a tween would.
  struct Pop {
    bool running = false;
    bool started = false;  // the start size was read
    float elapsed = 0;
    float from = 0;
    int peak = 0;
    int stay = 0;
    float up = 0;
    float back = 0;
  };
  void AdvancePop(float dt);
  void FinishPop();
  Pop pop_;
};

}  // namespace game
