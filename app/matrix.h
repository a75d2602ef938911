#pragma once

#include <cstdio>

#include "app/command_line.h"
#include "app/headless_source.h"

// --matrix: a table of totals between many origins and many destinations, answered without a
// window.
//
// The input (a file, or standard input for "-") is JSON, an object
//   {"origins": [...], "destinations": [...], "requirement": 1, "max_snap": 500,
//    "either_way": true}
// whose entries are each a road name (a string), a record ({"record": N}, N the table's
// number of one record) or a point ([lon, lat], picked as --from and --to pick); or CSV, a
// header row naming the columns role, name, record, lon and lat (in any order), then one row
// per entry: role "origin" or "destination", and a record, or a lon and lat, or else a name.
// "requirement" (1 or 3) may come from the file or from --requirement; "max_snap" and
// "either_way" from the file or from --max-snap and --either-way.
//
// Cell (i, j) is the total the single query from origin i to destination j shows (its
// distance box for requirement 1, its time box for 3, as the window writes the number), or
// null where it shows no route; each origin with a null cell carries the single query's
// reason once. Written as JSON (the entries with their records and snap distances, then the
// rows of numbers) or, with --format csv, as CSV, one row per pair.
//
// Returns 0 when the table was written; 2, writing nothing on `out`, when the input cannot be
// read as a table or an entry cannot be answered (the one error names the entry); 1 when the
// database cannot be opened or its table gave no record, or `out` cannot be written.
int RunMatrix(const Options& options, std::FILE* in, std::FILE* out, std::FILE* err,
              const SourceOpener& open);
