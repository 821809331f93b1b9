/*
 * Behavior tree tasks that change how a fight looks and sounds: animator triggers, skins,
 * materials, scale, colours, colliders, camera, background, pooled objects and sounds. The
 * one-shot tasks act and succeed in the same update, even when their target is missing, so a tree
 * never stalls on an absent object. The material float, scale and UI colour tasks stay Running
 * while a timer, reset in OnStart, passes through BlendFactor from a start value to an end value.
 * SpawnPrefab and UpdateValueByCurve keep timers of their own and clear them when they finish,
 * ready for the next run.
 */
#include "enemies/tasks/effect_tasks.h"

#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "enemies/behavior_tree_component.h"
#include "enemies/enemy_controller.h"
#include "enemies/tasks/task_helpers.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/renderer.h"
#include "stage/bg_ctrl.h"
#include "stage/camera_controller.h"

namespace game {

using engine::TaskStatus;

namespace {

// Registers the variable kind that holds background phases during static initialization. The
// constant exists only to run the lambda and is never read, hence maybe_unused.
[[maybe_unused]] const bool kPhaseKind = [] {
  engine::VariableKinds::Register<std::shared_ptr<PhaseData>>("BgPhase");
  return true;
}();

// Without an enemy the list is empty, so the material tasks loop over nothing and still finish.
std::vector<engine::Renderer*> EnemyRenderers(const GameAction& task) {
  EnemyController* enemy = task.Enemy();
  return enemy ? enemy->Rds() : std::vector<engine::Renderer*>{};
}

}  // namespace

// The strings are the names the fields are registered under. Working state such as timer,
// startScale and targetImage is not registered, because the tasks fill it while they run.
ENGINE_DEFINE_CLASS(SetAnimatorState, "SetAnimatorState") { c.Field("trigger", &SetAnimatorState::trigger); }
ENGINE_DEFINE_CLASS(SetGameObjectAnim, "SetGameObjectAnim") {
  c.Field("trigger", &SetGameObjectAnim::trigger);
  c.Field("targetAnimObj", &SetGameObjectAnim::targetAnimObj);
}
ENGINE_DEFINE_CLASS(TriggerPlayerAnim, "TriggerPlayerAnim") { c.Field("trigger", &TriggerPlayerAnim::trigger); }
ENGINE_DEFINE_CLASS(SetSkeletonSkin, "SetSkeletonSkin") {
  c.Field("skinName", &SetSkeletonSkin::skinName);
  c.Field("targetAnimObj", &SetSkeletonSkin::targetAnimObj);
}
ENGINE_DEFINE_CLASS(SetMatBool, "SetMatBool") {
  c.Field("propName", &SetMatBool::propName);
  c.Field("propValue", &SetMatBool::propValue);
}
ENGINE_DEFINE_CLASS(SetMatFloat, "SetMatFloat") {
  c.Field("propName", &SetMatFloat::propName);
  c.Field("startValue", &SetMatFloat::startValue);
  c.Field("endValue", &SetMatFloat::endValue);
  c.Field("time", &SetMatFloat::time);
  c.Field("easeCurve", &SetMatFloat::easeCurve);
}
ENGINE_DEFINE_CLASS(SetMatVector, "SetMatVector") {
  c.Field("propName", &SetMatVector::propName);
  c.Field("propValue", &SetMatVector::propValue);
  c.Field("convertValueFromViewToWorld", &SetMatVector::convertValueFromViewToWorld);
}
ENGINE_DEFINE_CLASS(SetObjScale, "SetObjScale") {
  c.Field("targetObj", &SetObjScale::targetObj);
  c.Field("scale", &SetObjScale::scale);
  c.Field("time", &SetObjScale::time);
  c.Field("easeCurve", &SetObjScale::easeCurve);
}
ENGINE_DEFINE_CLASS(SetUIColor, "SetUIColor") {
  c.Field("target", &SetUIColor::target);
  c.Field("targetColor", &SetUIColor::targetColor);
  c.Field("time", &SetUIColor::time);
  c.Field("easeCurve", &SetUIColor::easeCurve);
}
ENGINE_DEFINE_CLASS(SetCollidersActive, "SetCollidersActive") {
  c.Field("target", &SetCollidersActive::target);
  c.Field("isActive", &SetCollidersActive::isActive);
}
ENGINE_DEFINE_CLASS(SetCanMove, "SetCanMove") { c.Field("storeResult", &SetCanMove::storeResult); }
ENGINE_DEFINE_CLASS(SetCamZoom, "SetCamZoom") {
  c.Field("bgCamIndex", &SetCamZoom::bgCamIndex);
  c.Field("zoom", &SetCamZoom::zoom);
  c.Field("animTime", &SetCamZoom::animTime);
  c.Field("easeCurve", &SetCamZoom::easeCurve);
}
ENGINE_DEFINE_CLASS(ChangeBgColor, "ChangeBgColor") {
  c.Field("changeTime", &ChangeBgColor::changeTime);
  c.Field("bgColor", &ChangeBgColor::bgColor);
}
ENGINE_DEFINE_CLASS(ChangeBackBgColor, "ChangeBackBgColor") { c.Field("changeTime", &ChangeBackBgColor::changeTime); }
ENGINE_DEFINE_CLASS(SpawnPrefab, "SpawnPrefab") {
  c.Field("prefab", &SpawnPrefab::prefab);
  c.Field("poolName", &SpawnPrefab::poolName);
  c.Field("parent", &SpawnPrefab::parent);
  c.Field("localPosition", &SpawnPrefab::localPosition);
  c.Field("delay", &SpawnPrefab::delay);
  c.Field("useOwnerPos", &SpawnPrefab::useOwnerPos);
}
ENGINE_DEFINE_CLASS(Despawn, "Despawn") {
  c.Field("targetGameObject", &Despawn::targetGameObject);
  c.Field("targetTransform", &Despawn::targetTransform);
  c.Field("poolName", &Despawn::poolName);
  c.Field("delay", &Despawn::delay);
}
ENGINE_DEFINE_CLASS(PlaySoundAction, "PlaySoundAction") { c.Field("soundName", &PlaySoundAction::soundName); }
ENGINE_DEFINE_CLASS(UpdateValueByCurve, "UpdateValueByCurve") {
  c.Field("targetVar", &UpdateValueByCurve::targetVar);
  c.Field("baseValue", &UpdateValueByCurve::baseValue);
  c.Field("time", &UpdateValueByCurve::time);
  c.Field("curve", &UpdateValueByCurve::curve);
}

// Turns elapsed time into a blend weight. A time of 0 or less gives 1, which avoids the division
// and jumps straight to the end value; an empty curve means a linear blend. With timer 0.5 and
// time 2 the curve is read at 0.25. Progress is clamped to 0 to 1, but the curve's result is not
// clamped here.
float BlendFactor(const engine::AnimationCurve& curve, float timer, float time) {
  if (time <= 0) return 1;
  const float t = engine::mathf::Clamp01(timer / time);
  return curve.length() == 0 ? t : curve.Evaluate(t);
}

// --- Animators and skins ---

void SetAnimatorState::OnAwake() { enemyController = GetComponent<EnemyController>(); }

TaskStatus SetAnimatorState::OnUpdate() {
  const std::string& name = trigger.Value();
  // An empty trigger name means there is nothing to play.
  if (EnemyController* enemy = enemyController.get(); enemy && !name.empty())
    if (engine::Animator* anim = enemy->Anim()) anim->SetTrigger(name);
  return TaskStatus::Success;
}

void SetGameObjectAnim::OnAwake() {
  // The animator is looked up once, so a target assigned to the variable after OnAwake is not
  // picked up. SetSkeletonSkin finds its skeleton the same way.
  engine::GameObject* go = tasks::ObjectOf(targetAnimObj);
  animator = go ? go->GetComponent<engine::Animator>() : nullptr;
}

TaskStatus SetGameObjectAnim::OnUpdate() {
  if (engine::Animator* anim = animator.get()) anim->SetTrigger(trigger.Value());
  return TaskStatus::Success;
}

TaskStatus TriggerPlayerAnim::OnUpdate() {
  const std::string& name = trigger.Value();
  // The player is fetched on each run instead of being cached in OnAwake.
  if (PlayerController* player = tasks::Player(); player && !name.empty())
    if (engine::Animator* anim = player->animator.get()) anim->SetTrigger(name);
  return TaskStatus::Success;
}

void SetSkeletonSkin::OnAwake() {
  engine::GameObject* go = tasks::ObjectOf(targetAnimObj);
  skeleton = go ? go->GetComponent<engine::Skeleton>() : nullptr;
}

TaskStatus SetSkeletonSkin::OnUpdate() {
  if (engine::Skeleton* s = skeleton.get()) s->SetSkin(skinName.Value());
  return TaskStatus::Success;
}

// --- Materials ---

TaskStatus SetMatBool::OnUpdate() {
  // The keyword is switched on the shared material itself, so it reaches whatever else draws with
  // that material. SetMatFloat and SetMatVector use property blocks, which belong to one renderer.
  for (engine::Renderer* r : EnemyRenderers(*this))
    if (engine::Material* m = r->sharedMaterial.get()) {
      if (propValue.Value())
        m->EnableKeyword(propName.Value());
      else
        m->DisableKeyword(propName.Value());
    }
  return TaskStatus::Success;
}

void SetMatFloat::OnStart() { timer = 0; }

TaskStatus SetMatFloat::OnUpdate() {
  // The timer advances before the blend, so the first update is already one frame in. With time 1
  // and frames of 0.4 the weights on a linear blend are 0.4, 0.8 and 1, the last at timer 1.2,
  // where the task succeeds with the end value written.
  timer += FrameDeltaTime();
  const float value =
      engine::mathf::Lerp(startValue.Value(), endValue.Value(), BlendFactor(easeCurve.Value(), timer, time.Value()));
  for (engine::Renderer* r : EnemyRenderers(*this)) {
    engine::MaterialPropertyBlock block;
    // The current block is read first so that setting one property keeps the others already set on
    // the renderer.
    r->GetPropertyBlock(block);
    block.SetFloat(propName.Value(), value);
    r->SetPropertyBlock(block);
  }
  return timer > time.Value() ? TaskStatus::Success : TaskStatus::Running;
}

TaskStatus SetMatVector::OnUpdate() {
  const engine::Vector3 v = propValue.Value();
  engine::Vector4 value{v.x, v.y, v.z, 0};
  // The value is taken as a viewport point and replaced by its world position. Without a main
  // camera it is passed on unconverted.
  if (convertValueFromViewToWorld.Value())
    if (engine::Camera* cam = engine::Camera::main()) {
      const engine::Vector3 world = MyUtils::ViewportToWorldPointLockZ(*cam, v, 0);
      value = {world.x, world.y, world.z, 0};
    }
  for (engine::Renderer* r : EnemyRenderers(*this)) {
    engine::MaterialPropertyBlock block;
    r->GetPropertyBlock(block);
    block.SetVector(propName.Value(), value);
    r->SetPropertyBlock(block);
  }
  return TaskStatus::Success;
}

// --- Scale and colour ---

void SetObjScale::OnStart() {
  timer = 0;
  // The start scale is read at every start, so a repeated run blends from the scale the object has
  // by then.
  if (engine::GameObject* go = tasks::ObjectOf(targetObj)) startScale = go->transform().localScale();
}

TaskStatus SetObjScale::OnUpdate() {
  timer += FrameDeltaTime();
  // The target is looked up in each update. If it is missing the scaling is skipped, but the timer
  // runs on and the task still ends.
  if (engine::GameObject* go = tasks::ObjectOf(targetObj))
    go->transform().SetLocalScale(
        engine::Vector3::Lerp(startScale, scale.Value(), BlendFactor(easeCurve.Value(), timer, time.Value())));
  return timer > time.Value() ? TaskStatus::Success : TaskStatus::Running;
}

void SetUIColor::OnStart() {
  timer = 0;
  // The graphic is kept between runs and searched for again only when the reference is empty,
  // while its start colour is read anew at each start.
  if (!targetImage)
    if (engine::GameObject* go = tasks::ObjectOf(target)) targetImage = go->GetComponent<engine::Graphic>();
  if (engine::Graphic* g = targetImage.get()) startColor = g->color;
}

TaskStatus SetUIColor::OnUpdate() {
  timer += FrameDeltaTime();
  if (engine::Graphic* g = targetImage.get())
    g->color = engine::Color::Lerp(startColor, targetColor.Value(), BlendFactor(easeCurve.Value(), timer, time.Value()));
  return timer > time.Value() ? TaskStatus::Success : TaskStatus::Running;
}

// --- Colliders and movement ---

void SetCollidersActive::OnStart() {
  // Cleared first, because the task can start again and would otherwise add the same colliders
  // twice.
  colliders.clear();
  if (engine::GameObject* go = tasks::ObjectOf(target))
    for (engine::Collider2D* c : go->GetComponentsInChildren<engine::Collider2D>(true)) colliders.emplace_back(c);
}

TaskStatus SetCollidersActive::OnUpdate() {
  // A collider destroyed since OnStart leaves an empty reference, which is skipped.
  for (auto& c : colliders)
    if (c) c->SetEnabled(isActive.Value());
  return TaskStatus::Success;
}

TaskStatus SetCanMove::OnUpdate() {
  // Despite its name, storeResult is an input here: its value is handed to the tree as the
  // permission to move.
  if (BehaviorTree* bt = Bt()) bt->SetCanBtMove(storeResult.Value());
  return TaskStatus::Success;
}

// --- Camera and background ---

TaskStatus SetCamZoom::OnUpdate() {
  // Both blends are handed to their controllers with the same animTime. The task does not wait for
  // them, so a tree that needs the zoom finished must wait by itself.
  if (BgCtrl* bg = BgCtrl::Instance()) bg->LerpBgCam(bgCamIndex.Value(), animTime.Value());
  if (SimpleCameraController* cam = SimpleCameraController::Instance())
    cam->LerpZoom(zoom.Value(), animTime.Value(), easeCurve.Value().length() > 0 ? &easeCurve.Value() : nullptr);
  return TaskStatus::Success;
}

TaskStatus ChangeBgColor::OnUpdate() {
  const std::shared_ptr<PhaseData>& phase = bgColor.Value();
  // An unset phase leaves the background as it is.
  if (BgCtrl* bg = BgCtrl::Instance(); bg && phase) bg->LerpToPhase(*phase, changeTime.Value());
  return TaskStatus::Success;
}

TaskStatus ChangeBackBgColor::OnUpdate() {
  // The target is whatever phase the controller reports as current; with none, nothing changes.
  if (BgCtrl* bg = BgCtrl::Instance())
    if (const PhaseData* current = bg->GetCurPhase()) bg->LerpToPhase(*current, changeTime.Value());
  return TaskStatus::Success;
}

// --- Spawning ---

TaskStatus SpawnPrefab::OnUpdate() {
  // The delay is counted here across updates, and a delay of 0 spawns in the first one. With delay
  // 1 and frames of 0.4 the timer reaches 1.2 in the third update and the spawn comes in the
  // fourth.
  if (timer < delay.Value()) {
    timer += FrameDeltaTime();
    return TaskStatus::Running;
  }
  timer = 0;
  engine::GameObject* tmpl = tasks::ObjectOf(prefab);
  engine::Pool* pool = Owner()->engine().pools().Find(poolName.Value());
  // A missing template or pool is logged and still succeeds, so the rest of the tree goes on.
  if (!tmpl || !pool) {
    engine::LogError("SpawnPrefab in tree \"" + Owner()->treeName() + "\": " +
                     (tmpl ? "no pool \"" + poolName.Value() + "\"" : std::string("no template")) +
                     "; nothing is spawned");
    return TaskStatus::Success;
  }
  engine::GameObject* copy;
  // In this branch parent and localPosition are ignored: the copy gets no parent and takes the
  // position of the task's object.
  if (useOwnerPos.Value()) {
    copy = pool->Spawn(*tmpl, {0, 0, 0}, engine::Quaternion::identity(), nullptr);
    if (copy) copy->transform().SetLocalPosition(transform().position());
  } else {
    copy = pool->Spawn(*tmpl, {0, 0, 0}, engine::Quaternion::identity(), parent.Value().get());
    // The position is set after spawning so that it counts relative to the parent just given.
    if (copy) copy->transform().SetLocalPosition(localPosition.Value());
  }
  if (copy) copy->transform().SetLocalRotation(engine::Quaternion::identity());
  return TaskStatus::Success;
}

TaskStatus Despawn::OnUpdate() {
  engine::GameObject* target = tasks::ObjectOf(targetGameObject);
  // The target is chosen in order: the given object, then the given transform's object, then the
  // task's own object.
  if (!target)
    if (engine::Transform* t = targetTransform.Value().get()) target = &t->gameObject();
  if (!target) target = &gameObject();
  // The lambda holds a reference and a copy of the pool name instead of the task, since it may run
  // after the tree has gone. An object destroyed by then is skipped silently.
  engine::Ref<engine::GameObject> ref(target);
  const std::string pool = poolName.Value();
  auto despawn = [ref, pool] {
    engine::GameObject* go = ref.get();
    if (!go) return;
    // The pool is reached through the global engine, not Owner(), for the same reason.
    engine::Pool* p = engine::Engine::Get().pools().Find(pool);
    if (p)
      p->Despawn(*go);
    else
      engine::LogError("Despawn: no pool \"" + pool + "\" for \"" + go->name() + "\"");
  };
  // The delayed call runs on the game manager, so it outlives the object's
  // own components.
  MyUtils::Invoke(delay.Value(), despawn);
  return TaskStatus::Success;
}

TaskStatus PlaySoundAction::OnUpdate() {
  if (SoundManager* sound = SoundManager::Instance()) sound->Play(soundName);
  return TaskStatus::Success;
}

void UpdateValueByCurve::OnStart() { timer = 0; }

TaskStatus UpdateValueByCurve::OnUpdate() {
  const float t = time.Value();
  // The value is written before the timer advances, so the first update uses the start of the
  // curve. With base 4, time 2 and timer 0.5 the result is 4 times the curve at 0.25. A time of 0
  // or less reads the curve at 1 and succeeds at once.
  targetVar.SetValue(curve.Value().Evaluate(t > 0 ? timer / t : 1.f) * baseValue.Value());
  // The last read may lie past 1, as progress is not clamped: time 1 with steps of 0.4 reads 0,
  // 0.4, 0.8 and 1.2, so the curve's behaviour beyond its end sets the final value.
  if (timer >= t) {
    timer = 0;
    return TaskStatus::Success;
  }
  timer += DeltaTime();
  return TaskStatus::Running;
}

}  // namespace game
