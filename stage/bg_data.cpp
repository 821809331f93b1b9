/*
 * Binds the members of the background records to the string names by which the engine's reflection
 * knows them, so that configuration data can reach a member by name. No values are set here: a
 * field keeps its default from the struct until something writes to it. The strings are the link
 * to the stored data, so changing one breaks that link even when the member stays the same.
 */
#include "stage/bg_data.h"

namespace game {

ENGINE_DEFINE_CLASS(BgSection, "BgSection") {
  c.Field("prefab", &BgSection::prefab);
  c.Field("plane", &BgSection::plane);
  c.Field("loopLength", &BgSection::loopLength);
  c.Field("spawnHeight", &BgSection::spawnHeight);
  c.Field("reSpawnLength", &BgSection::reSpawnLength);
  c.Field("planeHeight", &BgSection::planeHeight);
}

ENGINE_DEFINE_CLASS(BgCameraSetting, "BgCameraSetting") {
  c.Field("speed", &BgCameraSetting::speed);
  c.Field("height", &BgCameraSetting::height);
  c.Field("angle", &BgCameraSetting::angle);
  c.Field("fov", &BgCameraSetting::fov);
  c.Field("playerRange", &BgCameraSetting::playerRange);
  c.Field("curve", &BgCameraSetting::curve);
}

ENGINE_DEFINE_CLASS(PostEffectSetting, "PostEffectSetting") {
  c.Field("isActive", &PostEffectSetting::isActive);
  c.Field("isBloom", &PostEffectSetting::isBloom);
  c.Field("bloomAmount", &PostEffectSetting::bloomAmount);
  c.Field("bloomColor", &PostEffectSetting::bloomColor);
  c.Field("bloomDiffuse", &PostEffectSetting::bloomDiffuse);
  c.Field("bloomThreshold", &PostEffectSetting::bloomThreshold);
  c.Field("bloomSoftness", &PostEffectSetting::bloomSoftness);
  c.Field("isDistortion", &PostEffectSetting::isDistortion);
  c.Field("distortionAmount", &PostEffectSetting::distortionAmount);
  c.Field("isVignette", &PostEffectSetting::isVignette);
}

// The indexes and times are bound as plain numbers, and binding checks no range, so a bad index
// only shows where it is used.
ENGINE_DEFINE_CLASS(BgClip, "BgClip") {
  c.Field("animClip", &BgClip::animClip);
  c.Field("bgCamIndex", &BgClip::bgCamIndex);
  c.Field("bgCamAnimTime", &BgClip::bgCamAnimTime);
  c.Field("colorPhaseIndex", &BgClip::colorPhaseIndex);
  c.Field("colorPhaseAnimTime", &BgClip::colorPhaseAnimTime);
  c.Field("changeSectionIndex", &BgClip::changeSectionIndex);
  c.Field("postEffectIndex", &BgClip::postEffectIndex);
  c.Field("overCamFx", &BgClip::overCamFx);
  c.Field("isSpawnedOnPlane", &BgClip::isSpawnedOnPlane);
}

}  // namespace game
