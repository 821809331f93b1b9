#pragma once
// Rotations that turn one axis of an object along a direction.
#include "engine/math.h"

namespace game {

// The shortest rotation that turns `from` onto `to` (none for a zero vector).
engine::Quaternion FromToRotation(engine::Vector3 from, engine::Vector3 to);
// The rotation whose forward axis (+z) is `forward` and whose up axis leans
// towards world up (none for a zero vector).
engine::Quaternion LookRotation(engine::Vector3 forward);

}  // namespace game
