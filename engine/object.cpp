#include "engine/object.h"

#include "engine/data_asset.h"

namespace engine {

namespace {
uint64_t NextObjectId() {
  static uint64_t next = 1;
  return next++;
}
}  // namespace

ENGINE_DEFINE_CLASS(Object, "Object") {}
ENGINE_DEFINE_CLASS(DataAsset, "DataAsset") {}

Object::Object() : id_(NextObjectId()), life_(std::make_shared<ObjectLife>()) {}

Object::~Object() { life_->alive = false; }

}  // namespace engine
