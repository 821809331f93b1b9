#pragma once
// The panels that go with the ability offers.
//
// - UIBossAbility ("Assets/Prefabs/GamePlay/BossAbility.prefab", loaded
//   hidden with the run's other panels, on the main camera). The mini-boss
//   variant (Show) pauses the level timeline (the game runs on), plays its
//   animation, whose clip calls ShowItem: 0.2 s of game time later the card
//   spins through the boss ability's decoys, and when its reel has ended
//   the next button shows; pressing it takes the ability (once: isDone),
//   resumes the timeline and 0.5 s later broadcasts "BossAbilityEnd" and
//   hides the panel. The final variant (ShowFinalAbility), after a chapter's
//   first clear, shows the character's maximum hit points and base damage,
//   evolves the player after evolveDelay, and its next button ends the run
//   as won.
// - UIEvolution ("Assets/Prefabs/GamePlay/Evolution.prefab", loaded on its
//   first Show): a screen whose next button hides it, broadcasts
//   "BossAbilityEnd" and resumes the level timeline.
// - UIExistAbility: the owned-abilities panel of the HUD
//   (UIManager::existAbilityUI), which the pause panel shows: its cards show
//   the run's picks in pick order, as far as there are cards, without reels;
//   cards beyond the picks are hidden.
// - UILevelUp: the level-up panel of the HUD (UIManager::levelUpUI); its
//   hide plays the end animation ("End") for 0.5 s first.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/item_buff_rows.h"
#include "engine/animator.h"
#include "engine/content.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "ui/ui_ability_selector.h"
#include "ui/ui_base.h"

namespace game {

class UIBossAbility : public HotfixBehaviour, public engine::AnimationEventReceiver {
  ENGINE_CLASS(UIBossAbility, HotfixBehaviour)

  using Item = std::shared_ptr<ItemBuffData>;
  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/BossAbility.prefab";
  static constexpr const char* kEndEvent = "BossAbilityEnd";

  // The loaded panel; null before loading and once it is gone.
  static UIBossAbility* Instance() { return instance_.get(); }
  static void SetInstance(UIBossAbility* panel) { instance_ = panel; }
  // Receives the chosen ability id; set before each boss offer.
  static inline std::function<void(int32_t)> OnSelectedCallback;

  engine::Ref<UIAbilityItem> item;
  engine::Ref<engine::Canvas> canvas;
  engine::Ref<engine::Button> nextButton;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::Image> headerImage;
  engine::Ref<engine::Text> headerLabel;
  engine::Ref<engine::Text> abilityDescLabel;
  engine::Ref<engine::GameObject> miniBossFx;
  engine::Ref<engine::GameObject> finalBossFx;
  engine::Ref<engine::GameObject> evolveFx;
  std::string miniBossHeaderSprite;
  std::string finalBossHeaderSprite;
  engine::Ref<engine::GameObject> finalBossAbilities;
  std::vector<engine::Ref<engine::Graphic>> titleChangeColorImages;
  engine::Color miniBossColor{1, 1, 1, 1};
  engine::Color finalBossColor{1, 1, 1, 1};
  engine::Ref<engine::Text> maxHpText;
  engine::Ref<engine::Text> atkDmgText;
  float evolveDelay = 0.5f;  // game seconds before the swallow or evolve

  float startTime = 0;
  bool isFinalBoss = false;
  bool isDone = false;
  Item itemBuffInfo;
  std::vector<Item> noiseItemGroup;

  // Loads the template, makes a copy in the scene, takes it as Instance and
  // hides it. A template that does not load or has no UIBossAbility is
  // logged and leaves no panel.
  static engine::Routine Load();
  void Show(const Item& itemBuffInfo, const std::vector<Item>& noiseItemGroup);
  void ShowFinalAbility();
  void ShowItem();
  void OnItemSelected(int32_t itemId, int32_t itemIndex);
  void OnFinalBossFinished();
  // Shown and not yet answered.
  bool IsOpen() const;

  void OnAnimationEvent(std::string_view functionName) override;

 private:
  void SetHeader(const std::string& sprite, std::string_view label, std::string_view desc, engine::Color color);
  static inline engine::Ref<UIBossAbility> instance_;
  std::shared_ptr<engine::AssetRequest> template_;
};

class UIEvolution : public HotfixBehaviour {
  ENGINE_CLASS(UIEvolution, HotfixBehaviour)

  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/Evolution.prefab";

  static UIEvolution* Instance() { return instance_.get(); }
  engine::Ref<engine::Button> nextButton;

  // Activates the panel, loading it first when there is none.
  static void Show();
  static void Load();
  void Hide();

 private:
  static inline engine::Ref<UIEvolution> instance_;
  static inline bool loading_ = false;
  std::shared_ptr<engine::AssetRequest> template_;
};

class UIExistAbility : public UIBase {
  ENGINE_CLASS(UIExistAbility, UIBase)

  // Nothing sets it: the game reaches the panel through the HUD.
  static UIExistAbility* Instance() { return GetInstance(_instance.get()); }

  // The cards in screen order.
  std::vector<engine::Ref<UIAbilityItem>> items;

 protected:
  void OnShow() override;

 private:
  static inline engine::Ref<UIExistAbility> _instance;
};

class UILevelUp : public UIBase {
  ENGINE_CLASS(UILevelUp, UIBase)

  // The HUD's level-up panel.
  static UILevelUp* Instance();
  engine::Ref<engine::Animator> animator;

 protected:
  void OnHide(engine::Sequence& sequence) override;
};

}  // namespace game
