#pragma once

#include <QString>
#include <optional>

// Asks for a road database: an SQLite file, picked with the file dialog starting in `folder`,
// or a PostgreSQL connection URI typed in. Returns what was given, or nothing when the user
// cancels. Used where the window asks for a database, and again after one it could not use.
std::optional<QString> AskForDatabase(const QString& folder);
