#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>
#include <protozero/pbf_reader.hpp>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "codec/numbers.h"
#include "import/readers.h"
#include "import/turn_restrictions.h"
#include "import/way_tags.h"

namespace {

// The nodes' locations by id, which notices a node id given again with other coordinates:
// the last one given is used, and each such repeat is counted. A file sorted by id (as
// extracts are) holds a node's copies side by side, so they are seen as they are set; in any
// other order they meet when the entries are sorted for the ways.
class LocationIndex
    : public osmium::index::map::Map<osmium::unsigned_object_id_type, osmium::Location> {
 public:
  explicit LocationIndex(std::size_t& conflicts) : conflicts_(conflicts) {}

  void set(const osmium::unsigned_object_id_type id, const osmium::Location value) final {
    if (!entries_.empty() && entries_.back().first == id) {
      if (!(entries_.back().second == value)) ++conflicts_;
      entries_.back().second = value;
      return;
    }
    if (!entries_.empty() && id < entries_.back().first) sorted_ = false;
    entries_.emplace_back(id, value);
  }

  osmium::Location get(const osmium::unsigned_object_id_type id) const final {
    const osmium::Location at = get_noexcept(id);
    if (!at.is_defined()) throw osmium::not_found{id};
    return at;
  }

  osmium::Location get_noexcept(const osmium::unsigned_object_id_type id) const noexcept final {
    // The ways' handler sorts before it looks up; this is for a caller that does not.
    if (!sorted_) const_cast<LocationIndex*>(this)->sort();
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const Entry& e, auto key) { return e.first < key; });
    return it != entries_.end() && it->first == id ? it->second : osmium::Location{};
  }

  std::size_t size() const final { return entries_.size(); }
  std::size_t used_memory() const final { return entries_.capacity() * sizeof(Entry); }
  void clear() final {
    entries_.clear();
    sorted_ = true;
  }

  void sort() final {
    if (sorted_) return;
    // Stable: a node's copies stay in the file's order, so the last given wins.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (kept > 0 && entries_[kept - 1].first == entries_[i].first) {
        if (!(entries_[kept - 1].second == entries_[i].second)) ++conflicts_;
        entries_[kept - 1].second = entries_[i].second;
      } else {
        entries_[kept++] = entries_[i];
      }
    }
    entries_.resize(kept);
    sorted_ = true;
  }

 private:
  using Entry = std::pair<osmium::unsigned_object_id_type, osmium::Location>;
  std::vector<Entry> entries_;
  bool sorted_ = true;
  std::size_t& conflicts_;
};

// Nodes with negative ids (made in an editor, not yet uploaded) are kept in a second index:
// they are as much part of a way as any other.
using LocationHandler = osmium::handler::NodeLocationsForWays<LocationIndex, LocationIndex>;

// ---- a look at a PBF file's blocks before libosmium unpacks them --------------------------

// What a PBF block may declare. A BlobHeader is at most 64 KiB and a Blob at most 32 MiB by
// the format; OpenStreetMap writers keep a block's unpacked data below 16 MiB (the format's
// advice), real blocks below a few MiB. A declared size past that cannot be real data: a file
// of zero-filled 32 MiB blocks packs each into 32 KiB and would cost libosmium seconds a block.
constexpr std::uint32_t kMaxBlobHeaderBytes = 64 * 1024;
constexpr std::uint64_t kMaxBlobBytes = 32 * 1024 * 1024;
constexpr std::uint64_t kMaxUnpackedBytes = 16 * 1024 * 1024;
// How much of each block is looked at: its fields' heads and the start of its data.
constexpr std::size_t kBlockPrefix = 4096;

// The bytes of a PBF file, from its file or from memory.
class PbfBytes {
 public:
  explicit PbfBytes(const osmium::io::File& file) {
    if (file.buffer()) {
      memory_ = std::string_view(file.buffer(), file.buffer_size());
    } else {
      in_.open(file.filename(), std::ios::binary);
    }
  }
  // Up to `n` bytes at `offset`; fewer at the end of the file.
  std::string Read(std::uint64_t offset, std::size_t n) {
    if (!in_.is_open()) {
      if (offset >= memory_.size()) return {};
      return std::string(memory_.substr(static_cast<std::size_t>(offset), n));
    }
    std::string out(n, '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
    return out;
  }

 private:
  std::string_view memory_;
  std::ifstream in_;
};

// A protobuf varint at `at` in `s`; false when it runs past the end or past 64 bits.
bool Varint(std::string_view s, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && at < s.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(s[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return true;
  }
  return false;
}

// Whether `data` starts as a protobuf message does: a field number of 1 or more with a wire
// type that exists. Zero-filled data does not.
bool StartsLikeMessage(std::string_view data) {
  std::size_t at = 0;
  std::uint64_t key = 0;
  if (!Varint(data, at, key)) return data.size() < 10;  // too short to tell
  const std::uint64_t wire = key & 7;
  return (key >> 3) >= 1 && (wire == 0 || wire == 1 || wire == 2 || wire == 5);
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
    std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    out += byte;
  }
  return out;
}

// Walks the blocks of a PBF file, reading only each block's head, and throws ImportError at
// the first block whose declared size or unpacked start cannot be real OpenStreetMap data.
// What is broken in other ways (a cut file, an unreadable header) is left to libosmium, which
// says so when it gets there.
void CheckPbfBlocks(const osmium::io::File& file, const std::string& name) {
  PbfBytes bytes(file);
  std::uint64_t offset = 0;
  for (std::size_t block = 1;; ++block) {
    const std::string length = bytes.Read(offset, 4);
    if (length.size() < 4) return;
    std::uint32_t header_bytes = 0;
    for (unsigned char c : length) header_bytes = (header_bytes << 8) | c;
    if (header_bytes == 0 || header_bytes > kMaxBlobHeaderBytes) return;
    const std::string header = bytes.Read(offset + 4, header_bytes);
    if (header.size() < header_bytes) return;
    std::uint64_t packed_bytes = 0;
    bool has_size = false;
    std::string type;
    try {
      protozero::pbf_reader fields(header);
      while (fields.next()) {
        if (fields.tag() == 3 && fields.wire_type() == protozero::pbf_wire_type::varint) {
          packed_bytes = fields.get_uint64();
          has_size = true;
        } else if (fields.tag() == 1 &&
                   fields.wire_type() == protozero::pbf_wire_type::length_delimited) {
          type = fields.get_string();
        } else {
          fields.skip();
        }
      }
    } catch (const protozero::exception&) {
      return;
    }
    const std::string where =
        "block " + std::to_string(block) + " (at byte " + std::to_string(offset) + ")";
    // libosmium takes any prefix of the type it expects, and no type at all, for it.
    const char* expected = block == 1 ? "OSMHeader" : "OSMData";
    if (type != expected)
      throw ImportError("\"" + name + "\" cannot be OpenStreetMap PBF: its " + where +
                        (type.empty() ? std::string(" has no type")
                                      : " is of the type \"" + type.substr(0, 64) + "\"") +
                        ", not " + expected);
    if (!has_size || packed_bytes > kMaxBlobBytes) return;
    const std::uint64_t blob_at = offset + 4 + header_bytes;
    const std::string blob = bytes.Read(blob_at, std::min<std::uint64_t>(packed_bytes, kBlockPrefix));
    // The Blob's fields: raw (1), raw_size (2), zlib_data (3) and the other packings (4 to 7).
    std::size_t at = 0;
    std::uint64_t unpacked_bytes = 0;
    std::string_view data;
    bool zlib = false;
    while (at < blob.size()) {
      std::uint64_t key = 0, value = 0;
      if (!Varint(blob, at, key)) break;
      const std::uint64_t field = key >> 3, wire = key & 7;
      if (wire == 0) {
        if (!Varint(blob, at, value)) break;
        if (field == 2) unpacked_bytes = value;
      } else if (wire == 2) {
        if (!Varint(blob, at, value)) break;
        if (field == 1 || field == 3) {
          data = std::string_view(blob).substr(at);
          zlib = field == 3;
          if (field == 1) unpacked_bytes = value;
        }
        if (value > blob.size() - at) break;  // the rest lies past what was read
        at += static_cast<std::size_t>(value);
      } else {
        break;  // left to libosmium
      }
    }
    if (unpacked_bytes > kMaxUnpackedBytes)
      throw ImportError("\"" + name + "\" cannot be OpenStreetMap PBF: its " + where +
                        " declares " + std::to_string(unpacked_bytes) +
                        " bytes of data, more than the 16 MiB an OpenStreetMap PBF block holds");
    const std::string start = zlib ? InflatedStart(data, 16, MAX_WBITS) : std::string(data.substr(0, 16));
    if (!start.empty() && !StartsLikeMessage(start))
      throw ImportError("\"" + name + "\" cannot be OpenStreetMap PBF: its " + where +
                        " does not hold OpenStreetMap data (it starts with the bytes " +
                        Hex(start) + ")");
    offset = blob_at + packed_bytes;
  }
}

// A turn restriction's members by OpenStreetMap id, as the relation names them.
struct RestrictionMembers {
  std::int64_t relation = 0;
  RestrictionTags tags;
  std::vector<osmium::object_id_type> from, to, via_ways;
  std::vector<osmium::object_id_type> via_nodes;
};

// Keeps the drivable ways, their nodes becoming places shared by node id; the nodes that stop
// cars; and the turn restrictions, whose members are looked up once everything is read, so
// that the file's order of nodes, ways and relations does not matter.
class WayCollector : public osmium::handler::Handler {
 public:
  explicit WayCollector(RoadSource& source) : source_(source) {}

  void node(const osmium::Node& node) {
    const osmium::TagList& tags = node.tags();
    if (tags.empty()) return;
    const char* barrier = tags.get_value_by_key("barrier");
    if (barrier && BarrierStopsCars(barrier, [&tags](std::string_view key) {
          return tags.get_value_by_key(std::string(key).c_str());
        }))
      barrier_nodes_.insert(node.id());
  }

  void way(const osmium::Way& way) {
    ++source_.ways_seen;
    const osmium::TagList& tags = way.tags();
    auto profile = DrivableProfile(
        [&tags](std::string_view key) { return tags.get_value_by_key(std::string(key).c_str()); },
        &source_.notes);
    if (!profile) return;
    SourceWay out;
    out.profile = std::move(*profile);
    out.id = way.id();
    for (const osmium::NodeRef& ref : way.nodes()) {
      // A node the file does not hold has no place: the way goes on from the node before it.
      // One outside the map's range is refused, as GeoJSON's coordinates are.
      const osmium::Location at = ref.location();
      if (!at.is_defined()) continue;
      if (!at.valid()) {
        const std::string where =
            "(longitude " +
            NumberFixed(at.x() / static_cast<double>(osmium::detail::coordinate_precision), 7) +
            ", latitude " +
            NumberFixed(at.y() / static_cast<double>(osmium::detail::coordinate_precision), 7) +
            ")";
        throw ImportError("node " + std::to_string(ref.ref()) + " of way " +
                          std::to_string(way.id()) +
                          " lies outside longitude -180 to 180 and "
                          "latitude -90 to 90 " +
                          where);
      }
      const auto [it, added] =
          places_.try_emplace(ref.ref(), static_cast<std::uint32_t>(source_.places.size()));
      if (added) {
        source_.places.push_back({ref.location().lon(), ref.location().lat()});
        source_.place_ids.push_back(ref.ref());
      }
      if (out.places.empty() || out.places.back() != it->second) out.places.push_back(it->second);
    }
    if (out.places.size() >= 2)
      source_.ways.push_back(std::move(out));
    else
      ++source_.notes.ways_without_nodes;
  }

  void relation(const osmium::Relation& relation) {
    const osmium::TagList& tags = relation.tags();
    const char* type = tags.get_value_by_key("type");
    if (!type || std::string_view(type) != "restriction") return;
    bool other_vehicles = false;
    for (const osmium::Tag& t : tags) {
      const std::string_view key = t.key();
      // restriction:hgv, or restriction:conditional, whose conditions are not read.
      if (key.substr(0, 12) == "restriction:" && key != "restriction:motorcar")
        other_vehicles = true;
    }
    RestrictionMembers r;
    r.relation = relation.id();
    r.tags = ReadRestrictionTags(
        [&tags](std::string_view key) { return tags.get_value_by_key(std::string(key).c_str()); },
        other_vehicles);
    if (r.tags.use == RestrictionTags::Use::NotForCars) return;
    if (r.tags.use == RestrictionTags::Use::UnknownKind) {
      source_.notes.unused_restrictions[static_cast<std::size_t>(RestrictionProblem::UnknownKind)]
          .Add(relation.id());
      return;
    }
    bool bad = false;
    for (const osmium::RelationMember& m : relation.members()) {
      const std::string_view role = m.role();
      const bool way = m.type() == osmium::item_type::way;
      const bool node = m.type() == osmium::item_type::node;
      if (role == "from" || role == "to") {
        bad = bad || !way;
        (role == "from" ? r.from : r.to).push_back(m.ref());
      } else if (role == "via") {
        bad = bad || !(way || node);
        (way ? r.via_ways : r.via_nodes).push_back(m.ref());
      }
      // Other roles (location_hint) say nothing about the turn.
    }
    bad = bad || r.from.empty() || r.to.empty() || (r.from.size() > 1 && !r.tags.many_from) ||
          (r.to.size() > 1 && !r.tags.many_to) ||
          !((r.via_nodes.size() == 1 && r.via_ways.empty()) ||
            (r.via_nodes.empty() && !r.via_ways.empty()));
    if (bad) {
      source_.notes.unused_restrictions[static_cast<std::size_t>(RestrictionProblem::BadMembers)]
          .Add(relation.id());
      return;
    }
    restrictions_.push_back(std::move(r));
  }

  // Looks the barriers' and the restrictions' members up among the ways and places kept.
  void Finish() {
    for (const osmium::object_id_type id : barrier_nodes_) {
      const auto it = places_.find(id);
      if (it != places_.end()) source_.barriers.push_back(it->second);
    }
    std::sort(source_.barriers.begin(), source_.barriers.end());
    barrier_nodes_ = {};
    if (restrictions_.empty()) return;
    std::unordered_map<osmium::object_id_type, std::uint32_t> way_of;
    way_of.reserve(source_.ways.size());
    for (std::uint32_t w = 0; w < source_.ways.size(); ++w)
      way_of.try_emplace(source_.ways[w].id, w);
    for (RestrictionMembers& r : restrictions_) {
      SourceRestriction out;
      out.relation = r.relation;
      out.kind = std::move(r.tags.kind);
      out.only = r.tags.only;
      bool missing = false;
      const auto ways = [&](const std::vector<osmium::object_id_type>& ids,
                            std::vector<std::uint32_t>& into) {
        for (const osmium::object_id_type id : ids) {
          const auto it = way_of.find(id);
          if (it == way_of.end())
            missing = true;
          else
            into.push_back(it->second);
        }
      };
      ways(r.from, out.from);
      ways(r.to, out.to);
      ways(r.via_ways, out.via_ways);
      if (!r.via_nodes.empty()) {
        const auto it = places_.find(r.via_nodes.front());
        if (it == places_.end())
          missing = true;
        else
          out.via_place = it->second;
      }
      if (missing)
        source_.notes
            .unused_restrictions[static_cast<std::size_t>(RestrictionProblem::MissingMember)]
            .Add(r.relation);
      else
        source_.restrictions.push_back(std::move(out));
    }
    restrictions_ = {};
  }

 private:
  RoadSource& source_;
  std::unordered_map<osmium::object_id_type, std::uint32_t> places_;
  std::unordered_set<osmium::object_id_type> barrier_nodes_;
  std::vector<RestrictionMembers> restrictions_;
};

}  // namespace

RoadSource ReadOsm(const osmium::io::File& file, const std::string& name, Progress& progress) {
  RoadSource source;
  if (file.format() == osmium::io::file_format::pbf) CheckPbfBlocks(file, name);
  try {
    // One pass: a restriction names its members by id, and they are looked up after the
    // whole file is read (WayCollector::Finish), so the relations need no second reading.
    osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                        osmium::osm_entity_bits::relation);
    LocationIndex positive(source.notes.conflicting_nodes),
        negative(source.notes.conflicting_nodes);
    LocationHandler locations(positive, negative);
    locations.ignore_errors();
    WayCollector collector(source);
    const double size = static_cast<double>(std::max<std::size_t>(reader.file_size(), 1));
    while (osmium::memory::Buffer buffer = reader.read()) {
      osmium::apply(buffer, locations, collector);
      progress.Update(Progress::Stage::Reading, static_cast<double>(reader.offset()) / size);
    }
    reader.close();
    collector.Finish();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const ImportError& e) {
    throw ImportError("\"" + name + "\": " + e.what());
  } catch (const std::exception& e) {
    const char* format = file.format() == osmium::io::file_format::pbf   ? "PBF"
                         : file.format() == osmium::io::file_format::o5m ? "O5M"
                                                                         : "XML";
    throw ImportError("cannot read \"" + name + "\" as OpenStreetMap " + format + ": " + e.what());
  }
  return source;
}
