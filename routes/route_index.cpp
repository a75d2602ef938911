#include "routes/route_index.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

PositionLink ReadLink(const QueryState& state, const DList& n, LinkSide side, WeightKind kind) {
  // A link leads to a position of the network or to none: the target's record is not read.
  const uint32_t t = TargetPosition(n, side);
  if (t >= state.network().network_nodes.size() || !WeightQualifies(n, side, kind))
    return {kNoLink, 0.0};
  return {t, LinkWeight(n, side, kind)};
}

uint32_t NameHash(std::string_view name) {
  return static_cast<uint32_t>(std::hash<std::string_view>()(name));
}

void PackedLinks::Pack(const QueryState& state, WeightKind kind) {
  const std::size_t n = state.network().network_nodes.size();
  to_.resize(2 * n);
  weight_.resize(2 * n);
  name_hash_.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    name_hash_[p] = NameHash(state.network().Name(*state.network().network_nodes[p]));
    for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
      const PositionLink l = ReadLink(state, *state.network().network_nodes[p], side, kind);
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
  const auto first =
      std::lower_bound(by_hash_.begin(), by_hash_.end(), hash,
                       [&](uint32_t position, uint32_t h) { return name_hash_[position] < h; });
  const auto last =
      std::upper_bound(first, by_hash_.end(), hash,
                       [&](uint32_t h, uint32_t position) { return h < name_hash_[position]; });
  return {first, last};
}

void RouteIndex::Describe(const QueryState& state) {
  network_ = state.shared_network();
  searches_ = 0;
  links_ = PackedLinks();
  work_ = 0;
  landmarks_tried_ = false;
  landmarks_ready_ = false;
  landmarks_ = Landmarks();
  packed_.store(false, std::memory_order_release);
  described_.store(network_.get(), std::memory_order_release);
}

const PackedLinks* RouteIndex::Search(const QueryState& state) {
  const RoadNetwork* network = state.shared_network().get();
  if (network == nullptr) return nullptr;
  if (described_.load(std::memory_order_acquire) != network) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (described_.load(std::memory_order_relaxed) != network) Describe(state);
  }
  if (packed_.load(std::memory_order_acquire)) return &links_;
  if (searches_.fetch_add(1, std::memory_order_relaxed) + 1 < 2) return nullptr;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!packed_.load(std::memory_order_relaxed)) {
    links_.Pack(state, kind_);
    packed_.store(true, std::memory_order_release);
  }
  return &links_;
}

void RouteIndex::BuildLandmarks(const QueryState& state) {
  // Under `mutex_`, with the links packed.
  links_.IndexNames();
  const std::size_t n = state.network().network_nodes.size();
  landmarks_.Build(n, links_.targets(), links_.weights(), [&] { PollCancel(state); });
  // Not when cancelled: the next search builds them again.
  landmarks_ready_.store(landmarks_.built(), std::memory_order_release);
  landmarks_tried_.store(true, std::memory_order_release);
}

const Landmarks* RouteIndex::Guide(const QueryState& state) {
  const RoadNetwork& network = state.network();
  const bool all_positive =
      kind_ == WeightKind::Length ? network.lengths_all_positive : network.times_all_positive;
  if (!all_positive || !packed_.load(std::memory_order_acquire) ||
      described_.load(std::memory_order_acquire) != state.shared_network().get())
    return nullptr;
  if (landmarks_ready_.load(std::memory_order_acquire)) return &landmarks_;
  if (landmarks_tried_.load(std::memory_order_acquire)) return nullptr;
  const std::size_t n = network.network_nodes.size();
  if (static_cast<double>(work_.load(std::memory_order_relaxed)) < landmark_work_ * n)
    return nullptr;
  // One search builds them; the others go on without.
  const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return nullptr;
  if (!landmarks_tried_.load(std::memory_order_relaxed)) BuildLandmarks(state);
  return landmarks_ready_.load(std::memory_order_relaxed) ? &landmarks_ : nullptr;
}

void RouteIndex::PackUnderLock(const QueryState& state) {
  if (described_.load(std::memory_order_relaxed) != state.shared_network().get()) Describe(state);
  if (!packed_.load(std::memory_order_relaxed)) {
    links_.Pack(state, kind_);
    searches_ = 2;
    packed_.store(true, std::memory_order_release);
  }
}

void RouteIndex::Pack(const QueryState& state) {
  if (state.shared_network() == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  PackUnderLock(state);
}

void RouteIndex::Prebuild(const QueryState& state) {
  const RoadNetwork* network = state.shared_network().get();
  if (network == nullptr) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  PackUnderLock(state);
  const bool all_positive = kind_ == WeightKind::Length ? network->lengths_all_positive
                                                         : network->times_all_positive;
  if (all_positive && !landmarks_tried_.load(std::memory_order_relaxed)) BuildLandmarks(state);
}
