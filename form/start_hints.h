#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network/road_names.h"

class RoadNetwork;

// What tells apart the start list's items that bear the same name (one item per record, in
// table order): the record's number, the roads it meets, and its place among the records of
// its name.
struct StartHint {
  int32_t number = 0;  // the record's number
  // Up to two names, other than its own, of the roads it meets: the record that leads into
  // it and those it leads to.
  std::vector<std::string> meets;
  std::size_t ordinal = 0;  // 1 for the first record of the name in table order
  std::size_t count = 0;    // how many records bear the name
};

class StartHints {
 public:
  StartHints() = default;
  // The hints of `network`'s records, whose names `items` lists (item r for record r).
  StartHints(const RoadNetwork& network, const RoadNames& items);

  // The hint for item `item`; none for a name no other item bears, or an item out of range.
  std::optional<StartHint> For(std::size_t item) const;
  // Whether any name repeats.
  bool any() const { return any_; }

 private:
  const RoadNetwork* network_ = nullptr;
  std::vector<uint32_t> ordinal_;
  std::vector<uint32_t> count_;
  // A record leading into each record (its position + 1; 0 for none).
  std::vector<uint32_t> before_;
  bool any_ = false;
};
