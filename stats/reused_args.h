#pragma once
// Event arguments kept between calls at one call site, so an event raised
// many times a frame (on every hit) does not make a new array each time. A
// call that comes while an earlier one at the same site is still running
// (a handler raising the same event again) gets an array of its own.
//
//   static thread_local ReusedArgs site;
//   auto args = site.Take(a, b);
//   event.Invoke(args.get());
#include <any>
#include <utility>

#include "core/serialized_script.h"

namespace game {

class ReusedArgs {
 public:
  class Lease {
   public:
    Lease(Lease&& o) noexcept : owner_(o.owner_), own_(std::move(o.own_)) { o.owner_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (owner_) {
        owner_->args_.clear();
        owner_->inUse_ = false;
      }
    }
    const DynamicArgs& get() const { return owner_ ? owner_->args_ : own_; }

   private:
    friend class ReusedArgs;
    explicit Lease(ReusedArgs* owner) : owner_(owner) {}
    ReusedArgs* owner_;
    DynamicArgs own_;
  };

  template <class... T>
  Lease Take(T&&... values) {
    Lease lease(inUse_ ? nullptr : this);
    DynamicArgs& args = inUse_ ? lease.own_ : args_;
    inUse_ = true;
    (args.emplace_back(std::forward<T>(values)), ...);
    return lease;
  }

 private:
  DynamicArgs args_;
  bool inUse_ = false;
};

}  // namespace game
