/*
 * Chooses a language and looks up terms in the text sources that carry it. Sources come from files
 * under the global folder, loaded by the first query, and from components that add theirs in Awake
 * and withdraw it in OnDestroy. The source added last stands first in sources_ and wins when
 * several hold the same term. The language is worked out again at each lookup, from the requested
 * name or the system locale, and matched against the sources present. Pointers returned into a
 * source hold only while that source lives unchanged.
 */
#include "engine/localization.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

ENGINE_DEFINE_CLASS(LocalizationSource, "LocalizationSource") {}
ENGINE_DEFINE_CLASS(LocalizationSourceComponent, "LocalizationSourceComponent") {
  c.Field("source", &LocalizationSourceComponent::source);
}

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for most negative values, which a plain char can hold for bytes above
  // 127.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

std::string_view BaseName(std::string_view language) {
  // "Chinese (Simplified)" gives "Chinese"; a name with no bracketed part comes back whole. The
  // result is a view into the argument.
  size_t cut = language.find(" (");
  return cut == std::string_view::npos ? language : language.substr(0, cut);
}

// Language codes of ISO 639-1 and the names sources use for them.
struct LanguageName {
  std::string_view code;
  std::string_view name;
};
constexpr LanguageName kLanguages[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},      {"be", "Belarusian"}, {"bg", "Bulgarian"},  {"ca", "Catalan"},
    {"cs", "Czech"},     {"da", "Danish"},      {"de", "German"},     {"el", "Greek"},      {"en", "English"},
    {"es", "Spanish"},   {"et", "Estonian"},    {"eu", "Basque"},     {"fa", "Persian"},    {"fi", "Finnish"},
    {"fo", "Faroese"},   {"fr", "French"},      {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "Croatian"},
    {"hu", "Hungarian"}, {"id", "Indonesian"},  {"is", "Icelandic"},  {"it", "Italian"},    {"ja", "Japanese"},
    {"ko", "Korean"},    {"lt", "Lithuanian"},  {"lv", "Latvian"},    {"ms", "Malay"},      {"nb", "Norwegian"},
    {"nl", "Dutch"},     {"nn", "Norwegian"},   {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"},
    {"ro", "Romanian"},  {"ru", "Russian"},     {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sr", "Serbian"},
    {"sv", "Swedish"},   {"th", "Thai"},        {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
};

}  // namespace

// --- LocalizationSource ---

const std::string* LocalizationSource::Find(std::string_view term) const {
  auto it = terms.find(term);
  return it == terms.end() ? nullptr : &it->second;
}

// --- LocalizationSourceComponent ---

void LocalizationSourceComponent::Awake() {
  LocalizationSource* s = source.get();
  if (!s) {
    LogWarning("localization: \"" + gameObject().name() + "\" holds no localization source");
    return;
  }
  engine().localization().AddSource(s);
  added_ = s;
}

void LocalizationSourceComponent::OnDestroy() {
  if (!added_) return;
  // added_ is what Awake registered, even if source has been changed since. With no current engine
  // the removal is skipped.
  if (Engine* e = Engine::Current()) e->localization().RemoveSource(added_);
  added_ = nullptr;
}

// --- Localization ---

Localization::Localization(Engine& /*engine*/, ContentManager& content) : content_(content) {
  content_.RegisterKind("localization", [](const nlohmann::json& doc, FieldReadContext& reader) -> std::unique_ptr<Object> {
    for (auto& [key, v] : doc.items())
      if (key != "type" && key != "language" && key != "terms")
        reader.Fail("a localization source has no member \"" + key + "\"");
    if (!doc.contains("language") || !doc["language"].is_string() || doc["language"].get_ref<const std::string&>().empty())
      reader.Fail("a localization source needs a \"language\" name");
    if (!doc.contains("terms") || !doc["terms"].is_object())
      reader.Fail("a localization source needs \"terms\": an object of term to text");
    auto source = std::make_unique<LocalizationSource>();
    source->language = doc["language"].get<std::string>();
    FieldReadContext::Scope at(reader, "terms");
    for (auto& [term, text] : doc["terms"].items()) {
      FieldReadContext::Scope item(reader, term);
      if (term.empty()) reader.Fail("a term needs a name");
      if (!text.is_string()) reader.Fail("expected a text, got " + JsonKind(text));
      source->terms.emplace(term, text.get<std::string>());
    }
    return source;
  });
}

void Localization::Initialize() {
  if (initialized_) return;
  // Set before the loads, so a query made during one returns instead of starting over, and a
  // source that fails is not tried again.
  initialized_ = true;
  std::set<std::string> addresses;
  for (const Package& p : content_.packages())
    for (const PackageFile& f : p.files)
      if (f.address.starts_with(kGlobalFolder)) addresses.insert(f.address);
  // The set drops addresses repeated across packages and fixes the order. Each source goes in at
  // the front, so of two files with the same language and term the later address wins.
  for (const std::string& address : addresses) {
    try {
      AddSource(content_.Load<LocalizationSource>(address));
    } catch (const AssetError& e) {
      LogError(std::string("localization: a global source does not load: ") + e.what());
    }
  }
}

void Localization::Prune() {
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(), [](const Ref<LocalizationSource>& s) { return !s; }),
                 sources_.end());
}

void Localization::AddSource(LocalizationSource* source) {
  if (!source) return;
  // Adding a known source again moves it to the front instead of listing it twice.
  RemoveSource(source);
  sources_.insert(sources_.begin(), Ref<LocalizationSource>(source));
}

void Localization::RemoveSource(const LocalizationSource* source) {
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                [&](const Ref<LocalizationSource>& s) { return !s || s.get() == source; }),
                 sources_.end());
}

std::vector<LocalizationSource*> Localization::Sources() {
  Initialize();
  std::vector<LocalizationSource*> out;
  for (auto& s : sources_)
    if (s) out.push_back(s.get());
  return out;
}

std::vector<std::string> Localization::Languages() {
  Initialize();
  std::vector<std::string> out;
  for (auto& s : sources_)
    if (s && std::find(out.begin(), out.end(), s->language) == out.end()) out.push_back(s->language);
  return out;
}

std::string Localization::ResolveLanguage(std::string_view wanted) const {
  const std::string* found = FindLanguage(wanted);
  return found ? *found : std::string();
}

const std::string* Localization::FindLanguage(std::string_view wanted) const {
  // An exact name beats a related one whatever the order of sources; only then are names compared
  // without their bracketed part. Wanting "Chinese (Traditional)" with only "Chinese (Simplified)"
  // present finds the latter.
  for (auto& s : sources_)
    if (s && s->language == wanted) return &s->language;
  std::string_view base = BaseName(wanted);
  for (auto& s : sources_)
    if (s && BaseName(s->language) == base) return &s->language;
  return nullptr;
}

// Makes the same choice as CurrentLanguage but gives null when no source fits, and copies no
// source's name. The result points into a source, not into the temporary system name.
const std::string* Localization::SourceLanguage() {
  Initialize();
  // As CurrentLanguage: a source with no language name never counts.
  const std::string* found = requested_.empty() ? FindLanguage(SystemLanguage()) : FindLanguage(requested_);
  if (!found || found->empty()) found = FindLanguage(kDefaultLanguage);
  return found && !found->empty() ? found : nullptr;
}

std::string Localization::CurrentLanguage() {
  Initialize();
  std::string wanted = requested_.empty() ? SystemLanguage() : requested_;
  if (std::string found = ResolveLanguage(wanted); !found.empty()) return found;
  if (std::string found = ResolveLanguage(kDefaultLanguage); !found.empty()) return found;
  return wanted;
}

// The name is not checked here. Lookups read it afresh, so it can be set before its sources
// arrive, and an empty name goes back to the system language.
void Localization::SetCurrentLanguage(std::string language) { requested_ = std::move(language); }

bool Localization::TryGetTranslation(std::string_view term, std::string& out) {
  Initialize();
  // The loop below dereferences each entry, so dead references have to go first.
  Prune();
  // With no source of the wanted language (nor English) nothing matches.
  const std::string* language = SourceLanguage();
  if (!language) return false;
  // Only sources with exactly the chosen name are searched. A term absent there is not looked up
  // in the default language, which stands in only when the wanted language matches no source.
  for (auto& s : sources_) {
    if (s->language != *language) continue;
    if (const std::string* text = s->Find(term)) {
      out = *text;
      return true;
    }
  }
  return false;
}

const std::string* Localization::FindTranslation(std::string_view term) {
  Initialize();
  Prune();
  if (const std::string* language = SourceLanguage()) {
    for (auto& s : sources_) {
      if (s->language != *language) continue;
      if (const std::string* text = s->Find(term)) return text;
    }
  }
  std::string language = CurrentLanguage();
  // The set keeps the pairs already reported, so a term asked for every frame logs once per
  // language.
  if (warned_.emplace(language, std::string(term)).second)
    LogWarning("localization: no " + language + " text for the term \"" + std::string(term) + "\"");
  return nullptr;
}

std::string Localization::GetTranslation(std::string_view term) {
  const std::string* text = FindTranslation(term);
  return text ? *text : std::string();
}

std::string Localization::FormatText(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size());
  std::vector<std::string_view> views(args.begin(), args.end());
  FormatInto(out, format, views);
  return out;
}

// Appends to out without clearing it. Neither format nor args may view out's own buffer, since
// growth can move it. With args "3" and "10", "{0}/{1} {{x}}" adds "3/10 {x}".
void Localization::FormatInto(std::string& out, std::string_view format, std::span<const std::string_view> args) {
  for (size_t i = 0; i < format.size();) {
    char ch = format[i];
    if ((ch == '{' || ch == '}') && i + 1 < format.size() && format[i + 1] == ch) {
      out.push_back(ch);
      i += 2;
      continue;
    }
    if (ch == '{') {
      size_t close = format.find('}', i + 1);
      std::string_view inside =
          close == std::string_view::npos ? std::string_view{} : format.substr(i + 1, close - i - 1);
      // At most 9 digits keep stoul in range, as 999999999 fits in 32 bits.
      bool digits = !inside.empty() && inside.size() <= 9 &&
                    std::all_of(inside.begin(), inside.end(), [](char d) { return d >= '0' && d <= '9'; });
      if (digits) {
        size_t index = static_cast<size_t>(std::stoul(std::string(inside)));
        if (index < args.size()) {
          // Inserted text is not scanned again, so braces in an argument stay as they are.
          out += args[index];
          i = close + 1;
          continue;
        }
      }
    }
    // A placeholder that names no argument stays as text: "{5}" with two args is copied character
    // by character.
    out.push_back(ch);
    ++i;
  }
}

std::string Localization::LanguageOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier], or with "-" between the parts.
  std::string text = Lower(locale.substr(0, std::min(locale.find('.'), locale.find('@'))));
  std::replace(text.begin(), text.end(), '-', '_');
  std::string_view rest = text;
  std::string_view language = rest.substr(0, rest.find('_'));
  std::string_view region = language.size() < rest.size() ? rest.substr(language.size() + 1) : std::string_view{};
  // "zh_HK.UTF-8" arrives here as "zh" and "hk" and reads as Traditional; "zh-Hant-TW" has the
  // region "hant_tw", caught by its start; "zh_CN" falls through to Simplified.
  if (language == "zh") {
    if (region == "tw" || region == "hk" || region == "mo" || region.starts_with("hant"))
      return "Chinese (Traditional)";
    if (region.empty()) return "Chinese";
    return "Chinese (Simplified)";
  }
  // The region plays no part for the others, so "de_AT" gives German. Unlisted codes, such as that
  // of the "C" locale, give the default.
  for (const LanguageName& l : kLanguages)
    if (l.code == language) return std::string(l.name);
  return std::string(kDefaultLanguage);
}

std::string Localization::SystemLanguage() {
  // The first variable that is set and not empty decides, even if its language is unknown. With
  // LC_ALL empty, LC_MESSAGES unset and LANG at de_DE.UTF-8, the answer is German.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return LanguageOfLocale(value);
  }
  return std::string(kDefaultLanguage);
}

}  // namespace engine
