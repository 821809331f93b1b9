// The menu's developer console from its template, on the application
// manager as start-up leaves it (save stores keyed) in develop mode: the
// commands as a table of lines and their effects on the saved resources and
// the analytics, opening from the menu shell's locked page, and submitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/app_manager.h"
#include "core/file_utility.h"
#include "core/save_data.h"
#include "devtools/meta_input_manager.h"
#include "tests/core/startup_fixture.h"
#include "ui/menu/meta_game_ui.h"

namespace devtools_test {
namespace {

using startup_test::kDt;
namespace fs = std::filesystem;

// The saved resources and the console's reports, read without adding keys.
struct Saved {
  int coins = 0, energy = 0, gems = 0, unlock = 0;
  bool userKeys = false;  // the store holds any of the four
  int events = 0;
  // The last "game_item_change": its six properties in the order sent.
  std::vector<std::pair<std::string, nlohmann::ordered_json>> last;

  auto Tie() const { return std::tie(coins, energy, gems, unlock, userKeys, events, last); }
  bool operator==(const Saved& o) const { return Tie() == o.Tie(); }
};

void PrintTo(const Saved& s, std::ostream* os) {
  *os << "{coins " << s.coins << ", energy " << s.energy << ", gems " << s.gems << ", unlock " << s.unlock
      << ", keys " << s.userKeys << ", events " << s.events << ", last {";
  for (auto& [k, v] : s.last) *os << k << ": " << v.dump() << ", ";
  *os << "}}";
}

using Props = std::vector<std::pair<std::string, nlohmann::ordered_json>>;
Props Change(int itemType, int prev, int64_t change, int latest) {
  return {{"itemtype", itemType}, {"prev", prev},      {"change", change},
          {"latest", latest},     {"reason", 1002},    {"subreason", "null"}};
}

class MetaInputManagerTest : public startup_test::StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    MakeEngine();
    ASSERT_TRUE(game::FileUtility::ConfigureFromContent(engine_->content()));
    engine_->Instantiate(*engine_->content().Load<engine::GameObject>(game::AppManager::kTemplateAddress));
    engine_->Step(kDt);
    ASSERT_NE(game::AppManager::Instance(), nullptr);
    game::AppManager::Instance()->setting->developMode = true;
    auto* prefab = engine_->content().Load<engine::GameObject>("Assets/Prefabs/MetaGame/MetaInputManager.prefab");
    ASSERT_NE(prefab, nullptr);
    engine_->Instantiate(*prefab);
    engine_->Step(kDt);
    console = game::MetaInputManager::Instance();
    ASSERT_NE(console, nullptr);
    ASSERT_NE(console->cmdInput.get(), nullptr);
    ASSERT_NE(console->executeButton.get(), nullptr);
  }

  Saved Read() const {
    Saved s;
    game::UserData& user = game::SaveData::UserInfo();
    s.coins = game::SaveData::currencyLeft_readonly();
    s.energy = game::SaveData::energyLeft_readonly();
    s.gems = game::SaveData::gemLeft_readonly();
    s.unlock = game::SaveData::ChapterUnlock_readonly();
    s.userKeys = user.HasProp("currencyLeft") || user.HasProp("energyLeft") || user.HasProp("gemLeft") ||
                 user.HasProp("ChapterUnlock");
    for (const engine::AnalyticsRecord& r : engine_->firstAnalytics().records()) {
      if (r.call != "track" || r.name != "game_item_change") continue;
      ++s.events;
      s.last.clear();
      for (auto& [key, value] : r.properties.items())
        for (const char* k : {"itemtype", "prev", "change", "latest", "reason", "subreason"})
          if (key == k) s.last.emplace_back(key, value);
    }
    return s;
  }
  bool Shown() const { return console->cmdInput->gameObject().activeSelf(); }

  game::MetaInputManager* console = nullptr;
};

TEST_F(MetaInputManagerTest, EachCommandLineChangesTheSavedResourcesAsItSays) {
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Row {
    const char* line;
    std::function<void(Saved&)> expect;
  };
  game::SaveData::currencyLeft(1200);
  game::SaveData::energyLeft(10);
  game::SaveData::gemLeft(3);
  const std::vector<Row> rows = {
      {"coin 500",
       [](Saved& s) {
         s.coins = 1700, s.events += 1;
         s.last = Change(0, 1200, 500, 1700);
       }},
      {"COIN 5",
       [](Saved& s) {
         s.coins = 1705, s.events += 1;
         s.last = Change(0, 1700, 5, 1705);
       }},
      {"c -300",
       [](Saved& s) {
         s.coins = 1405, s.events += 1;
         s.last = Change(0, 1705, -300, 1405);
       }},
      {"coin", [](Saved&) {}},
      {"coin ten", [](Saved&) {}},
      {"coin  5", [](Saved&) {}},  // the amount is the empty token
      // A sum past the int range stops at its end; the report says what changed.
      {"coin 2147483647",
       [](Saved& s) {
         s.coins = kMax, s.events += 1;
         s.last = Change(0, 1405, int64_t{kMax} - 1405, kMax);
       }},
      {"energy 3",
       [](Saved& s) {
         s.energy = 13, s.events += 1;
         s.last = Change(2, 10, 3, 13);
       }},
      {"E -13",
       [](Saved& s) {
         s.energy = 0, s.events += 1;
         s.last = Change(2, 13, -13, 0);
       }},
      {"g 4", [](Saved& s) { s.gems = 7; }},  // no report
      {"gem x", [](Saved&) {}},
      {"unlock 0", [](Saved& s) { s.unlock = 1; }},
      {"ul 7", [](Saved& s) { s.unlock = 7; }},
      {"unlock -4", [](Saved& s) { s.unlock = 1; }},
      {"unlock", [](Saved&) {}},
      {"mat", [](Saved&) {}},
      {"m 5", [](Saved&) {}},
      {"", [](Saved&) {}},
      {"nosuch 5", [](Saved&) {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.line + "\"");
    Saved expected = Read();
    row.expect(expected);
    console->ExecuteCmd(row.line);
    EXPECT_EQ(Read(), expected);
  }

  // reset: the store's file is deleted and the store starts empty (and is
  // written again, empty).
  ASSERT_TRUE(game::SaveData::UserInfo().Save());
  const fs::path file = dir_ / "data" / "UserInfo.json";
  ASSERT_TRUE(fs::exists(file));
  const auto saved = fs::file_size(file);
  console->ExecuteCmd("RE");
  const Saved after = Read();
  EXPECT_FALSE(after.userKeys);
  EXPECT_EQ(after.coins, 0);
  EXPECT_LT(fs::file_size(file), saved);
  EXPECT_EQ(game::SaveData::ChapterUnlock(), 1) << "progress starts over";
}

// Enter in the field or the execute button submits: the console hides and
// the line runs; the button with an empty field runs the empty line. "/"
// opens it in develop mode only, and typing "/" into it opens nothing more.
TEST_F(MetaInputManagerTest, TheFieldOpensSubmitsAndHides) {
  engine::InputField* field = console->cmdInput.get();
  engine::Button* button = console->executeButton.get();
  engine::Text* help = console->helpText.get();
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(help->gameObject().activeSelf());
  auto key = [&](const std::string& name, const std::string& text) {
    const uint64_t frame = engine_->time().frameCount + 1;
    engine_->input().script().KeyPress(frame, name);
    if (!text.empty()) engine_->input().script().Type(frame, text);
    engine_->input().script().KeyRelease(frame + 1, name);
    StepFrames(2);
  };

  game::AppManager::Instance()->setting->developMode = false;
  key("/", "/");
  EXPECT_FALSE(Shown()) << "no console out of develop mode";
  game::AppManager::Instance()->setting->developMode = true;

  key("/", "/");
  ASSERT_TRUE(Shown());
  EXPECT_TRUE(button->gameObject().activeSelf());
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(field->text(), "");
  ASSERT_TRUE(help->gameObject().activeSelf());
  EXPECT_EQ(help->text, game::MetaInputManager::HelpText());
  EXPECT_EQ(help->text.rfind("\n全部命令格式:\n----添加金币----\n    coin(c) [数量]\n\n", 0), 0u);
  EXPECT_EQ(help->color, (engine::Color{1, 0, 0, 1}));
  EXPECT_TRUE(game::MetaInputManager::IsInputMasked());
  EXPECT_FALSE(game::MetaInputManager::GetKeyDown("/"));

  game::SaveData::gemLeft(0);
  for (const char* ch : {"g", " ", "2"}) key(ch, ch);
  key("/", "/");
  EXPECT_EQ(field->text(), "g 2/") << "a typed / is a letter";
  key("backspace", "");
  key("return", "");
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(button->gameObject().activeSelf());
  EXPECT_FALSE(help->gameObject().activeSelf());
  EXPECT_EQ(game::SaveData::gemLeft_readonly(), 2);

  // The button, with a line and with nothing.
  game::MetaInputManager::ActiveInput();
  field->SetText("gem 3");
  button->Press();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(game::SaveData::gemLeft_readonly(), 5);
  game::MetaInputManager::ActiveInput();
  ASSERT_TRUE(Shown());
  button->Press();
  EXPECT_FALSE(Shown()) << "the empty line runs and the console hides";
  EXPECT_EQ(game::SaveData::gemLeft_readonly(), 5);
}

// The menu shell opens the console when the player asks for a locked page,
// in develop mode only.
TEST_F(MetaInputManagerTest, ALockedPageOpensTheConsoleInDevelopMode) {
  auto* prefab = engine_->content().Load<engine::GameObject>(game::MetaGameUI::kTemplateAddress);
  ASSERT_NE(prefab, nullptr);
  game::MetaGameUI* shell = engine_->Instantiate(*prefab)->GetComponent<game::MetaGameUI>();
  ASSERT_NE(shell, nullptr);
  engine_->Step(kDt);
  for (bool develop : {false, true}) {
    SCOPED_TRACE(develop ? "develop mode" : "release");
    game::AppManager::Instance()->setting->developMode = develop;
    shell->ToPage(4);
    engine_->Step(kDt);
    EXPECT_EQ(Shown(), develop);
    EXPECT_EQ(console->cmdInput->isFocused(), develop);
  }
}

}  // namespace
}  // namespace devtools_test
