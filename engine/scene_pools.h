#pragma once
// The pools a scene sets up as it loads. A scene object carrying ScenePools
// creates, at its Awake, each named pool that does not exist yet and tells it
// the templates it knows by name (the spawners look templates up there). The
// pools live in the scene that is active then, so they go with it.
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/object.h"
#include "engine/reflection.h"

namespace engine {

struct ScenePool : Reflectable {
  ENGINE_CLASS(ScenePool, Reflectable)

  std::string name;
  std::vector<Ref<GameObject>> prefabs;
};

class ScenePools : public Component {
  ENGINE_CLASS(ScenePools, Component)

 public:
  std::vector<ScenePool> pools;

  void Awake() override;
};

}  // namespace engine
