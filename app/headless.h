#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/answer.h"
#include "app/command_line.h"
#include "app/headless_source.h"
#include "form/form_model.h"
#include "map/geometry.h"

// The runs without a window. Plain C++: a run answered from a prepared file loads no Qt
// library; the database itself is read through the SourceOpener it is given.

// The one error of a database whose road table gave no record at all (a missing table or
// column, an empty table, a first record that cannot be read): the program's sentence naming
// the file and the table, then what loading said (the error boxes among `load_alerts`). Such
// a database is refused as a whole, like a file that cannot be opened; a table that loads
// part way keeps its records.
Message UnloadableTable(const std::string& database, const std::vector<Alert>& load_alerts,
                        const std::string& table = {});

// A message as the runs without a window print it.
std::string PrintedText(const Message& message);

// The text a headless run prints for a line of output: control characters (terminal escapes,
// line breaks, the bell) written as \n, \r, \t or \u001b, and a backslash doubled, so that a
// name can neither break the line format nor drive the terminal; bytes that are not UTF-8
// as U+FFFD.
std::string EscapeControls(const std::string& text);

// The processors this process may run on.
std::size_t AvailableProcessors();

// Draws --map-image: the map of `geometry` (the network's lines, as read for `form`), with
// the route `form` last showed and its picks, into the file `options` names. Why not, when it
// cannot. Made by the program's picture plugin, which alone loads Qt GUI.
using MapImageDrawer = std::function<std::optional<std::string>(
    const Options& options, const NetworkGeometry& geometry, const FormModel& form)>;

// Answers one query without a window and prints the answer to `out`. Returns 0 when the
// query ran, 1 when the database could not be opened or its table gave no record, or when
// `out` could not be written (said on `err`), 2 when the start road is not in the start
// list. Failures that stop the query go to `err` (or, with --json, into the printed object).
// With --map-image, `draw_image` draws the map after the query (or, without a start, the
// network alone, and nothing is printed); a picture that cannot be drawn fails the run with 1.
// `open` opens the database (the prepared file in the cache folder unless --no-cache).
int RunQuery(const Options& options, std::FILE* out, std::FILE* err, const SourceOpener& open,
             const MapImageDrawer& draw_image = {});

// Reads the table once and answers the queries read from `in`, one JSON object a line,
// with one compact JSON answer a line on `out`, in order. Every query starts from the form
// as loaded, so an answer never depends on the lines before it. A line that cannot be
// asked gets an answer whose `error` says why, and the run goes on. Returns 0 when every
// line was asked, 2 when a line could not be, 1 (saying why on `err`, reading nothing) when
// the database could not be opened or its table gave no record, and 1 (saying why on `err`,
// stopping there) when `in` cannot be read or `out` cannot be written.
// `table` names the road table when it is not "1".
// A line longer than `limits.max_line` gets an error answer unread; picks keep to
// `limits.max_snap` unless a line says otherwise; reading keeps to `limits.read_timeout`.
// `prepared_folder`: where prepared networks are kept; empty: none is used.
int RunBatch(const std::string& database, std::FILE* in, std::FILE* out, std::FILE* err,
             const SourceOpener& open, const std::string& table = {},
             const RunLimits& limits = {}, const std::string& prepared_folder = {});
