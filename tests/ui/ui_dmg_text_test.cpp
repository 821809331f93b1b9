// Floating damage numbers: merging, templates by damage type, following and
// closing, and scaled time.
#include "ui/hud/ui_dmg_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

using game::DmgType;
using game::HurtInfo;
using game::UIDmgText;

// Shows damage numbers through UIDmgText::Show over a test enemy, with small templates in place of
// the real ones. A hit picks its template by damage type and its style from the template's list,
// then either merges into a live number of the same health or spawns a new one. A number appears,
// stays, closes and returns to the pool, all in game time. Its id is the key for merging and
// finding, and drops to 0 when it starts to close.
struct DmgTextTest : EngineFixture {
  engine::Pool* pool = nullptr;
  engine::GameObject* enemy = nullptr;
  game::Health* owner = nullptr;

  DmgTextTest() {
    pool = &e.pools().Create("FloatUI");
    AddTemplate("NormalDmgText", "");
    AddTemplate("FireDmgText", "");
    enemy = e.CreateGameObject("Enemy");
    owner = enemy->AddComponent<game::Health>();
    // Gives plain hits the key 3 * 10000 = 30000, which the tests below look for.
    owner->healthId = 3;
    e.Step(kDt);
  }
  engine::GameObject* AddTemplate(const std::string& name, const std::string& text) {
    engine::GameObject* t = e.CreateTemplate(name);
    auto* c = t->AddComponent<UIDmgText>();
    c->msgText = t->AddComponent<engine::Text>();
    c->msgText->text = text;
    game::DmgTextInfo normal;
    normal.stayFontSize = 40;
    game::DmgTextInfo fire;
    fire.dmgType = DmgType::Fire;
    // The order matters: the first style serves damage types that have none of their own, such as
    // Ice.
    c->dmgInfoList = {normal, fire};
    pool->AddPrefab(*t);
    return t;
  }
  HurtInfo Hit(DmgType type, bool crit = false) {
    HurtInfo h;
    h.dmgType = type;
    h.isCrit = crit;
    return h;
  }
  UIDmgText* Show(int dmg, DmgType type) { return UIDmgText::Show(dmg, owner, enemy, Hit(type), 0, 0); }
};

TEST_F(DmgTextTest, PlainHitsCloseTogetherMergeIntoOneNumber) {
  UIDmgText* first = Show(3, DmgType::Normal);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->msgText->text, "-3");
  EXPECT_EQ(first->id, 3 * 10000);
  // Well within the number's life, so the second hit adds to it: 3 + 4 gives "-7" and nothing new
  // is spawned.
  Steps(6);  // 0.1 s
  UIDmgText* second = Show(4, DmgType::Normal);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->msgText->text, "-7");
  EXPECT_EQ(pool->SpawnedCount(), 1u);
}

// Two healths under one key (the player's and an enemy the spawner gave no
// id both have id 0): each hit shows over its own health.
TEST_F(DmgTextTest, HealthsSharingAKeyDoNotMergeTheirNumbers) {
  enemy->transform().SetPosition({2, 3, 0});
  engine::GameObject* other = e.CreateGameObject("Player");
  other->transform().SetPosition({-1, -4, 0});
  auto* otherHealth = other->AddComponent<game::Health>();
  // Makes both healths share one key, so only the health itself can tell their hits apart.
  otherHealth->healthId = owner->healthId;
  UIDmgText* first = Show(3, DmgType::Normal);
  ASSERT_NE(first, nullptr);
  Steps(3);
  UIDmgText* second = UIDmgText::Show(4, otherHealth, other, Hit(DmgType::Normal), 0, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->msgText->text, "-3");
  EXPECT_EQ(second->msgText->text, "-4");
  EXPECT_EQ(first->targetObj.get(), enemy);
  EXPECT_EQ(second->targetObj.get(), other);
  // A further hit on the second counts up its own number.
  EXPECT_EQ(UIDmgText::Show(5, otherHealth, other, Hit(DmgType::Normal), 0, 0), second);
  EXPECT_EQ(second->msgText->text, "-9");
  EXPECT_EQ(first->msgText->text, "-3");
  EXPECT_EQ(pool->SpawnedCount(), 2u);
}

TEST_F(DmgTextTest, FireHitsAlwaysGetTheirOwnNumbers) {
  // The same owner and the same moment, which would merge plain hits; fire still spawns two.
  UIDmgText* a = Show(5, DmgType::Fire);
  UIDmgText* b = Show(6, DmgType::Fire);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool->SpawnedCount(), 2u);
  EXPECT_EQ(pool->GetPrefab(a->gameObject())->name(), "FireDmgText");
  EXPECT_EQ(a->dmgTextInfo.dmgType, DmgType::Fire);
}

TEST_F(DmgTextTest, AHitWithoutEffectKeepsTheTemplatesText) {
  // Zero damage asks for the template "NoEffectDmgText" and falls back to the normal one while the
  // pool lacks it.
  UIDmgText* a = Show(0, DmgType::Ice);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pool->GetPrefab(a->gameObject())->name(), "NormalDmgText") << "no NoEffectDmgText in the pool";
  AddTemplate("NoEffectDmgText", "Miss");
  UIDmgText* b = Show(0, DmgType::Ice);
  EXPECT_EQ(pool->GetPrefab(b->gameObject())->name(), "NoEffectDmgText");
  EXPECT_EQ(b->msgText->text, "Miss");
  EXPECT_EQ(b->dmgTextInfo.dmgType, DmgType::Normal) << "the first style is the fallback";
}

TEST_F(DmgTextTest, ANumberLivesAppearStayAndCloseThenGoesBack) {
  UIDmgText* a = Show(9, DmgType::Normal);
  // 44 frames are 0.73 s, just past the 0.7 s of appearing and staying.
  Steps(44);  // past 0.2 + 0.5 s
  EXPECT_EQ(a->id, 0) << "closing";
  EXPECT_EQ(UIDmgText::Find(3 * 10000), nullptr);
  UIDmgText* b = Show(1, DmgType::Normal);
  EXPECT_NE(b, a) << "a closing number takes no merge";
  // The first number closes within these 40 frames. Its object remains in the pool, so it can
  // still be read after going back.
  Steps(40);
  EXPECT_FALSE(pool->IsSpawned(a->gameObject()));
  EXPECT_FALSE(a->isSpawned);
}

TEST_F(DmgTextTest, ANumberWhoseOwnerDiesClosesOnTheNextFrame) {
  UIDmgText* a = Show(9, DmgType::Normal);
  // Moved before the step: the number takes its anchor's position when it updates, not when the
  // anchor moves.
  enemy->transform().SetPosition({1, 1, 0});
  e.Step(kDt);
  EXPECT_EQ(a->transform().position(), (engine::Vector3{1, 1, 0})) << "it follows its anchor";
  owner->Die(nullptr, nullptr);
  e.Step(kDt);
  EXPECT_EQ(a->id, 0);
  EXPECT_FALSE(a->targetObj);
  // With the target cleared, this move must leave the number where it was.
  enemy->transform().SetPosition({5, 5, 0});
  e.Step(kDt);
  EXPECT_EQ(a->transform().position(), (engine::Vector3{1, 1, 0})) << "and stops following";
}

TEST_F(DmgTextTest, NumbersFreezeWhileThePauseLasts) {
  UIDmgText* a = Show(9, DmgType::Normal);
  e.time().timeScale = 0;
  // 120 frames are 2 s, far beyond a number's normal life, yet the timer must not move at all.
  Steps(120);
  EXPECT_EQ(a->timer, 0);
  EXPECT_NE(a->id, 0);
}

TEST_F(DmgTextTest, ACriticalHitDoublesTheStaySize) {
  UIDmgText* a = UIDmgText::Show(9, owner, enemy, Hit(DmgType::Normal, true), 0, 0);
  // 15 frames are 0.25 s, past the 0.2 s of appearing, so the size has settled at 2 * 40 = 80.
  Steps(15);
  EXPECT_EQ(a->msgText->fontSize, 80);
}

// A merge pops the size up to the start-stay size over half the reappear
// time and back to the stay size; a crit pops to twice that and takes the
// whole reappear time back; a merge during a pop starts from that pop's end.
TEST_F(DmgTextTest, AMergePopsTheSizeAndSettlesBackToTheStaySize) {
  UIDmgText* a = Show(2, DmgType::Normal);
  Steps(15);  // past the appear phase
  ASSERT_EQ(a->msgText->fontSize, 40);
  struct Case {
    bool crit;
    int peakAbove;  // the size a little before the peak is above this
    int framesToPeak, framesBack;
  };
  // The plain pop is back at 40 after 12 frames and the crit after 18. Both reach their peak
  // equally fast; only the way back is longer for the crit.
  for (const Case& c : {Case{false, 44, 5, 7}, Case{true, 80, 5, 13}}) {
    SCOPED_TRACE(c.crit ? "crit" : "plain");
    ASSERT_EQ(UIDmgText::Show(1, owner, enemy, Hit(DmgType::Normal, c.crit), 0, 0), a);
    Steps(c.framesToPeak);
    EXPECT_GT(a->msgText->fontSize, c.peakAbove);
    Steps(c.framesBack);
    EXPECT_EQ(a->msgText->fontSize, 40);
  }
  Show(1, DmgType::Normal);
  Steps(2);
  const int rising = a->msgText->fontSize;
  EXPECT_GT(rising, 40);
  // Without ending the first pop, the second would start from the raised size and the number would
  // grow with each quick hit.
  Show(1, DmgType::Normal);  // the first pop is put at its end, the second starts from 40
  EXPECT_EQ(a->msgText->fontSize, 40);
  Steps(2);
  EXPECT_EQ(a->msgText->fontSize, rising);
  // The hits add up to 2 + 1 + 1 + 1 + 1. The last comes 47 frames after the first, later than the
  // 42 at which an unmerged number closes, so merging also prolongs its stay.
  EXPECT_EQ(a->msgText->text, "-6");
}

TEST_F(DmgTextTest, APoolKnowsItsTemplatesByNameAndTheFirstOfANameWins) {
  const engine::GameObject* known = pool->FindPrefab("NormalDmgText");
  ASSERT_NE(known, nullptr);
  engine::GameObject* twin = e.CreateTemplate("NormalDmgText");
  pool->AddPrefab(*twin);
  // Adding the first template again must not disturb the lookup either.
  pool->AddPrefab(*known);
  EXPECT_EQ(pool->FindPrefab("NormalDmgText"), known);
  EXPECT_EQ(pool->FindPrefab("Nothing"), nullptr);
}

TEST_F(DmgTextTest, WithoutThePoolOrItsTemplatesNothingShowsAndTheReasonIsLogged) {
  // The fixture's engine has the pool and both templates, so the errors below show that the lookup
  // goes to this second engine instead.
  engine::Engine other;
  engine::LogCapture otherLog;
  auto* h = other.CreateGameObject("E")->AddComponent<game::Health>();
  EXPECT_EQ(UIDmgText::Show(1, h, &h->gameObject(), Hit(DmgType::Normal), 0, 0), nullptr);
  EXPECT_TRUE(otherLog.Contains(engine::LogLevel::Error, "no pool \"FloatUI\""));
  // An empty pool gets past the first check and brings out the second reason, the missing
  // template.
  other.pools().Create("FloatUI");
  EXPECT_EQ(UIDmgText::Show(1, h, &h->gameObject(), Hit(DmgType::Normal), 0, 0), nullptr);
  EXPECT_TRUE(otherLog.Contains(engine::LogLevel::Error, "no template \"NormalDmgText\""));
}

}  // namespace
}  // namespace combat_test
