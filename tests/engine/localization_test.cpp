/*
 * Covers localization from the source assets up to formatted texts and the choice of language. The
 * fixture writes small content packages to a temporary directory and mounts them, and lookups then
 * go through the engine's Localization, which loads the global sources on first use. Locale
 * variables are cleared around these tests, since the system language is derived from them.
 * Separate tests check locale names, the order of the variables and the built-in package on disk.
 */
#include "engine/localization.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/content.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sets locale variables for one test and puts the old values back.
class LocaleEnv {
 public:
  // Starts from no locale at all, so the machine's own settings cannot pick the language. An unset
  // variable is saved as nullopt, which keeps it apart from one that is set but empty.
  LocaleEnv() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
  }
  // saved_ was filled in the order of kNames, so the same index pairs a name with its old value. A
  // variable that was unset before is removed again, not left empty.
  ~LocaleEnv() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else ::unsetenv(kNames[i]);
    }
  }
  void Set(const char* name, const char* value) { ::setenv(name, value, 1); }

 private:
  // Set takes any name, but only these three are restored.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("localization_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left. Mount creates the
    // directories it needs.
    fs::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Writes and mounts one package of the given files.
  void Mount(const std::vector<std::pair<std::string, std::string>>& files, const std::string& name = "pkg") {
    // Size and hash are computed from the same text that is written, so the manifest always agrees
    // with the files. Parent directories come from the address, such as Assets/Data for
    // Assets/Data/Menu.asset.
    fs::path root = dir_ / name;
    nlohmann::json list = nlohmann::json::array();
    for (auto& [address, text] : files) {
      fs::path p = root / address;
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << text;
      list.push_back({{"address", address}, {"size", text.size()}, {"sha256", crypto::Sha256Hex(text)}});
    }
    // The temporary stream is closed at the end of this statement, so the manifest is fully on
    // disk before it is mounted.
    std::ofstream(root / "manifest.json") << nlohmann::json{{"name", name}, {"version", "1"}, {"files", list}}.dump();
    engine_.content().Mount(root);
  }

  // The JSON text of a source asset; an empty object for the terms is valid.
  static std::string Source(const std::string& language, const nlohmann::json& terms) {
    return nlohmann::json{{"type", "localization"}, {"language", language}, {"terms", terms}}.dump();
  }

  Localization& loc() { return engine_.localization(); }

  // Declared before the engine, so the variables are cleared before it is built and restored after
  // it is gone.
  LocaleEnv env_;
  fs::path dir_;
  Engine engine_;
  LogCapture log_;  // after the engine: it captures the engine's log
};

TEST_F(LocalizationTest, SourceAssetHoldsItsLanguageAndTerms) {
  Mount({{"Assets/Data/Menu.asset", Source("English", {{"Play", "Play"}, {"CurWave", "Wave {0}/{1}"}})},
         {"Assets/Data/Empty.asset", Source("French", nlohmann::json::object())}});
  auto* menu = engine_.content().Load<LocalizationSource>("Assets/Data/Menu.asset");
  EXPECT_EQ(menu->language, "English");
  EXPECT_EQ(menu->TermCount(), 2);
  ASSERT_NE(menu->Find("CurWave"), nullptr);
  EXPECT_EQ(*menu->Find("CurWave"), "Wave {0}/{1}");
  // A missing term gives a null pointer, so Find's result must be checked before it is read.
  EXPECT_EQ(menu->Find("Missing"), nullptr);
  EXPECT_EQ(engine_.content().Load<LocalizationSource>("Assets/Data/Empty.asset")->TermCount(), 0);
}

TEST_F(LocalizationTest, BrokenSourcesFailToLoadWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // An absent, empty or non-text language gives the same reason. Unknown members are refused too,
  // so a misspelt key does not pass unnoticed.
  const Case cases[] = {
      {R"({"type": "localization", "terms": {}})", "needs a \"language\""},
      {R"({"type": "localization", "language": "", "terms": {}})", "needs a \"language\""},
      {R"({"type": "localization", "language": 3, "terms": {}})", "needs a \"language\""},
      {R"({"type": "localization", "language": "English"})", "needs \"terms\""},
      {R"({"type": "localization", "language": "English", "terms": ["a"]})", "needs \"terms\""},
      {R"({"type": "localization", "language": "English", "terms": {"Play": 5}})", "terms.Play: expected a text"},
      {R"({"type": "localization", "language": "English", "terms": {"": "x"}})", "a term needs a name"},
      {R"({"type": "localization", "language": "English", "terms": {}, "lang": "x"})", "no member \"lang\""},
  };
  std::vector<std::pair<std::string, std::string>> files;
  // The broken sources become Assets/Bad0.asset, Assets/Bad1.asset and so on in one package.
  // Mounting succeeds, as the faults come out when an asset is loaded.
  for (size_t i = 0; i < std::size(cases); ++i) files.push_back({"Assets/Bad" + std::to_string(i) + ".asset", cases[i].text});
  Mount(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    try {
      engine_.content().LoadObject(files[i].first);
      // Reached when nothing was thrown, which would otherwise let the case pass silently.
      ADD_FAILURE() << "loaded";
    } catch (const AssetError& e) {
      EXPECT_NE(std::string(e.what()).find(cases[i].reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(LocalizationTest, GlobalSourcesLoadOnFirstUseAndOthersDoNot) {
  // The folder decides: a source under Assets/Localization/ is global, while one in Assets/Data/
  // stays out despite the "Localization" in its name.
  Mount({{"Assets/Localization/English.asset", Source("English", {{"CheckForUpdate", "Checking"}})},
         {"Assets/Data/Localization_Dialogs.asset", Source("English", {{"NormalSpeed", "Normal"}})}});
  // Mounting loads nothing yet; the first lookup does.
  EXPECT_FALSE(loc().initialized());
  EXPECT_EQ(loc().GetTranslation("CheckForUpdate"), "Checking");
  EXPECT_TRUE(loc().initialized());
  EXPECT_EQ(loc().GetTranslation("NormalSpeed"), "");
  EXPECT_EQ(loc().Sources().size(), 1u);
}

TEST_F(LocalizationTest, BrokenGlobalSourceIsSkippedAndTheOthersStillCount) {
  // One bad file must not take the rest down. Its error is logged with the address, and loading
  // goes on to the next source.
  Mount({{"Assets/Localization/Bad.asset", R"({"type": "localization", "language": "English"})"},
         {"Assets/Localization/English.asset", Source("English", {{"Hint", "Hint"}})}});
  EXPECT_EQ(loc().GetTranslation("Hint"), "Hint");
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Assets/Localization/Bad.asset"));
}

TEST_F(LocalizationTest, MissingTermGivesEmptyTextAndOneWarning) {
  // No content at all: nothing to find, nothing to crash on.
  EXPECT_EQ(loc().GetTranslation("Name_Sword"), "");
  // The second lookup of the same term adds no warning, so a label that asks again and again does
  // not flood the log.
  EXPECT_EQ(loc().GetTranslation("Name_Sword"), "");
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1u);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "\"Name_Sword\""));
  std::string out = "kept";
  // A failed try leaves the caller's string as it was, unlike GetTranslation, which gives an empty
  // one.
  EXPECT_FALSE(loc().TryGetTranslation("Name_Sword", out));
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(loc().HasTerm("Name_Sword"));
  EXPECT_EQ(loc().GetFormatted("CurWave", 1, 50), "");
}

TEST_F(LocalizationTest, TextsComeFromTheCurrentLanguage) {
  // Set after the engine exists but before the first lookup, which is early enough for it to
  // count.
  env_.Set("LANG", "zh_CN.UTF-8");
  Mount({{"Assets/Localization/English.asset", Source("English", {{"Play", "Play"}, {"Quit", "Quit"}})},
         {"Assets/Localization/Chinese.asset", Source("Chinese", {{"Play", "开始"}})}});
  // The system's "Chinese (Simplified)" finds the source written "Chinese".
  EXPECT_EQ(loc().CurrentLanguage(), "Chinese");
  EXPECT_EQ(loc().GetTranslation("Play"), "开始");
  // A term the Chinese source lacks is missing; it does not come in English.
  EXPECT_EQ(loc().GetTranslation("Quit"), "");

  // The choice takes effect on the next lookup, with no reload in between.
  loc().SetCurrentLanguage("English");
  EXPECT_EQ(loc().GetTranslation("Play"), "Play");
  // A language no source has falls back to English.
  loc().SetCurrentLanguage("French");
  EXPECT_EQ(loc().CurrentLanguage(), "English");
  EXPECT_EQ(loc().GetTranslation("Quit"), "Quit");
  // An empty name goes back to the system language.
  loc().SetCurrentLanguage("");
  EXPECT_EQ(loc().CurrentLanguage(), "Chinese");
}

TEST_F(LocalizationTest, SourceHeldByASceneObjectCountsWhileItsCopyLives) {
  Mount({{"Assets/Localization/English.asset", Source("English", {{"NormalSpeed", "Normal"}})},
         {"Assets/Data/Dialogs.asset", Source("English", {{"NormalSpeed", "Normal speed"}, {"Line1", "Hello"}})},
         {"Assets/Data/Localization_Dialogs.prefab", R"({"type": "template", "root": {"name": "Dialogs",
            "components": [{"class": "LocalizationSourceComponent",
                            "fields": {"source": {"asset": "Assets/Data/Dialogs.asset"}}}]}})"}});
  // The prefab refers to its source by address, so loading the template brings the source in
  // without adding it to the lookup.
  auto* templateRoot = engine_.content().Load<GameObject>("Assets/Data/Localization_Dialogs.prefab");
  // The template itself never runs, so it adds nothing.
  EXPECT_EQ(loc().GetTranslation("Line1"), "");

  // The lookup above has already loaded the global source, so the copy's source is the newer of
  // the two. That is why NormalSpeed changes from "Normal" to "Normal speed" below.
  GameObject* copy = engine_.Instantiate(*templateRoot);
  EXPECT_EQ(loc().GetTranslation("Line1"), "Hello");
  // The newer source is asked first.
  EXPECT_EQ(loc().GetTranslation("NormalSpeed"), "Normal speed");

  engine_.Destroy(copy);
  // The step gives the engine a frame to carry out the destruction. Line1 then disappears, and
  // NormalSpeed falls back to the global text.
  engine_.Step(1.f / 60);
  EXPECT_EQ(loc().GetTranslation("Line1"), "");
  EXPECT_EQ(loc().GetTranslation("NormalSpeed"), "Normal");
}

TEST_F(LocalizationTest, ComponentWithoutSourceWarnsAndAddsNothing) {
  GameObject* go = engine_.CreateGameObject("Empty");
  go->AddComponent<LocalizationSourceComponent>();
  // The warning names the object, so the faulty one can be found in a scene.
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "\"Empty\" holds no localization source"));
  EXPECT_TRUE(loc().Sources().empty());
}

TEST_F(LocalizationTest, FreedSourceNoLongerCounts) {
  Mount({{"Assets/Data/Menu.asset", Source("English", {{"Play", "Play"}})}});
  auto* menu = engine_.content().Load<LocalizationSource>("Assets/Data/Menu.asset");
  // Added by hand, because the asset lies outside the global folder.
  loc().AddSource(menu);
  loc().AddSource(menu);  // once only
  EXPECT_EQ(loc().Sources().size(), 1u);
  EXPECT_EQ(loc().GetTranslation("Play"), "Play");
  // Frees the asset, so menu must not be used from here on. Localization has to drop the source by
  // itself, as nobody removes it explicitly.
  engine_.content().Release("Assets/Data/Menu.asset");
  EXPECT_EQ(loc().GetTranslation("Play"), "");
  EXPECT_TRUE(loc().Sources().empty());
}

TEST_F(LocalizationTest, FormatsFillNumberedPlaceholders) {
  struct Case {
    const char* format;
    std::vector<std::string> args;
    const char* expected;
  };
  // Doubled braces stand for single ones, so {{0}} comes out as {0} and is not filled. A
  // placeholder whose number has no argument stays as written: {2} with one argument, and equally
  // a number too large to hold. Malformed and unclosed braces also pass through unchanged.
  const Case cases[] = {
      {"Wave {0}/{1}", {"1", "50"}, "Wave 1/50"},
      {"{1} before {0}, {0} again", {"a", "b"}, "b before a, a again"},
      {"{{0}} is literal", {"x"}, "{0} is literal"},
      {"braces }} and {{", {}, "braces } and {"},
      {"no argument {2}", {"a"}, "no argument {2}"},
      {"not a number {x} {} {-1}", {"a"}, "not a number {x} {} {-1}"},
      {"unclosed {0", {"a"}, "unclosed {0"},
      {"lone } and {", {"a"}, "lone } and {"},
      {"huge {99999999999999}", {"a"}, "huge {99999999999999}"},
      {"", {"a"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Localization::FormatText(c.format, c.args), c.expected) << c.format;

  // Arguments of any simple kind, numbers written locale-free.
  EXPECT_EQ(Localization::Format("{0} {1} {2} {3}", 3, 2.5f, std::string("x"), "y"), "3 2.5 x y");
}

TEST_F(LocalizationTest, FormattedTermUsesTheTermsText) {
  Mount({{"Assets/Localization/English.asset", Source("English", {{"CurWave", "Wave {0}/{1}"}})}});
  EXPECT_EQ(loc().GetFormatted("CurWave", 0 + 1, 50), "Wave 1/50");

  // Written into a kept string: the same text, the old one replaced, its
  // storage reused; a missing term leaves it empty.
  std::string out = "a much longer text that was shown before";
  // The new text, "Wave 12/50", has 10 characters and fits the old capacity, so an unchanged data
  // pointer shows that nothing was allocated for the result.
  const char* storage = out.data();
  loc().GetFormattedInto(out, "CurWave", 12, 50);
  EXPECT_EQ(out, "Wave 12/50");
  EXPECT_EQ(out.data(), storage);
  loc().GetFormattedInto(out, "CurWave", -3, true);
  // Compared with GetFormatted instead of a fixed text, so the two ways of formatting cannot drift
  // apart on negative numbers and booleans.
  EXPECT_EQ(out, loc().GetFormatted("CurWave", -3, true));
  loc().GetFormattedInto(out, "NoSuchTerm", 1);
  // Emptied and not left alone, so a label never keeps showing the text of an earlier term.
  EXPECT_EQ(out, "");
}

TEST(LocalizationLanguageTest, LocaleNamesMapToLanguages) {
  struct Case {
    const char* locale;
    const char* language;
  };
  // The part after a dot or an @ is ignored, and a dash separates as well as an underscore. For
  // Chinese the region picks the script: CN and SG give Simplified, TW and HK Traditional, and no
  // region plain "Chinese". Anything unknown or empty gives English.
  const Case cases[] = {
      {"en_US.UTF-8", "English"},
      {"en_GB", "English"},
      {"de_DE.UTF-8@euro", "German"},
      {"fr-CA", "French"},
      {"ja_JP.eucJP", "Japanese"},
      {"pt_BR.UTF-8", "Portuguese"},
      {"zh_CN.UTF-8", "Chinese (Simplified)"},
      {"zh_SG", "Chinese (Simplified)"},
      {"zh_TW.Big5", "Chinese (Traditional)"},
      {"zh_HK", "Chinese (Traditional)"},
      {"zh", "Chinese"},
      {"C", "English"},
      {"POSIX", "English"},
      {"C.UTF-8", "English"},
      {"xx_YY", "English"},
      {"", "English"},
  };
  for (const Case& c : cases) EXPECT_EQ(Localization::LanguageOfLocale(c.locale), c.language) << c.locale;
}

TEST(LocalizationLanguageTest, SystemLanguageTakesTheFirstSetVariable) {
  LocaleEnv env;
  // With none of the variables set, the answer is English.
  EXPECT_EQ(Localization::SystemLanguage(), "English");
  env.Set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(Localization::SystemLanguage(), "German");
  // The weaker variables stay set while stronger ones are added, so each new answer shows which
  // one wins: LC_MESSAGES over LANG, then LC_ALL over both.
  env.Set("LC_MESSAGES", "fr_FR.UTF-8");
  EXPECT_EQ(Localization::SystemLanguage(), "French");
  env.Set("LC_ALL", "zh_TW.UTF-8");
  EXPECT_EQ(Localization::SystemLanguage(), "Chinese (Traditional)");
  env.Set("LC_ALL", "");  // set but empty counts as unset
  EXPECT_EQ(Localization::SystemLanguage(), "French");
}

// The built-in package carries the English texts of the start-up labels and
// the loading screen's tips.
TEST(LocalizationDataTest, BuiltInEnglishSourceHasTheStartUpTerms) {
  // Comes before the engine, so the built-in English source is chosen whatever the locale of the
  // machine.
  LocaleEnv env;
  Engine engine;
  LogCapture log;
  engine.content().Mount(fs::path(GAME_DATA_DIR) / "base");
  Localization& loc = engine.localization();
  EXPECT_EQ(loc.CurrentLanguage(), "English");
  for (const char* term : {"CheckForUpdate", "AskForDownload", "ApplyPatch", "Downloading", "AdsFailed"})
    EXPECT_FALSE(loc.GetTranslation(term).empty()) << term;
  // The tips lie outside the global folder, so they are loaded by address.
  auto* tips = engine.content().Load<LocalizationSource>("Assets/Data/Localization_Loading.asset");
  EXPECT_EQ(tips->language, "English");
  // The names must run from Tips_0 without a gap. With n terms and n different names found, the
  // source holds nothing but tips.
  for (int i = 0; i < tips->TermCount(); ++i) EXPECT_NE(tips->Find("Tips_" + std::to_string(i)), nullptr) << i;
  // Also catches a built-in source that failed to load, since a broken global source is logged as
  // an error.
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace engine
