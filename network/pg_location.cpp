#include "network/pg_location.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "network/road_schema.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as URIs use it; false on a broken escape.
bool Decode(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

std::string WithoutPassword(const std::string& uri) {
  if (!IsPostgresUri(uri)) return uri;
  const std::size_t scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) return uri;
  const std::size_t start = scheme_end + 3;
  const std::size_t authority_end = uri.find_first_of("/?", start);
  const std::size_t at =
      uri.rfind('@', authority_end == std::string::npos ? uri.size() : authority_end);
  if (at == std::string::npos || at < start) return uri;
  const std::size_t colon = uri.find(':', start);
  if (colon == std::string::npos || colon > at) return uri;
  return uri.substr(0, colon) + uri.substr(at);
}

bool IsPostgresUri(const std::string& text) {
  return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://");
}

std::string QuotedIdentifier(const std::string& identifier) {
  std::string out = "\"";
  for (const char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::optional<PgLocation> ParsePgLocation(const std::string& uri, std::string& error) {
  PgLocation location;
  location.shown = WithoutPassword(uri);
  // (Built, not assigned from the literal: GCC 12 reports a false overlap in the assignment.)
  location.table = std::string(std::string_view(kRoadTableName));
  // `table` is the program's own parameter, which libpq does not know: it is taken out of
  // the query before libpq reads the rest.
  std::string rest = uri;
  const std::size_t question = uri.find('?');
  if (question != std::string::npos) {
    rest = uri.substr(0, question);
    std::string kept;
    std::size_t begin = question + 1;
    while (begin <= uri.size()) {
      std::size_t end = uri.find('&', begin);
      if (end == std::string::npos) end = uri.size();
      const std::string item = uri.substr(begin, end - begin);
      if (StartsWith(item, "table=")) {
        location.table_named = true;
        if (!Decode(item.substr(6), location.table) || location.table.empty() ||
            location.table.find('\0') != std::string::npos) {
          error = "the connection URI \"" + location.shown + "\" names no valid table";
          return std::nullopt;
        }
      } else if (!item.empty()) {
        kept += (kept.empty() ? "?" : "&") + item;
      }
      begin = end + 1;
    }
    rest += kept;
  }
  char* parse_error = nullptr;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(rest.c_str(), &parse_error), &PQconninfoFree);
  if (!options) {
    error = "the connection URI \"" + location.shown + "\" is not valid";
    if (parse_error != nullptr) {
      std::string why = parse_error;
      while (!why.empty() && why.back() == '\n') why.pop_back();
      // libpq's message quotes the part it could not read, which may be the password.
      if (why.find(':') != std::string::npos && uri.find('@') != std::string::npos)
        why = why.substr(0, why.find(':'));
      error += ": " + why;
      PQfreemem(parse_error);
    }
    return std::nullopt;
  }
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o)
    if (o->val != nullptr) location.parameters.emplace_back(o->keyword, o->val);
  return location;
}

std::string PgPiecesTable(const std::string& table) { return table + "_pieces"; }

std::string OneLine(const char* text) {
  std::string out;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (*p == '\n' || *p == '\t' || *p == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += *p;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
