#pragma once
// Loading of an in-run panel: the template at a content address, loaded on
// a later frame, copied into the scene, its root component T taken. A
// template that does not load, or whose root has no T, is logged and leaves
// no panel (out stays null; a copy without T is destroyed). The request is
// handed back so that the panel keeps its template loaded while it lives.
#include <memory>
#include <string>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/routine.h"

namespace game {

template <class T>
engine::Routine LoadPanel(const char* address, T*& out, std::shared_ptr<engine::AssetRequest>& keep) {
  out = nullptr;
  engine::Engine& e = engine::Engine::Get();
  std::shared_ptr<engine::AssetRequest> request = e.content().LoadObjectAsync(address);
  co_await request;
  auto* prefab = dynamic_cast<engine::GameObject*>(request->asset());
  if (request->failed() || !prefab) {
    engine::LogError(std::string("the panel does not load from \"") + address +
                     "\": " + (request->error().empty() ? "it is no template" : request->error()));
    co_return;
  }
  engine::GameObject* copy = e.Instantiate(*prefab);
  T* panel = copy->GetComponent<T>();
  if (!panel) {
    engine::LogError(std::string("the panel template \"") + address + "\" has no " + T::StaticClass().name());
    e.Destroy(copy);
    co_return;
  }
  keep = request;
  out = panel;
}

}  // namespace game
