/*
 * Switches the marker on and off by searching the level's target list, each frame, for the Health
 * found at spawn; without that Health, Update does nothing.
 */
#include "ui/hud/ui_aim_target.h"

#include <algorithm>

#include "combat/health.h"
#include "run/level_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(UIAimTarget, "UIAimTarget") { c.Field("root", &UIAimTarget::root); }

void UIAimTarget::Awake() {
  if (engine::GameObject* r = root.get()) r->SetActive(false);
}

void UIAimTarget::AfterSpawned() {
  RecyclableAttachment::AfterSpawned();
  SetOwner(gameObject().GetComponentInParent<Health>());
}

bool UIAimTarget::IsTargeted() {
  Health* health = owner.get();
  LevelManager* level = LevelManager::Instance();
  // The null test matters: an emptied Ref in the list also reads null and would otherwise match a
  // missing owner.
  if (!health || !level) return false;
  const LevelManager::HealthList& targets = level->TargetList();
  return std::any_of(targets.begin(), targets.end(), [health](const engine::Ref<Health>& h) { return h.get() == health; });
}

void UIAimTarget::UpdateView() {
  engine::GameObject* r = root.get();
  if (!r) return;
  const bool targeted = IsTargeted();
  if (r->activeSelf() != targeted) r->SetActive(targeted);
}

void UIAimTarget::Update() {
  if (!owner) return;
  UpdateView();
}

}  // namespace game
