#pragma once

#include <cstddef>
#include <utility>

// Memory that large tables are kept in: mapped on its own and, where the system offers them,
// backed by huge pages, so that filling a table of a million entries takes a few hundred page
// faults rather than tens of thousands; pages never touched cost nothing. Blocks below
// 64 KiB come from the ordinary heap. Its bytes are undefined until written.
class LargeMemory {
 public:
  LargeMemory() = default;
  explicit LargeMemory(std::size_t bytes);
  ~LargeMemory();
  LargeMemory(LargeMemory&& other) noexcept { *this = std::move(other); }
  LargeMemory& operator=(LargeMemory&& other) noexcept;
  LargeMemory(const LargeMemory&) = delete;
  LargeMemory& operator=(const LargeMemory&) = delete;

  void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Maps the pages of [data, data + bytes), ordinary memory about to be written whole, in one
// call rather than one page fault each. Advice only: where the system does not take it, the
// pages come as they are written.
void PopulateForWriting(void* data, std::size_t bytes);

// From now on, the tables this thread makes below 1 MiB take small pages: for a thread that is
// one of many answering at once, each with tables of its own.
void KeepTablesInSmallPages(bool small);

// The raw blocks of LargeAllocator: FreeLarge takes a block back with the size it was
// allocated with.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes);

// An allocator for tables that may grow large (std::vector<T, LargeAllocator<T>>): its
// blocks are LargeMemory's. Reserving room for the most a table can hold then costs only
// the pages it fills.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT: converting, as allocators are

  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { FreeLarge(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

