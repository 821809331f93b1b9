// The game utility actions on a real player, HUD and level flow: the order
// in which a mask runs its members, what each action switches, the boss
// ability's end of the run, masks given as text, and the chapter event that
// runs a mask.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "core/game_res.h"
#include "core/save_data.h"
#include "engine/animator.h"
#include "engine/scene_event.h"
#include "run/chapter_config.h"
#include "run/core_game_level.h"
#include "run/game_utility_manager.h"
#include "run/item_manager.h"
#include "run/level_manager.h"
#include "tests/combat/run_fixture.h"
#include "ui/hud/ui_absorb.h"
#include "ui/ui_boss_ability.h"

namespace {

using game::GameUtilityManager;
using T = game::GameUtilityType;

// Adds the level flow, an absorb display and the game resources to the player and HUD of the
// combat fixture. GameUtilityManager::Do is static and is handed no objects, so what an action
// switches has to exist before a test's body runs.
struct GameUtilityTest : combat_test::RunFixture {
  game::LevelManager* level = nullptr;
  game::WaveManager* waves = nullptr;
  game::CoreGameLevel* runLevel = nullptr;
  game::UIAbsorb* absorbUi = nullptr;

  GameUtilityTest() {
    engine::GameObject* flow =
        e.Instantiate(*e.content().Load<engine::GameObject>("Assets/Prefabs/GamePlay/LevelFlow.prefab"));
    level = flow->GetComponentInChildren<game::LevelManager>();
    waves = flow->GetComponentInChildren<game::WaveManager>();
    runLevel = flow->GetComponentInChildren<game::CoreGameLevel>();
    // The display is built by hand under the HUD, so its canvas group has to be assigned here; the
    // absorb UI actions are checked by the alpha of that group.
    engine::GameObject* display = e.CreateGameObject("Absorb", &hud->transform());
    absorbUi = display->AddComponent<game::UIAbsorb>();
    absorbUi->canvasGroup = display->AddComponent<engine::CanvasGroup>();
    // Loading the resources is a coroutine and needs a component to run on; this empty one serves
    // only as its host.
    struct Host : engine::Component {};
    e.CreateGameObject("GameResHost")->AddComponent<Host>()->StartCoroutine(
        game::GameRes::Init("Assets/Data/GameRes.asset"));
    // The condition asks for the master sword as well as the instance, because a later test
    // compares the player's attack with it. The limit keeps a failed load from stepping forever.
    StepUntil([] { return game::GameRes::Instance() && game::GameRes::Instance()->masterSword; }, 60);
    Steps(2);
  }
  // The instance is global and would outlast the fixture. Left set, it could end the wait in the
  // next test's constructor at once, with resources of an engine that is gone.
  ~GameUtilityTest() override { game::GameRes::SetInstance(nullptr); }

  engine::Pool& misc() { return e.pools().Get("Misc"); }
  engine::Animator& Anim() { return *player->animator; }
  engine::Collider2D& BodyCollider() { return *playerObject->GetComponent<engine::Collider2D>(); }
  std::vector<std::string> Debug() const { return log.Texts(engine::LogLevel::Debug); }
  bool Logged(const std::string& text) const {
    auto lines = Debug();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

TEST_F(GameUtilityTest, AMaskRunsItsMembersFromTheLowestValueUp) {
  struct Case {
    T mask;
    std::vector<T> members;
  };
  // A combined flag brings its single parts and then itself, since its value is higher than that
  // of each part. Code that runs a mask must therefore expect the combined name as the last
  // member, after the parts have done the work.
  const Case cases[] = {
      {T::None, {}},
      {T::EnableAllPlayer,
       {T::EnableAtk, T::EnableNormalAtk, T::EnableAbsorb, T::EnableMovement, T::EnablePlayerCollider,
        T::EnableAllPlayer}},
      {T::DisableAllPlayer,
       {T::DisableAtk, T::DisableNormalAtk, T::DisableAbsorb, T::DisableMovement, T::DisablePlayerCollider,
        T::DisableAllPlayer}},
      // Enabling before disabling, whatever order the flags were named in.
      {T::DisableUi | T::EnableUi, {T::EnableUi, T::DisableUi}},
      {T::BossHealPlayer | T::PauseSequence, {T::PauseSequence, T::BossHealPlayer}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameUtilityManager::Members(c.mask), c.members) << static_cast<int>(c.mask);
}

TEST_F(GameUtilityTest, DisablingAndEnablingAllOfThePlayerSwitchesEachPart) {
  ASSERT_TRUE(attack && field && move);
  GameUtilityManager::Do(T::DisableAllPlayer);
  EXPECT_FALSE(attack->enabled());
  EXPECT_FALSE(attack->isNormalBulletEnabled);
  // The two weapon renderers are switched in opposite directions: with the attack off, the weapon
  // in use is hidden and the one on the back shows. Enabling swaps them again, as the second half
  // checks.
  EXPECT_FALSE(attack->weaponRenderer->enabled());
  EXPECT_TRUE(attack->backWeaponRenderer->enabled());
  EXPECT_FALSE(field->enabled());
  ASSERT_TRUE(field->absorbAnimator);
  EXPECT_FALSE(field->absorbAnimator->gameObject().activeSelf());
  EXPECT_FALSE(move->enabled());
  EXPECT_FALSE(BodyCollider().enabled());

  GameUtilityManager::Do(T::EnableAllPlayer);
  EXPECT_TRUE(attack->enabled());
  EXPECT_TRUE(attack->isNormalBulletEnabled);
  EXPECT_TRUE(attack->weaponRenderer->enabled());
  EXPECT_FALSE(attack->backWeaponRenderer->enabled());
  EXPECT_TRUE(field->enabled());
  EXPECT_TRUE(field->absorbAnimator->gameObject().activeSelf());
  EXPECT_TRUE(move->enabled());
  EXPECT_EQ(Anim().GetFloat("Direction"), 0.f);
  EXPECT_TRUE(BodyCollider().enabled());
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
}

TEST_F(GameUtilityTest, PausingAndUnpausingTheTimelineInOneMaskLeavesItRunningAndNoMaskDoesNothing) {
  // Pausing has the lower value and so runs first, which leaves the last word to unpausing.
  GameUtilityManager::Do(T::PauseSequence | T::UnpauseSequence);
  EXPECT_FALSE(level->sequence.isPaused());
  // Do logs the name of each member as it runs it. The lines are kept in one local vector because
  // Debug() builds a new one at each call, and iterators of two vectors cannot be compared.
  const std::vector<std::string> debug = Debug();
  const auto pause = std::find(debug.begin(), debug.end(), "PauseSequence");
  ASSERT_NE(pause, debug.end());
  // The search starts at the pause entry, so it proves the order of the two names and not just
  // that both were logged.
  EXPECT_NE(std::find(pause, debug.end(), "UnpauseSequence"), debug.end());

  GameUtilityManager::Do(T::PauseSequence);
  EXPECT_TRUE(level->sequence.isPaused());
  // The log is emptied first, so that the last check can demand that an empty mask writes nothing
  // at all. The timeline is left paused for the same reason: an unwanted action would show.
  log.Clear();
  GameUtilityManager::Do(T::None);
  EXPECT_TRUE(level->sequence.isPaused());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(GameUtilityTest, DisablingTheAbsorbEmptiesTheHeldApAndTheDisplayShowsNothing) {
  field->AddAp(500);
  // The display is counted up by hand so that it has a number to lose. The two assertions below
  // make sure that the zeros afterwards come from the action and were not there before.
  game::UIAbsorb::ApCountUp(field->CurrShots());
  ASSERT_GT(field->currAp.Value(), 0);
  ASSERT_GT(absorbUi->currNum, 0);
  GameUtilityManager::Do(T::DisableAbsorb);
  EXPECT_EQ(field->currAp.Value(), 0);
  EXPECT_EQ(absorbUi->currNum, 0);
  auto* ball = playerObject->GetComponentInChildren<game::AbsorbObject>(true);
  ASSERT_NE(ball, nullptr);
  // The ball's object still exists after the action, but its scale has gone to 0, so nothing of it
  // is seen.
  EXPECT_EQ(ball->transform().localScale().x, 0.f);
}

TEST_F(GameUtilityTest, EachSingleActionSwitchesItsPart) {
  struct Case {
    T action;
    std::function<bool()> done;
  };
  game::GameRes* res = game::GameRes::Instance();
  ASSERT_NE(res, nullptr);
  // The skin and the trigger count are read before the table runs, because the evolution is
  // checked as a difference: one skin further and one more trigger.
  const int skin = player->curSkinIndex;
  const int swallows = Anim().TriggerCount("Swallow");
  // The cases share one player and run in this order, so a row may rely on the state left by the
  // row before. The back weapon shows in the second row only because the first switched the normal
  // attack off. The lambdas capture by reference and read the state when called, after their
  // action. Keep the order when adding rows.
  const Case cases[] = {
      {T::DisableNormalAtk, [&] { return !attack->isNormalBulletEnabled && attack->backWeaponRenderer->enabled(); }},
      {T::EnablePlayerWeapon,  // with the normal attack off: the back weapon shows
       [&] { return !attack->weaponRenderer->enabled() && attack->backWeaponRenderer->enabled(); }},
      {T::DisablePlayerWeapon,
       [&] { return !attack->weaponRenderer->enabled() && !attack->backWeaponRenderer->enabled(); }},
      {T::EnableNormalAtk, [&] { return attack->isNormalBulletEnabled && !attack->backWeaponRenderer->enabled(); }},
      {T::SetPlayerMoveBound, [&] { return move->viewportBoundMax.y == 0.4f; }},
      {T::ResetPlayerMoveBound, [&] { return move->viewportBoundMax.y == 0.9f; }},
      {T::DisableLevelUp, [&] { return !runLevel->useLevelUp; }},
      {T::EnableLevelUp, [&] { return runLevel->useLevelUp; }},
      {T::DisableAbsorbUI, [&] { return absorbUi->canvasGroup->alpha == 0.f; }},
      {T::EnableAbsorbUI, [&] { return absorbUi->canvasGroup->alpha == 1.f; }},
      {T::PauseTime, [&] { return gm->Paused && e.time().timeScale == 0.f; }},
      {T::UnpauseTime, [&] { return !gm->Paused && e.time().timeScale == 1.f; }},
      {T::DisablePlayerCollider, [&] { return !BodyCollider().enabled(); }},
      {T::EnablePlayerCollider, [&] { return BodyCollider().enabled(); }},
      {T::ForcePlayerUseMasterSword, [&] { return res && attack->normalConfig == res->masterSword; }},
      {T::PlayerEvolve,
       [&] { return player->curSkinIndex == skin + 1 && Anim().TriggerCount("Swallow") == swallows + 1; }},
  };
  for (const Case& c : cases) {
    GameUtilityManager::Do(c.action);
    EXPECT_TRUE(c.done()) << "action " << static_cast<int>(c.action);
  }
  // The evolution screen loads on a later frame, then shows.
  GameUtilityManager::Do(T::StartEvolution);
  EXPECT_TRUE(StepUntil([] { return game::UIEvolution::Instance() && game::UIEvolution::Instance()->gameObject().activeSelf(); }, 30));
}

TEST_F(GameUtilityTest, TheBossHealsThePlayerByAShareOfItsMaximumHitPoints) {
  // A start at 10 hit points leaves room for the heal to show; the expected value is still capped
  // at the maximum.
  health->CurrHp(10);
  const size_t effects = misc().SpawnedCount();
  GameUtilityManager::Do(T::BossHealPlayer);
  // 30 % of the maximum, times the character's regeneration.
  const int max = health->maxHp.Value();
  // With a maximum of 100 and a multiplier of 1 this gives 10 + 30 = 40. The tolerance of 1 below
  // allows for another way of rounding the share.
  const int expected = std::min(max, 10 + static_cast<int>(std::lround(max * 0.3f * player->regenMulti())));
  EXPECT_NEAR(health->CurrHp(), expected, 1);
  EXPECT_EQ(misc().SpawnedCount(), effects + 1);  // the healing effect at the player
  EXPECT_TRUE(Errors().empty());
}

TEST_F(GameUtilityTest, TheBossAbilityOffersBeforeTheLastWaveAndEndsARunOfAChapterClearedBefore) {
  enum class Shows { Offer, Final, End };
  struct Case {
    int waveCounter;
    int chapterUnlock;
    Shows shows;
  };
  // The run is in chapter 1 and has 5 waves. At wave 3 the panel makes an offer whatever is
  // unlocked. At wave 5 the unlocked chapter decides: 1 means that chapter 1 was not cleared
  // before, so the final version shows, while 2 means that it was, so the run ends without the
  // panel.
  const Case cases[] = {
      {3, 1, Shows::Offer},
      {3, 5, Shows::Offer},
      {5, 1, Shows::Final},
      {5, 2, Shows::End},
  };
  ASSERT_NE(game::ItemManager::Instance(), nullptr) << "the level flow brings the ability manager";
  game::ItemManager::Instance()->InitData(0);
  auto* prefab = e.content().Load<engine::GameObject>(game::UIBossAbility::kTemplateAddress);
  game::UIBossAbility* panel = e.Instantiate(*prefab)->GetComponent<game::UIBossAbility>();
  game::UIBossAbility::SetInstance(panel);
  runData->currChapterId(1);
  waves->totalWaves = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.waveCounter) + " waves, chapter " + std::to_string(c.chapterUnlock) + " unlocked");
    // The action changes the panel, the game-over flag and the timeline, so all three are set back
    // for each case. Otherwise a value left by the case before could satisfy the checks.
    panel->gameObject().SetActive(false);
    level->isGameOver = false;
    level->sequence.UnPause();
    waves->WaveCounter = c.waveCounter;
    game::SaveData::ChapterUnlock(c.chapterUnlock);
    GameUtilityManager::Do(T::ShowBossAbility);
    EXPECT_EQ(panel->gameObject().activeSelf(), c.shows != Shows::End);
    EXPECT_EQ(level->isGameOver, c.shows == Shows::End);
    // The timeline stops in every case, also when the run ends and no panel opens.
    EXPECT_TRUE(level->sequence.isPaused());
    if (c.shows == Shows::Offer) {
      EXPECT_FALSE(panel->isFinalBoss);
      ASSERT_NE(panel->itemBuffInfo, nullptr);
      EXPECT_EQ(panel->itemBuffInfo->id(), 1) << "no living mini boss: ability 1";
    }
    if (c.shows == Shows::Final) {
      EXPECT_TRUE(panel->isFinalBoss);
    }
  }
  // The panel was registered by hand in a global pointer, which must not outlast the engine that
  // owns the object.
  game::UIBossAbility::SetInstance(nullptr);
}

TEST_F(GameUtilityTest, MasksGivenAsTextAreNamesCommaSeparatedNamesOrANumber) {
  struct Case {
    const char* text;
    std::optional<T> mask;
  };
  // A number is read as the mask's bits, so 3 is the two lowest flags together, and blanks around
  // it are ignored. An empty text is an error, while 0 is a valid mask without members. One wrong
  // or empty name between commas rejects the whole text, even if the others are good.
  const Case cases[] = {
      {"PauseSequence", T::PauseSequence},
      {"EnableUi, DisableLevelUp", T::EnableUi | T::DisableLevelUp},
      {"EnableAllPlayer", T::EnableAllPlayer},
      {"3", T::PauseSequence | T::UnpauseSequence},
      {" 0 ", T::None},
      {"", std::nullopt},
      {"PauseSequence,,EnableUi", std::nullopt},
      {"pausesequence", std::nullopt},  // names are matched exactly
      {"PauseSequence, Teleport", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(GameUtilityManager::Parse(c.text, &error), c.mask) << "\"" << c.text << "\"";
    // The two results exclude each other: an error text is given exactly when no mask is returned.
    EXPECT_EQ(error.empty(), c.mask.has_value()) << "\"" << c.text << "\": " << error;
  }

  // A scene event runs the mask by its text; bad text runs nothing.
  auto* behavior = e.CreateGameObject("Utility")->AddComponent<game::GameUtilityBehavior>();
  behavior->DoUtility("PauseSequence");
  EXPECT_TRUE(level->sequence.isPaused());
  // The first name is valid, but the second makes the whole text fail before any member runs. The
  // timeline therefore stays paused from the call above, and one error is logged.
  behavior->DoUtility("UnpauseSequence, Bogus");
  EXPECT_TRUE(level->sequence.isPaused());
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(GameUtilityTest, AChapterEventOfTheUtilityKindRunsItsMask) {
  game::ChapterEvent event;
  event.doActionType = game::DoActionType::GameUtility;
  // The event's kind selects the action, and the mask is read from this field. Its two flags
  // concern different objects, so both checks below must hold for the whole mask to have run.
  event.actionUtilityType = T::PauseSequence | T::DisableLevelUp;
  level->TriggerEvent(event);
  EXPECT_TRUE(level->sequence.isPaused());
  EXPECT_FALSE(runLevel->useLevelUp);
}

}  // namespace
