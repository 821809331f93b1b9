/*
 * Tells the engine's reflection which members the designers' wave and level records have, binding
 * each to a text name. The nested records get one-word aliases first, and each is registered under
 * a name qualified by its outer class. The lists themselves are registered last, as fields of the
 * asset.
 */
#include "core/editor_excel.h"

namespace game {

using EditorWaveData = EditorExcel::WaveData;
using EditorLevelExpData = EditorExcel::LevelExpData;

ENGINE_DEFINE_CLASS(EditorWaveData, "EditorExcel.WaveData") {
  c.Field("id", &EditorWaveData::id);
  c.Field("name", &EditorWaveData::name);
  c.Field("wave_min", &EditorWaveData::wave_min);
  c.Field("wave_max", &EditorWaveData::wave_max);
  // An enum whose numbers have a gap: Boss is 1 and Tutorial is 3.
  c.Field("type", &EditorWaveData::type);
  c.Field("monster1", &EditorWaveData::monster1);
  c.Field("num1", &EditorWaveData::num1);
  c.Field("monster2", &EditorWaveData::monster2);
  c.Field("num2", &EditorWaveData::num2);
  c.Field("monster3", &EditorWaveData::monster3);
  c.Field("num3", &EditorWaveData::num3);
}

ENGINE_DEFINE_CLASS(EditorLevelExpData, "EditorExcel.LevelExpData") {
  c.Field("level", &EditorLevelExpData::level);
  c.Field("levelExp", &EditorLevelExpData::levelExp);
  c.Field("totalExp", &EditorLevelExpData::totalExp);
  c.Field("afterWaveNum", &EditorLevelExpData::afterWaveNum);
  c.Field("wavesNeeded", &EditorLevelExpData::wavesNeeded);
  c.Field("expPerWaveBeforeLvl", &EditorLevelExpData::expPerWaveBeforeLvl);
}

ENGINE_DEFINE_CLASS(EditorExcel, "EditorExcel") {
  c.Field("Waves", &EditorExcel::Waves);
  c.Field("Levels", &EditorExcel::Levels);
}

}  // namespace game
