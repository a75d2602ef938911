#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "network/read_limit.h"

// Interrupts the statements of an SQLite connection that are still running when the time
// limit has passed, through SQLite's progress handler, for as long as it lives. A statement
// it stops fails with SQLITE_INTERRUPT.
class SqliteDeadline {
 public:
  SqliteDeadline(sqlite3* db, std::chrono::milliseconds limit)
      : db_(db), limit_(limit), end_(std::chrono::steady_clock::now() + limit) {
    // Every few thousand virtual machine steps: a fraction of a millisecond.
    sqlite3_progress_handler(db_, 4096, &SqliteDeadline::Check, this);
  }
  ~SqliteDeadline() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  SqliteDeadline(const SqliteDeadline&) = delete;
  SqliteDeadline& operator=(const SqliteDeadline&) = delete;

  // Whether a statement was stopped for taking too long.
  bool expired() const { return expired_; }

  // The limit, as "60 s" or "0.5 s", for the message of a read that was stopped.
  std::string LimitText() const { return ::LimitText(limit_); }

 private:
  static int Check(void* self) {
    auto* deadline = static_cast<SqliteDeadline*>(self);
    if (std::chrono::steady_clock::now() < deadline->end_) return 0;
    deadline->expired_ = true;
    return 1;
  }

  sqlite3* db_;
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point end_;
  bool expired_ = false;
};
