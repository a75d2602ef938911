/*
 * Runs an import from end to end and words its outcome for the user. ImportRoads checks the
 * output, reads the input into a RoadSource, builds the road records from it and writes them
 * either to PostgreSQL or to a temporary file that is committed last. What it learns on the way is
 * gathered in an ImportSummary. RestrictionLines turns that summary into text about turn
 * restrictions, and NotesLine does the same for the notes on skipped or repaired data.
 */
#include "import/import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "import/output_file.h"
#include "import/pg_road_io.h"
#include "import/readers.h"
#include "import/road_db_writer.h"
#include "network/pg_location.h"

namespace {

// Zero takes the plural form: "0 ways", "1 way", "2 ways".
std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ImportSummary ImportRoads(const std::string& input, const std::string& output, bool force,
                          Progress& progress) {
  // The output is checked before a byte of the input is read, the input's kind before its
  // ways are, so that a mistake costs no time and destroys nothing.
  // A PostgreSQL output or input is named by a connection URI (import/pg_road_io.h).
  const bool to_pg = IsPostgresUri(output);
  // A key=value connection string would otherwise become a file's name, password and all.
  if (!to_pg && LooksLikeConnectionString(output))
    throw ImportError("the output \"" + WithoutPassword(output) +
                      "\" is a key=value connection string; -o takes a file's path or a "
                      "postgresql:// URI");
  if (!IsPostgresUri(input) && LooksLikeConnectionString(input))
    throw ImportError("the input \"" + WithoutPassword(input) +
                      "\" is a key=value connection string; a PostgreSQL input is named by a "
                      "postgresql:// URI");
  // Holds a value just when the output is a file; the later uses of `file->` rely on the
  // PostgreSQL branch having returned. A PostgreSQL input has no path to hand over, so an empty
  // string is passed for it.
  std::optional<OutputFile> file;
  if (to_pg)
    CheckPgOutput(output, force);
  else
    file.emplace(output, IsPostgresUri(input) ? std::string() : input, force);

  ImportSummary summary;
  if (file) summary.leftovers_removed = file->leftovers_removed();
  RoadSource source;
  if (IsPostgresUri(input)) {
    source = ReadPgRoutingEdges(input, progress);
  } else if (const InputKind kind = DetectInput(input); kind.format == InputFormat::GeoJson) {
    std::ifstream in(input, std::ios::binary);
    if (!in) throw ImportError("cannot open the input \"" + input + "\"");
    // Starts zeroed, so the size passed on is 0 if stat cannot fill it in.
    struct stat st {};
    stat(input.c_str(), &st);
    source = ReadGeoJson(in, static_cast<double>(st.st_size), input, progress);
  } else {
    source = ReadOsm(osmium::io::File(input, kind.osmium_format), input, progress);
    // Lets RestrictionLines go on to the counts of restrictions and barriers, which it leaves out
    // for other inputs.
    summary.osm_input = true;
  }
  // Copied before `source` is emptied below, and before the tallies from building the records are
  // added.
  summary.notes = source.notes;
  if (source.ways.empty())
    throw ImportError("\"" + WithoutPassword(input) + "\" holds no way a car may drive on (of " +
                      Plural(source.ways_seen, "way", "ways") + ")");
  summary.records = BuildRoadRecords(source);
  for (std::size_t k = 0; k < kRestrictionProblems; ++k) {
    const RestrictionTally& found = summary.records.unused_restrictions[k];
    RestrictionTally& all = summary.notes.unused_restrictions[k];
    // Must come before the count is added, or the test would miss an empty tally. If reading
    // counted 2 with relation 10 as example and building 3 with relation 20, the result is 5 with
    // relation 10; had reading counted none, it would be 3 with relation 20.
    if (all.count == 0) all.example = found.example;
    all.count += found.count;
  }
  source = RoadSource();  // the ways are in the records now
  const auto writing = [&progress](double done) {
    progress.Update(Progress::Stage::Writing, done);
  };
  if (to_pg) {
    summary.output_note = WritePgRoadTable(output, summary.records, force, writing);
    progress.Finish();
    return summary;
  }
  // If writing throws, Commit is not reached, so the records go to the temporary path and the
  // output is put in place as the last step.
  WriteRoadDatabase(file->temporary(), summary.records, writing);
  progress.Finish();
  summary.warning = file->Commit();
  return summary;
}

// Gives up to three lines: the note on the format, what was applied, and what was not used and
// why.
std::vector<std::string> RestrictionLines(const ImportSummary& summary) {
  std::vector<std::string> lines;
  const ImportNotes& notes = summary.notes;
  if (notes.format_without_restrictions)
    lines.push_back("note: GeoJSON carries no turn restrictions or barriers; none applied");
  if (!summary.osm_input) return lines;
  lines.push_back(
      Plural(summary.records.restrictions_applied, "turn restriction", "turn restrictions") +
      " applied; " + Plural(summary.records.barriers_cut, "barrier", "barriers") + " cut a way");
  // Indexed by the same k as unused_restrictions, so the texts must keep the order of its tallies.
  // The last entry is a single text made of two adjacent literals.
  static constexpr const char* kProblems[kRestrictionProblems] = {
      "of a kind cars do not follow",
      "without one from way, one via node or via ways, and one to way",
      "with a member the input does not hold as a drivable way or a node on one",
      "whose from, via and to do not meet in a direction a car may drive",
      ("whose via ways run through more than 32 pieces, or that would copy more records than "
       "there are one-way records")};
  std::string unused;
  for (std::size_t k = 0; k < kRestrictionProblems; ++k) {
    const RestrictionTally& t = notes.unused_restrictions[k];
    if (t.count == 0) continue;
    // One entry reads, for example, "2 of a kind cars do not follow (relation 10)".
    unused += (unused.empty() ? "" : "; ") + std::to_string(t.count) + " " + kProblems[k] +
              " (relation " + std::to_string(t.example) + ")";
  }
  if (!unused.empty()) lines.push_back("turn restrictions not used: " + unused);
  return lines;
}

// Returns an empty string when there is nothing to report; otherwise the parts are joined by "; "
// into one line.
std::string NotesLine(const ImportNotes& notes) {
  std::vector<std::string> parts;
  // Ways counted without their value being kept are included in the total: 3 and 2 ways with two
  // listed values and 4 others make 9.
  std::size_t unknown = notes.unknown_maxspeed_others;
  for (const auto& [value, count] : notes.unknown_maxspeed) unknown += count;
  if (unknown) {
    // The most common values, so that the line stays one line.
    std::vector<std::pair<std::size_t, std::string>> values;
    for (const auto& [value, count] : notes.unknown_maxspeed) values.emplace_back(count, value);
    // Sorts by count alone, highest first; being stable, it leaves equal counts in the order the
    // notes list them.
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string list;
    constexpr std::size_t kShown = 5;
    for (std::size_t i = 0; i < values.size() && i < kShown; ++i)
      list += (i ? ", \"" : "\"") + values[i].second + "\" " + std::to_string(values[i].first);
    // The dots show that the list is incomplete, either because there are more than five values or
    // because some ways were counted without theirs.
    if (values.size() > kShown || notes.unknown_maxspeed_others) list += ", ...";
    parts.push_back("maxspeed not understood on " + Plural(unknown, "way", "ways") + " (" + list +
                    "), default speed used");
  }
  if (notes.implausible_maxspeed)
    parts.push_back("maxspeed outside 1 to 300 km/h on " +
                    Plural(notes.implausible_maxspeed, "way", "ways") + ", default speed used");
  if (notes.ways_without_nodes)
    parts.push_back(Plural(notes.ways_without_nodes, "drivable way", "drivable ways") +
                    " without two nodes the file holds");
  if (notes.replaced_names)
    parts.push_back(Plural(notes.replaced_names, "name", "names") +
                    " with invalid UTF-8 repaired with U+FFFD");
  if (notes.conflicting_nodes)
    parts.push_back(Plural(notes.conflicting_nodes, "node", "nodes") +
                    " repeating an earlier node's id with other coordinates, the last one used");
  if (parts.empty()) return {};
  std::string line = "skipped: ";
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
  return line;
}
