/*
 * Registers the fields of the bullet configuration and its two nested value types under their
 * member names, so that the engine can reach them by name.
 */
#include "combat/bullet_config.h"

namespace game {

ENGINE_DEFINE_CLASS(BulletStyle, "BulletStyle") {
  c.Field("bulletNum", &BulletStyle::bulletNum);
  c.Field("angleRange", &BulletStyle::angleRange);
  c.Field("arrange", &BulletStyle::arrange);
  c.Field("spreadWidthRange", &BulletStyle::spreadWidthRange);
  c.Field("parentPrefab", &BulletStyle::parentPrefab);
  // The gap after bullet i is this value times intervalCurve at (i + 1) / bulletNum: four bullets
  // read the curve at 0.25, 0.5, 0.75 and 1. An enemy's speed divides the result.
  c.Field("fixedInterval", &BulletStyle::fixedInterval);
  c.Field("intervalCurve", &BulletStyle::intervalCurve);
  // Volleys per call; at 0 or below nothing is fired.
  c.Field("repeatNum", &BulletStyle::repeatNum);
  c.Field("repeatInterval", &BulletStyle::repeatInterval);
}

ENGINE_DEFINE_CLASS(ShootCdCurve, "ShootCdCurve") {
  c.Field("curve", &ShootCdCurve::curve);
  c.Field("bulletNum", &ShootCdCurve::bulletNum);
}

ENGINE_DEFINE_CLASS(BulletConfig, "BulletConfig") {
  c.Field("type", &BulletConfig::type);
  c.Field("defaultDmg", &BulletConfig::defaultDmg);
  c.Field("dmgReferName", &BulletConfig::dmgReferName);
  c.Field("dmgMulti", &BulletConfig::dmgMulti);
  c.Field("shootCd", &BulletConfig::shootCd);
  c.Field("startSpeed", &BulletConfig::startSpeed);
  c.Field("acceSpeed", &BulletConfig::acceSpeed);
  // The minimum is applied last, so it wins if the two are set the wrong way round.
  c.Field("limitSpeed", &BulletConfig::limitSpeed);
  c.Field("rotateSpeed", &BulletConfig::rotateSpeed);
  c.Field("maxRotateSpeed", &BulletConfig::maxRotateSpeed);
  c.Field("lifetime", &BulletConfig::lifetime);
  c.Field("targetLayer", &BulletConfig::targetLayer);
  c.Field("knockback", &BulletConfig::knockback);
  c.Field("initOffset", &BulletConfig::initOffset);
  // Bouncing is off while both this and reflectBoundV are infinite; one finite edge is enough to
  // turn the test on.
  c.Field("reflectBoundH", &BulletConfig::reflectBoundH);
  c.Field("reflectBoundV", &BulletConfig::reflectBoundV);
  c.Field("hitTween", &BulletConfig::hitTween);
  c.Field("bulletStyle", &BulletConfig::bulletStyle);
  c.Field("bulletScaleRatio", &BulletConfig::bulletScaleRatio);
  c.Field("shakeScreenAmount", &BulletConfig::shakeScreenAmount);
  c.Field("spawnType", &BulletConfig::spawnType);
  // The default is 10, OnWaveClear (2) plus OnHitLevelBound (8).
  c.Field("despawnType", &BulletConfig::despawnType);
  c.Field("onDisappearFx", &BulletConfig::onDisappearFx);
  c.Field("buffs", &BulletConfig::buffs);
  c.Field("damagerAddon", &BulletConfig::damagerAddon);
  c.Field("dmgType", &BulletConfig::dmgType);
  c.Field("shootCdCurve", &BulletConfig::shootCdCurve);
  c.Field("shootSound", &BulletConfig::shootSound);
  c.Field("shootSingleSound", &BulletConfig::shootSingleSound);
  c.Field("hitSound", &BulletConfig::hitSound);
  c.Field("critSound", &BulletConfig::critSound);
}

}  // namespace game
