/*
 * Turns an entity's absorbing state into an energy field that opens, captures and closes. Update
 * polls the entity and calls AbsorbBegin or AbsorbEnd on a change, while captures arrive
 * separately through the event bus subscriptions made in Start. A capture runs through
 * AddAbsorbable, AddAp and Add in turn; the first two are virtual hooks that the player's subclass
 * wraps with display, statistics and haptics. AP is credited at capture, but the in-flight list
 * holds it back from the visible amount, which the energy ball reads each frame to set its size.
 */
#include "combat/absorb_behaviour.h"

#include <algorithm>
#include <cmath>

#include "combat/absorbable.h"
#include "combat/entity.h"
#include "combat/game_layers.h"
#include "combat/player_attack.h"
#include "combat/weapon_config.h"
#include "core/msg_type.h"
#include "core/save_data.h"
#include "core/sound_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/wave_manager.h"
#include "ui/hud/ui_absorb.h"

namespace game {

ENGINE_DEFINE_CLASS(AbsorbBehaviour, "AbsorbBehaviour") {
  c.Field("absorbCol", &AbsorbBehaviour::absorbCol);
  c.Field("absorbAnimator", &AbsorbBehaviour::absorbAnimator);
  c.Field("extraAbsorbTime", &AbsorbBehaviour::extraAbsorbTime);
  c.Field("maxAp", &AbsorbBehaviour::maxAp);
  c.Field("maxAbsorbTime", &AbsorbBehaviour::maxAbsorbTime);
  c.Field("oneShotAp", &AbsorbBehaviour::oneShotAp);
  c.Field("absorbMulti", &AbsorbBehaviour::absorbMulti);
  c.Field("pickUpMulti", &AbsorbBehaviour::pickUpMulti);
  c.Field("currAp", &AbsorbBehaviour::currAp);
  c.Field("OnAbsorbPickUp", &AbsorbBehaviour::OnAbsorbPickUp);
  c.Field("OnAbsorbBullet", &AbsorbBehaviour::OnAbsorbBullet);
  c.Field("OnAbsorbEnd", &AbsorbBehaviour::OnAbsorbEnd);
}

ENGINE_DEFINE_CLASS(PlayerAbsorbBehaviour, "PlayerAbsorbBehaviour") {}

ENGINE_DEFINE_CLASS(AbsorbObject, "AbsorbObject") {
  c.Field("playerAttack", &AbsorbObject::playerAttack);
  c.Field("scaleRange", &AbsorbObject::scaleRange);
  c.Field("scaleUnit", &AbsorbObject::scaleUnit);
}

using engine::Vector3;

// --- Values ---

int32_t AbsorbBehaviour::ShotsOf(int32_t ap) { return engine::mathf::IntDiv(ap, oneShotAp.Value()); }

// Keeps the fraction that ShotsOf drops: 250 AP at 100 per shot gives 2.5 here and 2 there.
float AbsorbBehaviour::totalAmount() {
  const int32_t one = oneShotAp.Value();
  return one == 0 ? 0.0f : static_cast<float>(currAp.Value()) / static_cast<float>(one);
}

// Takes one whole shot off for each absorbable still in flight, whatever its addAp, because its AP
// is already in currAp. 2.5 shots with two in flight shows 0.5; with three it would be negative,
// so it is held at 0.
float AbsorbBehaviour::totalApparentAmount() {
  return std::max(0.0f, totalAmount() - static_cast<float>(absorbableList.size()));
}

bool AbsorbBehaviour::IsAbsorbing() const { return ownerEntity && ownerEntity->IsAbsorbing(); }

// leftBound is an offset in the collider's own points, added to the position without rotation or
// scale.
engine::Vector3 AbsorbBehaviour::LeftBound() const {
  engine::PolygonCollider2D* col = absorbCol.get();
  return (col ? col->transform().position() : transform().position()) + leftBound;
}

engine::Vector3 AbsorbBehaviour::RightBound() const {
  engine::PolygonCollider2D* col = absorbCol.get();
  return (col ? col->transform().position() : transform().position()) + rightBound;
}

// --- Life ---

void AbsorbBehaviour::Awake() {
  // Replaces an owner set before Awake. A null owner is tolerated: IsAbsorbing then stays false.
  ownerEntity = GetComponent<Entity>();
  engine::PolygonCollider2D* col = absorbCol.get();
  if (!col) {
    engine::LogError("absorb field on \"" + gameObject().name() + "\" has no collider (absorbCol): it never opens");
  } else {
    col->SetEnabled(false);
    if (col->gameObject().layer() != GameLayers::Absorb)
      engine::LogWarning("absorb field collider \"" + col->gameObject().name() + "\" is not on the layer \"Absorb\"");
    if (!col->points.empty()) {
      // Both bounds start at the first point, so left is never beyond right and a point can move
      // only one of them. Points at x 0, -2 and 3 give -2 and 3, each with the y of its own point.
      // Later changes to the polygon are not followed.
      leftBound = rightBound = {col->points[0].x, col->points[0].y, 0};
      for (const engine::Vector2& p : col->points) {
        if (p.x < leftBound.x)
          leftBound = {p.x, p.y, 0};
        else if (p.x > rightBound.x)
          rightBound = {p.x, p.y, 0};
      }
    }
  }
  pickUps.clear();
}

void AbsorbBehaviour::Start() {
  engine::EventBus& bus = engine().events();
  beginSub_ = bus.Subscribe<Absorbable*, engine::GameObject*>(
      MsgType::BeAbsorbedBegin, [this](Absorbable* a, engine::GameObject* go) { OnBeAbsorbedBegin(a, go); }, this);
  endSub_ = bus.Subscribe<Absorbable*, engine::GameObject*>(
      MsgType::BeAbsorbedEnd, [this](Absorbable* a, engine::GameObject* go) { OnBeAbsorbedEnd(a, go); }, this);
}

void AbsorbBehaviour::Update() {
  // While time stands still no change of state is noticed; one that lasts is handled in the first
  // running frame.
  if (engine().time().timeScale < engine::mathf::Epsilon) return;
  // Comes before the timer so that AbsorbBegin's reset is followed by this frame's delta.
  CheckAction();
  if (IsAbsorbing()) {
    absorbTimer += engine().time().deltaTime;
  } else if (!(ownerEntity && ownerEntity->IsCounterShooting())) {
    // The timer keeps its last value while the entity counter-shoots and is cleared once it does
    // neither.
    absorbTimer = 0;
  }
}

void AbsorbBehaviour::OnDisable() {
  // isPrevAbsorbing stays as it is, so if the entity stops meanwhile, the next Update still sees
  // the falling edge and runs AbsorbEnd.
  if (engine::PolygonCollider2D* col = absorbCol.get()) col->SetEnabled(false);
}

void AbsorbBehaviour::CheckAction() {
  const bool absorbing = IsAbsorbing();
  if (absorbing && !isPrevAbsorbing)
    AbsorbBegin();
  else if (!absorbing && isPrevAbsorbing)
    AbsorbEnd();
  isPrevAbsorbing = IsAbsorbing();
}

// --- Opening and closing ---

void AbsorbBehaviour::AbsorbBegin() {
  if (engine::PolygonCollider2D* col = absorbCol.get()) col->SetEnabled(true);
  absorbTimer = 0;
  absorbCounter = 0;
  // A routine of an earlier absorb still counting its extra time must not
  // close this field.
  if (fieldRoutine_) StopCoroutine(fieldRoutine_);
  fieldRoutine_ = StartCoroutine(FieldRoutine());
  // Cleared first, so that when no sound starts AbsorbEnd does not stop one left from an earlier
  // absorb.
  inhaleSound = nullptr;
  if (SoundManager* sound = SoundManager::Instance())
    if (engine::Transform* played = sound->Play("inhale", 1)) inhaleSound = &played->gameObject();
}

engine::Routine AbsorbBehaviour::FieldRoutine() {
  if (engine::Animator* anim = absorbAnimator.get()) anim->SetTrigger("Start");
  float timer = 0;
  // The limit is read again each frame, so a change to the stat takes effect during an absorb.
  while (IsAbsorbing() && timer < maxAbsorbTime.Value()) {
    timer += engine().time().deltaTime;
    co_await engine::NextFrame{};
  }
  // The loop has two exits. An early stop leaves the collider to AbsorbEnd; if both conditions end
  // in the same frame, this branch wins.
  if (!IsAbsorbing()) {
    if (engine::Animator* anim = absorbAnimator.get()) anim->SetTrigger("Stop");
    co_return;
  }
  if (engine::Animator* anim = absorbAnimator.get()) anim->SetTrigger("End");
  float extra = 0;
  // The collider stays open here: with the defaults 4.2 s plus 0.3 s, about 4.5 s in all.
  // Absorbing is not checked, so after an early AbsorbEnd the routine runs on and disables a
  // collider that is already off.
  while (extra < extraAbsorbTime) {
    extra += engine().time().deltaTime;
    co_await engine::NextFrame{};
  }
  if (engine::PolygonCollider2D* col = absorbCol.get()) col->SetEnabled(false);
}

void AbsorbBehaviour::AbsorbEnd() {
  // Emptied before the event, so its listeners see an apparent amount equal to the full amount.
  absorbableList.clear();
  OnAbsorbEnd.Invoke({CurrShots()});
  if (engine::PolygonCollider2D* col = absorbCol.get()) col->SetEnabled(false);
  if (engine::GameObject* sound = inhaleSound.get(); sound && sound->activeInHierarchy())
    if (SoundManager* manager = SoundManager::Instance()) manager->Stop(&sound->transform());
  inhaleSound = nullptr;
}

// --- Capture and AP ---

void AbsorbBehaviour::OnBeAbsorbedBegin(Absorbable* absorbable, engine::GameObject* entity) {
  engine::PolygonCollider2D* col = absorbCol.get();
  if (!absorbable || !col || entity != &col->gameObject()) return;
  const bool listed = std::any_of(absorbableList.begin(), absorbableList.end(),
                                  [absorbable](const engine::Ref<Absorbable>& a) { return a.get() == absorbable; });
  // Listed once only, since a second entry would take another shot off the apparent amount and
  // OnBeAbsorbedEnd removes just one. Listing comes before the credit, so the events raised by Add
  // already count it as in flight.
  if (!listed) absorbableList.emplace_back(absorbable);
  AddAbsorbable(absorbable);
}

void AbsorbBehaviour::OnBeAbsorbedEnd(Absorbable* absorbable, engine::GameObject* entity) {
  engine::PolygonCollider2D* col = absorbCol.get();
  if (!absorbable || !col || entity != &col->gameObject()) return;
  auto it = std::find_if(absorbableList.begin(), absorbableList.end(),
                         [absorbable](const engine::Ref<Absorbable>& a) { return a.get() == absorbable; });
  // Finding nothing is normal: AbsorbEnd may have emptied the list while the absorbable was still
  // flying.
  if (it != absorbableList.end()) absorbableList.erase(it);
}

void AbsorbBehaviour::AddAbsorbable(Absorbable* absorbable) {
  ++absorbCounter;
  if (auto* pickup = dynamic_cast<AbsorbablePickup*>(absorbable)) {
    if (const HotfixSO* weapon = pickup->pickUpWeapon.get()) {
      // Multiplied in 64 bits to avoid overflow. A multiplier of 2 and a count of 3 make six
      // AddPickUp calls, each raising OnAbsorbPickUp; zero or less makes none.
      const int64_t times = static_cast<int64_t>(pickUpMulti.Value()) * pickup->addNum;
      for (int64_t i = 0; i < times; ++i) AddPickUp(weapon);
    }
  }
  AddAp(absorbable->addAp);
}

void AbsorbBehaviour::AddAp(int32_t addAp) { Add(addAp); }

void AbsorbBehaviour::Add(int32_t add) {
  // Float arithmetic: the multiplier scales spending as well.
  const float scaled = absorbMulti.Value() * static_cast<float>(add);
  // Rounds towards positive infinity: with a multiplier of 1.5, adding 5 gives 8 but spending 5
  // takes only 7. The 64-bit sum cannot wrap before the clamp.
  const int64_t next = static_cast<int64_t>(currAp.Value()) + engine::mathf::CeilToInt(scaled);
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(next, 0, std::max(0, maxAp.Value())));
  currAp.Value(clamped);
  // Sent after the store is updated, and with the unscaled amount, so it can differ from the real
  // change in AP.
  OnAbsorbBullet.Invoke({add, currAp.Value()});
  engine().events().Broadcast(MsgType::AddAbsorb);
  engine().events().Broadcast<int32_t>(MsgType::AddAbsorb_Int, currAp.Value());
}

bool AbsorbBehaviour::IsFull() { return currAp.Value() >= maxAp.Value(); }

// --- Pick-ups ---

void AbsorbBehaviour::AddPickUp(const HotfixSO* pickUpConfig) {
  if (pickUpConfig) {
    auto it = std::find_if(pickUps.begin(), pickUps.end(), [&](auto& e) { return e.first == pickUpConfig; });
    if (it == pickUps.end())
      pickUps.emplace_back(pickUpConfig, 1);
    else
      ++it->second;
  }
  // Raised for a null configuration too, although nothing is stored then.
  OnAbsorbPickUp.Invoke({});
}

void AbsorbBehaviour::CostPickUp(const HotfixSO* pickUpConfig) {
  auto it = std::find_if(pickUps.begin(), pickUps.end(), [&](auto& e) { return e.first == pickUpConfig; });
  if (it == pickUps.end()) return;
  // Removing the entry at zero keeps totalPickups and IsPickUpEmpty right, as they look only at
  // the number of entries.
  if (--it->second <= 0) pickUps.erase(it);
}

bool AbsorbBehaviour::HasPickUp(const HotfixSO* pickUpConfig) const { return PickUpCount(pickUpConfig) > 0; }

int32_t AbsorbBehaviour::PickUpCount(const HotfixSO* pickUpConfig) const {
  for (auto& [config, count] : pickUps)
    if (config == pickUpConfig) return count;
  return 0;
}

// Each weapon appears once, however many are held; PickUpCount gives the number.
std::vector<const HotfixSO*> AbsorbBehaviour::GetPickUps() const {
  std::vector<const HotfixSO*> out;
  for (auto& [config, count] : pickUps) out.push_back(config);
  return out;
}

// --- The player's field ---

void PlayerAbsorbBehaviour::AbsorbBegin() {
  AbsorbBehaviour::AbsorbBegin();
  UIAbsorb::StartAbsorb();
}

void PlayerAbsorbBehaviour::AbsorbEnd() {
  // Runs the OnAbsorbEnd listeners first, so the statistics below use whatever AP they leave.
  AbsorbBehaviour::AbsorbEnd();
  UIAbsorb::EndAbsorb();
  // Any AP in store counts, including AP left from before this absorb.
  if (currAp.Value() > 0) WaveManager::WaveAbsorbAction(WaveManager::WaveAbsorbAction() + 1);
  WaveManager::WaveAbsorbMax(std::max(WaveManager::WaveAbsorbMax(), CurrShots()));
  if (SoundManager* sound = SoundManager::Instance()) sound->ResetPitch("absorb");
}

void PlayerAbsorbBehaviour::AddAbsorbable(Absorbable* absorbable) {
  AbsorbBehaviour::AddAbsorbable(absorbable);
  if (SaveData::GameSetting().GetInt("vibrationEnable", 0) == 1) engine().haptics().PlayTransient(0.5f, 1);
}

void PlayerAbsorbBehaviour::AddAp(int32_t addAp) {
  // Read before the base call changes it, to tell the first AP in an empty store (ShowAp) from an
  // increase (ApCountUp).
  const int32_t before = currAp.Value();
  AbsorbBehaviour::AddAp(addAp);
  if (addAp <= 0) return;
  // Counts the raw amount, before multiplier and clamp, and rounds down per call: at 100 AP per
  // shot, two captures of 50 add 0 and one of 150 adds 1.
  WaveManager::WaveAbsorbTotal(WaveManager::WaveAbsorbTotal() + ShotsOf(addAp));
  const int32_t shots = CurrShots();
  if (before <= 0)
    UIAbsorb::ShowAp(shots);
  else
    UIAbsorb::ApCountUp(shots);
}

// --- The energy ball ---

void AbsorbObject::Awake() {
  if (!absorbBehaviour) absorbBehaviour = gameObject().GetComponentInParent<AbsorbBehaviour>();
  if (!playerAttack) playerAttack = gameObject().GetComponentInParent<PlayerAttack>();
}

void AbsorbObject::Update() {
  if (!absorbBehaviour) return;
  if (absorbBehaviour->IsAbsorbing()) CheckWeaponFx();
  const float a = absorbBehaviour->totalApparentAmount();
  // Handled apart from the clamp below, so a lower bound above 0 does not keep an empty ball
  // visible.
  if (a < engine::mathf::Epsilon) {
    transform().SetLocalScale({0, 0, 0});
    return;
  }
  // The power below 1 slows the growth: with scaleUnit 1, one shot gives 1 and ten give about 5.
  const float s = std::clamp(scaleUnit * std::pow(a, 0.7f), scaleRange.x, scaleRange.y);
  transform().SetLocalScale({s, s, s});
}

void AbsorbObject::CheckWeaponFx() {
  PlayerAttack* attack = playerAttack.get();
  const WeaponConfig* current = attack ? attack->GetCurrCounterWeapon() : nullptr;
  const bool met = std::any_of(weaponFxDict.begin(), weaponFxDict.end(),
                               [current](const auto& entry) { return entry.first == current; });
  if (current && !met) {
    engine::Ref<engine::GameObject> made;
    if (const engine::GameObject* prefab = current->absorbObjectFx.get()) {
      engine::Pool* pool = engine().pools().Find("Misc");
      if (!pool) {
        engine::LogError("cannot show the energy ball's effect \"" + prefab->name() + "\": the scene has no pool \"Misc\"");
      } else {
        const auto& children = transform().children();
        engine::Transform& parent = children.empty() ? transform() : *children.front();
        engine::GameObject* fx = pool->Spawn(*prefab, parent.position(), parent.rotation(), &parent);
        fx->transform().SetLocalPosition({0, 0, 0});
        fx->transform().SetLocalRotation(engine::Quaternion::identity());
        fx->transform().SetLocalScale({1, 1, 1});
        made = fx;
      }
    }
    // Kept also when empty, so a weapon without an effect is looked at once.
    weaponFxDict.emplace_back(current, made);
  }
  // Without a current weapon no entry matches, as only non-null weapons are stored, so every
  // effect is switched off.
  for (const auto& [weapon, ref] : weaponFxDict) {
    engine::GameObject* fx = ref.get();
    if (!fx) continue;
    const bool active = weapon == current;
    if (fx->activeSelf() != active) fx->SetActive(active);
  }
}

}  // namespace game
