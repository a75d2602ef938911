/*
 * Decides what an input is from its first kSniffBytes bytes. DetectInput checks the path, reads
 * the head and passes it to SniffInput, which runs Classify on the raw bytes. Where these are no
 * readable format but start with a gzip or bzip2 signature, the unpacked head is classified
 * instead. The outcome is a format for the caller or an ImportError saying what was found; the
 * file name is used only in messages.
 */
#include "import/readers.h"

#include <bzlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

std::string InflatedStart(std::string_view packed, std::size_t size, int window_bits) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The result code is not looked at, since a head cut off in mid-stream is normal here;
  // `avail_out` tells how much of the buffer stayed unused. With 4096 bytes asked for and 1000
  // left over, 3096 are kept.
  inflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

namespace {

// substr clamps to the length of `s`, so a shorter `s` compares unequal instead of being read past
// its end.
bool StartsWith(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which bytes above 0x7f can be as plain char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The start of what a gzip or bzip2 stream holds, as far as `head` reaches.
std::string Gunzipped(std::string_view head) {
  return InflatedStart(head, kSniffBytes, 16 + MAX_WBITS);
}

std::string Bunzipped(std::string_view head) {
  std::string out(kSniffBytes, '\0');
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return {};
  bz.next_in = const_cast<char*>(head.data());
  bz.avail_in = static_cast<unsigned>(head.size());
  bz.next_out = out.data();
  bz.avail_out = static_cast<unsigned>(out.size());
  BZ2_bzDecompress(&bz);
  out.resize(out.size() - bz.avail_out);
  BZ2_bzDecompressEnd(&bz);
  return out;
}

enum class Content { Empty, OsmXml, Pbf, O5m, Json, Html, OtherXml, Text, Binary };

// Bytes from 0x80 up pass, so UTF-8 counts as text; as signed characters they would be negative
// and fail the `c < 0x20` test.
bool LooksLikeText(std::string_view s) {
  for (unsigned char c : s)
    if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')) return false;
  return true;
}

// Tests the binary signatures first, then skips a byte order mark and white space and goes by the
// first character left. For JSON that one character decides; nothing after it is checked here. The
// PBF test needs 15 bytes: 4 of length, 2 for the field tag and string length, 9 of "OSMHeader".
Content Classify(std::string_view head) {
  if (head.empty()) return Content::Empty;
  // PBF: a big-endian BlobHeader length, then the BlobHeader's type "OSMHeader".
  if (head.size() >= 15 && head.substr(4, 2) == std::string_view("\x0a\x09", 2) &&
      head.substr(6, 9) == "OSMHeader")
    return Content::Pbf;
  if (StartsWith(head, "\xff\xe0\x04o5m2") || StartsWith(head, "\xff\xe0\x04o5c2"))
    return Content::O5m;
  std::string_view text = head;
  if (StartsWith(text, "\xef\xbb\xbf")) text.remove_prefix(3);  // a UTF-8 byte order mark
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return LooksLikeText(text) ? Content::Text : Content::Binary;
  text.remove_prefix(start);
  if (text.front() == '{' || text.front() == '[') return Content::Json;
  if (text.front() == '<') {
    // The root element may follow an XML declaration or comments, so the whole head is searched,
    // not just its start. `<osm` is tried first and wins over an `<html` that is also present.
    const std::string lower = Lower(text);
    if (lower.find("<osm") != std::string::npos) return Content::OsmXml;
    if (lower.find("<html") != std::string::npos ||
        lower.find("<!doctype html") != std::string::npos)
      return Content::Html;
    return Content::OtherXml;
  }
  return LooksLikeText(text) ? Content::Text : Content::Binary;
}

// What a file of this content is, for a message: "a text file".
std::string Describe(Content content, const char* packer = nullptr) {
  const char* noun = "binary data";
  switch (content) {
    case Content::Empty:
      return packer ? std::string("a ") + packer + " file that holds nothing it can unpack"
                    : "empty";
    case Content::Html:
      noun = "HTML page";
      break;
    case Content::OtherXml:
      noun = "XML file";
      break;
    case Content::Text:
      noun = "text file";
      break;
    case Content::Pbf:
      noun = "PBF file";
      break;
    default:
      return packer ? std::string(packer) + "-compressed binary data" : "binary data";
  }
  // The article goes by the first letter of the finished phrase: "an XML file", but "a
  // gzip-compressed XML file".
  const std::string what = packer ? std::string(packer) + "-compressed " + noun : noun;
  return (what.front() == 'H' || what.front() == 'X' ? "an " : "a ") + what;
}

}  // namespace

InputKind SniffInput(std::string_view head, const std::string& name) {
  const Content content = Classify(head);
  switch (content) {
    case Content::OsmXml:
      return {InputFormat::Osm, "osm"};
    case Content::Pbf:
      return {InputFormat::Osm, "pbf"};
    case Content::O5m:
      return {InputFormat::Osm, "o5m"};
    case Content::Json:
      return {InputFormat::GeoJson, ""};
    default:
      break;
  }
  const bool gzip = StartsWith(head, "\x1f\x8b");
  const bool bzip2 = StartsWith(head, "BZh");
  if (gzip || bzip2) {
    const char* packer = gzip ? "gzip" : "bzip2";
    const Content inner = Classify(gzip ? Gunzipped(head) : Bunzipped(head));
    if (inner == Content::OsmXml) return {InputFormat::Osm, gzip ? "osm.gz" : "osm.bz2"};
    if (inner == Content::Json)
      throw ImportError("\"" + name + "\" is " + packer +
                        "-compressed JSON; GeoJSON is read uncompressed, so unpack it first");
    throw ImportError("\"" + name + "\" is " + Describe(inner, packer) +
                      ", not OpenStreetMap XML or PBF");
  }
  if (content == Content::OtherXml)
    throw ImportError("\"" + name + "\" is an XML file, not OpenStreetMap XML (no <osm> element)");
  throw ImportError("\"" + name + "\" is " + Describe(content) + ", not OpenStreetMap XML or PBF");
}

InputKind DetectInput(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    throw ImportError("cannot open the input \"" + path + "\": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw ImportError("the input \"" + path + "\" is a folder, not a file");
  // A pipe or device could be read only once, and the content is looked at before it is read.
  if (!S_ISREG(st.st_mode))
    throw ImportError("the input \"" + path + "\" is not a regular file (a pipe or a device)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImportError("cannot open the input \"" + path + "\": " + std::strerror(errno));
  std::string head(kSniffBytes, '\0');
  // A file shorter than the buffer makes the read fail at its end, yet gcount still tells how much
  // arrived: a 100-byte file gives a 100-byte head, and an empty file an empty one, which Classify
  // calls Empty.
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return SniffInput(head, path);
}
