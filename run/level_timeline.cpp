/*
 * Keeps a list of timed callbacks beside a clock and runs those whose time has come. The adding
 * methods turn a delay or gap into an absolute time on that clock and leave the placing to Add.
 * Update and SkipTime move the clock and then call CheckNodes, which runs the due nodes in list
 * order and afterwards drops the finished ones.
 */
#include "run/level_timeline.h"

#include <algorithm>

#include "engine/free_list.h"
#include "engine/math.h"

namespace game {

namespace {

template <class... Args>
GameSequence::Node MakeNode(Args&&... args) {
  return std::allocate_shared<NodeData>(engine::detail::FreeListAllocator<NodeData>{}, std::forward<Args>(args)...);
}

}  // namespace

ENGINE_DEFINE_CLASS(GameSequence, "GameSequence") {
  c.Field("updateType", &GameSequence::updateType);
  c.Field("speed", &GameSequence::speed);
  c.Field("elapsedTime", &GameSequence::elapsedTime);
}

GameSequence::Node GameSequence::Add(float beginAt, DelayCallback callback, size_t index) {
  Node node = MakeNode();
  node->beginAt = beginAt;
  node->callback = std::move(callback);
  // The index is clamped to the list's size, so one past the end appends instead of forming an
  // invalid iterator.
  nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(std::min(index, nodes.size())), node);
  return node;
}

GameSequence::Node GameSequence::Insert(float delay, DelayCallback callback) {
  const float at = elapsedTime + delay;
  size_t index = nodes.size();
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->beginAt > at) {
      // With nodes at 1, 2, 2 and 3 seconds, a new one at 2 stops at the node at 3 and takes index
      // 3, behind its equals.
      index = i;
      break;
    }
  return Add(at, std::move(callback), index);
}

GameSequence::Node GameSequence::Append(DelayCallback callback) {
  return Add(GetLength(), std::move(callback), nodes.size());
}

GameSequence::Node GameSequence::Prepend(DelayCallback callback) { return Add(elapsedTime, std::move(callback), 0); }

void GameSequence::AppendInterval(float interval) { Add(GetLength() + interval, nullptr, nodes.size()); }

void GameSequence::PrependInterval(float interval) {
  for (const Node& node : nodes) node->beginAt += interval;
}

void GameSequence::InsertInterval(float delay, float interval) {
  const float after = elapsedTime + delay;
  for (const Node& node : nodes)
    if (node->beginAt > after) node->beginAt += interval;
}

float GameSequence::GetLength() const { return nodes.empty() ? elapsedTime : nodes.back()->beginAt; }

GameSequence::Node GameSequence::GetNodeData(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= nodes.size()) return nullptr;
  return nodes[static_cast<size_t>(index)];
}

void GameSequence::Remove(const Node& node) {
  auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it != nodes.end()) nodes.erase(it);
}

void GameSequence::Clear() { nodes.clear(); }

void GameSequence::SkipTime(float time) {
  elapsedTime += time;
  CheckNodes();
}

void GameSequence::Update(float deltaTime) {
  if (isPaused()) return;
  // At speed 2 a deltaTime of 0.5 adds 1 second; SkipTime adds its time unscaled.
  elapsedTime += speed * deltaTime;
  CheckNodes();
}

bool GameSequence::isPaused() const { return speed < engine::mathf::Epsilon; }

void GameSequence::CheckNodes() {
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Held here: the callback may remove or clear the node it belongs to.
    Node node = nodes[i];
    if (node->isDone || node->beginAt > elapsedTime) continue;
    // Marked before it runs, so an advance from inside a callback (a skip
    // while this walk runs) never runs it a second time.
    node->isDone = true;
    if (node->callback) node->callback();
  }
  const float now = elapsedTime;
  // Being done is not enough to be dropped: a node that its own callback moved past the clock,
  // through PrependInterval for instance, stays listed and still counts in GetLength, but does not
  // run again.
  std::erase_if(nodes, [now](const Node& node) { return node->isDone && node->beginAt <= now; });
}

void GameSequence::CloneFrom(const GameSequence& src, const engine::CloneContext&) {
  updateType = src.updateType;
  speed = src.speed;
  elapsedTime = src.elapsedTime;
  nodes.clear();
  // Each node is copied with its isDone mark, so moving or removing nodes in one timeline leaves
  // the other's list as it was.
  for (const Node& node : src.nodes) nodes.push_back(MakeNode(*node));
}

}  // namespace game
