// Writes a generated road network to a new SQLite file holding the road table "1", and
// prints the network's query: the start name and the destination name, tab-separated.
//
//   make_network grid WIDTH HEIGHT OUT
//   make_network square RECORDS OUT        the grid closest to RECORDS roads
//   make_network random RECORDS SEED OUT
//
// The file is written beside OUT and renamed onto it when complete, so OUT is either the
// whole network or untouched.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "network/road_schema.h"
#include "networks.h"

namespace {

// Owns one SQLite connection and turns its errors into exceptions. Copying is deleted because two
// owners would close the same handle twice.
class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      Fail("open");
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  // sqlite3_errmsg describes the latest call on the handle, so call this before another call
  // replaces the text.
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Removes any leftover at `path` first, since the table is created from scratch. Without a journal
// a failed write cannot be rolled back, so the caller must discard the file when this throws.
void Write(const BenchNetwork& net, const std::string& path) {
  std::remove(path.c_str());
  Db db(path);
  db.Exec("PRAGMA journal_mode=OFF");
  db.Exec("PRAGMA synchronous=OFF");
  db.Exec(CreateRoadTableSql({}, " NOT NULL").c_str());
  // One transaction spans all the inserts; otherwise each row would be committed on its own.
  db.Exec("BEGIN");
  sqlite3_stmt* insert = nullptr;
  // The nine placeholders and the bind positions below must match the number and order of
  // kRoadColumns.
  const std::string insert_sql = std::string("INSERT INTO \"") + kRoadTableName + "\" (" +
                                 ColumnList(kRoadColumns) + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
  if (sqlite3_prepare_v2(db.get(), insert_sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
    db.Fail("prepare");
  for (const Road& r : net.roads) {
    sqlite3_bind_int(insert, 1, r.number);
    // SQLITE_STATIC makes SQLite keep the pointer without copying; the name lives in `net`, which
    // outlasts the step.
    sqlite3_bind_text(insert, 2, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, r.road);
    sqlite3_bind_int(insert, 4, r.temp);
    sqlite3_bind_int(insert, 5, r.road_numeral);
    sqlite3_bind_int(insert, 6, r.an_road);
    sqlite3_bind_int(insert, 7, r.an_road_numeral);
    sqlite3_bind_double(insert, 8, r.road_speed);
    sqlite3_bind_double(insert, 9, r.an_road_speed);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      // Fail throws, so the statement is released first; finalizing reports the failed step's
      // error again, which keeps the message.
      sqlite3_finalize(insert);
      db.Fail("insert");
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_network grid WIDTH HEIGHT OUT\n"
               "       make_network square RECORDS OUT\n"
               "       make_network random RECORDS SEED OUT\n");
  return 2;
}

// Accepts a whole decimal number from 1 to 100000000, for seeds too: "12x" stops at the x and is
// refused, and an overflowing text is clamped by strtol to a value above the range.
int ToInt(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 1 || v > 100000000)
    throw std::invalid_argument(std::string("not a size: ") + text);
  return static_cast<int>(v);
}

}  // namespace

// Returns 2 when the arguments fit no form and 1 when a number is refused or writing fails.
int main(int argc, char* argv[]) {
  try {
    const std::string kind = argc > 1 ? argv[1] : "";
    BenchNetwork net;
    if (kind == "grid" && argc == 5)
      net = GridNetwork(ToInt(argv[2]), ToInt(argv[3]));
    else if (kind == "square" && argc == 4)
      net = SquareGridOf(ToInt(argv[2]));
    else if (kind == "random" && argc == 5)
      net = RandomNetwork(ToInt(argv[2]), static_cast<uint64_t>(ToInt(argv[3])));
    else
      return Usage();
    const std::string out = argv[argc - 1];
    const std::string partial = out + ".partial";
    try {
      Write(net, partial);
    } catch (...) {
      // Unwinding has already closed the database here, so the partial file is no longer open.
      std::remove(partial.c_str());
      throw;
    }
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
      std::perror(out.c_str());
      std::remove(partial.c_str());
      return 1;
    }
    std::printf("%s\t%s\n", net.start.c_str(), net.destination.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_network: %s\n", e.what());
    return 1;
  }
  return 0;
}
