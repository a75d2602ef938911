#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/stamp_set.h"

// A value by position for the positions one pass has set, on a StampSet: the others read
// as `absent`.
template <typename Value>
class StampTable {
 public:
  explicit StampTable(Value absent) : absent_(absent) {}

  void Begin(std::size_t positions) {
    set_.Begin(positions);
    if (values_.size() < positions) values_.resize(positions);
  }
  void Set(std::size_t position, Value value) {
    set_.insert(position);
    values_[position] = value;
  }
  Value Get(std::size_t position) const {
    return set_.contains(position) ? values_[position] : absent_;
  }

 private:
  StampSet set_;
  std::vector<Value, LargeAllocator<Value>> values_;
  Value absent_;
};
