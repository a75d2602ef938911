/* The lowest start-up floor: a plain C program that opens an SQLite database read-only,
 * prepares one statement on its road table and exits. What a Qt program pays above this is
 * Qt's, and what roadroute pays above the Qt Core floor (floor_core.cpp) is its own. */
#include <sqlite3.h>
#include <stdio.h>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor_sqlite DATABASE\n");
    return 2;
  }
  sqlite3* db = NULL;
  sqlite3_stmt* statement = NULL;
  int status = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
               sqlite3_prepare_v2(db, "SELECT count(*) FROM \"1\"", -1, &statement, NULL) !=
                   SQLITE_OK;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return status;
}
