/*
 * Moves objects along with a target, the player or a fixed speed, and lays trigger circles along a
 * trail. InitColliderList builds the circles, and CheckColliders then places them every frame from
 * the trail's current points. The pooled follower goes through SpawnReset, Init and Update, which
 * calls Despawn once its target is lost and its timer has run out. The player followers work in
 * LateUpdate and stay put while there is no game manager or player.
 */
#include "stage/trails.h"

#include <algorithm>
#include <span>

#include "combat/player_controller.h"
#include "engine/engine.h"
#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(TrailColliderController, "TrailColliderController") {
  c.Field("trailRenderer", &TrailColliderController::trailRenderer);
  c.Field("colliderNum", &TrailColliderController::colliderNum);
  c.Field("colliderList", &TrailColliderController::colliderList);
}

ENGINE_DEFINE_CLASS(TrailFollowTransform, "TrailFollowTransform") {
  c.Field("delayDespawnTime", &TrailFollowTransform::delayDespawnTime);
  c.Field("ps", &TrailFollowTransform::ps);
  c.Field("trail", &TrailFollowTransform::trail);
}

ENGINE_DEFINE_CLASS(FollowPlayer, "FollowPlayer") {}
ENGINE_DEFINE_CLASS(FollowPlayerMovement, "FollowPlayerMovement") {}
ENGINE_DEFINE_CLASS(MoveItem, "MoveItem") { c.Field("m_Speed", &MoveItem::m_Speed); }
ENGINE_DEFINE_CLASS(Movement, "Movement") { c.Field("movementVector", &Movement::movementVector); }

namespace {

float FrameTime() { return engine::Engine::Get().time().deltaTime; }

PlayerController* ThePlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

}  // namespace

void TrailColliderController::Awake() {
  if (!trailRenderer) trailRenderer = gameObject().GetComponent<engine::TrailRenderer>();
}

// Can be called again: the child objects of the old circles are destroyed before the list is
// cleared, so none are left behind under this transform.
void TrailColliderController::InitColliderList() {
  trailRenderer = gameObject().GetComponent<engine::TrailRenderer>();
  engine::Engine& e = engine();
  for (auto& c : colliderList)
    if (c) e.DestroyImmediate(&c->gameObject());
  colliderList.clear();
  for (int i = 0; i < colliderNum; ++i) {
    engine::GameObject* go = e.CreateGameObject("TrailCollider", &transform());
    go->transform().SetLocalPosition({0, 0, 0});
    auto* circle = go->AddComponent<engine::CircleCollider2D>();
    circle->isTrigger = true;
    // Stays off until CheckColliders finds trail points, so a new circle cannot trigger at the
    // holder's own position.
    circle->SetEnabled(false);
    colliderList.emplace_back(circle);
  }
}

void TrailColliderController::EnableColliders(bool value) {
  for (auto& c : colliderList)
    if (c) c->SetEnabled(value);
}

// Uses integers so that halves are exact, and 64 bits so that the product cannot overflow. For i =
// 1, n = 4, m = 3 the quotient is 1 with remainder 1, a half; 1 is odd, so the result is 2. With n
// = 2 the half lies above 0, which is even, and the result stays 0.
int TrailColliderController::PointIndexOf(int i, int n, int m) {
  if (m <= 1 || n <= 1) return 0;
  const long long num = static_cast<long long>(i) * (n - 1), den = m - 1;
  long long q = num / den;
  const long long twice = 2 * (num % den);
  if (twice > den || (twice == den && (q % 2) != 0)) ++q;
  return static_cast<int>(q);
}

void TrailColliderController::CheckColliders() {
  const int count = trailRenderer ? trailRenderer->positionCount() : 0;
  if (count == 0) {
    EnableColliders(false);
    return;
  }
  EnableColliders(true);
  if (trailPositions.size() < kMaxPositions) trailPositions.resize(kMaxPositions);
  // At most kMaxPositions points are read. With fewer points than circles, several circles share a
  // point.
  const int n = trailRenderer->GetPositions(std::span<engine::Vector3>(trailPositions.data(), kMaxPositions));
  const int m = static_cast<int>(colliderList.size());
  for (int i = 0; i < m; ++i) {
    engine::CircleCollider2D* c = colliderList[static_cast<size_t>(i)].get();
    if (c) c->transform().SetPosition(trailPositions[static_cast<size_t>(PointIndexOf(i, n, m))]);
  }
}

// Keeps the trail and particles silent until Init has placed the object.
void TrailFollowTransform::SpawnReset() {
  RecyclableMainbody::SpawnReset();
  timer = delayDespawnTime;
  if (ps) ps->Stop(true);
  if (trail) trail->emitting = false;
}

void TrailFollowTransform::Init(engine::GameObject* target) {
  followTarget = target;
  timer = delayDespawnTime;
  // The move comes before emission starts, so the trail begins at the target. A null target leaves
  // the object where it is and the linger time starts with the next update.
  if (target) {
    transform().SetPosition(target->transform().position());
    transform().SetRotation(target->transform().rotation());
  }
  if (trail) trail->emitting = true;
  if (ps) ps->Play(true);
}

void TrailFollowTransform::Update() {
  // Keeps an object that is not spawned from running its timer and despawning again.
  if (!isSpawned) return;
  // An inactive target is forgotten for good: activating it again does not resume the following.
  if (followTarget && !followTarget->activeInHierarchy()) followTarget = nullptr;
  if (followTarget) {
    transform().SetPosition(followTarget->transform().position());
    transform().SetRotation(followTarget->transform().rotation());
    return;
  }
  // The timer runs only without a target, so the full delay is left when the target is lost. A
  // delay of 0 despawns in that same update.
  if (timer > 0) timer -= FrameTime();
  if (timer <= 0) Despawn();
}

void TrailFollowTransform::Despawn() {
  if (ps) ps->Stop(true);
  if (trail) trail->emitting = false;
  RecyclableMainbody::Despawn();
}

void FollowPlayer::LateUpdate() {
  if (PlayerController* p = ThePlayer()) transform().SetPosition(p->transform().position());
}

// Adds the player's step to the current position, where FollowPlayer copies the position outright.
void FollowPlayerMovement::LateUpdate() {
  if (PlayerController* p = ThePlayer()) transform().SetPosition(transform().position() + p->movementDelta);
}

void MoveItem::Update() {
  engine::Vector3 p = transform().position();
  const float dt = engine().time().deltaTime;
  transform().SetPosition({p.x + m_Speed.x * dt, p.y + m_Speed.y * dt, 0});
}

void Movement::Update() {
  transform().SetPosition(transform().position() + movementVector * engine().time().deltaTime);
}

}  // namespace game
