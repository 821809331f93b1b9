#pragma once
// Chances that come out evenly. Critical hits, buff effects and enemy shots
// are not rolled independently each time: one accumulator per key (who
// checks, why and from where) on a scale of 1000 spreads the successes out.
//
//   CheckProb: the chance of success starts low after a success and rises by
//     a fixed step with every failure. The step comes from the chance table
//     (nominal chance -> step on the scale of 1000) of the game resources.
//     The first check of a key always succeeds.
//   CheckStatic: adds prob per call and succeeds exactly when the sum
//     reaches 1000, so prob/1000 of the calls succeed, evenly spaced. The
//     first call of a key succeeds and leaves the sum at 0.
//
// Key: "<owner>_<reason>_<caller>": the owner's object name ("null" when
// there is none or it has been destroyed), the reason's name and the caller's
// text (empty without one). The key is written to the debug log.
//
// The accumulators live as long as the engine (the application): they are
// never cleared, also not between runs, and both checks share them. Draws
// come from the engine's random numbers, so a seeded run repeats. Main thread
// only.
#include <map>
#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "engine/object.h"

namespace game {

enum class ProbReason {
  None = 0,
  Crit = 1,
  BulletEffect = 2,
  EnemyEffect = 3,
  BulletSpawn = 4,
  EffectResist = 5,
  EnemyDeathSpawn = 6,
  EnemyShoot = 7,
};

// The enumerator's name ("Crit"); the number for a value without one.
std::string ProbReasonName(ProbReason reason);

class Probability {
 public:
  static constexpr int MaxProbability = 1000;

  // prob: a nominal chance, a key of the chance table of the game resources
  // (GameRes::Instance()->prd). A chance missing from the table logs "Wrong
  // Prob DO NOT exist: <prob>" as an error and fails without touching any
  // accumulator; so does a check made while no game resources are loaded.
  static bool CheckProb(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                        std::string_view caller = {});
  static bool CheckProb(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                        const engine::Reflectable* caller);
  // prob: the amount added per call on the scale of 1000. Zero or less
  // never lets a key succeed again after its first call.
  static bool CheckStatic(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                          std::string_view caller = {});
  static bool CheckStatic(int prob, ProbReason reason, const engine::Ref<engine::GameObject>& owner,
                          const engine::Reflectable* caller);

  static std::string Key(ProbReason reason, const engine::Ref<engine::GameObject>& owner, std::string_view caller);
  // A logic object's text: its registered class name; empty for none.
  static std::string CallerText(const engine::Reflectable* caller);

  // The current engine's accumulators by key.
  static std::map<std::string, float>& objProb();
};

}  // namespace game
