#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/large_memory.h"

// The nodes, by position, that one pass (a walk, a search) has marked. A mark is the pass's
// stamp, so a new pass starts with nothing marked at no cost: it only draws the next stamp.
// Kept from one pass to the next, the table costs a pass what the pass marks.
class StampSet {
 public:
  // Starts a new pass over positions below `positions`, with none marked.
  void Begin(std::size_t positions) {
    if (stamps_.size() < positions) stamps_.resize(positions, 0);
    if (++stamp_ == 0) {  // the counter went round: no mark may look current
      std::fill(stamps_.begin(), stamps_.end(), 0);
      stamp_ = 1;
    }
  }
  void insert(std::size_t position) { stamps_[position] = stamp_; }
  bool contains(std::size_t position) const { return stamps_[position] == stamp_; }
  std::size_t size() const { return stamps_.size(); }

 private:
  std::vector<uint32_t, LargeAllocator<uint32_t>> stamps_;  // by position: the pass that marked it last
  uint32_t stamp_ = 0;
};
