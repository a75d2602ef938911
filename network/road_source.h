#pragma once

#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/message.h"
#include "network/read_limit.h"
#include "network/road_table.h"

struct sqlite3;

// The one way into a road database: an SQLite (or GeoPackage) file, or a PostgreSQL table
// named by a connection URI (network/pg_location.h). A RoadSource is owned by whoever opened
// it; through it the road table, its units and the map's data of that same table are read,
// over one connection.
//
// An SQLite file is opened by URI, read-only, and - unless a write-ahead log lies beside it -
// as immutable, so that no reader ever creates or changes a file beside the database (a
// database in WAL mode gets no log or shared-memory file), and a read-only folder will do.
// A database that needs a write undone first (a hot journal) is refused with a message that
// says so.
//
// A PostgreSQL table is read whole while it is opened, inside one read-only snapshot
// (REPEATABLE READ READ ONLY), in its rows' physical order (one plain scan from the first
// page, neither synchronised nor parallel), together with its units and, when asked for, its
// map: every failure is then an error of opening, and no transaction stays open
// while a person uses the window. The connection is made with libpq by the module kPgModule
// (network/pg_module.h), so that a program reading SQLite files never loads libpq.
class RoadSource {
 public:
  // Opens `database`; `table` names the road table when it is not "1" (a URI's own `table`
  // parameter comes first). `with_map` reads a PostgreSQL table's map data in its snapshot
  // too (an SQLite file's map is read when asked for). On failure returns none and sets
  // `error` to a message naming the database (never its password). A PostgreSQL table's
  // read ends in an error after `time_limit`, or when its rows pass KeptRowsLimit().
  static std::unique_ptr<RoadSource> Open(
      const QString& database, const QString& table, Message& error, bool with_map = true,
      std::chrono::milliseconds time_limit = kDefaultReadLimit);
  ~RoadSource();
  RoadSource(const RoadSource&) = delete;
  RoadSource& operator=(const RoadSource&) = delete;

  // The database as it was given (a URI may hold a password: never shown).
  const QString& database() const { return database_; }
  // The database as messages and titles show it: a URI without its password.
  QString Shown() const;
  // The road table's name.
  const std::string& table() const { return table_; }
  bool IsPostgres() const { return postgres_; }
  // The SQLite file read; empty for PostgreSQL.
  const QString& File() const { return file_; }
  // The SQLite file's Qt SQL connection, read-only (for a view of the table's rows); not
  // valid for PostgreSQL.
  QSqlDatabase Sql() const;

  // A cheap text that changes when the data read may have changed: for a file its path,
  // size, modification time and schema cookie, with the table's name; for PostgreSQL the
  // URI without its password, the table's name and its OID.
  std::string Identity() const;

  // Whether every one of the road table, `roadroute_units` and `more` (each where the file
  // has it) is an ordinary table of the file, whose rows change only when the file does; a
  // view (over the clock, random(), or another view) or a virtual table may answer anew at
  // each read, so a copy of what it gave once would be frozen. False for PostgreSQL.
  bool ReadsOnlyTables(const std::vector<std::string>& more = {}) const;

  // The nine road columns of every record in table order (the order of a plain scan: for
  // SQLite by rowid, for PostgreSQL by the rows' physical order), by name, with names stored as bytes decoded
  // from Big5. SQLite: read anew at each call, and a read that takes longer than
  // `time_limit` (a view without end) gives no record, only its error. PostgreSQL: the table
  // read at opening, handed over once. The `x`/`y` columns, where the table has both, are
  // read in the same pass (EndPoints).
  ReadResult ReadTable(std::chrono::milliseconds time_limit = kDefaultReadLimit);
  // ReadTable for a reader on another thread (an SQLite handle may be used from any thread);
  // the source must outlive the reader, and not be read meanwhile.
  std::function<ReadResult()> AnyThreadReader(
      std::chrono::milliseconds time_limit = kDefaultReadLimit);

  // The database's units; none when it has no `roadroute_units` row with a length unit.
  std::optional<RoadUnits> Units() const { return units_; }

  // For the map's reader (map/source_geometry.h): the SQLite handle (null for PostgreSQL);
  // the `x`/`y` columns of the last table read (none when the table lacks them); a
  // PostgreSQL table's pieces layer, read in its snapshot (none without one, or when opened
  // without the map). Valid on any thread while the source lives.
  sqlite3* SqliteHandle() const { return handle_; }
  const std::optional<EndPointColumns>& EndPoints() const { return ends_; }
  const std::optional<LayerLines>& PgLayer() const { return layer_; }

 private:
  RoadSource() = default;

  QString database_;
  QString file_;
  QString connection_;  // the Qt SQL connection of an SQLite file
  // Its handle, taken on the thread that opened it: Qt hands a connection only to that
  // thread, while the handle serves a reader on any thread, one at a time.
  sqlite3* handle_ = nullptr;
  std::string table_;
  bool postgres_ = false;
  std::optional<RoadUnits> units_;
  std::optional<EndPointColumns> ends_;
  // PostgreSQL: what was read at opening.
  std::optional<ReadResult> pg_table_;
  std::optional<LayerLines> layer_;
  std::string pg_oid_;
};

// Decodes Big5 bytes to UTF-8; none when the bytes are not valid Big5.
std::optional<std::string> DecodeBig5(const QByteArray& bytes);

// Adds a cell read as bytes: in the name column old Big5 text, decoded here (a cell that
// fails to load where the bytes are not Big5); in a number column bytes, which the loader
// refuses. Both readers add their bytes through this.
void AddBytesCell(RoadTable& table, RoadColumn column, const char* bytes, std::size_t size);
