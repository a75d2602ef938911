#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "network/built_once.h"
#include "network/dlist.h"
#include "network/node_block.h"

// The road network as loading leaves it: one record per table record, by position in table
// order, `road_root` (position 0) first and then the node table. The records lie side by
// side in one array: a block of the network's own that the loader fills from a table, or
// the records section of a mapped prepared file, used where it lies. The names lie in one
// buffer the same way. Filled once by the loader and only read afterwards: every query of a
// run, in any thread, reads the same network, and nothing a query does writes it. A query's
// own state (the start node, the branch table, the name list, the path entries) and its
// scratch live in QueryState.
class RoadNetwork {
 public:
  RoadNetwork() = default;
  RoadNetwork(const RoadNetwork&) = delete;
  RoadNetwork& operator=(const RoadNetwork&) = delete;

  // Every node, `road_root` first, then the node table in order.
  ConstNodeList network_nodes;
  // The node of the table's first record; null before loading. No link leads to it.
  const DList* road_root = nullptr;
  // The node table: entry k holds the record at position k + 2; every link of the network
  // leads into it.
  ConstNodeList road_nodes;
  // How many nodes, in table order from `road_root`, were filled from records.
  std::size_t loaded_records = 0;
  // Whether every link of the network that a best path by length (by time) may take has a
  // positive, finite weight: false wherever it is not known.
  bool lengths_all_positive = false;
  bool times_all_positive = false;

  // Whether `node` is one of this network's own nodes, whose position indexes tables by
  // position (a start node is a copy, and stands for the node it was copied from).
  bool Owns(const DList* node) const {
    return node->position < network_nodes.size() && network_nodes[node->position] == node;
  }
  // The node the link on `side` of `node` (one of this network's nodes, or a copy of one)
  // leads to; null when it leads to no node of this network.
  const DList* Link(const DList& node, LinkSide side) const {
    const uint32_t target = TargetPosition(node, side);
    return target < network_nodes.size() ? network_nodes[target] : nullptr;
  }
  // The name of `node` (one of this network's nodes, or a copy of one), where the network
  // keeps it: valid as long as the network.
  // (Every record's range lies in the names: the loader makes it so, and a prepared file's
  // records are checked before the network uses them.)
  std::string_view Name(const DList& node) const {
    return std::string_view(names_.data() + node.name_offset, node.name_size);
  }
  // The name of the node at `position` (below `network_nodes.size()`).
  std::string_view RecordName(std::size_t position) const {
    return Name(*network_nodes[position]);
  }
  // Every node's name, side by side: what the nodes' name ranges index.
  std::string_view names() const { return names_; }

  // --- Built from the network once, and owned by it --------------------------------------
  // The `T` that `make()` (a callable returning one) builds from this network: built at most
  // once, by the first query that asks for it while the others wait, and then shared
  // read-only by every query of the network, in any thread, for as long as the network
  // lives (BuiltOnce). The layers above keep their indexes of the network here (the
  // best-route searches' RouteIndex and its landmarks), so an index describes one network
  // only and goes with it.
  template <class T, class Make>
  const T& Built(Make&& make) const {
    return built_.Get<T>(std::forward<Make>(make));
  }

  // --- Filling (the loader only) ---------------------------------------------------------
  // Makes `record_count` fresh records (at least one, `road_root`) of the network's own,
  // each with its position, and no names.
  void Prepare(std::size_t record_count);
  // Record `position` of the network's own block, to be filled by the loader before the
  // network is shared.
  DList& Filled(std::size_t position) { return block_.data()[position]; }
  // The buffer the names read from a table are put in, side by side; the nodes see them
  // once ShowNames() is called (the buffer may move while it grows).
  std::string& NameBuffer() { return name_buffer_; }
  void ShowNames() { names_ = name_buffer_; }
  // Makes `records` (which hold together: see LoadPreparedNetwork) the network's records and
  // `names` its names, where they lie in `backing` (a mapped prepared file), which the
  // network keeps as long as it lives.
  void UseMapped(std::span<const DList> records, std::string_view names,
                 std::shared_ptr<const void> backing);

 private:
  void SetRecords(const DList* first, std::size_t count);

  NodeBlock block_;
  // Where the nodes' names lie: `name_buffer_`, or the kept mapping.
  std::string_view names_;
  std::string name_buffer_;
  std::shared_ptr<const void> backing_;
  // Last, so that what was built from the network goes before the network itself.
  BuiltOnce built_;
};

// A network shared by every query that reads it, and kept alive by them.
using SharedNetwork = std::shared_ptr<const RoadNetwork>;

// The network `network` points to; an empty one (no record) where it points to none.
inline const RoadNetwork& NetworkOrEmpty(const SharedNetwork& network) {
  static const RoadNetwork empty;
  return network != nullptr ? *network : empty;
}
