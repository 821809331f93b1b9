/*
 * Runs the boss ability offer from the panel's load to the player's answer, and serves the
 * evolution, owned-abilities and level-up panels beside it. The mini-boss and final variants reuse
 * one panel, so each opening sets header, effects, card and next button afresh and replaces the
 * button's listener. Show stores the offer, the animation clip's event hands it to the card, and
 * the card's choice returns through OnItemSelected. isFinalBoss tells the clip event which variant
 * is open, and isDone marks the offer as answered. Opening the boss panel pauses the level
 * timeline, and taking the mini-boss ability resumes it.
 */
#include "ui/ui_boss_ability.h"

#include "core/game_res.h"
#include "core/my_utils.h"
#include "core/save_data.h"
#include "core/sound_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/number_text.h"
#include "run/game_manager.h"
#include "run/game_utility_manager.h"
#include "run/item_manager.h"
#include "run/level_manager.h"
#include "ui/ui_manager.h"
#include "ui/ui_panel_loading.h"

namespace game {

ENGINE_DEFINE_CLASS(UIBossAbility, "UIBossAbility") {
  c.Field("item", &UIBossAbility::item);
  c.Field("canvas", &UIBossAbility::canvas);
  c.Field("nextButton", &UIBossAbility::nextButton);
  c.Field("animator", &UIBossAbility::animator);
  c.Field("headerImage", &UIBossAbility::headerImage);
  c.Field("headerLabel", &UIBossAbility::headerLabel);
  c.Field("abilityDescLabel", &UIBossAbility::abilityDescLabel);
  c.Field("miniBossFx", &UIBossAbility::miniBossFx);
  c.Field("finalBossFx", &UIBossAbility::finalBossFx);
  c.Field("evolveFx", &UIBossAbility::evolveFx);
  c.Field("miniBossHeaderSprite", &UIBossAbility::miniBossHeaderSprite);
  c.Field("finalBossHeaderSprite", &UIBossAbility::finalBossHeaderSprite);
  c.Field("finalBossAbilities", &UIBossAbility::finalBossAbilities);
  c.Field("titleChangeColorImages", &UIBossAbility::titleChangeColorImages);
  c.Field("miniBossColor", &UIBossAbility::miniBossColor);
  c.Field("finalBossColor", &UIBossAbility::finalBossColor);
  c.Field("maxHpText", &UIBossAbility::maxHpText);
  c.Field("atkDmgText", &UIBossAbility::atkDmgText);
  c.Field("evolveDelay", &UIBossAbility::evolveDelay);
}

ENGINE_DEFINE_CLASS(UIEvolution, "UIEvolution") { c.Field("nextButton", &UIEvolution::nextButton); }

ENGINE_DEFINE_CLASS(UIExistAbility, "UIExistAbility") { c.Field("items", &UIExistAbility::items); }

ENGINE_DEFINE_CLASS(UILevelUp, "UILevelUp") { c.Field("animator", &UILevelUp::animator); }

namespace {

// An empty reference is skipped, so a prefab may leave out an effect object.
void Activate(engine::Ref<engine::GameObject>& ref, bool on) {
  if (engine::GameObject* go = ref.get()) go->SetActive(on);
}

void PlayEvolveSound() {
  if (SoundManager* sound = SoundManager::Instance()) sound->Play("absorb_evolve");
}

// Goes from the run to its player to the player's animator, and does nothing when one of them is
// missing, as when a delayed call fires after the run has ended.
void SetPlayerTrigger(const char* trigger) {
  GameManager* gm = GameManager::Instance();
  PlayerController* player = gm ? gm->Player.get() : nullptr;
  engine::Animator* anim = player ? player->gameObject().GetComponentInChildren<engine::Animator>(true) : nullptr;
  if (anim) anim->SetTrigger(trigger);
}

void PauseTimeline(bool pause) {
  if (GameSequence* timeline = LevelManager::Sequence()) pause ? timeline->Pause() : timeline->UnPause();
}

}  // namespace

// --- Boss ability ------------------------------------------------------------

engine::Routine UIBossAbility::Load() {
  // Both locals live in the coroutine frame, so LoadPanel can still fill them after the wait. When
  // no panel comes back, instance_ keeps its former value.
  UIBossAbility* panel = nullptr;
  std::shared_ptr<engine::AssetRequest> keep;
  co_await LoadPanel<UIBossAbility>(kTemplateAddress, panel, keep);
  if (!panel) co_return;
  instance_ = panel;
  // Holding the request in the panel keeps it alive for as long as the panel itself.
  panel->template_ = keep;
  panel->gameObject().SetActive(false);
}

// The object stays active for 0.5 s after the answer while its end animation plays, so isDone is
// needed to count that time as closed.
bool UIBossAbility::IsOpen() const { return gameObject().activeInHierarchy() && !isDone; }

// The label and description are localisation terms, not finished texts. An empty sprite name
// leaves the header image as it is, while the colour goes to each title graphic that is set.
void UIBossAbility::SetHeader(const std::string& sprite, std::string_view label, std::string_view desc,
                              engine::Color color) {
  if (engine::Image* img = headerImage.get(); img && !sprite.empty()) img->sprite = sprite;
  if (engine::Text* t = headerLabel.get()) t->text = LocalizeTerm(label);
  if (engine::Text* t = abilityDescLabel.get()) t->text = LocalizeTerm(desc);
  for (auto& ref : titleChangeColorImages)
    if (engine::Graphic* g = ref.get()) g->color = color;
}

void UIBossAbility::Show(const Item& info, const std::vector<Item>& noise) {
  // A trigger stays set until a transition uses it. One left over from the last close would end
  // the new animation as soon as it starts.
  if (engine::Animator* anim = animator.get()) anim->ResetTrigger("End");
  SetHeader(miniBossHeaderSprite, "MiniBossLabel", "MiniBossDesc", miniBossColor);
  Activate(evolveFx, true);
  Activate(miniBossFx, true);
  Activate(finalBossFx, false);
  Activate(finalBossAbilities, false);
  if (UIAbilityItem* card = item.get()) card->gameObject().SetActive(true);
  if (engine::Button* next = nextButton.get()) next->gameObject().SetActive(false);
  gameObject().SetActive(true);
  if (engine::Animator* anim = animator.get()) anim->Play("Show");
  // The last answer left this true. Unless it is cleared, OnItemSelected would ignore the new
  // choice and the timeline would stay paused.
  isDone = false;
  startTime = static_cast<float>(engine().time().realtimeSinceStartup);
  if (GameManager* gm = GameManager::Instance()) gm->StopSlowDownCoroutine();
  PauseTimeline(true);
  itemBuffInfo = info;
  noiseItemGroup = noise;
  // The callbacks below hold this reference instead of the raw pointer, so one that runs after the
  // panel is gone finds null and does nothing.
  engine::Ref<UIBossAbility> self(this);
  if (engine::Button* next = nextButton.get()) {
    // The panel is reused, so the listener of an earlier opening must go first. After a final
    // offer, for example, the press would otherwise also call OnFinalBossFinished.
    next->onClick.RemoveAllListeners();
    next->onClick.AddListener([self] {
      if (UIBossAbility* panel = self.get())
        if (UIAbilityItem* card = panel->item.get()) card->OnSelect();
    });
  }
  // Set before ShowItem starts the card, so the end of the reel finds it. Until then the next
  // button stays hidden and the ability cannot be taken unseen.
  if (UIAbilityItem* card = item.get())
    card->OnScrollFinishedCallback = [self] {
      if (UIBossAbility* panel = self.get())
        if (engine::Button* next = panel->nextButton.get()) next->gameObject().SetActive(true);
    };
  isFinalBoss = false;
  PlayEvolveSound();
  MyUtils::Invoke(evolveDelay, [] { SetPlayerTrigger("Swallow"); }, this);
}

void UIBossAbility::OnAnimationEvent(std::string_view functionName) {
  if (functionName == "ShowItem") ShowItem();
}

// Called by the clip. The final variant has no card to spin, so the next button shows at once and
// the method ends. The mini-boss variant starts the card after a short delay, and the button waits
// for the reel.
void UIBossAbility::ShowItem() {
  if (isFinalBoss) {
    if (engine::Button* next = nextButton.get()) next->gameObject().SetActive(true);
    return;
  }
  engine::Ref<UIBossAbility> self(this);
  MyUtils::Invoke(
      0.2f,
      [self] {
        // Checked again after the delay, since the panel or its card may have gone in the
        // meantime.
        UIBossAbility* panel = self.get();
        UIAbilityItem* card = panel ? panel->item.get() : nullptr;
        if (!card || !panel->itemBuffInfo) return;
        // The pointer is to the panel's own copy of the decoys, made in Show, so it stays valid
        // after the caller's vector is gone.
        card->Show(panel->itemBuffInfo, 0, &panel->noiseItemGroup);
        card->OnSelectedCallback = [self](int32_t id, int32_t index) {
          if (UIBossAbility* p = self.get()) p->OnItemSelected(id, index);
        };
      },
      this);
}

void UIBossAbility::OnItemSelected(int32_t itemId, int32_t /*itemIndex*/) {
  if (isDone) return;
  // Set before the callbacks below, so a second press, or a call made from inside one of them,
  // returns at the top and the ability is granted once.
  isDone = true;
  if (engine::Animator* anim = animator.get()) anim->SetTrigger("End");
  PauseTimeline(false);
  // Calling an empty std::function throws, so a panel opened without a receiver skips this.
  if (OnSelectedCallback) OnSelectedCallback(itemId);
  if (UIAbilityItem* card = item.get()) card->AfterSelectedMainCamera();
  engine::Ref<UIBossAbility> self(this);
  MyUtils::Invoke(
      0.5f,
      [self] {
        // Outside the panel check on purpose of order and reach: listeners get the event even when
        // the panel is gone, and before it is hidden.
        engine::Engine::Get().events().Broadcast(kEndEvent);
        if (UIBossAbility* panel = self.get()) panel->gameObject().SetActive(false);
      },
      this);
}

// Differs from Show in taking its figures from the run's character instead of an offered item. The
// card stays hidden, so OnItemSelected plays no part and the next button leads straight to
// OnFinalBossFinished.
void UIBossAbility::ShowFinalAbility() {
  if (engine::Animator* anim = animator.get()) anim->ResetTrigger("End");
  SetHeader(finalBossHeaderSprite, "FinalBossLabel", "FinalBossDesc", finalBossColor);
  RuntimeData* run = RuntimeData::Instance();
  CharacterData* character = run ? run->characterData.get() : nullptr;
  // Without a run or character the figures are blanked, so those of an earlier opening do not
  // linger.
  if (engine::Text* t = maxHpText.get()) t->text = character ? engine::FormatInt(character->maxHp()) : "";
  if (engine::Text* t = atkDmgText.get()) t->text = character ? engine::FormatInt(character->baseDmg()) : "";
  Activate(evolveFx, true);
  Activate(finalBossFx, true);
  Activate(finalBossAbilities, true);
  Activate(miniBossFx, false);
  if (UIAbilityItem* card = item.get()) card->gameObject().SetActive(false);
  if (engine::Button* next = nextButton.get()) next->gameObject().SetActive(false);
  gameObject().SetActive(true);
  if (engine::Animator* anim = animator.get()) anim->Play("Show");
  isDone = false;
  if (GameManager* gm = GameManager::Instance()) gm->StopSlowDownCoroutine();
  PauseTimeline(true);
  engine::Ref<UIBossAbility> self(this);
  if (engine::Button* next = nextButton.get()) {
    next->onClick.RemoveAllListeners();
    next->onClick.AddListener([self] {
      if (UIBossAbility* panel = self.get()) panel->OnFinalBossFinished();
    });
  }
  isFinalBoss = true;
  PlayEvolveSound();
  MyUtils::Invoke(evolveDelay, [] { GameUtilityManager::DoUtilityValue(GameUtilityType::PlayerEvolve); }, this);
}

// Unlike OnItemSelected, this hides the panel at once, leaves the timeline paused and sends no end
// event, because the level manager finishes the game from here.
void UIBossAbility::OnFinalBossFinished() {
  if (engine::Animator* anim = animator.get()) anim->SetTrigger("End");
  isDone = true;
  gameObject().SetActive(false);
  if (LevelManager* level = LevelManager::Instance()) level->OnGameFinished();
}

// --- Evolution ------------------------------------------------------------

void UIEvolution::Show() {
  if (UIEvolution* panel = Instance()) {
    panel->gameObject().SetActive(true);
    return;
  }
  Load();
}

void UIEvolution::Load() {
  // Further calls while the template loads are dropped, so two quick Shows still make one copy.
  if (loading_) return;
  engine::Engine& e = engine::Engine::Get();
  std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(kTemplateAddress);
  loading_ = true;
  // A routine of the game manager: it dies with the run.
  GameManager* gm = GameManager::Instance();
  if (!gm) {
    loading_ = false;
    engine::LogError("the evolution screen needs a run to open in");
    return;
  }
  // The request is passed as a parameter because a coroutine copies its parameters into its frame.
  // A capture would belong to the temporary lambda, which is destroyed while the routine still
  // waits.
  gm->StartCoroutine([](std::shared_ptr<engine::AssetRequest> req) -> engine::Routine {
    co_await req;
    // Cleared before the checks, so after a failed load the next Show can try again.
    loading_ = false;
    auto* prefab = dynamic_cast<engine::GameObject*>(req->asset());
    if (req->failed() || !prefab) {
      engine::LogError(std::string("the evolution screen does not load from \"") + kTemplateAddress + "\"");
      co_return;
    }
    engine::GameObject* copy = engine::Engine::Get().Instantiate(*prefab);
    UIEvolution* panel = copy->GetComponent<UIEvolution>();
    if (!panel) {
      engine::LogError(std::string("the evolution screen \"") + kTemplateAddress + "\" has no UIEvolution");
      // The copy is already in the scene and would stay there without an owner.
      engine::Engine::Get().Destroy(copy);
      co_return;
    }
    // Must be set before the closing Show, which would otherwise find no instance and start
    // another load.
    instance_ = panel;
    panel->template_ = req;
    engine::Ref<UIEvolution> self(panel);
    if (engine::Button* next = panel->nextButton.get())
      next->onClick.AddListener([self] {
        if (UIEvolution* p = self.get()) p->Hide();
      });
    Show();
  }(request));
}

// The panel is hidden first and the timeline resumes last, after the end event has been sent.
void UIEvolution::Hide() {
  gameObject().SetActive(false);
  engine().events().Broadcast(UIBossAbility::kEndEvent);
  PauseTimeline(false);
}

// --- Owned abilities and level-up ---------------------------------------------

void UIExistAbility::OnShow() {
  UIBase::OnShow();
  ItemManager* manager = ItemManager::Instance();
  GameRes* res = GameRes::Instance();
  // Stands in for the picks when there is no item manager. It is a named local because picks
  // refers to it for the rest of the method.
  const std::vector<int32_t> none;
  const std::vector<int32_t>& picks = manager ? manager->selectedItems : none;
  for (size_t i = 0; i < items.size(); ++i) {
    UIAbilityItem* card = items[i].get();
    if (!card) continue;
    // The table lists ability n at position n - 1.
    std::shared_ptr<ItemBuffData> row;
    // With picks {7, 3} and five cards, card 0 tries itemBuffs[6], card 1 tries itemBuffs[2], and
    // cards 2 to 4 get no row. The bounds check keeps ids below 1 or past the table's end from
    // indexing it.
    if (i < picks.size() && res && picks[i] >= 1 && static_cast<size_t>(picks[i]) <= res->itemBuffs.size())
      row = res->itemBuffs[static_cast<size_t>(picks[i]) - 1];
    // A table with a gap: the row of that id wherever it stands.
    if (i < picks.size() && res && (!row || row->id() != picks[i])) {
      // The wrong row is dropped before the search, so a pick that is not in the table hides its
      // card instead of showing another ability.
      row = nullptr;
      for (const auto& r : res->itemBuffs)
        if (r && r->id() == picks[i]) {
          row = r;
          break;
        }
    }
    card->gameObject().SetActive(row != nullptr);
    if (!row) continue;
    // Must come before Show, so the card appears without a reel; the decoy list is null for the
    // same reason.
    card->useScroll = false;
    card->Show(row, 0, nullptr);
  }
}

// Asks the HUD on each call and stores nothing, so it gives null while there is no HUD or the HUD
// has no such panel.
UILevelUp* UILevelUp::Instance() {
  UIManager* hud = UIManager::Instance();
  return hud ? hud->levelUpUI.get() : nullptr;
}

void UILevelUp::OnHide(engine::Sequence& hide) {
  if (engine::Animator* anim = animator.get()) anim->SetTrigger("End");
  // The panel is deactivated when this sequence completes, so the added interval keeps it visible
  // while the end animation plays.
  hide.AppendInterval(0.5f);
}

}  // namespace game
