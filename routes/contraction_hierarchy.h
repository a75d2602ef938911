#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "network/prepared_file.h"
#include "routes/flat_graph.h"

// A contraction hierarchy of a network's lengths: the nodes in an order (their ranks), and
// for each node the arcs that lead from it to higher-ranked nodes (upward) and from
// higher-ranked nodes to it (downward), each with its length and, for a shortcut, the node
// it was contracted over. Every least total between two nodes is the least, over the nodes
// met, of an upward search from the one and a backward upward search from the other; lengths
// are whole numbers summed in 64 bits, so those totals are exact.
//
// Nodes are named by rank inside the hierarchy (rank_of() maps a position to one), so that
// the nodes an upward search meets lie near each other. Built only for lengths that are all
// positive: a least total is then the least total of a path that never enters a node twice,
// as a route's is.
//
// Built data only: searches keep their tables in a ContractionHierarchyQuery.
class ContractionHierarchy {
 public:
  // An arc as stored at its lower end: `other` is the higher end's rank; `middle` the rank
  // of the node a shortcut stands for the two arcs through, kNoMiddle for a link.
  struct Arc {
    uint64_t length;
    uint32_t other;
    uint32_t middle;
  };
  static constexpr uint32_t kNoMiddle = 0xffffffffu;

  ContractionHierarchy() = default;

  // The hierarchy of `lengths`; none when a length is not positive (or not whole).
  static std::optional<ContractionHierarchy> Build(const FlatGraph& lengths);

  // Adds the hierarchy to a prepared file being written, for the lengths it was built from.
  void AddTo(PreparedWriter& writer, const FlatGraph& lengths) const;
  // Whether `file` holds hierarchy sections at all.
  static bool In(const PreparedFile& file);
  // The hierarchy `file` holds, read where it lies (the file is kept alive with it), checked
  // against `lengths`: why not when it is missing, damaged, does not hold together or was built
  // for other lengths.
  static std::variant<ContractionHierarchy, std::string> Read(
      const std::shared_ptr<const PreparedFile>& file, const FlatGraph& lengths);

  uint32_t node_count() const { return static_cast<uint32_t>(rank_of_.size()); }
  uint32_t RankOf(uint32_t position) const { return rank_of_[position]; }
  std::span<const Arc> Up(uint32_t rank) const {
    return up_arcs_.subspan(up_first_[rank], up_first_[rank + 1] - up_first_[rank]);
  }
  std::span<const Arc> Down(uint32_t rank) const {
    return down_arcs_.subspan(down_first_[rank], down_first_[rank + 1] - down_first_[rank]);
  }
  std::size_t arc_count() const { return up_arcs_.size() + down_arcs_.size(); }

  // The links an arc stands for, from `from` to `to` (ranks), appended to `ranks` as the
  // ranks of the nodes after `from`.
  void Unpack(uint32_t from, uint32_t to, std::vector<uint32_t>& ranks) const;

 private:
  void Point();

  // Built here, or none (read from a file, which `file_` keeps alive).
  struct Owned {
    std::vector<uint32_t> rank_of, up_first, down_first;
    std::vector<Arc> up_arcs, down_arcs;
  };
  std::shared_ptr<const Owned> owned_;
  std::shared_ptr<const PreparedFile> file_;
  std::span<const uint32_t> rank_of_;                // by position
  std::span<const uint32_t> up_first_, down_first_;  // by rank, node_count() + 1
  std::span<const Arc> up_arcs_, down_arcs_;
};

// A fingerprint of `lengths`, which a stored hierarchy records to be sure it describes them.
uint64_t LengthsFingerprint(const FlatGraph& lengths);
