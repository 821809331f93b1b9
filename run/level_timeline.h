#pragma once
// The level timeline: the run's delayed callbacks on a clock of their own.
// Every delayed step of the run flow goes through it (wave starts, enemy
// activations, level-up cues, the first wave check), so pausing it (speed 0)
// freezes the run flow while physics, animation and bullets go on; pausing
// the game freezes it too, because its owner advances it with scaled time.
//
// The run's one timeline belongs to the level manager, which advances it in
// exactly one of its loops, chosen by updateType.
//
// Order rules:
//   - Insert and Append keep the nodes sorted by beginAt; nodes of equal
//     beginAt stand (and run) in the order they were added.
//   - Prepend, PrependInterval and InsertInterval may break the sort; the
//     callbacks then run in list order, not in time order.
//   - Nothing runs a callback except an advance (Update) or SkipTime: a node
//     inserted with delay 0 runs at the next advance, never at once.
//   - A walk reads the node count again at every step, so a callback that
//     inserts a node already due at a later index sees it run in the same
//     walk; one inserted at an earlier index runs at the next advance.
//   - Callbacks may insert, remove or clear nodes of the same timeline, or
//     skip time on it, while the walk runs; a node is marked done as its
//     callback starts, so no callback ever runs twice.
// A node's time is fixed when it is added; PrependInterval and
// InsertInterval move pending nodes, SkipTime fast-forwards the clock over
// them and runs every callback that becomes due.
#include <functional>
#include <memory>
#include <vector>

#include "engine/inline_function.h"
#include "engine/reflection.h"

namespace game {

enum class EUpdateType : int {
  Update = 0,       // the owner's per-frame step, scaled frame time
  LateUpdate = 1,   // after all frame updates, scaled frame time
  FixedUpdate = 2,  // each physics step, with the fixed step
};

}  // namespace game

ENGINE_ENUM_NAMES(game::EUpdateType, {"Update", 0}, {"LateUpdate", 1}, {"FixedUpdate", 2})

namespace game {

// One pending callback. Callers keep the node they were given to remove it
// later; it stays valid after it ran or was removed.
struct NodeData {
  // Kept in place (small captures) or in free-list blocks, like the nodes
  // themselves, so scheduling a step does not reach the heap once warm.
  using DelayCallback = engine::InlineFunction<void()>;

  float beginAt = 0;      // seconds on the timeline's clock
  DelayCallback callback;  // may be empty
  bool isDone = false;
};

class GameSequence : public engine::Reflectable {
  ENGINE_CLASS(GameSequence, engine::Reflectable)

  using DelayCallback = NodeData::DelayCallback;
  using Node = std::shared_ptr<NodeData>;

  // --- Set in the scene ---
  EUpdateType updateType = EUpdateType::Update;
  float speed = 1;  // factor on the time added per advance; 0 is paused

  // --- State ---
  std::vector<Node> nodes;
  float elapsedTime = 0;  // the timeline's clock, seconds

  // At elapsedTime + delay, before the first node that begins strictly
  // later (at the end when there is none).
  Node Insert(float delay, DelayCallback callback);
  // At GetLength(), at the end.
  Node Append(DelayCallback callback);
  // At elapsedTime, at index 0.
  Node Prepend(DelayCallback callback);
  // A node without callback at GetLength() + interval, at the end, so later
  // Append calls come after the gap.
  void AppendInterval(float interval);
  // Moves every node interval later.
  void PrependInterval(float interval);
  // Moves every node that begins after elapsedTime + delay interval later.
  void InsertInterval(float delay, float interval);

  // beginAt of the last node, or elapsedTime when there is none.
  float GetLength() const;
  // The node at index; none for an index outside the list.
  Node GetNodeData(int index) const;
  int NodeCount() const { return static_cast<int>(nodes.size()); }
  // Removes the node if it is in the list.
  void Remove(const Node& node);
  void Clear();

  // Advances the clock by time, also while paused, and runs what is due.
  void SkipTime(float time);
  // Nothing while paused; else advances the clock by speed × deltaTime and
  // runs what is due.
  void Update(float deltaTime);
  void Pause() { speed = 0; }
  // Speed 1 (a speed set before the pause is not restored).
  void UnPause() { speed = 1; }
  // speed below the smallest positive float.
  bool isPaused() const;
  float ElapsedTime() const { return elapsedTime; }

  // Copies the settings, the clock and the pending nodes (as new nodes).
  void CloneFrom(const GameSequence& src, const engine::CloneContext& ctx);

 private:
  void CheckNodes();
  Node Add(float beginAt, DelayCallback callback, size_t index);
};

}  // namespace game
