#include "import/road_db_writer.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "import/import_error.h"
#include "network/road_schema.h"

namespace {

// The path of the temporary file while it is written; a plain array so that a signal
// handler may read it.
char g_pending[4096] = {};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Int(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Real(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  void Text(int i, const std::string& v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void Run() {
    if (sqlite3_step(stmt_) != SQLITE_DONE) Fail("write");
    sqlite3_reset(stmt_);
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw ImportError(std::string("cannot ") + what + " the road table: " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw ImportError("cannot write the road table: " + message);
  }
}

void WriteTables(sqlite3* db, const RoadRecords& records,
                 const std::function<void(double)>& progress) {
  // The file is new and private until renamed: it needs no journal of its own.
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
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
    if (++done % 4096 == 0) progress(static_cast<double>(done) / total);
  }
  Exec(db, "COMMIT");
}

}  // namespace

const char* PendingOutput() { return g_pending[0] ? g_pending : nullptr; }

void WriteRoadDatabase(const std::string& output, const RoadRecords& records, bool force,
                       const std::function<void(double)>& progress) {
  if (!force && access(output.c_str(), F_OK) == 0)
    throw ImportError("\"" + output + "\" exists; use --force to replace it");

  std::string temp = output + ".XXXXXX";
  if (temp.size() >= sizeof g_pending) throw ImportError("output path too long: " + output);
  const int fd = mkstemp(temp.data());
  if (fd < 0)
    throw ImportError("cannot create a file beside \"" + output + "\": " + std::strerror(errno));
  // A new file gets the permissions any file the user makes gets, not mkstemp's 0600.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  std::memcpy(g_pending, temp.c_str(), temp.size() + 1);

  sqlite3* db = nullptr;
  try {
    if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw ImportError("cannot open \"" + temp + "\": " + sqlite3_errmsg(db));
    WriteTables(db, records, progress);
    if (sqlite3_close(db) != SQLITE_OK) throw ImportError("cannot close \"" + temp + "\"");
    db = nullptr;
    // Without --force, link() refuses an output that appeared meanwhile.
    if (force ? std::rename(temp.c_str(), output.c_str()) != 0
              : link(temp.c_str(), output.c_str()) != 0 || unlink(temp.c_str()) != 0)
      throw ImportError("cannot write \"" + output + "\": " + std::strerror(errno));
  } catch (...) {
    sqlite3_close(db);
    unlink(temp.c_str());
    g_pending[0] = '\0';
    throw;
  }
  g_pending[0] = '\0';
}
