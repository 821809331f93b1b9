#pragma once
// A callable kept in place: like std::function, but a callable of up to
// kInlineSize bytes (a pointer with a reference to an object and a few
// numbers) is stored inside the wrapper, and a bigger one in a block of the
// per-thread free lists, so making, copying and dropping one does not reach
// the heap in the steady state. Tween getters, setters and callbacks are
// these.
//
//   InlineFunction<void(float)> set = [ref, scale](float v) { ... };
//
// An empty one (default, nullptr, or made from an empty std::function or a
// null function pointer) reads false; calling it throws std::bad_function_call.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/free_list.h"

namespace engine {

template <class Signature>
class InlineFunction;

template <class R, class... Args>
class InlineFunction<R(Args...)> {
 public:
  static constexpr std::size_t kInlineSize = 48;

  InlineFunction() noexcept = default;
  InlineFunction(std::nullptr_t) noexcept {}
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  InlineFunction(F&& f) {
    if constexpr (std::is_constructible_v<bool, const D&>)
      if (!static_cast<bool>(f)) return;
    if constexpr (kFitsInline<D>) {
      ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
    } else {
      void* block = detail::FreeListAllocate(sizeof(D));
      try {
        ::new (block) D(std::forward<F>(f));
      } catch (...) {
        detail::FreeListRelease(block, sizeof(D));
        throw;
      }
      *reinterpret_cast<void**>(storage_) = block;
    }
    ops_ = &kOps<D>;
  }

  InlineFunction(const InlineFunction& other) {
    if (other.ops_) other.ops_->copy(other.storage_, storage_);
    ops_ = other.ops_;
  }
  InlineFunction(InlineFunction&& other) noexcept {
    if (other.ops_) other.ops_->move(other.storage_, storage_);
    ops_ = other.ops_;
    other.ops_ = nullptr;
  }
  ~InlineFunction() { Reset(); }

  InlineFunction& operator=(const InlineFunction& other) {
    if (this != &other) {
      InlineFunction copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  InlineFunction& operator=(InlineFunction&& other) noexcept {
    if (this != &other) {
      Reset();
      if (other.ops_) other.ops_->move(other.storage_, storage_);
      ops_ = other.ops_;
      other.ops_ = nullptr;
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  InlineFunction& operator=(F&& f) {
    return *this = InlineFunction(std::forward<F>(f));
  }

  explicit operator bool() const noexcept { return ops_ != nullptr; }

  R operator()(Args... args) const {
    if (!ops_) throw std::bad_function_call();
    return ops_->invoke(const_cast<unsigned char*>(storage_), std::forward<Args>(args)...);
  }

 private:
  struct Ops {
    R (*invoke)(void* storage, Args&&... args);
    void (*copy)(const void* from, void* to);
    void (*move)(void* from, void* to) noexcept;  // leaves `from` destroyed
    void (*destroy)(void* storage) noexcept;
  };

  template <class D>
  static constexpr bool kFitsInline = sizeof(D) <= kInlineSize && alignof(D) <= alignof(std::max_align_t) &&
                                      std::is_nothrow_move_constructible_v<D>;

  template <class D>
  static D* Target(void* storage) {
    if constexpr (kFitsInline<D>)
      return std::launder(reinterpret_cast<D*>(storage));
    else
      return static_cast<D*>(*reinterpret_cast<void**>(storage));
  }
  template <class D>
  static const D* Target(const void* storage) {
    return Target<D>(const_cast<void*>(storage));
  }

  template <class D>
  static R Invoke(void* storage, Args&&... args) {
    if constexpr (std::is_void_v<R>)
      std::invoke(*Target<D>(storage), std::forward<Args>(args)...);
    else
      return std::invoke(*Target<D>(storage), std::forward<Args>(args)...);
  }
  template <class D>
  static void Copy(const void* from, void* to) {
    if constexpr (kFitsInline<D>) {
      ::new (to) D(*Target<D>(from));
    } else {
      void* block = detail::FreeListAllocate(sizeof(D));
      try {
        ::new (block) D(*Target<D>(from));
      } catch (...) {
        detail::FreeListRelease(block, sizeof(D));
        throw;
      }
      *static_cast<void**>(to) = block;
    }
  }
  template <class D>
  static void Move(void* from, void* to) noexcept {
    if constexpr (kFitsInline<D>) {
      D* src = Target<D>(from);
      ::new (to) D(std::move(*src));
      src->~D();
    } else {
      *static_cast<void**>(to) = *static_cast<void**>(from);
    }
  }
  template <class D>
  static void Destroy(void* storage) noexcept {
    D* target = Target<D>(storage);
    target->~D();
    if constexpr (!kFitsInline<D>) detail::FreeListRelease(target, sizeof(D));
  }
  template <class D>
  static constexpr Ops kOps{&Invoke<D>, &Copy<D>, &Move<D>, &Destroy<D>};

  void Reset() noexcept {
    if (ops_) {
      const Ops* ops = ops_;
      ops_ = nullptr;
      ops->destroy(storage_);
    }
  }

  alignas(std::max_align_t) unsigned char storage_[kInlineSize];
  const Ops* ops_ = nullptr;
};

}  // namespace engine
