// The tweened panel base: elements slide between their authored (hidden)
// and shown positions, the root pops, and the root group's alpha decides
// whether the panel takes touches.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"
#include "ui/ui_base.h"

namespace ui_test {
namespace {

// Steps a bare engine by hand to test the panel base. MakePanel builds an inactive panel whose
// elements rest at their hidden positions, Show activates it and slides them to zero, and Hide
// slides them back before it deactivates the object. Times are given in seconds and turned into
// frames of this length. A second test sets the alpha directly and checks which touch flags
// follow.
constexpr float kDt = 1.f / 60.f;

// Counts the two hooks, so a test can tell a show that ran twice, or a hide that should not have
// run, from a correct one.
struct CountingPanel : game::UIBase {
  int shows = 0;
  int hides = 0;
  void OnShow() override { ++shows; }
  void OnHide(engine::Sequence&) override { ++hides; }
};

struct UIBaseTest : ::testing::Test {
  // Must stay above e: members are initialised in the order of declaration, and e binds to the
  // engine made here.
  std::unique_ptr<engine::Engine> engine_ = std::make_unique<engine::Engine>();
  engine::Engine& e = *engine_;
  engine::GameObject* object = nullptr;
  CountingPanel* panel = nullptr;
  engine::RectTransform* root = nullptr;

  // An inactive panel whose elements wait at the given positions.
  void MakePanel(std::vector<game::UITweenConfig> configs, std::vector<engine::Vector2> hidden) {
    engine::GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    object = e.CreateGameObject("Panel", &canvas->transform());
    object->SetActive(false);
    root = object->AddComponent<engine::RectTransform>();
    auto* group = object->AddComponent<engine::CanvasGroup>();
    group->interactable = false;  // as authored
    panel = object->AddComponent<CountingPanel>();
    for (size_t i = 0; i < configs.size(); ++i) {
      auto* rect = e.CreateGameObject("Element", &object->transform())->AddComponent<engine::RectTransform>();
      // Where an element rests when the panel is built is its hidden position. Each config is
      // paired with the entry of the same index, so hidden needs at least as many entries as
      // configs.
      rect->anchoredPosition = hidden[i];
      configs[i].ui = rect;
    }
    panel->configs = std::move(configs);
    panel->rootRectTransform = root;
    panel->rootCanvasGroup = group;
  }
  engine::Vector2 At(size_t i) const { return panel->configs[i].ui->anchoredPosition; }
  void Seconds(float s) {
    // The added half rounds to the nearest frame. 0.35 s is 21 frames, and a float quotient just
    // below 21 would otherwise be cut to 20.
    for (int i = 0; i < static_cast<int>(s / kDt + 0.5f); ++i) e.Step(kDt);
  }
};

TEST_F(UIBaseTest, ShowSlidesElementsInAndHideSlidesThemBackThenDeactivates) {
  game::UITweenConfig plain;                 // fadein 0: 0.3 s; fadeout 0: 0.2 s
  game::UITweenConfig stays;                 // not in the show, back on hide
  stays.fadein = -1;
  game::UITweenConfig late;                  // starts 0.5 s into the show
  late.fadein = 0.2f;
  late.fadeindelay = 0.5f;
  MakePanel({plain, stays, late}, {{0, -400}, {300, 0}, {0, 200}});

  panel->Show();
  EXPECT_TRUE(object->activeSelf());
  EXPECT_EQ(panel->shows, 1) << "the enabling runs the show once";
  // A 0 stands for the default time, and the show writes the real value back into the config.
  EXPECT_EQ(panel->configs[0].fadein, 0.3f);
  EXPECT_EQ(panel->configs[0].fadeout, 0.2f);
  EXPECT_EQ(panel->configs[0].ease, engine::Ease::OutQuad);
  EXPECT_EQ(root->transform().localScale().x, 0.f) << "the root pops from 0";
  Seconds(0.35f);
  EXPECT_EQ(At(0), engine::Vector2(0, 0));
  EXPECT_EQ(At(1), engine::Vector2(300, 0));
  EXPECT_EQ(At(2), engine::Vector2(0, 200)) << "its slide has not begun";
  EXPECT_EQ(root->transform().localScale().x, 1.f);
  // Now 0.75 s in, past the late element's 0.5 s delay and 0.2 s slide.
  Seconds(0.4f);
  EXPECT_EQ(At(2), engine::Vector2(0, 0));

  panel->Show();  // shown: the show restarts
  EXPECT_EQ(panel->shows, 2);
  Seconds(0.8f);
  // Left out of the show, this element still rests at its hidden place. It is moved away by hand
  // so that the hide has a way back to prove.
  panel->configs[1].ui->anchoredPosition = {0, 0};
  panel->Hide();
  EXPECT_EQ(panel->hides, 1);
  // 0.1 s is half of the 0.2 s fadeout, so the object must still be active; it goes off only once
  // the slides are done.
  Seconds(0.1f);
  EXPECT_TRUE(object->activeSelf());
  Seconds(0.2f);
  EXPECT_EQ(At(0), engine::Vector2(0, -400));
  EXPECT_EQ(At(1), engine::Vector2(300, 0)) << "an element left out of the show still goes back";
  EXPECT_FALSE(object->activeSelf());

  panel->Hide();  // hidden: nothing
  EXPECT_EQ(panel->hides, 1);
}

TEST_F(UIBaseTest, OnlyAnAlphaOfExactlyOneGivesBackTheAuthoredInteractivity) {
  MakePanel({}, {});
  panel->Show();
  engine::CanvasGroup* group = panel->rootCanvasGroup.get();
  // MakePanel authored false, so even an alpha of 1 must turn this true back to false. Restoring
  // the current value instead would fail here.
  group->interactable = true;  // changed after creation: the authored value stays
  struct Case {
    float alpha;
    bool blocks;
  };
  // 0.999 looks opaque but does not count as 1. The 1 comes last, so it also shows that blocking
  // returns after it was off.
  for (Case c : {Case{0.999f, false}, Case{0, false}, Case{1, true}}) {
    panel->SetAlpha(c.alpha);
    EXPECT_EQ(group->alpha, c.alpha);
    EXPECT_FALSE(group->interactable) << c.alpha;
    EXPECT_EQ(group->blocksRaycasts, c.blocks) << c.alpha;
  }
}

}  // namespace
}  // namespace ui_test
