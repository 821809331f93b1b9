/*
 * Turns absorb events into series of shots or drops, and rewards an absorb whose shot count ends
 * in a chosen digit. For the series, Callback sets the target count and starts ShootRoutine, which
 * calls the derived class's FireOne until curShootCount reaches totalShootCount. An event with no
 * positive first argument starts WaitForReset, which zeroes both counts after the running series.
 * The routines run on the owner but use this buff's members, so the destructor stops them.
 */
#include "stats/absorb_event_buffs.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "combat/absorb_behaviour.h"
#include "combat/entity.h"
#include "combat/health.h"
#include "combat/player_controller.h"
#include "core/my_utils.h"
#include "core/sound_manager.h"
#include "engine/log.h"
#include "engine/math.h"
#include "run/level_manager.h"
#include "stats/buff_links.h"

namespace game {

// --- The series family ---------------------------------------------------------------

AbsorbSeriesBuff::~AbsorbSeriesBuff() {
  // The routines refer to this buff: they must not outlive it.
  Entity* owner = owner_.get();
  // The routines were started on the owner, so without one there is nothing to stop them through.
  if (!owner) return;
  if (curShootRoutine.IsRunning()) owner->StopCoroutine(curShootRoutine);
  for (auto& reset : resets_)
    if (reset.IsRunning()) owner->StopCoroutine(reset);
}

void AbsorbSeriesBuff::Setup(Entity* owner, EventBuff* config) {
  EventBuffLogic::Setup(owner, config);
  curShootCount = 0;
  totalShootCount = 0;
}

engine::RoutineHandle AbsorbSeriesBuff::StartOnOwner(engine::Routine routine) {
  return OwnerRef().StartCoroutine(std::move(routine));
}

void AbsorbSeriesBuff::Callback(const DynamicArgs& objs) {
  int32_t add = 0, ap = 0;
  if (!EventArg(objs, 0, add)) return;
  EventArg(objs, 1, ap);
  if (add <= 0) {
    // Drops handles of finished resets, so the list does not grow with each absorb that ends.
    std::erase_if(resets_, [](const engine::RoutineHandle& h) { return !h.IsRunning(); });
    engine::RoutineHandle reset = StartOnOwner(WaitForReset());
    if (reset.IsRunning()) resets_.push_back(reset);
    return;
  }
  BuffParams params = Params();
  if (!HasTemplate(params)) return;
  const int32_t onAbsorbCount = params.Int("onAbsorbCount");
  // The total is computed anew from ap, not added up, and a running series sees the change. With
  // onAbsorbCount 3, ap 6 asks for 2 shots; when ap reaches 9 the total is 3, so just one more is
  // fired, even if the first series has already ended.
  totalShootCount = engine::mathf::IntDiv(ap, onAbsorbCount);
  if (IsFiring()) return;
  // Read now, it serves the whole series.
  const float fireCd = params.Float("fireCd");
  // A series that ends at its first step leaves an ended handle: it counts
  // as not running.
  curShootRoutine = StartOnOwner(ShootRoutine(fireCd));
}

engine::Routine AbsorbSeriesBuff::ShootRoutine(float fireCd) {
  while (curShootCount < totalShootCount) {
    FireOne();
    ++curShootCount;
    // The wait also follows the last shot, so the series still counts as running during that final
    // cooldown.
    co_await engine::WaitSeconds{fireCd};
  }
  curShootRoutine = {};
}

// Zeroing the counts during a series would cut it short, so this waits for it to finish.
engine::Routine AbsorbSeriesBuff::WaitForReset() {
  while (IsFiring()) co_await engine::NextFrame();
  curShootCount = 0;
  totalShootCount = 0;
}

ENGINE_DEFINE_CLASS(AbsorbSeriesBuff, "AbsorbSeriesBuff") {}

// A prefab without the needed link makes Callback return before it changes the total or starts a
// series.
bool OnAbsorbAirDrop::HasTemplate(const BuffParams& params) const {
  return FindLink<IBuffAirDrop>(params.Prefab("airDropPrefab")) != nullptr;
}

void OnAbsorbAirDrop::FireOne() {
  auto* drop = FindLink<IBuffAirDrop>(Params().Prefab("airDropPrefab"));
  if (!drop) return;
  Entity& owner = OwnerRef();
  LevelManager* level = LevelManager::Instance();
  // With no level or no living enemy, the drop is aimed 15 units above the owner instead of
  // following a target.
  Health* enemy = level ? level->GetRandomAliveEnemy() : nullptr;
  if (enemy)
    drop->DropFollow(&enemy->transform(), &owner.transform(), 0, 0);
  else
    drop->DropAt(owner.transform().position() + engine::Vector3{0, 15, 0}, &owner.transform(), 0, 0);
}

ENGINE_DEFINE_CLASS(OnAbsorbAirDrop, "OnAbsorbAirDrop") {}

bool OnAbsorbShoot::HasTemplate(const BuffParams& params) const {
  return FindLink<IBuffBullet>(params.Prefab("bulletPrefab")) != nullptr;
}

void OnAbsorbShoot::FireOne() {
  auto* bullet = FindLink<IBuffBullet>(Params().Prefab("bulletPrefab"));
  if (!bullet) return;
  Entity& owner = OwnerRef();
  // An owner without a shoot point fires from its own transform.
  engine::Transform* point = owner.ShootPoint() ? owner.ShootPoint() : &owner.transform();
  bullet->Shoot(point, {0, 1, 0}, &owner, nullptr, 1);
}

ENGINE_DEFINE_CLASS(OnAbsorbShoot, "OnAbsorbShoot") {}

bool OnAbsorbShootDamager::HasTemplate(const BuffParams& params) const {
  return FindLink<IBuffDamager>(params.Prefab("damagerPrefab")) != nullptr;
}

void OnAbsorbShootDamager::FireOne() {
  auto* damager = FindLink<IBuffDamager>(Params().Prefab("damagerPrefab"));
  if (!damager) return;
  Entity& owner = OwnerRef();
  damager->Shoot(&owner.transform(), &owner, nullptr);
}

ENGINE_DEFINE_CLASS(OnAbsorbShootDamager, "OnAbsorbShootDamager") {}

// --- OnAbsorbEndCheckNum --------------------------------------------------------------

PlayerController* OnAbsorbEndCheckNum::playerController() const {
  return dynamic_cast<PlayerController*>(owner_.get());
}

void OnAbsorbEndCheckNum::Callback(const DynamicArgs& objs) {
  int32_t shots = 0;
  if (!EventArg(objs, 0, shots)) return;
  const int32_t targetNum = Params().Int("targetNum");
  // Compares the last decimal digit: 13 shots match a targetNum of 3. A targetNum of 10 or more
  // matches nothing, and 0 shots match 0.
  if (shots % 10 != targetNum) return;
  PlayerController* player = playerController();
  AbsorbBehaviour* absorb = player ? player->absorbBehaviour : nullptr;
  // Tested after the digit, so an unsuitable owner raises the error only on a matching count.
  if (!absorb) throw VarError("OnAbsorbEndCheckNum: the owner must be the player with an absorb field");
  // The product is formed in 64 bits and clamped, so a huge count saturates instead of wrapping.
  // 13 shots at 2 AP each add 26.
  const int64_t add = static_cast<int64_t>(shots) * absorb->oneShotAp.Value();
  absorb->AddAp(static_cast<int32_t>(std::clamp<int64_t>(add, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max())));
  MyUtils::SlowDown(0.1f, 0.5f);
  if (SoundManager* sound = SoundManager::Instance()) sound->Play("absorb_double");
}

ENGINE_DEFINE_CLASS(OnAbsorbEndCheckNum, "OnAbsorbEndCheckNum") {}

}  // namespace game
