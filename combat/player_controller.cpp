/*
 * Runs the steered character: Awake collects its components and links the damage multipliers to
 * the stats of PlayerAttack, and Start applies the skin. Each frame then turns the sprite, feeds
 * the animator and moves the body collider along with the knight. Whether the character absorbs is
 * a latched flag, worked out in IsAbsorbing from the steering button, the absorb field and the
 * attack state. Hurt and Die add feedback, analytics and the death broadcast.
 */
#include "combat/player_controller.h"

#include <cmath>

#include "combat/absorb_behaviour.h"
#include "combat/minion_controller.h"
#include "combat/skin_sprites.h"
#include "combat/player_attack.h"
#include "core/entity_rows.h"
#include "core/log_service.h"
#include "core/msg_type.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "enemies/sheep_minion_controller.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/ui.h"
#include "run/core_game_level.h"
#include "run/wave_manager.h"
#include "stage/camera_controller.h"
#include "stats/buff_controller.h"
#include "ui/hud/ui_dmg_text.h"
#include "ui/hud/ui_hp_bar.h"
#include "ui/ui_manager.h"

namespace game {

// absorbBehaviour is not among these fields; Awake looks it up on the same object.
ENGINE_DEFINE_CLASS(PlayerController, "PlayerController") {
  c.Field("moveSpeed", &PlayerController::moveSpeed);
  c.Field("moveSpeedCurveByY", &PlayerController::moveSpeedCurveByY);
  c.Field("moveAcceDuration", &PlayerController::moveAcceDuration);
  c.Field("moveAcceCurve", &PlayerController::moveAcceCurve);
  c.Field("rotateDeltaRatio", &PlayerController::rotateDeltaRatio);
  c.Field("rotateAngleCurve", &PlayerController::rotateAngleCurve);
  c.Field("rotateMinAngle", &PlayerController::rotateMinAngle);
  c.Field("rotateMaxAngle", &PlayerController::rotateMaxAngle);
  c.Field("rotateAcce", &PlayerController::rotateAcce);
  c.Field("rotateDece", &PlayerController::rotateDece);
  c.Field("animator", &PlayerController::animator);
  c.Field("skeleton", &PlayerController::skeleton);
  c.Field("playerAttack", &PlayerController::playerAttack);
  c.Field("minionController", &PlayerController::minionController);
  c.Field("sheepMinionController", &PlayerController::sheepMinionController);
  c.Field("levelUpFx", &PlayerController::levelUpFx);
  c.Field("playerClone", &PlayerController::playerClone);
  c.Field("playerCol", &PlayerController::playerCol);
  c.Field("absorbColTrans", &PlayerController::absorbColTrans);
  c.Field("knightTransform", &PlayerController::knightTransform);
  c.Field("critRate", &PlayerController::critRate);
  c.Field("critDmgMulti", &PlayerController::critDmgMulti);
  c.Field("aSpd", &PlayerController::aSpd);
  c.Field("expMulti", &PlayerController::expMulti);
  c.Field("additionalLvl", &PlayerController::additionalLvl);
  c.Field("enemyDeathSpawn", &PlayerController::enemyDeathSpawn);
  c.Field("numOfClones", &PlayerController::numOfClones);
  c.Field("OnHitTarget", &PlayerController::OnHitTarget);
  c.Field("OnEnemyDeath", &PlayerController::OnEnemyDeath);
  c.Field("OnEnemyDespawn", &PlayerController::OnEnemyDespawn);
}

using engine::Vector3;

namespace {

// A fixed step for the animator's damping, so the smoothing advances by the same share each frame
// whatever the real frame time.
constexpr float kAssumedFrameTime = 0.016f;

// Null while there is no UI manager or it has no steering input, so callers have to check.
// IsAbsorbControl takes null as finger up, while IsAbsorbing takes it as no release.
MoveInput* Steering() {
  UIManager* hud = UIManager::Instance();
  return hud ? hud->moveInput.get() : nullptr;
}

// The rotation whose forward axis is dir, for a dir in the y-z plane (what
// the facing direction is) with world up kept up.
engine::Quaternion FacingRotation(Vector3 dir) {
  // y is negated because a positive turn about x tips the forward axis down: dir (0, 1, 0) gives
  // -90 degrees, and (0, 0, 1) gives 0.
  return engine::Quaternion::Euler(std::atan2(-dir.y, dir.z) * engine::mathf::Rad2Deg, 0, 0);
}

struct SkinStage {
  int skin;
  float scale;
  float size;
};

// Stages count from 1, so index 5 reads kStages[4]: skin 4 at scale 0.95 and size 0.1.
// Neighbouring stages may share a skin and differ only in scale or size. An index outside 1 to 11,
// including 0 and negatives, gets the same look as stage 11.
SkinStage SkinOf(int index) {
  static constexpr SkinStage kStages[] = {
      {1, 0.8f, 0},    {2, 0.9f, 0},    {3, 0.9f, 0},    {3, 0.95f, 0},   {4, 0.95f, 0.1f}, {4, 1.0f, 0.1f},
      {5, 1.0f, 0.2f}, {5, 1.05f, 0.2f}, {6, 1.0f, 0.4f}, {6, 1.05f, 0.4f}, {6, 1.05f, 0.6f}};
  if (index >= 1 && index <= 11) return kStages[index - 1];
  return {6, 1.05f, 0.6f};
}

}  // namespace

// --- Data row ---

IData* PlayerController::EntityData() { return GetCharacterData(); }

// Looked up anew at each call instead of being kept, so the result follows the current run's row.
// Callers have to handle null.
CharacterData* PlayerController::GetCharacterData() const {
  RuntimeData* run = RuntimeData::Instance();
  return run ? run->characterData.get() : nullptr;
}

float PlayerController::regenMulti() const {
  CharacterData* row = GetCharacterData();
  return row ? row->regenMulti() : 1.0f;
}

int32_t PlayerController::initialItems() const {
  CharacterData* row = GetCharacterData();
  return row ? row->initialItems() : 0;
}

// --- Creation ---

void PlayerController::Awake() {
  Entity::Awake();
  const std::string& name = gameObject().name();
  health = GetComponent<Health>();
  if (health)
    health->OwnerEntity(this);
  else
    engine::LogError("player \"" + name + "\" has no Health component: it cannot be hurt");
  if (!absorbBehaviour) absorbBehaviour = GetComponent<AbsorbBehaviour>();
  if (!absorbBehaviour) engine::LogError("player \"" + name + "\" has no absorb field: it cannot absorb");
  if (!playerAttack) playerAttack = GetComponent<PlayerAttack>();
  if (!minionController) minionController = GetComponent<MinionController>();
  if (MinionController* minions = minionController.get()) minions->Init(this);
  if (!sheepMinionController) sheepMinionController = GetComponent<SheepMinionController>();
  if (SheepMinionController* sheep = sheepMinionController.get()) sheep->Init(this);
  if (!buffController) buffController = GetComponent<BuffController>();
  if (buffController)
    buffController->Init();
  else
    engine::LogError("player \"" + name + "\" has no BuffController component: its stats keep their defaults");
  // Has to come after the lookups above: LogStats reads health and playerAttack and reports 0 for
  // what it does not find.
  LogStats("");
  hpBar = gameObject().GetComponentInChildren<UIHpBar>(true);
  dmgMultiDict.clear();
  if (PlayerAttack* attack = playerAttack.get()) {
    // The map holds pointers to the live stats, not copies of their values, so a changed stat
    // counts at the next GetDmgMulti. The pointers are valid only as long as this PlayerAttack
    // exists.
    dmgMultiDict[DmgType::Normal] = &attack->bulletDmgMulti;
    dmgMultiDict[DmgType::Counter] = &attack->counterDmgMulti;
    dmgMultiDict[DmgType::Electric] = &attack->electricDmgMulti;
    dmgMultiDict[DmgType::Ice] = &attack->iceDmgMulti;
    dmgMultiDict[DmgType::Poison] = &attack->poisonDmgMulti;
    dmgMultiDict[DmgType::Wind] = &attack->windDmgMulti;
  }
}

void PlayerController::Start() {
  levelUpSub_ = engine().events().Subscribe<>(MsgType::OnPlayerLevelUpAfterWaveClear, [this] { ShowLevelUp(); }, this);
  CharacterData* row = GetCharacterData();
  // Without a character row the player starts in the look of stage 1.
  SetSkin(row ? row->skinIndex : 1);
}

// --- Damage ---

float PlayerController::GetDmgMulti(DmgType dmgType) const {
  // A damage type without an entry, or the lack of a PlayerAttack at creation, leaves the damage
  // unscaled.
  auto it = dmgMultiDict.find(dmgType);
  return it != dmgMultiDict.end() && it->second ? it->second->Value() : 1.0f;
}

int32_t PlayerController::GetBaseDmg(DmgType dmgType) {
  // A baseDmg of 5 with a multiplier of 1.5 makes 7.5 and yields 8; with 0.5 it makes 2.5 and
  // yields 2.
  return engine::mathf::RoundToInt(static_cast<float>(baseDmg.Value()) * GetDmgMulti(dmgType));
}

float PlayerController::GetMoveSpeed() {
  const Vector3 viewport = MyUtils::WorldPointToFixedViewport(transform().position());
  // The default curve is 1 at both ends, which leaves moveSpeed as it is. A curve value of 0.5 at
  // the character's height would turn a moveSpeed of 6 into 3.
  return moveSpeedCurveByY.Evaluate(viewport.y) * moveSpeed;
}

// --- Absorbing ---

bool PlayerController::IsAbsorbControl() const {
  MoveInput* steering = Steering();
  const bool pressed = steering && steering->IsPressed();
  return !pressed && absorbBehaviour && absorbBehaviour->enabled();
}

bool PlayerController::IsCounterShooting() {
  PlayerAttack* attack = playerAttack.get();
  return attack && attack->IsCounterShooting();
}

// Not a plain getter: it updates the isAbsorbing latch. A counter attack clears the latch;
// starting needs a trigger, but once the latch is set only IsAbsorbControl is asked, so absorbing
// goes on after the release has aged out. Pressing the button or disabling the field clears it at
// the next call.
bool PlayerController::IsAbsorbing() {
  PlayerAttack* attack = playerAttack.get();
  if (IsCounterShooting()) {
    isAbsorbing = false;
    return false;
  }
  if (!isAbsorbing) {
    // The end of a counter attack counts as a trigger by itself. The finger may have been up for
    // the whole attack, so there would be no recent release to start from.
    if (attack && attack->IsPrevCounterShooting()) {
      isAbsorbing = IsAbsorbControl();
      return isAbsorbing;
    }
    MoveInput* steering = Steering();
    // WasPressed is true only shortly after a release, so a finger that has been up for long does
    // not start absorbing.
    if (!steering || !steering->WasPressed()) return false;
  }
  isAbsorbing = IsAbsorbControl();
  return isAbsorbing;
}

// --- Frame ---

void PlayerController::Update() {
  UpdateFacing();
  UpdateAnimator();
  UpdateBodyCollider();
}

void PlayerController::UpdateFacing() {
  engine::Transform* root = SpriteRoot();
  if (!root || !engine::Camera::main()) return;
  const engine::Quaternion remembered = root->localRotation();
  // Sets the world rotation, then reads it back as a local one, so the parent's rotation is
  // accounted for. Only x and w are taken over; y and z keep the values remembered before the
  // turn.
  root->SetRotation(FacingRotation(MyUtils::GetFacingDir(root->position())));
  const engine::Quaternion turned = root->localRotation();
  root->SetLocalRotation({turned.x, remembered.y, remembered.z, turned.w});
}

void PlayerController::UpdateAnimator() {
  engine::Animator* anim = animator.get();
  if (!anim) return;
  // This call also advances the isAbsorbing latch as part of the frame step.
  anim->SetBool("IsAbsorbing", IsAbsorbing());
  anim->SetBool("IsCounterShooting", IsCounterShooting());
  float a = 0;
  if (absorbBehaviour) {
    const float s = absorbBehaviour->totalAmount() + static_cast<float>(absorbBehaviour->totalPickups());
    // Holding anything at all lifts the value to above 0.3: a sum of 5 gives 0.65 and a sum of 10
    // gives 1, while an empty field gives exactly 0.
    a = s == 0 ? 0.0f : engine::mathf::Lerp(0.3f, 1, s / 10);
  }
  // Zero is written without damping, so the pose empties at once; other values ease in.
  if (a < engine::mathf::Epsilon)
    anim->SetFloat("AbsorbAmount", a);
  else
    anim->SetFloat("AbsorbAmount", a, 0.1f, kAssumedFrameTime);
  engine::Collider2D* field = absorbBehaviour ? absorbBehaviour->absorbCol.get() : nullptr;
  // Reads the collider, not the component, so it can be true while IsAbsorbing still holds because
  // the timed limit closed the collider. A missing field counts as ended.
  anim->SetBool("IsAbsorbEnded", !field || !field->enabled());
}

void PlayerController::UpdateBodyCollider() {
  engine::CircleCollider2D* col = playerCol.get();
  engine::GameObject* knight = knightTransform.get();
  if (!col || !knight) return;
  // The collider's offset is in local space, so the knight's world position is converted first.
  // This keeps the hit circle on the knight when the animation moves it away from the root.
  const Vector3 local = transform().InverseTransformPoint(knight->transform().position());
  col->offset = {local.x, local.y};
}

// --- Skins ---

void PlayerController::SetSkin(int32_t index) {
  // Stored as given, without a clamp, so SetToNextSkin can count past 11; SkinOf then keeps
  // returning the last look.
  curSkinIndex = index;
  const SkinStage stage = SkinOf(index);
  if (engine::Skeleton* skel = skeleton.get()) {
    skel->SetSkin(stage.skin);
    // Must follow SetSkin: slots can otherwise keep showing attachments of the skin before.
    skel->SetSlotsToSetupPose();
    if (SkinSprites* look = skel->gameObject().GetComponent<SkinSprites>()) look->Apply();
  }
  if (engine::Animator* anim = animator.get()) anim->SetFloat("Size", stage.size);
  transform().SetLocalScale({stage.scale, stage.scale, stage.scale});
  if (engine::GameObject* fieldRoot = absorbColTrans.get()) fieldRoot->transform().SetLocalScale({1, 1, 1});
  // The radius is in local units, so the root's scale still applies to a collider on or under it:
  // at scale 0.8 it spans 0.56 in the world.
  if (engine::CircleCollider2D* col = playerCol.get()) col->radius = 0.7f;
}

// --- Hurt and death ---

void PlayerController::Hurt(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo) {
  // Only feedback and reporting happen here; this method does not change the hit points itself.
  // The damage number needs both hurtInfo and health, while the shake, the slow motion and the
  // event do not.
  if (SimpleCameraController* cam = SimpleCameraController::Instance()) cam->ShakeScreen(0.8f, 0.2f);
  // A second hit during a flash ends the first tween, so that two tweens never drive the same
  // canvas group.
  if (hurtFlashTween.IsPlaying()) hurtFlashTween.Kill();
  UIManager* hud = UIManager::Instance();
  if (engine::CanvasGroup* flash = hud ? hud->hurtFlash.get() : nullptr)
    hurtFlashTween = MyUtils::FlashCanvasGroup(*flash, 1, 0);
  MyUtils::SlowDown(0.1f, 0.25f);
  if (hurtInfo && health) {
    UIHpBar* bar = hpBar.get();
    UIDmgText::Show(damage, health, bar ? &bar->gameObject() : &gameObject(), *hurtInfo, 0, 0);
  }
  SendHurtEvent(damage, causer, hurtInfo);
}

void PlayerController::SendHurtEvent(int32_t damage, engine::GameObject* causer, const HurtInfo* hurtInfo) {
  int chapter = 1;
  // The chapter is the id of the loaded chapter data, else the run's current chapter id, and 1
  // when there is no run. Without a wave manager the wave, progress and start time go out as 0.
  if (RuntimeData* run = RuntimeData::Instance())
    chapter = run->currChapterData ? run->currChapterData->id() : run->currChapterId();
  WaveManager* waves = WaveManager::Instance();
  const int wave = waves ? waves->WaveCounter : 0;
  const float progress = waves ? waves->GetProgress() : 0.0f;
  const float started = waves ? waves->WaveStartTime() : 0.0f;
  LogService::New("game_battle_hurt")
      .Add("mapchapter", chapter)
      .Add("mapid", wave)
      .Add("battleprogress", engine::mathf::RoundToInt(progress * 100))
      .Add("battleplaytime", engine().time().timeF() - started)
      .Add("hurtcauser", causer ? std::string_view(causer->name()) : std::string_view("unknown"))
      .Add("hurtdmg", damage)
      .Add("hurtdmgtype", hurtInfo ? DmgTypeName(hurtInfo->dmgType) : std::string("unknown"))
      .Add("player_curhp", health ? health->CurrHp() : 0)
      .Log();
}

void PlayerController::Die(engine::GameObject* causer, const HurtInfo* hurtInfo) {
  Entity::Die(causer, hurtInfo);
  // The object is switched off before the broadcast, so listeners of PlayerDied find the player
  // already inactive.
  gameObject().SetActive(false);
  engine().events().Broadcast(MsgType::PlayerDied);
}

// --- Level-up ---

void PlayerController::ShowLevelUp() {
  CoreGameLevel* level = CoreGameLevel::Instance();
  if (!level || level->PlayerLevel() <= 1) return;
  // A missing pool and a missing template end in the same logged error, and the level-up goes on
  // without its effect.
  engine::Pool* misc = engine().pools().Find("Misc");
  const engine::GameObject* fx = misc ? misc->FindPrefab("HpRecover") : nullptr;
  if (!fx) {
    engine::LogError("the level-up effect \"HpRecover\" is not a template of the pool \"Misc\"");
    return;
  }
  misc->Spawn(*fx, transform().position(), engine::Quaternion::identity());
}

void PlayerController::ShowHpBar() {
  if (UIHpBar* bar = hpBar.get()) bar->Show();
}

void PlayerController::HideHpBar() {
  if (UIHpBar* bar = hpBar.get()) bar->Hide();
}

// --- Analytics ---

void PlayerController::LogStats(const std::string& abilitylist) {
  // Missing parts are reported as 0 instead of being left out, so the set of properties stays the
  // same.
  PlayerAttack* attack = playerAttack.get();
  LogService::New("event_props_dynamic")
      .Add("player_basedmg", baseDmg.Value())
      .Add("player_maxhp", health ? health->maxHp.Value() : 0)
      .Add("player_aspd", aSpd.Value())
      .Add("player_crit", critRate.Value())
      .Add("player_numofcounter", attack ? attack->numOfCounters.Value() : 0)
      .Add("player_numofbullet", attack ? attack->numOfBullets.Value() : 0)
      .Add("player_abilitylist", abilitylist)
      .Add("level", SaveData::level_readonly())
      .Add("talentlevel", SaveData::UserInfo().GetInt_ReadOnly("TalentLevel"))
      .Add("chapterunlock", SaveData::ChapterUnlock_readonly())
      .Add("totalgametime", engine::mathf::RoundToInt(SaveData::totalGameTime_readonly()))
      .SetDynamicSuperProperties();
}

}  // namespace game
