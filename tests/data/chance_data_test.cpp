// The chances the shipped on-hit buffs roll are keys of the chance table: a
// chance the table lacks fails every roll with an error in the log.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace data_test {
namespace {

namespace fs = std::filesystem;

nlohmann::json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in);
}

TEST(ChanceData, EveryOnHitBuffRollsAChanceTheTableHas) {
  const fs::path assets = fs::path(GAME_DATA_DIR) / "base/Assets";
  const nlohmann::json prdAsset = ReadJson(assets / "Data/Prd.json");
  std::set<int> keys;
  const nlohmann::json table = nlohmann::json::parse(prdAsset.at("text").get<std::string>());
  for (const auto& [key, step] : table.items()) keys.insert(std::stoi(key));
  ASSERT_FALSE(keys.empty());

  // With a single bullet and without the per-minute spread a buff rolls its
  // own prob, the largest chance it can roll.
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(assets / "Data/Buffs")) {
    if (entry.path().extension() != ".asset") continue;
    const nlohmann::json buff = ReadJson(entry.path());
    const nlohmann::json& script = buff["fields"]["script"];
    const std::string name = script.value("scriptName", "");
    if (name != "OnAttackApplyBuff" && name != "OnAttackApplyShift" && name != "OnAttackElectric") continue;
    SCOPED_TRACE(entry.path().filename().string());
    double prob = -1;
    bool perMinute = false;
    for (const nlohmann::json& v : script["values"]) {
      if (v.value("name", "") == "prob") prob = std::stod(v.value("value", "-1"));
      if (v.value("name", "") == "isProbPerMin") perMinute = v.value("value", "") == "True";
    }
    ASSERT_GE(prob, 0) << "no prob";
    if (perMinute) continue;
    const int chance = static_cast<int>(std::nearbyint(prob));
    EXPECT_TRUE(keys.count(chance)) << "chance " << chance << " is not in the chance table";
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace data_test
