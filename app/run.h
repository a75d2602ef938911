#pragma once

#include <QString>

#include "app/headless.h"
#include "ui/alerts.h"

// Opens the database and runs the window until it is closed. When the database cannot be
// opened, tells `startup_alerts` and returns 1 without making a window.
// `table` names the road table when it is not "1".
int RunWindow(const QString& database, Alerts& startup_alerts, const QString& table = {});

// The window program, in the plugin the program loads only when it opens the window (so a
// run without a window never loads Qt GUI or Qt Widgets): makes the application object,
// chooses the database as WindowDatabase does (`database` in UTF-8, `database_named` when
// the command line named it; `table` the road table, empty for "1"), runs the window on it,
// and returns the exit status.
extern "C" int RoadrouteWindowMain(int argc, char** argv, const char* database,
                                   bool database_named, const char* table);
