// The shooting tempo of a wave.
#include "enemies/bullet_tempo_manager.h"
#include "fuzz/harness.h"

FUZZ_TARGET(tempo_notation) {
  fuzz::QuietLog();
  game::ReadTempoNotes(fuzz::Text(data, size), true);
  return 0;
}
