#pragma once
// Named object pools. Spawning takes a despawned copy of the template (or
// makes one), places it, activates it and sends OnSpawned(pool) to every
// component of its tree, before that copy's Start. Despawning sends
// OnDespawned(pool) to every component of the tree, then deactivates the
// copy and keeps it under the pool's root for the next spawn. Pooled copies
// are never freed while their pool lives.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/game_object.h"

namespace engine {

class Pool {
 public:
  Pool(Engine& engine, std::string name, GameObject* root);

  const std::string& poolName() const { return name_; }
  GameObject* root() const { return root_.get(); }

  GameObject* Spawn(const GameObject& prefab, Vector3 position, Quaternion rotation,
                    Transform* parent = nullptr);
  GameObject* Spawn(const GameObject& prefab) { return Spawn(prefab, {0, 0, 0}, Quaternion::identity()); }
  void Despawn(GameObject& instance);

  // The template an instance of this pool was made from; null for any
  // other object.
  const GameObject* GetPrefab(const GameObject& instance) const;
  bool IsSpawned(const GameObject& instance) const;
  // The instance whose despawn notices are being sent; null otherwise.
  GameObject* despawningInstance() const { return despawning_; }
  size_t SpawnedCount() const;
  // Every copy the pool holds, spawned or despawned.
  size_t InstanceCount() const { return instances_.size(); }
  size_t DespawnedCount(const GameObject& prefab) const;

  // The templates the pool knows by name (its prefab list), so that callers
  // can spawn "the template named X". A template added again, or a second one
  // of the same name, replaces nothing: the first of a name wins.
  void AddPrefab(const GameObject& prefab);
  // The first live template of that name; null when the pool has none.
  const GameObject* FindPrefab(std::string_view name) const;

 private:
  struct Instance {
    Ref<GameObject> object;
    Ref<GameObject> prefab;
    // The copy of the same template despawned before this one, while this
    // one waits despawned; 0 for none. The despawned copies of a template
    // are a chain through their records, so a despawn never allocates.
    uint64_t despawnedBefore = 0;
    bool spawned = false;
  };
  // Maps by instance id whose entries live in free-list memory, as the
  // instances themselves do.
  template <class V>
  using IdMap = std::unordered_map<uint64_t, V, std::hash<uint64_t>, std::equal_to<uint64_t>,
                                   detail::FreeListAllocator<std::pair<const uint64_t, V>>>;
  Engine& engine_;
  std::string name_;
  Ref<GameObject> root_;
  IdMap<Instance> instances_;               // by instance id
  IdMap<uint64_t> despawned_;               // prefab id -> the last copy despawned, 0: none
  std::vector<Ref<GameObject>> prefabs_;                            // by name, first wins
  GameObject* despawning_ = nullptr;
};

class PoolManager {
 public:
  explicit PoolManager(Engine& engine) : engine_(engine) {}

  // Creates a pool whose root is a new object of the active scene, or of the
  // persistent scene.
  Pool& Create(std::string_view name, bool persistent = false);
  // The pool named name; throws std::out_of_range naming it when there is none.
  Pool& Get(std::string_view name);
  Pool* Find(std::string_view name);
  bool Has(std::string_view name) { return Find(name) != nullptr; }
  void Clear() { pools_.clear(); }
  // The names of the live pools, sorted.
  std::vector<std::string> Names();

 private:
  // Looked up by a name's view, without making a string of it.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  Engine& engine_;
  std::unordered_map<std::string, std::unique_ptr<Pool>, NameHash, std::equal_to<>> pools_;
};

}  // namespace engine
