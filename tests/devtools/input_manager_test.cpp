// The in-run developer console of the real level's HUD, with the game
// started as its program starts it (headless) and switched to develop mode
// once chapter 1's story is over and its first enemies live: the commands
// as a table of lines and their effects, the command field opened with "/",
// and the hot keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "combat/absorb_behaviour.h"
#include "combat/health.h"
#include "combat/player_attack.h"
#include "combat/player_controller.h"
#include "core/app_manager.h"
#include "core/game_res.h"
#include "core/msg_type.h"
#include "devtools/input_manager.h"
#include "enemies/enemy_controller.h"
#include "engine/log.h"
#include "run/enemy_spawner.h"
#include "run/level_manager.h"
#include "run/wave_manager.h"
#include "stats/buff_controller.h"
#include "engine/animator.h"
#include "tests/app/real_game.h"
#include "ui/ui_pause.h"

namespace devtools_test {
namespace {

using app_test::RealGameFixture;

// What the commands change, read off the run.
struct Snap {
  int32_t curHp = 0, maxHp = 0, baseDmg = 0;
  size_t maxHpModifiers = 0;
  float aSpd = 0;
  const game::WeaponConfig* weapon = nullptr;
  bool collider = false, absorbVisuals = false;
  float playUiAlpha = 0;
  int32_t waveCounter = 0;
  size_t alive = 0;
  int waveChecks = 0;
  size_t invalidStat = 0, errors = 0;
  std::set<const game::StatusBuff*> statusBuffs;

  auto Tie() const {
    return std::tie(curHp, maxHp, baseDmg, maxHpModifiers, aSpd, weapon, collider, absorbVisuals, playUiAlpha,
                    waveCounter, alive, waveChecks, invalidStat, errors, statusBuffs);
  }
  bool operator==(const Snap& o) const { return Tie() == o.Tie(); }
};

void PrintTo(const Snap& s, std::ostream* os) {
  *os << "{hp " << s.curHp << "/" << s.maxHp << " (" << s.maxHpModifiers << " mods), dmg " << s.baseDmg << ", aSpd "
      << s.aSpd << ", weapon " << s.weapon << ", collider " << s.collider << ", absorb visuals " << s.absorbVisuals
      << ", HUD alpha " << s.playUiAlpha << ", wave counter " << s.waveCounter << ", alive " << s.alive
      << ", wave checks " << s.waveChecks << ", invalid stat " << s.invalidStat << ", errors " << s.errors
      << ", status buffs " << s.statusBuffs.size() << "}";
}

struct InputManagerTest : RealGameFixture {
  void SetUp() override {
    RealGameFixture::SetUp();
    StartGame();
    ASSERT_TRUE(StepUntilRunStarted());
    ASSERT_TRUE(TapThroughTheStory());
    ASSERT_TRUE(StepUntil([] { return !game::LevelManager::Instance()->AllHealthList().empty(); }, 20))
        << "no enemy came";
    game::AppManager::Instance()->setting->developMode = true;
    log.emplace();
    console = game::InputManager::Instance();
    ASSERT_NE(console, nullptr);
    player = Game()->Player.get();
    ASSERT_NE(player, nullptr);
    checks = engine_->events().Subscribe<int>(game::MsgType::Wave_EnemyCount, [this](int) { ++waveChecks; });
  }

  Snap Take() {
    Snap s;
    game::Health* health = player->GetHealth();
    s.curHp = health->CurrHp();
    s.maxHp = health->maxHp.Value();
    s.maxHpModifiers = health->maxHp.statModifiers.size();
    s.baseDmg = player->baseDmg.Value();
    s.aSpd = player->aSpd.Value();
    s.weapon = player->playerAttack->normalConfig.get();
    s.collider = player->playerCol->enabled();
    s.absorbVisuals = player->absorbBehaviour->absorbAnimator->transform().parent()->gameObject().activeSelf();
    s.playUiAlpha = game::UIManager::Instance()->playUIRoot->alpha;
    s.waveCounter = game::WaveManager::Instance()->WaveCounter;
    s.alive = game::LevelManager::Instance()->AllHealthList().size();
    s.waveChecks = waveChecks;
    const std::vector<std::string> errors = log->Texts(engine::LogLevel::Error);
    s.invalidStat = static_cast<size_t>(std::count(errors.begin(), errors.end(), std::string("invalid stat")));
    s.errors = log->Count(engine::LogLevel::Error);
    for (auto& [asset, logic] : player->buffController->statusBuffs) s.statusBuffs.insert(asset);
    return s;
  }
  // The status buffs ability id grants.
  static std::vector<const game::StatusBuff*> AbilityBuffs(int32_t id) {
    std::vector<const game::StatusBuff*> out;
    for (game::Buff* b : game::ExcelSOUtility::GetItemBuffs(game::GameRes::Instance()->itemBuffs, id))
      if (auto* status = dynamic_cast<game::StatusBuff*>(b)) out.push_back(status);
    return out;
  }
  // Types a key as a keyboard does: its press and its letter in one frame,
  // its release in the next.
  void Key(const std::string& key, const std::string& text = "") {
    const uint64_t frame = engine_->time().frameCount + 1;
    engine_->input().script().KeyPress(frame, key);
    if (!text.empty()) engine_->input().script().Type(frame, text);
    engine_->input().script().KeyRelease(frame + 1, key);
    StepFrames(2);
  }

  // Made once the game runs, so it hears the engine's log.
  std::optional<engine::LogCapture> log;
  game::InputManager* console = nullptr;
  game::PlayerController* player = nullptr;
  int waveChecks = 0;
  engine::Subscription checks;
};

// One line after the other on the same run; each row says how the run
// differs from before the line (frames: frames stepped before looking).
TEST_F(InputManagerTest, EachCommandLineChangesTheRunAsItSays) {
  using Expect = std::function<void(Snap& expected, const Snap& after)>;
  struct Row {
    const char* line;
    int frames;
    Expect expect;
  };
  const auto grant = [](std::vector<int32_t> ids) {
    return [ids](Snap& s, const Snap& after) {
      for (int32_t id : ids)
        for (const game::StatusBuff* b : AbilityBuffs(id)) s.statusBuffs.insert(b);
      s.maxHp = after.maxHp, s.baseDmg = after.baseDmg, s.aSpd = after.aSpd, s.maxHpModifiers = after.maxHpModifiers;
      s.curHp = after.curHp;  // the hit points follow the maximum
    };
  };
  game::GameRes* res = game::GameRes::Instance();
  ASSERT_GE(res->weaponConfigs.size(), 2u);
  ASSERT_LT(res->weaponConfigs.size(), 99u);
  const game::WeaponConfig* second = res->weaponConfigs[1].get();
  ASSERT_GT(Take().curHp, 50) << "the damage rows need a player above 40 hit points";
  ASSERT_FALSE(AbilityBuffs(3).empty());
  ASSERT_FALSE(AbilityBuffs(7).empty());
  auto* named = engine_->content().Load<game::StatusBuff>("Assets/Data/Buffs/AttackUp.asset");
  ASSERT_NE(named, nullptr);

  const std::vector<Row> rows = {
      // Out of the enemies' reach first, so only the lines change the hit points.
      {"i", 0, [](Snap& s, const Snap&) { s.collider = false; }},
      {"BUFF 3 7", 0, grant({3, 7})},
      {"b 5 AttackUp", 0,
       [&](Snap& s, const Snap& after) {
         grant({5})(s, after);
         s.statusBuffs.insert(named);
       }},
      {"buff ../Settings/AppSetting", 0, [](Snap& s, const Snap&) { s.errors += 1; }},
      {"damage", 0, [](Snap& s, const Snap&) { s.curHp = 40; }},
      {"DAMAGE", 0, [](Snap&, const Snap&) {}},  // at 40: no damage
      {"add hp 50", 0, [](Snap& s, const Snap&) { s.curHp = 60; }},
      {"add foo 50", 0, [](Snap& s, const Snap&) { s.invalidStat += 1, s.errors += 1; }},
      {"add hp", 0, [](Snap&, const Snap&) {}},
      {"add  hp 10", 0, [](Snap& s, const Snap&) { s.invalidStat += 1, s.errors += 1; }},
      {"add hp ten", 0, [](Snap&, const Snap&) {}},
      {"d 10", 0, [](Snap& s, const Snap&) { s.curHp = 50; }},
      {"damage x", 0, [](Snap&, const Snap&) {}},
      // The hit points follow the maximum's changes (the dropped modifiers
      // report none).
      {"set maxhp 200", 0,
       [](Snap& s, const Snap& after) {
         s.curHp = after.curHp;
         s.maxHpModifiers = 0;
         s.maxHp = 200;
       }},
      {"Add MaxHp 50", 0,
       [](Snap& s, const Snap&) {
         s.curHp += 100;
         s.maxHpModifiers = 1;
         s.maxHp = 300;
       }},
      {"s ATK 7", 0, [](Snap& s, const Snap&) { s.baseDmg = 7; }},
      {"set dmg", 0, [](Snap&, const Snap&) {}},
      {"weapon -1", 0, [](Snap&, const Snap&) {}},
      {"weapon 99", 0, [](Snap&, const Snap&) {}},
      {"w 1", 0, [&](Snap& s, const Snap&) { s.weapon = second; }},
      {"mask", 0, [](Snap& s, const Snap&) { s.absorbVisuals = !s.absorbVisuals; }},
      {"M", 0, [](Snap& s, const Snap&) { s.absorbVisuals = !s.absorbVisuals; }},
      {"ui", 1, [](Snap& s, const Snap&) { s.playUiAlpha = 0; }},
      {"u", 1, [](Snap& s, const Snap&) { s.playUiAlpha = 1; }},
      {"jump ten", 0, [](Snap&, const Snap&) {}},
      // Enemies live: the counter moves and they die.
      {"jump 5", 0,
       [](Snap& s, const Snap& after) {
         s.waveCounter = 4;
         s.alive = 0;
         s.waveChecks = after.waveChecks;  // the deaths may check the wave too
       }},
      // None lives: the counter moves and the wave is checked at once.
      {"J 5", 0,
       [](Snap& s, const Snap&) {
         s.waveCounter = 4;
         s.waveChecks += 1;
       }},
      {"kill", 0, [](Snap&, const Snap&) {}},
      {"", 0, [](Snap&, const Snap&) {}},
      {"nosuch 5", 0, [](Snap&, const Snap&) {}},
      {"invisible", 0, [](Snap& s, const Snap&) { s.collider = true; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.line + "\"");
    player->GetHealth()->InvincibleTimer(0);
    if (std::string(row.line) == "jump 5") {
      ASSERT_FALSE(game::LevelManager::Instance()->AllHealthList().empty()) << "no enemy to kill";
    }
    const Snap before = Take();
    const std::vector<engine::Ref<game::Health>> alive = game::LevelManager::Instance()->AllHealthList();
    console->ExecuteCmd(row.line);
    StepFrames(row.frames);
    const Snap after = Take();
    Snap expected = before;
    row.expect(expected, after);
    EXPECT_EQ(after, expected);
    if (std::string(row.line) == "jump 5") {
      for (const auto& h : alive) EXPECT_TRUE(!h || h->IsDead());
      EXPECT_EQ(game::LevelManager::Sequence()->NodeCount(), 0) << "the timeline was cleared";
    }
  }
}

// "/" opens the field (the game pauses, the help shows); a K typed there is
// a letter; Enter runs the line and resumes the game. Out of develop mode
// "/" opens nothing.
TEST_F(InputManagerTest, TheCommandFieldTakesKeysAsLettersAndRunsItsLineOnEnter) {
  game::UIManager* hud = game::UIManager::Instance();
  engine::InputField* field = hud->cmdInput.get();
  ASSERT_NE(field, nullptr);
  engine::Text* help = console->helpText.get();
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(field->gameObject().activeSelf());

  game::AppManager::Instance()->setting->developMode = false;
  Key("/", "/");
  EXPECT_FALSE(field->gameObject().activeSelf()) << "no console out of develop mode";
  EXPECT_FALSE(Game()->Paused);
  game::AppManager::Instance()->setting->developMode = true;

  Key("/", "/");
  ASSERT_TRUE(field->gameObject().activeInHierarchy());
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(field->text(), "") << "the opening key is not typed into the field";
  EXPECT_TRUE(Game()->Paused);
  EXPECT_TRUE(game::InputManager::IsInputMasked());
  ASSERT_TRUE(help->gameObject().activeInHierarchy());
  EXPECT_EQ(help->text, game::InputManager::HelpText());
  EXPECT_EQ(help->text.rfind("全部命令格式:\n----给Player添加ItemBuff----\n    buff(b) [ItemBuffId]\n\n", 0), 0u);
  const std::string total = "    total[" + std::to_string(game::InputManager::DrawableAbilityIds().size()) + "]\n";
  EXPECT_TRUE(help->text.ends_with(total)) << help->text;
  EXPECT_EQ(help->fontSize > 0, true);

  const size_t alive = game::LevelManager::Instance()->AllHealthList().size();
  ASSERT_GT(alive, 0u);
  Key("k", "k");
  EXPECT_EQ(field->text(), "k");
  EXPECT_EQ(game::LevelManager::Instance()->AllHealthList().size(), alive) << "K typed a letter and killed nothing";
  for (const char* letter : {"i", "l", "l"}) Key(letter, letter);
  Key("return");
  EXPECT_FALSE(field->gameObject().activeSelf());
  EXPECT_FALSE(help->gameObject().activeSelf());
  EXPECT_FALSE(Game()->Paused);
  EXPECT_EQ(engine_->time().timeScale, 1.f);
  EXPECT_TRUE(game::LevelManager::Instance()->AllHealthList().empty()) << "\"kill\" ran";
}

// The hot keys in their table's order, each pressed once more than the
// one before it toggles back; none fires while a text field takes typed
// text, and none out of develop mode.
TEST_F(InputManagerTest, TheHotKeysDoWhatTheirTableSays) {
  game::LevelManager* level = game::LevelManager::Instance();
  game::PlayerAttack* attack = player->playerAttack.get();
  game::EnemySpawner* spawner = game::EnemySpawner::Instance();
  ASSERT_FALSE(spawner->CurrWaveAliveList().empty());
  auto* firstEnemy = dynamic_cast<game::EnemyController*>(spawner->CurrWaveAliveList().front()->OwnerEntity());
  ASSERT_NE(firstEnemy, nullptr);
  // The player template has no clone; the key copies whatever it names.
  engine::GameObject* clone = engine_->CreateTemplate("CloneProbe");
  clone->AddComponent<engine::Animator>();
  player->playerClone = clone;
  auto clones = [&] {
    int n = 0;
    for (engine::Animator* a : engine_->FindObjectsOfType<engine::Animator>())
      if (a->gameObject().name().starts_with("CloneProbe") && a->transform().position() == engine::Vector3{0, 0, 0})
        ++n;
    return n;
  };
  struct HotSnap {
    bool absorbing, bullets, timelinePaused, collider;
    float timeScale;
    int clones;
    bool enemiesAlive, loading;
    bool operator==(const HotSnap&) const = default;
  };
  auto take = [&] {
    return HotSnap{firstEnemy->isAbsorbing(), attack->isNormalBulletEnabled, level->sequence.isPaused(),
                   player->playerCol->enabled(), engine_->time().timeScale, clones(),
                   !level->AllHealthList().empty(), game::AppManager::Instance()->isSceneLoading};
  };
  struct Row {
    const char* key;
    std::function<void(HotSnap&, const HotSnap& after)> expect;
  };
  const std::vector<Row> rows = {
      {"a", [](HotSnap& s, const HotSnap&) { s.absorbing = !s.absorbing; }},
      {"a", [](HotSnap& s, const HotSnap&) { s.absorbing = !s.absorbing; }},
      {"s", [](HotSnap& s, const HotSnap&) { s.bullets = !s.bullets; }},
      {"p", [](HotSnap& s, const HotSnap&) { s.timelinePaused = true; }},
      {"p", [](HotSnap& s, const HotSnap&) { s.timelinePaused = false; }},
      {"d", [](HotSnap& s, const HotSnap&) { s.clones += 1; }},
      {"i", [](HotSnap& s, const HotSnap&) { s.collider = !s.collider; }},
      {"up", [](HotSnap& s, const HotSnap&) { s.timeScale *= 2; }},
      {"down", [](HotSnap& s, const HotSnap&) { s.timeScale /= 2; }},
      {"1", [](HotSnap&, const HotSnap&) {}},  // chapter 1's pick-up table names no templates
      {"k",
       [](HotSnap& s, const HotSnap& after) {
         s.enemiesAlive = false;
         s.timeScale = after.timeScale;  // the last death may slow the time
       }},
      {"escape", [](HotSnap& s, const HotSnap&) { s.loading = true; }},
  };
  // The run flow holds the timeline now and then early on; from here on only
  // the key does.
  ASSERT_TRUE(StepUntil([&] { return !level->sequence.isPaused(); }, 20));
  // Out of develop mode, and while the pause panel's field has the focus,
  // no key does anything.
  game::UIPause* pause = PausePanel();
  for (int blocked = 0; blocked < 2; ++blocked) {
    SCOPED_TRACE(blocked == 0 ? "out of develop mode" : "typing in the pause panel's field");
    if (blocked == 0) game::AppManager::Instance()->setting->developMode = false;
    if (blocked == 1) {
      pause->Pause();
      StepFrames(1);
      ASSERT_TRUE(pause->inputCmd->gameObject().activeInHierarchy()) << "the field shows in develop mode";
      pause->inputCmd->ActivateInputField();
    }
    const HotSnap before = take();
    for (const Row& row : rows) Key(row.key, std::string(row.key).size() == 1 ? row.key : "");
    EXPECT_EQ(take(), before);
    if (blocked == 0) game::AppManager::Instance()->setting->developMode = true;
    if (blocked == 1) {
      pause->inputCmd->SetText("");
      pause->inputCmd->DeactivateInputField();
      pause->UnPause();
      StepFrames(1);
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    HotSnap expected = take();
    Key(row.key);
    const HotSnap after = take();
    row.expect(expected, after);
    EXPECT_EQ(after, expected);
  }
}

// The pause panel's field hands its line to the console, empties itself and
// resumes the run.
TEST_F(InputManagerTest, ThePausePanelsFieldRunsItsLineAndResumes) {
  game::UIPause* pause = PausePanel();
  pause->Pause();
  StepFrames(1);
  ASSERT_TRUE(PausedByPanel());
  engine::InputField* field = pause->inputCmd.get();
  ASSERT_TRUE(field && field->gameObject().activeInHierarchy());
  field->ActivateInputField();
  for (const char* letter : {"k", "i", "l", "l"}) Key(letter, letter);
  EXPECT_FALSE(game::LevelManager::Instance()->AllHealthList().empty()) << "the letters were no hot keys";
  Key("return");
  EXPECT_TRUE(game::LevelManager::Instance()->AllHealthList().empty()) << "\"kill\" ran";
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(pause->isPaused);
  EXPECT_FALSE(Game()->Paused);
}

}  // namespace
}  // namespace devtools_test
