#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "import/import.h"
#include "import/road_db_writer.h"

#ifndef ROADROUTE_VERSION
#define ROADROUTE_VERSION "0"
#endif

namespace {

// An interrupted import leaves no temporary file behind.
extern "C" void RemovePendingAndExit(int signal) {
  if (const char* pending = PendingOutput()) unlink(pending);
  _exit(128 + signal);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "roadroute-import: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("roadroute-import"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Turns the drivable ways of OpenStreetMap data (XML .osm, .osm.bz2, .osm.gz, PBF "
      ".osm.pbf, or a GeoJSON FeatureCollection of ways) into a road database that roadroute "
      "opens."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption output_option({QStringLiteral("o"), QStringLiteral("output")},
                                         QStringLiteral("The SQLite file to write."),
                                         QStringLiteral("OUTPUT.sqlite"));
  const QCommandLineOption force_option(QStringLiteral("force"),
                                        QStringLiteral("Replaces OUTPUT when it exists."));
  parser.addOption(output_option);
  parser.addOption(force_option);
  parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("The input file."));
  parser.process(app);  // --help and --version print and exit 0; a bad option exits 1

  const QStringList inputs = parser.positionalArguments();
  if (inputs.size() != 1)
    return Fail("expected one INPUT, got " + std::to_string(inputs.size()) +
                "\nusage: roadroute-import INPUT -o OUTPUT.sqlite [--force]");
  if (!parser.isSet(output_option)) return Fail("missing -o OUTPUT.sqlite");

  std::signal(SIGINT, RemovePendingAndExit);
  std::signal(SIGTERM, RemovePendingAndExit);
  std::signal(SIGHUP, RemovePendingAndExit);

  const std::string input = inputs.front().toLocal8Bit().toStdString();
  const std::string output = parser.value(output_option).toLocal8Bit().toStdString();
  try {
    Progress progress;
    const RoadRecords written = ImportRoads(input, output, parser.isSet(force_option), progress);
    std::fprintf(stderr,
                 "roadroute-import: wrote %s: %zu records (%zu pieces, %zu one-way records, "
                 "%zu chain records, 1 entry record)\n",
                 output.c_str(), written.records.size(), written.pieces, written.piece_records,
                 written.chain_records);
  } catch (const std::exception& e) {  // ImportError, or the memory ran out
    return Fail(e.what());
  }
  return 0;
}
