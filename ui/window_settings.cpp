/*
 * Stores the recent databases and the dialog folders through QSettings, with no copy held here.
 * Each access opens a short-lived settings object, whose destruction writes pending changes out.
 * Updating the recent list is a read, a reorder by WithRecent and a write back.
 */
#include "ui/window_settings.h"

#include <QDir>
#include <QFileInfo>
#include <string>
#include <vector>

#include "form/recent_list.h"

namespace {

const QString kRecentKey = QStringLiteral("recent/databases");
constexpr std::size_t kMostRecent = 8;

QString FolderKey(FolderUse use) {
  return use == FolderUse::Database ? QStringLiteral("folders/database")
                                    : QStringLiteral("folders/saved");
}

}  // namespace

std::unique_ptr<QSettings> WindowSettings() {
  return std::make_unique<QSettings>(QStringLiteral("roadroute"), QStringLiteral("roadroute"));
}

QStringList RecentDatabases() { return WindowSettings()->value(kRecentKey).toStringList(); }

void KeepRecentDatabase(const QString& database) {
  std::vector<std::string> list;
  for (const QString& item : RecentDatabases()) list.push_back(item.toStdString());
  QStringList kept;
  for (const std::string& item : WithRecent(std::move(list), database.toStdString(), kMostRecent))
    kept.append(QString::fromStdString(item));
  WindowSettings()->setValue(kRecentKey, kept);
}

QString LastFolder(FolderUse use) {
  const QString folder = WindowSettings()->value(FolderKey(use)).toString();
  // A kept folder may have been deleted since, so it is checked on each read.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return QDir::homePath();
}

void KeepFolderOf(FolderUse use, const QString& file) {
  // The file need not exist: "/data/maps/a.db" keeps "/data/maps".
  const QString folder = QFileInfo(file).absolutePath();
  if (!folder.isEmpty()) WindowSettings()->setValue(FolderKey(use), folder);
}
