#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "network/built_once.h"
#include "network/dlist.h"
#include "network/node_block.h"

// The road network as loading leaves it: one node per record, by position in table order,
// `road_root` (position 0) first and then the node table. Filled once by the loader (from the
// table, or from the arrays of a prepared file) and only read afterwards: every query of a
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
  // Makes room for `record_count` nodes (at least one, `road_root`), each fresh with its
  // position when `fill_nodes`; else the loader makes every node in order with NewNode().
  void Prepare(std::size_t record_count, bool fill_nodes);
  DList& NewNode() { return block_.Emplace(); }
  // Node `position`, to be filled by the loader before the network is shared.
  DList& Filled(std::size_t position) { return block_.data()[position]; }
  // Where node `position` is or will be made.
  DList* NodeAt(std::size_t position) { return block_.data() + position; }
  // The buffer the names read from a table are put in, side by side; a node's name is seen
  // in it only once every name is in (the buffer may move while it grows).
  std::string& NameBuffer() { return name_buffer_; }
  // Keeps `backing` (the mapped prepared file whose name section the names lie in) as long
  // as the network.
  void KeepBacking(std::shared_ptr<const void> backing) { backing_ = std::move(backing); }

 private:
  NodeBlock block_;
  // Where the nodes' names lie: this buffer, or the kept mapping.
  std::string name_buffer_;
  std::shared_ptr<const void> backing_;
  // Last, so that what was built from the network goes before the network itself.
  BuiltOnce built_;
};

// A network shared by every query that reads it, and kept alive by them.
using SharedNetwork = std::shared_ptr<const RoadNetwork>;
