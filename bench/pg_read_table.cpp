// Reads the road table of a database (a file or a PostgreSQL URI) as the program does at
// start, and prints the seconds it took: connecting, the read-only transaction and the copy
// into the typed columns, without loading the network.
//
//   pg_read_table DATABASE
#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "network/road_source.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: pg_read_table DATABASE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  Message error;
  // The table alone, as psql's copy reads it: no map.
  const auto source = RoadSource::Open(QString::fromLocal8Bit(argv[1]), {}, error, false);
  if (!source) {
    std::fprintf(stderr, "%s\n", ChineseText(error).c_str());
    return 1;
  }
  const ReadResult read = source->ReadTable();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu records read in %.3f s\n", read.table.size(), seconds);
  return read.error ? 1 : 0;
}
