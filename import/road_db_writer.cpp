/*
 * Fills an existing empty file with the road and units tables through SQLite. WriteRoadDatabase
 * opens and owns the connection, WriteTables runs the whole transaction on it, and Statement wraps
 * a prepared statement that is bound and run once per row. Checked calls that fail go to Fail,
 * which reads the reason from the connection and so must run before it is closed.
 */
#include "import/road_db_writer.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "import/import_error.h"
#include "network/road_schema.h"

namespace {

// Never returns. A null `db` means that SQLite could not even allocate the connection, hence "out
// of memory".
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  std::string message = "cannot " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
  // An I/O error says more with the system's reason (a full disk, a file size limit).
  if (db && (sqlite3_errcode(db) == SQLITE_IOERR || sqlite3_errcode(db) == SQLITE_FULL) &&
      sqlite3_system_errno(db) != 0)
    message += std::string(" (") + std::strerror(sqlite3_system_errno(db)) + ")";
  throw ImportError(message);
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // When this throws, the destructor does not run; a failed prepare leaves `stmt_` null, so
    // nothing is left to finalize.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      Fail(db_, "prepare the road table's statement");
  }
  ~Statement() { sqlite3_finalize(stmt_); }  // its errors were reported by the calls before
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Int(int i, std::int64_t v) { Check(sqlite3_bind_int64(stmt_, i, v)); }
  void Real(int i, double v) { Check(sqlite3_bind_double(stmt_, i, v)); }
  void Text(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so `v` need not outlive the call.
    Check(sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  void Run() {
    if (sqlite3_step(stmt_) != SQLITE_DONE) Fail(db_, "write the road table");
    // A reset readies the statement for the next row but keeps the old bindings, so the caller
    // binds every parameter again.
    Check(sqlite3_reset(stmt_));
  }

 private:
  void Check(int result) {
    if (result != SQLITE_OK) Fail(db_, "write the road table");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(db, "write the road table");
}

void WriteTables(sqlite3* db, const RoadRecords& records,
                 const std::function<void(double)>& progress) {
  // The file is new and private until renamed: it needs no journal of its own. The commit
  // flushes it to disk (synchronous=FULL), so that a renamed file is a whole one.
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; BEGIN");
  Exec(db, CreateRoadTableSql(", x REAL, y REAL").c_str());
  Exec(db, CreateUnitsTableSql().c_str());
  {
    Statement units(db, (std::string("INSERT INTO ") + kUnitsTableName + " VALUES (?, ?)").c_str());
    units.Text(1, kLengthUnit);
    units.Text(2, kTimeUnit);
    units.Run();
  }
  Statement insert(db, (std::string("INSERT INTO \"") + kRoadTableName +
                        "\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .c_str());
  const double total = static_cast<double>(records.records.size());
  std::size_t done = 0;
  for (const ImportRecord& r : records.records) {
    insert.Int(1, r.number);
    insert.Text(2, r.roadname);
    insert.Int(3, r.road);
    insert.Int(4, r.temp);
    insert.Int(5, r.road_numeral);
    insert.Int(6, r.an_road);
    insert.Int(7, r.an_road_numeral);
    insert.Real(8, r.road_speed);
    insert.Real(9, r.an_road_speed);
    insert.Real(10, r.x);
    insert.Real(11, r.y);
    insert.Run();
    // Of 10000 records, progress is told after 4096 (0.4096) and 8192 (0.8192).
    if (++done % 4096 == 0) progress(static_cast<double>(done) / total);
  }
  Exec(db, "COMMIT");
}

}  // namespace

void WriteRoadDatabase(const std::string& path, const RoadRecords& records,
                       const std::function<void(double)>& progress) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE the file must already exist.
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  try {
    if (opened != SQLITE_OK) Fail(db, "open the new file \"" + path + "\"");
    WriteTables(db, records, progress);
  } catch (...) {
    // Unwinding has finalized the statements of WriteTables by now; a live one would make
    // sqlite3_close refuse. SQLite can hand back a connection even when opening fails, so that
    // case is closed here too, and closing null does nothing.
    sqlite3_close(db);
    throw;
  }
  // A refused close leaves the connection valid, so Fail can still read its message.
  if (sqlite3_close(db) != SQLITE_OK) Fail(db, "close the new file \"" + path + "\"");
}
