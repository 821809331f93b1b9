#include "run/wave_notation.h"

#include <cctype>
#include <charconv>
// g++ 12 with the address sanitizer warns of a maybe-uninitialized member
// inside <regex>'s own state machine; the warning is about the library, not
// this file, and this is the only user of <regex>.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <vector>

#include "core/game_res.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "run/chapter_config.h"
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
using engine::mathf::IntDiv;

// The three tokens of a line, and the parts of a group.
constexpr const char* kGroupPattern = "[a-z][(]?[+-]?[0-9]*[)]?[0-9]*[/]?[0-9]*[A-Z][0-9]*[a-z]*";
constexpr const char* kAnglePattern = "[(][+-]?[0-9]+[)]";
constexpr const char* kWaitPattern = "[-=]+";
constexpr const char* kGroupPartPattern = "[a-z]+|[0-9]+[/]?[0-9]*|[A-Z]|[(][+-]?[0-9]+[)]";
constexpr const char* kSignedIntPattern = "[+-]?[0-9]+";

const std::regex& GroupRegex() {
  static const std::regex re(kGroupPattern);
  return re;
}
const std::regex& AngleRegex() {
  static const std::regex re(kAnglePattern);
  return re;
}
const std::regex& WaitRegex() {
  static const std::regex re(kWaitPattern);
  return re;
}
const std::regex& TokenRegex() {
  static const std::regex re(std::string(kGroupPattern) + "|" + kAnglePattern + "|" + kWaitPattern);
  return re;
}
const std::regex& GroupPartRegex() {
  static const std::regex re(kGroupPartPattern);
  return re;
}
const std::regex& SignedIntRegex() {
  static const std::regex re(kSignedIntPattern);
  return re;
}

// An optional sign and decimal digits, nothing else, within the int range;
// anything else fails and gives 0.
bool TryParseInt(std::string_view text, int& out) {
  out = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// The enemy template of the enemy table's first row of that reference name,
// while a run's resources are loaded.
engine::GameObject* FindEnemyPrefab(const std::string& referName) {
  if (!engine::Engine::Current()) return nullptr;
  GameRes* res = GameRes::Instance();
  if (!res || !res->enemyPool) return nullptr;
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
  if (chapterId >= 5 && chapterId <= 7) return CeilToInt(static_cast<float>(count) * 1.25f);
  if (chapterId >= 8 && chapterId <= 10) return CeilToInt(static_cast<float>(count) * 1.4f);
  return count;
}

int GroupWave::GetCount() const {
  std::optional<int> chapter = CurrentChapterId();
  return chapter ? ScaledCount(count, *chapter) : count;
}

const std::map<std::string, EFormationType>& QuickWave::formationLut() {
  static const std::map<std::string, EFormationType> lut = [] {
    std::map<std::string, EFormationType> made;
    for (auto& [name, value] : engine::EnumNames<EFormationType>::Get()) {
      std::string key;
      for (char ch : name)
        if (std::isupper(static_cast<unsigned char>(ch))) key += ch;
      made.emplace(key, static_cast<EFormationType>(value));
      engine::LogDebug("formation key " + key + ": " + std::string(name));
    }
    return made;
  }();
  return lut;
}

EFormationType QuickWave::GetFormationType(std::string_view formationStr, int columnCount) {
  const auto& lut = formationLut();
  auto it = lut.find(ToUpper(formationStr));
  if (it != lut.end()) return it->second;
  return columnCount > 0 ? EFormationType::QuickWaveByRect : EFormationType::QuickWaveByTime;
}

int QuickWave::GetWaitCount(std::string_view str) {
  int count = 0;
  for (char ch : str) {
    if (ch == '-') count += 1;
    if (ch == '=') count += 5;
  }
  return count;
}

void QuickWave::GetGroupVars(std::string_view str, GroupWave& groupWave) {
  const std::string text(str);
  std::smatch m;
  if (!std::regex_search(text, m, SignedIntRegex())) return;
  int angle = 0;
  if (TryParseInt(m.str(0), angle)) groupWave.moveAngle = static_cast<float>(angle);
}

RectInt QuickWave::GetGridRect(int spawnDelay, char key, Vector2Int gridSize, Vector2Int marginSize,
                               float& moveAngle, int column, int row, int count, int offset) {
  const int gx = gridSize.x, gy = gridSize.y, mx = marginSize.x, my = marginSize.y;
  const int d = spawnDelay, o = offset;
  const int nc = column > 1 ? column : 1;
  const int nr = row > 0 ? row : column > 0 ? CeilToInt(static_cast<float>(count) / static_cast<float>(nc)) : 1;
  const int s = IntDiv(gx - 2 * mx + 1, 9);
  const int h = IntDiv(gy - my + 1, 6);
  const int half = IntDiv(gx, 2);
  const int hc = IntDiv(nc, 2);

  static constexpr std::string_view kTop = "qwertyuio";    // k = −4 .. +4
  static constexpr std::string_view kLeft = "asdf";        // k = 5, 4, 3, 2
  static constexpr std::string_view kRight = "hjkl";       // k = 2, 3, 4, 5
  moveAngle = 0;
  if (size_t i = kTop.find(key); i != std::string_view::npos) {
    const int k = static_cast<int>(i) - 4;
    return {o + half - hc + k * s, my - d - nr, nc, nr};
  }
  if (size_t i = kLeft.find(key); i != std::string_view::npos) {
    const int k = 5 - static_cast<int>(i);
    moveAngle = 90;
    return {mx - d - nr, gy - 1 - hc - o - k * h, nr, nc};
  }
  if (size_t i = kRight.find(key); i != std::string_view::npos) {
    const int k = 2 + static_cast<int>(i);
    moveAngle = -90;
    return {gx - mx + d, gy - 1 - hc - o - k * h, nr, nc};
  }
  return {0, 0, 0, 0};
}

GroupWave QuickWave::GetGroupWave(std::string_view groupStr, int waitCount, Vector2Int gridSize,
                                  Vector2Int marginSize) const {
  std::vector<std::string> parts;
  const std::string text(groupStr);
  for (std::sregex_iterator it(text.begin(), text.end(), GroupPartRegex()), end; it != end; ++it)
    parts.push_back(it->str());

  char key = 'e';
  int offset = 0, columns = -1, rows = -1, count = 1;
  std::string enemyName;
  int spdMulti = 0, amount = -1, hpAdd = -1, tempoIndex = -1;
  engine::Vector2 spd;
  std::string formationText;

  // Each role is tried once, in order; a role that does not take the part
  // leaves it to the next.
  size_t i = 0;
  if (i < parts.size()) key = parts[i++].front();
  if (i < parts.size() && std::regex_match(parts[i], AngleRegex())) {
    const std::string& p = parts[i++];
    TryParseInt(std::string_view(p).substr(1, p.size() - 2), offset);
  }
  if (i < parts.size()) {
    std::string_view p = parts[i];
    const size_t slash = p.find('/');
    const bool parsed = TryParseInt(p.substr(0, slash), columns);
    if (slash != std::string_view::npos) TryParseInt(p.substr(slash + 1), rows);
    if (parsed) ++i;
  }
  if (i < parts.size()) {
    const char kind = parts[i++].front();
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
  if (i < parts.size() && TryParseInt(parts[i], count)) ++i;
  if (i < parts.size()) formationText = parts[i++];

  engine::LogDebug("key: " + std::string(1, key) + ", columnCount: " + std::to_string(columns) +
                   ", rowCount: " + std::to_string(rows) + ",  curEnemyName: " + enemyName +
                   ",  enemyCount: " + std::to_string(count) + ", formationType:" + formationText +
                   ", 等待：" + std::to_string(waitCount));

  GroupWave group;
  group.prefab = FindEnemyPrefab(enemyName);
  group.count = CeilToInt(enemyMulti * static_cast<float>(count));
  group.formation = GetFormationType(formationText, columns);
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

  int waitCount = 0;  // adds up over the whole line
  for (std::sregex_iterator it(spawnTempo.begin(), spawnTempo.end(), TokenRegex()), end; it != end; ++it) {
    const std::string token = it->str();
    if (std::regex_match(token, GroupRegex())) {
      wave->groups.push_back(GetGroupWave(token, waitCount, gridSize, marginSize));
    } else if (std::regex_match(token, AngleRegex())) {
      if (!wave->groups.empty()) GetGroupVars(token, wave->groups.back());
    } else if (std::regex_match(token, WaitRegex())) {
      waitCount += GetWaitCount(token);
    }
  }
  return wave;
}

std::shared_ptr<QuickWave> QuickWave::Clone() const {
  auto copy = std::make_shared<QuickWave>(*this);
  copy->id = 0;
  return copy;
}

}  // namespace game
