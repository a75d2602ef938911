#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/links.h"
#include "network/query_state.h"
#include "routes/landmarks.h"

// A link target that is no node a search can enter: no target, or a weight of nothing or
// not a number.
inline constexpr uint32_t kNoLink = std::numeric_limits<uint32_t>::max();
// A link as a search reads it: the position of its target in the network's node list, or
// kNoLink; and its weight. A link leads to a position of the network or to none (a record
// names its targets by position), so a search never meets a node that is not the network's.
struct PositionLink {
  uint32_t to;
  double weight;
};

// Node `n`'s link on `side`, weighed by `kind`, as a search of `network` reads it.
PositionLink ReadLink(const RoadNetwork& network, const DList& n, LinkSide side, WeightKind kind);

// A hash of a name, the same for equal names.
uint32_t NameHash(std::string_view name);

// The links of a whole network in two arrays by position, `an_road` first, and a hash of
// each node's name: what the search reads, without the nodes around them, for networks
// searched more than once.
class PackedLinks {
 public:
  void Pack(const RoadNetwork& network, WeightKind kind);
  PositionLink Link(uint32_t position, LinkSide side) const {
    const std::size_t k = 2 * std::size_t{position} + (side == LinkSide::Road ? 1 : 0);
    return {to_[k], weight_[k]};
  }
  // False where the node's own name is surely not one with this hash.
  bool NameMayBe(uint32_t position, uint32_t hash) const { return name_hash_[position] == hash; }
  // Asks for a node's links to be brought near, ahead of their reading.
  void Prefetch(uint32_t position) const {
    __builtin_prefetch(&to_[2 * std::size_t{position}]);
    __builtin_prefetch(&weight_[2 * std::size_t{position}]);
  }

  // Indexes the nodes by the hash of their packed names, for PositionsWithHash().
  void IndexNames();
  // The positions of the nodes whose packed name has this hash, once IndexNames() ran.
  std::span<const uint32_t> PositionsWithHash(uint32_t hash) const;

  std::span<const uint32_t> targets() const { return to_; }
  std::span<const double> weights() const { return weight_; }

 private:
  std::vector<uint32_t> to_;
  std::vector<double> weight_;
  std::vector<uint32_t> name_hash_;
  std::vector<uint32_t> by_hash_;  // positions ordered by name hash, then position
};

// How many nodes per node of the network the searches of one index number before a search
// asks for its landmarks: about what building them costs.
inline constexpr double kLandmarkWork = 16.0;

// What the best-route searches of one loaded network by one weight kind build and share:
// its links packed by position, an index of its names, and landmarks. Owned by the network
// (RouteIndex::Of), so it describes that network alone and lives as long as it. Built as
// the searches pay for it: the links are packed at the network's second search (a single
// query reads them from the nodes, which costs less than packing the whole network); the
// names are indexed and the landmarks built once the searches have numbered as many nodes
// per node of the network as the search asking for them allows (`landmark_work`), so that
// building never more than doubles the work. The answers are the same with or without any
// of it.
//
// Shared read-only by the searches of every thread that reads the network: each part is
// built once, under the index's lock, and only read after it is published. A search that
// finds the landmarks being built goes on without them rather than wait.
class RouteIndex {
 public:
  RouteIndex(const RoadNetwork& network, WeightKind kind) : network_(network), kind_(kind) {}
  RouteIndex(const RouteIndex&) = delete;
  RouteIndex& operator=(const RouteIndex&) = delete;

  // The index of `network` by `kind`: the network's own, made (empty) at the first call.
  static const RouteIndex& Of(const RoadNetwork& network, WeightKind kind);

  WeightKind kind() const { return kind_; }

  // Counts a search of the network; its packed links from the second search on, null
  // before (and always for a network with no node).
  const PackedLinks* Search() const;
  // The landmarks, built once the searches have numbered `landmark_work` nodes per node of
  // the network; null before, and where the network has a link whose weight is not
  // positive and finite or where they cannot be trusted (Landmarks::Build). Polls `polled`'s
  // cancel flag while building: cancelled, nothing is kept, and a later search builds them
  // again.
  const Landmarks* Guide(const QueryState& polled, double landmark_work) const;
  // Counts the nodes a search of the network numbered.
  void Worked(std::size_t nodes_numbered) const {
    work_.fetch_add(nodes_numbered, std::memory_order_relaxed);
  }
  // Builds at once what the searches would build as they pay for it: the packed links and,
  // where they can be trusted, the landmarks (polling `polled`'s cancel flag). For a run
  // that is about to share the index among threads that each search many times.
  void Prebuild(const QueryState& polled) const;
  // Packs the links now, as the second search would: the part of Prebuild that every search
  // reads, so that a search started while the landmarks are built never waits for them.
  void Pack() const;

 private:
  // Packs the links, where not done yet. Under `mutex_`.
  void PackUnderLock() const;
  void BuildLandmarks(const QueryState& polled) const;

  const RoadNetwork& network_;
  const WeightKind kind_;
  // What the searches build as they go, each part under `mutex_` and published by its flag.
  mutable std::mutex mutex_;
  mutable std::atomic<uint32_t> searches_{0};
  mutable std::atomic<bool> packed_{false};
  mutable PackedLinks links_;
  mutable std::atomic<uint64_t> work_{0};  // nodes numbered by the searches, all told
  mutable std::atomic<bool> landmarks_tried_{false};
  mutable std::atomic<bool> landmarks_ready_{false};
  mutable Landmarks landmarks_;
};

// Builds both kinds' indexes of `network` now (RouteIndex::Prebuild), side by side, polling
// `polled`'s cancel flag.
void PrebuildRouteIndexes(const RoadNetwork& network, const QueryState& polled);
// Packs both kinds' links of `network` now (RouteIndex::Pack), leaving the landmarks to
// PrebuildRouteIndexes.
void PackRouteIndexes(const RoadNetwork& network);
