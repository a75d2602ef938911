/*
 * Reads a network's links into tables by position and decides when searches have earned them.
 * Search() comes first: it resets the index for another network and counts the search. Guide()
 * relies on that count, on the packed links and on the work reported through Worked().
 */
#include "routes/route_index.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

PositionLink ReadLink(const QueryState& state, const DList& n, LinkSide side, WeightKind kind) {
  const DList* t = LinkTarget(n, side);
  if (t == nullptr || !WeightQualifies(n, side, kind)) return {kNoLink, 0.0};
  if (!OwnedNode(state, t)) return {kForeign, 0.0};
  return {static_cast<uint32_t>(t->position), LinkWeight(n, side, kind)};
}

uint32_t NameHash(const std::string& name) {
  return static_cast<uint32_t>(std::hash<std::string_view>()(name));
}

void PackedLinks::Pack(const QueryState& state, WeightKind kind) {
  const std::size_t n = state.network_nodes.size();
  to_.resize(2 * n);
  weight_.resize(2 * n);
  name_hash_.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    name_hash_[p] = NameHash(state.network_nodes[p]->roadname);
    for (const LinkSide side : {LinkSide::AnRoad, LinkSide::Road}) {
      const PositionLink l = ReadLink(state, *state.network_nodes[p], side, kind);
      // Node 3 has its `an_road` link in slot 6 and its `road` link in slot 7.
      const std::size_t k = 2 * p + (side == LinkSide::Road ? 1 : 0);
      to_[k] = l.to;
      weight_[k] = l.weight;
    }
  }
}

void PackedLinks::IndexNames() {
  by_hash_.resize(name_hash_.size());
  for (uint32_t p = 0; p < by_hash_.size(); ++p) by_hash_[p] = p;
  // Equal hashes fall back on position: hashes 9, 4, 9 give the order 1, 0, 2.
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
  // Different names can share a hash, so the caller still has to compare the names themselves.
  return {first, last};
}

void RouteIndex::Reset(const QueryState& network) {
  network_id_ = network.network_id;
  searches_ = 0;
  links_ = PackedLinks();
  work_ = 0;
  landmarks_tried_ = false;
  landmarks_ = Landmarks();
}

const PackedLinks* RouteIndex::Search(const QueryState& network) {
  // A network built by hand (no id) is searched as for the first time, every time.
  if (network_id_ != network.network_id || network.network_id == 0) Reset(network);
  // Packed once, as the count reaches 2; later searches reuse the arrays, so links must not change
  // under the same id.
  if (++searches_ == 2) links_.Pack(network, kind_);
  return searches_ >= 2 ? &links_ : nullptr;
}

const Landmarks* RouteIndex::Guide(const QueryState& network) {
  const bool all_positive =
      kind_ == WeightKind::Length ? network.lengths_all_positive : network.times_all_positive;
  if (searches_ < 2 || network_id_ != network.network_id || !all_positive) return nullptr;
  const std::size_t n = network.network_nodes.size();
  // With the default of 16, a network of 1000 nodes waits until 16000 have been numbered.
  if (!landmarks_tried_ && static_cast<double>(work_) >= landmark_work_ * n) {
    links_.IndexNames();
    landmarks_.Build(n, links_.targets(), links_.weights(), [&] { PollCancel(network); });
    landmarks_tried_ = true;  // not when cancelled: the next search builds them again
  }
  // Landmarks that Build() declined stay null until a reset, since the flag stops another try.
  return landmarks_.built() ? &landmarks_ : nullptr;
}
