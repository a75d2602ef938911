#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A heap for a search whose keys, sums that are not negative, never fall below the key taken
// last (a radix heap): a key waits in the bucket of the highest bit in which it differs from
// the key taken last, so taking the least key only ever moves keys to lower buckets, and a
// key is moved at most 64 times. Keys that are not negative order as their bits do.
class MonotoneHeap {
 public:
  void Clear() {
    for (auto& bucket : buckets_) bucket.clear();
    size_ = 0;
    last_ = 0;
  }
  bool Empty() const { return size_ == 0; }
  // The key of the item taken last: no key pushed may be below it.
  double Floor() const { return std::bit_cast<double>(last_); }
  // `key` must not be below the key of the item taken last.
  void Push(double key, uint32_t value) {
    const uint64_t bits = std::bit_cast<uint64_t>(key);
    buckets_[Bucket(bits)].push_back({bits, value});
    ++size_;
  }
  // An item with the least key; the heap must not be empty.
  std::pair<double, uint32_t> Top() {
    if (buckets_[0].empty()) Refill();
    const Entry& e = buckets_[0].back();
    return {std::bit_cast<double>(e.key), e.value};
  }
  void Pop() {
    if (buckets_[0].empty()) Refill();
    buckets_[0].pop_back();
    --size_;
  }

 private:
  struct Entry {
    uint64_t key;
    uint32_t value;
  };
  std::size_t Bucket(uint64_t key) const {
    return key == last_ ? 0 : static_cast<std::size_t>(64 - std::countl_zero(key ^ last_));
  }
  // Makes the least key the last one taken, which brings it and its equals into bucket 0.
  void Refill() {
    std::size_t b = 1;
    while (buckets_[b].empty()) ++b;
    std::vector<Entry>& from = buckets_[b];
    uint64_t least = from.front().key;
    for (const Entry& e : from) least = std::min(least, e.key);
    last_ = least;
    for (const Entry& e : from) buckets_[Bucket(e.key)].push_back(e);
    from.clear();
  }

  std::array<std::vector<Entry>, 65> buckets_;
  uint64_t last_ = 0;
  std::size_t size_ = 0;
};
