/*
 * Settles which database file the window starts with, going to the user only when neither the
 * command line nor the working folder supplies one. WindowDatabase asks through the callback it is
 * given, so the choice itself needs no dialog; AskWithFileDialog is one such callback.
 * ParseArguments turns Qt's texts into UTF-8 bytes and hands them to the parser that takes
 * strings.
 */
#include "app/window_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

ParsedArguments ParseArguments(const QStringList& arguments) {
  std::vector<std::string> bytes;
  for (const QString& argument : arguments) bytes.push_back(argument.toStdString());
  return ParseArguments(bytes);
}

QStringList SampleFolders(const QString& program_dir) {
  return {QDir::cleanPath(program_dir + QStringLiteral("/../share/roadroute")),
          QStringLiteral(ROADROUTE_INSTALL_DATADIR)};
}

std::optional<QString> WindowDatabase(const Options& options, const QString& working_dir,
                                      const QStringList& sample_folders, const AskDatabase& ask) {
  const QString database = QString::fromStdString(options.database);
  // The name is returned as written, not joined to working_dir, so a relative one still depends on
  // the process's current folder.
  if (options.database_named || QFileInfo(QDir(working_dir), database).isFile()) return database;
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
      nullptr, QCoreApplication::translate("WindowDatabase", "開啟道路資料庫"), folder,
      QCoreApplication::translate("WindowDatabase", "道路資料庫") +
          QStringLiteral(" (*.gpkg *.sqlite *.sqlite3 *.db);;") +
          QCoreApplication::translate("WindowDatabase", "所有檔案") + QStringLiteral(" (*)"));
  if (file.isEmpty()) return std::nullopt;
  return file;
}
