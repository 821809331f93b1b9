#pragma once
// The one engine context. Everything the game reaches of the platform hangs
// off it; game code reaches it through Engine::Get(). Tests make a fresh one
// per test.
//
// The frame (Step):
//   1. time advances (scaled, unscaled, frame count);
//   2. input (the backend, then the input poll), network callbacks;
//   3. 0..n fixed steps: pending Starts, FixedUpdate, then the fixed-step hooks,
//      then the physics step with its trigger callbacks;
//   4. pending Starts, Update, then the update hooks (tweens of the normal kind);
//   5. routines resumed;
//   6. LateUpdate, then the late hooks;
//   7. draw (when the backend draws);
//   8. end-of-frame routines;
//   9. deferred destroys, then a requested scene load.
// Within a step objects run in creation order and components in their order
// on the object.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/audio.h"
#include "engine/debug_lines.h"
#include "engine/analytics.h"
#include "engine/content.h"
#include "engine/event_bus.h"
#include "engine/game_object.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/physics2d.h"
#include "engine/ads.h"
#include "engine/http.h"
#include "engine/network.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/routine.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace engine {

class UiSystem;

struct Scene {
  std::string name;
  int handle = 0;
  bool persistent = false;
};

class Camera;

// What draws and reads input; the headless backend does neither.
class Backend {
 public:
  virtual ~Backend() = default;
  // Once, when the engine is made (before any frame): the window backend sets
  // the screen size here.
  virtual void Attach(Engine&) {}
  virtual void PollInput(Engine&) {}
  virtual void Draw(Engine&) {}
  virtual bool QuitRequested() const { return false; }
};

struct EngineOptions {
  uint32_t randomSeed = 1;
  // The player's data folder (saves, downloads, preferences); empty: the
  // user's data folder by the XDG conventions.
  std::filesystem::path persistentDataPath;
  std::unique_ptr<Backend> backend;  // null: headless
  // A development build: the test server, integration checks, verbose logs.
  bool developmentBuild = false;
  // Play sound through the audio device when one opens (else silent).
  bool audioDevice = false;
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this thread; null when none exists.
  static Engine* Current();
  static Engine& Get();

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  EventBus& events() { return events_; }
  PoolManager& pools() { return pools_; }
  DebugLines& debugLines() { return debugLines_; }
  RoutineScheduler& routines() { return routines_; }
  Backend& backend() { return *backend_; }
  HttpClient& http() { return http_; }
  // Stand-ins of the outside services, polled in the input phase.
  AdsService& ads() { return ads_; }
  bool developmentBuild() const { return developmentBuild_; }
  AttributionService& attribution() { return attribution_; }
  Network& network() { return network_; }
  // Pointer events of the UI, dispatched right after input.
  UiSystem& ui() { return *ui_; }
  ContentManager& content() { return *content_; }
  Physics2D& physics() { return *physics_; }
  Input& input() { return input_; }
  Haptics& haptics() { return haptics_; }
  // Stand-ins of the two analytics services (analytics.h).
  FirstAnalytics& firstAnalytics() { return firstAnalytics_; }
  SecondAnalytics& secondAnalytics() { return secondAnalytics_; }
  // Terms to texts for the current language (localization.h).
  Localization& localization() { return *localization_; }
  // Game-side state that lives as long as this engine: one T per engine,
  // default-made on first use, freed after the scenes are torn down.
  template <class T>
  T& Service();
  AudioSystem& audio() { return *audio_; }
  TweenManager& tweens() { return *tweens_; }
  // The player's data folder; created on first use.
  const std::filesystem::path& persistentDataPath();
  // The device's stored preferences, in the data folder; pending changes are
  // saved when the engine ends.
  Preferences& preferences() {
    if (!preferences_) preferences_ = std::make_unique<Preferences>(persistentDataPath() / Preferences::kFileName);
    return *preferences_;
  }
  static std::filesystem::path DefaultDataPath();

  // Runs one frame of dt real seconds.
  void Step(float dt);
  // Runs frames of dt seconds each.
  void Run(int frames, float dt);

  // Hooks that later services (tweens, physics, network) run in.
  enum class Phase { Input, FixedStep, Update, LateUpdate, FrameEnd };
  int AddHook(Phase phase, std::function<void()> hook);
  void RemoveHook(int id);

  // --- Objects ---
  // A new object at the root of the active scene (or under parent).
  GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
  // A new template object: it lives outside every scene and never runs.
  GameObject* CreateTemplate(std::string name);
  // Copies a template (or a live object) with its whole tree. The copy is
  // named "<name>(Clone)"; references inside the tree point into the copy.
  // With active false the copy's root starts inactive.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                          Transform* parent = nullptr, bool active = true);
  // Destroys an object (with its children) or a component at the end of the frame.
  void Destroy(Object* obj);
  // Destroys at once; never call it on an object whose callbacks are running.
  void DestroyImmediate(GameObject* obj);
  void DontDestroyOnLoad(GameObject* obj);

  // The first live component of type T on an active object, in creation order.
  // A search that found nothing is remembered until a component of type T is
  // added or its object becomes active, so asking again for something absent
  // (a manager the scene does not have) costs no walk over every object.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  GameObject* Find(std::string_view name) const;
  size_t ObjectCount() const;

  // --- Scenes ---
  Scene& activeScene() { return *activeScene_; }
  Scene& persistentScene() { return *persistentScene_; }
  // A scene by name is built by its registered builder, else from the scene
  // asset of that address in the content packages (none: an empty scene).
  void RegisterScene(std::string name, std::function<void(Engine&)> build);
  // Replaces the loaded scenes with the named one at the end of this frame.
  // A load requested while another is pending replaces the request.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string name);
  void LoadScene(std::string name) { LoadSceneAsync(std::move(name)); }
  std::vector<GameObject*> RootObjects(const Scene& scene) const;

  // --- Screen and cameras ---
  // The screen in pixels. Headless it is a portrait phone screen; the window
  // backend sets the window's size.
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  void SetScreenSize(int width, int height) {
    screenWidth_ = width > 0 ? width : 0;
    screenHeight_ = height > 0 ? height : 0;
  }
  // The main camera: the one set with SetMainCamera while it lives and is
  // enabled on an active object, else the first such camera tagged
  // "MainCamera" in creation order; null when there is none (camera.cpp).
  Camera* mainCamera();
  void SetMainCamera(Camera* camera);

  // Whether the game runs inside the developers' editor; debug switches count
  // only there. A normal run is not.
  bool isEditor() const { return isEditor_; }
  void SetEditor(bool editor) { isEditor_ = editor; }

  // --- Application ---
  void SendApplicationPause(bool paused);
  void Quit();
  bool quitRequested() const { return quit_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;

  GameObject* NewObject(std::string name, bool isTemplate);
  void Activate(GameObject& go, bool active);
  void WakeComponent(Component& c);
  void DisableComponent(Component& c);
  void OnHierarchyChanged(GameObject& go);
  void QueueStart(Component& c);
  void RunPendingStarts();
  template <class F>
  void ForEachRunnable(uint32_t step, F&& f);
  void ProcessDestroys();
  void TearDown(GameObject& go);
  void TearDownChildren(GameObject& go);  // the children part of TearDown
  void CompactStores();
  // Frees the objects of a list whose teardown is done, in its order.
  static void FreeObjects(std::vector<std::unique_ptr<GameObject>>& list);
  void LoadPendingScene();
  void RunHooks(Phase phase);
  void SetSceneRecursive(GameObject& go, Scene* scene);
  void CloneTree(const GameObject& src, GameObject& dst, CloneContext& ctx,
                 std::vector<std::pair<const Component*, Component*>>& comps);
  // A component that may now be found by FindObjectOfType: forgets the
  // remembered misses it would answer.
  void NoteFindable(const Component& c) {
    if (!findMisses_.empty()) ForgetMisses(c);
  }
  void ForgetMisses(const Component& c);
  template <class T>
  static const void* FindKey() {
    static const char key = 0;
    return &key;
  }

  Time time_;
  Log log_;
  Random random_;
  EventBus events_;
  RoutineScheduler routines_;
  std::unique_ptr<Backend> backend_;
  PoolManager pools_;
  DebugLines debugLines_;
  HttpClient http_;
  AdsService ads_;
  bool developmentBuild_ = false;
  AttributionService attribution_;
  Network network_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<ContentManager> content_;
  std::unique_ptr<Physics2D> physics_ = std::make_unique<Physics2D>();
  Input input_;
  Haptics haptics_{time_};
  std::unique_ptr<Localization> localization_;
  FirstAnalytics firstAnalytics_;
  SecondAnalytics secondAnalytics_;
  std::unique_ptr<TweenManager> tweens_;
  std::filesystem::path persistentDataPath_;
  bool dataPathMade_ = false;
  std::unique_ptr<Preferences> preferences_;

  std::vector<std::unique_ptr<GameObject>> objects_;  // live objects, creation order
  std::vector<std::unique_ptr<GameObject>> templates_;
  std::vector<Ref<Component>> pendingStarts_;
  std::vector<Object*> pendingDestroys_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* activeScene_ = nullptr;
  Scene* persistentScene_ = nullptr;
  int nextSceneHandle_ = 1;
  std::vector<std::pair<std::string, std::function<void(Engine&)>>> sceneBuilders_;
  std::string pendingScene_;
  std::shared_ptr<AsyncOperation> pendingSceneOp_;
  bool scenePending_ = false;
  struct Hook {
    int id;
    Phase phase;
    std::function<void()> fn;
  };
  std::vector<Hook> hooks_;
  int nextHookId_ = 1;
  uint64_t nextOrder_ = 1;
  bool quit_ = false;
  int screenWidth_ = 1080;
  int screenHeight_ = 1920;
  Ref<Camera> mainCameraSet_;
  Ref<Camera> mainCameraFound_;
  bool isEditor_ = false;
  bool tearingDown_ = false;
  bool compactPending_ = false;
  int walking_ = 0;  // object walks in progress; no compaction meanwhile
  // Per frame step (fixed update, update, late update): the objects with a
  // component whose class replaces it, in creation order. Objects that gain
  // such a component during a walk wait in pendingSteppers_.
  static constexpr int kStepLists = 3;
  std::vector<GameObject*> steppers_[kStepLists];
  std::vector<std::pair<int, GameObject*>> pendingSteppers_;
  void NoteSteps(GameObject& go, uint8_t added);
  void InsertStepper(int list, GameObject& go);
  void MergePendingSteppers();
  // Types FindObjectOfType found nothing of, and how each is recognised.
  struct FindMiss {
    const void* key;
    bool includeInactive;
    bool (*matches)(const Component&);
  };
  mutable std::vector<FindMiss> findMisses_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  // The services found so far by a key of their type that compares without
  // hashing the type's name (services_ owns them; none is ever removed).
  struct ServiceHit {
    const void* key;
    void* service;
  };
  std::vector<ServiceHit> serviceHits_;
  Engine* previous_ = nullptr;
  std::unique_ptr<AudioSystem> audio_;
};

template <class T>
T& Engine::Service() {
  const void* key = FindKey<T>();
  for (const ServiceHit& hit : serviceHits_)
    if (hit.key == key) return *static_cast<T*>(hit.service);
  std::shared_ptr<void>& slot = services_[std::type_index(typeid(T))];
  if (!slot) slot = std::make_shared<T>();
  serviceHits_.push_back({key, slot.get()});
  return *static_cast<T*>(slot.get());
}

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
  const void* key = FindKey<T>();
  for (const FindMiss& m : findMisses_)
    if (m.key == key && m.includeInactive == includeInactive) return nullptr;
  for (auto& go : objects_) {
    if (go->torn_ || go->destroyQueued_) continue;
    if (!includeInactive && !go->activeInHierarchy()) continue;
    if (T* t = go->GetComponent<T>()) return t;
  }
  findMisses_.push_back(
      {key, includeInactive, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }});
  return nullptr;
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  for (auto& go : objects_) {
    if (go->torn_ || go->destroyQueued_) continue;
    if (!includeInactive && !go->activeInHierarchy()) continue;
    for (T* t : go->GetComponents<T>()) out.push_back(t);
  }
  return out;
}

}  // namespace engine
