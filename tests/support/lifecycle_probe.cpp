/*
 * Registers the probe with the engine as TestLifecycleProbe and exposes four of its fields by
 * name.
 */
#include "support/lifecycle_probe.h"

namespace testing_support {

ENGINE_DEFINE_CLASS(LifecycleProbe, "TestLifecycleProbe") {
  c.Field("label", &LifecycleProbe::label);
  c.Field("value", &LifecycleProbe::value);
  c.Field("target", &LifecycleProbe::target);
  c.Field("journal", &LifecycleProbe::journal);
}

}  // namespace testing_support
