#include "network/pg_connection.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "network/road_schema.h"

namespace {

bool InEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::string* Parameter(PgLocation& location, const std::string& key) {
  for (auto& [k, v] : location.parameters)
    if (k == key) return &v;
  return nullptr;
}

std::string TooLong(const PgLocation& location, const std::string& name) {
  return "the table name \"" + name + "\" in \"" + location.shown + "\" is " +
         std::to_string(name.size()) + " bytes long; PostgreSQL keeps at most " +
         std::to_string(kPgNameLimit);
}

}  // namespace

bool PgLocation::UseTable(const std::string& name, std::string& error) {
  if (!name.empty() && !table_named) table = name;
  if (FitsPgName(table)) return true;
  error = TooLong(*this, table);
  return false;
}

void PgLocation::LimitStatements() {
  // A later `-c` wins, so that the URI's or the environment's own setting stays in force.
  std::string options = "-c statement_timeout=" + std::to_string(kPgStatementTimeoutSeconds) + "s";
  if (std::string* given = Parameter(*this, "options")) {
    *given = options + " " + *given;
    return;
  }
  if (InEnvironment("PGOPTIONS")) options += std::string(" ") + std::getenv("PGOPTIONS");
  parameters.emplace_back("options", options);
}

std::optional<PgLocation> ParsePgLocation(const std::string& uri, std::string& error) {
  PgLocation location;
  location.shown = WithoutPassword(uri);
  // (Built, not assigned from the literal: GCC 12 reports a false overlap in the assignment.)
  location.table = std::string(std::string_view(kRoadTableName));
  // `table` is the program's own parameter, which libpq does not know: it is taken out of
  // the query before libpq reads the rest.
  std::string rest = uri;
  // The query begins after the user information, which libpq ends at the first `@` before
  // any `/`: a password may hold a `?`.
  const std::size_t authority = uri.find("://") == std::string::npos ? 0 : uri.find("://") + 3;
  const std::size_t userinfo_end = uri.find_first_of("@/", authority);
  const std::size_t question = uri.find(
      '?', userinfo_end != std::string::npos && uri[userinfo_end] == '@' ? userinfo_end : authority);
  if (question != std::string::npos) {
    rest = uri.substr(0, question);
    std::string kept;
    std::size_t begin = question + 1;
    while (begin <= uri.size()) {
      std::size_t end = uri.find('&', begin);
      if (end == std::string::npos) end = uri.size();
      const std::string item = uri.substr(begin, end - begin);
      // Keys are decoded as libpq decodes its own, so that `t%61ble` names the table too.
      const std::size_t equals = item.find('=');
      std::string key;
      if (equals != std::string::npos && PercentDecode(item.substr(0, equals), key) &&
          key == "table") {
        location.table_named = true;
        if (!PercentDecode(item.substr(equals + 1), location.table) || location.table.empty() ||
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
  if (!FitsPgName(location.table)) {
    error = TooLong(location, location.table);
    return std::nullopt;
  }
  char* parse_error = nullptr;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(rest.c_str(), &parse_error), &PQconninfoFree);
  if (!options) {
    error = "the connection URI \"" + location.shown + "\" is not valid";
    if (parse_error != nullptr) {
      std::string why = parse_error;
      while (!why.empty() && why.back() == '\n') why.pop_back();
      // libpq's message quotes the part it could not read, which may be the password (as a
      // port, when the password holds a `/`): the quoted parts are left out.
      std::string kept;
      bool quoted = false;
      for (const char c : why) {
        if (c == '"') {
          if (!quoted) kept += "\"...\"";
          quoted = !quoted;
        } else if (!quoted) {
          kept += c;
        }
      }
      if (kept.find(':') != std::string::npos && uri.find('@') != std::string::npos)
        kept = kept.substr(0, kept.find(':'));
      error += ": " + kept;
      PQfreemem(parse_error);
    }
    return std::nullopt;
  }
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o)
    if (o->val != nullptr) location.parameters.emplace_back(o->keyword, o->val);
  // A password holding a `/` ends libpq's host at its `:`, which makes the password's start
  // the port: libpq would quote it in its error. A port is numbers, each host's one.
  if (const std::string* port = Parameter(location, "port");
      port != nullptr && port->find_first_not_of("0123456789,") != std::string::npos) {
    error = "the connection URI \"" + location.shown + "\" is not valid: its port is not a number";
    return std::nullopt;
  }
  if (Parameter(location, "connect_timeout") == nullptr && !InEnvironment("PGCONNECT_TIMEOUT"))
    location.parameters.emplace_back("connect_timeout", std::to_string(kPgConnectTimeoutSeconds));
  return location;
}

std::optional<PgConnection> ConnectPg(const PgLocation& location, std::string& error) {
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : location.parameters) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PgConnection conn(PQconnectdbParams(keys.data(), values.data(), 0), &PQfinish);
  if (!conn) {
    error = "out of memory";
    return std::nullopt;
  }
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    error = OneLine(PQerrorMessage(conn.get()));
    return std::nullopt;
  }
  return conn;
}

PgResult PgExec(PGconn* conn, const std::string& sql, const std::vector<std::string>& params,
                bool binary) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  return PgResult(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, binary ? 1 : 0),
                  &PQclear);
}

bool PgOk(const PgResult& r) {
  const ExecStatusType s = PQresultStatus(r.get());
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}
