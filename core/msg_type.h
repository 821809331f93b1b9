#pragma once
// Names of the events on the global event bus. Each value equals its name;
// a suffix tells the payload (_Int: an int, _Data: data objects).
#include <string_view>

namespace game::MsgType {

#define GAME_MSG(name) inline constexpr std::string_view name = #name
GAME_MSG(GameStart);
GAME_MSG(EnemyDie);
GAME_MSG(Wave_EnemyCount);
GAME_MSG(EnemyWaveSpawn_Data);
GAME_MSG(EnemyWaveAllDead);
GAME_MSG(EnemyWaveAllDead_Data);
GAME_MSG(EnemyWaveClear);
GAME_MSG(EnemyWaveClear_Int);
GAME_MSG(EnemyWaveClear_Data);
GAME_MSG(LevelFinished);
GAME_MSG(PlayerDied);
GAME_MSG(OnPlayerExpChange);
GAME_MSG(OnPlayerLevelUp);
GAME_MSG(OnPlayerLevelUpAfterWaveClear);
GAME_MSG(PlayerWeaponAttack);
GAME_MSG(PlayerCounterAttack);
GAME_MSG(BeAbsorbedBegin);
GAME_MSG(BeAbsorbedEnd);
GAME_MSG(BeAbsorbedAll);
GAME_MSG(AddAbsorb);
GAME_MSG(AddAbsorb_Int);
GAME_MSG(TouchPress);
GAME_MSG(Touching);
GAME_MSG(TouchRelease);
#undef GAME_MSG

}  // namespace game::MsgType
