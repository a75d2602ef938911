// Fuzz target: feeds prepared network files to the reader. The bytes make a small road table
// and its lines; the table is loaded and prepared, and the prepared file is then changed at
// places the bytes choose. Without the checksums made to fit again, the reader must refuse
// the file or give exactly the network and lines of the table; with them made to fit (which
// reaches the checks behind the checksums), it must refuse the file or give a network every
// query can run on. Raw bytes are also fed to it as a whole file. A broken rule aborts.
// And a copy forged to match a database (its identity, its checksums made to fit), put in the
// cache folder in a way that another user could (a folder or copy others may write, a copy of
// another user's, a link, a FIFO), must be refused, never loaded nor waited on.

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "form/form_model.h"
#include "form/prepared_cache.h"
#include "map/piece_index.h"
#include "map/prepared_geometry.h"
#include "network/prepared_network.h"
#include "routes/cost_matrix.h"

namespace {

void Check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "prepared_fuzz: %s\n", rule);
  std::abort();
}

RoadTable Table(FuzzedDataProvider& in) {
  static const char* const kNames[] = {"", "A", "B", "中山路", "A B"};
  const double kTimes[] = {0.0, -0.0, 0.5, 1.0, -1.0, NAN, INFINITY};
  const int n = in.ConsumeIntegralInRange<int>(1, 24);
  RoadRows t;
  for (int r = 0; r < n; ++r) {
    RoadRow row;
    row.number = Cell::Int(in.ConsumeIntegralInRange<int>(-1, n + 1));
    row.roadname = Cell::Text(kNames[in.ConsumeIntegralInRange<int>(0, 4)]);
    row.road = Cell::Int(in.ConsumeIntegralInRange<int>(-1, n + 1));
    row.temp = Cell::Int(in.ConsumeBool() ? r - 1 : in.ConsumeIntegralInRange<int>(-2, n + 1));
    row.road_numeral = Cell::Int(in.ConsumeIntegralInRange<int>(-2, 5));
    row.an_road = Cell::Int(in.ConsumeIntegralInRange<int>(-1, n + 1));
    row.an_road_numeral = Cell::Int(in.ConsumeIntegralInRange<int>(-2, 5));
    row.road_speed = Cell::Real(kTimes[in.ConsumeIntegralInRange<int>(0, 6)]);
    row.an_road_speed = Cell::Real(kTimes[in.ConsumeIntegralInRange<int>(0, 6)]);
    t.rows.push_back(row);
  }
  return t;
}

GeometryRead Lines(FuzzedDataProvider& in, std::size_t records) {
  GeometryRead read;
  read.geometry.source = static_cast<GeometrySource>(in.ConsumeIntegralInRange<int>(0, 3));
  read.geometry.lon_lat = in.ConsumeBool();
  read.left_out = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  if (in.ConsumeBool()) return read;  // none
  for (std::size_t r = 0; r < records; ++r) {
    std::vector<MapPoint> line(in.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (MapPoint& p : line)
      p = {in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>()};
    read.geometry.AddLine(line);
  }
  return read;
}

template <typename T>
T At(const std::vector<unsigned char>& bytes, std::size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// Picks at the lines' points, beside them and at points the bytes give, with `index`; each
// answer must be `reference`'s where one is given.
void Pick(FuzzedDataProvider& in, const NetworkGeometry& geometry, const PieceIndex& index,
          const PieceIndex* reference) {
  std::vector<MapPoint> points;
  for (std::size_t i = 0; i < geometry.points.size() && i < 8; ++i)
    points.push_back(geometry.points[i]);
  if (!points.empty()) points.push_back({points.back().x + 0.5, points.back().y - 0.25});
  for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n)
    points.push_back({in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>()});
  for (const MapPoint& p : points) {
    const auto hit = index.Nearest(p);
    if (reference != nullptr) Check(hit == reference->Nearest(p), "a pick unlike the lines'");
    if (hit) {
      Check(hit->record < geometry.RecordCount(), "a pick of a record the lines do not have");
      const auto other = index.OtherWay(p, *hit);
      if (reference != nullptr)
        Check(other == reference->OtherWay(p, *hit), "another way unlike the lines'");
    }
    for (const PieceIndex::Hit& h : index.Within(index.ToPlane(p), 1.0))
      Check(h.record < geometry.RecordCount(), "a piece within reach the lines do not have");
  }
}

// Makes every checksum of the file fit its bytes again, where the file's table still lies
// within it.
void FitChecksums(std::vector<unsigned char>& bytes) {
  if (bytes.size() < 40) return;
  const uint32_t count = At<uint32_t>(bytes, 24);
  if (count > (bytes.size() - 40) / 32) return;
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 40 + std::size_t{i} * 32;
    const uint64_t offset = At<uint64_t>(bytes, entry + 8), size = At<uint64_t>(bytes, entry + 16);
    if (offset > bytes.size() || size > bytes.size() - offset) continue;
    const uint64_t sum = PreparedChecksum(bytes.data() + offset, size);
    std::memcpy(bytes.data() + entry + 24, &sum, sizeof sum);
  }
  std::vector<unsigned char> covered(bytes.begin(), bytes.begin() + 32);
  covered.insert(covered.end(), bytes.begin() + 40, bytes.begin() + 40 + std::size_t{count} * 32);
  const uint64_t sum = PreparedChecksum(covered.data(), covered.size());
  std::memcpy(bytes.data() + 32, &sum, sizeof sum);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameNetwork(const RoadNetwork& a, const RoadNetwork& b) {
  if (a.network_nodes.size() != b.network_nodes.size() || a.loaded_records != b.loaded_records ||
      a.lengths_all_positive != b.lengths_all_positive ||
      a.times_all_positive != b.times_all_positive)
    return false;
  for (std::size_t p = 0; p < a.network_nodes.size(); ++p) {
    const DList &x = *a.network_nodes[p], &y = *b.network_nodes[p];
    if (x.number != y.number || a.Name(x) != b.Name(y) ||
        x.position != y.position || x.road_target != y.road_target ||
        x.an_road_target != y.an_road_target || x.road_numeral != y.road_numeral ||
        x.an_road_numeral != y.an_road_numeral || !SameBits(x.road_speed, y.road_speed) ||
        !SameBits(x.an_road_speed, y.an_road_speed))
      return false;
  }
  return true;
}

// Every query the window can make, on the form `file` loaded: none may crash.
void AskEverything(FormModel& form) {
  for (const std::string& start : form.start_items.Strings()) {
    form.RestoreLoaded();
    form.PickStart(start);
    for (const std::string& destination : std::vector<std::string>(form.destination_items)) {
      form.EnterDestination(destination);
      for (const Requirement r :
           {Requirement::BestLength, Requirement::TracedRoute, Requirement::BestTime})
        form.ShowFor(r);
    }
  }
}

// A folder of the fuzzer's own with a file that passes for an SQLite database, for the
// copies in a cache folder; removed at exit.
struct CacheFixture {
  std::string root, database, folder;
  CacheFixture() {
    char name[] = "/tmp/prepared_fuzz-XXXXXX";
    Check(::mkdtemp(name) != nullptr, "no folder for the cache");
    root = name;
    database = root + "/roads.sqlite";
    folder = root + "/cache";
    unsigned char header[100] = "SQLite format 3";
    const int fd = ::open(database.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    Check(fd >= 0 && ::write(fd, header, sizeof header) == sizeof header, "no database");
    ::close(fd);
  }
  ~CacheFixture() { std::filesystem::remove_all(root); }
};

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Check(fd >= 0, "cannot write a copy");
  Check(bytes.empty() || ::write(fd, bytes.data(), bytes.size()) ==
                             static_cast<ssize_t>(bytes.size()),
        "cannot write a copy");
  ::fchmod(fd, mode);
  ::close(fd);
}

// A copy of a small network forged for the fixture's database, changed where the bytes say
// with its checksums made to fit, planted as the bytes choose; loaded from a folder others
// could have written it into, it must be refused. Left in the user's own folder as a regular
// file of theirs, unchanged, it loads: the forgery alone is not what refuses it.
void PlantForgedCopy(FuzzedDataProvider& in) {
  static CacheFixture fixture;
  const std::string table = "1";
  const auto identity = SourceIdentity(fixture.database, table);
  Check(identity.has_value(), "the database has no identity");
  FormModel source;
  source.Load(ReadResult{Table(in), std::nullopt}, std::nullopt);
  if (!source.alerts.empty()) return;
  PreparedWriter writer;
  writer.Add(PreparedSection::Identity, identity->data(), identity->size());
  AddPreparedUnits(writer, std::nullopt);
  AddPreparedNetwork(writer, source.network());
  AddPreparedGeometry(writer, Lines(in, source.network().network_nodes.size()));
  std::vector<unsigned char> bytes = writer.Bytes();
  const int changes = in.ConsumeIntegralInRange<int>(0, 3);
  for (int c = 0; c < changes; ++c)
    bytes[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] ^=
        in.ConsumeIntegralInRange<unsigned char>(1, 255);
  FitChecksums(bytes);

  std::filesystem::remove_all(fixture.folder);
  Check(::mkdir(fixture.folder.c_str(), 0700) == 0, "cannot make the cache folder");
  const std::string copy = PreparedPath(fixture.folder, fixture.database, table);
  const mode_t kOthers[] = {S_IWGRP, S_IWOTH, S_IWGRP | S_IWOTH};
  const mode_t others = kOthers[in.ConsumeIntegralInRange<int>(0, 2)];
  const int plant = in.ConsumeIntegralInRange<int>(0, 5);
  switch (plant) {
    case 0:  // the folder others may write in
      WriteFile(copy, bytes, 0600);
      ::chmod(fixture.folder.c_str(), 0700 | others);
      break;
    case 1:  // the copy others may write
      WriteFile(copy, bytes, 0600 | others);
      break;
    case 2:  // the copy another user's (where this user may give it away)
      WriteFile(copy, bytes, 0600);
      if (::chown(copy.c_str(), 65534, 65534) != 0) ::chmod(copy.c_str(), 0600 | others);
      break;
    case 3: {  // a link to a copy elsewhere
      const std::string elsewhere = fixture.root + "/elsewhere";
      WriteFile(elsewhere, bytes, 0600);
      Check(::symlink(elsewhere.c_str(), copy.c_str()) == 0, "cannot make a link");
      break;
    }
    case 4:  // a FIFO at its name
      Check(::mkfifo(copy.c_str(), 0600) == 0, "cannot make a FIFO");
      break;
    default:  // the user's own
      WriteFile(copy, bytes, 0600);
      break;
  }
  FormModel form;
  const CachedNetwork cached = LoadCachedNetwork(form, fixture.folder, fixture.database, table);
  if (plant == 5) {
    if (changes == 0) Check(cached.file != nullptr, "a whole copy of the user's own refused");
    return;
  }
  Check(cached.file == nullptr && cached.why_not.has_value(), "a planted copy loaded");
  Check(form.network().network_nodes.empty(), "a planted copy's network in the form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int kind = in.ConsumeIntegralInRange<int>(0, 7);
  if (kind == 1) {
    PlantForgedCopy(in);
    return 0;
  }
  if (kind == 0) {
    // The rest of the bytes as a whole file.
    const std::vector<unsigned char> bytes = in.ConsumeRemainingBytes<unsigned char>();
    auto parsed = PreparedFile::FromBytes(bytes);
    if (auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&parsed)) {
      FormModel form;
      if (!form.LoadPrepared(*file, std::nullopt)) AskEverything(form);
      auto lines = ReadPreparedGeometry(*file, form.network().network_nodes.size());
      if (const auto* got = std::get_if<GeometryRead>(&lines))
        Pick(in, got->geometry, PieceIndex(got->geometry), nullptr);
    }
    return 0;
  }
  const RoadTable table = Table(in);
  FormModel source;
  source.Load(ReadResult{table, std::nullopt}, std::nullopt);
  if (!source.alerts.empty()) return 0;  // only a whole load is prepared
  const std::size_t records = source.network().network_nodes.size();
  const GeometryRead lines = Lines(in, records);
  PreparedWriter writer;
  AddPreparedNetwork(writer, source.network());
  AddPreparedHierarchy(writer, source.network());
  AddPreparedGeometry(writer, lines);
  std::vector<unsigned char> bytes = writer.Bytes();
  const bool fit = in.ConsumeBool();
  for (int changes = in.ConsumeIntegralInRange<int>(0, 4); changes > 0; --changes) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0:  // a byte
        bytes[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] ^=
            in.ConsumeIntegralInRange<unsigned char>(1, 255);
        break;
      case 1:  // a 32-bit word set to a chosen value
        if (bytes.size() >= 4) {
          const uint32_t v = in.ConsumeIntegral<uint32_t>();
          std::memcpy(&bytes[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 4)], &v, 4);
        }
        break;
      default:  // cut short
        bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
        break;
    }
    if (bytes.empty()) break;
  }
  if (fit) FitChecksums(bytes);

  auto parsed = PreparedFile::FromBytes(bytes);
  auto* file = std::get_if<std::shared_ptr<PreparedFile>>(&parsed);
  if (file == nullptr) return 0;  // refused
  FormModel prepared;
  if (!prepared.LoadPrepared(*file, std::nullopt)) {
    if (!fit) {
      Check(SameNetwork(source.network(), prepared.network()), "a network unlike its table's");
      Check(prepared.start_items == source.start_items, "a start list unlike its table's");
    }
    AskEverything(prepared);
  }
  // A hierarchy read back, or one whose checksums were made to fit after a change that its
  // checks let pass, answers every table without reading past its arrays; unchanged, it
  // answers as the exact search does.
  if (prepared.network().network_nodes.size() == records) {
    const RoadNetwork& network = prepared.network();
    auto hierarchy = ReadPreparedHierarchy(*file, network);
    if (auto* h = std::get_if<ContractionHierarchy>(&hierarchy)) {
      MatrixRequest request;
      for (uint32_t p = 0; p < records; ++p) {
        request.origins.push_back(p);
        request.destinations.push_back(Destination(std::string(network.RecordName(p))));
      }
      const std::vector<double> by_hierarchy = MatrixTotals(network, h, request);
      if (!fit) {
        const std::vector<double> exact = MatrixTotals(network, nullptr, request);
        for (std::size_t k = 0; k < exact.size(); ++k)
          Check(exact[k] != exact[k] || SameBits(by_hierarchy[k], exact[k]),
                "a hierarchy's total unlike the exact search's");
      }
    }
  }
  auto back = ReadPreparedGeometry(*file, records);
  if (auto* got = std::get_if<GeometryRead>(&back); got != nullptr && !fit) {
    Check(got->geometry.source == lines.geometry.source &&
              got->geometry.lon_lat == lines.geometry.lon_lat && got->left_out == lines.left_out &&
              got->geometry.offsets == lines.geometry.offsets,
          "lines unlike those prepared");
    for (std::size_t i = 0; i < got->geometry.points.size(); ++i)
      Check(SameBits(got->geometry.points[i].x, lines.geometry.points[i].x) &&
                SameBits(got->geometry.points[i].y, lines.geometry.points[i].y),
            "a point unlike the one prepared");
  }
  // The index read with the lines answers as the lines do, or at least without reading
  // past them.
  if (const auto* got = std::get_if<GeometryRead>(&back)) {
    const PieceIndex reference(lines.geometry);
    Pick(in, got->geometry, PieceIndex(got->geometry), fit ? nullptr : &reference);
  }
  return 0;
}
