#include "app/window_database.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QStringList SampleFolders(const QString& program_dir) {
  return {QDir::cleanPath(program_dir + QStringLiteral("/../share/roadroute")),
          QStringLiteral(ROADROUTE_INSTALL_DATADIR)};
}

std::optional<QString> WindowDatabase(const Options& options, const QString& working_dir,
                                      const QStringList& sample_folders, const AskDatabase& ask) {
  if (options.database_named || QFileInfo(QDir(working_dir), options.database).isFile())
    return options.database;
  QString folder = working_dir;
  for (const QString& candidate : sample_folders) {
    if (QFileInfo(QDir(candidate), QStringLiteral("db2.sqlite")).isFile()) {
      folder = candidate;
      break;
    }
  }
  return ask(folder);
}

std::optional<QString> AskWithFileDialog(const QString& folder) {
  const QString file = QFileDialog::getOpenFileName(
      nullptr, QStringLiteral("開啟道路資料庫"), folder,
      QStringLiteral("SQLite 資料庫 (*.sqlite *.sqlite3 *.db);;所有檔案 (*)"));
  if (file.isEmpty()) return std::nullopt;
  return file;
}
