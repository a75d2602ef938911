#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "network/dlist.h"
#include "network/large_memory.h"

// The nodes of one network, in one block that owns them. A node is constructed once, in
// place, by whoever fills it; the block destroys the nodes it holds.
class NodeBlock {
 public:
  NodeBlock() = default;
  // Room for `capacity` nodes, none yet made.
  explicit NodeBlock(std::size_t capacity)
      : memory_(capacity * sizeof(DList)), capacity_(capacity) {}
  ~NodeBlock() { Clear(); }
  NodeBlock(NodeBlock&& other) noexcept
      : memory_(std::move(other.memory_)),
        capacity_(std::exchange(other.capacity_, 0)),
        size_(std::exchange(other.size_, 0)) {}
  NodeBlock& operator=(NodeBlock&& other) noexcept {
    if (this != &other) {
      Clear();
      memory_ = std::move(other.memory_);
      capacity_ = std::exchange(other.capacity_, 0);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  // Makes the next node, a fresh one, and returns it: filled right away, a node's memory is
  // written once. At most `capacity()` nodes.
  DList& Emplace() {
    DList* node = ::new (static_cast<void*>(data() + size_)) DList();
    ++size_;
    return *node;
  }

  // Where node k is or will be made.
  DList* data() const { return static_cast<DList*>(memory_.data()); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  void Clear() {
    for (std::size_t k = 0; k < size_; ++k) data()[k].~DList();
    size_ = 0;
  }
  LargeMemory memory_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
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
