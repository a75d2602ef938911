/*
 * Converts between lists of map points and two binary layouts for lines. DecodeGeoPackageLine
 * checks the blob's own header, steps over it and hands the remaining bytes to DecodeWkbLine,
 * which follows the byte order named there; the two orders are read separately and may differ.
 * Both decoders go through BlobReader, whose position moves forward only on success.
 * EncodeGeoPackageLine writes header and line in one pass, little-endian on every machine.
 */
#include "codec/wkb.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Reads little- or big-endian values from a blob, refusing to read past its end.
class BlobReader {
 public:
  BlobReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  bool Skip(std::size_t n) {
    // The position never passes the size, so this subtraction cannot wrap, whereas adding a huge n
    // to the position could.
    if (size_ - at_ < n) return false;
    at_ += n;
    return true;
  }
  bool Byte(unsigned char& v) {
    if (at_ >= size_) return false;
    v = data_[at_++];
    return true;
  }
  template <typename T>
  bool Value(T& v, bool little) {
    if (size_ - at_ < sizeof v) return false;
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, data_ + at_, sizeof v);
    // Reverses the bytes only where the blob's order differs from the machine's. The copy through
    // an array also lets the value start at an unaligned address.
    if (little != (std::endian::native == std::endian::little))
      for (std::size_t i = 0; i < sizeof v / 2; ++i) std::swap(bytes[i], bytes[sizeof v - 1 - i]);
    std::memcpy(&v, bytes, sizeof v);
    at_ += sizeof v;
    return true;
  }
  std::size_t left() const { return size_ - at_; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::vector<MapPoint>> DecodeGeoPackageLine(const unsigned char* data,
                                                          std::size_t size) {
  if (data == nullptr) return std::nullopt;
  BlobReader in(data, size);
  unsigned char g, p, version, flags;
  if (!in.Byte(g) || !in.Byte(p) || g != 'G' || p != 'P' || !in.Byte(version) || !in.Byte(flags))
    return std::nullopt;
  const bool header_little = (flags & 0x01) != 0;
  // Flags 0x03 give a little-endian header (bit 0) and envelope code 1 (bits 1 to 3), so 32 bytes
  // to skip.
  const int envelope = (flags >> 1) & 0x07;
  const bool empty = (flags & 0x10) != 0;
  // Three bits can hold up to 7, so the test against 4 also keeps the index into kEnvelopeBytes in
  // range.
  if ((flags & 0x20) != 0 || envelope > 4 || empty) return std::nullopt;  // extended or empty
  int32_t srs_id;
  // Read only to move past it: the caller is not told the SRS.
  if (!in.Value(srs_id, header_little)) return std::nullopt;
  static constexpr std::size_t kEnvelopeBytes[] = {0, 32, 48, 48, 64};
  if (!in.Skip(kEnvelopeBytes[envelope])) return std::nullopt;
  // With envelope code 1 this is 4 + 4 + 32 = 40 bytes.
  const std::size_t header = size - in.left();
  return DecodeWkbLine(data + header, size - header);
}

std::optional<std::vector<MapPoint>> DecodeWkbLine(const unsigned char* data, std::size_t size) {
  if (data == nullptr) return std::nullopt;
  BlobReader in(data, size);
  unsigned char order;
  if (!in.Byte(order) || order > 1) return std::nullopt;
  const bool little = order == 1;
  uint32_t type, count;
  if (!in.Value(type, little) || !in.Value(count, little)) return std::nullopt;
  // LINESTRING, with Z, M or both (ISO codes).
  std::size_t dims;
  switch (type) {
    case 2:
      dims = 2;
      break;
    case 1002:
    case 2002:
      dims = 3;
      break;
    case 3002:
      dims = 4;
      break;
    default:
      return std::nullopt;
  }
  // Bounds the allocation below by the bytes really present. Dividing avoids an overflow in count
  // times point size: 40 bytes left hold 40 / 16 = 2 points of two dimensions, so a count of 3 is
  // refused. Bytes after the last point are accepted.
  if (count == 0 || in.left() / (dims * 8) < count) return std::nullopt;
  std::vector<MapPoint> line(count);
  for (MapPoint& point : line) {
    // The results can go unchecked because the test above has made sure of every point's bytes.
    in.Value(point.x, little);
    in.Value(point.y, little);
    // Z and M are dropped: 8 bytes for one of them, 16 for both.
    in.Skip((dims - 2) * 8);
  }
  return line;
}

std::vector<unsigned char> EncodeGeoPackageLine(const std::vector<MapPoint>& line, int srs_id) {
  std::vector<unsigned char> out;
  // Appends a value in little-endian order. The argument's type sets how many bytes go out, hence
  // the explicit 32-bit types at the calls.
  const auto put = [&](auto value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
      for (std::size_t i = 0; i < sizeof value / 2; ++i)
        std::swap(bytes[i], bytes[sizeof value - 1 - i]);
    out.insert(out.end(), bytes, bytes + sizeof value);
  };
  const unsigned char flags = line.empty() ? 0x11 : 0x03;  // little endian; envelope or empty
  // Room for the header, the envelope and the points, reserved before the first byte goes in
  // (GCC 12 otherwise takes the four-byte start for the vector's bound when it inlines the
  // inserts after it).
  out.reserve(8 + 32 + 9 + 16 * line.size());
  for (const unsigned char byte : {static_cast<unsigned char>('G'), static_cast<unsigned char>('P'),
                                   static_cast<unsigned char>(0), flags})
    out.push_back(byte);
  put(static_cast<int32_t>(srs_id));
  if (!line.empty()) {
    MapPoint min = line.front(), max = line.front();
    for (const MapPoint& p : line) {
      min = {std::min(min.x, p.x), std::min(min.y, p.y)};
      max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    // The envelope's order is both x bounds, then both y bounds, not corner by corner.
    for (double v : {min.x, max.x, min.y, max.y}) put(v);
  }
  out.push_back(1);
  put(uint32_t{2});
  // An empty line still gets this count, 0, but DecodeGeoPackageLine answers none for it because
  // of the empty flag.
  put(static_cast<uint32_t>(line.size()));
  for (const MapPoint& point : line) {
    put(point.x);
    put(point.y);
  }
  return out;
}
