/*
 * Turns the engine callbacks it overrides into text lines and appends them to a list supplied from
 * outside. Several probes can point to the same list, and their labels then tell whose callback
 * ran when.
 */
#pragma once
// A component that records its lifecycle callbacks, for kernel tests.
#include <string>
#include <vector>

#include "engine/engine.h"

namespace testing_support {

class LifecycleProbe : public engine::Component {
  ENGINE_CLASS(LifecycleProbe, engine::Component)

  std::string label = "probe";
  int value = 0;
  engine::Ref<engine::GameObject> target;  // a reference copied by Instantiate
  // Not owned: the vector must outlive the probes that point to it. While this is null, callbacks
  // go unrecorded.
  std::vector<std::string>* journal = nullptr;

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnSpawned(engine::Pool*) override { Note("OnSpawned"); }
  void OnDespawned(engine::Pool*) override { Note("OnDespawned"); }

  void Note(const std::string& what) {
    if (journal) journal->push_back(label + "." + what);
  }
};

}  // namespace testing_support
