#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "routes/contraction_hierarchy.h"

// Searches of a contraction hierarchy, one at a time: owns the tables they work in, kept from
// one search to the next (stamped, never cleared), so that a search costs what it reaches.
// One query per thread; the hierarchy itself is only read.
class ContractionHierarchyQuery {
 public:
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

  // a + b, held below kNone: the lengths of a hierarchy read from a file are only checked
  // arc by arc, and a search must stay monotone whatever they sum to.
  static uint64_t Sum(uint64_t a, uint64_t b) { return b >= kNone - 1 - a ? kNone - 1 : a + b; }

  // Settles, from the nodes `sources` (ranks, each at length 0), the nodes reachable along
  // upward arcs (forward) or along downward arcs against their direction (backward), calling
  // `visit(rank, length)` for each with its least length within that search. A node that a
  // higher node reaches more cheaply over an arc into it (a stall) is neither visited nor
  // gone on from: no least total meets there.
  template <typename Visit>
  void Upward(const ContractionHierarchy& ch, std::span<const uint32_t> sources, bool forward,
              Visit&& visit) {
    Begin(ch.node_count());
    for (const uint32_t s : sources) Reach(s, 0);
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const auto [d, v] = heap_.back();
      heap_.pop_back();
      if (d != Length(v)) continue;
      // Arcs from higher nodes into v, in the direction of the search.
      bool stalled = false;
      for (const ContractionHierarchy::Arc& a : forward ? ch.Down(v) : ch.Up(v))
        if (Length(a.other) != kNone && Sum(Length(a.other), a.length) < d) {
          stalled = true;
          break;
        }
      if (stalled) continue;
      visit(v, d);
      for (const ContractionHierarchy::Arc& a : forward ? ch.Up(v) : ch.Down(v))
        if (Sum(d, a.length) < Length(a.other)) Reach(a.other, Sum(d, a.length));
    }
  }

  // The least total from position `from` to the nearest of positions `to`; kNone when none
  // is reached.
  uint64_t Distance(const ContractionHierarchy& ch, uint32_t from, std::span<const uint32_t> to) {
    std::vector<uint32_t>& ranks = ranks_;
    ranks.clear();
    for (const uint32_t p : to) ranks.push_back(ch.RankOf(p));
    backward_.assign(ch.node_count(), kNone);
    Upward(ch, ranks, false, [&](uint32_t v, uint64_t d) { backward_[v] = d; });
    uint64_t best = kNone;
    const uint32_t source = ch.RankOf(from);
    Upward(ch, std::span<const uint32_t>(&source, 1), true, [&](uint32_t v, uint64_t d) {
      if (backward_[v] != kNone) best = std::min(best, Sum(d, backward_[v]));
    });
    return best;
  }

 private:
  void Begin(uint32_t nodes) {
    if (stamp_.size() != nodes) {
      stamp_.assign(nodes, 0);
      length_.assign(nodes, kNone);
      round_ = 0;
    }
    if (++round_ == 0) {
      std::fill(stamp_.begin(), stamp_.end(), 0);
      round_ = 1;
    }
    heap_.clear();
  }
  uint64_t Length(uint32_t v) const { return stamp_[v] == round_ ? length_[v] : kNone; }
  void Reach(uint32_t v, uint64_t d) {
    stamp_[v] = round_;
    length_[v] = d;
    heap_.push_back({d, v});
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }

  std::vector<uint32_t> stamp_;
  std::vector<uint64_t> length_;
  uint32_t round_ = 0;
  std::vector<std::pair<uint64_t, uint32_t>> heap_;
  std::vector<uint32_t> ranks_;
  std::vector<uint64_t> backward_;
};

// The backward searches of a table's destinations, kept as buckets: for each node, the
// destinations whose search reached it and at what length. With them, one forward search per
// origin gives the origin's whole row of totals (the bucket method).
class HierarchyBuckets {
 public:
  // Fills the buckets of destinations `sinks` (for each destination, the positions it ends
  // at).
  void Fill(const ContractionHierarchy& ch, const std::vector<std::vector<uint32_t>>& sinks,
            ContractionHierarchyQuery& query);
  // Sets `row[j]` to the least total from position `origin` to destination j (kNone where no
  // path leads there).
  void Row(const ContractionHierarchy& ch, uint32_t origin, ContractionHierarchyQuery& query,
           std::span<uint64_t> row) const;

 private:
  struct Entry {
    uint64_t length;
    uint32_t destination;
  };
  std::vector<uint32_t> first_;  // by rank, into entries_
  std::vector<Entry> entries_;
};
