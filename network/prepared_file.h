#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// A prepared file: what the queries read of one loaded network, as flat arrays that are used
// where they lie once the file is mapped into memory.
//
// Layout, in the byte order of the program that wrote it (the header says which):
//   header       magic, format version, byte-order mark, file size, section count, and a
//                checksum of the header and the section table
//   section table one entry per section: its kind, offset, size and checksum
//   sections     each at an offset that is a multiple of kPreparedAlignment
// Every number is checked before anything is read through it: a file that does not hold
// together is refused with the reason, never read past its end.

// The sections a prepared file may hold. A kind is never reused for another meaning: a new
// meaning takes a new kind, and a change of an existing one a new format version.
enum class PreparedSection : uint32_t {
  Identity = 1,  // the source's identity text (PreparedIdentity), bytes
  // The source's units: a byte 1 then the length unit, a NUL and the time unit; a byte 0
  // when it names none. A file without it is not used.
  Units = 2,
  // The network (kinds 10 to 17 are retired and never given again).
  Names = 18,    // bytes, the names one after another
  Records = 19,  // DList (network/dlist.h), one per node in table order (road_root first)
  // The pieces' lines (map/prepared_geometry.h).
  GeometryInfo = 30,     // uint64[3]: source, lon_lat, lines left out
  GeometryPoints = 31,   // double pairs
  GeometryOffsets = 32,  // uint32
  // The nearest-piece index of the lines (PieceTree, map/piece_index.h).
  PieceTreeInfo = 33,      // PieceTree::Info
  PieceTreeSegments = 34,  // PieceTree::Segment
  PieceTreeBoxes = 35,     // PieceTree::Box
  // The contraction hierarchy of the lengths (routes/contraction_hierarchy.h), where every
  // length is positive.
  HierarchyInfo = 40,       // uint64[5]: layout, nodes, fingerprint of the lengths, arcs up, down
  HierarchyRanks = 41,      // uint32: each position's rank
  HierarchyUpFirst = 42,    // uint32 by rank, one more than the nodes
  HierarchyUpArcs = 43,     // ContractionHierarchy::Arc
  HierarchyDownFirst = 44,  // uint32
  HierarchyDownArcs = 45,   // ContractionHierarchy::Arc
};

inline constexpr uint32_t kPreparedFormatVersion = 4;
inline constexpr std::size_t kPreparedAlignment = 64;

// Assembles a prepared file in memory.
class PreparedWriter {
 public:
  void Add(PreparedSection kind, const void* data, std::size_t bytes);
  template <typename T>
  void AddArray(PreparedSection kind, std::span<const T> values) {
    static_assert(std::is_trivially_copyable_v<T>);
    Add(kind, values.data(), values.size_bytes());
  }
  // The whole file.
  std::vector<unsigned char> Bytes() const;

 private:
  struct Section {
    PreparedSection kind;
    std::vector<unsigned char> bytes;
  };
  std::vector<Section> sections_;
};

// A prepared file being read: the bytes stay where they are (a mapping of the file, or a
// buffer the caller keeps alive) and sections are handed out as spans over them. A section's
// checksum is checked the first time it is asked for; a section whose bytes do not match is
// never handed out.
class PreparedFile {
 public:
  // Reads the file at `path` by mapping it read-only; the reason when it is not a whole
  // prepared file of this format version and byte order.
  static std::variant<std::shared_ptr<PreparedFile>, std::string> Map(const std::string& path);
  // Reads the file open on `fd` (which stays the caller's to close) the same way; it must be
  // a regular file.
  static std::variant<std::shared_ptr<PreparedFile>, std::string> MapDescriptor(int fd);
  // Reads `bytes`, which must stay in place while the result is used.
  static std::variant<std::shared_ptr<PreparedFile>, std::string> FromBytes(
      std::span<const unsigned char> bytes);

  ~PreparedFile();
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;

  // The bytes of section `kind`; none when the file has no such section or its checksum
  // does not match (then `error()` says so).
  std::optional<std::span<const unsigned char>> Bytes(PreparedSection kind) const;
  // Section `kind` as an array of T; none as for Bytes(), or when its size is not a whole
  // number of T or its bytes do not lie where a T may (bytes handed to FromBytes at an
  // address not aligned for T; then `error()` says so).
  template <typename T>
  std::optional<std::span<const T>> Array(PreparedSection kind) const {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= kPreparedAlignment);
    const auto bytes = Bytes(kind);
    if (!bytes || bytes->size() % sizeof(T) != 0) return std::nullopt;
    if (reinterpret_cast<uintptr_t>(bytes->data()) % alignof(T) != 0) {
      error_ = "section " + std::to_string(static_cast<uint32_t>(kind)) + " is not aligned";
      return std::nullopt;
    }
    return std::span<const T>(reinterpret_cast<const T*>(bytes->data()), bytes->size() / sizeof(T));
  }
  // Whether the file has a section `kind`, whatever its bytes.
  bool Has(PreparedSection kind) const {
    for (const Entry& e : entries_)
      if (e.kind == static_cast<uint32_t>(kind)) return true;
    return false;
  }
  // Why the latest section asked for was refused; empty when none was.
  const std::string& error() const { return error_; }
  // Whether a section asked for so far failed its checksum: the file is damaged, and should
  // be made anew.
  bool damaged() const { return damaged_; }

 private:
  struct Entry {
    uint32_t kind;
    uint64_t offset;
    uint64_t size;
    uint64_t checksum;
    mutable bool checked = false;
  };
  PreparedFile() = default;
  static std::variant<std::shared_ptr<PreparedFile>, std::string> Parse(
      std::shared_ptr<PreparedFile> file);

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;  // what Map() mapped, unmapped with the file
  std::vector<Entry> entries_;
  mutable std::string error_;
  mutable bool damaged_ = false;
};

// The checksum of the bytes of a prepared file (XXH3, 64 bits).
uint64_t PreparedChecksum(const void* data, std::size_t bytes);
