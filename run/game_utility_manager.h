#pragma once
// Runs the one-shot game actions of a GameUtilityType mask (chapter events,
// tree tasks, scene events).
//
// Do walks every member in increasing order of value and runs each one whose
// bits all lie within the mask, so single flags run from the lowest bit to
// the highest (an enabling flag before the disabling one of the same part),
// and a composite member covered by the mask is passed on too, doing nothing
// of its own. Actions whose object is missing (no player, no HUD, no level)
// do nothing.
//
// ShowBossAbility: before the run's last wave it is the boss-ability offer;
// after it, the final ability screen on a chapter's first clear; on a
// chapter cleared before, the run ends at once (slow motion cut, timeline
// paused, the level's end of game). The offer and the final screen come with
// their panels; until then they write a debug line. StartEvolution does the
// same for the evolution screen.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "run/game_utility_type.h"

namespace game {

class GameUtilityManager {
 public:
  // Every action of the mask, in the order of the members' values.
  static void Do(GameUtilityType utilityType);
  // The members Do passes on for a mask, in that order (None, which does
  // nothing, left out).
  static std::vector<GameUtilityType> Members(GameUtilityType utilityType);
  // The action of one member; composites and values without an action do
  // nothing.
  static void DoUtilityValue(GameUtilityType utilityType);
  // A mask from text: a member name, member names separated by commas, or a
  // number. None (with the reason in error) for anything else.
  static std::optional<GameUtilityType> Parse(std::string_view text, std::string* error = nullptr);
};

// Runs a mask given as text; for scene events.
class GameUtilityBehavior : public HotfixBehaviour {
  ENGINE_CLASS(GameUtilityBehavior, HotfixBehaviour)

  // Text that does not parse is logged and runs nothing.
  void DoUtility(const std::string& utilityType);
};

}  // namespace game
