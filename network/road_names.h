#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "network/road_network.h"

// The names of a network's loaded records, in table order: the items of the start list.
// Each name is seen where the network keeps it (no name is copied); a RoadNames keeps its
// network alive, so its names stay valid as long as it does, whatever network the form or
// a query loads after it. What keeps a name beyond that copies it (Strings()).
class RoadNames {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const RoadNames* names, std::size_t at) : names_(names), at_(at) {}
    std::string_view operator*() const { return (*names_)[at_]; }
    std::string_view operator[](difference_type k) const { return *(*this + k); }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return {names_, at_++}; }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return {names_, at_--}; }
    const_iterator& operator+=(difference_type k) { return at_ += k, *this; }
    const_iterator& operator-=(difference_type k) { return at_ -= k, *this; }
    friend const_iterator operator+(const_iterator i, difference_type k) { return i += k; }
    friend const_iterator operator+(difference_type k, const_iterator i) { return i += k; }
    friend const_iterator operator-(const_iterator i, difference_type k) { return i -= k; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.at_ <=> b.at_;
    }

   private:
    const RoadNames* names_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  // No names: the list before loading.
  RoadNames() = default;
  // The names of `network`'s loaded records.
  explicit RoadNames(SharedNetwork network) : network_(std::move(network)) {}

  std::size_t size() const { return network_ ? network_->loaded_records : 0; }
  bool empty() const { return size() == 0; }
  // The name of record `record` (below size()).
  std::string_view operator[](std::size_t record) const {
    return network_->RecordName(record);
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The names as strings of their own, for what keeps them beyond the network.
  std::vector<std::string> Strings() const { return {begin(), end()}; }

  // Whether both list the same names in the same order.
  friend bool operator==(const RoadNames& a, const RoadNames& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const RoadNames& a, const std::vector<std::string>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  SharedNetwork network_;
};
