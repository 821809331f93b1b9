/*
 * Reads game values in a fixed order, keeps each as an entry and folds it into a running hash, so
 * two runs can be compared by hash first and then entry by entry. Take drives this: its values all
 * pass through Add, which gets a label index from Intern and mixes label and bits into the
 * snapshot. The label table and object numbers belong to the hasher and grow from one snapshot to
 * the next, so an entry can be read only with the hasher that made it.
 */
#include "support/state_hash.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>

#include "combat/absorb_behaviour.h"
#include "combat/absorbable.h"
#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "run/core_game_level.h"
#include "run/game_manager.h"
#include "run/wave_manager.h"

namespace testing_support {

namespace {

// A 64-bit mix with every input bit reaching every output bit.
uint64_t Mix(uint64_t x) {
  // Each step can be undone (a xor with a shift, or an odd multiplier), so two different inputs
  // cannot give the same output.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

uint64_t HashText(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  // unsigned char gives bytes above 127 the same value whether or not the platform's char is
  // signed.
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

}  // namespace

uint32_t StateHasher::Intern(const std::string& label) {
  // A new label gets the index of the slot that the push_back calls below fill, which keeps both
  // vectors in step with the map.
  auto [it, added] = labelIndex_.try_emplace(label, static_cast<uint32_t>(labels_.size()));
  if (added) {
    labels_.push_back(label);
    labelHashes_.push_back(HashText(label));
  }
  return it->second;
}

uint64_t StateHasher::Ordinal(const engine::Object& object) {
  // Numbers start at 1, and an object met again keeps its own. They stand in for instance ids,
  // which may differ between two runs.
  return ordinals_.try_emplace(object.instanceId(), ordinals_.size() + 1).first->second;
}

void StateHasher::Add(Snapshot& s, const std::string& label, Kind kind, uint64_t bits) {
  const uint32_t index = Intern(label);
  s.entries.push_back({index, kind, bits});
  // Mixes in the hash of the label's text, not its index, so the result does not depend on the
  // order in which labels were first interned.
  s.hash = Mix(s.hash ^ labelHashes_[index]);
  // The kind sits in the top byte: int 0 and float 0.0 both have bits 0, yet hash differently.
  s.hash = Mix(s.hash ^ (static_cast<uint64_t>(kind) << 56 ^ bits));
}

void StateHasher::AddInt(Snapshot& s, const std::string& label, int64_t value) {
  Add(s, label, Kind::Int, static_cast<uint64_t>(value));
}

void StateHasher::AddFloat(Snapshot& s, const std::string& label, float value) {
  Add(s, label, Kind::Float, std::bit_cast<uint32_t>(value));
}

void StateHasher::AddPosition(Snapshot& s, const std::string& prefix, engine::Vector3 p) {
  AddFloat(s, prefix + ".x", p.x);
  AddFloat(s, prefix + ".y", p.y);
  AddFloat(s, prefix + ".z", p.z);
}

StateHasher::Snapshot StateHasher::Take(engine::Engine& e) {
  Snapshot s;
  // Changing this start value, a label or the order of the reads below changes the hashes, pinned
  // ones included.
  s.hash = 0x6a09e667f3bcc908ull;
  const auto words = e.random().State();
  for (size_t i = 0; i < words.size(); ++i) Add(s, "random[" + std::to_string(i) + "]", Kind::Word, words[i]);

  // A missing manager or player adds no entry, rather than one holding zero.
  if (game::GameManager* gm = game::GameManager::Instance())
    if (game::PlayerController* player = gm->Player.get())
      if (player->absorbBehaviour) AddInt(s, "AP", player->absorbBehaviour->currAp.Value());
  if (game::CoreGameLevel* level = game::CoreGameLevel::Instance()) {
    AddInt(s, "level", level->playerLevel);
    AddFloat(s, "level exp", level->currLevelExp);
    AddInt(s, "wave coins carried", level->waveTotalCoinNum);
    AddInt(s, "wave coins dropped", level->waveCurrCoinDropNum);
    AddInt(s, "wave coins collected", level->waveCurrCoinNum);
  }
  if (game::WaveManager* waves = game::WaveManager::Instance()) AddInt(s, "wave", waves->WaveCounter);

  for (game::Entity* entity : e.FindObjectsOfType<game::Entity>()) {
    const engine::GameObject& go = entity->gameObject();
    const std::string prefix = "entity #" + std::to_string(Ordinal(go)) + " \"" + go.name() + "\"";
    AddPosition(s, prefix, entity->transform().position());
    if (game::Health* health = entity->health) AddInt(s, prefix + ".hp", health->curHp.Value());
  }
  for (game::Absorbable* absorbable : e.FindObjectsOfType<game::Absorbable>()) {
    const engine::GameObject& go = absorbable->gameObject();
    AddPosition(s, "absorbable #" + std::to_string(Ordinal(go)) + " \"" + go.name() + "\"",
                absorbable->transform().position());
  }
  return s;
}

std::string StateHasher::Describe(const Entry& entry) const {
  char value[64];
  switch (entry.kind) {
    case Kind::Int: std::snprintf(value, sizeof value, "%" PRId64, static_cast<int64_t>(entry.bits)); break;
    case Kind::Float:
      // Nine significant digits are enough to tell any two different floats apart.
      std::snprintf(value, sizeof value, "%.9g (bits 0x%08" PRIx32 ")",
                    static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(entry.bits))),
                    static_cast<uint32_t>(entry.bits));
      break;
    case Kind::Word: std::snprintf(value, sizeof value, "0x%08" PRIx64, entry.bits); break;
  }
  return Label(entry.label) + " = " + value;
}

std::string DescribeDifference(const StateHasher& ha, const StateHasher::Snapshot& a, const StateHasher& hb,
                               const StateHasher::Snapshot& b) {
  std::string first;
  size_t differing = 0;
  const size_t n = std::max(a.entries.size(), b.entries.size());
  // Entries are paired by position, so one extra object in the middle shifts those after it, and
  // they mostly count as different too.
  for (size_t i = 0; i < n; ++i) {
    const StateHasher::Entry* ea = i < a.entries.size() ? &a.entries[i] : nullptr;
    const StateHasher::Entry* eb = i < b.entries.size() ? &b.entries[i] : nullptr;
    // Labels are compared as text, because each hasher numbers its own.
    const bool same = ea && eb && ea->kind == eb->kind && ea->bits == eb->bits &&
                      ha.Label(ea->label) == hb.Label(eb->label);
    if (same) continue;
    ++differing;
    if (first.empty())
      first = "entry " + std::to_string(i) + ": " + (ea ? ha.Describe(*ea) : std::string("(none)")) + "  vs  " +
              (eb ? hb.Describe(*eb) : std::string("(none)"));
  }
  if (differing == 0) return {};
  return first + " (" + std::to_string(differing) + " of " + std::to_string(n) + " entries differ; " +
         std::to_string(a.entries.size()) + " vs " + std::to_string(b.entries.size()) + " entries)";
}

}  // namespace testing_support
