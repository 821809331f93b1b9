/*
 * Compiles a QuickWave's one-line text into a WaveData, and checks groups and quick waves as they
 * are read from data. GetWaveData walks the text once with a running wait count and hands each
 * group token to GetGroupWave, which splits it into parts, gives these to roles in a fixed order,
 * and works out prefab, formation and rectangle. An angle token changes the group appended last,
 * so groups must be appended in text order. Compiling leaves the QuickWave unchanged; a text or
 * group beyond its limits is logged and gives a wave without groups or a group of count 0. Chapter
 * scaling comes later, when GetCount is called.
 */
#include "run/wave_notation.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/game_res.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/chapter_config.h"
#include "run/wave_limits.h"
#include "run/wave_data.h"

namespace game {

ENGINE_DEFINE_CLASS(GroupWave, "GroupWave") {
  c.Field("rect", &GroupWave::rect);
  c.Field("count", &GroupWave::count);
  c.Field("formation", &GroupWave::formation);
  c.Field("prefab", &GroupWave::prefab);
  c.Field("path", &GroupWave::path);
  c.Field("moveAngle", &GroupWave::moveAngle);
  c.Field("tempoIndex", &GroupWave::tempoIndex);
  c.Field("moveSpd", &GroupWave::moveSpd);
  c.Field("moveSpdMulti", &GroupWave::moveSpdMulti);
  c.Field("bulletAmount", &GroupWave::bulletAmount);
  c.Field("maxHpAdd", &GroupWave::maxHpAdd);
}

ENGINE_DEFINE_CLASS(QuickWave, "QuickWave") {
  c.Field("id", &QuickWave::id);
  c.Field("enemyA", &QuickWave::enemyA);
  c.Field("enemyB", &QuickWave::enemyB);
  c.Field("enemyC", &QuickWave::enemyC);
  c.Field("amountA", &QuickWave::amountA);
  c.Field("amountB", &QuickWave::amountB);
  c.Field("amountC", &QuickWave::amountC);
  c.Field("spdMultiA", &QuickWave::spdMultiA);
  c.Field("spdMultiB", &QuickWave::spdMultiB);
  c.Field("spdMultiC", &QuickWave::spdMultiC);
  c.Field("spdA", &QuickWave::spdA);
  c.Field("spdB", &QuickWave::spdB);
  c.Field("spdC", &QuickWave::spdC);
  c.Field("maxHpAddA", &QuickWave::maxHpAddA);
  c.Field("maxHpAddB", &QuickWave::maxHpAddB);
  c.Field("maxHpAddC", &QuickWave::maxHpAddC);
  c.Field("spawnTempo", &QuickWave::spawnTempo);
  c.Field("spawnPeriod", &QuickWave::spawnPeriod);
  c.Field("bulletTempo", &QuickWave::bulletTempo);
  c.Field("bulletPeriod", &QuickWave::bulletPeriod);
  c.Field("enemyMulti", &QuickWave::enemyMulti);
  c.Field("shootCapacity", &QuickWave::shootCapacity);
}

namespace {

using engine::mathf::CeilToInt;

// A scanner of the notation, left to right without backtracking or
// recursion, so that its cost and stack stay flat whatever the text. Each
// Match function gives the length of its token at i, or 0:
//   group  [a-z] ( ? [+-]? digits* )? digits* /? digits* [A-Z] digits* [a-z]*
//   angle  ( [+-]? digits+ )
//   wait   [-=]+
//   part   [a-z]+ | digits+ /? digits* | [A-Z] | angle   (the parts of a group)
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }

// Gives j back unchanged when no digit stands there, and stops at s.size() at the latest, so calls
// can be chained without checks between them. SkipLower and SkipOne keep the same rule.
size_t SkipDigits(std::string_view s, size_t j) {
  while (j < s.size() && IsDigit(s[j])) ++j;
  return j;
}
size_t SkipLower(std::string_view s, size_t j) {
  while (j < s.size() && IsLower(s[j])) ++j;
  return j;
}
size_t SkipOne(std::string_view s, size_t j, char c) { return j < s.size() && s[j] == c ? j + 1 : j; }

// Every optional piece before the kind letter takes a character class of
// its own, so taking each greedily finds the one match there is.
size_t MatchGroup(std::string_view s, size_t i) {
  if (i >= s.size() || !IsLower(s[i])) return 0;
  size_t j = SkipOne(s, i + 1, '(');
  if (j < s.size() && IsSign(s[j])) ++j;
  j = SkipDigits(s, j);
  j = SkipOne(s, j, ')');
  j = SkipDigits(s, j);
  j = SkipOne(s, j, '/');
  j = SkipDigits(s, j);
  // The kind letter is the one piece required after the lane key: "t3" alone gives 0, and
  // GetWaveData then steps over both characters singly.
  if (j >= s.size() || !IsUpper(s[j])) return 0;
  // The lower-case tail is greedy, so two groups need a wait, a blank or an angle between them. In
  // "t3B6q2A4" the token is "t3B6q", and the remaining "2A4" starts no token.
  return SkipLower(s, SkipDigits(s, j + 1)) - i;
}

size_t MatchAngle(std::string_view s, size_t i) {
  if (i >= s.size() || s[i] != '(') return 0;
  size_t j = i + 1;
  if (j < s.size() && IsSign(s[j])) ++j;
  const size_t digits = j;
  j = SkipDigits(s, j);
  // j == digits means that no digit was read, so "()" and "(+)" are not angles. For "(45)" j stops
  // at 3, on the closing bracket, and the length is 4.
  if (j == digits || j >= s.size() || s[j] != ')') return 0;
  return j + 1 - i;
}

size_t MatchWait(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && (s[j] == '-' || s[j] == '=')) ++j;
  return j - i;
}

// Cuts a token that MatchGroup accepted into the pieces GetGroupWave hands out: "e(1)2/3C5s" gives
// e, (1), 2/3, C, 5 and s.
size_t MatchGroupPart(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  if (IsLower(s[i])) return SkipLower(s, i) - i;
  if (IsDigit(s[i])) return SkipDigits(s, SkipOne(s, SkipDigits(s, i), '/')) - i;
  if (IsUpper(s[i])) return 1;
  return MatchAngle(s, i);
}

bool IsAngle(std::string_view s) { return !s.empty() && MatchAngle(s, 0) == s.size(); }

// The first signed integer ([+-]?digits+) of s; empty when there is none.
std::string_view FindSignedInt(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    size_t j = i;
    // A sign counts only with a digit right behind it, so "(-30)" gives "-30". The result is a
    // view into s and must not outlive it.
    if (IsSign(s[j]) && j + 1 < s.size() && IsDigit(s[j + 1])) ++j;
    if (IsDigit(s[j])) return s.substr(i, SkipDigits(s, j) - i);
  }
  return {};
}

// An int saturated from a wider result.
int Saturate(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// An optional sign and decimal digits, nothing else, within the int range;
// anything else fails and gives 0.
bool TryParseInt(std::string_view text, int& out) {
  // A failure overwrites the caller's default with 0. GetGroupWave relies on this: a formation
  // without a count turns the count from 1 to 0.
  out = 0;
  // std::from_chars accepts a leading minus but not a plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: ec reports a missing number or one beyond int, and the end check
  // refuses text left over, as in "3x".
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps std::toupper defined for bytes that are negative as plain
  // char.
  for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// The enemy template of the enemy table's first row of that reference name,
// while a run's resources are loaded.
engine::GameObject* FindEnemyPrefab(const std::string& referName) {
  if (!engine::Engine::Current()) return nullptr;
  GameRes* res = GameRes::Instance();
  if (!res || !res->enemyPool) return nullptr;
  // The first row with the name decides. With no such row the group gets no prefab but still keeps
  // its count and rectangle.
  for (const std::shared_ptr<EnemyData>& row : res->Enemies)
    if (row && row->referName() == referName) return row->prefab();
  return nullptr;
}

}  // namespace

std::string FormationName(EFormationType formation) {
  for (auto& [name, value] : engine::EnumNames<EFormationType>::Get())
    if (value == static_cast<int>(formation)) return std::string(name);
  return std::to_string(static_cast<int>(formation));
}

int GroupWave::ScaledCount(int count, int chapterId) {
  // Rounding is upwards: 6 enemies become 8 in chapter 5 (7.5) and 9 in chapter 8 (8.4).
  if (chapterId >= 5 && chapterId <= 7) return CeilToInt(static_cast<float>(count) * 1.25f);
  if (chapterId >= 8 && chapterId <= 10) return CeilToInt(static_cast<float>(count) * 1.4f);
  return count;
}

int GroupWave::GetCount() const {
  // The stored count stays unscaled, so repeated calls do not compound, and the result follows the
  // chapter that is current at the call.
  std::optional<int> chapter = CurrentChapterId();
  return chapter ? ScaledCount(count, *chapter) : count;
}

const std::map<std::string, EFormationType>& QuickWave::formationLut() {
  static const std::map<std::string, EFormationType> lut = [] {
    std::map<std::string, EFormationType> made;
    for (auto& [name, value] : engine::EnumNames<EFormationType>::Get()) {
      std::string key;
      // The key is made of the upper-case letters of the name: RandomColumn gives RC, BackSlashH
      // gives BSH.
      for (char ch : name)
        if (std::isupper(static_cast<unsigned char>(ch))) key += ch;
      // emplace keeps the first entry of a key, so a new formation needs initials that no other
      // has; otherwise the notation cannot reach it.
      made.emplace(key, static_cast<EFormationType>(value));
      if (engine::DebugLogOn()) engine::LogDebug("formation key " + key + ": " + std::string(name));
    }
    return made;
  }();
  return lut;
}

EFormationType QuickWave::GetFormationType(std::string_view formationStr, int columnCount) {
  const auto& lut = formationLut();
  // The keys are upper case, hence ToUpper: "bs" finds BS, BackSlash.
  auto it = lut.find(ToUpper(formationStr));
  if (it != lut.end()) return it->second;
  return columnCount > 0 ? EFormationType::QuickWaveByRect : EFormationType::QuickWaveByTime;
}

int QuickWave::GetWaitCount(std::string_view str) {
  int64_t count = 0;
  for (char ch : str) {
    if (ch == '-') count += 1;
    if (ch == '=') count += 5;
  }
  // A run may mix both signs: "-=-" counts 1 + 5 + 1 = 7.
  return Saturate(count);
}

void QuickWave::GetGroupVars(std::string_view str, GroupWave& groupWave) {
  const std::string_view number = FindSignedInt(str);
  if (number.empty()) return;
  int angle = 0;
  // Without a number that fits an int, the group keeps the angle its lane gave it.
  if (TryParseInt(number, angle)) groupWave.moveAngle = static_cast<float>(angle);
}

RectInt QuickWave::GetGridRect(int spawnDelay, char key, Vector2Int gridSize, Vector2Int marginSize,
                               float& moveAngle, int column, int row, int count, int offset) {
  // In 64 bits: every term is an int or a small multiple of one, so nothing
  // overflows, and the result saturates into the int range.
  const int64_t gx = gridSize.x, gy = gridSize.y, mx = marginSize.x, my = marginSize.y;
  const int64_t d = spawnDelay, o = offset;
  // GetGroupWave passes −1 or 0 when the token names no columns; both become one column here.
  const int64_t nc = column > 1 ? column : 1;
  // Rows given in the token win; otherwise they follow from the count, rounded up so that the last
  // row may be partly filled: 7 enemies in 3 columns take 3 rows. Without columns there is one
  // row.
  const int64_t nr =
      row > 0 ? row : column > 0 ? CeilToInt(static_cast<float>(count) / static_cast<float>(nc)) : 1;
  // s is the distance between neighbouring top lanes and h that between side lanes, in whole
  // cells. A grid of 13 × 20 with margin 2 × 3 gives s = 10 / 9 = 1 and h = 18 / 6 = 3.
  const int64_t s = (gx - 2 * mx + 1) / 9;
  const int64_t h = (gy - my + 1) / 6;
  const int64_t half = gx / 2;
  const int64_t hc = nc / 2;
  auto rect = [](int64_t x, int64_t y, int64_t width, int64_t height) {
    return RectInt{Saturate(x), Saturate(y), Saturate(width), Saturate(height)};
  };

  // A key's position in these strings is its lane number, so reordering the letters moves the
  // lanes.
  static constexpr std::string_view kTop = "qwertyuio";    // k = −4 .. +4
  static constexpr std::string_view kLeft = "asdf";        // k = 5, 4, 3, 2
  static constexpr std::string_view kRight = "hjkl";       // k = 2, 3, 4, 5
  moveAngle = 0;
  if (size_t i = kTop.find(key); i != std::string_view::npos) {
    const int64_t k = static_cast<int64_t>(i) - 4;
    // hc centres the group on its lane, and nr is subtracted so that the row nearest the screen
    // stays put however many rows there are. On the 13 × 20 grid, "t" with 3 columns and 2 rows
    // gives x = 6 − 1 = 5 and y = 3 − 2 = 1.
    return rect(o + half - hc + k * s, my - d - nr, nc, nr);
  }
  if (size_t i = kLeft.find(key); i != std::string_view::npos) {
    const int64_t k = 5 - static_cast<int64_t>(i);
    moveAngle = 90;
    // Width and height change places because the group is turned. y grows downwards, so a positive
    // offset moves a side group up, while on top it moves it right. With margin 2 × 3 on the 13 ×
    // 20 grid, "a" with 2 columns, 2 rows and one wait gives x = 2 − 1 − 2 = −1 and y = 20 − 1 − 1
    // − 15 = 3.
    return rect(mx - d - nr, gy - 1 - hc - o - k * h, nr, nc);
  }
  if (size_t i = kRight.find(key); i != std::string_view::npos) {
    const int64_t k = 2 + static_cast<int64_t>(i);
    moveAngle = -90;
    // nr is not subtracted here, since the group extends away from the screen to the right; on the
    // left and on top it would reach inwards without it.
    return rect(gx - mx + d, gy - 1 - hc - o - k * h, nr, nc);
  }
  return {0, 0, 0, 0};
}

GroupWave QuickWave::GetGroupWave(std::string_view groupStr, int waitCount, Vector2Int gridSize,
                                  Vector2Int marginSize) const {
  std::vector<std::string_view> parts;
  for (size_t at = 0; at < groupStr.size();) {
    const size_t n = MatchGroupPart(groupStr, at);
    // Characters that start no part, such as a bracket without its partner, are stepped over.
    if (n == 0) {
      ++at;
      continue;
    }
    parts.push_back(groupStr.substr(at, n));
    at += n;
  }

  char key = 'e';
  int offset = 0, columns = -1, rows = -1, count = 1;
  std::string enemyName;
  int spdMulti = 0, amount = -1, hpAdd = -1, tempoIndex = -1;
  engine::Vector2 spd;
  std::string formationText;

  // Each role is tried once, in order; a role that does not take the part
  // leaves it to the next.
  size_t i = 0;
  // MatchGroup lets no second lower-case letter follow the lane key directly, so this part is a
  // single letter.
  if (i < parts.size()) key = parts[i++].front();
  if (i < parts.size() && IsAngle(parts[i])) {
    const std::string_view p = parts[i++];
    TryParseInt(p.substr(1, p.size() - 2), offset);
  }
  if (i < parts.size()) {
    std::string_view p = parts[i];
    const size_t slash = p.find('/');
    // A token without columns has its kind letter here. The parse fails, columns becomes 0 and i
    // stays, so the kind role below still gets the letter. Later tests ask for columns > 0, so 0
    // and −1 mean the same.
    const bool parsed = TryParseInt(p.substr(0, slash), columns);
    // "2/" leaves rows at 0, and GetGridRect then works them out from the count.
    if (slash != std::string_view::npos) TryParseInt(p.substr(slash + 1), rows);
    if (parsed) ++i;
  }
  if (i < parts.size()) {
    const char kind = parts[i++].front();
    // Another capital letter is still consumed, but the group keeps the defaults above, with an
    // empty enemy name and tempo index −1.
    const int k = kind == 'A' ? 0 : kind == 'B' ? 1 : kind == 'C' ? 2 : -1;
    if (k >= 0) {
      const std::string* names[] = {&enemyA, &enemyB, &enemyC};
      const int spdMultis[] = {spdMultiA, spdMultiB, spdMultiC};
      const engine::Vector2 spds[] = {spdA, spdB, spdC};
      const int amounts[] = {amountA, amountB, amountC};
      const int hpAdds[] = {maxHpAddA, maxHpAddB, maxHpAddC};
      enemyName = *names[k];
      spdMulti = spdMultis[k];
      spd = spds[k];
      amount = amounts[k];
      hpAdd = hpAdds[k];
      tempoIndex = k;
    }
  }
  // When nothing follows the kind letter, the count stays 1: "eA" is one enemy.
  if (i < parts.size() && TryParseInt(parts[i], count)) ++i;
  if (i < parts.size()) formationText = parts[i++];

  if (engine::DebugLogOn())
    engine::LogDebug("key: " + std::string(1, key) + ", columnCount: " + std::to_string(columns) +
                     ", rowCount: " + std::to_string(rows) + ",  curEnemyName: " + enemyName +
                     ",  enemyCount: " + std::to_string(count) + ", formationType:" + formationText +
                     ", 等待：" + std::to_string(waitCount));

  GroupWave group;
  group.prefab = FindEnemyPrefab(enemyName);
  // Rounds up, so an enemyMulti of 1.5 turns 3 enemies into 5.
  group.count = CeilToInt(enemyMulti * static_cast<float>(count));
  group.formation = GetFormationType(formationText, columns);
  // Numbers past the limits would make a rectangle or a spawn list beyond
  // any screen or memory: the group is refused and spawns nothing.
  std::string refused;
  // Checks both directions, since an offset may be negative, and keeps only the first breach for
  // the log line.
  auto limit = [&](const char* what, int value, int most) {
    if (refused.empty() && (value > most || value < -most))
      refused = std::string(what) + " " + std::to_string(value) + " is beyond the limit of " + std::to_string(most);
  };
  limit("offset", offset, kMaxGridCells);
  limit("columns", columns, kMaxGridCells);
  limit("rows", rows, kMaxGridCells);
  limit("count", count, kMaxGroupEnemies);
  limit("count after enemyMulti", group.count, kMaxGroupEnemies);
  if (!refused.empty()) {
    engine::LogError("wave notation group \"" + std::string(groupStr) + "\": " + refused +
                     "; the group spawns nothing");
    group.count = 0;
    // The refused group is still returned and appended, so an angle token behind it lands on it
    // and not on the group before.
    return group;
  }
  // The count after enemyMulti sets the rows: "t3B6" with enemyMulti 1.5 has 9 enemies and so 3
  // rows. The call also replaces the default moveAngle of 720 with the lane's angle.
  group.rect = GetGridRect(waitCount, key, gridSize, marginSize, group.moveAngle, columns, rows, group.count, offset);
  group.tempoIndex = tempoIndex;
  group.moveSpd = spd;
  group.moveSpdMulti = spdMulti;
  group.bulletAmount = amount;
  group.maxHpAdd = hpAdd;
  return group;
}

std::shared_ptr<WaveData> QuickWave::GetWaveData(Vector2Int gridSize, Vector2Int marginSize) const {
  auto wave = std::make_shared<WaveData>();
  wave->delayScale = spawnPeriod;
  wave->id = id;
  wave->bulletTempo = bulletTempo;
  wave->bulletPeriod = static_cast<float>(bulletPeriod);
  wave->shootCapacity = shootCapacity;

  // Checked after the plain fields are set, so a wave with too long a text still carries its id,
  // tempo and shoot capacity.
  if (spawnTempo.size() > kMaxNotationLength) {
    engine::LogError("wave notation of " + std::to_string(spawnTempo.size()) + " characters is longer than the " +
                     std::to_string(kMaxNotationLength) + " allowed; the wave has no groups");
    return wave;
  }
  // Tokens are tried in this order at each place; a place that starts none
  // (a blank, say) is skipped.
  const std::string_view text = spawnTempo;
  int waitCount = 0;  // adds up over the whole line
  // Each round sets n to at least 1, so the scan ends. The token kinds begin with different
  // characters, so at most one matches at a place.
  for (size_t at = 0, n = 0; at < text.size(); at += n) {
    if ((n = MatchGroup(text, at)) != 0) {
      // The wait count is not reset after a group: in "e2A4-r2A4=t2A4" the groups stand 0, 1 and 6
      // cells out.
      wave->groups.push_back(GetGroupWave(text.substr(at, n), waitCount, gridSize, marginSize));
    } else if ((n = MatchAngle(text, at)) != 0) {
      // An angle before the first group has nothing to turn and is dropped. Waits in between do
      // not matter: the angle still goes to the last group.
      if (!wave->groups.empty()) GetGroupVars(text.substr(at, n), wave->groups.back());
    } else if ((n = MatchWait(text, at)) != 0) {
      // Added in 64 bits and then saturated, so a long run of waits cannot wrap to a negative
      // distance.
      waitCount = Saturate(int64_t{waitCount} + GetWaitCount(text.substr(at, n)));
    } else {
      n = 1;  // starts no token
    }
  }
  return wave;
}

std::shared_ptr<QuickWave> QuickWave::Clone() const {
  auto copy = std::make_shared<QuickWave>(*this);
  // The copy's id is 0 until the caller sets one; GetWaveData passes it on to the compiled wave.
  copy->id = 0;
  return copy;
}

}  // namespace game

void engine::FieldReader<game::GroupWave>::Read(game::GroupWave& v, const nlohmann::json& j, FieldReadContext& ctx) {
  ReadFields(&v, game::GroupWave::StaticClass(), j, ctx);
  // Checked after ReadFields, on the value the group really holds. Groups compiled from the
  // notation do not come through here, which is why GetGroupWave has its own limit on the count.
  if (v.count < 0 || v.count > game::kMaxGroupEnemies) {
    FieldReadContext::Scope at(ctx, "count");
    ctx.Fail(std::to_string(v.count) + " is outside 0 .. " + std::to_string(game::kMaxGroupEnemies) + " enemies");
  }
}

void engine::FieldReader<game::QuickWave>::Read(game::QuickWave& v, const nlohmann::json& j, FieldReadContext& ctx) {
  ReadFields(&v, game::QuickWave::StaticClass(), j, ctx);
  auto limit = [&](const char* field, const std::string& text, size_t most) {
    // size() counts bytes, and a text of exactly the limit passes.
    if (text.size() <= most) return;
    FieldReadContext::Scope at(ctx, field);
    ctx.Fail("a text of " + std::to_string(text.size()) + " characters is longer than the " + std::to_string(most) +
             " allowed");
  };
  // GetWaveData tests this length again, which covers a QuickWave filled in code instead of read
  // from data.
  limit("spawnTempo", v.spawnTempo, game::kMaxNotationLength);
  limit("bulletTempo", v.bulletTempo, game::kMaxTempoLength);
}
