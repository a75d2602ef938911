#pragma once

#include <QString>
#include <optional>

#include "app/headless.h"
#include "app/window_database.h"
#include "ui/alerts.h"

// How a window run on one database ended.
enum class WindowEnd {
  Closed,       // the window was shown and closed
  BadDatabase,  // the database could not be used; no window was shown
  Reopen,       // the window was closed to open another database (File, Open…)
};

// Opens the database and runs the window until it is closed. A database that cannot be
// opened, or whose road table gives no record (a missing table or column, no records, a first
// record that cannot be read), is told to `startup_alerts` as one error box, and no window is
// made visible.
// `table` names the road table when it is not "1".
// `prepared_folder`: where prepared networks are kept (PreparedSource); empty: none is used.
// `ask`: how the window's Open… asks for another database; the one chosen is put in `next`
// and the run ends with Reopen.
WindowEnd RunWindow(const QString& database, Alerts& startup_alerts, const QString& table = {},
                    const QString& prepared_folder = {}, const AskDatabase& ask = {},
                    QString* next = nullptr);

// The window program's run once its first database is chosen: runs the window on `database`,
// and after each bad database asks for another with `ask`, starting in the bad file's folder,
// until a window has been shown and closed or the user cancels. Returns the exit status, 0:
// a cancelled dialog is the user's choice to quit.
int RunWindowUntilClosed(std::optional<QString> database, Alerts& startup_alerts,
                         const AskDatabase& ask, const QString& table = {},
                         const QString& prepared_folder = {});

// The window program, in the plugin the program loads only when it opens the window (so a
// run without a window never loads Qt GUI or Qt Widgets): makes the application object,
// chooses the database as WindowDatabase does (`database` in UTF-8, `database_named` when
// the command line named it; `table` the road table, empty for "1"), runs the window on it,
// and returns the exit status.
// `no_cache`: no prepared network is read or written (--no-cache).
extern "C" int RoadrouteWindowMain(int argc, char** argv, const char* database,
                                   bool database_named, const char* table, bool no_cache);

// --map-image, in the same plugin: makes a QGuiApplication on Qt's offscreen platform (unless
// QT_QPA_PLATFORM names another), answers `options`' query as RunQuery does and draws the map
// with DrawMapImage. Returns RunQuery's exit status.
extern "C" int RoadroutePictureMain(int argc, char** argv, const Options& options);
