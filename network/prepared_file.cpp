/*
 * Builds and reads a container of binary sections guarded by checksums. The writer copies sections
 * in, then lays them out behind a header and a table. On the reading side, Map opens a path and
 * passes the descriptor to MapDescriptor; that and FromBytes both end in Parse, which checks the
 * header and table but leaves section contents unread. Bytes hashes a section when it is first
 * requested and marks its entry, so later requests cost only the lookup. Spans handed out point
 * into the mapping or the caller's buffer and are valid only as long as that is.
 */
#include "network/prepared_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

constexpr unsigned char kMagic[8] = {'R', 'R', 'P', 'R', 'E', 'P', '\r', '\n'};
constexpr uint32_t kByteOrderMark = 0x01020304;

// The header: magic, version, byte-order mark, file size, section count, and the checksum of
// the header's first 32 bytes and the section table.
constexpr std::size_t kHeaderSize = 40;
// The checksum fills the header's last 8 bytes, 32 to 39, directly after the 32 bytes it covers.
constexpr std::size_t kChecksumAt = 32;
// A section table entry: kind, zero, offset, size, checksum.
constexpr std::size_t kEntrySize = 32;

// Copies instead of casting the pointer, since bytes given to FromBytes may start at an address
// not aligned for T. The caller must already know that sizeof(T) bytes lie there.
template <typename T>
T Load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The argument's type sets how many bytes are written, which is why callers spell out uint64_t or
// uint32_t. `out` must already be long enough.
template <typename T>
void Store(std::vector<unsigned char>& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

// Rounds up to a multiple of 64: 72 gives 135 / 64 * 64 = 128, and 128 stays 128.
std::size_t Aligned(std::size_t offset) {
  return (offset + kPreparedAlignment - 1) / kPreparedAlignment * kPreparedAlignment;
}

// Hashes two ranges as one stream, skipping the checksum field, which cannot cover itself. The
// caller must have bounded `table_bytes` by the file's size.
uint64_t HeaderChecksum(const unsigned char* data, std::size_t table_bytes) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  XXH3_64bits_update(&state, data, kChecksumAt);
  XXH3_64bits_update(&state, data + kHeaderSize, table_bytes);
  return XXH3_64bits_digest(&state);
}

// Maps the pages of `bytes`, a part of a file's mapping about to be read whole, in one call:
// page by page, each first read would cost a fault. Advice only: where the system does not
// take it, the pages come as they are read.
void Populate(std::span<const unsigned char> bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise wants a start on a page boundary, so the start is rounded down: with 4096-byte pages,
  // 8256 becomes 8192.
  const auto begin = reinterpret_cast<uintptr_t>(bytes.data()) / page * page;
  const auto end = reinterpret_cast<uintptr_t>(bytes.data()) + bytes.size();
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
}

}  // namespace

uint64_t PreparedChecksum(const void* data, std::size_t bytes) { return XXH3_64bits(data, bytes); }

// Copies the bytes, so the caller's buffer may go afterwards. Sections keep the order of the
// calls; add a kind once, as Parse refuses a file that repeats one.
void PreparedWriter::Add(PreparedSection kind, const void* data, std::size_t bytes) {
  const auto* begin = static_cast<const unsigned char*>(data);
  sections_.push_back({kind, std::vector<unsigned char>(begin, begin + bytes)});
}

std::vector<unsigned char> PreparedWriter::Bytes() const {
  const std::size_t table_bytes = sections_.size() * kEntrySize;
  // Places the sections before allocating. Sections of 10 and 100 bytes have a table of 64, so
  // they start at Aligned(104) = 128 and Aligned(138) = 192, and the file ends at Aligned(292) =
  // 320.
  std::size_t size = Aligned(kHeaderSize + table_bytes);
  std::vector<std::size_t> offsets;
  for (const Section& s : sections_) {
    offsets.push_back(size);
    size = Aligned(size + s.bytes.size());
  }
  // The zero fill gives padding and unused header and entry bytes a fixed value, so equal sections
  // give equal files.
  std::vector<unsigned char> out(size, 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  Store(out, 8, kPreparedFormatVersion);
  Store(out, 12, kByteOrderMark);
  Store(out, 16, uint64_t{size});
  Store(out, 24, static_cast<uint32_t>(sections_.size()));
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    const std::size_t at = kHeaderSize + i * kEntrySize;
    Store(out, at, static_cast<uint32_t>(s.kind));
    Store(out, at + 8, uint64_t{offsets[i]});
    Store(out, at + 16, uint64_t{s.bytes.size()});
    Store(out, at + 24, PreparedChecksum(s.bytes.data(), s.bytes.size()));
    if (!s.bytes.empty()) std::memcpy(out.data() + offsets[i], s.bytes.data(), s.bytes.size());
  }
  // Must come last: it hashes the header fields and table entries stored above.
  Store(out, kChecksumAt, HeaderChecksum(out.data(), table_bytes));
  return out;
}

PreparedFile::~PreparedFile() {
  if (mapping_ != nullptr) munmap(mapping_, size_);
}

std::variant<std::shared_ptr<PreparedFile>, std::string> PreparedFile::Map(
    const std::string& path) {
  // Without blocking: a FIFO put in the file's place is refused, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string(std::strerror(errno));
  auto mapped = MapDescriptor(fd);
  ::close(fd);
  return mapped;
}

std::variant<std::shared_ptr<PreparedFile>, std::string> PreparedFile::MapDescriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::string("not a regular file");
  auto file = std::shared_ptr<PreparedFile>(new PreparedFile());
  file->size_ = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero. An empty file keeps a null `data_` and is turned away by the
  // size check in Parse.
  if (file->size_ > 0) {
    void* mapping = mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) return std::string(std::strerror(errno));
    // Set only after success: the destructor unmaps whatever is not null, and MAP_FAILED is not
    // null.
    file->mapping_ = mapping;
    file->data_ = static_cast<const unsigned char*>(mapping);
  }
  return Parse(std::move(file));
}

std::variant<std::shared_ptr<PreparedFile>, std::string> PreparedFile::FromBytes(
    std::span<const unsigned char> bytes) {
  auto file = std::shared_ptr<PreparedFile>(new PreparedFile());
  file->data_ = bytes.data();
  file->size_ = bytes.size();
  return Parse(std::move(file));
}

std::variant<std::shared_ptr<PreparedFile>, std::string> PreparedFile::Parse(
    std::shared_ptr<PreparedFile> file) {
  const unsigned char* data = file->data_;
  const std::size_t size = file->size_;
  if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0)
    return std::string("not a prepared network file");
  // Checked before the version, which would be misread in the other byte order: 4 would show as
  // 67108864.
  if (Load<uint32_t>(data + 12) != kByteOrderMark)
    return std::string("written on a machine of another byte order");
  const uint32_t version = Load<uint32_t>(data + 8);
  if (version != kPreparedFormatVersion)
    return "format version " + std::to_string(version) + ", not " +
           std::to_string(kPreparedFormatVersion);
  if (Load<uint64_t>(data + 16) != size) return std::string("truncated or extended");
  const uint32_t count = Load<uint32_t>(data + 24);
  // Bounds the table before HeaderChecksum reads it. Dividing avoids a product: a file of 128
  // bytes has room for 88 / 32 = 2 entries.
  if (count > (size - kHeaderSize) / kEntrySize) return std::string("truncated");
  const std::size_t table_bytes = std::size_t{count} * kEntrySize;
  if (Load<uint64_t>(data + kChecksumAt) != HeaderChecksum(data, table_bytes))
    return std::string("its header does not match its checksum");
  const std::size_t first = Aligned(kHeaderSize + table_bytes);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* at = data + kHeaderSize + std::size_t{i} * kEntrySize;
    Entry e{Load<uint32_t>(at), Load<uint64_t>(at + 8), Load<uint64_t>(at + 16),
            Load<uint64_t>(at + 24)};
    // The offset is compared with `size` first so that the subtraction cannot wrap, and no sum of
    // offset and size is formed that could overflow. An empty section may start exactly at the
    // end.
    if (e.offset % kPreparedAlignment != 0 || e.offset < first || e.offset > size ||
        e.size > size - e.offset)
      return std::string("a section lies outside the file");
    for (const Entry& other : file->entries_)
      if (other.kind == e.kind) return std::string("a section appears twice");
    file->entries_.push_back(e);
  }
  return file;
}

std::optional<std::span<const unsigned char>> PreparedFile::Bytes(PreparedSection kind) const {
  // Cleared first, so a caller of Array can tell a size that does not fit T, which leaves the
  // error empty, from a refusal here.
  error_.clear();
  for (const Entry& e : entries_) {
    if (e.kind != static_cast<uint32_t>(kind)) continue;
    const std::span<const unsigned char> bytes(data_ + e.offset, e.size);
    if (!e.checked) {
      if (mapping_ != nullptr) Populate(bytes);
      if (PreparedChecksum(bytes.data(), bytes.size()) != e.checksum) {
        error_ = "section " + std::to_string(e.kind) + " does not match its checksum";
        // Unlike `error_`, this stays set through later calls. The entry stays unchecked, so
        // asking again hashes again.
        damaged_ = true;
        return std::nullopt;
      }
      e.checked = true;
    }
    return bytes;
  }
  error_ = "section " + std::to_string(static_cast<uint32_t>(kind)) + " is missing";
  return std::nullopt;
}
