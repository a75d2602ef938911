#include "network/large_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace {

// The size of a huge page on the machines this runs on.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on a block is mapped on its own and gets huge pages: zeroing a huge page
// costs about what a dozen page faults cost, and a block this large takes more than that in
// small pages once it is mostly filled; the tables a search reads at random also miss the
// address cache far less.
constexpr std::size_t kOwnMapping = std::size_t{64} << 10;
// On a thread that keeps its tables in small pages (KeepTablesInSmallPages), only blocks from
// this size on get huge pages: one of many threads answering at once would otherwise hold a
// whole huge page for each of its small tables, and have each zeroed.
constexpr std::size_t kHugeOnSmallPageThreads = kHugePage / 2;
constexpr std::align_val_t kAlignment{64};

thread_local bool small_pages = false;

// The bytes mapped for a block of `bytes`: whole huge pages, for either kind of mapping, so
// that a block is unmapped alike whichever thread made it (room never touched costs nothing).
std::size_t Mapped(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void KeepTablesInSmallPages(bool small) { small_pages = small; }

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kOwnMapping) return ::operator new(bytes, kAlignment);
  const std::size_t length = Mapped(bytes);
  if (small_pages && bytes < kHugeOnSmallPageThreads) {
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Advice only: the system may give huge pages to a mapping this long.
    madvise(block, length, MADV_NOHUGEPAGE);
    return block;
  }
  // A huge page must start at a multiple of its size: map one more and keep the part that is.
  void* mapping = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = (begin + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > begin) munmap(mapping, aligned - begin);
  const std::size_t tail = begin + length + kHugePage - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: without huge pages the memory works the same, page by page.
  madvise(block, length, MADV_HUGEPAGE);
  return block;
}

void FreeLarge(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kOwnMapping)
    ::operator delete(block, kAlignment);
  else
    munmap(block, Mapped(bytes));
}

void PopulateForWriting(void* data, std::size_t bytes) {
  if (bytes < kOwnMapping) return;  // a few faults cost less than the call
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(data) / page * page;
  const auto end = reinterpret_cast<uintptr_t>(data) + bytes;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

LargeMemory::LargeMemory(std::size_t bytes)
    : data_(bytes > 0 ? AllocateLarge(bytes) : nullptr), size_(bytes) {}

LargeMemory::~LargeMemory() { FreeLarge(data_, size_); }

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept {
  if (this != &other) {
    FreeLarge(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}
