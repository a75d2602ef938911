#pragma once

#include <QString>
#include <cstdio>

#include "app/command_line.h"
#include "ui/alerts.h"

// The Qt SQL connection the program reads the road table through.
inline const QString kRoadConnection = QStringLiteral("roadroute");

// Opens the database and runs the window until it is closed. When the database cannot be
// opened, tells `startup_alerts` and returns 1 without making a window.
int RunWindow(const QString& database, Alerts& startup_alerts);

// Answers one query with the window's controls, as a person would work them, and prints the
// answer to `out`. Returns 0 when the query ran, 1 when the database could not be opened,
// 2 when the start road is not in the start list. Failures that stop the query go to `err`
// (or, with --json, into the printed object).
int RunQuery(const Options& options, std::FILE* out, std::FILE* err);
