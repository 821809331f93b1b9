#pragma once
// The state of a run, frame by frame, folded into one 64-bit hash, so that
// two runs from the same seed and input can be compared frame by frame and
// a run can be checked against a pinned value. Only tests call it; the game
// never does.
//
// A snapshot lists these values, in this order:
//  1. the engine's random generator: its four state words;
//  2. the run, when its managers exist: the player's AP, the in-run level
//     and its experience, the running wave's coin counts (carried, dropped,
//     collected) and the wave counter;
//  3. every entity (player, enemies, static enemies) on an active object,
//     in the order the objects were created: its position (x, y, z) and,
//     when it has hit points, its hit points;
//  4. every absorbable (bullets, coins, bombs, absorbable enemies) on an
//     active object, in creation order: its position (x, y, z).
// Each value is hashed with its label (what it is and, for objects, the
// object's number in the order this hasher first met it and its name), so
// a missing or extra object changes the hash as a changed value does.
// Floats are hashed by their bits, so only an identical run hashes the same.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"

namespace testing_support {

class StateHasher {
 public:
  enum class Kind : uint8_t { Int, Float, Word };
  struct Entry {
    uint32_t label;  // index into the hasher's labels
    Kind kind;
    uint64_t bits;   // the int (sign-extended), the float's bits or the word
  };
  struct Snapshot {
    uint64_t hash = 0;
    std::vector<Entry> entries;
  };

  // The state of e now.
  Snapshot Take(engine::Engine& e);
  // Only the hash of e's state now (the same as Take(e).hash).
  uint64_t Hash(engine::Engine& e) { return Take(e).hash; }

  const std::string& Label(uint32_t label) const { return labels_[label]; }
  // An entry as "label = value" (floats as numbers, with their bits).
  std::string Describe(const Entry& entry) const;

 private:
  uint32_t Intern(const std::string& label);
  // The object's number: the order in which this hasher first met it.
  uint64_t Ordinal(const engine::Object& object);
  void Add(Snapshot& s, const std::string& label, Kind kind, uint64_t bits);
  void AddInt(Snapshot& s, const std::string& label, int64_t value);
  void AddFloat(Snapshot& s, const std::string& label, float value);
  void AddPosition(Snapshot& s, const std::string& prefix, engine::Vector3 p);

  std::vector<std::string> labels_;
  std::vector<uint64_t> labelHashes_;
  std::unordered_map<std::string, uint32_t> labelIndex_;
  std::unordered_map<uint64_t, uint64_t> ordinals_;  // instance id -> number
};

// Where two snapshots part: the first entry that differs (or is missing in
// one of them) with both sides, and how many entries differ in all; empty
// when they are the same.
std::string DescribeDifference(const StateHasher& ha, const StateHasher::Snapshot& a, const StateHasher& hb,
                               const StateHasher::Snapshot& b);

}  // namespace testing_support
