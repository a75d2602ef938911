#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "road_fixture.h"

// Generated road networks for the scale benchmarks, each with the query they are asked: the
// same records go to the core benchmarks (as a RoadTable), to an SQLite file for the whole
// program and to the peers (NetworkX, pgRouting), so every one answers the same question.
//
// Every name is unique, so the destination is one node. Record k (1-based) has number k and
// sits at position k in the table (temp k - 2); no link leads to record 1, the root, which
// is the start. Every link present has a positive length and a positive time weight.
struct BenchNetwork {
  std::string label;  // e.g. "grid 100x100", "random 10000"
  std::vector<Road> roads;
  std::string start;
  std::string destination;
};

// A one-way grid of `width` x `height` roads with unit lengths: `road` leads east and
// `an_road` south. Each time weight is 0.5 or 1.5, drawn by a hash of the road, so that many
// paths tie on time as every path ties on length. The query runs from the north-west corner
// to the south-east corner: the worst case for ties.
BenchNetwork GridNetwork(int width, int height);

// `records` roads, each with two links to roads drawn at random (never the root; a road may
// link to itself or twice to the same road), lengths 1 to 100 and time weights drawn from
// [0.1, 10) with all 53 bits. The query runs from the root to the reachable road found last
// by a breadth-first search: one of the farthest in links. The same seed gives the same
// network on every machine.
BenchNetwork RandomNetwork(int records, uint64_t seed);

// The grid closest to `records` roads (a square, or the 10 x 10 grid for 100).
BenchNetwork SquareGridOf(int records);

// The links of a network as its loader makes them present: from, to (numbers) and weights.
struct BenchLink {
  int from;
  int to;
  int length;
  double time;
};
std::vector<BenchLink> LinksOf(const BenchNetwork& network);
