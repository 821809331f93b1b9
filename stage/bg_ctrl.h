#pragma once
// The background stage's controller, the level scene's singleton: a 3D
// stage seen by a camera of its own that flies forward along world z behind
// the play field.
//
// Sections: Setup makes sectionLoopCount copies of every section template
// (and one ground-plane copy per section) once; scrolling only moves,
// activates and deactivates them. SwitchSection parks every copy at z −200
// and lays sectionLoopCount copies of one section out ahead of the camera,
// loopLength apart; once the camera is loopLength beyond the nearest copy,
// that copy leaves the queue and, after the camera has covered the copy's
// reSpawnLength more (counted with moveSpeed + additionSpeed and scaled frame
// time), the copy that passed longest ago is placed at the far end.
//
// Camera: after all frame updates the camera moves forward by frame time ×
// (speed + additionSpeed) along its pitched forward axis, then takes x =
// horizontalRaito × playerRange, y = height, pitch `angle` and the field of
// view. The values come from the base fields (which cut clips animate) or,
// with useOverrideCam, from the override fields that presets set at once
// (SetBgCam) or ease in along the preset's curve (LerpBgCam); while the base
// values drive, the overrides follow them, so an easing starts from what is
// on screen. Post effects: with useOverridePostEffect the preset
// postEffectIndex is copied into the post-processing component every frame.
//
// Colour phases: a phase sets the scene's exponential-squared fog (density,
// colour, also the camera's clear colour) and the global shader values
// "_FogAlpha", "_FogStart", "_FogHeight", "_FogHeightRange", "_NoiseHeight",
// "_FogColor", "_FogMidColor", "_FogFarColor", "_MainColor", "_Color1",
// "_Color2"; LerpToPhase blends linearly from the values in force to the
// phase over animTime (one blend at a time, the newer replacing the older),
// ending on the phase's exact values.
//
// Cut clips: PlayBgClip hands the camera and the post effects to the clip
// (clears both override flags), replaces the animator's placeholder clip
// "BgCut" with the cut clip and sets the trigger "PlayCut". The clip animates
// the base fields and the rig, and its events (AnimLerpBgCam ... AnimHideUi,
// received as animation events of the same names) ease presets, blend
// phases, switch sections and post effects, spawn an effect and move the
// player onto playerFollowTarget.
//
// Indexes outside their lists (from the configuration, chapter events,
// clips or tasks) are reported as errors and change nothing.
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "core/singleton.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/post_effect_settings.h"
#include "run/chapter_config.h"
#include "stage/bg_data.h"
#include "stage/phase_data.h"

namespace game {


class BgCtrl : public Singleton<BgCtrl>, public engine::AnimationEventReceiver {
  ENGINE_CLASS(BgCtrl, Singleton<BgCtrl>)

 public:
  static BgCtrl* Instance() { return _Instance(); }

  // --- Scene ---
  engine::Ref<engine::Camera> bgCamera;
  engine::Ref<engine::GameObject> planeParent;  // parent of the ground-plane copies
  engine::Ref<engine::PostProcessing> postProcessing;
  engine::Ref<engine::GameObject> playerFollowTarget;  // a point of the rig that clips animate

  // --- Run ---
  engine::Ref<BackgroundConfig> config;
  engine::Ref<engine::Camera> mainCamera;
  bool isInited = false;
  std::vector<BgSection> sectionPool;  // entry i × sectionLoopCount + j: copy j of section i
  std::deque<BgSection> playingQueue;  // laid out ahead of or around the camera, nearest first
  int nextSpawnPrefabIndex = 0;
  int nextSpawnLoopIndex = 0;
  engine::Vector3 nextSpawnPos{0, 0, 0};
  engine::RoutineHandle setupNextSectionCoroutine;
  float additionSpeed = 0;  // extra forward speed; background logic may set it
  std::shared_ptr<IBg> bgScript;  // background logic slot; the stage neither makes nor calls it

  // --- Camera ---
  float moveSpeed = 5;
  float camHeight = 3;
  float camAngle = 10;
  float camFov = 60;
  float playerRange = 2;
  bool useOverrideCam = false;
  float moveSpeedOverride = 0;
  float camHeightOverride = 0;
  float camAngleOverride = 0;
  float camFovOverride = 0;
  float playerRangeOverride = 0;
  // The main camera's sideways position as a fraction of its largest drift
  // (about −1 .. 1).
  float horizontalRaito = 0;

  // --- Post effects ---
  bool useOverridePostEffect = false;
  int postEffectIndex = 0;

  // --- Phases and clips ---
  int nextPhaseIndex = 0;
  engine::RoutineHandle phaseLerpRoutine;
  engine::Ref<engine::Animator> animator;
  std::shared_ptr<engine::AnimatorOverrideController> animatorController;  // the animator's before set-up
  std::shared_ptr<engine::AnimatorOverrideController> animatorOverrideController;
  BgClip curBgClip;
  bool playerIsFollowing = false;

  engine::Transform* BgTransform() const;

  // --- Stage ---
  // First call only (until CleanUp): takes the main camera, turns the fog on,
  // stores the configuration and builds the stage. None: nothing happens.
  void Init(BackgroundConfig* bgConfig);
  void Setup();
  // Destroys every copy and gives the animator its controller back.
  void CleanUp();
  void SwitchSection(int index);
  void SetupNextSection();
  void CheckSection();
  void PlayNextSection();
  engine::Routine SetupNextSectionAfterDistance(float distance);
  void UpdatePlane();

  // --- Camera and post effects ---
  void SetBgCam(int index);
  void SetBgCam(const BgCameraSetting& setting);
  void LerpBgCam(int index, float animTime);
  engine::Routine LerpBgCam(BgCameraSetting setting, float animTime);
  void UpdateCameraX(float ratio) { horizontalRaito = ratio; }
  void SwitchPostEffects(int index);
  void UpdateCam();
  void UpdatePostEffects();

  // --- Phases ---
  void SetPhaseColor(const PhaseData& phase);
  void LerpToPhase(const PhaseData& phase, float animTime);
  engine::Routine LerpColor(PhaseData next, float animTime);
  // nextPhaseIndex = index (0 when index is not below the number of phases),
  // then LerpToPhase; a negative index is reported and changes nothing.
  void LerpToPhaseIndex(int index, float animTime);
  void ToNextPhase();
  // The list's current phase; none without phases.
  const PhaseData* GetCurPhase() const;

  // --- Cut clips ---
  void PlayBgClip(int index);
  void AnimLerpBgCam();
  void AnimLerpColor();
  void AnimSwitchSection();
  void AnimSwitchPostEffects();
  void AnimSpawnFx();
  void AnimPlayerTrigger(std::string_view triggerName);
  void AnimPlayerStartFollow(float lerpToTime);
  void AnimPlayerEndFollow();
  void AnimPlayerStartFollowTutorial(float lerpToTime);
  void AnimPlayerEndFollowTutorial();
  void AnimShowUi() {}
  void AnimHideUi() {}
  void UpdatePlayerPos();

  void OnAnimationEventWith(const engine::AnimatorClipEvent& ev) override;
  void Update() override;
  void LateUpdate() override;

 private:
  void StartFollow(float lerpToTime, bool tutorial);
  void EndFollow(bool tutorial);
  engine::Routine FollowRoutine(engine::Ref<engine::GameObject> player, float lerpToTime);
  int SectionLoopCount() const;
  // The preset, or null with an error naming the list and the index.
  const BgCameraSetting* CameraPreset(int index) const;
};

}  // namespace game
