// The player character from its template in data/, with the Knight's row:
// stats, damage, skins, the animator, hurt, death, and bad templates.
#include "combat/player_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/log_service.h"
#include "core/msg_type.h"
#include "engine/animator.h"
#include "engine/pool.h"
#include "run/core_game_level.h"
#include "tests/combat/run_fixture.h"
#include "ui/hud/ui_dmg_text.h"

namespace combat_test {
namespace {

using engine::LogLevel;
using game::DmgType;

// Any configuration asset keys the pick-up store.
class PickUpConfig : public game::HotfixSO {
  ENGINE_CLASS(PickUpConfig, game::HotfixSO)
};
ENGINE_DEFINE_CLASS(PickUpConfig, "PlayerTestPickUpConfig") {}

struct PlayerTest : RunFixture {
  // Two frames run before each test, so the checks see a player that has already been updated.
  void SetUp() override { Steps(2); }
  engine::Animator* Anim() { return player->animator.get(); }
  // Searches from the newest record back, since one event can be logged several times in a test.
  // Returns null if the name was never logged, so callers assert before reading properties.
  const engine::AnalyticsRecord* LastEvent(const std::string& name) {
    const auto& records = e.firstAnalytics().records();
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
};

TEST_F(PlayerTest, TheTemplateMakesAWholePlayerWithTheCharacterRow) {
  ASSERT_TRUE(Errors().empty()) << Errors().front();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetHealth(), health);
  EXPECT_EQ(health->OwnerEntity(), player);
  EXPECT_EQ(player->absorbBehaviour, field);
  EXPECT_EQ(player->playerAttack.get(), attack);
  EXPECT_NE(player->buffController, nullptr);
  EXPECT_EQ(player->SpriteRoot()->gameObject().name(), "SpriteRoot");
  EXPECT_EQ(player->ShootPoint()->gameObject().name(), "ShootPoint");
  // The same object, not a copy: replacing or editing runData->characterData changes what the
  // player reads.
  EXPECT_EQ(player->EntityData(), runData->characterData.get());
  // Stats from the row, by column name.
  EXPECT_EQ(health->maxHp.Value(), 100);
  EXPECT_EQ(health->CurrHp(), 100);
  EXPECT_EQ(player->baseDmg.Value(), 10);
  EXPECT_EQ(player->critRate.Value(), 10);
  EXPECT_EQ(player->critDmgMulti.Value(), 200);
  EXPECT_FLOAT_EQ(player->aSpd.Value(), 1);
  // Stats and events are addressable by name.
  auto* buffs = player->buffController;
  // One lookup reaches stats that live on different components: maxHp is on Health, currAp on the
  // absorb field and counterDmgMulti on the attack. Buff configurations refer to stats by such
  // names, as varName does, so renaming one breaks them.
  for (const char* stat : {"maxHp", "curHp", "baseDmg", "critRate", "aSpd", "expMulti", "additionalLvl",
                           "numOfClones", "maxAp", "currAp", "absorbMulti", "counterDmgMulti"})
    EXPECT_NE(buffs->FindStat(stat), nullptr) << stat;
  for (const char* event : {"OnHpChange", "OnHitTarget", "OnEnemyDeath", "OnAbsorbBullet", "OnAbsorbEnd"})
    EXPECT_NE(buffs->FindEvent(event), nullptr) << event;
  EXPECT_EQ(player->curSkinIndex, 1);
  // Its stats go with every later event as dynamic super properties.
  game::LogService::New("probe").Log();
  // The probe is logged without properties of its own, so the values below can come only from the
  // super properties.
  const engine::AnalyticsRecord* r = LastEvent("probe");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->properties["player_basedmg"], 10);
  EXPECT_EQ(r->properties["player_maxhp"], 100);
  EXPECT_EQ(r->properties["player_crit"], 10);
  EXPECT_EQ(r->properties["player_numofcounter"], 1);
  EXPECT_EQ(r->properties["player_abilitylist"], "");
  EXPECT_EQ(r->properties["level"], 0);
}

TEST_F(PlayerTest, DamageMultipliers) {
  EXPECT_EQ(player->GetBaseDmg(DmgType::Normal), 10);
  // With base damage 10, the two counter cases together pin the rounding: cutting off would give
  // 12 and 13, and rounding halves up would give 13 and 14.
  attack->counterDmgMulti.BaseValue(1.25f);
  EXPECT_EQ(player->GetBaseDmg(DmgType::Counter), 12);  // 12.5 rounds to even
  attack->counterDmgMulti.BaseValue(1.35f);
  EXPECT_EQ(player->GetBaseDmg(DmgType::Counter), 14);  // 13.5 rounds to even
  // Fire, None, Bump and Other have no multiplier.
  attack->bulletDmgMulti.BaseValue(3);
  // The bullet multiplier is already 3 here, so a type that wrongly used it would give 30 instead
  // of 10.
  for (DmgType t : {DmgType::Fire, DmgType::None, DmgType::Bump, DmgType::Other}) {
    EXPECT_FLOAT_EQ(player->GetDmgMulti(t), 1);
    EXPECT_EQ(player->GetBaseDmg(t), 10);
  }
  // Normal damage does use the bullet multiplier: 10 * 3 = 30.
  EXPECT_EQ(player->GetBaseDmg(DmgType::Normal), 30);
}

// One evolution stage and its expected look: index goes into SetSkin, skin is the skeleton's skin
// number, scale is the player object's x scale and size is the animator's "Size" value.
struct SkinCase {
  int index;
  int skin;
  float scale;
  float size;
};

TEST_F(PlayerTest, SkinsByEvolutionStage) {
  // Several stages can share a skin and still differ in size, as 10 and 11 do. Index 0 and an
  // index past 11 take the look of stage 11.
  const SkinCase cases[] = {{1, 1, 0.8f, 0},    {2, 2, 0.9f, 0},     {4, 3, 0.95f, 0},   {5, 4, 0.95f, 0.1f},
                            {7, 5, 1.0f, 0.2f}, {10, 6, 1.05f, 0.4f}, {11, 6, 1.05f, 0.6f}, {0, 6, 1.05f, 0.6f},
                            {12, 6, 1.05f, 0.6f}};
  engine::Skeleton* skel = player->skeleton.get();
  ASSERT_NE(skel, nullptr);
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.index);
    player->SetSkin(c.index);
    // The index is kept as given even when the look falls back: after SetSkin(12) it reads 12,
    // though the skin is number 6.
    EXPECT_EQ(player->curSkinIndex, c.index);
    EXPECT_EQ(skel->skinNumber(), c.skin);
    EXPECT_FLOAT_EQ(playerObject->transform().localScale().x, c.scale);
    EXPECT_FLOAT_EQ(Anim()->GetFloat("Size"), c.size);
    // The radius field must read 0.7 both at scale 0.8 and at 1.05, so a skin change must not
    // write its scale into it.
    EXPECT_FLOAT_EQ(player->playerCol->radius, 0.7f);
  }
  player->SetSkin(3);
  // The step is by stage index, 3 to 4, not by skin number.
  player->SetToNextSkin();
  EXPECT_EQ(player->curSkinIndex, 4);
}

// The knight is drawn in the picture of its skin, from the first frame (the
// run's skin) and after every change, whoever changes the skin.
TEST_F(PlayerTest, TheKnightIsDrawnInItsSkinsPicture) {
  engine::Skeleton* skel = player->skeleton.get();
  ASSERT_NE(skel, nullptr);
  auto* knight = skel->gameObject().GetComponent<engine::SpriteRenderer>();
  ASSERT_NE(knight, nullptr);
  // The lambda reads the sprite afresh on each call, and a missing one turns into a text that
  // fails the comparison instead of crashing the test.
  auto image = [&] { return knight->sprite ? knight->sprite->image : std::string("(none)"); };
  EXPECT_EQ(image(), "Assets/Art/Characters/Player_Skin1.svg");
  const std::pair<int, const char*> cases[] = {{2, "Skin2"}, {5, "Skin4"}, {9, "Skin6"}, {1, "Skin1"}};
  for (const auto& [index, skin] : cases) {
    // No frame runs before the check, so SetSkin on the player has to change the picture itself.
    // The last case goes back to 1, which shows that stages may also go down.
    player->SetSkin(index);
    EXPECT_EQ(image(), std::string("Assets/Art/Characters/Player_") + skin + ".svg") << index;
  }
  // A skin set by name (a tree's skin task) shows by the end of the frame.
  ASSERT_TRUE(skel->SetSkin("Default"));
  Steps(1);
  EXPECT_EQ(image(), "Assets/Art/Characters/Player_Default.svg");
}

// The run's skin (1 for chapter 1, the highest unlocked chapter for later
// ones, set by the menu) is the picture the knight has from its first frame.
TEST_F(PlayerTest, TheKnightStartsInThePictureOfTheRunsSkin) {
  const std::pair<int, const char*> cases[] = {{2, "Skin2"}, {5, "Skin4"}, {7, "Skin5"}, {12, "Skin6"}};
  for (const auto& [skinIndex, skin] : cases) {
    SCOPED_TRACE(skinIndex);
    e.Destroy(playerObject);
    // The row has to be changed before SpawnPlayer, as the new player takes its skin from it.
    // KnightRow made a copy for this run, so the loaded table is untouched.
    runData->characterData->skinIndex = skinIndex;
    // This also points player, field, attack and health at the new object; until then they still
    // refer to the destroyed one.
    SpawnPlayer();
    Steps(1);
    EXPECT_EQ(player->curSkinIndex, skinIndex);
    auto* knight = player->skeleton ? player->skeleton->gameObject().GetComponent<engine::SpriteRenderer>() : nullptr;
    ASSERT_TRUE(knight && knight->sprite);
    EXPECT_EQ(knight->sprite->image, std::string("Assets/Art/Characters/Player_") + skin + ".svg");
  }
}

TEST_F(PlayerTest, AbsorbAmountIsZeroThenAtLeastPointThreeAndFullAtTenShots) {
  e.Step(kDt);
  EXPECT_FLOAT_EQ(Anim()->GetFloat("AbsorbAmount"), 0);
  field->currAp.Value(1);  // anything absorbed
  // The value eases towards its target while something is held, so the test gives it 60 frames to
  // reach the floor of 0.3.
  Steps(60);
  EXPECT_NEAR(Anim()->GetFloat("AbsorbAmount"), 0.3f, 1e-3f);
  // Here 900 stands for nine shots, 100 each. The one kind of pick-up counts as a tenth, and ten
  // of ten gives 1.
  field->currAp.Value(900);
  PickUpConfig pickUp;
  field->AddPickUp(&pickUp);  // nine shots and one kind of pick-up
  field->AddPickUp(&pickUp);  // kinds count, not their counts
  Steps(120);
  EXPECT_NEAR(Anim()->GetFloat("AbsorbAmount"), 1, 1e-3f);
  // Both stores must be empty for the amount to drop to 0. Clearing this one also removes the key
  // that points at the local pickUp, which is destroyed before the player is.
  field->pickUps.clear();
  field->currAp.Value(0);
  e.Step(kDt);
  EXPECT_FLOAT_EQ(Anim()->GetFloat("AbsorbAmount"), 0) << "set at once when nothing is held";
}

TEST_F(PlayerTest, TheAnimatorFollowsAbsorbing) {
  e.Step(kDt);
  EXPECT_FALSE(Anim()->GetBool("IsAbsorbing"));
  EXPECT_TRUE(Anim()->GetBool("IsAbsorbEnded"));
  // The finger is up again after this, yet absorbing is expected to go on: a tap is enough to
  // start it. The further step lets the animator pick up the new state.
  TapAndLift(Centre());
  e.Step(kDt);
  EXPECT_TRUE(Anim()->GetBool("IsAbsorbing"));
  EXPECT_FALSE(Anim()->GetBool("IsAbsorbEnded"));
}

TEST_F(PlayerTest, TheBodyColliderFollowsTheKnight) {
  ASSERT_TRUE(player->knightTransform);
  engine::Transform& knight = player->knightTransform->transform();
  // The two coordinates differ so that swapped axes would show. The collider's offset is compared
  // after a step because it follows the knight frame by frame.
  knight.SetLocalPosition({0.5f, 0.25f, 0});
  e.Step(kDt);
  EXPECT_NEAR(player->playerCol->offset.x, 0.5f, 1e-5f);
  // The sprite root leans towards the camera, so y shortens a little.
  EXPECT_NEAR(player->playerCol->offset.y, 0.25f, 0.01f);
}

TEST_F(PlayerTest, AHurtShakesFlashesSlowsShowsANumberAndReports) {
  engine::GameObject* textPrefab = e.CreateTemplate("NormalDmgText");
  textPrefab->AddComponent<game::UIDmgText>();
  // The pool needs a prefab to spawn the number from, so it is registered before the hurt.
  e.pools().Get("FloatUI").AddPrefab(*textPrefab);
  engine::GameObject* causer = e.CreateGameObject("Bat(Clone)");
  game::HurtInfo hit;
  hit.dmg = 15;
  hit.dmgType = DmgType::Normal;
  ASSERT_TRUE(health->Hurt(15, causer, &hit));
  // No step has run since Hurt, so the shake, the flash, the slow motion and the number all have
  // to start within the call.
  EXPECT_TRUE(camCtrl->shakeTween.IsActive());
  EXPECT_FLOAT_EQ(hurtFlash->alpha, 1);
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.1f);
  EXPECT_EQ(e.pools().Get("FloatUI").SpawnedCount(), 1u);
  const engine::AnalyticsRecord* r = LastEvent("game_battle_hurt");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->properties["mapchapter"], 1);
  EXPECT_EQ(r->properties["mapid"], 0);
  EXPECT_EQ(r->properties["battleprogress"], 0);
  // The causer is reported by its object name as it stands, with the "(Clone)" ending.
  EXPECT_EQ(r->properties["hurtcauser"], "Bat(Clone)");
  EXPECT_EQ(r->properties["hurtdmg"], 15);
  EXPECT_EQ(r->properties["hurtdmgtype"], "Normal");
  // The event carries the health left after the hit: 100 - 15 = 85.
  EXPECT_EQ(r->properties["player_curhp"], 85);
  // The flash fades over one second of real time, also while slowed.
  Steps(30);
  EXPECT_NEAR(hurtFlash->alpha, 0.5f, 0.02f);
  Steps(40);
  EXPECT_FLOAT_EQ(hurtFlash->alpha, 0);
  EXPECT_FLOAT_EQ(e.time().timeScale, 1);
}

TEST_F(PlayerTest, AHurtWithoutARecordShowsNoNumberAndReportsUnknown) {
  // The prefab is registered here too, so a count of 0 comes from the missing HurtInfo and not
  // from an empty pool.
  e.pools().Get("FloatUI").AddPrefab(*e.CreateTemplate("NormalDmgText"));
  // Without this the second hurt, which follows with no step between, would fall into the
  // invincible time after the first and not land.
  health->invincibleTimeAfterHit = 0;
  ASSERT_TRUE(health->Hurt(20, nullptr, nullptr));
  EXPECT_TRUE(camCtrl->shakeTween.IsActive());
  EXPECT_FLOAT_EQ(hurtFlash->alpha, 1);
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.1f);
  EXPECT_EQ(e.pools().Get("FloatUI").SpawnedCount(), 0u);
  const engine::AnalyticsRecord* r = LastEvent("game_battle_hurt");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->properties["hurtcauser"], "unknown");
  EXPECT_EQ(r->properties["hurtdmgtype"], "unknown");
  // A second hurt while slowed does not deepen the slow motion.
  ASSERT_TRUE(health->Hurt(5, nullptr, nullptr));
  // Applying the slowdown a second time on top of the first would give 0.01.
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.1f);
}

TEST_F(PlayerTest, ALevelUpCueShowsTheRecoverEffectFromTheSecondLevelOn) {
  engine::Pool& misc = e.pools().Get("Misc");
  misc.AddPrefab(*e.CreateTemplate("HpRecover"));
  auto* level = e.CreateGameObject("CoreGameLevel")->AddComponent<game::CoreGameLevel>();
  auto cue = [&] { e.events().Broadcast(game::MsgType::OnPlayerLevelUpAfterWaveClear); };
  const size_t before = misc.SpawnedCount();  // what the player itself keeps in the pool
  cue();
  EXPECT_EQ(misc.SpawnedCount(), before) << "still at level 1";
  level->playerLevel = 2;
  // The place differs from the spawn point at (0, -3, 0), so the position check below proves that
  // the effect appears where the player stands now.
  playerObject->transform().SetPosition({1.5f, -2, 0});
  cue();
  ASSERT_EQ(misc.SpawnedCount(), before + 1);
  engine::GameObject* fx = e.Find("HpRecover(Clone)");
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->transform().position(), (engine::Vector3{1.5f, -2, 0}));
  e.Destroy(playerObject);
  e.Step(kDt);
  // The count is taken again because what the player kept in the pool may have gone with it;
  // comparing with the old number could mislead.
  const size_t after = misc.SpawnedCount();
  cue();  // the listener went with the player
  EXPECT_EQ(misc.SpawnedCount(), after);
}

TEST_F(PlayerTest, DeathDeactivatesAndBroadcastsAndAReviveBringsItBack) {
  int died = 0;
  auto sub = e.events().Subscribe<>(game::MsgType::PlayerDied, [&] { ++died; });
  std::vector<int> changes;
  health->OnHpChange.Event.Add([&](const game::DynamicArgs&) { changes.push_back(1); });
  // The damage is well over the 100 health, so this single hit kills.
  health->Hurt(500, nullptr, nullptr);
  EXPECT_TRUE(player->IsDead());
  EXPECT_FALSE(playerObject->activeSelf());
  EXPECT_EQ(died, 1);
  // Drops the changes recorded for the fatal hit, so the empty check below is about Revive alone:
  // it restores full health without raising OnHpChange.
  changes.clear();
  health->Revive();
  EXPECT_TRUE(playerObject->activeSelf());
  EXPECT_FALSE(player->IsDead());
  EXPECT_FALSE(health->IsDead());
  EXPECT_EQ(health->CurrHp(), 100);
  EXPECT_TRUE(changes.empty());
  Steps(3);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A getter that reads the row directly throws when its column is absent, unlike the stats in the
// next test, which keep their value.
TEST_F(PlayerTest, ARowWithoutAColumnFailsItsGetterWithTheColumnNamed) {
  auto row = std::make_shared<game::CharacterData>();
  std::vector<game::NamedVariable> cells;
  cells.emplace_back("id", game::EVariableType::Int, "1");
  row->Setup(&cells);
  // The player reads the row through runData when the getter is called, so swapping the pointer is
  // enough and no respawn is needed.
  runData->characterData = row;
  try {
    (void)player->regenMulti();
    FAIL() << "expected a table error";
  } catch (const game::TableError& err) {
    EXPECT_NE(std::string(err.what()).find("regenMulti"), std::string::npos) << err.what();
  }
}

TEST_F(PlayerTest, AStatColumnThatIsMissingOrOfTheWrongTypeLeavesTheDefault) {
  auto row = std::make_shared<game::CharacterData>();
  std::vector<game::NamedVariable> cells;
  cells.emplace_back("id", game::EVariableType::Int, "2");
  // Converting 12.5 to an int would give 12 or 13, so finding 10 afterwards shows that the cell
  // was passed over.
  cells.emplace_back("baseDmg", game::EVariableType::Float, "12.5");  // a float for an int
  row->Setup(&cells);
  runData->characterData = row;
  // Fills the stats from the new row. maxHp has no column there, and it has to stay at 100 instead
  // of falling to zero.
  player->buffController->ResetBaseStats();
  EXPECT_EQ(health->maxHp.Value(), 100);
  EXPECT_EQ(player->baseDmg.Value(), 10);
}

// --- Bad templates ---

struct BadTemplateTest : RunFixture {
  // Builds a second player next to the fixture's complete one, with no absorb field and with
  // Health and BuffController only on request.
  engine::GameObject* Make(bool withHealth, bool withBuffs) {
    engine::GameObject* prefab = e.CreateTemplate("BadPlayer");
    prefab->AddComponent<game::PlayerController>();
    if (withHealth) prefab->AddComponent<game::Health>();
    if (withBuffs) prefab->AddComponent<game::BuffController>();
    return e.Instantiate(*prefab);
  }
};

TEST_F(BadTemplateTest, APlayerWithoutItsPartsIsReportedAndDoesNotCrash) {
  // Drops what was logged while the level was built, so the messages found below come from the
  // incomplete player.
  log.Clear();
  engine::GameObject* go = Make(false, false);
  auto* p = go->GetComponent<game::PlayerController>();
  // From here on, code that asks the game manager for the player gets the incomplete one,
  // including during the tap and the frames below.
  gm->Player = p;
  EXPECT_TRUE(log.Contains(LogLevel::Error, "has no Health component"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "has no BuffController component"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "has no absorb field"));
  EXPECT_FALSE(p->IsAbsorbing());
  EXPECT_FALSE(p->IsAbsorbControl());
  // With no attack component there is no counter multiplier to apply, so the plain base damage of
  // 10 comes back.
  EXPECT_EQ(p->GetBaseDmg(DmgType::Counter), 10);
  TapAndLift(Centre());
  Steps(10);
  p->SetSkin(5);
  p->Hurt(10, nullptr, nullptr);
  // Die has to switch the object off even though there is no Health to take the damage and no
  // killer is given.
  p->Die(nullptr, nullptr);
  EXPECT_FALSE(go->activeSelf());
}

TEST_F(BadTemplateTest, AMissingTemplateFailsWithItsAddress) {
  try {
    // Load reports a missing asset by throwing, and the message has to carry the address so that
    // the wrong path can be found.
    e.content().Load<engine::GameObject>("Assets/Prefabs/Characters/Nobody/Player.prefab");
    FAIL() << "expected an asset error";
  } catch (const engine::AssetError& err) {
    EXPECT_NE(std::string(err.what()).find("Nobody/Player.prefab"), std::string::npos) << err.what();
  }
}

}  // namespace
}  // namespace combat_test
