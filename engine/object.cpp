#include "engine/object.h"

#include <new>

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

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_OBJECTS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_OBJECTS_ON_HEAP 1
#endif
#endif

#if defined(ENGINE_OBJECTS_ON_HEAP)
void* Object::operator new(std::size_t size) { return ::operator new(size); }
void Object::operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
LifeHold LifeHold::Make() {
  LifeHold h;
  h.p_ = new ObjectLife();
  return h;
}
void LifeHold::Free(ObjectLife* p) noexcept { delete p; }
Object::Object() : id_(NextObjectId()), life_(LifeHold::Make()) {}
#else
void* Object::operator new(std::size_t size) { return detail::FreeListAllocate(size); }
void Object::operator delete(void* p, std::size_t size) noexcept { detail::FreeListRelease(p, size); }
LifeHold LifeHold::Make() {
  LifeHold h;
  h.p_ = new (detail::FreeListAllocate(sizeof(ObjectLife))) ObjectLife();
  return h;
}
void LifeHold::Free(ObjectLife* p) noexcept {
  p->~ObjectLife();
  detail::FreeListRelease(p, sizeof(ObjectLife));
}
Object::Object() : id_(NextObjectId()), life_(LifeHold::Make()) {}
#endif

Object::~Object() { life_->alive = false; }

}  // namespace engine
