// Designers' formulas (the experience curve and the like).
#include "core/math_parser.h"
#include "fuzz/harness.h"

FUZZ_TARGET(evaluator) {
  fuzz::QuietLog();
  std::string_view text = fuzz::Text(data, size);
  // A parser of its own, so the cache never outlives the input.
  game::MathParser parser;
  const game::VariableTable values{{"x", 2.5f}, {"y", -3.f}, {"a", 0.f}, {"b", 1e30f}};
  parser.Calculate(text, &values);
  parser.Calculate(text, &values);  // the cached parse
  parser.cacheMode = false;
  parser.Calculate(text);
  return 0;
}
