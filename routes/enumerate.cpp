#include "routes/enumerate.h"

#include <vector>

#include "network/links.h"

namespace {

// Bytes of spare room given to each copied path text: a few more separators and names.
constexpr std::size_t kCopyRoom = 64;

// One node entered by the enumeration. The frames on the stack are the current path.
struct Frame {
  const DList* node;
  std::size_t index;
  enum class Stage { Enter, AnRoadDone, RoadDone } stage;
  // Whether the destination ends at the node: asked once, on entering.
  bool at_destination = false;
};

class Enumeration {
 public:
  Enumeration(const RoadNetwork& network, QueryState& state, const Destination& destination,
              WeightKind kind)
      : state_(state), network_(network), destination_(destination), kind_(kind) {
    for (const std::string& t : state.path_texts) text_bytes_ += t.size();
  }

  void Run(const DList* start, std::size_t index) {
    stack_.push_back({start, index, Frame::Stage::Enter});
    path_.insert(NodeIdentity(state_, start));
    while (!stack_.empty()) {
      PollCancel(state_);
      Frame& f = stack_.back();
      const DList& n = *f.node;
      switch (f.stage) {
        case Frame::Stage::Enter: {
          f.at_destination = destination_.EndsAt(network_, state_, n);
          AppendName(f.index, network_.Name(n));
          if (f.at_destination) Arrived(f.index);
          f.stage = Frame::Stage::AnRoadDone;
          if (!f.at_destination && LinkPresent(network_, n, LinkSide::AnRoad, kind_, path_)) {
            const std::size_t j = CopyEntry(f.index);
            state_.path_costs[j] += LinkWeight(n, LinkSide::AnRoad, kind_);
            Push(network_.Link(n, LinkSide::AnRoad), j);
          }
          break;
        }
        case Frame::Stage::AnRoadDone:
          f.stage = Frame::Stage::RoadDone;
          if (!f.at_destination && LinkPresent(network_, n, LinkSide::Road, kind_, path_)) {
            state_.path_costs[f.index] += LinkWeight(n, LinkSide::Road, kind_);
            Push(network_.Link(n, LinkSide::Road), f.index);
          }
          break;
        case Frame::Stage::RoadDone:
          stack_.pop_back();
          path_.pop();
          break;
      }
    }
  }

 private:
  void Push(const DList* node, std::size_t index) {
    // `f` in Run may dangle once this grows; Run re-reads the top frame every pass.
    stack_.push_back({node, index, Frame::Stage::Enter});
    path_.insert(node);
  }

  // Path i ends on the destination: its records are the nodes on the stack.
  void Arrived(std::size_t i) {
    state_.path_arrived[i] = true;
    RoutePath& path = state_.path_records[i];
    path.records.reserve(stack_.size());
    path.links.reserve(stack_.size() - 1);
    for (std::size_t k = 0; k < stack_.size(); ++k) {
      // A node below the top has taken the link of the stage it is in.
      if (k + 1 < stack_.size())
        path.links.push_back(stack_[k].stage == Frame::Stage::AnRoadDone ? LinkSide::AnRoad
                                                                         : LinkSide::Road);
      path.records.push_back(NodeIdentity(state_, stack_[k].node)->position);
    }
  }

  void AppendName(std::size_t i, std::string_view name) {
    std::string& text = state_.path_texts[i];
    const std::size_t grow = (text.empty() ? 0 : sizeof kPathSeparator - 1) + name.size();
    Spend(grow);
    if (!text.empty()) text += kPathSeparator;
    text += name;
  }

  std::size_t CopyEntry(std::size_t i) {
    if (state_.path_texts.size() >= kMaxPathEntries) throw PathLimitError(MessageId::TooManyPaths);
    const std::string& source = state_.path_texts[i];
    Spend(source.size());
    // Copied before the push: a reallocation would move the element being copied. The copy
    // gets room for the names that follow, so that the next appends do not reallocate it:
    // an exact-size copy would be reallocated by its very first append.
    std::string copy;
    copy.reserve(source.size() + kCopyRoom);
    copy.append(source);
    state_.path_texts.push_back(std::move(copy));
    state_.path_costs.push_back(state_.path_costs[i]);
    state_.path_arrived.push_back(false);
    state_.path_records.emplace_back();
    return state_.path_texts.size() - 1;
  }

  void Spend(std::size_t bytes) {
    text_bytes_ += bytes;
    if (text_bytes_ > kMaxPathTextBytes) throw PathLimitError(MessageId::TooMuchPathData);
  }

  QueryState& state_;
  const RoadNetwork& network_;
  const Destination& destination_;
  const WeightKind kind_;
  std::vector<Frame> stack_;
  NodeSet path_;
  std::size_t text_bytes_ = 0;
};

void Enumerate(const RoadNetwork& network, QueryState& state, const DList* node,
               const Destination& destination, std::size_t index, WeightKind kind) {
  if (node == nullptr || index >= state.path_texts.size()) return;
  state.path_costs.resize(state.path_texts.size(), 0.0);
  state.path_arrived.resize(state.path_texts.size(), false);
  state.path_records.resize(state.path_texts.size());
  Enumeration(network, state, destination, kind).Run(node, index);
}

}  // namespace

void EnumeratePathsByDistance(const RoadNetwork& network, QueryState& state, const DList* node,
                              const Destination& destination, std::size_t index) {
  Enumerate(network, state, node, destination, index, WeightKind::Length);
}

void EnumeratePathsByTime(const RoadNetwork& network, QueryState& state, const DList* node,
                          const Destination& destination, std::size_t index) {
  Enumerate(network, state, node, destination, index, WeightKind::Time);
}

void StartPathEntries(QueryState& state) {
  ClearPathEntries(state);
  state.path_texts.emplace_back();
  state.path_costs.push_back(0.0);
  state.path_arrived.push_back(false);
  state.path_records.emplace_back();
}

void ClearPathEntries(QueryState& state) {
  state.path_texts.clear();
  state.path_costs.clear();
  state.path_arrived.clear();
  state.path_records.clear();
}
