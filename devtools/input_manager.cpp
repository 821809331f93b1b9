/*
 * Runs the in-run developer console: a command field opened with "/", single-key shortcuts and a
 * help label. A submitted line is only stored by the field's listener; LateUpdate later picks it
 * up, closes the field, resumes the game and passes the command to ExecuteCmd. Shortcuts and
 * commands share helpers such as KillAllEnemies and SetInvisible. Key queries go through
 * IsInputMasked, so typing a command does not trigger shortcuts.
 */
#include "devtools/input_manager.h"

#include <algorithm>

#include "combat/absorb_behaviour.h"
#include "combat/health.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "core/app_manager.h"
#include "core/game_res.h"
#include "core/my_utils.h"
#include "devtools/buff_command.h"
#include "enemies/enemy_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/number_text.h"
#include "engine/pool.h"
#include "run/enemy_spawner.h"
#include "run/game_manager.h"
#include "run/item_manager.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"
#include "stats/buff_controller.h"
#include "stats/stat_modifier.h"
#include "ui/ui_manager.h"

namespace game {

ENGINE_DEFINE_CLASS(InputManager, "InputManager") { c.Field("helpText", &InputManager::helpText); }

engine::InputField* InputManager::CmdInput() {
  UIManager* hud = UIManager::Instance();
  return hud ? hud->cmdInput.get() : nullptr;
}

PlayerController* InputManager::Player() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->Player.get() : nullptr;
}

// Outside develop mode the keys are masked for good. Otherwise they are masked while the command
// field, or another text field of the UI, has the focus.
bool InputManager::IsInputMasked() {
  if (!AppManager::DevelopMode()) return true;
  engine::InputField* field = CmdInput();
  return (field && field->gameObject().activeInHierarchy() && field->isFocused()) || TextFieldHasFocus();
}

// --- Per frame ---

void InputManager::Start() {
  HookField();
  UpdateHelp();
}

// Called every frame because the HUD and its field can appear or change after Start. An unchanged
// field returns early, and the listener leaves the old field before it joins the new one, so a
// line is not stored through two fields.
void InputManager::HookField() {
  engine::InputField* field = CmdInput();
  if (!field || field == hooked_.get()) return;
  if (engine::InputField* old = hooked_.get()) old->onSubmit.RemoveListener(submitListener_);
  // The listener holds a Ref and tests it, so it does nothing once the console is gone.
  engine::Ref<InputManager> self(this);
  submitListener_ = field->onSubmit.AddListener([self](const std::string& text) {
    // The added line break is what SubmittedCommand expects: "k" becomes "k\n", which meets its
    // two-character minimum, while an empty entry becomes "\n" and yields the empty command.
    if (InputManager* console = self.get()) console->submitted_ = text + "\n";
  });
  hooked_ = field;
}

void InputManager::OnDestroy() {
  if (engine::InputField* field = hooked_.get()) field->onSubmit.RemoveListener(submitListener_);
  hooked_ = nullptr;
}

void InputManager::LateUpdate() {
  if (AppManager::DevelopMode() && GameManager::IsGameStarted()) {
    HookField();
    CheckCmdInput();
    HotKeys();
  }
  // Stands outside the condition so that the label is also hidden once the run is over.
  UpdateHelp();
}

void InputManager::CheckCmdInput() {
  engine::InputField* field = CmdInput();
  if (!field) return;
  engine::GameObject& go = field->gameObject();
  if (go.activeInHierarchy() && submitted_) {
    const std::string cmd = SubmittedCommand(*submitted_);
    // Cleared before the command runs, so one submission is executed once. The field is closed and
    // the game resumed first, so a command acts on the running game and may pause it or change the
    // UI itself.
    submitted_.reset();
    field->SetText("");
    field->DeactivateInputField();
    go.SetActive(false);
    if (GameManager* gm = GameManager::Instance()) gm->UnPause();
    ExecuteCmd(cmd);
  } else if (!go.activeInHierarchy()) {
    // Drops a line that arrived while the field was hidden, which would otherwise run as soon as
    // the field is opened again.
    submitted_.reset();
    if (!GetKeyDown("/")) return;
    if (GameManager* gm = GameManager::Instance()) gm->Pause();
    go.SetActive(true);
    field->SetText("");
    field->ActivateInputField();
  }
}

void InputManager::HotKeys() {
  engine::Engine& e = engine();
  PlayerController* player = Player();
  if (GetKeyDown("escape")) ReloadScene();
  if (GetKeyDown("a")) {
    // Toggles absorbing on the front entry of the wave's list only; an empty list, a dead
    // reference or an owner that is no EnemyController does nothing.
    EnemySpawner* spawner = EnemySpawner::Instance();
    if (spawner && !spawner->CurrWaveAliveList().empty())
      if (Health* first = spawner->CurrWaveAliveList().front().get())
        if (auto* enemy = dynamic_cast<EnemyController*>(first->OwnerEntity()))
          enemy->isAbsorbing(!enemy->isAbsorbing());
  }
  if (GetKeyDown("s") && player)
    if (PlayerAttack* attack = player->playerAttack.get())
      attack->isNormalBulletEnabled = !attack->isNormalBulletEnabled;
  if (GetKeyDown("p"))
    if (GameSequence* timeline = LevelManager::Sequence()) {
      if (timeline->isPaused())
        timeline->UnPause();
      else
        timeline->Pause();
    }
  if (GetKeyDown("k")) KillAllEnemies();
  if (GetKeyDown("d") && player)
    if (engine::GameObject* clone = player->playerClone.get())
      e.Instantiate(*clone, engine::Vector3{0, 0, 0}, engine::Quaternion::identity());
  if (GetKeyDown("i")) SetInvisible();
  // Doubling and halving undo each other: from 1, two presses of "up" give 4 and one "down" gives
  // 2. A scale of 0 stays 0 either way.
  if (GetKeyDown("up")) e.time().timeScale *= 2;
  if (GetKeyDown("down")) e.time().timeScale /= 2;
  for (int i = 0; i < 6; ++i) {
    // Key "1" stands for index 0 and key "6" for index 5; a slot that is missing or empty is
    // skipped.
    if (!GetKeyDown(engine::FormatInt(i + 1))) continue;
    GameRes* res = GameRes::Instance();
    if (!res || res->PickUps.size() <= static_cast<size_t>(i) || !res->PickUps[static_cast<size_t>(i)]) continue;
    engine::GameObject* prefab = res->PickUps[static_cast<size_t>(i)]->prefab();
    engine::Pool* misc = e.pools().Find("Misc");
    if (!prefab || !misc) continue;
    // x is drawn between 0.1 and 0.9 so that the pick-up does not appear at the very side of the
    // view.
    const float x = e.random().Range(0.1f, 0.9f);
    misc->Spawn(*prefab, MyUtils::MaxViewportToWorldPoint({x, 1, 1}, 0), engine::Quaternion::identity());
  }
}

// --- Commands ---

StatVariable* InputManager::PlayerStat(std::string_view name) {
  // Maps the typed aliases to the key used in allStatVariables. An unknown alias leaves null and
  // ends in the same error as a missing player or stat.
  const char* stat = IsCommand(name, {"hp", "curhp"})            ? "curHp"
                     : IsCommand(name, {"maxhp"})                ? "maxHp"
                     : IsCommand(name, {"dmg", "basedmg", "atk"}) ? "baseDmg"
                                                                  : nullptr;
  PlayerController* player = Player();
  StatVariable* found = nullptr;
  if (stat && player && player->buffController) found = player->buffController->allStatVariables.Find(stat);
  if (!found) engine::LogError("invalid stat");
  return found;
}

// The first token picks the branch and the rest are its arguments. An empty command is one empty
// token, matches no name and does nothing.
void InputManager::ExecuteCmd(const std::string& cmd) {
  const std::vector<std::string> t = SplitCommandLine(cmd);
  if (t.empty()) return;
  const std::string& name = t[0];
  PlayerController* player = Player();
  if (IsCommand(name, {"buff", "b"})) {
    if (player && player->buffController)
      ExecuteBuffCmd(*player->buffController, std::vector<std::string>(t.begin() + 1, t.end()));
  } else if (IsCommand(name, {"add", "a"})) {
    if (t.size() < 2) return;
    StatVariable* stat = PlayerStat(t[1]);
    // The stat is looked up before the amount is judged, so a wrong stat name is logged even when
    // the number is missing.
    std::optional<int32_t> amount = IntArgument(t, 2);
    if (stat && amount)
      stat->AddModifier(MakeStatModifier(static_cast<float>(*amount), StatModType::PercentAdd, 0, nullptr));
  } else if (IsCommand(name, {"set", "s"})) {
    if (t.size() < 2) return;
    StatVariable* stat = PlayerStat(t[1]);
    std::optional<int32_t> value = IntArgument(t, 2);
    if (!stat || !value) return;
    // Modifiers go first so that none of them is applied on top of the new base value.
    stat->RemoveAllModifiers();
    stat->SetBaseValue(VarValue(*value));
  } else if (IsCommand(name, {"showall", "sa"})) {
    // The ids are appended to what is already selected, so a second use adds them all again.
    const std::vector<int32_t> ids = DrawableAbilityIds();
    if (ItemManager* items = ItemManager::Instance())
      items->selectedItems.insert(items->selectedItems.end(), ids.begin(), ids.end());
  } else if (IsCommand(name, {"jump", "j"})) {
    // A missing argument counts as 0, but a malformed one gives no value and the command stops.
    std::optional<int32_t> wave = t.size() > 1 ? IntArgument(t, 1) : std::optional<int32_t>(0);
    WaveManager* waves = WaveManager::Instance();
    if (!wave || !waves) return;
    // The counter is set one below the typed number: "jump 5" stores 4. With enemies alive they
    // are killed; only when the list is empty, or there is no level, is CheckEnemyWave called from
    // here.
    waves->WaveCounter = *wave - 1;
    LevelManager* level = LevelManager::Instance();
    if (level && !level->AllHealthList().empty())
      KillAllEnemies();
    else
      waves->CheckEnemyWave();
  } else if (IsCommand(name, {"invisible", "i"})) {
    SetInvisible();
  } else if (IsCommand(name, {"kill", "k"})) {
    KillAllEnemies();
  } else if (IsCommand(name, {"ui", "u"})) {
    UIManager* hud = UIManager::Instance();
    engine::CanvasGroup* root = hud ? hud->playUIRoot.get() : nullptr;
    if (!root) return;
    // The current alpha decides the direction, so the toggle stays right even if something else
    // hid or showed the UI.
    if (root->alpha < engine::mathf::Epsilon)
      hud->ShowPlayUi(0);
    else
      hud->HidePlayUi(0);
  } else if (IsCommand(name, {"mask", "m"})) {
    AbsorbBehaviour* absorb = player ? player->absorbBehaviour : nullptr;
    engine::Animator* animator = absorb ? absorb->absorbAnimator.get() : nullptr;
    engine::Transform* parent = animator ? animator->transform().parent() : nullptr;
    // Flips the parent's own flag, not its state in the hierarchy, so the toggle works under an
    // inactive ancestor too.
    if (parent) parent->gameObject().SetActive(!parent->gameObject().activeSelf());
  } else if (IsCommand(name, {"weapon", "w"})) {
    std::optional<int32_t> index = IntArgument(t, 1);
    GameRes* res = GameRes::Instance();
    PlayerAttack* attack = player ? player->playerAttack.get() : nullptr;
    // The index is checked against both ends before anything changes, so a bad number keeps the
    // present weapon.
    if (!index || !res || !attack || *index < 0 || static_cast<size_t>(*index) >= res->weaponConfigs.size()) return;
    attack->normalConfig = res->weaponConfigs[static_cast<size_t>(*index)];
    attack->SetupNormalWeapon();
  } else if (IsCommand(name, {"damage", "d"})) {
    Health* health = player ? player->GetHealth() : nullptr;
    if (!health) return;
    std::optional<int32_t> amount =
        t.size() > 1 ? IntArgument(t, 1) : std::optional<int32_t>(std::max(0, health->CurrHp() - 40));
    if (amount) health->Hurt(*amount, &gameObject(), nullptr);
  }
}

void InputManager::KillAllEnemies() {
  // The timeline is cleared before the kills, and even when there is no level.
  if (GameSequence* timeline = LevelManager::Sequence()) timeline->Clear();
  LevelManager* level = LevelManager::Instance();
  if (!level) return;
  // Works on a copy, so a death that changes the level's list cannot upset the loop. An entry
  // whose Health is already gone reads as null and is skipped.
  const LevelManager::HealthList alive = level->AllHealthList();
  for (const engine::Ref<Health>& entry : alive)
    if (Health* health = entry.get()) health->Die(nullptr, nullptr);
}

void InputManager::SetInvisible() {
  PlayerController* player = Player();
  // Switches the player's collider off, and the next call switches it on again.
  if (engine::CircleCollider2D* col = player ? player->playerCol.get() : nullptr) col->SetEnabled(!col->enabled());
}

void InputManager::ReloadScene() { MyUtils::ReloadScene(); }

void InputManager::Pause() {
  if (GameManager* gm = GameManager::Instance()) gm->Pause();
}

// --- Help ---

std::vector<int32_t> InputManager::DrawableAbilityIds() {
  std::vector<int32_t> ids;
  GameRes* res = GameRes::Instance();
  if (!res) return ids;
  // Keeps rows with a positive spawn weight, the same test HelpText uses, so the printed total is
  // the number of ids showall adds.
  for (const auto& row : res->itemBuffs)
    if (row && row->spawnWeight() > 0) ids.push_back(row->id());
  return ids;
}

// The command section is fixed text, separate from the branches of ExecuteCmd, so a renamed
// command has to be changed in both places. The ability list is read from GameRes on each call;
// without it the total is 0.
std::string InputManager::HelpText() {
  std::string s;
  s += "全部命令格式:\n";
  s += "----给Player添加ItemBuff----\n";
  s += "    buff(b) [ItemBuffId]\n\n";
  s += "----给Player加属性----\n";
  s += "    add(a) [hp/maxhp/dmg] [百分比数值]\n\n";
  s += "----给Player设置属性----\n";
  s += "    set(s) [hp/maxhp/dmg] [数值]\n\n";
  s += "----展示全部三选一图标样式 (在暂停页面)----\n";
  s += "    showall(sa)\n\n";
  s += "----跳到特定波次----\n";
  s += "    jump(j) [波次序号]\n\n";
  s += "----切换Player无敌状态----\n";
  s += "    invisible(i)\n\n";
  s += "----杀死所有怪物----\n";
  s += "    kill(k)\n\n";
  s += "----切换UI隐藏/显示状态 (隐藏时, 暂停键仍然有效, 只是看不见)----\n";
  s += "    ui(u)\n\n";
  s += "\n";
  s += "全部ItemBuff列表:\n";
  int32_t total = 0;
  if (GameRes* res = GameRes::Instance())
    for (const auto& row : res->itemBuffs) {
      if (!row || row->spawnWeight() <= 0) continue;
      s += "    id[" + engine::FormatInt(row->id()) + "] name[" + row->GetName() + "]\n";
      ++total;
    }
  s += "    total[" + engine::FormatInt(total) + "]\n";
  return s;
}

void InputManager::UpdateHelp() {
  engine::Text* help = helpText.get();
  if (!help) return;
  engine::InputField* field = CmdInput();
  const bool show = GameManager::IsGameStarted() && field && field->gameObject().activeInHierarchy();
  // SetActive is called only when the state changes, not every frame.
  if (help->gameObject().activeSelf() != show) help->gameObject().SetActive(show);
  if (!show) return;
  // Text and placement are redone each frame while the label shows, so it follows a change of
  // screen size; a hidden label skips that work.
  help->text = HelpText();
  PlaceHelpLabel(*help);
}

}  // namespace game
