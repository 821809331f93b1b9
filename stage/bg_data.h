#pragma once
// The records of a chapter's background stage, read from its background
// configuration: section templates, camera presets, post-effect presets and
// cut clips (colour phases are in phase_data.h).
#include "engine/animation_curve.h"
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/reflection.h"

namespace game {

// One looping piece of the stage. In the configuration it names the
// templates; in the stage's pool it is one placed copy (prefab: the copy,
// plane: the one plane copy that every copy of the section shares).
struct BgSection : engine::Reflectable {
  ENGINE_CLASS(BgSection, engine::Reflectable)

  engine::Ref<engine::GameObject> prefab;
  engine::Ref<engine::GameObject> plane;
  // Length along z: the next copy stands this much further ahead, and a copy
  // has passed once the camera is this far beyond it.
  float loopLength = 0;
  float spawnHeight = 0;  // world y of the copies
  // How far the camera travels after a copy passed before one is placed at
  // the far end; also how far ahead the first copy stands when switched in.
  float reSpawnLength = 8;
  float planeHeight = 8;  // local y of the ground plane under the plane parent
};

// A background camera preset.
struct BgCameraSetting : engine::Reflectable {
  ENGINE_CLASS(BgCameraSetting, engine::Reflectable)

  float speed = 0;        // forward, units per second
  float height = 0;       // world y
  float angle = 0;        // pitch about world x, degrees
  float fov = 0;          // vertical field of view, degrees
  float playerRange = 0;  // sideways reach: x = this × the main camera's drift ratio
  // Easing weight over the elapsed fraction 0..1 when the preset is eased in.
  engine::AnimationCurve curve;
};

// A post-effect preset of the background camera.
struct PostEffectSetting : engine::Reflectable {
  ENGINE_CLASS(PostEffectSetting, engine::Reflectable)

  bool isActive = false;
  bool isBloom = false;
  float bloomAmount = 0;
  engine::Color bloomColor{0, 0, 0, 0};
  float bloomDiffuse = 0;
  float bloomThreshold = 0;
  float bloomSoftness = 0;
  bool isDistortion = false;
  float distortionAmount = 0;
  bool isVignette = false;
};

// A cut clip: an animation the stage's animator plays, with the indexes its
// animation events use.
struct BgClip : engine::Reflectable {
  ENGINE_CLASS(BgClip, engine::Reflectable)

  engine::AnimatorClip animClip;
  int bgCamIndex = 0;
  float bgCamAnimTime = 0;
  int colorPhaseIndex = 0;
  float colorPhaseAnimTime = 0;
  int changeSectionIndex = 0;
  int postEffectIndex = 0;
  engine::Ref<engine::GameObject> overCamFx;  // may be none
  bool isSpawnedOnPlane = false;  // on the stage's plane, else in front of the main camera
};

}  // namespace game
