#pragma once
// Base of designers' data assets (configurations). Assets are engine objects,
// so references to them can be held weakly and linked from typed values.
#include "engine/object.h"

namespace engine {

class DataAsset : public Object {
  ENGINE_CLASS(DataAsset, Object)
};

}  // namespace engine
