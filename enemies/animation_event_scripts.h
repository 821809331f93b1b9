#pragma once
// Operations that an enemy's animation clips call by name at exact frames:
// fire patterns, spawn effects, summon reinforcements, play sounds, add or
// remove buffs, shake the camera, open an absorb window, set triggers.
//
// One operation serves many clips, so its arguments live on the component:
// an entry per "<clip>/<operation>" (Attack01/Shoot), each with named typed
// values. An operation takes the first entry whose clip is the animator's
// current clip on layer 0 and whose operation is its own; without one it
// warns "parameter not found" and does nothing. Values are read by position
// ("value 0") or by name:
//   Spawn       0 template, 1 stay attached (bool, default true)
//   Shoot       prefab{k}, point{k}, audio{k} for k = 1..10, up to the
//               first empty template
//   Summon      spawnTempo, enemyA, enemyB, enemyC (at least two values)
//   Sound       0 sound name
//   AddBuff / RemoveBuff   every value that is a buff
//   Shock       0 effect template
//   Absorb      0 seconds of scaled time
//   SetTrigger  target{k}, trigger{k}, delay{k} for k = 1..10, up to the
//               first empty target
// The animator on the same object calls the operations by name at the
// times its clips give (an event naming no operation is reported).
// Pending delayed calls (the absorb end, delayed triggers) run on this
// component and stop with it.
#include <string>
#include <string_view>
#include <vector>

#include "core/hotfix_behaviour.h"
#include "core/typed_variable.h"
#include "engine/animator.h"
#include "engine/object.h"

namespace game {

class Entity;

class AnimationEventScripts : public HotfixBehaviour, public engine::AnimationEventReceiver {
  ENGINE_CLASS(AnimationEventScripts, HotfixBehaviour)

 public:
  struct Parameter : engine::Reflectable {
    ENGINE_CLASS(Parameter, engine::Reflectable)
    std::string parameterName;  // "<clip>/<operation>"
    std::vector<NamedVariable> vars;
    // The first value of that name; null when none.
    NamedVariable* GetVariable(std::string_view name);
  };

  std::vector<Parameter> parameterList;
  // The animator on the same object when unset.
  engine::Ref<engine::Animator> anim;
  // The first Entity on the object or its parents when unset.
  engine::Ref<Entity> ownerEntity;

  // The entry of the current clip for one operation; null when none.
  Parameter* GetParameter(std::string_view functionName);

  void Spawn();
  void Shoot();
  void Summon();
  void Sound();
  void AddBuff();
  void RemoveBuff();
  void Shock();
  void Absorb();
  void SetTrigger();
  // Calls the operation of that name, as an animation event does; false for
  // a name that is none of them.
  bool Invoke(std::string_view functionName);

  void OnEnable() override;
  void OnAnimationEvent(std::string_view functionName) override;

 private:
  Parameter* Find(std::string_view functionName);
  engine::GameObject* SpawnAttached(engine::GameObject& tmpl);
};

}  // namespace game
