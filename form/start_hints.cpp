/*
 * Tells apart records that share a name by their place among their namesakes and the roads they
 * meet. The constructor makes the passes over the whole table once, keeping counts and one
 * predecessor per record, so that For only has to look at a single record and its links. The
 * network is kept by pointer and read again in For, so it must outlive the hints and keep its
 * records as they were.
 */
#include "form/start_hints.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "network/links.h"
#include "network/road_network.h"

StartHints::StartHints(const RoadNetwork& network, const RoadNames& items)
    : network_(&network) {
  const std::size_t count = std::min(items.size(), network.network_nodes.size());
  ordinal_.resize(count);
  count_.resize(count);
  before_.assign(count, 0);
  std::unordered_map<std::string_view, uint32_t> seen;
  // The running count is the ordinal; the totals are known only after this loop, hence the second
  // one. Names A, B, A give ordinals 1, 1, 2 and counts 2, 1, 2.
  for (std::size_t i = 0; i < count; ++i) ordinal_[i] = ++seen[items[i]];
  for (std::size_t i = 0; i < count; ++i) {
    count_[i] = seen[items[i]];
    any_ = any_ || count_[i] > 1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const DList& node = *network.network_nodes[i];
    for (const LinkSide side : {LinkSide::Road, LinkSide::AnRoad}) {
      const DList* target = network.Link(node, side);
      // The first record in table order that leads into the target is kept. If record 4 links to
      // record 7, before_[7] becomes 5, as 0 means none.
      if (target && WeightQualifies(node, side, WeightKind::Length) && network.Owns(target) &&
          target->position < count && before_[target->position] == 0)
        before_[target->position] = static_cast<uint32_t>(i + 1);
    }
  }
}

std::optional<StartHint> StartHints::For(std::size_t item) const {
  if (!network_ || item >= count_.size() || count_[item] < 2) return std::nullopt;
  const DList& node = *network_->network_nodes[item];
  StartHint hint;
  hint.number = node.number;
  hint.ordinal = ordinal_[item];
  hint.count = count_[item];
  const std::string_view name = network_->Name(node);
  // Skips missing links, empty names, the record's own name and repeats, and stops at two names.
  const auto meet = [&](const DList* other) {
    if (!other) return;
    const std::string_view other_name = network_->Name(*other);
    if (other_name.empty() || other_name == name || hint.meets.size() >= 2 ||
        std::find(hint.meets.begin(), hint.meets.end(), other_name) != hint.meets.end())
      return;
    hint.meets.emplace_back(other_name);
  };
  // The predecessor is tried first, so two outgoing links cannot crowd it out; the 1 added when
  // storing it is taken off again.
  if (before_[item] != 0) meet(network_->network_nodes[before_[item] - 1]);
  for (const LinkSide side : {LinkSide::Road, LinkSide::AnRoad})
    if (WeightQualifies(node, side, WeightKind::Length)) meet(network_->Link(node, side));
  return hint;
}
