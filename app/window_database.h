#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/command_line.h"

// ParseArguments for arguments held as Qt's texts.
ParsedArguments ParseArguments(const QStringList& arguments);

// Asks the user for a database, starting in `folder`. Returns the chosen file, or nothing when
// the user cancels.
using AskDatabase = std::function<std::optional<QString>(const QString& folder)>;

// The folders the installed sample network may be in, most likely first: the installation the
// program itself sits in (`program_dir`/../share/roadroute), so that an unpacked or moved
// installation finds its own sample, then the folder the build was configured to install to.
QStringList SampleFolders(const QString& program_dir);

// The database the window opens: the one the command line names, opened as given even when it
// is missing (its error is the window's to show); else the default file when `working_dir`
// holds it; else the file `ask` returns, asked for starting in the first of `sample_folders`
// that holds the sample (or in `working_dir` when none does). Nothing when the user cancels.
std::optional<QString> WindowDatabase(const Options& options, const QString& working_dir,
                                      const QStringList& sample_folders, const AskDatabase& ask);

// A file dialog for SQLite files.
std::optional<QString> AskWithFileDialog(const QString& folder);
