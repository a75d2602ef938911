#include "network/pg_location.h"

#include <cctype>
#include <algorithm>
#include <cstring>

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

bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whether the value of `keyword` (as libpq reads it) is hidden: a secret, or a database name
// that is itself a connection string or URI, which may hold one.
bool Hidden(const std::string& keyword, const std::string& value) {
  return IsSecretKeyword(keyword) ||
         (keyword == "dbname" && (IsPostgresUri(value) || LooksLikeConnectionString(value)));
}

// The query of a URI (from its `?`) without the values libpq takes as secrets: each item's
// key is percent-decoded as libpq decodes it, so that `pass%77ord` is the password too; an
// item whose key cannot be decoded (which libpq refuses) keeps no value either.
std::string WithoutSecretItems(const std::string& query) {
  std::string out;
  std::size_t begin = 0;
  while (begin <= query.size()) {
    std::size_t end = query.find('&', begin);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(begin, end - begin);
    const std::size_t equals = item.find('=');
    std::string key, value;
    const bool decoded = equals == std::string::npos ||
                         (PercentDecode(item.substr(0, equals), key) &&
                          key.find('\0') == std::string::npos);
    if (decoded && equals != std::string::npos) PercentDecode(item.substr(equals + 1), value);
    if (equals != std::string::npos && (!decoded || Hidden(key, value)))
      out += item.substr(0, equals + 1) + "***";
    else
      out += item;
    if (end < query.size()) out += '&';
    begin = end + 1;
  }
  return out;
}

// A key=value connection string without the values libpq takes as secrets, read as libpq
// reads one: a keyword, spaces, `=`, spaces, then a value in single quotes or up to the next
// space, a backslash taking the next character as it is in either.
std::string WithoutSecretValues(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t word = i;
    while (i < text.size() && Space(text[i])) ++i;
    const std::size_t keyword_begin = i;
    while (i < text.size() && text[i] != '=' && !Space(text[i])) ++i;
    const std::string keyword = text.substr(keyword_begin, i - keyword_begin);
    while (i < text.size() && Space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') {
      // libpq refuses the text here; what is left is no value.
      out.append(text, word, std::string::npos);
      break;
    }
    ++i;
    out.append(text, word, i - word);
    while (i < text.size() && Space(text[i])) ++i;
    const std::size_t value_begin = i;
    std::string value;
    if (i < text.size() && text[i] == '\'') {
      for (++i; i < text.size() && text[i] != '\''; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      if (i < text.size()) ++i;  // the closing quote
    } else {
      for (; i < text.size() && !Space(text[i]); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
    }
    if (Hidden(keyword, value))
      out += "***";
    else
      out.append(text, value_begin, i - value_begin);
  }
  return out;
}

}  // namespace

bool IsSecretKeyword(const std::string& keyword) {
  // libpq's options whose display character is "*" (PQconndefaults), in any case, so that a
  // misspelt key is kept out too.
  static const char* const kSecrets[] = {"password", "sslpassword", "oauth_client_secret"};
  for (const char* secret : kSecrets)
    if (keyword.size() == std::strlen(secret) &&
        std::equal(keyword.begin(), keyword.end(), secret, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      return true;
  return false;
}

bool PercentDecode(const std::string& in, std::string& out) {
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

std::string WithoutPassword(const std::string& text) {
  if (LooksLikeConnectionString(text)) return WithoutSecretValues(text);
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
  return out.substr(0, query + 1) + WithoutSecretItems(out.substr(query + 1));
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
