#include "import/road_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <osmium/geom/coordinates.hpp>
#include <osmium/geom/haversine.hpp>

#include "codec/numbers.h"
#include "import/import_error.h"

namespace {

struct Piece {
  std::uint32_t way;
  std::uint32_t from;
  std::uint32_t to;
  std::int64_t metres;
  // The piece's places are the way's places `first` to `last`.
  std::uint32_t first;
  std::uint32_t last;
};

// A piece driven in one direction.
struct Directed {
  std::uint32_t piece;
  bool reversed;
  std::int64_t twin;  // the same piece the other way, or -1
};

double Metres(const LonLat& a, const LonLat& b) {
  return osmium::geom::haversine::distance(osmium::geom::Coordinates(a.lon, a.lat),
                                           osmium::geom::Coordinates(b.lon, b.lat));
}

std::vector<Piece> SplitAtJunctions(const RoadSource& source) {
  std::vector<std::uint8_t> uses(source.places.size(), 0);
  for (const SourceWay& way : source.ways)
    for (std::uint32_t p : way.places)
      if (uses[p] < 2) ++uses[p];

  std::vector<Piece> pieces;
  for (std::uint32_t w = 0; w < source.ways.size(); ++w) {
    const std::vector<std::uint32_t>& places = source.ways[w].places;
    std::size_t from = 0;
    double length = 0.0;
    for (std::size_t i = 1; i < places.size(); ++i) {
      length += Metres(source.places[places[i - 1]], source.places[places[i]]);
      if (i + 1 < places.size() && uses[places[i]] < 2) continue;
      if (places.size() == 2 && source.ways[w].stated_metres >= 0.0)
        length = source.ways[w].stated_metres;
      pieces.push_back({w, places[from], places[i], std::max<std::int64_t>(1, std::llround(length)),
                        static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(i)});
      from = i;
      length = 0.0;
    }
  }
  return pieces;
}

}  // namespace

RoadRecords BuildRoadRecords(const RoadSource& source) {
  // Each reader refuses such a place itself; this holds for every source, so that no table
  // or map layer is ever written with one.
  for (std::size_t p = 0; p < source.places.size(); ++p) {
    const LonLat& at = source.places[p];
    if (std::isfinite(at.lon) && std::isfinite(at.lat) && std::fabs(at.lon) <= 180.0 &&
        std::fabs(at.lat) <= 90.0)
      continue;
    const std::string where =
        "(longitude " + NumberG(at.lon, 7) + ", latitude " + NumberG(at.lat, 7) + ")";
    const std::string place = p < source.place_ids.size()
                                  ? "node " + std::to_string(source.place_ids[p]) + " " + where
                                  : std::string("the point ") + where;
    throw ImportError(place + " lies outside longitude -180 to 180 and latitude -90 to 90");
  }
  RoadRecords out;
  const std::vector<Piece> pieces = SplitAtJunctions(source);
  out.pieces = pieces.size();

  std::vector<Directed> directed;
  for (std::uint32_t i = 0; i < pieces.size(); ++i) {
    const WayProfile& profile = source.ways[pieces[i].way].profile;
    const std::int64_t first = static_cast<std::int64_t>(directed.size());
    const bool both = profile.forward && profile.backward;
    if (profile.forward) directed.push_back({i, false, both ? first + 1 : -1});
    if (profile.backward) directed.push_back({i, true, both ? first : -1});
  }
  out.piece_records = directed.size();
  const auto start = [&](const Directed& d) {
    return d.reversed ? pieces[d.piece].to : pieces[d.piece].from;
  };
  const auto end = [&](const Directed& d) {
    return d.reversed ? pieces[d.piece].from : pieces[d.piece].to;
  };

  // The records leaving each place, in record order.
  std::vector<std::uint32_t> leaving_at(source.places.size() + 1, 0);
  for (const Directed& d : directed) ++leaving_at[start(d) + 1];
  for (std::size_t p = 1; p < leaving_at.size(); ++p) leaving_at[p] += leaving_at[p - 1];
  std::vector<std::uint32_t> leaving(directed.size());
  {
    std::vector<std::uint32_t> next(leaving_at.begin(), leaving_at.end() - 1);
    for (std::uint32_t i = 0; i < directed.size(); ++i) leaving[next[start(directed[i])]++] = i;
  }

  // A junction where too many pieces meet would give every record arriving there a chain of
  // records as long as their number: refused before anything grows.
  for (const Directed& d : directed) {
    const std::uint32_t place = end(d);
    const std::size_t leaving_here = leaving_at[place + 1] - leaving_at[place];
    if (leaving_here <= kMaxJunctionPieces) continue;
    const LonLat& at = source.places[place];
    const std::string where =
        "(longitude " + NumberFixed(at.lon, 7) + ", latitude " + NumberFixed(at.lat, 7) + ")";
    const std::string node = source.place_ids.empty()
                                 ? std::string("the point ") + where
                                 : "node " + std::to_string(source.place_ids[place]) + " " + where;
    throw ImportError(node + " joins " + std::to_string(leaving_here) +
                      " pieces of ways; at most " + std::to_string(kMaxJunctionPieces) +
                      " may meet at a junction");
  }

  // Where each record may go on, and the slot each record takes.
  std::vector<std::uint32_t> onward_at(directed.size() + 1, 0);
  std::vector<std::uint32_t> onward;
  std::vector<std::int64_t> slot(directed.size());
  std::int64_t slots = 0;
  for (std::uint32_t i = 0; i < directed.size(); ++i) {
    const Directed& d = directed[i];
    const std::uint32_t place = end(d);
    const std::size_t first = onward.size();
    for (std::uint32_t k = leaving_at[place]; k < leaving_at[place + 1]; ++k)
      if (static_cast<std::int64_t>(leaving[k]) != d.twin) onward.push_back(leaving[k]);
    if (onward.size() == first && d.twin >= 0) onward.push_back(static_cast<std::uint32_t>(d.twin));
    const std::uint32_t way = pieces[d.piece].way;
    std::stable_partition(onward.begin() + static_cast<std::ptrdiff_t>(first), onward.end(),
                          [&](std::uint32_t o) { return pieces[directed[o].piece].way == way; });
    onward_at[i + 1] = static_cast<std::uint32_t>(onward.size());
    const std::size_t ways_on = onward.size() - first;
    slot[i] = slots;
    slots += 1 + static_cast<std::int64_t>(ways_on > 2 ? ways_on - 2 : 0);
  }
  out.chain_records = static_cast<std::size_t>(slots) - directed.size();

  const auto metres = [&](std::uint32_t o) { return pieces[directed[o].piece].metres; };
  const auto minutes = [&](std::uint32_t o) {
    const Directed& d = directed[o];
    return PieceMinutes(pieces[d.piece].metres, source.ways[pieces[d.piece].way].profile.speed_kmh);
  };

  out.records.resize(static_cast<std::size_t>(slots) + 1);
  for (std::uint32_t i = 0; i < directed.size(); ++i) {
    const Directed& d = directed[i];
    const LonLat& at = source.places[end(d)];
    const std::string& name = source.ways[pieces[d.piece].way].profile.name;
    const std::uint32_t* on = onward.data() + onward_at[i];
    const std::size_t count = onward_at[i + 1] - onward_at[i];
    // Record j of this piece's run: the piece itself (j = 0), then its chain records.
    const std::size_t run = 1 + (count > 2 ? count - 2 : 0);
    for (std::size_t j = 0; j < run; ++j) {
      const std::int64_t s = slot[i] + static_cast<std::int64_t>(j);
      ImportRecord& r = out.records[static_cast<std::size_t>(s) + 1];
      r.number = s + 1;
      r.temp = s;
      r.roadname = name;
      r.x = at.lon;
      r.y = at.lat;
      if (j == 0) {
        r.piece_metres = pieces[d.piece].metres;
        r.way = pieces[d.piece].way;
      }
      // This record leads to way on j and to either way on j + 1 or the next chain record.
      if (j < count) {
        r.road = slot[on[j]] + 1;
        r.road_numeral = metres(on[j]);
        r.road_speed = minutes(on[j]);
      }
      if (j + 1 < count) {
        if (j + 1 < run) {
          r.an_road = s + 2;
          r.an_road_numeral = kChainLength;
          r.an_road_speed = kChainMinutes;
        } else {
          r.an_road = slot[on[j + 1]] + 1;
          r.an_road_numeral = metres(on[j + 1]);
          r.an_road_speed = minutes(on[j + 1]);
        }
      }
    }
  }
  out.ways.reserve(source.ways.size());
  for (const SourceWay& way : source.ways)
    out.ways.push_back({way.profile.highway, way.profile.speed_kmh,
                        !(way.profile.forward && way.profile.backward)});
  if (out.records.size() > 1) {
    out.records[0] = out.records[1];
    out.records[0].number = 0;
  }

  // The lines. The entry record is no piece of its own (it copies the first record so that
  // start searches can enter the network there) and has none.
  std::vector<std::int64_t> piece_of_slot(static_cast<std::size_t>(slots), -1);
  for (std::uint32_t i = 0; i < directed.size(); ++i) piece_of_slot[slot[i]] = i;
  out.line_offsets.reserve(out.records.size() + 1);
  out.line_offsets.push_back(0);
  const auto add_line = [&](std::int64_t d) {
    if (d >= 0) {
      const Directed& dir = directed[static_cast<std::size_t>(d)];
      const Piece& piece = pieces[dir.piece];
      const std::vector<std::uint32_t>& places = source.ways[piece.way].places;
      for (std::uint32_t k = piece.first; k <= piece.last; ++k)
        out.line_points.push_back(
            source.places[places[dir.reversed ? piece.last - (k - piece.first) : k]]);
    }
    out.line_offsets.push_back(static_cast<std::uint32_t>(out.line_points.size()));
  };
  if (!out.records.empty()) add_line(-1);
  for (std::int64_t s = 0; s < slots; ++s) add_line(piece_of_slot[static_cast<std::size_t>(s)]);
  return out;
}
