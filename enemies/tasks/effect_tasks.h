#pragma once
// Tasks that change how things look and sound: animator triggers on the
// enemy, an object or the player, a skeleton skin, material keywords and
// values on the enemy's renderers, an object's scale, a UI graphic's colour,
// the camera zoom and the background's colour phase; they spawn and despawn
// pooled objects, play a sound, switch colliders, set the tree's move
// permission and drive a value along a curve.
//
// Timed blends (SetMatFloat, SetObjScale, SetUIColor) share one rule: the
// start step resets the timer and takes the start value; each update adds
// the frame time, takes the factor easeCurve(clamp(timer / time, 0, 1)) (1
// when time <= 0; a curve without keys counts as linear) and applies
// Lerp(start, end, factor); Success once timer > time. With the default time
// of -1 the end value applies at once and the task succeeds in its first
// update. The other tasks succeed in their first update, apart from
// SpawnPrefab's delay and UpdateValueByCurve's run.
//
// The enemy's renderers are those of the tree's enemy; a tree without an
// enemy has none, so the material tasks change nothing there.
#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/behavior_tree_task.h"
#include "engine/collider2d.h"
#include "engine/ui.h"
#include "enemies/task_base.h"
#include "stage/phase_data.h"

namespace game {

using SharedBgPhase = engine::SharedField<std::shared_ptr<PhaseData>>;

// The factor of a timed blend.
float BlendFactor(const engine::AnimationCurve& curve, float timer, float time);

class SetAnimatorState : public GameAction {
  ENGINE_CLASS(SetAnimatorState, GameAction)
  engine::SharedString trigger;
  engine::Ref<EnemyController> enemyController;
  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

class SetGameObjectAnim : public GameAction {
  ENGINE_CLASS(SetGameObjectAnim, GameAction)
  engine::SharedString trigger;
  engine::SharedGameObject targetAnimObj;
  engine::Ref<engine::Animator> animator;
  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

class TriggerPlayerAnim : public GameAction {
  ENGINE_CLASS(TriggerPlayerAnim, GameAction)
  engine::SharedString trigger;
  engine::TaskStatus OnUpdate() override;
};

class SetSkeletonSkin : public GameAction {
  ENGINE_CLASS(SetSkeletonSkin, GameAction)
  engine::SharedString skinName;
  engine::SharedGameObject targetAnimObj;
  engine::Ref<engine::Skeleton> skeleton;
  void OnAwake() override;
  engine::TaskStatus OnUpdate() override;
};

// Turns a keyword on the shared material of each enemy renderer on or off
// (every object sharing the material sees it).
class SetMatBool : public GameAction {
  ENGINE_CLASS(SetMatBool, GameAction)
  engine::SharedString propName;
  engine::SharedBool propValue;
  engine::TaskStatus OnUpdate() override;
};

class SetMatFloat : public GameAction {
  ENGINE_CLASS(SetMatFloat, GameAction)
  engine::SharedString propName;
  engine::SharedFloat startValue;
  engine::SharedFloat endValue;
  engine::SharedFloat time = -1.f;
  engine::SharedAnimationCurve easeCurve;
  float timer = 0;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

// Writes a vector into each enemy renderer's property block: the viewport
// point propValue turned into a world point on the play plane (w 0), or
// propValue as it stands.
class SetMatVector : public GameAction {
  ENGINE_CLASS(SetMatVector, GameAction)
  engine::SharedString propName;
  engine::SharedVector3 propValue;
  engine::SharedBool convertValueFromViewToWorld = true;
  engine::TaskStatus OnUpdate() override;
};

class SetObjScale : public GameAction {
  ENGINE_CLASS(SetObjScale, GameAction)
  engine::SharedGameObject targetObj;
  engine::SharedVector3 scale;
  engine::SharedFloat time = -1.f;
  engine::SharedAnimationCurve easeCurve;
  float timer = 0;
  engine::Vector3 startScale;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

class SetUIColor : public GameAction {
  ENGINE_CLASS(SetUIColor, GameAction)
  engine::SharedGameObject target;
  engine::SharedColor targetColor;
  engine::SharedFloat time = -1.f;
  engine::SharedAnimationCurve easeCurve;
  engine::Ref<engine::Graphic> targetImage;
  float timer = 0;
  engine::Color startColor;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

class SetCollidersActive : public GameAction {
  ENGINE_CLASS(SetCollidersActive, GameAction)
  engine::SharedGameObject target;
  engine::SharedBool isActive;
  std::vector<engine::Ref<engine::Collider2D>> colliders;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

class SetCanMove : public GameAction {
  ENGINE_CLASS(SetCanMove, GameAction)
  engine::SharedBool storeResult;
  engine::TaskStatus OnUpdate() override;
  void OnReset() override { storeResult = false; }
};

class SetCamZoom : public GameAction {
  ENGINE_CLASS(SetCamZoom, GameAction)
  engine::SharedInt bgCamIndex;
  engine::SharedFloat zoom;
  engine::SharedFloat animTime;
  engine::SharedAnimationCurve easeCurve;
  engine::TaskStatus OnUpdate() override;
};

class ChangeBgColor : public GameAction {
  ENGINE_CLASS(ChangeBgColor, GameAction)
  engine::SharedFloat changeTime;
  SharedBgPhase bgColor;
  engine::TaskStatus OnUpdate() override;
};

class ChangeBackBgColor : public GameAction {
  ENGINE_CLASS(ChangeBackBgColor, GameAction)
  engine::SharedFloat changeTime;
  engine::TaskStatus OnUpdate() override;
};

// Spawns a copy of prefab from a pool once delay seconds have passed: at the
// tree's object's position without a parent (useOwnerPos), else at
// localPosition under parent. A run stopped during the delay keeps its
// partial timer for the next start.
class SpawnPrefab : public GameAction {
  ENGINE_CLASS(SpawnPrefab, GameAction)
  engine::SharedGameObject prefab;
  engine::SharedString poolName = std::string("Misc");
  engine::SharedTransform parent;
  engine::SharedVector3 localPosition;
  engine::SharedFloat delay = 0.f;
  engine::SharedBool useOwnerPos;
  float timer = 0;
  engine::TaskStatus OnUpdate() override;
};

// Despawns targetGameObject, else targetTransform, else the tree's own
// object, into a pool after delay seconds.
class Despawn : public GameAction {
  ENGINE_CLASS(Despawn, GameAction)
  engine::SharedGameObject targetGameObject;
  engine::SharedTransform targetTransform;
  engine::SharedString poolName = std::string("Misc");
  engine::SharedFloat delay = 0.f;
  engine::TaskStatus OnUpdate() override;
};

class PlaySoundAction : public GameAction {
  ENGINE_CLASS(PlaySoundAction, GameAction)
  std::string soundName;
  engine::TaskStatus OnUpdate() override;
};

// targetVar = curve(timer / time) × baseValue, written before the timer
// advances by the tree's time; Success once timer >= time.
class UpdateValueByCurve : public GameAction {
  ENGINE_CLASS(UpdateValueByCurve, GameAction)
  engine::SharedFloat targetVar;
  engine::SharedFloat baseValue;
  engine::SharedFloat time;
  engine::SharedAnimationCurve curve;
  float timer = 0;
  void OnStart() override;
  engine::TaskStatus OnUpdate() override;
};

}  // namespace game
