/*
 * Fills and publishes the data that the searches of one network share, separately for lengths and
 * times. A search first calls Search(), which counts it and may pack the links, and then Guide(),
 * which needs those packed links before it can build landmarks; Worked() supplies the count that
 * lets Guide() start. Readers test atomic flags without the lock, writers fill under `mutex_` and
 * set the flag last, and what a set flag covers is not written again.
 */
#include "routes/route_index.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

PositionLink ReadLink(const RoadNetwork& network, const DList& n, LinkSide side, WeightKind kind) {
  // A link leads to a position of the network or to none: the target's record is not read.
  const uint32_t t = TargetPosition(n, side);
  // The 0.0 only fills the slot: `to` has to be tested before the weight is used.
  if (t >= network.network_nodes.size() || !WeightQualifies(n, side, kind)) return {kNoLink, 0.0};
  return {t, LinkWeight(n, side, kind)};
}

uint32_t NameHash(std::string_view name) {
  // The cast may drop bits and different names may share a hash, so a match is only a candidate
  // and the names themselves must still be compared.
  return static_cast<uint32_t>(std::hash<std::string_view>()(name));
}

void PackedLinks::Pack(const RoadNetwork& network, WeightKind kind) {
  const std::size_t n = network.network_nodes.size();
  to_.resize(2 * n);
  weight_.resize(2 * n);
  name_hash_.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    name_hash_[p] = NameHash(network.RecordName(p));
    for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
      const PositionLink l = ReadLink(network, *network.network_nodes[p], side, kind);
      // The same layout as Link() reads: position 3 has its `an_road` link in slot 6 and its
      // `road` link in slot 7.
      const std::size_t k = 2 * p + (side == LinkSide::Road ? 1 : 0);
      to_[k] = l.to;
      weight_[k] = l.weight;
    }
  }
}

void PackedLinks::IndexNames() {
  by_hash_.resize(name_hash_.size());
  for (uint32_t p = 0; p < by_hash_.size(); ++p) by_hash_[p] = p;
  std::sort(by_hash_.begin(), by_hash_.end(), [&](uint32_t a, uint32_t b) {
    return std::pair(name_hash_[a], a) < std::pair(name_hash_[b], b);
  });
}

std::span<const uint32_t> PackedLinks::PositionsWithHash(uint32_t hash) const {
  // With name hashes 7, 3, 7 at positions 0, 1, 2, `by_hash_` is 1, 0, 2, and hash 7 gives
  // positions 0 and 2. A hash no node has gives an empty span.
  const auto first =
      std::lower_bound(by_hash_.begin(), by_hash_.end(), hash,
                       [&](uint32_t position, uint32_t h) { return name_hash_[position] < h; });
  const auto last =
      std::upper_bound(first, by_hash_.end(), hash,
                       [&](uint32_t h, uint32_t position) { return h < name_hash_[position]; });
  return {first, last};
}

namespace {

// The indexes of one network, one per weight kind: what the network keeps for its searches.
struct RouteIndexes {
  explicit RouteIndexes(const RoadNetwork& network)
      : length(network, WeightKind::Length), time(network, WeightKind::Time) {}
  RouteIndex length;
  RouteIndex time;
};

}  // namespace

const RouteIndex& RouteIndex::Of(const RoadNetwork& network, WeightKind kind) {
  // RouteIndexes holds mutexes and atomics, so it can be neither copied nor moved: the lambda has
  // to return it as a temporary, constructed in place.
  const RouteIndexes& indexes =
      network.Built<RouteIndexes>([&network] { return RouteIndexes(network); });
  return kind == WeightKind::Length ? indexes.length : indexes.time;
}

const PackedLinks* RouteIndex::Search() const {
  if (network_.network_nodes.empty()) return nullptr;
  if (packed_.load(std::memory_order_acquire)) return &links_;
  // fetch_add gives the count before this search: the first gets 0 and reads the nodes, the second
  // gets 1 and goes on to pack.
  if (searches_.fetch_add(1, std::memory_order_relaxed) + 1 < 2) return nullptr;
  const std::lock_guard<std::mutex> lock(mutex_);
  PackUnderLock();
  return &links_;
}

void RouteIndex::BuildLandmarks(const QueryState& polled) const {
  // Under `mutex_`, with the links packed.
  links_.IndexNames();
  const std::size_t n = network_.network_nodes.size();
  landmarks_.Build(n, links_.targets(), links_.weights(), [&] { PollCancel(polled); });
  // Not when cancelled: the next search builds them again.
  landmarks_ready_.store(landmarks_.built(), std::memory_order_release);
  // Set even when Build() kept nothing, so that later searches do not repeat a build that yields
  // no landmarks.
  landmarks_tried_.store(true, std::memory_order_release);
}

const Landmarks* RouteIndex::Guide(const QueryState& polled, double landmark_work) const {
  const bool all_positive =
      kind_ == WeightKind::Length ? network_.lengths_all_positive : network_.times_all_positive;
  if (!all_positive || !packed_.load(std::memory_order_acquire)) return nullptr;
  if (landmarks_ready_.load(std::memory_order_acquire)) return &landmarks_;
  if (landmarks_tried_.load(std::memory_order_acquire)) return nullptr;
  const std::size_t n = network_.network_nodes.size();
  // With `landmark_work` 16 and 1000 nodes, nothing is built until 16000 nodes have been counted.
  if (static_cast<double>(work_.load(std::memory_order_relaxed)) < landmark_work * n)
    return nullptr;
  // One search builds them; the others go on without.
  const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return nullptr;
  // Another thread may have finished the build between the test above and taking the lock.
  if (!landmarks_tried_.load(std::memory_order_relaxed)) BuildLandmarks(polled);
  return landmarks_ready_.load(std::memory_order_relaxed) ? &landmarks_ : nullptr;
}

void RouteIndex::PackUnderLock() const {
  if (!packed_.load(std::memory_order_relaxed)) {
    links_.Pack(network_, kind_);
    searches_ = 2;
    // Stored last, with release, so that a thread reading true without the lock sees both arrays
    // filled.
    packed_.store(true, std::memory_order_release);
  }
}

void RouteIndex::Pack() const {
  if (network_.network_nodes.empty()) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  PackUnderLock();
}

void RouteIndex::Prebuild(const QueryState& polled) const {
  if (network_.network_nodes.empty()) return;
  // Held through the landmark build too: a search that found the links unpacked waits here for all
  // of it, unless Pack() ran before.
  const std::lock_guard<std::mutex> lock(mutex_);
  PackUnderLock();
  const bool all_positive =
      kind_ == WeightKind::Length ? network_.lengths_all_positive : network_.times_all_positive;
  if (all_positive && !landmarks_tried_.load(std::memory_order_relaxed)) BuildLandmarks(polled);
}

void PrebuildRouteIndexes(const RoadNetwork& network, const QueryState& polled) {
  // Each build polls the cancel flag of the state it is given, which counts its polls: the
  // second thread has a copy of its own.
  const QueryState copy = polled;
  std::exception_ptr failure;
  std::thread time([&] {
    try {
      RouteIndex::Of(network, WeightKind::Time).Prebuild(copy);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it is carried over to
      // the caller.
      failure = std::current_exception();
    }
  });
  try {
    RouteIndex::Of(network, WeightKind::Length).Prebuild(polled);
  } catch (...) {
    // Destroying a thread not yet joined ends the program, and the thread still uses `copy` and
    // `failure`.
    time.join();
    throw;
  }
  time.join();
  if (failure) std::rethrow_exception(failure);
}

void PackRouteIndexes(const RoadNetwork& network) {
  RouteIndex::Of(network, WeightKind::Length).Pack();
  RouteIndex::Of(network, WeightKind::Time).Pack();
}
