/*
 * Puts a timed warning in front of the explosion's window. SpawnReset lays out the moments of one
 * life from the configuration, CheckTimers watches for the warning's moment to pass, and
 * StartWarning launches three tweens that run by themselves. The tweens are kept as members so
 * that AfterDespawned can stop them and put the looks back before the object is used again.
 */
#include "combat/bomb.h"

#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/material.h"

namespace game {

ENGINE_DEFINE_CLASS(BombController, "BombController") {
  c.Field("rds", &BombController::rds);
  c.Field("spriteRoot", &BombController::spriteRoot);
  c.Field("warningTime", &BombController::warningTime);
  c.Field("waringAreaRatio", &BombController::waringAreaRatio);
  c.Field("warningArea", &BombController::warningArea);
}

ENGINE_DEFINE_CLASS(AirBombController, "AirBombController") {}

void BombController::Awake() {
  ExplosionController::Awake();
  if (rds.empty())
    for (engine::Renderer* r : gameObject().GetComponentsInChildren<engine::Renderer>(true)) rds.emplace_back(r);
  if (!spriteRoot) {
    engine::Transform* child = transform().Find("SpriteRoot");
    spriteRoot = child ? &child->gameObject() : &gameObject();
  }
}

// Each moment builds on the one before. With initialDelay 0.5, warningTime 1, lifetime 0.2 and
// despawnDelay 0.3, the warning comes at 0.5, the window runs from 1.5 to 1.7 and the despawn
// starts at 2.0. The base reset goes first so that these values stand.
void BombController::SpawnReset() {
  ExplosionController::SpawnReset();
  const ExplosionConfig& cfg = Config();
  aliveTimer = 0;
  prevAliveTimer = 0;
  damageInterval = cfg.dmgInterval;
  warningDelay = cfg.initialDelay;
  explodeStartTime = cfg.initialDelay + warningTime;
  explodeEndTime = explodeStartTime + cfg.lifetime;
  despawnStartTime = explodeEndTime + cfg.despawnDelay;
  if (engine::SpriteRenderer* area = warningArea.get()) area->transform().SetLocalScale({0, 0, 0});
}

void BombController::CheckTimers() {
  ExplosionController::CheckTimers();
  // The base timers may already have despawned the bomb.
  if (!isSpawned) return;
  // True in the one frame that crosses the delay: with 0.5, a step from 0.49 to 0.51 starts the
  // warning and the next step, from 0.51, does not.
  if (prevAliveTimer < warningDelay && warningDelay <= aliveTimer) StartWarning();
}

void BombController::StartWarning() {
  // One flash takes 0.1 seconds, so a warningTime of 1 gives 10 loops.
  const int loops = engine::mathf::RoundToInt(warningTime / 0.1f);
  // Flash.
  std::vector<engine::Material*> mats;
  for (const engine::Ref<engine::Renderer>& r : rds)
    if (engine::Renderer* renderer = r.get()) {
      engine::Material* mat = renderer->material();
      mat->SetColor("_FillColor", engine::Color::red());
      mats.push_back(mat);
    }
  if (!mats.empty()) {
    std::vector<engine::Ref<engine::Renderer>> flashed = rds;
    flashTween_ = MyUtils::FlashMatEx(mats, 0.1f, 1, 0, engine::Ease::OutQuad);
    flashTween_.SetLoops(loops, engine::LoopType::Restart).OnComplete([flashed] {
      for (const engine::Ref<engine::Renderer>& r : flashed)
        if (engine::Renderer* renderer = r.get()) renderer->material()->SetColor("_FillColor", engine::Color::white());
    });
  }
  // Shake.
  if (engine::GameObject* root = spriteRoot.get()) {
    // The resting place is read before the shake moves the root, and is restored whether the shake
    // completes or is killed.
    const engine::Vector3 rest = root->transform().localPosition();
    engine::Ref<engine::GameObject> shaken = root;
    auto putBack = [shaken, rest] {
      if (engine::GameObject* go = shaken.get()) go->transform().SetLocalPosition(rest);
    };
    shakeTween_ = engine::tweens::ShakePosition(root->transform(), warningTime - 0.1f, 0.1f, 20, 0, false, false)
                      .OnComplete(putBack)
                      .OnKill(putBack);
  }
  // Warning area.
  if (engine::SpriteRenderer* area = warningArea.get()) {
    area->color = engine::Color::red();
    area->transform().SetLocalScale({0, 0, 0});
    engine::Ref<engine::SpriteRenderer> areaRef = area;
    // A radius of 2 with a ratio of 1.5 grows the area to scale 3; the default ratio of 0 keeps it
    // invisible.
    const float size = Config().radius * waringAreaRatio;
    engine::Tween colour =
        engine::tweens::To([areaRef] { return areaRef ? areaRef->color : engine::Color::white(); },
                           [areaRef](engine::Color c) {
                             if (areaRef) areaRef->color = c;
                           },
                           engine::Color::white(), 0.1f)
            .SetEase(engine::Ease::OutQuad)
            .SetLoops(loops, engine::LoopType::Restart)
            .SetLink(*area);
    engine::Sequence seq = engine::tweens::NewSequence();
    seq.Append(engine::tweens::Scale(area->transform(), size, 0.3f)).Join(colour);
    seq.OnComplete([areaRef] {
      if (areaRef) areaRef->transform().SetLocalScale({0, 0, 0});
    });
    areaTween_ = seq;
  }
}

// A bomb taken back early leaves no warning running on its next life.
void BombController::AfterDespawned() {
  ExplosionController::AfterDespawned();
  // The flash and the area restore themselves in OnComplete, hence the true; the shake also has an
  // OnKill, so a plain Kill is enough.
  flashTween_.Kill(true);
  shakeTween_.Kill();
  areaTween_.Kill(true);
}

}  // namespace game
