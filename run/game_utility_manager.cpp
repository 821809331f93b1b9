/*
 * Turns a mask of GameUtilityType values into changes to the running game. A scene event calls
 * DoUtility with text, Parse makes a mask of it, Members splits the mask into the enum members it
 * contains, and DoUtilityValue runs them one at a time. The helpers look up the player, the HUD
 * and the run's managers afresh on each call and keep no state of their own. Most steps are
 * skipped quietly when their target is not there, so an action may run before the player exists.
 */
#include "run/game_utility_manager.h"

#include <algorithm>
#include <array>
#include <utility>

#include "combat/absorb_behaviour.h"
#include "combat/health.h"
#include "combat/move_input.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "core/game_res.h"
#include "core/save_data.h"
#include "enemies/enemy_controller.h"
#include "engine/animator.h"
#include "engine/collider2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/renderer.h"
#include "engine/scene_event.h"
#include "engine/ui.h"
#include "run/core_game_level.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/item_manager.h"
#include "run/level_manager.h"
#include "run/level_timeline.h"
#include "run/wave_manager.h"
#include "stats/stat_modifier.h"
#include "ui/hud/ui_absorb.h"
#include "ui/ui_boss_ability.h"
#include "ui/ui_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(GameUtilityBehavior, "GameUtilityBehavior") {}

namespace {

// The constant exists for its initializer, which registers the method under the name "DoUtility"
// while the program starts; nothing reads the value.
[[maybe_unused]] const bool kDoUtilityRegistered =
    engine::SceneMethods::Register("DoUtility", &GameUtilityBehavior::DoUtility);

// Every member's value, in increasing order.
const std::vector<int32_t>& MembersByValue() {
  // Built on the first call and kept. Values are not made unique: two enum names with the same
  // value would make Members list it twice and its action run twice.
  static const std::vector<int32_t> members = [] {
    std::vector<int32_t> values;
    for (const auto& [name, value] : engine::EnumNames<GameUtilityType>::Get()) values.push_back(value);
    std::sort(values.begin(), values.end());
    return values;
  }();
  return members;
}

// Null without a manager and also before the start-up has created the player, so callers have to
// check.
PlayerController* ThePlayer() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

PlayerAttack* TheAttack() {
  PlayerController* player = ThePlayer();
  return player ? player->playerAttack.get() : nullptr;
}

MoveInput* TheMoveInput() {
  UIManager* hud = UIManager::Instance();
  return hud ? hud->moveInput.get() : nullptr;
}

void ShowRenderer(engine::SpriteRenderer* renderer, bool shown) {
  if (renderer) renderer->SetEnabled(shown);
}

void ShowWeapons(bool weapon, bool backWeapon) {
  if (PlayerAttack* attack = TheAttack()) {
    ShowRenderer(attack->weaponRenderer.get(), weapon);
    ShowRenderer(attack->backWeaponRenderer.get(), backWeapon);
  }
}

// The normal weapon and the one on the back are shown in turn: switching the attack off shows the
// back weapon. EnablePlayerWeapon later reads isNormalBulletEnabled to bring back the right one.
void SetNormalAttack(bool enabled) {
  PlayerAttack* attack = TheAttack();
  if (!attack) return;
  attack->isNormalBulletEnabled = enabled;
  ShowWeapons(enabled, !enabled);
}

void SetAbsorb(bool enabled) {
  PlayerController* player = ThePlayer();
  AbsorbBehaviour* absorb = player ? player->absorbBehaviour : nullptr;
  if (!absorb) return;
  if (!enabled) {
    // Switching off also empties the absorb points, sets the display's countdown to 0 and shrinks
    // the ball to nothing, so no half-finished absorb stays visible. Switching on does not undo
    // this here; it only enables the component and the animator's object.
    absorb->currAp.Value(0);
    UIAbsorb::ApCountDown(0);
    if (AbsorbObject* ball = player->gameObject().GetComponentInChildren<AbsorbObject>(true))
      ball->transform().SetLocalScale({0, 0, 0});
  }
  absorb->SetEnabled(enabled);
  if (engine::Animator* animator = absorb->absorbAnimator.get()) animator->gameObject().SetActive(enabled);
}

// The steering button's component switch: switched off, it takes no touches
// and lets go of a press.
void SetMovement(bool enabled) {
  // The base class pointer selects the SetEnabled of engine::Component, even if MoveInput has a
  // function of the same name.
  if (engine::Component* move = TheMoveInput()) move->SetEnabled(enabled);
  PlayerController* player = ThePlayer();
  if (engine::Animator* animator = player ? player->animator.get() : nullptr) {
    // Cleared in both directions, so the animator does not keep the direction of the last press.
    animator->SetFloat("Direction", 0);
    // The movement layer; an animator without one has nothing to weigh.
    if (animator->layerCount() > 1) animator->SetLayerWeight(1, enabled ? 1.0f : 0.0f);
  }
}

void SetPlayerCollider(bool enabled) {
  PlayerController* player = ThePlayer();
  if (engine::Collider2D* col = player ? player->gameObject().GetComponent<engine::Collider2D>() : nullptr)
    col->SetEnabled(enabled);
}

void SetAbsorbUiOpacity(float alpha) {
  UIAbsorb* display = UIAbsorb::Instance();
  // Only the opacity changes; the display object stays active and keeps its state.
  if (engine::CanvasGroup* group = display ? display->canvasGroup.get() : nullptr) group->alpha = alpha;
}

void PauseEnemies(bool paused) {
  EnemySpawner* spawner = EnemySpawner::Instance();
  if (!spawner) return;
  // A copy: pausing may change what the spawner lists.
  const EnemySpawner::HealthList alive = spawner->CurrWaveAliveList();
  for (const engine::Ref<Health>& health : alive) {
    // Entries whose Health is gone, and those owned by something other than an EnemyController,
    // are passed over.
    auto* enemy = health ? dynamic_cast<EnemyController*>(health->OwnerEntity()) : nullptr;
    if (!enemy) continue;
    if (paused)
      enemy->Pause();
    else
      enemy->UnPause();
  }
}

void SetLevelUp(bool enabled) {
  if (CoreGameLevel* level = CoreGameLevel::Instance()) level->useLevelUp = enabled;
}

// Moves only the upper edge of the steering range; the other bounds stay as they are.
void SetMoveBoundTop(float top) {
  if (MoveInput* move = TheMoveInput()) move->viewportBoundMax.y = top;
}

void UseMasterSword() {
  PlayerAttack* attack = TheAttack();
  GameRes* res = GameRes::Instance();
  if (!attack || !res) return;
  if (!res->masterSword) {
    engine::LogError("the game resources have no master sword; the player keeps its weapon");
    return;
  }
  // The configuration has to be in place before SetupNormalWeapon is called. The check above keeps
  // a missing sword from replacing the current weapon with nothing.
  attack->normalConfig = res->masterSword;
  attack->SetupNormalWeapon();
}

void PlayerEvolve() {
  PlayerController* player = ThePlayer();
  if (!player) return;
  if (engine::Animator* animator = player->animator.get()) animator->SetTrigger("Swallow");
  player->SetToNextSkin();
}

void BossHealPlayer() {
  PlayerController* player = ThePlayer();
  Health* health = player ? player->GetHealth() : nullptr;
  if (!health) return;
  // The amount is 30 times the player's regeneration multiplier, so 1.5 gives a modifier of 45. It
  // is added before the effect is looked up: a missing "Healing" template costs the effect, not
  // the healing.
  health->curHp.AddModifier(MakeStatModifier(player->regenMulti() * 30, StatModType::PercentMax, 0, nullptr));
  engine::Pool* misc = player->engine().pools().Find("Misc");
  const engine::GameObject* fx = misc ? misc->FindPrefab("Healing") : nullptr;
  if (!fx) {
    engine::LogError("the healing effect \"Healing\" is not a template of the pool \"Misc\"");
    return;
  }
  misc->Spawn(*fx, player->transform().position(), engine::Quaternion::identity());
}

// Chooses between three outcomes: the boss ability while waves remain, the final ability after the
// last wave if the next chapter is still locked, and otherwise the end of the game without a
// panel.
void ShowBossAbility() {
  WaveManager* waves = WaveManager::Instance();
  // With 10 waves, a counter of 9 still shows the boss ability and 10 goes on to the chapter
  // check. Without a wave manager the total is 0, so a counter of 0 or more counts as past the
  // last wave.
  const int32_t totalWaves = waves ? waves->totalWaves : 0;
  if (EnemySpawner::WaveCounter() < totalWaves) {
    if (ItemManager* items = ItemManager::Instance()) {
      items->ShowBossAbility();
    } else {
      engine::LogError("ShowBossAbility: the run has no ability manager");
    }
    return;
  }
  const int chapterId = RuntimeData::Instance() ? RuntimeData::Instance()->currChapterId() : 1;
  // In chapter 3 an unlock value of 3 is below 4 and shows the final ability; a value of 4
  // finishes the game directly. Without runtime data the chapter counts as 1.
  if (SaveData::ChapterUnlock() < chapterId + 1) {
    if (UIBossAbility* panel = UIBossAbility::Instance()) {
      panel->ShowFinalAbility();
    } else {
      engine::LogError("ShowBossAbility: the run has no boss ability panel");
    }
    return;
  }
  // The slow motion and the timeline are halted first, so neither is still running when the level
  // manager is told that the game is finished.
  if (GameManager* gm = GameManager::Instance()) gm->StopSlowDownCoroutine();
  if (GameSequence* timeline = LevelManager::Sequence()) timeline->Pause();
  if (LevelManager* level = LevelManager::Instance()) level->OnGameFinished();
}

}  // namespace

// A member belongs to the mask when all its bits are set in it. A mask of 6 contains the values 2,
// 4 and 6 where the enum has them, but not 1 or 8. A member made of several bits is therefore
// listed next to its parts, and 0 is left out because it would fit every mask.
std::vector<GameUtilityType> GameUtilityManager::Members(GameUtilityType utilityType) {
  const int32_t mask = static_cast<int32_t>(utilityType);
  std::vector<GameUtilityType> members;
  for (int32_t member : MembersByValue())
    if (member != 0 && (member & ~mask) == 0) members.push_back(static_cast<GameUtilityType>(member));
  return members;
}

// Runs in increasing order of value, not in the order the names were written. If a mask holds both
// the enabling and the disabling member of a pair, both run and the larger value has the last
// word.
void GameUtilityManager::Do(GameUtilityType utilityType) {
  for (GameUtilityType member : Members(utilityType)) DoUtilityValue(member);
}

// Expects a single member. A combination that is no case of its own matches nothing and does
// nothing, so masks have to go through Do.
void GameUtilityManager::DoUtilityValue(GameUtilityType utilityType) {
  using T = GameUtilityType;
  switch (utilityType) {
    case T::PauseSequence:
      if (GameSequence* timeline = LevelManager::Sequence()) timeline->Pause();
      engine::LogDebug("PauseSequence");
      break;
    case T::UnpauseSequence:
      if (GameSequence* timeline = LevelManager::Sequence()) timeline->UnPause();
      engine::LogDebug("UnpauseSequence");
      break;
    case T::PauseTime:
      if (GameManager* gm = GameManager::Instance()) gm->Pause();
      break;
    case T::UnpauseTime:
      if (GameManager* gm = GameManager::Instance()) gm->UnPause();
      break;
    case T::EnableAtk:
    case T::DisableAtk:
      if (PlayerAttack* attack = TheAttack()) attack->SetEnabled(utilityType == T::EnableAtk);
      break;
    case T::EnableNormalAtk:
      SetNormalAttack(true);
      engine::LogDebug("EnableNormalAtk");
      break;
    case T::DisableNormalAtk:
      SetNormalAttack(false);
      engine::LogDebug("DisableNormalAtk");
      break;
    case T::EnableAbsorb:
    case T::DisableAbsorb:
      SetAbsorb(utilityType == T::EnableAbsorb);
      break;
    case T::EnableMovement:
    case T::DisableMovement:
      SetMovement(utilityType == T::EnableMovement);
      break;
    case T::EnableUi:
      if (UIManager* hud = UIManager::Instance()) hud->ShowPlayUi(0.2f);
      break;
    case T::DisableUi:
      if (UIManager* hud = UIManager::Instance()) hud->HidePlayUi(0.2f);
      break;
    case T::EnablePlayerCollider:
    case T::DisablePlayerCollider:
      SetPlayerCollider(utilityType == T::EnablePlayerCollider);
      break;
    case T::StartEvolution:
      UIEvolution::Show();
      break;
    case T::EnableAbsorbUI:
      SetAbsorbUiOpacity(1);
      break;
    case T::DisableAbsorbUI:
      SetAbsorbUiOpacity(0);
      break;
    case T::PauseAllEnemy:
    case T::UnpauseAllEnemy:
      PauseEnemies(utilityType == T::PauseAllEnemy);
      break;
    case T::EnableLevelUp:
    case T::DisableLevelUp:
      SetLevelUp(utilityType == T::EnableLevelUp);
      break;
    case T::EnablePlayerWeapon:
      if (PlayerAttack* attack = TheAttack()) {
        // Shows the weapon that fits the attack state instead of both, undoing DisablePlayerWeapon
        // without changing whether the normal attack is on.
        const bool normal = attack->isNormalBulletEnabled;
        ShowWeapons(normal, !normal);
      }
      break;
    case T::DisablePlayerWeapon:
      ShowWeapons(false, false);
      break;
    case T::ForcePlayerUseMasterSword:
      UseMasterSword();
      break;
    case T::SetPlayerMoveBound:
      SetMoveBoundTop(0.4f);
      break;
    case T::ResetPlayerMoveBound:
      // A fixed value, not the bound that was in force before SetPlayerMoveBound.
      SetMoveBoundTop(0.9f);
      break;
    case T::ShowBossAbility:
      ShowBossAbility();
      break;
    case T::PlayerEvolve:
      PlayerEvolve();
      break;
    case T::BossHealPlayer:
      BossHealPlayer();
      break;
    // None never arrives through Do, as Members drops 0. The other two can, but have no action of
    // their own; the members listed beside them do the work.
    case T::None:
    case T::EnableAllPlayer:
    case T::DisableAllPlayer:
      break;
  }
}

// Accepts either one number, taken as the finished mask, or enum names separated by commas, whose
// values are combined: "PauseTime, DisableUi" gives the bits of both. Names must match exactly,
// including case. One unknown name rejects the whole text, and error is written only on failure.
std::optional<GameUtilityType> GameUtilityManager::Parse(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<GameUtilityType> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  auto trim = [](std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t");
    // Blank text ends here, before npos could enter the length below. For "  a b " begin is 2 and
    // end is 4, so 3 characters remain.
    if (begin == std::string_view::npos) return std::string_view();
    const size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
  };
  const std::string_view whole = trim(text);
  if (whole.empty()) return fail("an empty game utility mask");
  int32_t number = 0;
  // The number is not checked against the enum; bits that complete no member are ignored later by
  // Members.
  if (engine::ParseInt(whole, number)) return static_cast<GameUtilityType>(number);
  int32_t mask = 0;
  size_t start = 0;
  // The equal case matters for a trailing comma: start then equals the size, the last name is
  // empty, and the text is rejected instead of the comma being overlooked.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string_view name = trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    bool found = false;
    for (const auto& [member, value] : engine::EnumNames<GameUtilityType>::Get())
      if (member == name) {
        mask |= value;
        found = true;
        break;
      }
    if (!found) return fail("\"" + std::string(name) + "\" is no game utility action");
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return static_cast<GameUtilityType>(mask);
}

void GameUtilityBehavior::DoUtility(const std::string& utilityType) {
  std::string error;
  // The whole text is parsed before the first action runs, so a misspelt name cannot leave the
  // game with half of its actions done.
  std::optional<GameUtilityType> mask = GameUtilityManager::Parse(utilityType, &error);
  if (!mask) {
    engine::LogError("GameUtilityBehavior on \"" + gameObject().name() + "\": " + error + "; nothing runs");
    return;
  }
  GameUtilityManager::Do(*mask);
}

}  // namespace game
