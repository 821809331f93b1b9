/*
 * Small components that each hold or drive a property of their object. The stay components write
 * in LateUpdate, so that they overrule what Update methods did to the transform in the same frame;
 * others set a value once when they awake or are enabled, or renew it each frame.
 * FaceToCameraSections turns its objects, group by group, along the direction from the transform
 * that BgCtrl gives, and FlagDeltaMaterial turns its object's motion into shader values.
 */
#include "stage/holders.h"

#include <algorithm>
#include <cmath>

#include "core/my_utils.h"
#include "engine/engine.h"
#include "engine/render_settings.h"
#include "stage/bg_ctrl.h"
#include "stage/facing.h"

namespace game {

ENGINE_DEFINE_CLASS(PositionStay, "PositionStay") {
  c.Field("isLocal", &PositionStay::isLocal);
  c.Field("pos", &PositionStay::pos);
  c.Field("useX", &PositionStay::useX);
  c.Field("useY", &PositionStay::useY);
  c.Field("useZ", &PositionStay::useZ);
}

ENGINE_DEFINE_CLASS(QuaternionStay, "QuaternionStay") { c.Field("isLocal", &QuaternionStay::isLocal); }

ENGINE_DEFINE_CLASS(ScaleStay, "ScaleStay") {
  c.Field("isLocal", &ScaleStay::isLocal);
  c.Field("defaultScale", &ScaleStay::defaultScale);
}

ENGINE_DEFINE_CLASS(Rotate, "Rotate") { c.Field("m_RotationSpeed", &Rotate::m_RotationSpeed); }

ENGINE_DEFINE_CLASS(SetSpritesColor, "SetSpritesColor") {
  c.Field("toColor", &SetSpritesColor::toColor);
  c.Field("renderers", &SetSpritesColor::renderers);
  c.Field("defaultColors", &SetSpritesColor::defaultColors);
}

ENGINE_DEFINE_CLASS(ShadowDistance, "ShadowDistance") { c.Field("shadowDistance", &ShadowDistance::shadowDistance); }

ENGINE_DEFINE_CLASS(RandSprite, "RandSprite") {
  c.Field("spriteRenderer", &RandSprite::spriteRenderer);
  c.Field("spriteLibrary", &RandSprite::spriteLibrary);
}

ENGINE_DEFINE_CLASS(ParticleSystemUnscaledTime, "ParticleSystemUnscaledTime") {
  c.Field("ps", &ParticleSystemUnscaledTime::ps);
}

ENGINE_DEFINE_CLASS(PEDestoryTimed, "PEDestoryTimed") {}

ENGINE_DEFINE_CLASS(MeshSortingOrder, "MeshSortingOrder") {
  c.Field("sortingLayer", &MeshSortingOrder::sortingLayer);
  c.Field("order", &MeshSortingOrder::order);
}

ENGINE_DEFINE_CLASS(ColorChanger, "ColorChanger") {
  c.Field("color", &ColorChanger::color);
  c.Field("renderers", &ColorChanger::renderers);
}

ENGINE_DEFINE_CLASS(FaceToCameraSections, "FaceToCameraSections") {
  c.Field("allFaceToCameraObjs", &FaceToCameraSections::allFaceToCameraObjs);
  c.Field("camRange", &FaceToCameraSections::camRange);
  c.Field("numOfSections", &FaceToCameraSections::numOfSections);
}

ENGINE_DEFINE_CLASS(FlagDeltaMaterial, "FlagDeltaMaterial") {
  c.Field("scaleTransform", &FlagDeltaMaterial::scaleTransform);
  c.Field("followMaxDistance", &FlagDeltaMaterial::followMaxDistance);
  c.Field("followPlayerDamping", &FlagDeltaMaterial::followPlayerDamping);
  c.Field("spdAffectWaveName", &FlagDeltaMaterial::spdAffectWaveName);
  c.Field("spdAffectWaveStart", &FlagDeltaMaterial::spdAffectWaveStart);
  c.Field("spdAffectWaveRange", &FlagDeltaMaterial::spdAffectWaveRange);
  c.Field("waveTimeName", &FlagDeltaMaterial::waveTimeName);
  c.Field("waveStartSpd", &FlagDeltaMaterial::waveStartSpd);
  c.Field("affectWaveSpdFactor", &FlagDeltaMaterial::affectWaveSpdFactor);
  c.Field("offsetYStart", &FlagDeltaMaterial::offsetYStart);
  c.Field("offsetYSpd", &FlagDeltaMaterial::offsetYSpd);
}

namespace {

float Sign(float v) { return v < 0 ? -1.f : 1.f; }

}  // namespace

void PositionStay::LateUpdate() {
  engine::Transform& t = transform();
  // Axes not in use are written back as read. With only useY set and pos.y 2, an object at (5, 7,
  // 1) goes to (5, 2, 1).
  engine::Vector3 p = isLocal ? t.localPosition() : t.position();
  if (useX) p.x = pos.x;
  if (useY) p.y = pos.y;
  if (useZ) p.z = pos.z;
  if (isLocal) t.SetLocalPosition(p);
  else t.SetPosition(p);
}

void QuaternionStay::LateUpdate() {
  // Local identity lets the object turn with its parent; world identity cancels the parent's turn
  // as well.
  if (isLocal) transform().SetLocalRotation(engine::Quaternion::identity());
  else transform().SetRotation(engine::Quaternion::identity());
}

void ScaleStay::Awake() {
  // All zeros counts as not set, so a scale given in the scene wins over the one measured here.
  if (defaultScale.x == 0 && defaultScale.y == 0 && defaultScale.z == 0)
    defaultScale = isLocal ? transform().localScale() : transform().lossyScale();
}

void ScaleStay::LateUpdate() {
  engine::Transform& t = transform();
  engine::Vector3 s = t.localScale();
  // The local form only removes mirroring: sizes stay, and defaultScale is not used.
  if (isLocal) {
    t.SetLocalScale({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return;
  }
  const engine::Vector3 world = t.lossyScale();
  auto fix = [](float local, float w, float recorded) {
    // A zero world scale cannot be corrected by the local one: left alone.
    if (w == 0) return local;
    // Leads to a world scale of |recorded|, never mirrored. With local 2 under a parent of -2, w
    // is -4; recorded 3 gives -1.5, and -1.5 times -2 is 3.
    return Sign(w) * local * std::fabs(recorded) / std::fabs(w);
  };
  t.SetLocalScale({fix(s.x, world.x, defaultScale.x), fix(s.y, world.y, defaultScale.y),
                   fix(s.z, world.z, defaultScale.z)});
}

void Rotate::Update() { transform().Rotate(m_RotationSpeed * engine().time().deltaTime); }

void SetSpritesColor::Init() {
  if (renderers.empty())
    for (engine::SpriteRenderer* r : gameObject().GetComponentsInChildren<engine::SpriteRenderer>(true))
      renderers.emplace_back(r);
  // Needs the renderer list filled first. A missing renderer gets white to keep both lists in step
  // by index, and a second Init after a tint does not record the tinted colours.
  if (defaultColors.empty())
    for (auto& r : renderers) defaultColors.push_back(r ? r->color : engine::Color::white());
}

void SetSpritesColor::SetColor(float ratio) {
  colorRatio = engine::mathf::Clamp01(ratio);
  // Blends from the recorded colours, not the current ones, so repeated calls do not add up. While
  // no colours are recorded, nothing changes.
  for (size_t i = 0; i < renderers.size() && i < defaultColors.size(); ++i)
    if (renderers[i]) renderers[i]->color = engine::Color::Lerp(defaultColors[i], toColor, colorRatio);
}

void SetSpritesColor::Reset() {
  for (size_t i = 0; i < renderers.size() && i < defaultColors.size(); ++i)
    if (renderers[i]) renderers[i]->color = defaultColors[i];
}

// The render settings are shared, so the last of these to awake decides.
void ShadowDistance::Awake() { engine::RenderSettings::Get().shadowDistance = shadowDistance; }

void RandSprite::OnEnable() {
  if (!spriteRenderer || spriteLibrary.empty()) return;
  // The count is the upper bound, so this relies on Range leaving it out: three sprites give 0, 1
  // or 2.
  const int i = MyUtils::rng().Range(0, static_cast<int>(spriteLibrary.size()));
  spriteRenderer->sprite = spriteLibrary[static_cast<size_t>(i)].get();
}

void ParticleSystemUnscaledTime::Update() {
  // Unscaled time keeps the particles moving while the game is paused; the final false asks for no
  // restart, so each step goes on from the last.
  if (ps) ps->Simulate(engine().time().unscaledDeltaTime, true, false);
}

void MeshSortingOrder::ChangeSortingLayer() {
  if (!rend) return;
  rend->sortingLayerID = sortingLayer;
  rend->sortingOrder = order;
}

void MeshSortingOrder::Awake() {
  rend = gameObject().GetComponent<engine::Renderer>();
  ChangeSortingLayer();
}

void MeshSortingOrder::Update() {
  if (!rend) return;
  // Checked each frame, so a change of either field at run time reaches the renderer.
  if (rend->sortingLayerID != sortingLayer) rend->sortingLayerID = sortingLayer;
  if (rend->sortingOrder != order) rend->sortingOrder = order;
}

void FaceToCameraSections::SortFaceToCameraList() {
  // A missing object sorts as z 0. The groups are copies of slices of this list, so a new order
  // reaches them only through a later BuildGroups.
  std::stable_sort(allFaceToCameraObjs.begin(), allFaceToCameraObjs.end(), [](const auto& a, const auto& b) {
    const float za = a ? a->transform().position().z : 0, zb = b ? b->transform().position().z : 0;
    return za < zb;
  });
}

void FaceToCameraSections::BuildGroups() {
  faceToCamGroups.clear();
  const int s = numOfSections;
  if (s <= 0) return;
  const size_t n = allFaceToCameraObjs.size();
  const size_t per = n / static_cast<size_t>(s);
  size_t at = 0;
  for (int g = 0; g < s; ++g) {
    // The last group takes the remainder: 10 objects in 3 sections give 3, 3 and 4, and 2 objects
    // give 0, 0 and 2.
    const size_t take = g < s - 1 ? per : n - at;
    faceToCamGroups.emplace_back(allFaceToCameraObjs.begin() + static_cast<std::ptrdiff_t>(at),
                                 allFaceToCameraObjs.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
  }
}

void FaceToCameraSections::Start() { BuildGroups(); }

void FaceToCameraSections::Update() {
  if (faceToCamGroups.empty()) BuildGroups();
  BgCtrl* bg = BgCtrl::Instance();
  engine::Transform* cam = bg ? bg->BgTransform() : nullptr;
  if (!cam) return;
  const engine::Vector3 p = cam->position();
  for (auto& group : faceToCamGroups) {
    if (group.empty() || !group.front()) continue;
    // The first object speaks for its whole group, which suits a list in z order. With p.z 100 and
    // camRange (-5, 40), the group is turned if this z lies from 95 to 140.
    const float z = group.front()->transform().position().z;
    if (z < p.z + camRange.x || z > p.z + camRange.y) continue;
    for (auto& obj : group) {
      if (!obj) continue;
      engine::Transform& t = obj->transform();
      const engine::Vector3 o = t.position();
      // With x left out, a sideways offset does not turn the object. Its +z points away from p,
      // and an object at the same y and z as p keeps its rotation.
      const engine::Vector3 d{0, o.y - p.y, o.z - p.z};
      if (d.sqrMagnitude() > engine::mathf::Epsilon) t.SetRotation(LookRotation(d));
    }
  }
}

void FlagDeltaMaterial::Start() {
  engine::Renderer* r = gameObject().GetComponentInChildren<engine::Renderer>(true);
  materialOwner_ = r;
  targetMaterial = r ? r->material() : nullptr;
  _isTargetMaterialNull = targetMaterial == nullptr;
  // Starting at the object's own place makes the first lag 0.
  followPlayerPos = transform().position();
}

void FlagDeltaMaterial::Update() {
  if (_isTargetMaterialNull || !materialOwner_) return;
  const float dt = engine().time().deltaTime;
  const engine::Vector3 h = transform().position();
  // The point trails the object: with damping 5 and dt 0.02 it closes a tenth of the gap in a
  // frame.
  followPlayerPos = engine::Vector3::Lerp(followPlayerPos, h, followPlayerDamping * dt);
  engine::Vector3 lag = followPlayerPos - h;
  // d is the lag cut to followMaxDistance (a negative one counts as 0), and writing the cut lag
  // back stops the point from falling further behind. A lag of 3 with a maximum of 2 becomes 2.
  const float d = engine::mathf::Clamp(lag.magnitude(), 0.f, std::max(0.f, followMaxDistance));
  lag = lag.sqrMagnitude() > 0 ? lag.normalized() * d : lag;
  followPlayerPos = h + lag;
  targetMaterial->SetFloat(spdAffectWaveName, spdAffectWaveStart + spdAffectWaveRange * d);
  // Summed step by step, because total time multiplied by a changing speed would make the wave
  // jump whenever d changes. At waveStartSpd 1, factor 2 and d 0.5 the speed is 2, so a dt of 0.02
  // takes off 0.04.
  curWaveTime -= (waveStartSpd + affectWaveSpdFactor * d) * dt;
  targetMaterial->SetFloat(waveTimeName, curWaveTime);
  if (scaleTransform) {
    engine::Vector3 s = scaleTransform->transform().localScale();
    s.y = offsetYStart + offsetYSpd * d;
    scaleTransform->transform().SetLocalScale(s);
  }
}

}  // namespace game
