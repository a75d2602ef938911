/*
 * Keeps, by connection name, what the PostgreSQL module read when that connection was opened. A
 * successful open stores the table, units and source in one process-wide map, and the later
 * lookups answer from it without asking the server. The map has no lock, so calls from several
 * threads must be serialised.
 */
#include "network/pg_database.h"

#include <map>
#include <string>

#include "network/module_loader.h"
#include "network/pg_location.h"
#include "network/pg_module.h"

namespace {

struct PgRead {
  std::optional<ReadResult> table;
  std::optional<RoadUnits> units;
  PgSource source;
};

std::map<QString, PgRead>& Reads() {
  static std::map<QString, PgRead> reads;
  return reads;
}

}  // namespace

std::optional<Message> OpenPgRoadDatabase(const QString& uri, const QString& connection,
                                          const QString& table) {
  std::string why;
  const auto open = reinterpret_cast<PgOpenFunction>(ModuleSymbol(kPgModule, kPgOpenSymbol, why));
  if (open == nullptr)
    return Message{MessageId::PgNoModule, {WithoutPassword(uri.toStdString()), why}, {}};
  PgTableRead read;
  std::optional<Message> failure;
  open(uri, connection, table, read, failure);
  if (failure) {
    // A failed reopening also drops an earlier read under the same name, so no lookup returns
    // stale data.
    ForgetPgRead(connection);
    return failure;
  }
  Reads()[connection] = PgRead{std::move(read.table), std::move(read.units),
                               PgSource{uri.toStdString(), read.table_name}};
  return std::nullopt;
}

std::optional<ReadResult> TakePgRoadTable(const QString& connection) {
  const auto it = Reads().find(connection);
  if (it == Reads().end() || !it->second.table) return std::nullopt;
  std::optional<ReadResult> table = std::move(it->second.table);
  // A moved-from optional still counts as filled: without the reset, a second call would return a
  // hollow table instead of none. The entry itself stays for the units and source.
  it->second.table.reset();
  return table;
}

bool IsPgConnection(const QString& connection) { return Reads().contains(connection); }

// None means an unknown connection or one without units; IsPgConnection tells them apart.
std::optional<RoadUnits> PgUnits(const QString& connection) {
  const auto it = Reads().find(connection);
  return it == Reads().end() ? std::nullopt : it->second.units;
}

std::optional<PgSource> PgSourceOf(const QString& connection) {
  const auto it = Reads().find(connection);
  if (it == Reads().end()) return std::nullopt;
  return it->second.source;
}

void ForgetPgRead(const QString& connection) { Reads().erase(connection); }
