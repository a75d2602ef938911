#include "map/diagram.h"

#include <graphviz/gvc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "codec/c_numbers_scope.h"
#include "codec/numbers.h"
#include "network/links.h"
#include "network/road_network.h"

namespace {

// Graphviz takes its attribute names and values as char*, never writing through them.
char* Text(const char* text) { return const_cast<char*>(text); }

struct ContextDeleter {
  void operator()(GVC_t* gvc) const { gvFreeContext(gvc); }
};

// The graph and its layout, freed in the order Graphviz needs.
class LaidOutGraph {
 public:
  explicit LaidOutGraph(GVC_t* gvc)
      : gvc_(gvc), graph_(agopen(Text("roads"), Agdirected, nullptr)) {}
  ~LaidOutGraph() {
    if (laid_out_) gvFreeLayout(gvc_, graph_);
    agclose(graph_);
  }
  LaidOutGraph(const LaidOutGraph&) = delete;
  LaidOutGraph& operator=(const LaidOutGraph&) = delete;

  Agraph_t* graph() const { return graph_; }
  bool LayOut() {
    laid_out_ = gvLayout(gvc_, graph_, Text("dot")) == 0;
    return laid_out_;
  }

 private:
  GVC_t* gvc_;
  Agraph_t* graph_;
  bool laid_out_ = false;
};

WorldPoint Where(Agnode_t* node) { return {ND_coord(node).x, ND_coord(node).y}; }

}  // namespace

std::optional<Diagram> LayOutDiagram(std::span<const DiagramRecord> records, double label_length) {
  if (records.size() > kMaxDiagramRecords) return std::nullopt;
  const std::size_t n = records.size();
  // The first record linking to each record, which the record is drawn from.
  std::vector<std::optional<std::size_t>> from(n);
  for (std::size_t r = 0; r < n; ++r)
    for (const auto& to : {records[r].road, records[r].an_road})
      if (to && *to < n && *to != r && !from[*to]) from[*to] = r;

  // Graphviz reads the attributes' numbers with the C library, in the program's locale.
  const CNumbersScope c_numbers;
  agseterr(AGERR);  // warnings are Graphviz's business, not the window's
  std::unique_ptr<GVC_t, ContextDeleter> gvc(gvContext());
  if (!gvc) return std::nullopt;
  LaidOutGraph laid(gvc.get());
  Agraph_t* g = laid.graph();
  agattr(g, AGRAPH, Text("rankdir"), Text("LR"));
  const std::string ranksep = NumberFixed(std::max(label_length, 36.0) / 72.0, 6);
  agattr(g, AGRAPH, Text("ranksep"), Text(ranksep.c_str()));
  agattr(g, AGRAPH, Text("nodesep"), Text("0.6"));
  agattr(g, AGNODE, Text("shape"), Text("point"));
  agattr(g, AGNODE, Text("width"), Text("0.05"));
  agattr(g, AGNODE, Text("label"), Text(""));

  // One node for the end of every record, and one for the start of every record that no
  // record links to.
  std::vector<Agnode_t*> ends(n);
  std::vector<Agnode_t*> starts(n, nullptr);
  char name[32];
  for (std::size_t r = 0; r < n; ++r) {
    std::snprintf(name, sizeof name, "e%zu", r);
    ends[r] = agnode(g, name, 1);
  }
  for (std::size_t r = 0; r < n; ++r) {
    if (from[r]) continue;
    std::snprintf(name, sizeof name, "s%zu", r);
    starts[r] = agnode(g, name, 1);
    agedge(g, starts[r], ends[r], nullptr, 1);
  }
  // Every present link: the drawn pieces and the links that are not drawn (a second record
  // linking to the same record) both shape the layout.
  for (std::size_t r = 0; r < n; ++r)
    for (const auto& to : {records[r].road, records[r].an_road})
      if (to && *to < n && *to != r) agedge(g, ends[r], ends[*to], nullptr, 1);
  if (!laid.LayOut()) return std::nullopt;

  Diagram diagram;
  diagram.start.resize(n);
  diagram.end.resize(n);
  for (std::size_t r = 0; r < n; ++r) diagram.end[r] = Where(ends[r]);
  for (std::size_t r = 0; r < n; ++r)
    diagram.start[r] = from[r] ? diagram.end[*from[r]] : Where(starts[r]);
  return diagram;
}

std::vector<DiagramRecord> DiagramRecords(const RoadNetwork& network) {
  std::vector<DiagramRecord> records;
  const std::size_t n = std::min(network.loaded_records, network.network_nodes.size());
  records.resize(n);
  for (std::size_t r = 0; r < n; ++r) {
    const DList& node = *network.network_nodes[r];
    const DList* road = network.Link(node, LinkSide::Road);
    const DList* an_road = network.Link(node, LinkSide::AnRoad);
    if (node.road_numeral != 0 && road) records[r].road = road->position;
    if (node.an_road_numeral != 0 && an_road) records[r].an_road = an_road->position;
  }
  return records;
}
