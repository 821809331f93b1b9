/*
 * Runs a 3D background in which pooled scenery copies are laid out ahead of a camera that flies
 * forward. Init stores the configuration and builds the pool; after that Update keeps the ground
 * under the camera and queues passed copies for reuse, while LateUpdate moves the camera, applies
 * post effects and pins the player. The camera's z drives the scrolling, so it has to be set
 * before sections are laid out. Presets, phase blends and cut clips write shared fields and global
 * render state, some through routines that spread the change over frames. Clip events are
 * dispatched by name and take their settings from the stored clip or the event.
 */
#include "stage/bg_ctrl.h"

#include <array>
#include <cmath>
#include <string>

#include "combat/player_controller.h"
#include "engine/engine.h"
#include "engine/global_shader_values.h"
#include "engine/log.h"
#include "engine/render_settings.h"
#include "engine/tween.h"
#include "run/game_manager.h"
#include "run/game_utility_manager.h"

namespace game {

// The base camera values are registered here but the override values are not: those are written
// only by presets, easings and UpdateCam.
ENGINE_DEFINE_CLASS(BgCtrl, "BgCtrl") {
  c.Field("bgCamera", &BgCtrl::bgCamera);
  c.Field("planeParent", &BgCtrl::planeParent);
  c.Field("postProcessing", &BgCtrl::postProcessing);
  c.Field("playerFollowTarget", &BgCtrl::playerFollowTarget);
  c.Field("animator", &BgCtrl::animator);
  c.Field("additionSpeed", &BgCtrl::additionSpeed);
  c.Field("moveSpeed", &BgCtrl::moveSpeed);
  c.Field("camHeight", &BgCtrl::camHeight);
  c.Field("camAngle", &BgCtrl::camAngle);
  c.Field("camFov", &BgCtrl::camFov);
  c.Field("playerRange", &BgCtrl::playerRange);
  c.Field("useOverrideCam", &BgCtrl::useOverrideCam);
  c.Field("useOverridePostEffect", &BgCtrl::useOverridePostEffect);
  c.Field("postEffectIndex", &BgCtrl::postEffectIndex);
}

namespace {

// Behind the camera, which Setup starts at z 0 and which flies towards larger z.
constexpr float kParkZ = -200;

// Index checks: every list index that reaches the stage from data.
template <class T>
const T* At(const std::vector<T>& list, int index, const char* what) {
  // The lower bound is tested first, so the cast to an unsigned type only sees indexes of 0 or
  // more. With 3 entries, index 2 gives the last one; 3 and −1 both reach the error below.
  if (index >= 0 && static_cast<size_t>(index) < list.size()) return &list[static_cast<size_t>(index)];
  engine::LogError(std::string("background stage: no ") + what + " " + std::to_string(index) + " (the list has " +
                   std::to_string(list.size()) + ")");
  return nullptr;
}

float FrameTime() { return engine::Engine::Get().time().deltaTime; }

}  // namespace

// Null without a background camera, so callers test the result before using it.
engine::Transform* BgCtrl::BgTransform() const { return bgCamera ? &bgCamera->transform() : nullptr; }

// Returns 0 before a configuration is set, which makes SwitchSection and SetupNextSection refuse
// to work instead of indexing the pool.
int BgCtrl::SectionLoopCount() const { return config ? config->sectionLoopCount : 0; }

// --- Stage ---

void BgCtrl::Init(BackgroundConfig* bgConfig) {
  if (isInited || !bgConfig) return;
  mainCamera = engine::Camera::main();
  engine::RenderSettings::Get().fog = true;
  // Has to precede Setup, which dereferences config without a check.
  config = bgConfig;
  Setup();
  isInited = true;
}

// Order matters in the second half: the pool must exist and the camera must stand at z 0 before
// SwitchSection lays out copies relative to it.
void BgCtrl::Setup() {
  playerIsFollowing = false;
  // The animator is prepared for cut clips: its placeholder clip is replaced
  // through an override controller of the stage's own.
  if (!animator) animator = gameObject().GetComponent<engine::Animator>();
  if (animator) {
    // Kept so that CleanUp can hand the animator back the controller it had before.
    animatorController = animator->overrideController();
    animatorOverrideController = std::make_shared<engine::AnimatorOverrideController>();
    animator->SetOverrideController(animatorOverrideController);
  }
  const BackgroundConfig& cfg = *config;
  if (cfg.bgSections.empty()) engine::LogError("background stage: the configuration has no sections");
  sectionPool.clear();
  const int loops = SectionLoopCount();
  engine::Engine& e = engine();
  for (const BgSection& section : cfg.bgSections) {
    engine::GameObject* plane = nullptr;
    // One plane per section, shared by all of that section's copies. It starts inactive;
    // SwitchSection activates the one that belongs to the chosen section.
    if (section.plane) {
      plane = e.Instantiate(*section.plane, planeParent ? &planeParent->transform() : nullptr);
      plane->transform().SetLocalPosition({0, section.planeHeight, 0});
      plane->SetActive(false);
    }
    for (int j = 0; j < loops; ++j) {
      BgSection copy;
      copy.loopLength = section.loopLength;
      copy.spawnHeight = section.spawnHeight;
      copy.reSpawnLength = section.reSpawnLength;
      // A section without a prefab still gets its pool entries. Skipping them would shift later
      // sections and break the index section × loops + copy.
      if (section.prefab)
        copy.prefab = e.Instantiate(*section.prefab, {0, 0, kParkZ}, engine::Quaternion::identity(), &transform());
      copy.plane = plane;
      sectionPool.push_back(copy);
    }
  }
  playingQueue.clear();
  if (engine::Transform* cam = BgTransform()) cam->SetPosition({0, 0, 0});
  SetBgCam(0);
  // SwitchSection recomputes y and z but carries x over, so x is cleared here.
  nextSpawnPos = {0, 0, 0};
  SwitchSection(0);
  if (const PhaseData* first = At(cfg.phaseList, 0, "colour phase")) SetPhaseColor(*first);
  SwitchPostEffects(0);
}

// Clearing isInited stops Update from touching the emptied pool and lets Init build a new stage.
void BgCtrl::CleanUp() {
  if (!isInited) return;
  isInited = false;
  engine::Engine& e = engine();
  for (BgSection& entry : sectionPool) {
    if (entry.prefab) e.DestroyImmediate(entry.prefab.get());
    if (entry.plane) e.DestroyImmediate(entry.plane.get());
  }
  sectionPool.clear();
  playingQueue.clear();
  if (animator) animator->SetOverrideController(animatorController);
}

void BgCtrl::SwitchSection(int index) {
  const int loops = SectionLoopCount();
  // Pool index of the section's copy 0. With 3 copies per section, section 2 starts at 6. A
  // negative index is raised to 0 only for this product; the test below still rejects it.
  const size_t first = static_cast<size_t>(loops) * static_cast<size_t>(std::max(index, 0));
  if (!config || index < 0 || loops < 1 || first >= sectionPool.size()) {
    engine::LogError("background stage: no section " + std::to_string(index) + " to switch to (" +
                     std::to_string(config ? config->bgSections.size() : 0) + " sections of " +
                     std::to_string(loops) + " copies)");
    return;
  }
  nextSpawnPrefabIndex = index;
  nextSpawnLoopIndex = 0;
  // Parks the whole pool, including the chosen section's copies, which the final loop then brings
  // back into position.
  for (BgSection& entry : sectionPool) {
    if (entry.plane) entry.plane->SetActive(false);
    if (entry.prefab) entry.prefab->transform().SetPosition({0, 0, kParkZ});
  }
  // A pending respawn belongs to the old layout. If it ran later, it would take the new section's
  // copy 0, already laid out, and move it to the far end.
  if (setupNextSectionCoroutine) StopCoroutine(setupNextSectionCoroutine);
  setupNextSectionCoroutine = {};
  playingQueue.clear();
  const BgSection& entry = sectionPool[first];
  if (entry.plane) entry.plane->SetActive(true);
  const float camZ = BgTransform() ? BgTransform()->position().z : 0;
  // The first copy lies reSpawnLength ahead of the camera. With the camera at z 50, reSpawnLength
  // 10, loopLength 20 and 3 copies, they land at 60, 80 and 100, and the next spawn position is
  // 120.
  nextSpawnPos = {nextSpawnPos.x, entry.spawnHeight, camZ + entry.reSpawnLength};
  for (int i = 0; i < loops; ++i) SetupNextSection();
}

// Places the next copy of the current section at nextSpawnPos and appends it to the queue. The
// copies are taken in rotation, so the one chosen is the one placed longest ago.
void BgCtrl::SetupNextSection() {
  const int loops = SectionLoopCount();
  // With 3 copies per section, copy 1 of section 2 is entry 1 + 3 × 2 = 7.
  const size_t at = static_cast<size_t>(nextSpawnLoopIndex + loops * nextSpawnPrefabIndex);
  if (loops < 1 || at >= sectionPool.size()) return;
  BgSection& entry = sectionPool[at];
  if (entry.prefab) {
    entry.prefab->transform().SetPosition(nextSpawnPos);
    entry.prefab->SetActive(true);
  }
  // Advances even when the entry has no prefab, so spacing and queue order stay the same.
  nextSpawnPos.z += entry.loopLength;
  playingQueue.push_back(entry);
  nextSpawnLoopIndex += 1;
  if (nextSpawnLoopIndex >= loops) nextSpawnLoopIndex = 0;
}

// Follows the camera in x and z but keeps the parent's own height, so the ground never runs out
// beneath the camera.
void BgCtrl::UpdatePlane() {
  engine::Transform* cam = BgTransform();
  if (!planeParent || !cam) return;
  engine::Transform& t = planeParent->transform();
  const engine::Vector3 c = cam->position();
  t.SetPosition({c.x, t.position().y, c.z});
}

// Retires at most one copy per call. A copy at z 100 with loopLength 20 counts as passed once the
// camera is beyond 120; an entry without a prefab is treated as lying at z 0.
void BgCtrl::CheckSection() {
  if (playingQueue.empty() || !BgTransform()) return;
  const BgSection& front = playingQueue.front();
  const float z = front.prefab ? front.prefab->transform().position().z : 0;
  if (BgTransform()->position().z > z + front.loopLength) PlayNextSection();
}

// Needs a non-empty queue, which CheckSection ensures. The distance is read before the pop because
// the front entry is gone afterwards.
void BgCtrl::PlayNextSection() {
  const float distance = playingQueue.front().reSpawnLength;
  playingQueue.pop_front();
  // The handle is kept so that SwitchSection can cancel the wait.
  setupNextSectionCoroutine = StartCoroutine(SetupNextSectionAfterDistance(distance));
}

// Counts the distance down frame by frame. For 30 units at a total speed of 5, frames of 0.02 s
// take off 0.1 each, so the copy is placed after about 300 frames, or 6 seconds.
engine::Routine BgCtrl::SetupNextSectionAfterDistance(float distance) {
  float remaining = distance;
  while (remaining > 0) {
    remaining -= FrameTime() * (moveSpeed + additionSpeed);
    co_await engine::NextFrame{};
  }
  SetupNextSection();
  setupNextSectionCoroutine = {};
}

void BgCtrl::Update() {
  if (!isInited) return;
  UpdatePlane();
  CheckSection();
}

// The camera moves first, so the player is pinned after that move and not before it. Unlike
// Update, this does not wait for Init; the helpers test what they need themselves.
void BgCtrl::LateUpdate() {
  UpdateCam();
  UpdatePostEffects();
  UpdatePlayerPos();
}

// --- Camera and post effects ---

const BgCameraSetting* BgCtrl::CameraPreset(int index) const {
  if (!config) {
    engine::LogError("background stage: no configuration for camera preset " + std::to_string(index));
    return nullptr;
  }
  return At(config->bgCameraSettings, index, "camera preset");
}

void BgCtrl::SetBgCam(int index) {
  if (const BgCameraSetting* preset = CameraPreset(index)) SetBgCam(*preset);
}

// Takes effect at the next UpdateCam and stays in force until PlayBgClip clears the flag.
void BgCtrl::SetBgCam(const BgCameraSetting& setting) {
  useOverrideCam = true;
  moveSpeedOverride = setting.speed;
  camHeightOverride = setting.height;
  camAngleOverride = setting.angle;
  camFovOverride = setting.fov;
  playerRangeOverride = setting.playerRange;
}

void BgCtrl::LerpBgCam(int index, float animTime) {
  // A copy: the routine outlives the call and the configuration may change.
  if (const BgCameraSetting* preset = CameraPreset(index)) StartCoroutine(LerpBgCam(*preset, animTime));
}

// Eases from the override values held at the start to the preset. With animTime 0 or less the loop
// is skipped, so there is no division by zero and the preset applies at once.
engine::Routine BgCtrl::LerpBgCam(BgCameraSetting setting, float animTime) {
  useOverrideCam = true;
  float timer = 0;
  const float speed0 = moveSpeedOverride, height0 = camHeightOverride, angle0 = camAngleOverride,
              fov0 = camFovOverride, range0 = playerRangeOverride;
  while (timer < animTime) {
    // The curve maps elapsed fraction to blend weight, and the clamp removes overshoot. Going from
    // height 3 to 7, a curve value of 0.5 gives 5, and a value of 1.2 gives 7, not 7.8.
    const float w = engine::mathf::Clamp01(setting.curve.Evaluate(timer / animTime));
    moveSpeedOverride = engine::mathf::Lerp(speed0, setting.speed, w);
    camHeightOverride = engine::mathf::Lerp(height0, setting.height, w);
    camAngleOverride = engine::mathf::Lerp(angle0, setting.angle, w);
    camFovOverride = engine::mathf::Lerp(fov0, setting.fov, w);
    playerRangeOverride = engine::mathf::Lerp(range0, setting.playerRange, w);
    co_await engine::NextFrame{};
    timer += FrameTime();
  }
  // Sets the exact preset, since the last step in the loop falls short of animTime and the curve
  // need not end at 1.
  SetBgCam(setting);
}

// Only selects the preset; UpdatePostEffects copies it into the component on the following
// updates.
void BgCtrl::SwitchPostEffects(int index) {
  if (!config || !At(config->postEffects, index, "post-effect preset")) return;
  useOverridePostEffect = true;
  postEffectIndex = index;
}

void BgCtrl::UpdateCam() {
  float speed, height, angle, fov;
  if (useOverrideCam) {
    speed = moveSpeedOverride;
    height = camHeightOverride;
    angle = camAngleOverride;
    fov = camFovOverride;
    // The position below is computed from playerRange in both modes, so the override is written
    // into the base field itself.
    playerRange = playerRangeOverride;
  } else {
    // Copying the base values into the overrides lets a LerpBgCam started after a clip begin from
    // the view on screen instead of from stale numbers.
    speed = moveSpeedOverride = moveSpeed;
    height = camHeightOverride = camHeight;
    angle = camAngleOverride = camAngle;
    fov = camFovOverride = camFov;
    playerRangeOverride = playerRange;
  }
  engine::Transform* cam = BgTransform();
  if (!cam) return;
  // Only z is kept from this step, since x and y are set outright below. The pitch therefore slows
  // the flight: at 60 degrees and speed 10, a 0.02 s frame moves 0.2 along the axis but adds only
  // 0.1 to z. The axis read here still has the pitch set before this call.
  const engine::Vector3 moved = cam->position() + cam->forward() * (FrameTime() * (speed + additionSpeed));
  cam->SetPosition({horizontalRaito * playerRange, height, moved.z});
  cam->SetEulerAngles({angle, 0, 0});
  bgCamera->fieldOfView = fov;
}

void BgCtrl::UpdatePostEffects() {
  if (!config || !useOverridePostEffect || !postProcessing) return;
  // Unlike At, this test logs nothing, because it runs every frame and a bad index would repeat
  // the error each time.
  if (postEffectIndex < 0 || static_cast<size_t>(postEffectIndex) >= config->postEffects.size()) return;
  const PostEffectSetting& p = config->postEffects[static_cast<size_t>(postEffectIndex)];
  engine::PostProcessing& pp = *postProcessing;
  pp.SetEnabled(p.isActive);
  pp.bloom = p.isBloom;
  pp.bloomAmount = p.bloomAmount;
  pp.bloomColor = p.bloomColor;
  pp.bloomDiffuse = p.bloomDiffuse;
  pp.bloomThreshold = p.bloomThreshold;
  pp.bloomSoftness = p.bloomSoftness;
  pp.lensDistortion = p.isDistortion;
  pp.lensDistortionAmount = p.distortionAmount;
  pp.vignette = p.isVignette;
}

// --- Phases ---

namespace {

// The destinations of a phase's values, in the phase's field order.
constexpr const char* kFloatNames[] = {"_FogAlpha", "_FogStart", "_FogHeight", "_FogHeightRange", "_NoiseHeight"};
// Each name is paired by position with the value at the same place in Floats or Colors below.
// Reordering or extending a list on one side only would send values to the wrong shader variable.
constexpr const char* kColorNames[] = {"_FogColor", "_FogMidColor", "_FogFarColor", "_MainColor", "_Color1",
                                       "_Color2"};

std::array<float, 5> Floats(const PhaseData& p) {
  return {p.distanceFogAlpha, p.distanceFogScreenStart, p.heightFogLevel, p.heightFogRange, p.heightFogNoiseRange};
}
std::array<engine::Color, 6> Colors(const PhaseData& p) {
  return {p.heightFogColor, p.heightFogMidColor, p.heightFogFarColor, p.objMainColor, p.objColor1, p.objColor2};
}

}  // namespace

// Applies a phase at once, and is also the last step of a blend. It does not change
// nextPhaseIndex; callers that work by index do that themselves.
void BgCtrl::SetPhaseColor(const PhaseData& phase) {
  engine::RenderSettings& rs = engine::RenderSettings::Get();
  // Adds the depth flag and leaves any other modes of the camera in place.
  if (bgCamera) bgCamera->depthTextureMode |= engine::DepthTextureDepth;
  if (rs.fogMode != engine::FogMode::ExponentialSquared) rs.fogMode = engine::FogMode::ExponentialSquared;
  rs.fogDensity = phase.distanceFogDensity;
  rs.fogColor = phase.distanceFogColor;
  // The clear colour matches the fog, so distant geometry fades into the background without a
  // visible edge.
  if (bgCamera) bgCamera->backgroundColor = phase.distanceFogColor;
  engine::GlobalShaderValues& g = engine::GlobalShaderValues::Get();
  const auto floats = Floats(phase);
  for (size_t i = 0; i < floats.size(); ++i) g.SetFloat(kFloatNames[i], floats[i]);
  const auto colors = Colors(phase);
  for (size_t i = 0; i < colors.size(); ++i) g.SetColor(kColorNames[i], colors[i]);
}

void BgCtrl::LerpToPhase(const PhaseData& phase, float animTime) {
  // Two blends running together would overwrite each other's values every frame. Since the new one
  // reads its start values from the current render state, replacing a half-finished blend causes
  // no jump.
  if (phaseLerpRoutine) StopCoroutine(phaseLerpRoutine);
  phaseLerpRoutine = StartCoroutine(LerpColor(phase, animTime));
}

// Takes the phase by value because the routine outlives the call that started it. A duration of 0
// or less skips the loop and applies the phase directly.
engine::Routine BgCtrl::LerpColor(PhaseData next, float animTime) {
  engine::RenderSettings& rs = engine::RenderSettings::Get();
  engine::GlobalShaderValues& g = engine::GlobalShaderValues::Get();
  float timer = 0;
  const float density0 = rs.fogDensity;
  const engine::Color fog0 = rs.fogColor;
  std::array<float, 5> floats0;
  for (size_t i = 0; i < floats0.size(); ++i) floats0[i] = g.GetFloat(kFloatNames[i]);
  std::array<engine::Color, 6> colors0;
  for (size_t i = 0; i < colors0.size(); ++i) colors0[i] = g.GetColor(kColorNames[i]);
  const auto floats1 = Floats(next);
  const auto colors1 = Colors(next);
  while (timer < animTime) {
    const float t = timer / animTime;
    // The blend is linear: from density 0.02 to 0.06, at 0.5 s of 2 s, t is 0.25 and the density
    // 0.03.
    rs.fogDensity = engine::mathf::Lerp(density0, next.distanceFogDensity, t);
    const engine::Color fog = engine::Color::Lerp(fog0, next.distanceFogColor, t);
    rs.fogColor = fog;
    if (bgCamera) bgCamera->backgroundColor = fog;
    for (size_t i = 0; i < floats1.size(); ++i) g.SetFloat(kFloatNames[i], engine::mathf::Lerp(floats0[i], floats1[i], t));
    for (size_t i = 0; i < colors1.size(); ++i) g.SetColor(kColorNames[i], engine::Color::Lerp(colors0[i], colors1[i], t));
    co_await engine::EndOfFrame{};
    timer += FrameTime();
  }
  // The loop ends before t reaches 1, so the exact values are set here, along with the fog mode
  // and depth flag that the blend leaves alone.
  SetPhaseColor(next);
}

void BgCtrl::LerpToPhaseIndex(int index, float animTime) {
  if (!config || config->phaseList.empty()) {
    engine::LogError("background stage: no colour phases to blend to");
    return;
  }
  if (index < 0) {
    // Called only for its error message; the result is null for a negative index.
    At(config->phaseList, index, "colour phase");
    return;
  }
  nextPhaseIndex = static_cast<size_t>(index) < config->phaseList.size() ? index : 0;
  LerpToPhase(config->phaseList[static_cast<size_t>(nextPhaseIndex)], animTime);
}

// Jumps without a blend and wraps around: with 4 phases, 3 is followed by 0.
void BgCtrl::ToNextPhase() {
  if (!config || config->phaseList.empty()) return;
  nextPhaseIndex += 1;
  if (static_cast<size_t>(nextPhaseIndex) >= config->phaseList.size()) nextPhaseIndex = 0;
  SetPhaseColor(config->phaseList[static_cast<size_t>(nextPhaseIndex)]);
}

const PhaseData* BgCtrl::GetCurPhase() const {
  if (!config) return nullptr;
  // Despite its name, nextPhaseIndex holds the phase last chosen by index, because both methods
  // that change it apply that phase straight away.
  return At(config->phaseList, nextPhaseIndex, "colour phase");
}

// --- Cut clips ---

void BgCtrl::PlayBgClip(int index) {
  if (!config) return;
  const BgClip* clip = At(config->bgClips, index, "cut clip");
  if (!clip) return;
  // With both flags off, UpdateCam reads the base fields the clip animates, and UpdatePostEffects
  // stops writing a preset over the component.
  useOverrideCam = false;
  useOverridePostEffect = false;
  // Stored as a member because the clip's events read it later and the animator below is given the
  // address of its animClip. Both would otherwise depend on the configuration's list staying
  // unchanged.
  curBgClip = *clip;
  if (!animator) return;
  animator->SetTrigger("PlayCut");
  if (animatorOverrideController) animatorOverrideController->SetClip("BgCut", &curBgClip.animClip);
}

void BgCtrl::AnimLerpBgCam() { LerpBgCam(curBgClip.bgCamIndex, curBgClip.bgCamAnimTime); }

void BgCtrl::AnimLerpColor() { LerpToPhaseIndex(curBgClip.colorPhaseIndex, curBgClip.colorPhaseAnimTime); }

void BgCtrl::AnimSwitchSection() { SwitchSection(curBgClip.changeSectionIndex); }

void BgCtrl::AnimSwitchPostEffects() { SwitchPostEffects(curBgClip.postEffectIndex); }

// Spawns the clip's effect from the "Misc" pool, either attached to the main camera or standing on
// the stage. Without an effect or that pool nothing happens.
void BgCtrl::AnimSpawnFx() {
  engine::GameObject* fx = curBgClip.overCamFx.get();
  engine::Engine& e = engine();
  if (!fx || !e.pools().Has("Misc")) return;
  engine::Pool& misc = e.pools().Get("Misc");
  if (!curBgClip.isSpawnedOnPlane) {
    if (!mainCamera) return;
    engine::GameObject* go = misc.Spawn(*fx, {0, 0, 0}, engine::Quaternion::identity(), &mainCamera->transform());
    // The prefab's own local offset and rotation are reapplied, so the effect sits in front of the
    // main camera as it was authored.
    go->transform().SetLocalPosition(fx->transform().localPosition());
    go->transform().SetLocalRotation(fx->transform().localRotation());
  } else {
    engine::GameObject* go = misc.Spawn(*fx, {0, 0, 0}, engine::Quaternion::identity(), &transform());
    const float planeY = planeParent ? planeParent->transform().position().y : 0;
    const float camZ = bgCamera ? bgCamera->transform().localPosition().z : 0;
    // Attached to the stage rather than a camera, so UpdateCam's movement does not carry it along.
    // It starts at the ground parent's height and the background camera's z.
    go->transform().SetLocalPosition({0, planeY, camZ});
    go->transform().SetLocalRotation(engine::Quaternion::identity());
  }
}

// Does nothing to the player when there is no manager, player or animator, but still writes the
// log line.
void BgCtrl::AnimPlayerTrigger(std::string_view triggerName) {
  GameManager* gm = GameManager::Instance();
  if (PlayerController* player = gm ? gm->Player.get() : nullptr)
    if (player->animator) {
      player->animator->SetTrigger(triggerName);
      player->animator->SetFloat("Direction", 0);
    }
  engine::LogDebug("play " + std::string(triggerName));
}

void BgCtrl::AnimPlayerStartFollow(float lerpToTime) { StartFollow(lerpToTime, false); }
void BgCtrl::AnimPlayerEndFollow() { EndFollow(false); }
void BgCtrl::AnimPlayerStartFollowTutorial(float lerpToTime) { StartFollow(lerpToTime, true); }
void BgCtrl::AnimPlayerEndFollowTutorial() { EndFollow(true); }

void BgCtrl::StartFollow(float lerpToTime, bool tutorial) {
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  if (!player) return;
  const GameUtilityType full[] = {GameUtilityType::PauseSequence,    GameUtilityType::DisableAtk,
                                  GameUtilityType::DisableMovement,  GameUtilityType::DisableNormalAtk,
                                  GameUtilityType::DisableAbsorb,    GameUtilityType::DisableUi};
  // The tutorial variant runs only the first four entries, leaving absorb and the UI untouched.
  // The order of this list therefore matters: entries the tutorial must skip have to stay at the
  // end.
  for (size_t i = 0; i < (tutorial ? 4u : 6u); ++i) GameUtilityManager::DoUtilityValue(full[i]);
  // Turns the sprite root's first child back to zero rotation over the same time as the move.
  if (engine::Transform* root = player->SpriteRoot(); root && root->childCount() > 0)
    engine::tweens::LocalRotate(*root->GetChild(0), {0, 0, 0}, lerpToTime, engine::RotateMode::Fast);
  StartCoroutine(FollowRoutine(&player->gameObject(), lerpToTime));
}

// Undoes StartFollow and needs the same tutorial value. Ending a full follow as a tutorial one
// would leave DisableAbsorb and DisableUi without their counterparts, so both lists must also keep
// matching order.
void BgCtrl::EndFollow(bool tutorial) {
  GameManager* gm = GameManager::Instance();
  if (!gm || !gm->Player) return;
  const GameUtilityType full[] = {GameUtilityType::UnpauseSequence, GameUtilityType::EnableAtk,
                                  GameUtilityType::EnableMovement,  GameUtilityType::EnableNormalAtk,
                                  GameUtilityType::EnableAbsorb,    GameUtilityType::EnableUi};
  for (size_t i = 0; i < (tutorial ? 4u : 6u); ++i) GameUtilityManager::DoUtilityValue(full[i]);
  playerIsFollowing = false;
}

// Moves the player onto the target, then sets the flag that makes UpdatePlayerPos hold it there. A
// time of 0 or less skips the loop and pins the player from the next update.
engine::Routine BgCtrl::FollowRoutine(engine::Ref<engine::GameObject> player, float lerpToTime) {
  float timer = 0;
  while (timer < lerpToTime) {
    timer += FrameTime();
    // Tested on every pass, since either object may disappear while the routine waits between
    // frames.
    if (player && playerFollowTarget) {
      engine::Transform& t = player->transform();
      const float f = engine::mathf::Clamp01(timer / lerpToTime);
      // Blends from the current position, not the starting one, so each step covers a share of
      // what remains. With four frames of 0.25 s over 1 s, the shares are 0.25, 0.5, 0.75 and 1,
      // leaving 75%, 37.5%, about 9% and 0% of the way to a still target.
      t.SetPosition(engine::Vector3::Lerp(t.position(), playerFollowTarget->transform().position(), f));
    }
    co_await engine::NextFrame{};
  }
  playerIsFollowing = true;
}

// Rewrites the position every frame while following, so other movement of the player does not last
// past this point.
void BgCtrl::UpdatePlayerPos() {
  if (!playerIsFollowing || !playerFollowTarget) return;
  GameManager* gm = GameManager::Instance();
  if (PlayerController* player = gm ? gm->Player.get() : nullptr)
    player->transform().SetPosition(playerFollowTarget->transform().position());
}

// Maps event names to methods. The strings must match those stored in the clips exactly; an
// unknown name is ignored without an error, so renaming one here would silently drop that event.
void BgCtrl::OnAnimationEventWith(const engine::AnimatorClipEvent& ev) {
  const std::string& n = ev.functionName;
  if (n == "AnimLerpBgCam") AnimLerpBgCam();
  else if (n == "AnimLerpColor") AnimLerpColor();
  else if (n == "AnimSwitchSection") AnimSwitchSection();
  else if (n == "AnimSwitchPostEffects") AnimSwitchPostEffects();
  else if (n == "AnimSpawnFx") AnimSpawnFx();
  else if (n == "AnimPlayerTrigger") AnimPlayerTrigger(ev.stringParameter);
  else if (n == "AnimPlayerStartFollow") AnimPlayerStartFollow(ev.floatParameter);
  else if (n == "AnimPlayerEndFollow") AnimPlayerEndFollow();
  else if (n == "AnimPlayerStartFollowTutorial") AnimPlayerStartFollowTutorial(ev.floatParameter);
  else if (n == "AnimPlayerEndFollowTutorial") AnimPlayerEndFollowTutorial();
  else if (n == "AnimShowUi") AnimShowUi();
  else if (n == "AnimHideUi") AnimHideUi();
}

}  // namespace game
