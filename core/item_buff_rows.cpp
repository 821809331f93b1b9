/*
 * Turns the text cells of ability rows into the numbers and yes/no answers that rule checks need,
 * and lets a chapter's override rewrite an ability row. The parsers in ability_text keep no state
 * and work on views of the caller's text; the row classes read their cells through TableRow and
 * hand enumeration cells to ParseEnum. OverrideData changes the very row it is given, so a caller
 * that needs the original values must clone the row first.
 */
#include "core/item_buff_rows.h"

#include <charconv>

#include "engine/number_text.h"

namespace game {

ENGINE_DEFINE_CLASS(ItemBuffData, "ItemBuffData") {}
ENGINE_DEFINE_CLASS(ItemBuffOverride, "ItemBuffOverride") {}

namespace ability_text {
namespace {

// Stand in for a bound left empty: "5-" reads as 5 to 9999 and "-5" as 0 to 5. A chapter or level
// above 9999 is therefore outside even an open-ended range.
constexpr int kOpenLow = 0;
constexpr int kOpenHigh = 9999;

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// "lo-hi" into its two bounds (what follows a second "-" is not looked at);
// false when there is no "-". Range checks run at every offer, so they
// read the text in place.
bool SplitBounds(std::string_view text, std::string_view& lo, std::string_view& hi) {
  // In "3-7-9" dash is 1 and next is 3, so lo is "3" and hi is the one character between them,
  // "7". The first "-" is always the separator, so a bound cannot be negative, and "3--5" has an
  // empty upper bound.
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  const size_t next = text.find('-', dash + 1);
  lo = text.substr(0, dash);
  hi = text.substr(dash + 1, next == std::string_view::npos ? next : next - dash - 1);
  return true;
}

[[noreturn]] void Fail(std::string_view what, std::string_view text) {
  throw TableError(std::string(what) + " \"" + std::string(text) + "\" is no whole number");
}

// Blank is tested before parsing, so the caller decides what an empty part means: an open bound in
// a range, chapter 0 for a lone entry. `whole` is used for the error message only.
int Number(std::string_view part, std::string_view whole, int whenBlank) {
  if (Blank(part)) return whenBlank;
  int32_t v = 0;
  if (!engine::ParseInt(part, v)) Fail("the entry of", whole);
  return v;
}

}  // namespace

std::vector<int32_t> ParseIds(std::string_view text, bool skipBlank) {
  std::vector<int32_t> ids;
  ParseIdsInto(text, ids, skipBlank);
  return ids;
}

void ParseIdsInto(std::string_view text, std::vector<int32_t>& out, bool skipBlank) {
  // Emptied before anything can throw: after a TableError, out holds the entries read ahead of the
  // bad one, not its former content.
  out.clear();
  // Without this return a blank cell would count as one blank entry and fail when skipBlank is
  // false.
  if (Blank(text)) return;
  // The entries between commas, walked in place (an offer checks many).
  for (size_t start = 0;;) {
    const size_t at = text.find(',', start);
    const std::string_view part = text.substr(start, at == std::string_view::npos ? at : at - start);
    if (!(skipBlank && Blank(part))) {
      int32_t v = 0;
      if (!engine::ParseInt(part, v)) Fail("the id list entry of", text);
      out.push_back(v);
    }
    // Tested after the entry is handled, so the last one is read too. A trailing comma gives one
    // more, empty entry: start then equals the text's size, which find and substr accept.
    if (at == std::string_view::npos) return;
    start = at + 1;
  }
}

// Stops at the first entry that admits the chapter, so entries behind it are not checked: "1-3,x"
// admits chapter 2 but throws for chapter 5.
bool ChaptersAdmit(std::string_view text, int chapter) {
  if (Blank(text)) return true;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    const std::string_view entry = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    std::string_view lo, hi;
    if (!SplitBounds(entry, lo, hi)) {
      if (Number(entry, text, 0) == chapter) return true;
    } else {
      // Both bounds are parsed before either is compared, so a malformed upper bound throws even
      // when the lower one already excludes the chapter. Reversed bounds such as "7-3" admit
      // nothing.
      const int low = Number(lo, text, kOpenLow), high = Number(hi, text, kOpenHigh);
      if (low <= chapter && chapter <= high) return true;
    }
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// Unlike in ChaptersAdmit, a lone number is no exact match: "5" has no "-", so it is not even
// parsed and every level passes.
bool RangeAdmits(std::string_view text, int level) {
  std::string_view lo, hi;
  if (!SplitBounds(text, lo, hi)) return true;
  const int low = Number(lo, text, kOpenLow), high = Number(hi, text, kOpenHigh);
  return low <= level && level <= high;
}

// Returns the position in `names`, so callers must list the names in the order of the enumerator
// values, starting at 0. A number is returned as it stands, without being compared to the count of
// names: "7" gives 7.
int ParseEnum(std::string_view text, std::initializer_list<std::string_view> names, int fallback) {
  if (text.empty()) return fallback;
  int index = 0;
  for (std::string_view name : names) {
    if (name == text) return index;
    ++index;
  }
  int32_t v = 0;
  // A decimal number only: no blanks or sign tricks around it.
  if (text.find_first_not_of("-0123456789") == std::string_view::npos && engine::ParseInt(text, v)) return v;
  return fallback;
}

}  // namespace ability_text

namespace {

// The cell as text for the enumeration columns: a text cell as it is, a
// number in decimal, no value as empty.
std::string EnumText(const VarDict& cells, std::string_view column) {
  VarValue v;
  cells.TryGet(column, v);
  // Numbers become text so that both cell kinds take the same way through ParseEnum: 2 turns into
  // "2" and comes back as 2. Other kinds end as empty text and so give the fallback.
  if (v.kind() == VarKind::Int) return engine::FormatInt(v.AsInt());
  if (v.kind() == VarKind::String) return v.AsString();
  return {};
}

std::string QualityWord(int32_t quality) {
  if (quality == 0) return "蓝";
  if (quality == 1) return "紫";
  return "橙";
}

}  // namespace

ItemPoolType ItemBuffData::dropPool() const {
  // Must come first: EnumText treats an absent cell like an empty one, and the fallback 0 would
  // hide a missing column.
  RequireCell("dropPool");
  return static_cast<ItemPoolType>(
      ability_text::ParseEnum(EnumText(variables_, "dropPool"), {"LevelUp", "Angel", "Devil"}, 0));
}

EItemCategory ItemBuffData::category() const {
  RequireCell("category");
  return static_cast<EItemCategory>(
      ability_text::ParseEnum(EnumText(variables_, "category"), {"Attack", "Defense", "Special"}, 0));
}

int32_t ItemBuffData::recommend() const {
  // Only an absent column gives 0; a present cell of the wrong type still fails in IntCell.
  if (!variables_.Contains("recommend")) return 0;
  return IntCell("recommend");
}

std::shared_ptr<ItemBuffData> ItemBuffData::Clone() const {
  auto copy = std::shared_ptr<ItemBuffData>(new ItemBuffData(*this));
  // The copy constructor brings the cached texts along; emptying them makes the clone look up its
  // own.
  copy->name.clear();
  copy->description.clear();
  return copy;
}

namespace {

// The term "<prefix><id>" spelled out in `buffer`, without the heap.
std::string_view ItemTerm(char (&buffer)[40], std::string_view prefix, int32_t id) {
  // Both prefixes in use have 13 characters and an int32_t takes at most 11 ("-2147483648"), so 24
  // of the 40 bytes are enough. The returned view points into the caller's buffer and has no
  // terminating zero.
  prefix.copy(buffer, prefix.size());
  const auto [end, ec] = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer, id);
  (void)ec;  // an int32_t always fits after a short prefix
  return std::string_view(buffer, static_cast<size_t>(end - buffer));
}

}  // namespace

// The term is only spelled out until the text is cached.
const std::string& ItemBuffData::GetName() {
  if (!name.empty()) return name;
  char term[40];
  return CachedText(name, ItemTerm(term, "Name_ItemBuff", id()));
}

const std::string& ItemBuffData::GetDescription() {
  if (!description.empty()) return description;
  char term[40];
  return CachedText(description, ItemTerm(term, "Desc_ItemBuff", id()));
}

std::string ItemBuffData::GetQualityStr() const { return QualityWord(quality()); }

// The values are dropped; the calls are made for the TableError they throw, and the first bad
// column ends the check. The asset columns need RequireCell because their getters return null
// instead of failing. Id lists and ranges are only fetched as text here, so a malformed entry
// shows up when it is parsed.
void ItemBuffData::CheckColumns() const {
  id();
  RequireCell("icon");
  quality();
  dropPool();
  category();
  ownerId();
  recommend();
  score();
  maxSpawn();
  maxStack();
  precondition();
  equivalent();
  replace();
  levelRange();
  chapters();
  spawnWeight();
  decreaseWeight();
  RequireCell("buffObject1");
  RequireCell("buffObject2");
  RequireCell("buffObject3");
  RequireCell("buffObject4");
}

std::shared_ptr<ItemBuffOverride> ItemBuffOverride::Clone() const {
  return std::shared_ptr<ItemBuffOverride>(new ItemBuffOverride(*this));
}

void ItemBuffOverride::OverrideData(ItemBuffData* row) const {
  if (!row || row->id() != id()) return;
  // Equal bounds limit the row to one chapter: chapterId 3 gives "3-3", which ChaptersAdmit
  // accepts for 3 alone.
  const std::string chapter = engine::FormatInt(chapterId());
  row->chapters(chapter + "-" + chapter);
  row->recommend(recommend());
  row->maxSpawn(maxSpawn());
  row->maxStack(maxStack());
  row->levelRange(levelRange());
  row->spawnWeight(spawnWeight());
  row->decreaseWeight(decreaseWeight());
}

// Reads the same cells that OverrideData copies one after another, where a failure midway would
// leave the row partly replaced.
void ItemBuffOverride::CheckColumns() const {
  id();
  chapterId();
  recommend();
  maxSpawn();
  maxStack();
  levelRange();
  spawnWeight();
  decreaseWeight();
}

std::string ItemBuffInfo::GetQualityStr() const { return QualityWord(quality); }

std::vector<Buff*> ExcelSOUtility::GetItemBuffs(const std::vector<std::shared_ptr<ItemBuffData>>& Items,
                                                int32_t itemId) {
  std::vector<Buff*> out;
  for (const auto& row : Items) {
    // An empty slot (a row whose class was not found) names no ability.
    if (!row || row->id() != itemId) continue;
    for (Buff* buff : {row->buffObject1(), row->buffObject2(), row->buffObject3(), row->buffObject4()})
      if (buff) out.push_back(buff);
    // The first row with the id decides, even if it grants no buffs; later rows with the same id
    // are not looked at.
    break;
  }
  return out;
}

}  // namespace game
