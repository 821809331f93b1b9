/*
 * Ties small effects to the engine's lifecycle callbacks. The flash, pause and trail components
 * undo in OnDisable what they did while enabled, the delayed enabler acts once from Start, and the
 * off-camera check runs every frame. The components share no state with one another.
 */
#include "stage/auto_misc.h"

#include "core/my_utils.h"
#include "engine/engine.h"
#include "run/game_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(AutoDespawnOutOffCam, "AutoDespawnOutOffCam") {
  c.Field("horizontalViewport", &AutoDespawnOutOffCam::horizontalViewport);
  c.Field("verticalViewport", &AutoDespawnOutOffCam::verticalViewport);
}

ENGINE_DEFINE_CLASS(AutoEnabler, "AutoEnabler") {
  c.Field("target", &AutoEnabler::target);
  c.Field("delay", &AutoEnabler::delay);
  c.Field("randDelayMin", &AutoEnabler::randDelayMin);
  c.Field("randDelayMax", &AutoEnabler::randDelayMax);
}

ENGINE_DEFINE_CLASS(AutoFlashColor, "AutoFlashColor") {
  c.Field("targetRenderers", &AutoFlashColor::targetRenderers);
  c.Field("toColor", &AutoFlashColor::toColor);
  c.Field("toColorStayTime", &AutoFlashColor::toColorStayTime);
  c.Field("defaultColorStayTime", &AutoFlashColor::defaultColorStayTime);
  c.Field("defaultColor", &AutoFlashColor::defaultColor);
}

ENGINE_DEFINE_CLASS(AutoPauseTime, "AutoPauseTime") {}

ENGINE_DEFINE_CLASS(AutoShakeScale, "AutoShakeScale") {
  c.Field("amount", &AutoShakeScale::amount);
  c.Field("time", &AutoShakeScale::time);
}

ENGINE_DEFINE_CLASS(AutoTrailEmitter, "AutoTrailEmitter") { c.Field("trail", &AutoTrailEmitter::trail); }

void AutoDespawnOutOffCam::Update() {
  const engine::Vector3 v = MyUtils::WorldPointToFixedViewport(transform().position());
  // In each window x is the lower bound and y the upper. With the default -0.5 to 1.5, a point at
  // 1.5 despawns and one at 1.49 stays.
  if (v.x <= horizontalViewport.x || v.x >= horizontalViewport.y || v.y <= verticalViewport.x ||
      v.y >= verticalViewport.y)
    Despawn();
}

void AutoEnabler::Do() {
  // Activity is tested when the wait ends, not when it begins, and a failed test is not retried.
  if (gameObject().activeInHierarchy() && target) target->SetEnabled(true);
}

void AutoEnabler::Start() {
  // A negative delay is not replaced by a random one; it falls through to the immediate branch
  // below.
  const float wait = delay == 0 ? MyUtils::rng().Range(randDelayMin, randDelayMax) : delay;
  engine::Ref<AutoEnabler> self(this);
  // Below the smallest positive float it runs at once.
  if (wait < engine::mathf::Epsilon) {
    Do();
    return;
  }
  // The callback tests a Ref instead of using a bare this, because the component may be gone when
  // the wait ends.
  MyUtils::Invoke(wait, [self] {
    if (self) self->Do();
  });
}

void AutoFlashColor::OnEnable() {
  if (targetRenderers.empty())
    for (engine::SpriteRenderer* r : gameObject().GetComponentsInChildren<engine::SpriteRenderer>(true))
      targetRenderers.emplace_back(r);
  // recorded_ stops a later enabling from reading the colours again, and a list that was filled in
  // beforehand is kept. An empty renderer slot still pushes white, so that both lists keep
  // matching indexes for Paint.
  if (defaultColor.empty() && !recorded_) {
    for (auto& r : targetRenderers) defaultColor.push_back(r ? r->color : engine::Color::white());
  }
  recorded_ = true;
  timer = 0;
  isIncrease = true;
  Paint(true);
}

void AutoFlashColor::Paint(bool flash) {
  for (size_t i = 0; i < targetRenderers.size(); ++i) {
    engine::SpriteRenderer* r = targetRenderers[i].get();
    if (!r) continue;
    if (flash) r->color = toColor;
    else if (i < defaultColor.size()) r->color = defaultColor[i];
  }
}

void AutoFlashColor::Update() {
  timer += engine().time().deltaTime;
  if (isIncrease) {
    // The overshoot is dropped at each switch: with 0.04 second frames and a stay of 0.1, the
    // change comes on the third frame, at 0.12.
    if (timer > toColorStayTime) {
      timer = 0;
      isIncrease = false;
      Paint(false);
    }
  } else if (timer > defaultColorStayTime) {
    timer = 0;
    isIncrease = true;
    Paint(true);
  }
}

void AutoFlashColor::OnDisable() { Paint(false); }

void AutoPauseTime::OnEnable() {
  if (GameManager* gm = GameManager::Instance()) gm->Pause();
}

void AutoPauseTime::OnDisable() {
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
}

void AutoPauseTime::OnDestroy() {
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
}

void AutoTrailEmitter::Awake() {
  if (!trail) trail = gameObject().GetComponent<engine::TrailRenderer>();
}

void AutoTrailEmitter::OnEnable() {
  // Drops points left from an earlier use, so no streak joins the old place to the new one.
  if (trail) trail->Clear();
}

void AutoTrailEmitter::Update() {
  if (trail && !trail->emitting) trail->emitting = true;
}

void AutoTrailEmitter::OnDisable() {
  if (trail) trail->emitting = false;
}

}  // namespace game
