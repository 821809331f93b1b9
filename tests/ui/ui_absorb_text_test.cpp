// The floating absorb counter from its template in the pool "FloatUI".
#include "ui/hud/ui_absorb_text.h"

#include <gtest/gtest.h>

#include "tests/combat/run_fixture.h"

namespace combat_test {
namespace {

// Runs the floating counter from its real template through Show and Hide. The pool "FloatUI" hands
// out the copy, and a static instance keeps it as the single live counter until Hide. Show reads
// the player's AP for the level, so the level test sets the AP before each call. The destructor
// hides a counter left live, so that the static instance does not reach into the next test.
struct UIAbsorbTextTest : RunFixture {
  engine::Pool& pool = e.pools().Get("FloatUI");

  UIAbsorbTextTest() {
    pool.AddPrefab(*e.content().Load<engine::GameObject>("Assets/Prefabs/UI/AbsorbText.prefab"));
  }
  ~UIAbsorbTextTest() override { game::UIAbsorbText::Hide(); }
};

TEST_F(UIAbsorbTextTest, ShowMakesOneCounterAtTheSceneRootAndPopsEachChange) {
  game::UIAbsorbText* text = game::UIAbsorbText::Show(3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(game::UIAbsorbText::Instance(), text);
  EXPECT_EQ(text->transform().parent(), nullptr);
  EXPECT_EQ(text->transform().localPosition(), (engine::Vector3{0, 0, 0}));
  EXPECT_TRUE(pool.IsSpawned(text->gameObject()));
  EXPECT_EQ(text->msgText->text, "3");
  EXPECT_EQ(text->canvas->sortingOrder, 1);
  EXPECT_EQ(text->canvasGroup->alpha, 1);
  EXPECT_EQ(text->msgText->transform().localScale().x, 1.5f);

  // The pop runs in unscaled time.
  e.time().timeScale = 0;
  // 15 frames are 0.25 s, enough for the scale to settle from 1.5 to 1 although game time stands
  // still.
  Steps(15);
  EXPECT_FLOAT_EQ(text->msgText->transform().localScale().x, 1);
  e.time().timeScale = 1;
  EXPECT_EQ(game::UIAbsorbText::Show(4), text) << "one counter at a time";
  EXPECT_EQ(text->msgText->text, "4");
  EXPECT_EQ(text->currNum, 4);
  EXPECT_EQ(text->msgText->transform().localScale().x, 1.5f);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(UIAbsorbTextTest, TheLevelTriggerFiresOnlyAsAStrongerCounterWeaponComesWithinReach) {
  attack->combineCounterList.BaseValue({1, 2});
  struct Case {
    int ap;
    int level;
    int lv2, lv3;  // triggers set so far
  };
  // Each Show stores the level in reach, downwards too, and only a rise to level 1 or 2 fires a
  // trigger. The jump from 200 to 1000 AP goes from level 0 to 2 and fires Lv3 alone, without Lv2.
  // The drop to 100 AP resets the level, so 500 AP fires Lv2 a second time.
  const Case cases[] = {{100, 0, 0, 0}, {600, 1, 1, 0}, {700, 1, 1, 0},  {200, 0, 1, 0},
                        {1000, 2, 1, 1}, {600, 1, 1, 1}, {100, 0, 1, 1}, {500, 1, 2, 1}};
  game::UIAbsorbText* text = nullptr;
  for (const Case& c : cases) {
    field->currAp.Value(c.ap);
    text = game::UIAbsorbText::Show(c.ap / 100);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->currLv, c.level) << c.ap;
    EXPECT_EQ(text->animator->TriggerCount("Lv2"), c.lv2) << c.ap;
    EXPECT_EQ(text->animator->TriggerCount("Lv3"), c.lv3) << c.ap;
  }
}

TEST_F(UIAbsorbTextTest, HideEndsTheCounterAndItGoesBackAfterOneSecondOfGameTime) {
  game::UIAbsorbText* text = game::UIAbsorbText::Show(2);
  ASSERT_NE(text, nullptr);
  engine::GameObject* go = &text->gameObject();
  game::UIAbsorbText::Hide();
  // The instance is cleared at once, while the object stays spawned for its closing second.
  EXPECT_EQ(game::UIAbsorbText::Instance(), nullptr);
  EXPECT_EQ(text->animator->TriggerCount("End"), 1);
  EXPECT_EQ(text->canvas->sortingOrder, 0);
  e.time().timeScale = 0;
  // 90 frames would be 1.5 s, but with time stopped none of it counts. The 55 frames after it make
  // 0.92 s, and ten more pass the full second at 1.08 s.
  Steps(90);
  EXPECT_TRUE(pool.IsSpawned(*go)) << "the second counts in game time";
  e.time().timeScale = 1;
  Steps(55);
  EXPECT_TRUE(pool.IsSpawned(*go));
  Steps(10);
  EXPECT_FALSE(pool.IsSpawned(*go));
  game::UIAbsorbText::Hide();  // nothing live: nothing happens

  game::UIAbsorbText* again = game::UIAbsorbText::Show(1);
  ASSERT_EQ(again, text) << "the pool's copy is used again";
  EXPECT_EQ(again->canvas->sortingOrder, 1);
  // The field has no AP here, so the reused copy stands at -1 again.
  EXPECT_EQ(again->currLv, -1);
}

using UIAbsorbTextWithoutTemplate = EngineFixture;

// Runs on the plain engine fixture, where the pool is absent. The two failures come in order:
// first no pool, then, once an empty one is created, no template. Both return null and leave no
// instance behind.
TEST_F(UIAbsorbTextWithoutTemplate, ShowSaysWhyAndMakesNothing) {
  EXPECT_EQ(game::UIAbsorbText::Show(1), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the pool \"FloatUI\" does not exist"));
  e.pools().Create("FloatUI");
  EXPECT_EQ(game::UIAbsorbText::Show(1), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "has no template \"AbsorbText\""));
  EXPECT_EQ(game::UIAbsorbText::Instance(), nullptr);
}

}  // namespace
}  // namespace combat_test
