/*
 * Reuses despawned copies of a template before instantiating new ones. An instances_ record per
 * copy holds its state, and despawned_ gives, for a template, the id of the last copy despawned,
 * from which despawnedBefore links lead to older ones. Despawn pushes onto this chain and Spawn
 * pops from it, so the most recent copy is reused first. Both collect the components to notify
 * through NoticeScope. PoolManager owns the pools by name and drops one when a lookup finds its
 * root gone.
 */
#include "engine/pool.h"

#include <algorithm>
#include <stdexcept>

#include "engine/engine.h"

namespace engine {

Pool::Pool(Engine& engine, std::string name, GameObject* root) : engine_(engine), name_(std::move(name)), root_(root) {}

namespace {
// Working lists for the notices of a spawn or despawn. A notice may spawn or
// despawn again, so each nesting depth has its own; they keep their storage.
struct NoticeLists {
  std::vector<Component*> components;
  std::vector<const GameObject*> stack;
};

// Claims the lists of one nesting depth while a notice loop runs. The destructor gives the depth
// back, so scopes must end in reverse order of creation, as locals do.
class NoticeScope {
 public:
  explicit NoticeScope(const GameObject& tree) {
    // The lists sit behind unique_ptr, so growing levels_ for a nested notice does not move those
    // an outer loop is still reading.
    if (depth_ == levels_.size()) levels_.push_back(std::make_unique<NoticeLists>());
    lists_ = levels_[depth_++].get();
    tree.CollectComponentsInChildren(lists_->components, lists_->stack, true);
  }
  ~NoticeScope() { --depth_; }
  NoticeScope(const NoticeScope&) = delete;
  NoticeScope& operator=(const NoticeScope&) = delete;
  const std::vector<Component*>& components() const { return lists_->components; }

 private:
  static thread_local inline std::vector<std::unique_ptr<NoticeLists>> levels_;
  static thread_local inline size_t depth_ = 0;
  NoticeLists* lists_;
};
}  // namespace

GameObject* Pool::Spawn(const GameObject& prefab, Vector3 position, Quaternion rotation, Transform* parent) {
  GameObject* root = root_.get();
  Transform* under = parent ? parent : (root ? &root->transform() : nullptr);
  GameObject* go = nullptr;
  // A reference to the chain's head, so popping updates the map in place. If A was despawned and
  // then B, last is B; Spawn takes B and last becomes A.
  uint64_t& last = despawned_[prefab.instanceId()];
  while (last && !go) {
    auto it = instances_.find(last);
    if (it == instances_.end()) {
      last = 0;
      break;
    }
    last = it->second.despawnedBefore;
    it->second.despawnedBefore = 0;
    if (GameObject* candidate = it->second.object.get()) {
      go = candidate;
    } else {
      instances_.erase(it);  // destroyed behind the pool's back
    }
  }
  if (go) {
    go->transform().SetParent(under, false);
    go->transform().SetPosition(position);
    go->transform().SetRotation(rotation);
    go->SetActive(true);
  } else {
    go = engine_.Instantiate(prefab, position, rotation, under, false);
    go->SetActive(true);
  }
  Instance& inst = instances_[go->instanceId()];
  inst.object = go;
  inst.prefab = const_cast<GameObject*>(&prefab);
  // Set before the notices, so a component may despawn the copy from OnSpawned; the loop then
  // stops instead of announcing a spawn already undone.
  inst.spawned = true;
  // The notice reaches every component of the tree, before any Start.
  NoticeScope notice(*go);
  for (Component* c : notice.components()) {
    if (!go->IsAlive() || !inst.spawned) break;
    c->OnSpawned(this);
  }
  return go;
}

void Pool::Despawn(GameObject& instance) {
  auto it = instances_.find(instance.instanceId());
  if (it == instances_.end()) {
    LogError("pool \"" + name_ + "\" cannot despawn \"" + instance.name() + "\": not one of its instances");
    return;
  }
  if (!it->second.spawned) return;
  // Cleared before the notices, so a nested Despawn of the same copy returns early and cannot
  // chain it twice.
  it->second.spawned = false;
  // A notice may despawn another copy, so the outer instance is kept here and restored afterwards.
  GameObject* previous = despawning_;
  despawning_ = &instance;
  Ref<GameObject> self(&instance);
  {
    NoticeScope notice(instance);
    for (Component* c : notice.components()) {
      if (!self) break;
      c->OnDespawned(this);
    }
  }
  despawning_ = previous;
  if (!self) return;
  instance.SetActive(false);
  if (GameObject* root = root_.get()) instance.transform().SetParent(&root->transform(), true);
  // Looked up afresh, since the notices and the deactivation may have changed the record. A copy
  // whose template is gone is not chained, so Spawn will not reuse it.
  auto again = instances_.find(instance.instanceId());
  if (again != instances_.end() && !again->second.spawned)
    if (GameObject* prefab = again->second.prefab.get()) {
      uint64_t& last = despawned_[prefab->instanceId()];
      again->second.despawnedBefore = last;
      last = instance.instanceId();
    }
}

const GameObject* Pool::GetPrefab(const GameObject& instance) const {
  auto it = instances_.find(instance.instanceId());
  return it == instances_.end() ? nullptr : it->second.prefab.get();
}

void Pool::AddPrefab(const GameObject& prefab) {
  for (auto& known : prefabs_)
    if (known.get() == &prefab) return;
  prefabs_.emplace_back(const_cast<GameObject*>(&prefab));
}

const GameObject* Pool::FindPrefab(std::string_view name) const {
  for (auto& known : prefabs_)
    if (const GameObject* p = known.get(); p && p->name() == name) return p;
  return nullptr;
}

bool Pool::IsSpawned(const GameObject& instance) const {
  auto it = instances_.find(instance.instanceId());
  return it != instances_.end() && it->second.spawned && it->second.object;
}

size_t Pool::SpawnedCount() const {
  size_t n = 0;
  for (auto& [id, inst] : instances_)
    if (inst.spawned && inst.object) ++n;
  return n;
}

size_t Pool::DespawnedCount(const GameObject& prefab) const {
  auto it = despawned_.find(prefab.instanceId());
  size_t n = 0;
  // Walks from the newest copy to the oldest: with A and then B despawned, id goes B, A, 0 and n
  // ends at 2.
  for (uint64_t id = it == despawned_.end() ? 0 : it->second; id; ++n) {
    auto at = instances_.find(id);
    if (at == instances_.end()) break;
    id = at->second.despawnedBefore;
  }
  return n;
}

Pool& PoolManager::Create(std::string_view name, bool persistent) {
  if (Pool* existing = Find(name)) return *existing;
  GameObject* root = engine_.CreateGameObject("Pool " + std::string(name));
  if (persistent) engine_.DontDestroyOnLoad(root);
  auto pool = std::make_unique<Pool>(engine_, std::string(name), root);
  Pool& ref = *pool;
  pools_[std::string(name)] = std::move(pool);
  return ref;
}

Pool* PoolManager::Find(std::string_view name) {
  auto it = pools_.find(name);
  if (it == pools_.end()) return nullptr;
  if (!it->second->root()) {  // its root went with its scene
    pools_.erase(it);
    return nullptr;
  }
  return it->second.get();
}

std::vector<std::string> PoolManager::Names() {
  std::vector<std::string> names;
  // Names are copied first because Find may erase from pools_, which would invalidate a loop
  // running over it.
  for (auto& [name, pool] : pools_) names.push_back(name);
  std::erase_if(names, [this](const std::string& name) { return Find(name) == nullptr; });
  std::sort(names.begin(), names.end());
  return names;
}

Pool& PoolManager::Get(std::string_view name) {
  if (Pool* p = Find(name)) return *p;
  throw std::out_of_range("no object pool named \"" + std::string(name) + "\"");
}

}  // namespace engine
