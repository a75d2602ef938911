/*
 * Builds synthetic road tables together with the start and destination of the query asked on them,
 * and flattens such a table into a list of directed links. Both generators number roads from 1 in
 * table order, so a road's record is at index number - 1. Randomness comes from one integer mixer:
 * the grid seeds it afresh with each road's number, while the random network draws from a single
 * running stream.
 */
#include "networks.h"

#include <cmath>
#include <deque>
#include <stdexcept>

namespace {

// SplitMix64: small, fast and the same on every platform, unlike the standard
// distributions.
struct SplitMix64 {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1) with 53 random bits.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

}  // namespace

BenchNetwork GridNetwork(int width, int height) {
  // Widening before the multiplication keeps the product from overflowing int. A 1 x 1 grid is
  // refused because its start and destination would be the same road.
  if (width < 1 || height < 1 || width * static_cast<int64_t>(height) < 2)
    throw std::invalid_argument("a grid needs at least two roads");
  BenchNetwork net;
  net.label = "grid " + std::to_string(width) + "x" + std::to_string(height);
  net.roads.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Numbers run row by row: with width 3, x = 1 and y = 1 give road 5, whose east link goes to
      // 6 and south link to 8.
      const int number = y * width + x + 1;
      const bool east = x + 1 < width;
      const bool south = y + 1 < height;
      // 0.5 or 1.5 by a hash of the link, so that the least time is shared by many paths.
      SplitMix64 hash{static_cast<uint64_t>(number)};
      const uint64_t bits = hash.Next();
      const double east_time = (bits & 1) != 0 ? 1.5 : 0.5;
      const double south_time = (bits & 2) != 0 ? 1.5 : 0.5;
      // At the east and south edges the missing link gets target, length and time 0, which LinksOf
      // leaves out.
      net.roads.push_back({number, "東" + std::to_string(x) + "街" + std::to_string(y),
                           east ? number + 1 : 0, number - 2, east ? 1 : 0,
                           south ? number + width : 0, south ? 1 : 0, east ? east_time : 0.0,
                           south ? south_time : 0.0});
    }
  }
  net.start = net.roads.front().name;
  net.destination = net.roads.back().name;
  return net;
}

BenchNetwork SquareGridOf(int records) {
  // For example, 1000 records give side 32 and so 1024 roads; 2 records round to side 1, which
  // GridNetwork refuses with an exception.
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(records))));
  return GridNetwork(side, side);
}

BenchNetwork RandomNetwork(int records, uint64_t seed) {
  if (records < 2) throw std::invalid_argument("a random network needs at least two roads");
  BenchNetwork net;
  net.label = "random " + std::to_string(records);
  net.roads.reserve(static_cast<std::size_t>(records));
  SplitMix64 rng{seed};
  // The remainder is 0 to records - 2, so targets run from 2 to records and the root is never hit.
  const auto target = [&] { return 2 + static_cast<int>(rng.Next() % (records - 1)); };
  const auto length = [&] { return 1 + static_cast<int>(rng.Next() % 100); };
  const auto time = [&] { return 0.1 + rng.Unit() * 9.9; };
  for (int number = 1; number <= records; ++number) {
    Road r{number, "路" + std::to_string(number)};
    r.temp = number - 2;
    // The order of these six draws is part of the result: swapping two of them changes the network
    // a seed gives.
    r.road = target();
    r.road_numeral = length();
    r.road_speed = time();
    r.an_road = target();
    r.an_road_numeral = length();
    r.an_road_speed = time();
    net.roads.push_back(r);
  }
  // The destination: the last road a breadth-first search from the root reaches.
  std::vector<bool> seen(static_cast<std::size_t>(records) + 1);
  std::deque<int> queue{1};
  seen[1] = true;
  int last = 1;
  while (!queue.empty()) {
    last = queue.front();
    queue.pop_front();
    const Road& r = net.roads[static_cast<std::size_t>(last) - 1];
    for (const int next : {r.road, r.an_road}) {
      // Marking a road when it is queued, not when it is taken out, lets it enter the queue only
      // once, even with double links or loops.
      if (!seen[static_cast<std::size_t>(next)]) {
        seen[static_cast<std::size_t>(next)] = true;
        queue.push_back(next);
      }
    }
  }
  net.start = net.roads.front().name;
  net.destination = net.roads[static_cast<std::size_t>(last) - 1].name;
  return net;
}

std::vector<BenchLink> LinksOf(const BenchNetwork& network) {
  std::vector<BenchLink> links;
  links.reserve(network.roads.size() * 2);
  for (const Road& r : network.roads) {
    // Both weights are positive wherever a link is there, so the target alone decides.
    if (r.road > 1) links.push_back({r.number, r.road, r.road_numeral, r.road_speed});
    if (r.an_road > 1) links.push_back({r.number, r.an_road, r.an_road_numeral, r.an_road_speed});
  }
  return links;
}
