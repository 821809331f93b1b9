#pragma once
// A chain of bones that swings like a rope behind its root.
//
// The chain is the root transform, then its first child, and so on down to
// a transform without children. The root stays where its parents put it;
// every further bone is a point mass. Once a frame, in the late update
// (after whatever moved the root), each bone from the root down:
//   1. keeps its last step's motion, less `damping`, and falls by `gravity`;
//   2. is pulled a share `elasticity` of the way back to its rest pose (its
//      starting local position under the bone before it, as that bone now
//      stands);
//   3. is held at its rest length from the bone before it.
// Only positions are simulated; the bones' rotations are left alone. A frame
// of no scaled time (a pause) changes nothing. Enabling the component (a
// pooled copy being spawned) puts the chain back into its rest pose, so it
// never whips from where it was last.
#include <vector>

#include "engine/game_object.h"
#include "engine/math.h"

namespace engine {

class BonePhysics : public Component {
  ENGINE_CLASS(BonePhysics, Component)

  // Where the chain starts; none: this object.
  Ref<GameObject> root;
  // Share of a bone's motion lost per step, in [0, 1].
  float damping = 0.1f;
  // Share of the way back to the rest pose per step, in [0, 1].
  float elasticity = 0.1f;
  // Acceleration on every bone but the root, world units per second squared.
  Vector3 gravity{0, 0, 0};

  // The root transform of the chain.
  Transform* RootTransform() const;
  // The chain from the root to the tip, built at the first use and again
  // when the root changes.
  const std::vector<Transform*>& Bones();
  // Puts every bone back into its rest pose and stops its motion.
  void ResetBones();
  // One step of the simulation over dt seconds.
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;

 private:
  struct Particle {
    Vector3 restLocal;  // local position under the bone before it at rest
    Vector3 position;
    Vector3 previous;
  };
  void Build();
  bool Stale() const;

  std::vector<Transform*> bones_;
  std::vector<Particle> particles_;
  bool built_ = false;
};

}  // namespace engine
