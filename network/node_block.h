#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "network/dlist.h"
#include "network/large_memory.h"

// The records of one network that the loader fills, in one block that owns them: made fresh
// (no name, no link, position 0) when the block is made.
class NodeBlock {
 public:
  NodeBlock() = default;
  explicit NodeBlock(std::size_t count) : memory_(count * sizeof(DList)), count_(count) {
    std::uninitialized_value_construct_n(data(), count_);
  }
  NodeBlock(NodeBlock&& other) noexcept
      : memory_(std::move(other.memory_)), count_(std::exchange(other.count_, 0)) {}
  NodeBlock& operator=(NodeBlock&& other) noexcept {
    if (this != &other) {
      memory_ = std::move(other.memory_);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }

  DList* data() const { return static_cast<DList*>(memory_.data()); }
  std::size_t size() const { return count_; }

 private:
  LargeMemory memory_;
  std::size_t count_ = 0;
};

// A run of nodes side by side, seen as pointers to nodes that are only read: node k is
// `(*this)[k]`.
class ConstNodeList {
 public:
  ConstNodeList() = default;
  ConstNodeList(const DList* first, std::size_t count)
      : first_(count > 0 ? first : nullptr), count_(count) {}

  const DList* operator[](std::size_t k) const { return first_ + k; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const DList* front() const { return first_; }

 private:
  const DList* first_ = nullptr;
  std::size_t count_ = 0;
};
