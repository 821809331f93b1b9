/*
 * Shows floating damage numbers and adds repeated hits into one number where it can. Show either
 * finds a live number by key and hands the hit to RefreshDmg, or spawns a template and starts it
 * with ShowDmg; Update then ages it and follows the target until Close, whose sequence ends in
 * Despawn. ShowDmg enters a number in the registry and Close takes it out, so a closing number
 * gathers no more hits. The opening sequence, the pop and the closing sequence all write the
 * label's font size, so a change to one affects the others.
 */
#include "ui/hud/ui_dmg_text.h"

#include <charconv>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/free_list.h"
#include "engine/log.h"
#include "ui/hud/hud_space.h"
#include "ui/ui_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(DmgTextInfo, "DmgTextInfo") {
  c.Field("dmgType", &DmgTextInfo::dmgType);
  c.Field("startColor", &DmgTextInfo::startColor);
  c.Field("stayColor", &DmgTextInfo::stayColor);
  c.Field("closeColor", &DmgTextInfo::closeColor);
  c.Field("startFontSize", &DmgTextInfo::startFontSize);
  c.Field("startStayFontSize", &DmgTextInfo::startStayFontSize);
  c.Field("stayFontSize", &DmgTextInfo::stayFontSize);
  c.Field("endFontSize", &DmgTextInfo::endFontSize);
  c.Field("offsetXRange", &DmgTextInfo::offsetXRange);
  c.Field("offsetYRange", &DmgTextInfo::offsetYRange);
  c.Field("appearTime", &DmgTextInfo::appearTime);
  c.Field("reappearTime", &DmgTextInfo::reappearTime);
  c.Field("stayTime", &DmgTextInfo::stayTime);
  c.Field("closeTime", &DmgTextInfo::closeTime);
}

ENGINE_DEFINE_CLASS(UIDmgText, "UIDmgText") {
  c.Field("parentTransform", &UIDmgText::parentTransform);
  c.Field("msgText", &UIDmgText::msgText);
  c.Field("appearEase", &UIDmgText::appearEase);
  c.Field("reappearEase", &UIDmgText::reappearEase);
  c.Field("closeEase", &UIDmgText::closeEase);
  c.Field("closePosOffsetXRange", &UIDmgText::closePosOffsetXRange);
  c.Field("closePosOffsetYRange", &UIDmgText::closePosOffsetYRange);
  c.Field("dmgInfoList", &UIDmgText::dmgInfoList);
}

using engine::Vector3;

namespace {

// The live mergeable numbers of one engine, by key. Numbers come and go many
// times a second: their entries are kept on the free lists.
struct DmgTextRegistry {
  using Entry = std::pair<const int32_t, engine::Ref<UIDmgText>>;
  std::unordered_map<int32_t, engine::Ref<UIDmgText>, std::hash<int32_t>, std::equal_to<int32_t>,
                     engine::detail::FreeListAllocator<Entry>>
      byKey;
};

DmgTextRegistry& Registry() { return engine::Engine::Get().Service<DmgTextRegistry>(); }

// The part that moves during the appear and close phases moves by its
// anchored position, which is what places a UI element on its canvas.
engine::Tween MoveParent(engine::RectTransform& parent, engine::Vector2 to, float duration) {
  // The tween holds a Ref, not the raw pointer, so its getter and setter can tell when the part is
  // gone.
  engine::Ref<engine::RectTransform> ref(&parent);
  return engine::tweens::To([ref] { return ref ? ref->anchoredPosition : engine::Vector2{}; },
                            [ref](engine::Vector2 v) {
                              if (ref) ref->anchoredPosition = v;
                            },
                            to, duration)
      .SetLink(parent);
}

}  // namespace

int32_t UIDmgText::KeyOf(int32_t dmgId, const Health& owner, DmgType type) {
  // Packs three numbers into one: dmgId 7, healthId 12 and a type of value 3 give 7 + 120000 + 300
  // = 120307. The parts stay apart while dmgId and the type value are each within 0 to 99.
  return dmgId + owner.healthId * 10000 + static_cast<int32_t>(type) * 100;
}

UIDmgText* UIDmgText::Find(int32_t key) {
  auto& map = Registry().byKey;
  auto it = map.find(key);
  if (it == map.end()) return nullptr;
  if (UIDmgText* text = it->second.get()) return text;
  // An entry whose number no longer exists is dropped by the first lookup that meets it.
  map.erase(it);
  return nullptr;
}

// Returns the number that took the hit, merged or new, or null when the owner, the target, the
// pool or a usable template is missing.
UIDmgText* UIDmgText::Show(int32_t dmg, Health* owner, engine::GameObject* targetObj, const HurtInfo& hurtInfo,
                           int32_t dmgId, float /*yOffset*/) {
  if (!owner || !targetObj) return nullptr;
  const int32_t key = KeyOf(dmgId, *owner, hurtInfo.dmgType);
  UIDmgText* live = Find(key);
  // A number past its appear and stay time takes no more hits: its entry is dropped and the hit
  // gets a number of its own.
  if (live && live->timer > live->AppearTime() + live->StayTime()) {
    Registry().byKey.erase(key);
    live = nullptr;
  }
  // Only hits on the same health count up one number: a health that shares
  // its key with another (one the spawner gave no id, like the player's)
  // gets a number of its own over its own anchor.
  if (live && live->owner.get() == owner) {
    live->RefreshDmg(dmg, hurtInfo);
    return live;
  }
  engine::Engine& e = engine::Engine::Get();
  engine::Pool* pool = e.pools().Find(kPool);
  if (!pool) {
    engine::LogError("cannot show a damage number: the scene has no pool \"FloatUI\"");
    return nullptr;
  }
  // A hit without damage has its own template whatever its type; when the wanted template is
  // missing, the normal one stands in.
  const std::string name = dmg <= 0 ? std::string("NoEffectDmgText") : DmgTypeName(hurtInfo.dmgType) + "DmgText";
  const engine::GameObject* prefab = pool->FindPrefab(name);
  if (!prefab) prefab = pool->FindPrefab("NormalDmgText");
  if (!prefab) {
    engine::LogError("cannot show a damage number: the pool \"FloatUI\" has no template \"" + name +
                     "\" nor \"NormalDmgText\"");
    return nullptr;
  }
  UIManager* hud = UIManager::Instance();
  const Vector3 anchor = targetObj->transform().position();
  engine::GameObject* go = pool->Spawn(*prefab, anchor, engine::Quaternion::identity(),
                                       hud ? &hud->transform() : nullptr);
  UIDmgText* text = go ? go->GetComponent<UIDmgText>() : nullptr;
  if (!text) {
    engine::LogError("damage number template \"" + prefab->name() + "\" has no UIDmgText component");
    if (go) pool->Despawn(*go);
    return nullptr;
  }
  hud::PlaceOverWorld(*go, anchor);
  go->transform().SetLocalScale({1, 1, 1});
  // These are set before ShowDmg, which may register the number under id; Update needs both the
  // target and the owner to run.
  text->targetObj = targetObj;
  text->owner = owner;
  text->id = key;
  text->ShowDmg(dmg, hurtInfo);
  return text;
}

// Starts a freshly spawned number: picks the style, writes the text and builds the opening
// sequence. While isSpawned is set a further call does nothing; Despawn clears it.
void UIDmgText::ShowDmg(int32_t initialDmg, const HurtInfo& hurtInfo) {
  if (isSpawned) return;
  // Only normal damage is registered, so hits of other types each get a separate number. An entry
  // left by another owner with the same key is replaced, and that older number lives on without
  // merging.
  if (hurtInfo.dmgType == DmgType::Normal) Registry().byKey[id] = this;
  dmgTextInfo = DmgTextInfo{};
  bool found = false;
  for (const DmgTextInfo& info : dmgInfoList)
    if (info.dmgType == hurtInfo.dmgType) {
      dmgTextInfo = info;
      found = true;
      break;
    }
  // Without a style for this type the first in the list serves; an empty list leaves the
  // default-constructed one.
  if (!found && !dmgInfoList.empty()) dmgTextInfo = dmgInfoList.front();
  if (dmgInfoList.empty())
    engine::LogWarning("damage number \"" + gameObject().name() + "\" has no styles; the defaults are used");

  engine::Random& random = engine().random();
  const float x = random.Range(-dmgTextInfo.offsetXRange, dmgTextInfo.offsetXRange);
  const float y = random.Range(dmgTextInfo.offsetYRange.x, dmgTextInfo.offsetYRange.y);
  engine::RectTransform* parent = parentTransform.get();
  if (parent) parent->anchoredPosition = {0, 0};
  engine::Text* label = msgText.get();
  if (initialDmg > 0) {
    curDmg = initialDmg;
    if (label) {
      // "-" and the total, written into the label's own text.
      char digits[16] = {'-'};
      // The value is a positive int32_t of at most 10 digits, so sign and digits take 11 of the 16
      // characters. No terminator is needed because assign gets the length: 250 becomes "-250".
      char* end = std::to_chars(digits + 1, digits + sizeof digits, curDmg).ptr;
      label->text.assign(digits, static_cast<size_t>(end - digits));
    }
  }
  timer = 0;
  isSpawned = true;
  showSequence.Kill();

  showSequence = engine::tweens::NewSequence();
  if (label) {
    label->fontSize = dmgTextInfo.startFontSize;
    label->color = dmgTextInfo.startColor;
    engine::Ref<engine::Text> ref(label);
    // A critical first hit settles at twice the stay size, such as 60 for a stay size of 30.
    const int size = hurtInfo.isCrit ? dmgTextInfo.stayFontSize * 2 : dmgTextInfo.stayFontSize;
    showSequence.Append(engine::tweens::ToInt([ref] { return ref ? ref->fontSize : 0; },
                                              [ref](int v) { if (ref) ref->fontSize = v; }, size, AppearTime())
                            .SetEase(appearEase));
    // Joined, not appended, so that size, colour and offset change together over the same appear
    // time.
    showSequence.Join(engine::tweens::To([ref] { return ref ? ref->color : engine::Color::white(); },
                                         [ref](engine::Color c) { if (ref) ref->color = c; }, dmgTextInfo.stayColor,
                                         AppearTime())
                          .SetEase(appearEase));
  }
  if (parent)
    showSequence.Join(MoveParent(*parent, {x, y}, AppearTime()).SetEase(appearEase));
  showSequence.SetLink(*this);
}

// Adds a hit to a live number, extends its time and restarts the pop. A hit of 0 or less leaves
// the total and the text alone but still does the rest.
void UIDmgText::RefreshDmg(int32_t additionDmg, const HurtInfo& hurtInfo) {
  engine::Text* label = msgText.get();
  if (additionDmg > 0) {
    curDmg += additionDmg;
    if (label) {
      // "-" and the total, written into the label's own text.
      char digits[16] = {'-'};
      char* end = std::to_chars(digits + 1, digits + sizeof digits, curDmg).ptr;
      label->text.assign(digits, static_cast<size_t>(end - digits));
    }
  }
  // Winding back to the end of the appear phase grants the full stay time again: with 0.2 s to
  // appear and 0.5 s to stay, a hit at 0.6 s leaves 0.5 s instead of 0.1 s. A number still
  // appearing keeps its timer.
  if (timer > AppearTime()) timer = AppearTime();
  // The opening jumps to its end values, because its font size tween would otherwise compete with
  // the pop for the label.
  if (showSequence.IsPlaying()) showSequence.Complete();
  // A pop cut short puts the size back to stay, so hits in quick succession do not start from ever
  // larger sizes.
  FinishPop();
  if (!label) return;
  pop_.running = true;
  // The starting size is read at the first AdvancePop, so several hits before it still make a
  // single pop.
  pop_.started = false;
  pop_.elapsed = 0;
  pop_.peak = hurtInfo.isCrit ? dmgTextInfo.startStayFontSize * 2 : dmgTextInfo.startStayFontSize;
  pop_.stay = dmgTextInfo.stayFontSize;
  pop_.up = ReappearTime() * 0.5f;
  // The rise takes half the reappear time; the return takes the other half, or the whole time
  // after a critical hit. With 0.2 s that is 0.1 + 0.1 or 0.1 + 0.2.
  pop_.back = hurtInfo.isCrit ? ReappearTime() : ReappearTime() * 0.5f;
}

void UIDmgText::FinishPop() {
  if (!pop_.running) return;
  pop_.running = false;
  if (engine::Text* label = msgText.get()) label->fontSize = pop_.stay;
}

void UIDmgText::AdvancePop(float dt) {
  engine::Text* label = msgText.get();
  if (!label) {
    pop_.running = false;
    return;
  }
  if (!pop_.started) {
    pop_.started = true;
    pop_.from = static_cast<float>(label->fontSize);
  }
  pop_.elapsed += dt;
  const float t = pop_.elapsed;
  // These comparisons skip a leg of zero length before its division. On the way from 30 to a peak
  // of 50, an eased value of 0.5 gives size 40.
  if (t < pop_.up) {
    const float e = engine::EaseValue(reappearEase, t / pop_.up);
    label->fontSize = engine::mathf::RoundToInt(pop_.from + (static_cast<float>(pop_.peak) - pop_.from) * e);
  } else if (t < pop_.up + pop_.back) {
    const float e = engine::EaseValue(reappearEase, (t - pop_.up) / pop_.back);
    const float peak = static_cast<float>(pop_.peak);
    label->fontSize = engine::mathf::RoundToInt(peak + (static_cast<float>(pop_.stay) - peak) * e);
  } else {
    // Ends exactly on the stay size, however far the last frame overshot the end.
    FinishPop();
  }
}

void UIDmgText::LateUpdate() {
  if (pop_.running) AdvancePop(engine().time().deltaTime);
}

// Moves the number's own object, while MoveParent animates the part in parentTransform, so the
// random offset survives the following.
void UIDmgText::FollowTarget() {
  if (engine::GameObject* target = targetObj.get()) hud::PlaceOverWorld(gameObject(), target->transform().position());
}

void UIDmgText::Update() {
  Health* o = owner.get();
  // Close clears the target and the owner but leaves isSpawned set, so this test also prevents a
  // second Close while the closing sequence runs.
  if (!isSpawned || !targetObj || !o) return;
  timer += engine().time().deltaTime;
  const float shown = AppearTime() + StayTime();
  if (!o->IsDead() && timer < shown) FollowTarget();
  // A dead owner closes the number at once, even one that is still appearing.
  if (timer > shown || o->IsDead()) Close();
}

void UIDmgText::Close() {
  pop_.running = false;  // the close takes the font size from here
  auto& map = Registry().byKey;
  // The key may by now belong to a newer number, so only an entry that still points here is
  // removed.
  if (auto it = map.find(id); it != map.end() && it->second.get() == this) map.erase(it);
  id = 0;
  targetObj = nullptr;
  owner = nullptr;
  engine::Random& random = engine().random();
  const float x = random.Range(closePosOffsetXRange.x, closePosOffsetXRange.y);
  // Normal numbers drift by a fixed height, others by a random one from the range. The type tested
  // is that of the chosen style, not of the hit.
  const float y = dmgTextInfo.dmgType == DmgType::Normal ? closePosOffsetYRange.x
                                                         : random.Range(closePosOffsetYRange.x, closePosOffsetYRange.y);
  closeSequence.Kill();
  closeSequence = engine::tweens::NewSequence();
  // The first half changes size, colour and position and the second fades the label: a close time
  // of 0.4 s splits into 0.2 + 0.2.
  const float half = CloseTime() * 0.5f;
  engine::Text* label = msgText.get();
  engine::Ref<engine::Text> ref(label);
  if (label) {
    label->fontSize = dmgTextInfo.stayFontSize;
    label->color = dmgTextInfo.stayColor;
    closeSequence.Append(engine::tweens::ToInt([ref] { return ref ? ref->fontSize : 0; },
                                               [ref](int v) { if (ref) ref->fontSize = v; }, dmgTextInfo.endFontSize,
                                               half)
                             .SetEase(closeEase));
    closeSequence.Join(engine::tweens::To([ref] { return ref ? ref->color : engine::Color::white(); },
                                          [ref](engine::Color c) { if (ref) ref->color = c; },
                                          dmgTextInfo.closeColor, half)
                           .SetEase(closeEase));
  }
  // Relative, so the drift adds to the offset the number already has: {5, 30} on top of {10, 20}
  // ends at {15, 50}.
  if (engine::RectTransform* parent = parentTransform.get())
    closeSequence.Join(MoveParent(*parent, {x, y}, half).SetRelative(true).SetEase(closeEase));
  // Without a label an empty interval takes the place of the fade, so Despawn still waits for the
  // second half.
  if (label)
    closeSequence.Append(engine::tweens::Fade([ref] { return ref ? ref->color : engine::Color::white(); },
                                              [ref](engine::Color c) { if (ref) ref->color = c; }, 0, half)
                             .SetEase(closeEase));
  else
    closeSequence.AppendInterval(half);
  engine::Ref<UIDmgText> self(this);
  closeSequence.OnComplete([self] {
    if (UIDmgText* t = self.get()) t->Despawn();
  });
  closeSequence.SetLink(*this);
}

// Resets the number for its next use and gives it back. Once isSpawned is false a repeated call
// does nothing.
void UIDmgText::Despawn() {
  if (!isSpawned) return;
  showSequence.Kill();
  closeSequence.Kill();
  pop_.running = false;
  showSequence = {};
  closeSequence = {};
  timer = 0;
  // ShowDmg sets the total only for positive damage, so a leftover here would be counted into a
  // later RefreshDmg.
  curDmg = 0;
  if (engine::Text* label = msgText.get()) {
    label->transform().SetLocalPosition({0, 0, 0});
    if (auto* rt = label->GetComponent<engine::RectTransform>()) rt->anchoredPosition = {0, 0};
  }
  isSpawned = false;
  engine::Pool* pool = engine().pools().Find(kPool);
  // An object the pool does not hold as spawned is destroyed instead, so it does not stay on the
  // screen.
  if (pool && pool->IsSpawned(gameObject()))
    pool->Despawn(gameObject());
  else
    engine().Destroy(&gameObject());
}

}  // namespace game
