// The map's GeoPackage geometry reader and the nearest-piece index on arbitrary bytes. The
// bytes give the lines of a map, geographic or a layout, each a blob decoded by the reader,
// a blob the encoder wrote (which must decode to the same points, bit for bit), or points
// drawn from hostile values (NaN, infinities, 1e308, just past ±180 and ±90, subnormals);
// then points to pick and tolerances. A pick must land on a line that can be measured, at a
// finite distance, and never on a point that is not finite; a line that cannot be measured
// is left out and counted. Anything else (a crash, a broken rule) is a finding.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "codec/wkb.h"
#include "map/piece_index.h"

namespace {

void Check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "map_fuzz: broken rule: %s\n", rule);
  std::abort();
}

double HostileValue(FuzzedDataProvider& in) {
  static constexpr double kValues[] = {
      0.0,
      -0.0,
      1.0,
      -1.0,
      11.97,
      57.70,
      180.0,
      -180.0,
      90.0,
      -90.0,
      180.00000000000003,
      90.00000000000001,
      1e15,
      1e308,
      -1e308,
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
  };
  if (in.ConsumeBool()) return in.ConsumeFloatingPoint<double>();
  const double base = kValues[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues) - 1)];
  // Small steps from a value, so that nearby lines and ties come up.
  return base + in.ConsumeIntegralInRange<int>(-3, 3) * 1e-4;
}

MapPoint HostilePoint(FuzzedDataProvider& in) {
  const double x = HostileValue(in);
  return {x, HostileValue(in)};
}

bool SameBits(const std::vector<MapPoint>& a, const std::vector<MapPoint>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(MapPoint)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  NetworkGeometry geometry;
  geometry.source = in.ConsumeBool() ? GeometrySource::Stored : GeometrySource::Layout;
  const bool geographic = geometry.Geographic();
  const int records = in.ConsumeIntegralInRange(0, 16);
  for (int r = 0; r < records; ++r) {
    std::vector<MapPoint> line;
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: {  // a blob as a file may hold it
        const auto blob =
            in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<std::size_t>(0, 300));
        const bool wkb = in.ConsumeBool();
        const auto decoded = wkb ? DecodeWkbLine(blob.data(), blob.size())
                                 : DecodeGeoPackageLine(blob.data(), blob.size());
        if (decoded) {
          Check(!decoded->empty(), "a decoded line has a point");
          line = *decoded;
        }
        break;
      }
      default: {  // hostile points, written by the encoder and read back
        const int points = in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < points; ++i) line.push_back(HostilePoint(in));
        const std::vector<unsigned char> blob = EncodeGeoPackageLine(line, 4326);
        const auto decoded = DecodeGeoPackageLine(blob.data(), blob.size());
        Check(line.empty() ? !decoded : decoded && SameBits(*decoded, line),
              "an encoded line decodes to its points");
        // Cut short, it is refused, never read past its end.
        if (!blob.empty()) {
          const std::vector<unsigned char> cut(
              blob.begin(),
              blob.begin() +
                  static_cast<std::ptrdiff_t>(in.ConsumeIntegralInRange<std::size_t>(
                      0, blob.size() - 1)));
          Check(!DecodeGeoPackageLine(cut.data(), cut.size()), "a cut blob is refused");
        }
        break;
      }
    }
    geometry.AddLine(line);
  }

  const PieceIndex index(geometry);
  std::size_t unusable = 0;
  bool any_usable = false;
  for (std::size_t r = 0; r < geometry.RecordCount(); ++r) {
    const auto line = geometry.Line(r);
    if (line.empty()) continue;
    if (UsableLine(line, geographic))
      any_usable = true;
    else
      ++unusable;
  }
  Check(index.LeftOut() >= unusable && index.LeftOut() <= geometry.RecordCount(),
        "every line that cannot be measured is left out");

  while (in.remaining_bytes() > 0) {
    const MapPoint point = HostilePoint(in);
    const auto hit = index.Nearest(point);
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
      Check(!hit, "a point that is not finite picks nothing");
    if (hit) {
      Check(hit->record < geometry.RecordCount(), "a pick names a record");
      Check(UsableLine(geometry.Line(hit->record), geographic), "a pick lands on a usable line");
      Check(std::isfinite(hit->distance) && hit->distance >= 0, "a pick's distance is finite");
      Check(std::isfinite(hit->nearest.x) && std::isfinite(hit->nearest.y),
            "a pick's nearest point is finite");
    } else if (any_usable && index.LeftOut() == unusable && UsableLine({&point, 1}, geographic)) {
      Check(false, "a point on the map picks a piece when there is one");
    }
    const MapPoint plane = index.ToPlane(point);
    const double tolerance = std::fabs(HostileValue(in));
    for (const PieceIndex::Hit& h : index.Within(plane, tolerance)) {
      Check(h.record < geometry.RecordCount(), "a hit names a record");
      Check(UsableLine(geometry.Line(h.record), geographic), "a hit lands on a usable line");
      Check(h.distance <= tolerance, "a hit is within the tolerance");
    }
  }
  return 0;
}
