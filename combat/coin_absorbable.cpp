/*
 * Scatters coins and then lets them drift and be captured. The group's AfterSpawned creates the
 * coins disabled and schedules two kinds of delayed call: one per coin that pops it out, and one
 * that enables them all. From then on each coin moves itself, and the group's Update polls capture
 * flag and active state, which is why a captured coin is deactivated and not pooled.
 * AfterDespawned finally sends the coins back through ReturnToPool.
 */
#include "combat/coin_absorbable.h"

#include <algorithm>

#include "combat/absorb_behaviour.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/tween.h"
#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(AbsorbableCoin, "AbsorbableCoin") {
  c.Field("distantAcceSpeed", &AbsorbableCoin::distantAcceSpeed);
  c.Field("distantDeceSpeed", &AbsorbableCoin::distantDeceSpeed);
}

ENGINE_DEFINE_CLASS(AbsorbableCoinGroup, "AbsorbableCoinGroup") {
  c.Field("prefab", &AbsorbableCoinGroup::prefab);
  c.Field("coinList", &AbsorbableCoinGroup::coinList);
  c.Field("moveDuration", &AbsorbableCoinGroup::moveDuration);
  c.Field("startDelayRange", &AbsorbableCoinGroup::startDelayRange);
}

// --- AbsorbableCoin ---

void AbsorbableCoin::Update() {
  Absorbable::Update();
  CheckMove();
}

void AbsorbableCoin::CheckMove() {
  if (IsAbsorbed()) return;
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  AbsorbBehaviour* field = player ? player->absorbBehaviour : nullptr;
  engine::PolygonCollider2D* col = field ? field->absorbCol.get() : nullptr;
  // While the field is closed the coin stands still, but distantCurrSpeed is kept, so the drift
  // resumes at the speed it had.
  if (!field || !field->IsAbsorbing() || !col || !col->enabled()) return;
  const float dt = engine().time().deltaTime;
  const engine::Vector3 p = transform().position();
  const engine::Vector3 left = field->LeftBound(), right = field->RightBound();
  // The span is widened by 0.5 on both sides, and the left bound's height serves as the lower
  // edge. With speed 1, distantAcceSpeed 10 and a frame of 0.02 s, the speed becomes 1.2 and the
  // coin sinks 0.024.
  if (p.x >= left.x - 0.5f && p.x <= right.x + 0.5f && p.y >= left.y)
    distantCurrSpeed += distantAcceSpeed * dt;
  else
    distantCurrSpeed -= distantDeceSpeed * dt;
  // Slowing ends at a standstill; a negative speed would carry the coin upwards.
  distantCurrSpeed = std::max(distantCurrSpeed, 0.f);
  transform().SetPosition(p + engine::Vector3{0, -1, 0} * (distantCurrSpeed * dt));
}

void AbsorbableCoin::AbsorbedEnd() {
  Absorbable::AbsorbedEnd();
  gameObject().SetActive(false);
}

void AbsorbableCoin::Despawn() {
  // Only the two return paths raise this flag. A Despawn from elsewhere falls through to the
  // deactivation, leaving the coin for its group to find.
  if (returning_) {
    Absorbable::Despawn();
    return;
  }
  gameObject().SetActive(false);
}

void AbsorbableCoin::ReturnToPool() {
  returning_ = true;
  Absorbable::Despawn();
  returning_ = false;
}

// A despawned parent takes the coin back to the pool for good.
void AbsorbableCoin::OnDespawned(engine::Pool* pool) {
  // The old value is restored, not simply cleared, so that a call made while ReturnToPool is
  // running leaves its flag raised.
  const bool was = returning_;
  returning_ = true;
  Absorbable::OnDespawned(pool);
  returning_ = was;
}

void AbsorbableCoin::SpawnReset() {
  Absorbable::SpawnReset();
  // A reused coin would otherwise start with the speed of its previous life.
  distantCurrSpeed = 0;
}

// --- AbsorbableCoinGroup ---

void AbsorbableCoinGroup::AfterSpawned() {
  RecyclableMainbody::AfterSpawned();
  coinInsts.clear();
  // Listeners run before the coins exist and see an empty coinInsts.
  OnSpawn.Invoke();
  engine::GameObject* coinPrefab = prefab.get();
  if (!coinPrefab) {
    if (!coinList.empty()) engine::LogError("coin group \"" + gameObject().name() + "\" has no coin template");
    return;
  }
  engine::Random& random = engine().random();
  for (const engine::Ref<Absorbable>& place : coinList) {
    Absorbable* placeCoin = place.get();
    if (!placeCoin) continue;
    engine::GameObject* spawned = SpawnInMisc(*coinPrefab, transform().position(), &transform());
    if (!spawned) return;
    auto* coin = spawned->GetComponent<Absorbable>();
    if (!coin) {
      engine::LogError("coin group \"" + gameObject().name() + "\": template \"" + coinPrefab->name() +
                       "\" has no Absorbable");
      RecyclableMainbody* body = spawned->GetComponent<RecyclableMainbody>();
      if (body) body->Despawn();
      continue;
    }
    coinInsts.emplace_back(coin);
    // Stays disabled until the group's last delayed call, so the field cannot capture a coin that
    // is still popping out.
    coin->SetEnabled(false);
    engine::Ref<engine::TrailRenderer> trail = spawned->GetComponentInChildren<engine::TrailRenderer>(true);
    if (trail) trail->SetEnabled(false);
    // Taken in world space as the step from the group to the place: a group at (2, 1) and a place
    // at (3, 5) give (1, 4). The coin starts on the group and later moves by this step.
    const engine::Vector3 offset = placeCoin->transform().position() - transform().position();
    spawned->transform().SetLocalPosition({0, 0, 0});
    engine::Transform* display = spawned->transform().childCount() > 0 ? spawned->transform().GetChild(0) : nullptr;
    // Zero scale hides the coin during its delay; the delayed call sets it back to 1.
    if (display) display->SetLocalScale({0, 0, 0});
    const float delay = random.Range(startDelayRange.x, startDelayRange.y);
    engine::Ref<engine::GameObject> coinObject = spawned;
    const float duration = moveDuration;
    // The call holds references and copied values, so a coin destroyed during the delay is found
    // null and skipped.
    MyUtils::Invoke(
        delay,
        [coinObject, offset, duration, trail] {
          engine::GameObject* go = coinObject.get();
          if (!go) return;
          if (go->transform().childCount() > 0) {
            engine::Transform& shown = *go->transform().GetChild(0);
            shown.SetLocalScale({1, 1, 1});
            // Two yoyo loops of 0.1 s grow the display to 2 and bring it back to 1.
            engine::tweens::Scale(shown, 2.f, 0.1f).SetLoops(2, engine::LoopType::Yoyo);
          }
          engine::tweens::Move(go->transform(), offset, duration).SetRelative().OnComplete([trail] {
            if (trail) trail->SetEnabled(true);
          });
        },
        this);
  }
  // The longest delay plus the move time covers the slowest coin. With delays of 0 to 0.3 and a
  // move of 0.2, all are enabled at 0.5 s, even one that arrived at 0.2 s.
  MyUtils::Invoke(
      moveDuration + startDelayRange.y,
      [this] {
        for (const engine::Ref<Absorbable>& coin : coinInsts)
          if (Absorbable* a = coin.get()) a->SetEnabled(true);
      },
      this);
}

void AbsorbableCoinGroup::Update() {
  if (!isSpawned) return;
  for (const engine::Ref<Absorbable>& coin : coinInsts) {
    Absorbable* a = coin.get();
    // Capture alone is not enough: a captured coin still counts while its object is active.
    // Destroyed coins count as gone, and an empty list is clear at once.
    if (a && (!a->IsAbsorbed() || a->gameObject().activeSelf())) return;
  }
  OnClear.Invoke();
  Despawn();
}

// The coins go back with their group, also those whose delayed calls died
// with it.
void AbsorbableCoinGroup::AfterDespawned() {
  RecyclableMainbody::AfterDespawned();
  std::vector<engine::Ref<Absorbable>> coins;
  // The list is emptied first and a local copy walked, so nothing triggered by a coin's return can
  // change the list under the loop.
  coins.swap(coinInsts);
  for (const engine::Ref<Absorbable>& coin : coins) {
    Absorbable* a = coin.get();
    if (!a || !a->isSpawned) continue;
    // An AbsorbableCoin's own Despawn would merely deactivate it, so it needs the other route.
    if (auto* c = dynamic_cast<AbsorbableCoin*>(a))
      c->ReturnToPool();
    else
      a->Despawn();
  }
}

}  // namespace game
