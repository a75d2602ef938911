/*
 * Lends each walk its thread's single mark set, so walks on one thread must not overlap.
 */
#include "routes/walks.h"

namespace {

StampSet& ThreadMarks() {
  thread_local StampSet marks;
  return marks;
}

}  // namespace

WalkMarks::WalkMarks(const QueryState& state) : state_(state), marks_(ThreadMarks()) {
  marks_.Begin(state.network_nodes.size());
}
