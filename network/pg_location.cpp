#include "network/pg_location.h"

#include <cctype>
#include <algorithm>
#include <cstring>

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// `text` without the values of its `password` keywords: a URI's query items `password=...`
// (up to the next `&`) or a key=value connection string's `password = value` (up to the next
// space, or the closing quote of a quoted value).
std::string WithoutPasswordValues(const std::string& text, bool uri) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t found = text.find("password", i);
    if (found == std::string::npos) break;
    // A keyword starts the text or follows a separator (`passfile` does not match: it is
    // no secret).
    const bool starts = found == 0 || (uri ? (text[found - 1] == '?' || text[found - 1] == '&')
                                           : std::isspace(static_cast<unsigned char>(
                                                 text[found - 1])) != 0);
    std::size_t at = found + std::strlen("password");
    if (!uri)
      while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (!starts || at >= text.size() || text[at] != '=') {
      out.append(text, i, found + 1 - i);
      i = found + 1;
      continue;
    }
    out.append(text, i, at + 1 - i);
    ++at;
    if (uri) {
      while (at < text.size() && text[at] != '&') ++at;
    } else {
      while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
      if (at < text.size() && text[at] == '\'') {
        for (++at; at < text.size() && text[at] != '\''; ++at)
          if (text[at] == '\\') ++at;
        ++at;
      } else {
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
      }
    }
    out += "***";
    i = std::min(at, text.size());
  }
  out.append(text, std::min(i, text.size()), std::string::npos);
  return out;
}

}  // namespace

std::string WithoutPassword(const std::string& text) {
  if (LooksLikeConnectionString(text)) return WithoutPasswordValues(text, false);
  if (!IsPostgresUri(text)) return text;
  const std::size_t start = text.find("://") + 3;
  // libpq ends the user information at the first `@` before any `/`, so that a password may
  // hold `?`, `:` or `=` unencoded.
  std::size_t at = text.find_first_of("@/", start);
  if (at != std::string::npos && text[at] != '@') {
    // A `/` came first, which libpq refuses; the `@` of a password holding a `/` may still
    // follow, where no `=` (a query's keyword) came before it.
    const std::size_t last = text.rfind('@');
    const std::size_t colon = text.find(':', start);
    at = last != std::string::npos && last > start && colon < last &&
                 text.find('=', start) > last
             ? last
             : std::string::npos;
  }
  std::string out = text;
  if (at != std::string::npos) {
    const std::size_t colon = text.find(':', start);
    if (colon < at) out = text.substr(0, colon) + text.substr(at);
  }
  const std::size_t query = out.find('?', at == std::string::npos ? start : out.find('@', start));
  if (query == std::string::npos) return out;
  return out.substr(0, query) + WithoutPasswordValues(out.substr(query), true);
}

bool IsPostgresUri(const std::string& text) {
  return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://");
}

bool LooksLikeConnectionString(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const std::size_t word = i;
  while (i < text.size() &&
         (std::isalpha(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_'))
    ++i;
  // libpq's keywords (as PQconndefaults lists them), so that a file named "a=b.osm" stays a
  // file's name.
  static const char* const kKeywords[] = {
      "host", "hostaddr", "port", "dbname", "user", "password", "passfile", "channel_binding",
      "connect_timeout", "client_encoding", "options", "application_name",
      "fallback_application_name", "keepalives", "keepalives_idle", "keepalives_interval",
      "keepalives_count", "tcp_user_timeout", "replication", "gssencmode", "sslmode",
      "requiressl", "sslcompression", "sslcert", "sslkey", "sslpassword", "sslrootcert", "sslcrl",
      "sslcrldir", "sslsni", "requirepeer", "ssl_min_protocol_version",
      "ssl_max_protocol_version", "krbsrvname", "gsslib", "service", "target_session_attrs",
      "load_balance_hosts", "sslcertmode", "require_auth"};
  const std::string keyword = text.substr(word, i - word);
  bool known = false;
  for (const char* k : kKeywords) known = known || keyword == k;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return known && i < text.size() && text[i] == '=';
}

bool FitsPgName(const std::string& name) { return name.size() <= kPgNameLimit; }

std::string QuotedIdentifier(const std::string& identifier) {
  std::string out = "\"";
  for (const char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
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
