/*
 * Registers three classes by name; one keeps its object across scene loads, another loads a scene
 * on request.
 */
#include "core/singleton.h"

namespace game {

ENGINE_DEFINE_CLASS(DontDestroy, "DontDestroy") {}
ENGINE_DEFINE_CLASS(ChangeScene, "ChangeScene") {}
ENGINE_DEFINE_CLASS(QuickSceneManager, "QuickSceneManager") {}

void DontDestroy::Start() { engine().DontDestroyOnLoad(&gameObject()); }

void ChangeScene::GoToScene(const std::string& name) { engine().LoadScene(name); }

}  // namespace game
