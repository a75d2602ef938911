#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "network/dlist.h"
#include "network/node_block.h"
#include "network/road_network.h"
#include "network/route_path.h"
#include "network/save_roadname.h"
#include "network/stamp_set.h"

// The scratch of one query's walks: tables by node that a walk writes and the walks after
// it in the same handler read, kept from one handler to the next so that a walk costs what
// it enters. Never part of the state's value: a copy of a state starts with none.
struct QueryScratch {
  // The nodes the current walk has entered, by position. One walk at a time.
  StampSet walk_marks;
  // `reached_distance` of each node route tracing set aside: the length the traced route
  // would have on arriving there over the link not taken. Written by every trace walk,
  // read by the retries of the same destination pick: by position for the network's own
  // nodes (made as long as the network at the first trace), by identity for any other.
  std::vector<int64_t, LargeAllocator<int64_t>> reached_distance;
  std::unordered_map<const DList*, int64_t> reached_elsewhere;
};

// The query state the handlers of the main window share, as a value: the start node, the
// branch table, the current name list, the route length and, during one Show, the path
// entries. Copying a state copies all of that; saving and restoring the form is copying its
// state, and a batch line starts from a copy of the state just after loading. The scratch
// is the query's own and is never copied.
//
// A state holds no network, nor anything built from one: whoever runs the queries keeps the
// network (a SharedNetwork) and passes it to every step, always the one the state was made
// after loading. The nodes the state points to (`start_origin`, the branch table) are that
// network's, so it must outlive the state and every copy of it.
struct QueryState {
  // The state before any network is loaded: no start node.
  QueryState() = default;
  // The state just after loading a network: a fresh start node, ten fresh branch-name
  // holders, `route_distance` 0, no name list.
  static QueryState AfterLoading();
  QueryState(const QueryState& other);
  QueryState& operator=(const QueryState& other);
  QueryState(QueryState&&);
  QueryState& operator=(QueryState&&);
  ~QueryState();

  // --- The start node ----------------------------------------------------------------
  // Not part of the network: each start pick overwrites it with a copy of the node found.
  // `start_road` points to it once a network is loaded, null before.
  DList start_node;
  DList* start_road = nullptr;
  // The network node `start_road` was last copied from: a walk or path that starts at the
  // start node has entered this node.
  const DList* start_origin = nullptr;

  // --- The branch table: the alternatives that the latest walk set aside ---------------
  // Only entries 0 to branch_count - 1 are valid; both tables grow as a walk needs.
  std::vector<const DList*> branch_roads;
  std::size_t branch_count = 0;
  // Entry j holds the name of the fork at which alternative j was set aside (route tracing
  // only). The holders are owned by `branch_name_holders`.
  std::vector<Save_roadname*> branch_names;
  std::vector<std::unique_ptr<Save_roadname>> branch_name_holders;

  // --- The current name list -----------------------------------------------------------
  // Head of the list, null until the first start pick. The entries are owned by
  // `roadname_entries`, which is kept in list order: entries are only ever linked after the
  // last one or cut off after one.
  Save_roadname* roadname_list = nullptr;
  std::vector<std::unique_ptr<Save_roadname>> roadname_entries;
  // For each name in the current list, the index in `roadname_entries` of its first entry,
  // so that adding a name need not scan the list.
  // Looked up by a node's name where it lies, without a copy.
  struct NameKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  std::unordered_map<std::string, std::size_t, NameKeyHash, std::equal_to<>> roadname_first;

  // Length of the traced route. 64-bit so that sums of 32-bit lengths cannot overflow.
  int64_t route_distance = 0;
  // The records the traced route drove: the walks of the trace from the start node as far as
  // each retry kept them. Its names are those of `roadname_list` before the list's own rules
  // (a name listed once, a cut after the first entry of the fork's name) drop any.
  RoutePath traced_path;

  // --- The path entries of one Show ----------------------------------------------------
  // Parallel: entry i of each belongs to entry i of the others. `path_arrived[i]` says
  // whether path i ended on the destination.
  std::vector<std::string> path_texts;
  std::vector<double> path_costs;
  std::vector<bool> path_arrived;
  // `path_records[i]`: the records of path i, once it ended on the destination; empty else.
  std::vector<RoutePath> path_records;

  // --- What the window's choices were last acted on ------------------------------------
  // The name of the start road last picked; none before the first pick.
  std::optional<std::string> picked_start;
  // The destination the current route was traced for, and whether its trace reached it.
  // None while `roadname_list` holds a destination list. `traced_record`: the record it was
  // traced to, where the destination was one record rather than a name.
  std::optional<std::string> traced_destination;
  std::optional<std::size_t> traced_record;
  bool route_reached = false;

  // --- The query's own ---------------------------------------------------------------------
  // The walks' scratch, made at the first walk.
  QueryScratch& scratch() const;

  // Set (by another thread) to ask the step running on this state to stop; null: never.
  // Kept by assignment: it belongs to whoever runs the steps, not to the value.
  const std::atomic<bool>* cancel = nullptr;
  // Steps left before the long loops look at `cancel` again.
  mutable uint32_t steps_to_poll = 0;

 private:
  void CopyValue(const QueryState& other);

  mutable std::unique_ptr<QueryScratch> scratch_;
};

// Thrown out of a long step whose `cancel` was set. What the step had changed is then
// undefined: the caller puts back what it saved.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// Called once per step of a long loop: every 4096 steps, throws Cancelled when the step was
// asked to stop. Costs a decrement otherwise.
inline void PollCancel(const QueryState& state) {
  if (state.steps_to_poll-- != 0) return;
  state.steps_to_poll = 4095;
  if (state.cancel != nullptr && state.cancel->load(std::memory_order_relaxed)) throw Cancelled();
}

// The node a walk from `node` counts as entered: the start node stands for the network node
// it was copied from.
inline const DList* NodeIdentity(const QueryState& state, const DList* node) {
  if (node == state.start_road && state.start_origin != nullptr) return state.start_origin;
  return node;
}

// Makes `roadname_list` a new list of one entry with an empty name.
void StartNameList(QueryState& state);

// Links a new entry holding `name` after the last entry of the current list.
void LinkNameEntry(QueryState& state, std::string_view name);

// Gives the last entry of the current list the name `name`.
void RenameLastEntry(QueryState& state, std::string_view name);

// Makes entry `index` of the current list its last entry.
void CutNameListAfter(QueryState& state, std::size_t index);

// The name holder of branch entry j, made (fresh) when the table has to grow.
Save_roadname* BranchNameHolder(QueryState& state, std::size_t j);

// The names of the current list, from its head along `next`.
std::vector<std::string> NameListNames(const QueryState& state);
