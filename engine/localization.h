#pragma once
// Localisation: terms to texts for the current language.
//
// A localisation source is a content asset, one language per file:
//   {"type": "localization", "language": "English",
//    "terms": {"CheckForUpdate": "Checking for updates", "CurWave": "Wave {0}/{1}"}}
// Every term maps to a text; a text may be a format with "{0}", "{1}", ...
// ("{{" and "}}" stand for one brace). A translator copies the file, changes
// "language" and the texts, and keeps the terms.
//
// Which sources count:
//   - every source under kGlobalFolder ("Assets/Localization/") of the
//     mounted packages, loaded when the service is first used (or by
//     Initialize);
//   - sources that a scene object holds in a LocalizationSourceComponent,
//     while a live copy of that object exists (templates never count).
// Sources added later are asked first, so a scene's source can override a
// global term.
//
// The current language is the one asked for (the system language until
// SetCurrentLanguage) when some source has it, else English. A language name
// like "Chinese (Simplified)" also finds a source written as "Chinese", and
// the other way round.
//
// A term with no text in the current language gives an empty text (callers
// that cache texts ask again next time) and one warning per term; nothing
// here throws. Texts come back exactly as written: no right-to-left
// reshaping is done, as no right-to-left language ships.
#include <charconv>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/data_asset.h"
#include "engine/game_object.h"
#include "engine/number_text.h"

namespace engine {

class ContentManager;
class Engine;

// One language's terms and texts.
class LocalizationSource : public DataAsset {
  ENGINE_CLASS(LocalizationSource, DataAsset)

  std::string language;
  std::map<std::string, std::string, std::less<>> terms;

  int TermCount() const { return static_cast<int>(terms.size()); }
  // The text of a term, or null when this source does not have it.
  const std::string* Find(std::string_view term) const;
};

// Puts a source into the service while a live copy of its object exists:
// from Awake until the object is destroyed. Field "source": {"asset": ...}.
class LocalizationSourceComponent : public Component {
  ENGINE_CLASS(LocalizationSourceComponent, Component)

  Ref<LocalizationSource> source;

  void Awake() override;
  void OnDestroy() override;

 private:
  LocalizationSource* added_ = nullptr;
};

class Localization {
 public:
  static constexpr std::string_view kDefaultLanguage = "English";
  static constexpr std::string_view kGlobalFolder = "Assets/Localization/";

  // Registers the "localization" content kind with the engine's content.
  Localization(Engine& engine, ContentManager& content);
  Localization(const Localization&) = delete;
  Localization& operator=(const Localization&) = delete;

  // Loads the global sources once; a source that does not load is logged
  // and skipped. Lookups, CurrentLanguage, Sources and Languages call it
  // first, so mount the built-in packages before the first of them.
  void Initialize();
  bool initialized() const { return initialized_; }

  // A source counts from AddSource until RemoveSource (or until its asset is
  // freed). Adding one twice moves it to the front.
  void AddSource(LocalizationSource* source);
  void RemoveSource(const LocalizationSource* source);
  // The live sources, the one asked first first.
  std::vector<LocalizationSource*> Sources();
  // The languages of the live sources, each once, in the order first seen.
  std::vector<std::string> Languages();

  // The language texts come from (see above).
  std::string CurrentLanguage();
  // The language asked for; an empty name goes back to the system language.
  void SetCurrentLanguage(std::string language);
  const std::string& RequestedLanguage() const { return requested_; }

  // The text of a term in the current language; empty when there is none.
  std::string GetTranslation(std::string_view term);
  // False (out unchanged) when the current language has no text for term.
  bool TryGetTranslation(std::string_view term, std::string& out);
  bool HasTerm(std::string_view term) {
    std::string text;
    return TryGetTranslation(term, text);
  }

  // The term's text used as a format: "{0}" takes the first argument, and
  // so on. Numbers are written locale-free.
  template <class... Args>
  std::string GetFormatted(std::string_view term, const Args&... args) {
    return Format(GetTranslation(term), args...);
  }
  // The same text written into out, whose storage is kept (for texts
  // rewritten while the game runs).
  template <class... Args>
  void GetFormattedInto(std::string& out, std::string_view term, const Args&... args) {
    ArgSlot slots[sizeof...(Args) + 1];
    std::string_view views[sizeof...(Args) + 1];
    size_t n = 0;
    ((views[n] = slots[n].Set(args), ++n), ...);
    out.clear();
    if (const std::string* format = FindTranslation(term)) FormatInto(out, *format, std::span(views, n));
  }

  // "{n}" replaced by args[n]; "{{" and "}}" give one brace. A placeholder
  // with no argument, or any other brace text, stays as it is.
  static std::string FormatText(std::string_view format, const std::vector<std::string>& args);
  // FormatText appending to out.
  static void FormatInto(std::string& out, std::string_view format, std::span<const std::string_view> args);
  template <class... Args>
  static std::string Format(std::string_view format, const Args&... args) {
    return FormatText(format, std::vector<std::string>{ArgText(args)...});
  }

  // The language of the device, from LC_ALL, LC_MESSAGES or LANG (the first
  // one set), as a language name: "en_US.UTF-8" gives "English", "zh_CN"
  // "Chinese (Simplified)", "zh_TW" "Chinese (Traditional)". Unset, "C",
  // "POSIX" or a language not known here give English.
  static std::string SystemLanguage();
  // The same for one locale text.
  static std::string LanguageOfLocale(std::string_view locale);

 private:
  static std::string ArgText(std::string_view s) { return std::string(s); }
  static std::string ArgText(const std::string& s) { return s; }
  static std::string ArgText(const char* s) { return s ? std::string(s) : std::string(); }
  static std::string ArgText(float v) { return FormatFloat(v); }
  static std::string ArgText(double v) { return FormatFloat(static_cast<float>(v)); }
  static std::string ArgText(bool v) { return v ? "True" : "False"; }
  template <class T>
  static std::string ArgText(const T& v)
    requires std::is_integral_v<T>
  {
    return FormatInt(static_cast<int64_t>(v));
  }

  // One argument as text: numbers in a buffer of their own.
  struct ArgSlot {
    char buf[24];
    std::string owned;
    std::string_view Set(std::string_view s) { return s; }
    std::string_view Set(const std::string& s) { return s; }
    std::string_view Set(const char* s) { return s ? std::string_view(s) : std::string_view(); }
    std::string_view Set(bool v) { return v ? "True" : "False"; }
    std::string_view Set(float v) { return owned = FormatFloat(v); }
    std::string_view Set(double v) { return owned = FormatFloat(static_cast<float>(v)); }
    template <class T>
    std::string_view Set(const T& v)
      requires std::is_integral_v<T>
    {
      auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
      return std::string_view(buf, static_cast<size_t>(res.ptr - buf));
    }
  };

  // The current language's text of term, or null (warned once per term).
  // Valid until the sources change.
  const std::string* FindTranslation(std::string_view term);
  // The language of the first live source named `wanted`, else of the first
  // whose name shares its base name (the part before " ("); empty if none.
  std::string ResolveLanguage(std::string_view wanted) const;
  // The same, as the source's own name; null if none.
  const std::string* FindLanguage(std::string_view wanted) const;
  // The language texts come from, as a source's name; null when no source
  // has it (then no term has a text).
  const std::string* SourceLanguage();
  void Prune();

  ContentManager& content_;
  bool initialized_ = false;
  std::string requested_;
  std::vector<Ref<LocalizationSource>> sources_;  // asked first first
  std::set<std::pair<std::string, std::string>> warned_;
};

}  // namespace engine
