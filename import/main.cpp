/*
 * Runs an import from the command line: the arguments become one ImportRoads call, and the summary
 * it returns becomes lines on stderr. Requested help and version text goes to stdout; everything
 * else printed here goes to stderr. Signal handling is set up first, then the arguments are parsed
 * and checked, and only then is any input or output touched. Each failure met here goes through
 * Fail, which prints one prefixed message and gives exit status 1.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <new>

#include "import/import.h"
#include "import/import_error.h"
#include "import/output_file.h"
#include "network/escaped_text.h"
#include "network/pg_location.h"

#ifndef ROADROUTE_VERSION
// Has to be a string literal: it is pasted into QStringLiteral as well as printed with %s.
#define ROADROUTE_VERSION "0"
#endif

namespace {

constexpr char kUsage[] = "usage: roadroute-import INPUT -o OUTPUT.sqlite [--force]";

// Every line the importer prints about its input or output shows their text escaped: a name
// from a file can neither break the line nor drive the terminal.
std::string Shown(const std::string& text) { return EscapeControlsUtf8(text); }

// Returns the exit status, so that main can report and leave in one statement. Only the message is
// escaped; the usage text is added afterwards because its own line break must survive.
int Fail(const std::string& message, bool with_usage = false) {
  std::fprintf(stderr, "roadroute-import: %s\n%s", Shown(message).c_str(),
               with_usage ? (std::string(kUsage) + "\n").c_str() : "");
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // First, before any thread starts: every thread then leaves the ending signals to the one
  // that removes the temporary file.
  HandleInterrupts();

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("roadroute-import"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ROADROUTE_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Turns the drivable ways of OpenStreetMap data (XML, also bzip2- or gzip-compressed, PBF "
      "or O5M; with their turn restrictions and the barriers closed to cars) or of a GeoJSON "
      "FeatureCollection of ways into a road database that roadroute opens. The input's format "
      "is told by its content."));
  // Help without Qt's own options (addHelpOption would add --help-all).
  const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                       QStringLiteral("Prints this help and exits."));
  const QCommandLineOption version_option({QStringLiteral("v"), QStringLiteral("version")},
                                          QStringLiteral("Prints the version and exits."));
  const QCommandLineOption output_option({QStringLiteral("o"), QStringLiteral("output")},
                                         QStringLiteral("The SQLite file to write, or a PostgreSQL "
                                                        "connection URI "
                                                        "(postgresql://[user@]host[:port]/dbname"
                                                        "?table=NAME)."),
                                         QStringLiteral("OUTPUT.sqlite"));
  const QCommandLineOption force_option(QStringLiteral("force"),
                                        QStringLiteral("Replaces OUTPUT when it exists."));
  for (const QCommandLineOption& option :
       {help_option, version_option, output_option, force_option})
    parser.addOption(option);
  parser.addPositionalArgument(
      QStringLiteral("INPUT"),
      QStringLiteral("The input file, or a PostgreSQL connection URI naming a pgRouting edge "
                     "table (postgresql://[user@]host[:port]/dbname?table=ways)."));
  // parse() only reports a bad command line, where process() would print and exit by itself; this
  // way the error gets the importer's prefix and usage line.
  if (!parser.parse(QCoreApplication::arguments()))
    return Fail("the command line is not understood: " + parser.errorText().toStdString(), true);
  // Help and version are answered before INPUT and -o are checked, so "roadroute-import -h" works
  // with neither.
  if (parser.isSet(help_option)) {
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    // stdout is buffered, so a failed write may show only at the flush; status 0 means the text
    // really went out.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (parser.isSet(version_option)) {
    std::printf("roadroute-import %s\n", ROADROUTE_VERSION);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }

  const QStringList inputs = parser.positionalArguments();
  // Two input files, for example, end here with "expected one INPUT, got 2".
  if (inputs.size() != 1)
    return Fail("expected one INPUT, got " + std::to_string(inputs.size()), true);
  if (!parser.isSet(output_option)) return Fail("missing -o OUTPUT.sqlite", true);

  const std::string input = inputs.front().toLocal8Bit().toStdString();
  // When -o is given more than once, value() returns the last one.
  const std::string output = parser.value(output_option).toLocal8Bit().toStdString();
  try {
    // Lives inside the try block, so it is destroyed before a handler below prints its message.
    Progress progress;
    const ImportSummary summary = ImportRoads(input, output, parser.isSet(force_option), progress);
    for (const std::string& leftover : summary.leftovers_removed)
      std::fprintf(stderr, "roadroute-import: removed \"%s\", left by an import that was killed\n",
                   Shown(leftover).c_str());
    const RoadRecords& written = summary.records;
    // Brings its own leading comma, so that it vanishes whole from the line below: 0 gives
    // nothing, 1 gives ", 1 copy for via-way restrictions", 3 gives ", 3 copies for via-way
    // restrictions".
    const std::string copies = written.restriction_records == 0
                                   ? std::string()
                                   : ", " + std::to_string(written.restriction_records) +
                                         (written.restriction_records == 1 ? " copy" : " copies") +
                                         " for via-way restrictions";
    // OUTPUT may be a connection URI, so its password is taken out before the text is shown.
    std::fprintf(stderr,
                 "roadroute-import: wrote %s: %zu records (%zu pieces, %zu one-way records%s, "
                 "%zu chain records, 1 entry record)\n",
                 Shown(WithoutPassword(output)).c_str(), written.records.size(), written.pieces,
                 written.piece_records, copies.c_str(), written.chain_records);
    // The output is already written at this point, so a warning leaves the exit status at 0.
    if (!summary.warning.empty())
      std::fprintf(stderr, "roadroute-import: warning: %s\n", Shown(summary.warning).c_str());
    if (!summary.output_note.empty())
      std::fprintf(stderr, "roadroute-import: note: %s\n", Shown(summary.output_note).c_str());
    for (const std::string& line : RestrictionLines(summary))
      std::fprintf(stderr, "roadroute-import: %s\n", Shown(line).c_str());
    if (const std::string notes = NotesLine(summary.notes); !notes.empty())
      std::fprintf(stderr, "roadroute-import: %s\n", Shown(notes).c_str());
  } catch (const ImportError& e) {
    return Fail(e.what());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc and ImportError both derive from std::exception, so their handlers must stay
    // ahead of the general one or their own wording would never be used.
    return Fail("the import ran out of memory (std::bad_alloc)");
  } catch (const std::exception& e) {
    return Fail(std::string("the import failed: ") + e.what());
  }
  return 0;
}
