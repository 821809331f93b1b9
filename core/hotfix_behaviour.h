#pragma once
// Bases of the game's components and configuration assets. Each carries a
// designer-set list of named typed values (serVar) that logic supplied by a
// code patch reads through VD(): settings added to an object without a new
// field. The game's own code keeps its settings in ordinary fields.
//
// The dictionary is built on the first VD() and kept; each instance (also
// each copy of a template) parses its own. Loading fails on the first
// repeated name or unparsable text, and the dictionary keeps the entries
// before it: the failing VD() throws, later ones return what was loaded.
#include <memory>
#include <vector>

#include "core/typed_variable.h"
#include "engine/data_asset.h"
#include "engine/game_object.h"

namespace game {

class HotfixBehaviour : public engine::Component {
  ENGINE_CLASS(HotfixBehaviour, engine::Component)

  std::vector<NamedVariable> serVar;
  // Absent until the first VD(); never stored or copied.
  std::shared_ptr<VarDict> valueDict;

  // The name-to-value dictionary, loaded on first use.
  VarDict& VD();
  // Replaces the dictionary with a fresh parse of serVar (how a changed list
  // is taken up). The new dictionary is in place before it is filled.
  VarDict& HotfixBehaviourSetup();

 protected:
  HotfixBehaviour() = default;
};

class HotfixSO : public engine::DataAsset {
  ENGINE_CLASS(HotfixSO, engine::DataAsset)

  std::vector<NamedVariable> serVar;
  std::shared_ptr<VarDict> valueDict;

  VarDict& VD();
  VarDict& HotfixBehaviourSetup();

 protected:
  HotfixSO() = default;
};

}  // namespace game

// HotfixData holds a script slot, and the slot hosts there are
// HotfixBehaviours: each header includes the other between its halves, so
// either may be included first.
#include "core/serialized_script.h"

namespace game {

// A data asset holding one script slot; the owner type of IHotfixData.
class HotfixData : public engine::DataAsset {
  ENGINE_CLASS(HotfixData, engine::DataAsset)

  SerializedScript ser;
};

}  // namespace game
