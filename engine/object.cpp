#include "engine/object.h"

#include <new>
#include <string_view>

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

// The text of the empty name. Where the library's string has a constant
// default constructor this is made before any dynamic initialisation;
// otherwise it is made as this file is initialised, before main, and no
// object is made earlier than that.
const std::string Object::kNoName;

// A name lets the name of its copies go with it; copies of copies make a
// chain, let go of in a loop.

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_OBJECTS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_OBJECTS_ON_HEAP 1
#endif
#endif

#if defined(ENGINE_OBJECTS_ON_HEAP)
detail::SharedName* Object::MakeName(std::string text) {
  auto* name = new detail::SharedName;
  name->text = std::move(text);
  return name;
}
void Object::ReleaseName(detail::SharedName* name) noexcept {
  while (name && --name->holders == 0) {
    detail::SharedName* next = name->copyName;
    delete name;
    name = next;
  }
}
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
// Names come from the free lists too, so that a name made and let go of in
// play (a short one lives inside its record) does not reach the heap.
detail::SharedName* Object::MakeName(std::string text) {
  auto* name = new (detail::FreeListAllocate(sizeof(detail::SharedName))) detail::SharedName;
  name->text = std::move(text);
  return name;
}
void Object::ReleaseName(detail::SharedName* name) noexcept {
  while (name && --name->holders == 0) {
    detail::SharedName* next = name->copyName;
    name->~SharedName();
    detail::FreeListRelease(name, sizeof(detail::SharedName));
    name = next;
  }
}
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

Object::~Object() {
  life_->alive = false;
  ReleaseName(name_);
}

void Object::SetName(std::string name) {
  detail::SharedName* made = name.empty() ? nullptr : MakeName(std::move(name));
  ReleaseName(name_);
  name_ = made;
}

void Object::ShareName(const Object& other) {
  detail::SharedName* shared = other.name_;
  if (shared) ++shared->holders;
  ReleaseName(name_);
  name_ = shared;
}

void Object::NameAsCopyOf(const Object& original) {
  constexpr std::string_view kSuffix = "(Clone)";
  detail::SharedName* from = original.name_;
  detail::SharedName* copy;
  if (!from) {
    copy = MakeName(std::string(kSuffix));
  } else {
    if (!from->copyName) {
      // Built in one go: a long name takes one allocation, not a regrowth.
      std::string text;
      text.reserve(from->text.size() + kSuffix.size());
      text.append(from->text).append(kSuffix);
      from->copyName = MakeName(std::move(text));
    }
    copy = from->copyName;
    ++copy->holders;
  }
  ReleaseName(name_);
  name_ = copy;
}

}  // namespace engine
