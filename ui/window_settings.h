#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

// The window's settings, kept between runs in the user's configuration (QSettings).
std::unique_ptr<QSettings> WindowSettings();

// The databases opened lately, most recent first: files as absolute paths, PostgreSQL
// connections as given.
QStringList RecentDatabases();
// Puts `database` first among the recent ones.
void KeepRecentDatabase(const QString& database);

// The folders file dialogs start in: where the latest database was opened from, and where
// the latest map or route was saved; the home folder when none is kept or it is gone.
enum class FolderUse { Database, Saved };
QString LastFolder(FolderUse use);
// Keeps the folder of `file` as the last one for `use`.
void KeepFolderOf(FolderUse use, const QString& file);
