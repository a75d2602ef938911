#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <utility>

// What is built from one object at most once, each of a type of its own, and owned by that
// object: made by the first caller that asks for it, under a lock, and from then on read by
// every caller, in any thread, without one. The layers above the network keep their indexes
// of a network here, so that an index lives exactly as long as the network it describes and
// two networks never share one.
//
// Each kind of data is found by its type. What is built must be safe to read from many
// threads at once: it is handed out as const, and any part of it built later than its
// making is built under a lock of its own.
class BuiltOnce {
 public:
  BuiltOnce() = default;
  BuiltOnce(const BuiltOnce&) = delete;
  BuiltOnce& operator=(const BuiltOnce&) = delete;
  ~BuiltOnce() {
    for (Entry* e = head_.load(std::memory_order_relaxed); e != nullptr;) delete std::exchange(e, e->next);
  }

  // The `T` built by `make()` (a callable returning a `T`) at the first call for `T`, by the
  // one caller that builds it while the others wait; the same object at every later call.
  // An exception out of `make` leaves nothing built, and a later call tries again. `make`
  // runs under the lock, so it must not ask this object for anything built.
  template <class T, class Make>
  const T& Get(Make&& make) const {
    if (const void* found = Find(typeid(T))) return *static_cast<const T*>(found);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const void* found = Find(typeid(T))) return *static_cast<const T*>(found);
    // Made in place: `T` need be neither copied nor moved.
    std::shared_ptr<const T> made(new T(std::forward<Make>(make)()));
    const T& kept = *made;
    head_.store(new Entry{typeid(T), std::move(made), head_.load(std::memory_order_relaxed)},
                std::memory_order_release);
    return kept;
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<const void> value;
    Entry* next;
  };

  // The data of type `type`, null while none is built. Entries are only ever added in front.
  const void* Find(std::type_index type) const {
    for (const Entry* e = head_.load(std::memory_order_acquire); e != nullptr; e = e->next)
      if (e->type == type) return e->value.get();
    return nullptr;
  }

  mutable std::mutex mutex_;
  mutable std::atomic<Entry*> head_{nullptr};
};
