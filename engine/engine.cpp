#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "engine/scratch_list.h"
#include "engine/ui.h"

namespace engine {

namespace {
thread_local Engine* g_current = nullptr;
// The object whose children TearDown is taking down.
thread_local const GameObject* t_parentTearing = nullptr;

// A copy of an object's children to walk while callbacks may change the
// original list; walks nest (a callback activates another tree).
struct ChildrenWalk {};
struct StartBatch {};
struct DestroyBatch {};
class ChildrenCopy {
 public:
  explicit ChildrenCopy(const Transform::ChildList& children) { copy_->assign(children.begin(), children.end()); }
  const std::vector<Transform*>& list() { return *copy_; }

 private:
  ScratchList<Transform*, ChildrenWalk> copy_;
};

// The map of originals to copies and the list of copied components of one
// Instantiate, kept from call to call; instantiating can nest (a copy's
// OnEnable instantiates), so each depth has its own.
class CloneScratch {
 public:
  CloneScratch() {
    if (depth_ == levels_.size()) levels_.push_back(std::make_unique<Level>());
    level_ = levels_[depth_++].get();
  }
  ~CloneScratch() {
    level_->context.Clear();
    level_->components.clear();
    --depth_;
  }
  CloneScratch(const CloneScratch&) = delete;
  CloneScratch& operator=(const CloneScratch&) = delete;
  CloneContext& context() { return level_->context; }
  std::vector<std::pair<const Component*, Component*>>& components() { return level_->components; }

 private:
  struct Level {
    CloneContext context;
    std::vector<std::pair<const Component*, Component*>> components;
  };
  static thread_local inline std::vector<std::unique_ptr<Level>> levels_;
  static thread_local inline size_t depth_ = 0;
  Level* level_;
};
}  // namespace

Engine* Engine::Current() { return g_current; }

Engine& Engine::Get() {
  if (!g_current) throw std::logic_error("no engine exists");
  return *g_current;
}

Engine::Engine(EngineOptions options)
    : backend_(options.backend ? std::move(options.backend) : std::make_unique<Backend>()),
      pools_(*this),
      persistentDataPath_(options.persistentDataPath.empty() ? DefaultDataPath() : options.persistentDataPath) {
  previous_ = g_current;
  g_current = this;
  random_.InitState(options.randomSeed);
  developmentBuild_ = options.developmentBuild;
  // Tweens run first among the hooks of their phase: fixed-step tweens
  // before physics, normal ones right after the components' Update, late
  // ones right after LateUpdate.
  tweens_ = std::make_unique<TweenManager>(random_);
  AddHook(Phase::FixedStep, [this] {
    float step = time_.fixedDeltaTime;
    tweens_->Update(UpdateType::Fixed, step, time_.timeScale > 0 ? step / time_.timeScale : step);
  });
  AddHook(Phase::Update,
          [this] { tweens_->Update(UpdateType::Normal, time_.deltaTime, time_.unscaledDeltaTime); });
  AddHook(Phase::LateUpdate,
          [this] { tweens_->Update(UpdateType::Late, time_.deltaTime, time_.unscaledDeltaTime); });
  content_ = std::make_unique<ContentManager>(*this);
  ui_ = std::make_unique<UiSystem>(*this);
  AddHook(Phase::Input, [this] { ui_->Process(); });
  localization_ = std::make_unique<Localization>(*this, *content_);
  audio_ = std::make_unique<AudioSystem>(*this);
  if (options.audioDevice) audio_->OpenDevice();
  auto persistent = std::make_unique<Scene>();
  persistent->name = "DontDestroyOnLoad";
  persistent->handle = nextSceneHandle_++;
  persistent->persistent = true;
  persistentScene_ = persistent.get();
  scenes_.push_back(std::move(persistent));
  auto first = std::make_unique<Scene>();
  first->name = "Untitled";
  first->handle = nextSceneHandle_++;
  activeScene_ = first.get();
  scenes_.push_back(std::move(first));
  backend_->Attach(*this);
}

Engine::~Engine() {
  tearingDown_ = true;
  physics_->Shutdown();  // objects going now raise no trigger exits
  pools_.Clear();
  audio_->Shutdown();
  content_.reset();
  // Objects go first, in reverse creation order, so nothing outlives what it
  // was made after; every weak reference reads empty afterwards. The walk
  // asks for the objects some places ahead: most are far apart in memory.
  constexpr size_t kRootAhead = 8;
  events_.BeginEnd();
  for (size_t i = objects_.size(); i-- > 0;) {
    if (i >= kRootAhead) __builtin_prefetch(objects_[i - kRootAhead].get());
    GameObject& go = *objects_[i];
    if (!go.torn_ && !go.transform().parent()) TearDown(go);
  }
  for (auto& t : templates_)
    if (!t->torn_ && !t->transform().parent()) TearDown(*t);
  // No callback runs from here on: the subscriptions the objects hold go
  // with the bus's lists at once instead of one by one.
  events_.Clear();
  FreeObjects(objects_);
  FreeObjects(templates_);
  if (g_current == this) g_current = previous_;
}

std::filesystem::path Engine::DefaultDataPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "absorb-game";
}

const std::filesystem::path& Engine::persistentDataPath() {
  if (!dataPathMade_) {
    dataPathMade_ = true;
    std::error_code ec;
    std::filesystem::create_directories(persistentDataPath_, ec);
    if (ec) LogError("cannot create the data folder " + persistentDataPath_.string() + ": " + ec.message());
  }
  return persistentDataPath_;
}

// --- Frame ---

int Engine::AddHook(Phase phase, std::function<void()> hook) {
  hooks_.push_back({nextHookId_, phase, std::move(hook)});
  return nextHookId_++;
}

void Engine::RemoveHook(int id) {
  for (auto& h : hooks_)
    if (h.id == id) h.fn = nullptr;
}

void Engine::RunHooks(Phase phase) {
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].phase == phase && hooks_[i].fn) {
      auto fn = hooks_[i].fn;  // a hook may add hooks
      fn();
    }
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [](auto& h) { return !h.fn; }), hooks_.end());
}

namespace {
int StepList(uint32_t step) {
  switch (step) {
    case Component::kFixedUpdateStep:
      return 0;
    case Component::kUpdateStep:
      return 1;
    case Component::kLateUpdateStep:
      return 2;
    default:
      return -1;
  }
}
constexpr uint8_t kListSteps[3] = {Component::kFixedUpdateStep, Component::kUpdateStep, Component::kLateUpdateStep};
}  // namespace

void Engine::NoteSteps(GameObject& go, uint8_t added) {
  for (int list = 0; list < kStepLists; ++list)
    if (added & kListSteps[list]) InsertStepper(list, go);
}

void Engine::InsertStepper(int list, GameObject& go) {
  std::vector<GameObject*>& v = steppers_[list];
  // New objects come last; appending is safe during a walk, which stops at
  // the count it began with.
  if (v.empty() || v.back()->order_ < go.order_) {
    v.push_back(&go);
    return;
  }
  if (walking_ > 0) {
    pendingSteppers_.emplace_back(list, &go);
    return;
  }
  auto at = std::lower_bound(v.begin(), v.end(), go.order_,
                             [](const GameObject* g, uint64_t order) { return g->order_ < order; });
  if (at != v.end() && *at == &go) return;
  v.insert(at, &go);
}

void Engine::MergePendingSteppers() {
  auto pending = std::move(pendingSteppers_);
  pendingSteppers_.clear();
  for (auto& [list, go] : pending)
    if (!go->torn_) InsertStepper(list, *go);
}

template <class F>
void Engine::ForEachRunnable(uint32_t step, F&& f) {
  // Objects made during this walk run from the next walk on. With a step
  // given, objects and components whose classes leave it empty are passed.
  const int list = StepList(step);
  if (list >= 0 && walking_ == 0 && !pendingSteppers_.empty()) MergePendingSteppers();
  const std::vector<GameObject*>* steppers = list >= 0 ? &steppers_[list] : nullptr;
  const size_t count = steppers ? steppers->size() : objects_.size();
  ++walking_;
  // The objects and their components are scattered in memory: each object
  // is asked for some objects ahead, then its component list, then its
  // first component, so the walk seldom waits on memory.
  constexpr size_t kObjectAhead = 8, kListAhead = 4, kComponentAhead = 2;
  for (size_t i = 0; i < count; ++i) {
    if (steppers) {
      const std::vector<GameObject*>& v = *steppers;
      if (i + kObjectAhead < count) __builtin_prefetch(v[i + kObjectAhead]);
      if (i + kListAhead < count) __builtin_prefetch(v[i + kListAhead]->components_.data());
      if (i + kComponentAhead < count && !v[i + kComponentAhead]->components_.empty())
        __builtin_prefetch(v[i + kComponentAhead]->components_[0].get());
    }
    GameObject* go = steppers ? (*steppers)[i] : objects_[i].get();
    if ((step && !(go->steps_ & step)) || go->torn_ || !go->activeInHierarchy_ || go->destroyQueued_) continue;
    for (size_t j = 0; j < go->components_.size(); ++j) {
      Component* c = go->components_[j].get();
      if (step && !(c->steps_ & step)) continue;
      if (c->started_ && c->enabled_ && !c->destroyQueued_ && go->activeInHierarchy_) f(*c);
    }
  }
  --walking_;
}

void Engine::Step(float dt) {
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  time_.unscaledDeltaTime = dt;
  time_.deltaTime = std::min(dt, time_.maximumDeltaTime) * time_.timeScale;
  time_.unscaledTime += dt;
  time_.realtimeSinceStartup += dt;
  time_.time += time_.deltaTime;
  time_.frameCount++;
  routines_.SetFrame(time_.frameCount);

  backend_->PollInput(*this);
  input_.Poll(time_.frameCount);
  http_.Poll();
  ads_.Poll();
  RunHooks(Phase::Input);

  // Fixed steps catch up with the scaled clock.
  if (time_.fixedDeltaTime > 0) {
    int guard = 0;
    const int maxSteps = std::max(1, static_cast<int>(std::ceil(time_.maximumDeltaTime / time_.fixedDeltaTime)));
    while (time_.fixedTime + time_.fixedDeltaTime <= time_.time + 1e-9 && guard++ < maxSteps) {
      time_.fixedTime += time_.fixedDeltaTime;
      time_.inFixedStep = true;
      RunPendingStarts();
      ForEachRunnable(Component::kFixedUpdateStep, [](Component& c) { c.FixedUpdate(); });
      RunHooks(Phase::FixedStep);
      physics_->Step();
      time_.inFixedStep = false;
    }
    if (guard > maxSteps) time_.fixedTime = time_.time;  // fell behind: drop the backlog
  }

  RunPendingStarts();
  ForEachRunnable(Component::kUpdateStep, [](Component& c) { c.Update(); });
  RunHooks(Phase::Update);

  routines_.ResumeFrame(time_.frameCount, time_.deltaTime, time_.unscaledDeltaTime);

  ForEachRunnable(Component::kLateUpdateStep, [](Component& c) { c.LateUpdate(); });
  RunHooks(Phase::LateUpdate);

  backend_->Draw(*this);
  debugLines_.Clear();
  routines_.ResumeEndOfFrame();
  RunHooks(Phase::FrameEnd);

  ProcessDestroys();
  if (scenePending_) LoadPendingScene();
  // Closing the window quits as Quit() does, with its quit callbacks.
  if (backend_->QuitRequested()) Quit();
}

void Engine::Run(int frames, float dt) {
  for (int i = 0; i < frames && !quit_; ++i) Step(dt);
}

// --- Lifecycle ---

void Engine::QueueStart(Component& c) {
  if (c.started_ || c.startQueued_) return;
  c.startQueued_ = true;
  pendingStarts_.emplace_back(&c);
}

void Engine::RunPendingStarts() {
  while (!pendingStarts_.empty()) {
    // The batch trades storage with the queue, so neither gives its room up.
    ScratchList<Ref<Component>, StartBatch> batch;
    batch->swap(pendingStarts_);
    for (auto& ref : *batch) {
      Component* c = ref.get();
      if (!c) continue;
      c->startQueued_ = false;
      if (c->started_ || c->destroyQueued_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      c->Start();
    }
  }
}

void Engine::WakeComponent(Component& c) {
  GameObject& go = *c.gameObject_;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  if (c.enabled_ && go.activeInHierarchy_ && !c.enableCalled_ && !c.destroyQueued_) {
    c.enableCalled_ = true;
    c.OnEnable();
    if (!c.started_) QueueStart(c);
  }
}

void Engine::DisableComponent(Component& c) {
  if (!c.enableCalled_) return;
  c.enableCalled_ = false;
  c.OnDisable();
}

void Engine::OnHierarchyChanged(GameObject& go) {
  if (go.isTemplate_) return;
  Transform* parent = go.transform_.parent_;
  if (parent) SetSceneRecursive(go, parent->gameObject().scene_);
  bool parentActive = !parent || parent->gameObject().activeInHierarchy_;
  bool active = go.activeSelf_ && parentActive && !go.destroyQueued_;
  if (active == go.activeInHierarchy_) return;
  Activate(go, active);
}

void Engine::Activate(GameObject& go, bool active) {
  go.activeInHierarchy_ = active;
  if (active && !findMisses_.empty())
    for (auto& c : go.components_) ForgetMisses(*c);
  for (size_t i = 0; i < go.components_.size(); ++i) {
    Component& c = *go.components_[i];
    if (go.activeInHierarchy_ != active) return;  // a callback changed it again
    if (active) {
      WakeComponent(c);
    } else {
      DisableComponent(c);
      routines_.StopAll(&c);
    }
  }
  ChildrenCopy children(go.transform_.children_);
  const std::vector<Transform*>& list = children.list();
  constexpr size_t kChildAhead = 6, kComponentsAhead = 3, kComponentAhead = 1;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    // A pool's root may hold thousands of copies far apart in memory: each
    // is asked for some places ahead, then its components.
    if (i + kChildAhead < n) __builtin_prefetch(&list[i + kChildAhead]->gameObject());
    if (i + kComponentsAhead < n) __builtin_prefetch(list[i + kComponentsAhead]->gameObject().components_.data());
    if (i + kComponentAhead < n)
      for (auto& c : list[i + kComponentAhead]->gameObject().components_) __builtin_prefetch(c.get());
    GameObject& child = list[i]->gameObject();
    bool childActive = child.activeSelf_ && go.activeInHierarchy_ && !child.destroyQueued_;
    if (childActive != child.activeInHierarchy_) Activate(child, childActive);
  }
}

void Engine::SetSceneRecursive(GameObject& go, Scene* scene) {
  if (go.scene_ == scene) return;
  go.scene_ = scene;
  for (Transform* t : go.transform_.children_) SetSceneRecursive(t->gameObject(), scene);
}

// --- Objects ---

GameObject* Engine::NewObject(std::string name, bool isTemplate) {
  auto go = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name), isTemplate));
  GameObject* raw = go.get();
  raw->order_ = nextOrder_++;
  if (isTemplate)
    templates_.push_back(std::move(go));
  else
    objects_.push_back(std::move(go));
  return raw;
}

GameObject* Engine::CreateGameObject(std::string name, Transform* parent) {
  bool tmpl = parent && parent->gameObject().isTemplate();
  GameObject* go = NewObject(std::move(name), tmpl);
  go->scene_ = tmpl ? nullptr : activeScene_;
  if (parent) {
    go->transform_.parent_ = parent;
    parent->children_.push_back(&go->transform_);
    go->scene_ = parent->gameObject().scene_;
  }
  if (!tmpl) OnHierarchyChanged(*go);
  return go;
}

GameObject* Engine::CreateTemplate(std::string name) { return NewObject(std::move(name), true); }

void Engine::CloneTree(const GameObject& src, GameObject& dst, CloneContext& ctx,
                       std::vector<std::pair<const Component*, Component*>>& comps) {
  ctx.Add(&src, &dst);
  dst.tag_ = src.tag_;
  dst.layer_ = src.layer_;
  dst.transform_.localPosition_ = src.transform_.localPosition_;
  dst.transform_.localRotation_ = src.transform_.localRotation_;
  dst.transform_.localScale_ = src.transform_.localScale_;
  for (auto& c : src.components_) {
    if (c->destroyQueued_) continue;
    const ClassInfo* cls = c->GetClassInfo();
    std::unique_ptr<Component> copy = cls ? ClassRegistry::Cast<Component>(cls->Create()) : nullptr;
    if (!copy) {
      LogError("cannot copy component " + (cls ? cls->name() : std::string("(unregistered)")) + " of \"" +
               src.name() + "\"");
      continue;
    }
    copy->gameObject_ = &dst;
    copy->NoteSteps();
    copy->enabled_ = c->enabled_;
    ctx.Add(c.get(), copy.get());
    comps.emplace_back(c.get(), copy.get());
    if (!dst.isTemplate_) NoteFindable(*copy);
    dst.components_.push_back(std::move(copy));
  }
  for (Transform* t : src.transform_.children_) {
    const GameObject& child = t->gameObject();
    if (child.destroyQueued_) continue;
    GameObject* copy = NewObject(std::string(), dst.isTemplate_);
    copy->ShareName(child);
    copy->scene_ = dst.scene_;
    copy->activeSelf_ = child.activeSelf_;
    copy->transform_.parent_ = &dst.transform_;
    dst.transform_.children_.push_back(&copy->transform_);
    CloneTree(child, *copy, ctx, comps);
  }
}

GameObject* Engine::Instantiate(const GameObject& original, Transform* parent) {
  return Instantiate(original, original.transform_.localPosition_, original.transform_.localRotation_, parent,
                     original.activeSelf_);
}

GameObject* Engine::Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                                Transform* parent, bool active) {
  GameObject* root = NewObject(std::string(), false);
  root->NameAsCopyOf(original);
  root->scene_ = parent ? parent->gameObject().scene_ : activeScene_;
  root->activeSelf_ = false;
  CloneScratch scratch;
  CloneContext& ctx = scratch.context();
  std::vector<std::pair<const Component*, Component*>>& comps = scratch.components();
  CloneTree(original, *root, ctx, comps);
  // Fields are copied once every object of the copy exists, so references
  // inside the tree can be pointed at their copies.
  for (auto& [src, dst] : comps)
    for (const FieldInfo* f : src->GetClassInfo()->AllFields())
      f->type->copy(f->Address(dst), f->Address(const_cast<Component*>(src)), ctx);
  if (parent && !parent->gameObject().isTemplate()) {
    root->transform_.parent_ = parent;
    parent->children_.push_back(&root->transform_);
  }
  root->transform_.SetPosition(position);
  root->transform_.SetRotation(rotation);
  root->activeSelf_ = active;
  OnHierarchyChanged(*root);
  return root;
}

void Engine::Destroy(Object* obj) {
  if (!obj || !obj->IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    if (go->destroyQueued_) return;
    go->destroyQueued_ = true;
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    if (c->destroyQueued_) return;
    c->destroyQueued_ = true;
    DisableComponent(*c);
  } else {
    return;
  }
  pendingDestroys_.push_back(obj);
}

void Engine::ProcessDestroys() {
  while (!pendingDestroys_.empty()) {
    // The batch trades storage with the queue, so neither gives its room up.
    ScratchList<Object*, DestroyBatch> batch;
    batch->swap(pendingDestroys_);
    ScratchList<Ref<Object>, DestroyBatch> refs;
    refs->assign(batch->begin(), batch->end());
    for (auto& ref : *refs) {
      Object* obj = ref.get();
      if (!obj) continue;
      if (auto* go = dynamic_cast<GameObject*>(obj)) {
        TearDown(*go);
      } else if (auto* c = dynamic_cast<Component*>(obj)) {
        routines_.StopAll(c);
        if (c->awoken_) c->OnDestroy();
        auto& list = c->gameObject_->components_;
        for (auto it = list.begin(); it != list.end(); ++it)
          if (it->get() == c) {
            list.erase(it);
            break;
          }
      }
    }
  }
  CompactStores();
}

void Engine::TearDownChildren(GameObject& go) {
  ChildrenCopy children(go.transform_.children_);
  const GameObject* outer = t_parentTearing;
  t_parentTearing = &go;
  // A pool's root may hold thousands of copies far apart in memory: each is
  // asked for some places ahead, then its components.
  const std::vector<Transform*>& list = children.list();
  constexpr size_t kChildAhead = 6, kComponentsAhead = 3, kLivesAhead = 1;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kChildAhead < n) __builtin_prefetch(&list[i + kChildAhead]->gameObject());
    if (i + kComponentsAhead < n) {
      const GameObject& g = list[i + kComponentsAhead]->gameObject();
      __builtin_prefetch(g.components_.data());
      __builtin_prefetch(g.life().get());
    }
    if (i + kLivesAhead < n)
      for (auto& c : list[i + kLivesAhead]->gameObject().components_) __builtin_prefetch(c.get());
    TearDown(list[i]->gameObject());
  }
  t_parentTearing = outer;
  std::erase_if(go.transform_.children_, [](const Transform* t) { return t->gameObject().torn_; });
}

void Engine::TearDown(GameObject& go) {
  // Disable the whole tree first, then destroy it, children before parents'
  // memory goes.
  if (go.activeInHierarchy_) {
    go.destroyQueued_ = true;
    Activate(go, false);
  }
  // Children going with their parent leave its list all at once at the end,
  // not one by one (which is quadratic in the number of children).
  if (!go.transform_.children_.empty()) TearDownChildren(go);
  for (auto& c : go.components_) {
    routines_.StopAll(c.get());
    if (c->awoken_ && !c->destroyed_) {
      c->destroyed_ = true;
      c->OnDestroy();
    }
  }
  if (Transform* p = go.transform_.parent_) {
    if (&p->gameObject() != t_parentTearing) {
      auto& s = p->children_;
      s.erase(std::remove(s.begin(), s.end(), &go.transform_), s.end());
    }
    go.transform_.parent_ = nullptr;
  }
  go.transform_.children_.clear();
  for (auto& c : go.components_) c->MarkDestroyed();
  go.MarkDestroyed();
  go.torn_ = true;  // its memory goes at the next compaction, keeping walks valid
  compactPending_ = true;
}

void Engine::FreeObjects(std::vector<std::unique_ptr<GameObject>>& list) {
  // The memory of many objects, asked for in stages ahead of its freeing:
  // the object, then its component list and life, then its components, then
  // their lives. Freeing an object waits on little else than this memory,
  // so the stages stand far enough apart to cover a trip to it.
  constexpr size_t kObjectAhead = 16, kListAhead = 10, kComponentAhead = 6, kLifeAhead = 3;
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kObjectAhead < n) __builtin_prefetch(list[i + kObjectAhead].get());
    if (i + kListAhead < n) {
      const GameObject& g = *list[i + kListAhead];
      __builtin_prefetch(g.components_.data());
      __builtin_prefetch(g.life().get());
    }
    if (i + kComponentAhead < n)
      for (auto& c : list[i + kComponentAhead]->components_) __builtin_prefetch(c.get());
    if (i + kLifeAhead < n)
      for (auto& c : list[i + kLifeAhead]->components_) __builtin_prefetch(c->life().get());
    list[i].reset();
  }
  list.clear();
}

void Engine::CompactStores() {
  if (!compactPending_ || walking_ > 0) return;
  compactPending_ = false;
  auto torn = [](const std::unique_ptr<GameObject>& g) { return g->torn_; };
  for (auto& list : steppers_) std::erase_if(list, [](const GameObject* g) { return g->torn_; });
  std::erase_if(pendingSteppers_, [](const std::pair<int, GameObject*>& p) { return p.second->torn_; });
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(), torn), objects_.end());
  templates_.erase(std::remove_if(templates_.begin(), templates_.end(), torn), templates_.end());
}

void Engine::DestroyImmediate(GameObject* go) {
  if (!go || !go->IsAlive()) return;
  TearDown(*go);
  CompactStores();
}

void Engine::DontDestroyOnLoad(GameObject* go) {
  if (!go || go->isTemplate_) return;
  if (go->transform_.parent_) {
    LogWarning("DontDestroyOnLoad only works for root objects: \"" + go->name() + "\"");
    return;
  }
  SetSceneRecursive(*go, persistentScene_);
}

namespace {
// Whether a component of a class is of the type a remembered miss looks for
// depends on its class alone: the answers are kept by class, so activating
// a copy of a known class asks no cast.
bool MatchesMiss(bool (*matches)(const Component&), const Component& c) {
  struct Answer {
    bool (*matches)(const Component&) = nullptr;
    const std::type_info* type = nullptr;
    bool yes = false;
  };
  static thread_local Answer answers[256];
  const std::type_info* type = &typeid(c);
  const uint64_t mix = reinterpret_cast<uintptr_t>(matches) * 31 + reinterpret_cast<uintptr_t>(type);
  const size_t slot = static_cast<size_t>(mix * 0x9E3779B97F4A7C15ull >> 56);
  Answer& a = answers[slot];
  if (a.matches != matches || a.type != type) a = {matches, type, matches(c)};
  return a.yes;
}

// The classes known to answer none of the remembered misses. Whether a
// class answers a miss depends on the miss's test alone, so the knowledge
// holds for as long as the tests read the same, in any engine: a list that
// reads otherwise forgets every class, and a list that loses misses keeps
// them (what answers none of a list answers none of a part of it).
struct MissFreeClasses {
  using Test = bool (*)(const Component&);
  static constexpr size_t kTests = 64;  // longer lists are not kept
  static constexpr size_t kSlots = 256;
  Test tests[kTests] = {};
  size_t count = 0;
  bool kept = false;
  uint32_t epoch = 1;  // a class's slot counts only when it has this epoch
  struct Slot {
    const std::type_info* type = nullptr;
    uint32_t epoch = 0;
  };
  Slot slots[kSlots];

  template <class Misses>
  bool Holds(const Misses& misses) const {
    if (!kept || misses.size() != count) return false;
    for (size_t i = 0; i < count; ++i)
      if (misses[i].matches != tests[i]) return false;
    return true;
  }
  // Takes the list's tests; false when it is too long to keep.
  template <class Misses>
  bool Take(const Misses& misses) {
    kept = misses.size() <= kTests;
    if (!kept) return false;
    count = misses.size();
    for (size_t i = 0; i < count; ++i) tests[i] = misses[i].matches;
    return true;
  }
  static size_t SlotOf(const std::type_info* type) {
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(type) * 0x9E3779B97F4A7C15ull >> 56) % kSlots;
  }
  bool Free(const std::type_info* type) const {
    const Slot& s = slots[SlotOf(type)];
    return s.type == type && s.epoch == epoch;
  }
  void NoteFree(const std::type_info* type) { slots[SlotOf(type)] = {type, epoch}; }
};
thread_local MissFreeClasses missFreeClasses;
}  // namespace

void Engine::ForgetMisses(const Component& c) {
  MissFreeClasses& known = missFreeClasses;
  const bool held = known.Holds(findMisses_);
  if (!held) {
    ++known.epoch;
    known.Take(findMisses_);
  }
  const std::type_info* type = &typeid(c);
  if (known.kept && known.Free(type)) return;
  const size_t before = findMisses_.size();
  findMisses_.erase(std::remove_if(findMisses_.begin(), findMisses_.end(),
                                   [&c](const FindMiss& m) { return MatchesMiss(m.matches, c); }),
                    findMisses_.end());
  if (findMisses_.size() != before && known.kept) known.Take(findMisses_);
  if (known.kept) known.NoteFree(type);
}

GameObject* Engine::Find(std::string_view name) const {
  for (auto& go : objects_)
    if (!go->torn_ && !go->destroyQueued_ && go->activeInHierarchy_ && go->name() == name) return go.get();
  return nullptr;
}

size_t Engine::ObjectCount() const {
  return std::count_if(objects_.begin(), objects_.end(), [](auto& g) { return !g->torn_; });
}

// --- Scenes ---

void Engine::RegisterScene(std::string name, std::function<void(Engine&)> build) {
  for (auto& [n, b] : sceneBuilders_)
    if (n == name) {
      b = std::move(build);
      return;
    }
  sceneBuilders_.emplace_back(std::move(name), std::move(build));
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string name) {
  pendingScene_ = std::move(name);
  scenePending_ = true;
  if (!pendingSceneOp_) pendingSceneOp_ = std::make_shared<AsyncOperation>();
  return pendingSceneOp_;
}

void Engine::LoadPendingScene() {
  scenePending_ = false;
  auto op = std::move(pendingSceneOp_);
  pendingSceneOp_.reset();
  std::string name = std::move(pendingScene_);
  // Unload every scene but the persistent one.
  std::vector<GameObject*> roots;
  for (auto& go : objects_)
    if (!go->torn_ && !go->transform_.parent_ && go->scene_ != persistentScene_) roots.push_back(go.get());
  for (GameObject* go : roots)
    if (!go->torn_) TearDown(*go);
  CompactStores();
  scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [](auto& s) { return !s->persistent; }),
                scenes_.end());
  auto scene = std::make_unique<Scene>();
  scene->name = name;
  scene->handle = nextSceneHandle_++;
  activeScene_ = scene.get();
  scenes_.push_back(std::move(scene));
  // The assets the old scene's objects used go with them.
  if (content_) content_->ReleaseSceneAssets();
  bool built = false;
  for (auto& [n, build] : sceneBuilders_)
    if (n == name && build) {
      build(*this);
      built = true;
      break;
    }
  // Otherwise the scene is an asset of the content packages.
  if (!built && content_ && content_->Exists(name)) {
    try {
      content_->InstantiateScene(name);
    } catch (const std::exception& e) {
      LogError("scene \"" + name + "\" does not load: " + e.what());
    }
  }
  if (op) op->Complete();
}

std::vector<GameObject*> Engine::RootObjects(const Scene& scene) const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (!go->torn_ && !go->transform_.parent_ && go->scene_ == &scene) out.push_back(go.get());
  return out;
}

// --- Application ---

void Engine::SendApplicationPause(bool paused) {
  ForEachRunnable(0, [paused](Component& c) { c.OnApplicationPause(paused); });
}

void Engine::Quit() {
  if (quit_) return;
  quit_ = true;
  ForEachRunnable(0, [](Component& c) { c.OnApplicationQuit(); });
}

}  // namespace engine
