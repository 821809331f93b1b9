#pragma once
// Trails and followers.
//   TrailColliderController  spreads colliderNum trigger circles evenly (by
//                            point index) along its trail each frame; with
//                            no trail points they are disabled.
//   TrailFollowTransform     (pooled) rides on a target with its trail and
//                            particles; once the target is gone or inactive
//                            it lingers delayDespawnTime seconds, then stops
//                            and despawns.
//   FollowPlayer             after all frame updates stands on the player.
//   FollowPlayerMovement     after all frame updates moves by the player's
//                            last movement, keeping its offset.
//   MoveItem                 moves in x and y at m_Speed per second, z held at 0.
//   Movement                 moves at movementVector per second.
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/recyclable.h"
#include "engine/collider2d.h"
#include "engine/renderer.h"

namespace game {

class TrailColliderController : public HotfixBehaviour {
  ENGINE_CLASS(TrailColliderController, HotfixBehaviour)
  static constexpr int kMaxPositions = 1000;

  engine::Ref<engine::TrailRenderer> trailRenderer;
  int colliderNum = 20;
  std::vector<engine::Ref<engine::CircleCollider2D>> colliderList;
  std::vector<engine::Vector3> trailPositions = std::vector<engine::Vector3>(kMaxPositions);

  // Makes colliderNum disabled trigger circles on children "TrailCollider".
  void InitColliderList();
  void CheckColliders();
  void EnableColliders(bool value);
  // The trail point collider i of m sits on, with n points: i × (n − 1) /
  // (m − 1) rounded to the nearest (halves to even); 0 for a single collider.
  static int PointIndexOf(int i, int n, int m);

  void Awake() override;
  void Update() override { CheckColliders(); }
};

class TrailFollowTransform : public RecyclableMainbody {
  ENGINE_CLASS(TrailFollowTransform, RecyclableMainbody)
  engine::Ref<engine::GameObject> followTarget;
  float delayDespawnTime = 0.5f;
  engine::Ref<engine::ParticleSystem> ps;
  engine::Ref<engine::TrailRenderer> trail;
  float timer = 0;

  void Init(engine::GameObject* target);
  void SpawnReset() override;
  void Despawn() override;
  void Update() override;
};

class FollowPlayer : public HotfixBehaviour {
  ENGINE_CLASS(FollowPlayer, HotfixBehaviour)
  void LateUpdate() override;
};

class FollowPlayerMovement : public HotfixBehaviour {
  ENGINE_CLASS(FollowPlayerMovement, HotfixBehaviour)
  void LateUpdate() override;
};

class MoveItem : public engine::Component {
  ENGINE_CLASS(MoveItem, engine::Component)
  engine::Vector2 m_Speed{0, 0};
  void Update() override;
};

class Movement : public engine::Component {
  ENGINE_CLASS(Movement, engine::Component)
  engine::Vector3 movementVector{0, 0, 0};
  void Update() override;
};

}  // namespace game
