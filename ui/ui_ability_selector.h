#pragma once
// The ability choice panel of a level-up ("Assets/Prefabs/GamePlay/
// AbilitySelector.prefab", loaded hidden with the run's other panels) and
// its cards.
//
// UIAbilitySelector::Show opens the panel for one offer: the game and the
// level timeline pause, the panel fades in over 0.3 s of real time, and each
// card spins its reel through its decoys and stops on its ability. Cards
// become selectable together once the last reel has stopped. The first card
// chosen counts (isDone): the game and the timeline resume, the panel fades
// out and hides, the choice goes to OnSelectedCallback and
// "game_battle_ability" is reported.
//
// UIAbilityItem, the card (also used by the boss ability and the owned-
// ability panels): Show fills it and, with useScroll, runs the reel. The
// reel, in real time, with h the height of bgImage and d = 0.5 / scrollSpeed:
// entry i stands at (0, h·i); the root starts at (0, −h·o) with o 0 or 1 at
// random and travels s entries (6, 9 and 15 for cards 0, 1 and 2) down at
// scrollSpeed entries a second, overshoots by half an entry over d (the reel
// stops there: isScrolling clears), settles back over 5d, and the name and
// description fade in over 4d during a closing 0.8 s. Entries that fall
// below −h wrap to the top, so a reel of three entries rests on entry 0.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/item_buff_rows.h"
#include "engine/content.h"
#include "engine/inline_function.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "ui/ui_base.h"

namespace game {

class UIAbilityItem : public HotfixBehaviour {
  ENGINE_CLASS(UIAbilityItem, HotfixBehaviour)

  using Item = std::shared_ptr<ItemBuffData>;
  // Entries each card's reel travels, by card index.
  static constexpr int kStops[3] = {6, 9, 15};

  engine::Ref<engine::RectTransform> rootTransform;
  engine::Ref<engine::CanvasGroup> canvasGroup;
  // Background of the offered ability; its height is the reel's entry size.
  engine::Ref<engine::Image> bgImage;
  engine::Ref<engine::Image> iconImage;
  engine::Ref<engine::Text> nameText;
  engine::Ref<engine::Text> descText;
  engine::Ref<engine::Text> qualityText;
  // Quality backgrounds (sprite addresses) and captions, by quality.
  std::vector<std::string> qualitySprites;
  std::vector<std::string> qualityTexts{"普通", "稀有", "传说"};
  // Spawned from the pool "Misc" where the card is when it is chosen.
  engine::Ref<engine::GameObject> abilityGetFx;
  engine::Ref<engine::GameObject> recommend;
  bool useScroll = true;
  // Reel entries: 0 shows the offered ability, 1 and up the decoys.
  std::vector<engine::Ref<engine::Image>> itemList;
  std::vector<engine::Ref<engine::Image>> iconList;
  engine::Ref<engine::RectTransform> scrollRoot;
  float scrollSpeed = 8;  // entries per second
  // Where the ability icons' sprites live: an icon shows the picture of the
  // sprite of its name there; a sprite found nowhere there shows as its tint
  // on a plain shape.
  std::string iconFolder = "Assets/Sprites/Abilities/";

  bool isScrolling = false;
  // Set again at every offer: kept in place, so an offer does not reach
  // the heap for them.
  engine::InlineFunction<void(int32_t, int32_t)> OnSelectedCallback;
  engine::InlineFunction<void()> OnScrollFinishedCallback;
  int32_t itemId = 0;
  int32_t itemIndex = 0;
  bool isRecommended = false;
  engine::Sequence scrollSequence;

  bool IsScrolling() const { return isScrolling; }
  // noiseItems may be null.
  void Show(const Item& itemBuffInfo, int index, const std::vector<Item>* noiseItems);
  void Scroll();
  // The card's button: the callback once per Show.
  void OnSelect();
  void AfterSelected();
  void AfterSelectedMainCamera();
  // Selectable again once no card of the choice panel is scrolling.
  void CheckEnabled();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void SpawnGetFx(bool mainCamera);
  float EntryHeight() const;
  void PaintIcon(engine::Image* image, engine::Sprite* sprite);
  engine::Ref<engine::Sprite> iconSprite_;
  std::string iconAddress_;  // kept for PaintIcon
};

class UIAbilitySelector : public UIBase {
  ENGINE_CLASS(UIAbilitySelector, UIBase)

  using Item = std::shared_ptr<ItemBuffData>;
  static constexpr const char* kTemplateAddress = "Assets/Prefabs/GamePlay/AbilitySelector.prefab";
  static constexpr float kFade = 0.3f;

  // The loaded panel; null before loading and once it is gone.
  static UIAbilitySelector* Instance() { return GetInstance(_instance.get()); }
  static void SetInstance(UIAbilitySelector* panel) { _instance = panel; }

  // The cards in screen order: card i shows offer i.
  std::vector<engine::Ref<UIAbilityItem>> items;
  // Fades and blocks input for the whole panel.
  engine::Ref<engine::CanvasGroup> canvasGroup;
  // The panel's canvas (drawn over the screen with the rest of the HUD).
  engine::Ref<engine::Canvas> canvas;
  // Tutorial mask, shown at player level 1 only.
  engine::Ref<engine::GameObject> mask;
  // Receives the chosen ability id; set before each offer (kept in place).
  static inline engine::InlineFunction<void(int32_t)> OnSelectedCallback;
  std::vector<Item> itemInfos;
  bool isDone = false;
  float startTime = 0;

  // Loads the template, makes a copy in the scene, takes it as Instance and
  // hides it. A template that does not load or has no UIAbilitySelector is
  // logged and leaves no panel.
  static engine::Routine Load();
  // level is not used. Offers and decoy lists shorter than the cards leave
  // the extra cards hidden.
  void Show(int level, const std::vector<Item>& itemBuffInfos, const std::vector<std::vector<Item>>& noiseItemGroups);
  void OnItemSelected(int32_t itemId, int32_t itemIndex);
  // Shown and waiting for a card.
  bool IsOpen() const;

 private:
  static inline engine::Ref<UIAbilitySelector> _instance;
  std::shared_ptr<engine::AssetRequest> template_;
  engine::Tween fade_;
};

// "{id}_{name}" of an ability; empty for none.
std::string AbilityLabel(ItemBuffData* item);

}  // namespace game
