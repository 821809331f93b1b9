/*
 * Places a clone of the player on its orbit, moves it out and back with tweens, and repeats the
 * player's weapon shots from it. Setup binds the buff and subscribes to the shot broadcast;
 * TryAppear and TryDisappear then switch isAppear, which gates both the orbit following in Update
 * and the repeated shots.
 */
#include "combat/player_clone.h"

#include <cmath>

#include "combat/player_controller.h"
#include "core/msg_type.h"
#include "core/serialized_script.h"
#include "engine/engine.h"
#include "stats/buff_controller.h"
#include "stats/player_clone_buff.h"

namespace game {

ENGINE_DEFINE_CLASS(PlayerClone, "PlayerClone") { c.Field("shootPoint", &PlayerClone::shootPoint); }

// owner_ is a raw pointer, so the reference to its controller is what tells whether it may still
// be used. Go through owner() rather than owner_.
StatusClonePlayer* PlayerClone::owner() const { return ownerController_ ? owner_ : nullptr; }

PlayerController* PlayerClone::playerController() const {
  StatusClonePlayer* buff = owner();
  return buff ? buff->player() : nullptr;
}

void PlayerClone::Setup(StatusClonePlayer* buff, int32_t cloneIndex) {
  owner_ = buff;
  ownerController_ = buff ? buff->Owner() : nullptr;
  index = cloneIndex;
  attackSub_ = engine().events().Subscribe<float, IWeapon*>(MsgType::PlayerWeaponAttack, this,
                                                            &PlayerClone::OnPlayerCounterAttack);
}

void PlayerClone::OnPlayerCounterAttack(float amount, IWeapon* weapon) {
  StatusClonePlayer* buff = owner();
  if (!isAppear || !weapon || !buff) return;
  engine::GameObject* point = shootPoint.get();
  weapon->Shoot(point ? &point->transform() : &transform(), amount * buff->dmgAmount);
}

engine::Vector3 PlayerClone::GetClonePos() const {
  StatusClonePlayer* buff = owner();
  PlayerController* player = playerController();
  if (!buff || !player) return transform().position();
  const float n = static_cast<float>(player->numOfClones.Value());
  const float a = buff->cloneAngle;
  // With n = 3, angleBetweenClone 30 and cloneAngle 0, the indices 0, 1 and 2 give 330, 0 and 30
  // degrees. The 360 is added because fmod keeps the sign of a negative sum.
  const float angle =
      std::fmod((static_cast<float>(index) - (n - 1) * 0.5f) * buff->angleBetweenClone + std::fmod(a + 360, 360.f) + 360,
                360.f);
  const engine::Vector3 up = player->transform().up();
  return player->transform().position() +
         (engine::Quaternion::AngleAxis(angle, {0, 0, 1}) * up) * buff->cloneDistance;
}

void PlayerClone::Update() {
  if (isAppear) transform().SetLocalPosition(GetClonePos());
}

void PlayerClone::TryAppear(float appearTime) {
  if (isAppear) return;
  PlayerController* player = playerController();
  if (!player) return;
  // The way back into the player is cancelled: its end would hide a clone
  // that is coming out.
  disappearTween_.Kill();
  disappearTween_ = {};
  // isAppear stays false until the way out completes, so a repeated call gets here and starts
  // again from the player with a single tween.
  appearTween_.Kill();
  transform().SetPosition(player->transform().position());
  gameObject().SetActive(true);
  appearTween_ = engine::tweens::Move(transform(), GetClonePos(), appearTime).OnComplete([this] { isAppear = true; });
}

void PlayerClone::TryDisappear(float disappearTime) {
  if (!isAppear) return;
  PlayerController* player = playerController();
  // Cleared before the tween starts; otherwise Update would put the clone back on its orbit each
  // frame.
  isAppear = false;
  const engine::Vector3 to = player ? player->transform().position() : transform().position();
  disappearTween_ =
      engine::tweens::Move(transform(), to, disappearTime).OnComplete([this] { gameObject().SetActive(false); });
}

}  // namespace game
