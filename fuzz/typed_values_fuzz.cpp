// Designer-set typed values: the first byte picks the type (one past the
// last type too), the rest is the text.
#include "core/typed_variable.h"
#include "fuzz/harness.h"

FUZZ_TARGET(typed_values) {
  fuzz::QuietLog();
  if (size < 1) return 0;
  auto type = static_cast<game::EVariableType>(data[0] % 13);
  game::TypedVariable variable(type, std::string(fuzz::Text(data + 1, size - 1)));
  try {
    game::VarValue value = variable.Load();
    variable.Value();
    if (value.IsNone() || value.kind() == game::VarKind::Object) return 0;
    // What was read writes back and reads again.
    variable.Save(value);
    variable.Load();
  } catch (const game::VarError&) {
  }
  try {
    game::SerializableCurve::FromJson(fuzz::Text(data + 1, size - 1)).toCurve().Evaluate(0.5f);
  } catch (const game::VarError&) {
  }
  return 0;
}
