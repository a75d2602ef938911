#include "import/road_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <osmium/geom/coordinates.hpp>
#include <osmium/geom/haversine.hpp>
#include <unordered_map>

#include "codec/numbers.h"
#include "import/import_error.h"

namespace {

// `from` and `to` index the source's places, while `first` and `last` are positions in the way's
// own list.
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

// Pieces end at junctions and at barrier places, in the order of the ways and, within a
// way, of its places.
std::vector<Piece> SplitAtJunctions(const RoadSource& source) {
  std::vector<std::uint8_t> uses(source.places.size(), 0);
  for (const SourceWay& way : source.ways)
    for (std::uint32_t p : way.places)
      if (uses[p] < 2) ++uses[p];
  for (std::uint32_t p : source.barriers) uses[p] = 2;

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

// A sequence of records a restriction names, and the records it forbids (no_*) or allows
// alone (only_*) after it.
struct Pattern {
  std::vector<std::uint32_t> sequence;
  std::vector<std::uint32_t> targets;
  bool only = false;
};

// The records a car drives along the via ways of one restriction, at most: real ones run
// along one to three short ways.
constexpr std::size_t kMaxViaRecords = 32;

// The directed records at each place, for turning restrictions into sequences of records:
// every lookup takes the records of one place (at most kMaxJunctionPieces of them each way)
// or walks at most kMaxViaRecords along one way, so a restriction costs the same however long
// its ways.
class RecordFinder {
 public:
  RecordFinder(const RoadSource& source, const std::vector<Piece>& pieces,
               const std::vector<Directed>& directed)
      : source_(source),
        pieces_(pieces),
        directed_(directed),
        first_piece_(source.ways.size() + 1, 0),
        of_piece_(pieces.size(), {-1, -1}),
        at_(source.places.size() + 1, 0) {
    for (const Piece& p : pieces) ++first_piece_[p.way + 1];
    for (std::size_t w = 1; w < first_piece_.size(); ++w) first_piece_[w] += first_piece_[w - 1];
    for (std::uint32_t i = 0; i < directed.size(); ++i)
      of_piece_[directed[i].piece][directed[i].reversed ? 1 : 0] = i;
    for (std::uint32_t i = 0; i < directed.size(); ++i) {
      ++at_[Start(i) + 1];
      if (End(i) != Start(i)) ++at_[End(i) + 1];
    }
    for (std::size_t p = 1; p < at_.size(); ++p) at_[p] += at_[p - 1];
    records_at_.resize(at_.back());
    std::vector<std::uint32_t> next(at_.begin(), at_.end() - 1);
    for (std::uint32_t i = 0; i < directed.size(); ++i) {
      records_at_[next[Start(i)]++] = i;
      if (End(i) != Start(i)) records_at_[next[End(i)]++] = i;
    }
  }

  std::uint32_t Start(std::uint32_t d) const {
    const Directed& r = directed_[d];
    return r.reversed ? pieces_[r.piece].to : pieces_[r.piece].from;
  }
  std::uint32_t End(std::uint32_t d) const {
    const Directed& r = directed_[d];
    return r.reversed ? pieces_[r.piece].from : pieces_[r.piece].to;
  }
  std::uint32_t Way(std::uint32_t d) const { return pieces_[directed_[d].piece].way; }

  // The records of way `w` that end at (`arriving`) or start from place `place`.
  std::vector<std::uint32_t> At(std::uint32_t w, std::uint32_t place, bool arriving) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t k = at_[place]; k < at_[place + 1]; ++k) {
      const std::uint32_t d = records_at_[k];
      if (Way(d) == w && (arriving ? End(d) : Start(d)) == place) out.push_back(d);
    }
    return out;
  }

  // A place where ways `a` and `b` meet, an end of b first, then one of a; -1: none. Ways
  // that cross without either ending there do not meet for a restriction.
  std::int64_t Meet(std::uint32_t a, std::uint32_t b) const {
    const std::vector<std::uint32_t>& pa = source_.ways[a].places;
    const std::vector<std::uint32_t>& pb = source_.ways[b].places;
    for (const std::uint32_t p : {pb.front(), pb.back(), pa.front(), pa.back()})
      if (On(a, p) && On(b, p)) return p;
    return -1;
  }

  enum class Drive { Reached, NotReached, TooLong };

  // Appends the records of way `w` a car drives from place `from` to place `to`, at most
  // `room` of them. NotReached: `to` is not reached along the way in a direction a car may
  // take (or is `from`); TooLong: not within `room` records.
  Drive Ride(std::uint32_t w, std::uint32_t from, std::uint32_t to, std::size_t room,
             std::vector<std::uint32_t>& out) const {
    if (from == to) return Drive::NotReached;
    bool cut_short = false;
    for (std::uint32_t d : At(w, from, false)) {
      std::vector<std::uint32_t> run;
      for (;;) {
        if (run.size() == room) {
          cut_short = true;
          break;
        }
        run.push_back(d);
        if (End(d) == to) {
          out.insert(out.end(), run.begin(), run.end());
          return Drive::Reached;
        }
        // The next piece of the way, in the same direction.
        const Directed& r = directed_[d];
        const std::int64_t next = r.reversed ? static_cast<std::int64_t>(r.piece) - 1
                                             : static_cast<std::int64_t>(r.piece) + 1;
        if (next < first_piece_[w] || next >= first_piece_[w + 1]) break;
        const std::int64_t on = of_piece_[static_cast<std::size_t>(next)][r.reversed ? 1 : 0];
        if (on < 0 || Start(static_cast<std::uint32_t>(on)) != End(d)) break;
        d = static_cast<std::uint32_t>(on);
      }
    }
    return cut_short ? Drive::TooLong : Drive::NotReached;
  }

 private:
  // Whether a piece of way `w` starts or ends at `place`.
  bool On(std::uint32_t w, std::uint32_t place) const {
    for (std::uint32_t k = at_[place]; k < at_[place + 1]; ++k)
      if (Way(records_at_[k]) == w) return true;
    return false;
  }

  const RoadSource& source_;
  const std::vector<Piece>& pieces_;
  const std::vector<Directed>& directed_;
  std::vector<std::int64_t> first_piece_;              // pieces of way w: [w], [w + 1]
  std::vector<std::array<std::int64_t, 2>> of_piece_;  // its records along, against
  std::vector<std::uint32_t> at_, records_at_;         // the records starting or ending at p
};

// The sequences of records restriction `r` names, with the applied rows; none when its
// members do not meet as a car drives them, or their via ways run longer than
// kMaxViaRecords (`too_long`).
std::vector<Pattern> PatternsOf(const SourceRestriction& r, const RecordFinder& find,
                                const std::vector<Directed>& directed, const RoadSource& source,
                                std::vector<AppliedRestriction>& applied, bool& too_long) {
  std::vector<Pattern> out;
  // Each via way takes a record at least.
  if (r.via_ways.size() > kMaxViaRecords) {
    too_long = true;
    return out;
  }
  const std::size_t applied_before = applied.size();
  for (const std::uint32_t from : r.from) {
    for (const std::uint32_t to : r.to) {
      std::vector<std::uint32_t> via;  // the records driven along the via ways
      std::int64_t enter = r.via_place, leave = r.via_place;
      if (r.via_place < 0) {
        enter = find.Meet(from, r.via_ways.front());
        std::int64_t at = enter;
        bool rides = at >= 0;
        for (std::size_t i = 0; rides && i < r.via_ways.size(); ++i) {
          const std::int64_t next = i + 1 < r.via_ways.size()
                                        ? find.Meet(r.via_ways[i], r.via_ways[i + 1])
                                        : find.Meet(r.via_ways[i], to);
          const RecordFinder::Drive drive =
              next < 0
                  ? RecordFinder::Drive::NotReached
                  : find.Ride(r.via_ways[i], static_cast<std::uint32_t>(at),
                              static_cast<std::uint32_t>(next), kMaxViaRecords - via.size(), via);
          rides = drive == RecordFinder::Drive::Reached;
          too_long = too_long || drive == RecordFinder::Drive::TooLong;
          at = next;
        }
        if (!rides) continue;
        leave = at;
      }
      const std::vector<std::uint32_t> arriving =
          find.At(from, static_cast<std::uint32_t>(enter), true);
      const std::vector<std::uint32_t> leaving =
          find.At(to, static_cast<std::uint32_t>(leave), false);
      bool made = false;
      for (const std::uint32_t f : arriving) {
        Pattern p;
        p.only = r.only;
        p.sequence.push_back(f);
        p.sequence.insert(p.sequence.end(), via.begin(), via.end());
        if (from == to && r.via_place >= 0) {
          // Back onto the same way at the via place: the turn is the U-turn.
          if (directed[f].twin >= 0)
            p.targets.push_back(static_cast<std::uint32_t>(directed[f].twin));
        } else {
          p.targets = leaving;
        }
        if (p.targets.empty()) continue;
        out.push_back(std::move(p));
        made = true;
      }
      if (!made) continue;
      AppliedRestriction row;
      row.relation = r.relation;
      row.kind = r.kind;
      row.from_way = source.ways[from].id;
      row.to_way = source.ways[to].id;
      if (r.via_place >= 0 && static_cast<std::size_t>(r.via_place) < source.place_ids.size())
        row.via_node = source.place_ids[static_cast<std::size_t>(r.via_place)];
      for (const std::uint32_t w : r.via_ways) row.via_ways.push_back(source.ways[w].id);
      applied.push_back(std::move(row));
    }
  }
  if (too_long) {
    out.clear();
    applied.resize(applied_before);
  }
  return out;
}

// The records' links as states of an automaton over the sequences of records the
// restrictions name (Aho-Corasick): state k < records is record k driven with no sequence
// under way; every further state is a copy of a record, driven after a proper start of a
// sequence. A state's links go where its record's go, less what a sequence ending there
// (or at the longest of its ends that is a state) forbids, each to the state that the drive
// so far, one record longer, matches.
class TurnAutomaton {
 public:
  TurnAutomaton(std::uint32_t records, std::vector<Pattern> patterns)
      : records_(records), patterns_(std::move(patterns)) {
    has_child_.assign(records, false);
    std::vector<std::uint32_t> end(patterns_.size());
    for (std::size_t k = 0; k < patterns_.size(); ++k) {
      std::uint32_t s = patterns_[k].sequence.front();
      for (std::size_t j = 1; j < patterns_[k].sequence.size(); ++j) {
        const std::uint32_t q = patterns_[k].sequence[j];
        const auto [it, added] = child_.try_emplace(Key(s, q), States());
        if (added) {
          copies_.push_back({q, s, kNone});
          has_child_.push_back(false);
          has_child_[s] = true;
        }
        s = it->second;
      }
      end[k] = s;
    }
    // Longest proper ends, shallower states first: a state's end is shallower than it.
    std::vector<std::uint32_t> depth(States(), 1), order;
    for (std::uint32_t c = records; c < States(); ++c) {
      depth[c] = depth[Copy(c).parent] + 1;
      order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return depth[a] < depth[b]; });
    for (const std::uint32_t c : order) {
      const std::uint32_t p = Copy(c).parent;
      Copy(c).fail = p < records_ ? Copy(c).record : Go(Copy(p).fail, Copy(c).record);
    }
    // The turns each state's own sequences decide, merged: many relations on one turn cost
    // as much as one.
    for (std::size_t k = 0; k < patterns_.size(); ++k) {
      Pattern& p = patterns_[k];
      std::sort(p.targets.begin(), p.targets.end());
      Turns& t = turns_[end[k]];
      if (!p.only) {
        t.forbidden.insert(t.forbidden.end(), p.targets.begin(), p.targets.end());
        std::sort(t.forbidden.begin(), t.forbidden.end());
        t.forbidden.erase(std::unique(t.forbidden.begin(), t.forbidden.end()), t.forbidden.end());
      } else {
        Restrict(t, p.targets);
      }
    }
    patterns_ = {};
    has_output_.assign(States(), false);
    for (std::uint32_t s = 0; s < States() && !turns_.empty(); ++s)
      for (std::uint32_t t = s;; t = Copy(t).fail) {
        if (turns_.count(t)) {
          has_output_[s] = true;
          break;
        }
        if (t < records_) break;
      }
  }

  // Whether no restriction changes a link.
  bool Plain() const { return copies_.empty() && turns_.empty(); }
  std::uint32_t States() const { return records_ + static_cast<std::uint32_t>(copies_.size()); }
  std::uint32_t Record(std::uint32_t s) const { return s < records_ ? s : Copy(s).record; }

  // The links of state `s`, given `base`, the links of its record without restrictions, and
  // `twin`, its record's piece the other way (-1: none).
  void Links(std::uint32_t s, const std::uint32_t* base, std::size_t count, std::int64_t twin,
             std::vector<std::uint32_t>& out) const {
    if (!has_output_[s] && !has_child_[s] && s < records_) {
      out.insert(out.end(), base, base + count);
      return;
    }
    // Every sequence that the drive so far ends with: the forbidden turns of each, and only
    // the turns that each only_* sequence allows.
    Turns all;
    if (has_output_[s]) {
      for (std::uint32_t t = s;; t = Copy(t).fail) {
        const auto it = turns_.find(t);
        if (it != turns_.end()) {
          const Turns& own = it->second;
          all.forbidden.insert(all.forbidden.end(), own.forbidden.begin(), own.forbidden.end());
          if (own.only) Restrict(all, own.allowed);
        }
        if (t < records_) break;
      }
    }
    const std::vector<std::uint32_t>& forbidden = all.forbidden;
    const std::vector<std::uint32_t>& allowed = all.allowed;
    const bool only = all.only;
    const auto holds = [](const std::vector<std::uint32_t>& v, std::uint32_t x) {
      return std::find(v.begin(), v.end(), x) != v.end();
    };
    const auto first = static_cast<std::ptrdiff_t>(out.size());
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t q = base[i];
      if (holds(forbidden, q) || (only && !holds(allowed, q))) continue;
      out.push_back(Go(s, q));
    }
    // The U-turn, which the records leave out where anything else leads on, is written where
    // an only_* sequence names it; nothing else is added (no turn across a barrier).
    for (const std::uint32_t t : allowed)
      if (static_cast<std::int64_t>(t) == twin && !holds(forbidden, t) &&
          std::find(base, base + count, t) == base + count &&
          std::find(out.begin() + first, out.end(), Go(s, t)) == out.end())
        out.push_back(Go(s, t));
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // The turns a state's sequences decide: those forbidden, and, where an only_* sequence
  // ends, the only ones allowed (those all of them allow).
  struct Turns {
    std::vector<std::uint32_t> forbidden;
    std::vector<std::uint32_t> allowed;  // sorted
    bool only = false;
  };
  static void Restrict(Turns& t, const std::vector<std::uint32_t>& sorted) {
    if (!t.only) {
      t.allowed = sorted;
      t.only = true;
      return;
    }
    std::vector<std::uint32_t> both;
    std::set_intersection(t.allowed.begin(), t.allowed.end(), sorted.begin(), sorted.end(),
                          std::back_inserter(both));
    t.allowed = std::move(both);
  }
  static std::uint64_t Key(std::uint32_t s, std::uint32_t q) {
    return (static_cast<std::uint64_t>(s) << 32) | q;
  }
  // The state after driving on from state `s` into record `q`.
  std::uint32_t Go(std::uint32_t s, std::uint32_t q) const {
    for (;;) {
      if (has_child_[s]) {
        const auto it = child_.find(Key(s, q));
        if (it != child_.end()) return it->second;
      }
      if (s < records_) return q;
      s = Copy(s).fail;
    }
  }

  std::uint32_t records_;
  std::vector<Pattern> patterns_;
  // A state past the records: the record it copies, the state it follows, and the state of
  // its longest proper end.
  struct CopyState {
    std::uint32_t record, parent, fail;
  };
  CopyState& Copy(std::uint32_t s) { return copies_[s - records_]; }
  const CopyState& Copy(std::uint32_t s) const { return copies_[s - records_]; }
  std::vector<CopyState> copies_;
  std::vector<bool> has_child_, has_output_;
  std::unordered_map<std::uint64_t, std::uint32_t> child_;
  std::unordered_map<std::uint32_t, Turns> turns_;
};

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

  // Where each record may go on without restrictions. No link crosses a barrier: a record
  // arriving there leads back along its piece alone, as at a dead end.
  std::vector<bool> barrier(source.places.size(), false);
  for (const std::uint32_t p : source.barriers) barrier[p] = true;
  std::vector<std::uint32_t> onward_at(directed.size() + 1, 0);
  std::vector<std::uint32_t> onward;
  for (std::uint32_t i = 0; i < directed.size(); ++i) {
    const Directed& d = directed[i];
    const std::uint32_t place = end(d);
    const std::size_t first = onward.size();
    if (!barrier[place])
      for (std::uint32_t k = leaving_at[place]; k < leaving_at[place + 1]; ++k)
        if (static_cast<std::int64_t>(leaving[k]) != d.twin) onward.push_back(leaving[k]);
    if (onward.size() == first && d.twin >= 0) onward.push_back(static_cast<std::uint32_t>(d.twin));
    const std::uint32_t way = pieces[d.piece].way;
    std::stable_partition(onward.begin() + static_cast<std::ptrdiff_t>(first), onward.end(),
                          [&](std::uint32_t o) { return pieces[directed[o].piece].way == way; });
    onward_at[i + 1] = static_cast<std::uint32_t>(onward.size());
  }
  if (!source.barriers.empty()) {
    std::vector<std::uint8_t> ends(source.places.size(), 0);
    for (const Piece& p : pieces)
      for (const std::uint32_t at : {p.from, p.to})
        if (barrier[at] && ends[at] < 2) ++ends[at];
    for (const std::uint32_t p : source.barriers) out.barriers_cut += ends[p] >= 2 ? 1 : 0;
  }

  // The restrictions, as sequences of records.
  std::vector<Pattern> patterns;
  if (!source.restrictions.empty()) {
    const RecordFinder find(source, pieces, directed);
    // The copies stay within one per piece record, whatever the input's relations.
    std::size_t copies = 0;
    for (const SourceRestriction& r : source.restrictions) {
      bool too_long = false;
      const std::size_t applied_before = out.applied.size();
      std::vector<Pattern> made = PatternsOf(r, find, directed, source, out.applied, too_long);
      std::size_t more = 0;
      for (const Pattern& p : made) more += p.sequence.size() - 1;
      if (copies + more > directed.size()) {
        too_long = true;
        made.clear();
        out.applied.resize(applied_before);
      }
      if (made.empty()) {
        out
            .unused_restrictions[static_cast<std::size_t>(
                too_long ? RestrictionProblem::TooLong : RestrictionProblem::DoesNotMeet)]
            .Add(r.relation);
        continue;
      }
      copies += more;
      ++out.restrictions_applied;
      for (Pattern& p : made) patterns.push_back(std::move(p));
    }
  }
  const TurnAutomaton states(static_cast<std::uint32_t>(directed.size()), std::move(patterns));
  const std::uint32_t state_count = states.States();
  out.restriction_records = state_count - directed.size();

  // Each state's links (to states), and the slot each state takes.
  // Without restrictions, the states are the records and their links the records' own.
  std::vector<std::uint32_t> links_at, links;
  if (states.Plain()) {
    links_at = std::move(onward_at);
    links = std::move(onward);
  } else {
    links_at.assign(state_count + 1, 0);
    for (std::uint32_t s = 0; s < state_count; ++s) {
      const std::uint32_t i = states.Record(s);
      states.Links(s, onward.data() + onward_at[i], onward_at[i + 1] - onward_at[i],
                   directed[i].twin, links);
      links_at[s + 1] = static_cast<std::uint32_t>(links.size());
    }
  }
  std::vector<std::int64_t> slot(state_count);
  std::int64_t slots = 0;
  for (std::uint32_t s = 0; s < state_count; ++s) {
    const std::size_t ways_on = links_at[s + 1] - links_at[s];
    slot[s] = slots;
    slots += 1 + static_cast<std::int64_t>(ways_on > 2 ? ways_on - 2 : 0);
  }
  out.chain_records = static_cast<std::size_t>(slots) - state_count;

  const auto metres = [&](std::uint32_t t) {
    return pieces[directed[states.Record(t)].piece].metres;
  };
  const auto minutes = [&](std::uint32_t t) {
    const Directed& d = directed[states.Record(t)];
    return PieceMinutes(pieces[d.piece].metres, source.ways[pieces[d.piece].way].profile.speed_kmh);
  };

  out.records.resize(static_cast<std::size_t>(slots) + 1);
  for (std::uint32_t s = 0; s < state_count; ++s) {
    const Directed& d = directed[states.Record(s)];
    const LonLat& at = source.places[end(d)];
    const std::string& name = source.ways[pieces[d.piece].way].profile.name;
    const std::uint32_t* on = links.data() + links_at[s];
    const std::size_t count = links_at[s + 1] - links_at[s];
    // Record j of this state's run: the piece itself (j = 0), then its chain records.
    const std::size_t run = 1 + (count > 2 ? count - 2 : 0);
    for (std::size_t j = 0; j < run; ++j) {
      const std::int64_t k = slot[s] + static_cast<std::int64_t>(j);
      ImportRecord& r = out.records[static_cast<std::size_t>(k) + 1];
      r.number = k + 1;
      r.temp = k;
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
          r.an_road = k + 2;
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
  // A copy made for a restriction has its record's line, after the record's own in table
  // order, so that a pick on the map (which takes the first of equally near lines) lands on
  // the record itself.
  std::vector<std::int64_t> piece_of_slot(static_cast<std::size_t>(slots), -1);
  for (std::uint32_t s = 0; s < state_count; ++s) piece_of_slot[slot[s]] = states.Record(s);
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
