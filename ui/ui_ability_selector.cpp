/*
 * Fills and spins the cards of an ability offer, accepts one choice and reports it. The panel's
 * Show pauses the run, gives each offered card its ability, decoys and a one-shot callback, and
 * then activates itself through UIBase::Show. Scroll locks a card's canvas group, and the card's
 * Update polls CheckEnabled, which unlocks it once no card of the panel has isScrolling set. A
 * click travels from OnSelect to OnItemSelected, where isDone admits one choice per Show. The
 * tweens run in unscaled time because the game is paused meanwhile.
 */
#include "ui/ui_ability_selector.h"

#include <algorithm>

#include "core/log_service.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "engine/pool.h"
#include "engine/renderer.h"
#include "run/core_game_level.h"
#include "run/game_manager.h"
#include "run/item_manager.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"
#include "ui/ui_panel_loading.h"

namespace game {

// Run-time state such as itemId, isScrolling and the two callbacks is not registered here; Show
// and Scroll set it up again.
ENGINE_DEFINE_CLASS(UIAbilityItem, "UIAbilityItem") {
  c.Field("rootTransform", &UIAbilityItem::rootTransform);
  c.Field("canvasGroup", &UIAbilityItem::canvasGroup);
  c.Field("bgImage", &UIAbilityItem::bgImage);
  c.Field("iconImage", &UIAbilityItem::iconImage);
  c.Field("nameText", &UIAbilityItem::nameText);
  c.Field("descText", &UIAbilityItem::descText);
  c.Field("qualityText", &UIAbilityItem::qualityText);
  c.Field("qualitySprites", &UIAbilityItem::qualitySprites);
  c.Field("qualityTexts", &UIAbilityItem::qualityTexts);
  c.Field("abilityGetFx", &UIAbilityItem::abilityGetFx);
  c.Field("recommend", &UIAbilityItem::recommend);
  c.Field("useScroll", &UIAbilityItem::useScroll);
  c.Field("itemList", &UIAbilityItem::itemList);
  c.Field("iconList", &UIAbilityItem::iconList);
  c.Field("scrollRoot", &UIAbilityItem::scrollRoot);
  c.Field("scrollSpeed", &UIAbilityItem::scrollSpeed);
  c.Field("iconFolder", &UIAbilityItem::iconFolder);
}

ENGINE_DEFINE_CLASS(UIAbilitySelector, "UIAbilitySelector") {
  c.Field("items", &UIAbilitySelector::items);
  c.Field("canvasGroup", &UIAbilitySelector::canvasGroup);
  c.Field("canvas", &UIAbilitySelector::canvas);
  c.Field("mask", &UIAbilitySelector::mask);
}

std::string AbilityLabel(ItemBuffData* item) {
  return item ? engine::FormatInt(item->id()) + "_" + item->GetName() : std::string();
}

namespace {

// AbilityLabel into out, whose storage is kept.
const std::string& AbilityLabelInto(std::string& out, ItemBuffData* item) {
  // Clearing first means a null item yields an empty text instead of the label of the previous
  // pick. An id of 12 with the name "Ice" gives "12_Ice".
  out.clear();
  if (item) out.append(engine::FormatInt(item->id())).append("_").append(item->GetName());
  return out;
}

// The texts of the pick's analytics event, kept across picks (main thread
// only, as the event itself), with room for a long run's list of picks.
std::string& PickText(size_t k) {
  // One slot for each text of the event, so k must stay in 0 to 4. The callers hold several of the
  // returned references at once, and two texts sharing a slot would overwrite each other.
  struct Texts {
    std::string texts[5];
    Texts() {
      for (std::string& t : texts) t.reserve(1024);
    }
  };
  static Texts kept;
  return kept.texts[k];
}

// Null for a negative index or one past the end, which lets callers leave a sprite or caption as
// it was when a quality has no entry.
template <class T>
const T* At(const std::vector<T>& list, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}


void SetAlpha(engine::Text* text, float a) {
  if (text) text->color.a = a;
}

// The upper bound b is excluded: Random(0, 2) gives 0 or 1.
int Random(int a, int b) { return engine::Engine::Get().random().Range(a, b); }

// Into `out`, whose storage is kept.
void AssignWithLineBreaks(std::string& out, const std::string& text) {
  out = text;
  // The pattern is the two characters backslash and n, as written in the data, and each pair
  // shrinks to one newline. Searching on from at + 1 continues right behind the newline just
  // inserted.
  for (size_t at = out.find("\\n"); at != std::string::npos; at = out.find("\\n", at + 1)) out.replace(at, 2, "\n");
}

}  // namespace

// --- Card -------------------------------------------------------------------

void UIAbilityItem::Awake() {
  HotfixBehaviour::Awake();
  // Room for the texts and sprite addresses Show writes, taken once here so
  // that showing a card allocates nothing.
  constexpr size_t kTextRoom = 256;
  for (engine::Text* t : {nameText.get(), descText.get(), qualityText.get()})
    if (t) t->text.reserve(kTextRoom);
  for (engine::Image* image : {bgImage.get(), iconImage.get()})
    if (image) image->sprite.reserve(kTextRoom);
  for (const std::vector<engine::Ref<engine::Image>>* list : {&itemList, &iconList})
    for (const engine::Ref<engine::Image>& entry : *list)
      if (engine::Image* image = entry.get()) image->sprite.reserve(kTextRoom);
  iconAddress_.reserve(kTextRoom);
  if (engine::Button* button = gameObject().GetComponent<engine::Button>()) {
    // The listener holds a Ref, so a click delivered after the card is gone finds null and does
    // nothing.
    engine::Ref<UIAbilityItem> self(this);
    button->onClick.AddListener([self] {
      if (UIAbilityItem* card = self.get()) card->OnSelect();
    });
  }
}

void UIAbilityItem::OnDestroy() {
  if (scrollSequence) scrollSequence.Kill();
}

// Gives 0 without a background. The reel then keeps its timing but does not move.
float UIAbilityItem::EntryHeight() const {
  engine::Image* bg = bgImage.get();
  engine::RectTransform* rect = bg ? bg->rectTransform() : nullptr;
  return rect ? rect->size().y : 0.f;
}

// Looks for the picture at iconFolder + name + ".asset", so a sprite named "ice" is sought at
// "Assets/Sprites/Abilities/ice.asset" with the default folder. Both branches set sprite and
// colour together, because a card is reused and would otherwise keep the tint or picture of its
// last offer. A null image or sprite changes nothing.
void UIAbilityItem::PaintIcon(engine::Image* image, engine::Sprite* sprite) {
  if (!image || !sprite) return;
  std::string& address = iconAddress_;
  address.assign(iconFolder).append(sprite->name()).append(".asset");
  if (!sprite->name().empty() && engine().content().Exists(address)) {
    image->sprite = address;
    image->color = engine::Color::white();
  } else {
    image->sprite.clear();
    image->color = sprite->color;
  }
}

// A null offer leaves the card as it was, including its last itemId. The texts and pictures are
// written before Scroll starts, since Scroll only moves the entries and hides the name and
// description.
void UIAbilityItem::Show(const Item& itemBuffInfo, int index, const std::vector<Item>* noiseItems) {
  if (!itemBuffInfo) return;
  ItemBuffData& item = *itemBuffInfo;
  itemId = item.id();
  itemIndex = index;
  isRecommended = item.recommend() > 0;
  const int32_t quality = item.quality();
  // Kept for SpawnGetFx, which puts this sprite on the effect when the card is chosen.
  iconSprite_ = item.icon();
  PaintIcon(iconImage.get(), item.icon());
  if (engine::Image* bg = bgImage.get())
    if (const std::string* s = At(qualitySprites, quality)) bg->sprite = *s;
  if (engine::Text* t = nameText.get()) t->text = item.GetName();
  if (engine::Text* t = descText.get()) AssignWithLineBreaks(t->text, item.GetDescription());
  if (engine::Text* t = qualityText.get())
    if (const std::string* s = At(qualityTexts, quality)) t->text = *s;
  // Hidden while the reel runs, so the badge does not give the result away; CheckEnabled restores
  // it from isRecommended.
  if (engine::GameObject* badge = recommend.get()) badge->SetActive(false);
  if (noiseItems) {
    for (size_t k = 0; k < noiseItems->size(); ++k) {
      const Item& decoy = (*noiseItems)[k];
      if (!decoy) continue;
      // Decoy k goes to entry k + 1 because entry 0 belongs to the offered ability. With three
      // entries, decoys 0 and 1 fill entries 1 and 2 and further decoys are dropped.
      if (k + 1 < itemList.size())
        if (engine::Image* entry = itemList[k + 1].get())
          if (const std::string* s = At(qualitySprites, decoy->quality())) entry->sprite = *s;
      if (k + 1 < iconList.size()) PaintIcon(iconList[k + 1].get(), decoy->icon());
    }
  }
  if (useScroll) Scroll();
}

// Starts the reel from a clean layout. With scrollSpeed 8, card 0 and o = 1, the root falls five
// entries in 0.625 s, overshoots for 0.0625 s and settles for 0.3125 s, so the texts begin to fade
// in at 1.0 s and the sequence ends at 1.8 s.
void UIAbilityItem::Scroll() {
  engine::RectTransform* root = scrollRoot.get();
  if (engine::CanvasGroup* group = canvasGroup.get()) {
    group->interactable = false;
    group->blocksRaycasts = false;
  }
  isScrolling = true;
  const float h = EntryHeight();
  // The previous spin left entries shifted by whole spans, so each one returns to its own slot
  // before the root is reset.
  for (size_t i = 0; i < itemList.size(); ++i)
    if (engine::Image* entry = itemList[i].get())
      if (engine::RectTransform* r = entry->rectTransform()) r->anchoredPosition = {0, h * static_cast<float>(i)};
  SetAlpha(nameText.get(), 0);
  SetAlpha(descText.get(), 0);
  const int o = Random(0, 2);
  // A spin still running would move the same root as the new one.
  if (scrollSequence) scrollSequence.Kill();
  // Without a root, or with a speed of zero or less, there is nothing to animate and the durations
  // below could not be computed. The card goes straight to its finished look, and clearing
  // isScrolling keeps it from blocking the other cards in CheckEnabled.
  if (!root || !(scrollSpeed > 0)) {
    isScrolling = false;
    SetAlpha(nameText.get(), 1);
    SetAlpha(descText.get(), 1);
    return;
  }
  root->anchoredPosition = {0, -h * static_cast<float>(o)};
  // An index above 2 uses the last stop count. The counts are multiples of 3, which is what brings
  // entry 0 back to the middle of a three-entry reel.
  const int s = kStops[std::clamp(itemIndex, 0, 2)];
  const float d = 0.5f / scrollSpeed;
  engine::Ref<engine::RectTransform> rootRef(root);
  auto getY = [rootRef] { return rootRef ? rootRef->anchoredPosition.y : 0.f; };
  auto setY = [rootRef](float y) {
    if (rootRef) rootRef->anchoredPosition.y = y;
  };
  // The sequence never outlives this card (OnDestroy kills it, its link ends
  // it with the card's object), so the callbacks it fires hold the card by
  // plain pointer: small enough for std::function to keep in place, and the
  // copies the sequence makes of them each frame never reach the heap.
  engine::Ref<UIAbilityItem> self(this);
  scrollSequence = engine::tweens::NewSequence();
  // The moves are relative and add up to -h·s whatever o was: the start at -h·o plus h·(o - s),
  // with the half entry down and up cancelling out. isScrolling clears at the lowest point, before
  // the settling move.
  scrollSequence
      .Append(engine::tweens::To(getY, setY, h * static_cast<float>(o - s), static_cast<float>(s - o) / scrollSpeed)
                  .SetRelative()
                  .SetEase(engine::Ease::Linear))
      .Append(engine::tweens::To(getY, setY, -0.5f * h, d).SetRelative().SetEase(engine::Ease::OutQuad))
      .AppendCallback([this] { isScrolling = false; })
      .Append(engine::tweens::To(getY, setY, 0.5f * h, 5 * d).SetRelative().SetEase(engine::Ease::OutQuad));
  // Read before the closing interval is appended, so the fade starts when the reel has settled and
  // runs alongside that interval instead of after it.
  const float fadeAt = scrollSequence.Duration();
  auto fade = [self](float a) {
    if (UIAbilityItem* card = self.get()) {
      SetAlpha(card->nameText.get(), a);
      SetAlpha(card->descText.get(), a);
    }
  };
  scrollSequence.AppendInterval(0.8f).Insert(fadeAt, engine::tweens::Float(0, 1, 4 * d, fade));
  scrollSequence.SetUpdate(true).SetLink(gameObject());
  // Wraps entries after each step of the root. With three entries of height 100 the span is 300:
  // an entry at 0 with the root at -110 lies below -100 and moves up to 300. The loop allows for a
  // long frame that skips several spans, and the span > 0 test stops it from running forever when
  // the height is 0.
  scrollSequence.OnUpdate([this, h] {
    engine::RectTransform* r = scrollRoot.get();
    if (!r) return;
    const float span = h * static_cast<float>(itemList.size());
    for (auto& ref : itemList)
      if (engine::Image* entry = ref.get())
        if (engine::RectTransform* er = entry->rectTransform())
          while (er->anchoredPosition.y + r->anchoredPosition.y < -h && span > 0) er->anchoredPosition.y += span;
  });
  // Runs after the closing interval, so later than the moment isScrolling clears.
  scrollSequence.OnComplete([self] {
    UIAbilityItem* card = self.get();
    if (card && card->OnScrollFinishedCallback) card->OnScrollFinishedCallback();
  });
}

// The callback is moved out and cleared before it is called. A second click finds nothing to call,
// and a callback assigned during the call is not wiped afterwards.
void UIAbilityItem::OnSelect() {
  if (!OnSelectedCallback) return;
  auto callback = std::move(OnSelectedCallback);
  OnSelectedCallback = nullptr;
  callback(itemId, itemIndex);
}

// The two public variants differ only in how the card's position is converted for the effect. The
// sprite is replaced on the first SpriteRenderer found in the spawned object, if there is one.
void UIAbilityItem::SpawnGetFx(bool mainCamera) {
  engine::GameObject* fx = abilityGetFx.get();
  if (!fx) return;
  engine::Pool* misc = engine().pools().Find("Misc");
  if (!misc) {
    engine::LogError("the ability effect has no pool \"Misc\" to come from");
    return;
  }
  const engine::Vector3 at = mainCamera ? MyUtils::GetPositionUIMainCamera(transform().position())
                                        : MyUtils::GetPositionUI(transform().position());
  engine::GameObject* spawned = misc->Spawn(*fx, at, engine::Quaternion::identity());
  if (!spawned) return;
  if (auto* sr = spawned->GetComponentInChildren<engine::SpriteRenderer>()) sr->sprite = iconSprite_;
}

void UIAbilityItem::AfterSelected() { SpawnGetFx(false); }
void UIAbilityItem::AfterSelectedMainCamera() { SpawnGetFx(true); }

// The locked canvas group doubles as the flag that there is something to wait for; once
// CheckEnabled unlocks it, the polling ends.
void UIAbilityItem::Update() {
  engine::CanvasGroup* group = canvasGroup.get();
  if (group && !group->interactable) CheckEnabled();
}

// One card still spinning holds back the rest, so the cards of an offer unlock together even
// though card 0 stops long before card 2.
void UIAbilityItem::CheckEnabled() {
  if (UIAbilitySelector* panel = UIAbilitySelector::Instance())
    for (auto& ref : panel->items)
      if (UIAbilityItem* card = ref.get(); card && card->IsScrolling()) return;
  if (engine::CanvasGroup* group = canvasGroup.get()) {
    group->interactable = true;
    group->blocksRaycasts = true;
  }
  if (engine::GameObject* badge = recommend.get()) badge->SetActive(isRecommended);
}

// --- Panel ------------------------------------------------------------------

engine::Routine UIAbilitySelector::Load() {
  UIAbilitySelector* panel = nullptr;
  std::shared_ptr<engine::AssetRequest> keep;
  co_await LoadPanel<UIAbilitySelector>(kTemplateAddress, panel, keep);
  if (!panel) co_return;
  _instance = panel;
  // The panel keeps the template's request, which would otherwise be released when this routine
  // ends.
  panel->template_ = keep;
  panel->gameObject().SetActive(false);
}

// False from the moment a card is chosen, although the object stays active during the fade-out.
bool UIAbilitySelector::IsOpen() const { return gameObject().activeInHierarchy() && !isDone; }

// Opens the panel for a new offer and may be called while the last one is still fading out. The
// cards are filled before UIBase::Show makes the panel visible.
void UIAbilitySelector::Show(int /*level*/, const std::vector<Item>& itemBuffInfos,
                             const std::vector<std::vector<Item>>& noiseItemGroups) {
  if (engine::GameObject* m = mask.get()) {
    CoreGameLevel* level = CoreGameLevel::Instance();
    m->SetActive(level && level->PlayerLevel() < 2);
  }
  itemInfos = itemBuffInfos;
  isDone = false;
  startTime = static_cast<float>(engine().time().realtimeSinceStartup);
  if (GameManager* gm = GameManager::Instance()) {
    gm->StopSlowDownCoroutine();
    gm->Pause();
  }
  if (GameSequence* timeline = LevelManager::Sequence()) timeline->Pause();
  if (engine::CanvasGroup* group = canvasGroup.get()) {
    group->interactable = false;
    group->blocksRaycasts = false;
    group->alpha = 0;
    engine::Ref<engine::CanvasGroup> ref(group);
    // A fade-out left running would pull alpha back to 0 and then hide the newly opened panel.
    if (fade_) fade_.Kill();
    fade_ = engine::tweens::To([ref] { return ref ? ref->alpha : 1.f; },
                               [ref](float a) {
                                 if (ref) ref->alpha = a;
                               },
                               1.f, kFade)
                .SetUpdate(true)
                .SetLink(gameObject())
                .OnComplete([ref] {
                  if (!ref) return;
                  ref->interactable = true;
                  ref->blocksRaycasts = true;
                });
  }
  engine::Ref<UIAbilitySelector> self(this);
  for (size_t i = 0; i < items.size(); ++i) {
    UIAbilityItem* card = items[i].get();
    if (!card) continue;
    // An offer that is missing or null hides its card, so a list of two offers leaves the third
    // card inactive.
    const bool offered = i < itemBuffInfos.size() && itemBuffInfos[i];
    card->gameObject().SetActive(offered);
    if (!offered) continue;
    card->Show(itemBuffInfos[i], static_cast<int>(i), i < noiseItemGroups.size() ? &noiseItemGroups[i] : nullptr);
    card->OnSelectedCallback = [self](int32_t id, int32_t index) {
      if (UIAbilitySelector* panel = self.get()) panel->OnItemSelected(id, index);
    };
  }
  UIBase::Show();
}

void UIAbilitySelector::OnItemSelected(int32_t itemId, int32_t itemIndex) {
  if (isDone) return;
  // Set before anything else runs: each card has its own one-shot callback, so a click on a second
  // card still arrives here and has to be turned away.
  isDone = true;
  if (GameManager* gm = GameManager::Instance()) gm->UnPause();
  if (GameSequence* timeline = LevelManager::Sequence()) timeline->UnPause();
  if (engine::CanvasGroup* group = canvasGroup.get()) {
    group->interactable = false;
    group->blocksRaycasts = false;
    engine::Ref<engine::CanvasGroup> ref(group);
    engine::Ref<UIAbilitySelector> self(this);
    // Choosing during the fade-in must stop it, or its completion would make the panel
    // interactable again.
    if (fade_) fade_.Kill();
    fade_ = engine::tweens::To([ref] { return ref ? ref->alpha : 0.f; },
                               [ref](float a) {
                                 if (ref) ref->alpha = a;
                               },
                               0.f, kFade)
                .SetUpdate(true)
                .SetLink(gameObject())
                .OnComplete([self] {
                  if (UIAbilitySelector* panel = self.get()) panel->Hide();
                });
  } else {
    Hide();
  }
  if (OnSelectedCallback) OnSelectedCallback(itemId);
  // The fade has only just begun, so the card is still in place and its position can serve the
  // effect.
  if (const auto* card = At(items, itemIndex); card && card->get()) (*card)->AfterSelected();

  // Looked up in the offers kept by Show; an id that matches none leaves chosen null and the
  // "select" text empty.
  Item chosen;
  for (const Item& info : itemInfos)
    if (info && info->id() == itemId) chosen = info;
  // Labels 0 to 2 use text slots 1 to 3, leaving slot 0 for the choice and 4 for the list. A
  // missing offer gives an empty label.
  auto label = [&](size_t k) -> const std::string& {
    return AbilityLabelInto(PickText(k + 1), k < itemInfos.size() ? itemInfos[k].get() : nullptr);
  };
  RuntimeData* run = RuntimeData::Instance();
  WaveManager* waves = WaveManager::Instance();
  CoreGameLevel* level = CoreGameLevel::Instance();
  ItemManager* manager = ItemManager::Instance();
  // Read after OnSelectedCallback has run, so the list reflects whatever that callback did with
  // the choice. Without a manager the slot is cleared, as it may still hold the text of an earlier
  // pick.
  std::string& abilityList = PickText(4);
  if (manager)
    manager->GetSelectedItemStr(1, abilityList);
  else
    abilityList.clear();
  LogService::New("game_battle_ability")
      .Add("mapchapter", run ? run->currChapterId() : 1)
      .Add("mapid", waves ? waves->WaveCounter : 0)
      .Add("player_runlevel", level ? level->PlayerLevel() : 1)
      .Add("select", AbilityLabelInto(PickText(0), chosen.get()))
      .Add("ability1", label(0))
      .Add("ability2", label(1))
      .Add("ability3", label(2))
      .Add("abilitylist", abilityList)
      .Log();
}

}  // namespace game
