#pragma once
// Components that hold a transform value against their parents, colour,
// choose or sort renderers, keep particles running in a pause, turn groups
// of background objects towards the background camera and wave a flag.
//   PositionStay   after all frame updates the chosen components of its
//                  position (local or world) take those of `pos`.
//   QuaternionStay after all frame updates its rotation (local or world) is none.
//   ScaleStay      after all frame updates keeps its scale unmirrored: local
//                  mode takes each local component's magnitude; world mode
//                  makes the world scale the recorded magnitudes.
//   Rotate         turns by m_RotationSpeed degrees per second in its own space.
//   SetSpritesColor  Init / SetColor(ratio) / Reset: blends its sprite
//                  renderers from their recorded colours towards toColor.
//   ShadowDistance sets the shadow drawing distance when created.
//   RandSprite     shows a sprite of spriteLibrary at random when enabled.
//   ParticleSystemUnscaledTime  advances ps and its children by the unscaled
//                  frame time each frame.
//   PEDestoryTimed does nothing.
//   MeshSortingOrder  keeps its renderer's sorting layer and order.
//   ColorChanger   holds a colour and renderers for other scripts.
//   FaceToCameraSections  turns groups of background objects (in depth
//                  order) towards the background camera while a group's
//                  first object is within camRange of it in z.
//   FlagDeltaMaterial  waves a flag's material harder the further its
//                  lagging follow point trails its holder.
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "engine/sprite.h"

namespace game {

class PositionStay : public HotfixBehaviour {
  ENGINE_CLASS(PositionStay, HotfixBehaviour)
  bool isLocal = false;
  engine::Vector3 pos{0, 0, 0};
  bool useX = true, useY = true, useZ = true;
  void LateUpdate() override;
};

class QuaternionStay : public HotfixBehaviour {
  ENGINE_CLASS(QuaternionStay, HotfixBehaviour)
  bool isLocal = false;
  void LateUpdate() override;
};

class ScaleStay : public HotfixBehaviour {
  ENGINE_CLASS(ScaleStay, HotfixBehaviour)
  bool isLocal = false;
  engine::Vector3 defaultScale{0, 0, 0};
  void Awake() override;
  void LateUpdate() override;
};

class Rotate : public engine::Component {
  ENGINE_CLASS(Rotate, engine::Component)
  engine::Vector3 m_RotationSpeed{0, 0, 0};
  void Update() override;
};

class SetSpritesColor : public HotfixBehaviour {
  ENGINE_CLASS(SetSpritesColor, HotfixBehaviour)
  engine::Color toColor = engine::Color::white();
  std::vector<engine::Ref<engine::SpriteRenderer>> renderers;
  std::vector<engine::Color> defaultColors;
  float colorRatio = 0;
  void Init();
  void SetColor(float ratio);
  void Reset();
};

class ShadowDistance : public engine::Component {
  ENGINE_CLASS(ShadowDistance, engine::Component)
  float shadowDistance = 2000;
  void Awake() override;
};

class RandSprite : public HotfixBehaviour {
  ENGINE_CLASS(RandSprite, HotfixBehaviour)
  engine::Ref<engine::SpriteRenderer> spriteRenderer;
  std::vector<engine::Ref<engine::Sprite>> spriteLibrary;
  void OnEnable() override;
};

class ParticleSystemUnscaledTime : public HotfixBehaviour {
  ENGINE_CLASS(ParticleSystemUnscaledTime, HotfixBehaviour)
  engine::Ref<engine::ParticleSystem> ps;
  void Update() override;
};

class PEDestoryTimed : public engine::Component {
  ENGINE_CLASS(PEDestoryTimed, engine::Component)
};

class MeshSortingOrder : public HotfixBehaviour {
  ENGINE_CLASS(MeshSortingOrder, HotfixBehaviour)
  int sortingLayer = 0;
  int order = 0;
  engine::Ref<engine::Renderer> rend;
  void ChangeSortingLayer();
  void Awake() override;
  void Update() override;
};

class ColorChanger : public HotfixBehaviour {
  ENGINE_CLASS(ColorChanger, HotfixBehaviour)
  engine::Color color = engine::Color::white();
  std::vector<engine::Ref<engine::SpriteRenderer>> renderers;
};

class FaceToCameraSections : public HotfixBehaviour {
  ENGINE_CLASS(FaceToCameraSections, HotfixBehaviour)
  std::vector<engine::Ref<engine::GameObject>> allFaceToCameraObjs;
  engine::Vector2 camRange{0, 100};  // near, far: z ahead of the camera
  int numOfSections = 10;
  std::vector<std::vector<engine::Ref<engine::GameObject>>> faceToCamGroups;
  // Sorts the list by world z, nearest first (run before the scene is saved).
  void SortFaceToCameraList();
  void BuildGroups();
  void Start() override;
  void Update() override;
};

class FlagDeltaMaterial : public HotfixBehaviour {
  ENGINE_CLASS(FlagDeltaMaterial, HotfixBehaviour)
  engine::Ref<engine::GameObject> scaleTransform;
  float followMaxDistance = 0;
  float followPlayerDamping = 10;
  std::string spdAffectWaveName = "_WholeWaveLength";
  float spdAffectWaveStart = 0;
  float spdAffectWaveRange = 0.5f;
  std::string waveTimeName = "_WholeWaveLength";
  float waveStartSpd = 0;
  float affectWaveSpdFactor = 0.5f;
  float offsetYStart = 0;
  float offsetYSpd = 4;
  engine::Material* targetMaterial = nullptr;  // the first renderer's own material
  engine::Vector3 followPlayerPos{0, 0, 0};
  float curWaveTime = 0;
  void Start() override;
  void Update() override;

 private:
  bool _isTargetMaterialNull = true;
  engine::Ref<engine::Renderer> materialOwner_;
};

}  // namespace game
