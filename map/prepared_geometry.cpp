/*
 * Stores the lines of a network and their nearest-piece index as sections of a prepared file, and
 * reads them back for use in place. Writing puts down a three-number description, the points, the
 * offsets, then the index's own three sections. Reading treats the two halves differently: lines
 * that fail a check refuse the whole read with a reason, while an index that fails one is merely
 * dropped. What is read borrows its arrays from the file, so the geometry and the tree each share
 * ownership of it.
 */
#include "map/prepared_geometry.h"

#include <cstdint>
#include <utility>

#include "map/piece_index.h"

void AddPreparedGeometry(PreparedWriter& writer, const GeometryRead& read) {
  const NetworkGeometry& g = read.geometry;
  // ReadPreparedGeometry takes these by position and wants exactly three, so both ends must change
  // together.
  const uint64_t info[3] = {static_cast<uint64_t>(g.source), g.lon_lat ? 1u : 0u, read.left_out};
  writer.Add(PreparedSection::GeometryInfo, info, sizeof info);
  writer.AddArray<MapPoint>(PreparedSection::GeometryPoints, g.points);
  writer.AddArray<uint32_t>(PreparedSection::GeometryOffsets, g.offsets);
  // Built on the default plane, the one on which PieceIndex(geometry) accepts a stored tree.
  const PieceIndex index(g);
  const PieceTree tree = index.Tree();
  writer.Add(PreparedSection::PieceTreeInfo, &tree.info, sizeof tree.info);
  writer.AddArray<PieceTree::Segment>(PreparedSection::PieceTreeSegments, tree.segments);
  writer.AddArray<PieceTree::Box>(PreparedSection::PieceTreeBoxes, tree.boxes);
}

bool HasPreparedGeometry(const PreparedFile& file) {
  // Looks for the description alone; whether the arrays agree with it is settled in
  // ReadPreparedGeometry.
  return file.Array<uint64_t>(PreparedSection::GeometryInfo).has_value();
}

namespace {

// The index `file` holds for `geometry`, if it holds one whose arrays fit together; a
// missing or broken one is made again from the lines.
std::shared_ptr<const PieceTree> ReadTree(const std::shared_ptr<const PreparedFile>& file,
                                          const NetworkGeometry& geometry) {
  const auto info = file->Array<PieceTree::Info>(PreparedSection::PieceTreeInfo);
  if (!info || info->size() != 1) return nullptr;
  const auto segments = file->Array<PieceTree::Segment>(PreparedSection::PieceTreeSegments);
  const auto boxes = file->Array<PieceTree::Box>(PreparedSection::PieceTreeBoxes);
  // The box count follows from the segment count: 17 segments need 2 leaves and a root, so 3
  // boxes.
  if (!segments || !boxes || boxes->size() != PieceTreeBoxCount(segments->size()))
    return nullptr;
  auto tree = std::make_shared<PieceTree>();
  tree->info = info->front();
  tree->segments = *segments;
  tree->boxes = *boxes;
  // These pointers name the arrays the tree answers for, so the geometry must already hold its
  // points and offsets when this runs.
  tree->points = geometry.points.data();
  tree->point_count = geometry.points.size();
  tree->offsets = geometry.offsets.data();
  tree->offset_count = geometry.offsets.size();
  tree->keeper = file;
  return tree;
}

}  // namespace

std::variant<GeometryRead, std::string> ReadPreparedGeometry(
    const std::shared_ptr<const PreparedFile>& file, std::size_t record_count) {
  // Why the section just asked for was refused.
  const auto refused = [&] {
    return file->error().empty() ? std::string("a section has a size that fits no array")
                                 : file->error();
  };
  const auto info = file->Array<uint64_t>(PreparedSection::GeometryInfo);
  if (!info) return refused();
  const auto points = file->Array<MapPoint>(PreparedSection::GeometryPoints);
  if (!points) return refused();
  const auto offsets = file->Array<uint32_t>(PreparedSection::GeometryOffsets);
  if (!offsets) return refused();
  // The source is compared as a number before it is cast to the enum below.
  if (info->size() != 3 || (*info)[0] > static_cast<uint64_t>(GeometrySource::Layout) ||
      (*info)[1] > 1)
    return std::string("the lines' description is not one this program writes");
  if (!offsets->empty()) {
    // Record r has the points from offsets[r] up to offsets[r + 1], hence one entry more than
    // records. With 3 records and 5 points, {0, 2, 2, 5} passes and leaves record 1 without a
    // line. A first entry of 0, a last one equal to the point count and no step down together keep
    // each range inside the points.
    if (offsets->size() != record_count + 1 || offsets->front() != 0 ||
        offsets->back() != points->size())
      return std::string("the lines do not match the network");
    for (std::size_t r = 1; r < offsets->size(); ++r)
      if ((*offsets)[r] < (*offsets)[r - 1]) return std::string("the lines are out of order");
  } else if (!points->empty()) {
    return std::string("the lines do not match the network");
  }
  GeometryRead read;
  read.geometry.source = static_cast<GeometrySource>((*info)[0]);
  read.geometry.lon_lat = (*info)[1] == 1;
  read.left_out = static_cast<std::size_t>((*info)[2]);
  read.geometry.points = GeometryArray<MapPoint>::Borrow(*points, file);
  read.geometry.offsets = GeometryArray<uint32_t>::Borrow(*offsets, file);
  read.geometry.piece_tree = ReadTree(file, read.geometry);
  return read;
}
