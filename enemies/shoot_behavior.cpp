/*
 * Takes over a tree's shooting delays and gives them back: the constructor finds the variables and
 * remembers their values, Setup zeroes them and Reset restores them. The originals are read only
 * in the constructor, so it must run before the first Setup.
 */
#include "enemies/shoot_behavior.h"

#include "enemies/behavior_tree_component.h"

namespace game {

ShootBehavior::ShootBehavior(BehaviorTree* bt) : tree_(bt) {
  if (!bt) return;
  startDelay = bt->GetVariable<float>("StartDelay");
  if (startDelay) originalStartDelay = startDelay->Value();
  waitTime = bt->GetVariable<float>("WaitTime");
  if (waitTime) originalWaitTime = waitTime->Value();
  CanShoot = bt->GetVariable<bool>("CanShoot");
}

void ShootBehavior::Setup() {
  if (!tree_) return;
  if (startDelay) startDelay->SetValue(0.f);
  if (waitTime) waitTime->SetValue(0.f);
  if (CanShoot) CanShoot->SetValue(false);
}

void ShootBehavior::Reset() {
  if (!tree_) return;
  if (startDelay) startDelay->SetValue(originalStartDelay);
  if (waitTime) waitTime->SetValue(originalWaitTime);
  if (CanShoot) CanShoot->SetValue(false);
}

}  // namespace game
