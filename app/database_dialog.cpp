/*
 * Shows a modal dialog that asks for a database, either typed as a file path or connection URI or
 * picked with a file dialog, and returns the trimmed text, or nothing when it is cancelled or left
 * blank. The text is not checked here, so the caller must cope with a location that cannot be
 * opened.
 */
#include "app/database_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/window_database.h"
#include "ui/window_settings.h"

std::optional<QString> AskForDatabase(const QString& folder) {
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("databaseDialog"));
  dialog.setWindowTitle(QCoreApplication::translate("WindowDatabase", "開啟道路資料庫"));
  // The dialog lives on the stack and owns the widgets and layouts made with new, so they are
  // deleted when it goes out of scope.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(
      new QLabel(QCoreApplication::translate(
                     "WindowDatabase",
                     "SQLite 資料庫檔案，或 PostgreSQL 連線 URI（postgresql://使用者@主機/"
                     "資料庫?table=資料表；密碼請放在 ~/.pgpass）："),
                 &dialog));
  auto* row = new QHBoxLayout;
  auto* location = new QLineEdit(&dialog);
  location->setObjectName(QStringLiteral("location"));
  location->setMinimumWidth(420);
  auto* browse =
      new QPushButton(QCoreApplication::translate("WindowDatabase", "瀏覽檔案…"), &dialog);
  // The database opened last is offered first.
  const QStringList recent = RecentDatabases();
  if (!recent.isEmpty()) {
    location->setText(recent.front());
    // Selected so that typing replaces the offered location at once.
    location->selectAll();
  }
  row->addWidget(location);
  row->addWidget(browse);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // A file picked with the file dialog opens at once.
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    // The folder of the database opened last, else the one the caller names.
    QString start = folder;
    // The last database may be a URI, which is not a file; the caller's folder is then kept.
    if (!recent.isEmpty() && QFileInfo(recent.front()).isFile())
      start = QFileInfo(recent.front()).absolutePath();
    if (!QDir(start).exists()) start = QDir::homePath();
    // Cancelling the file dialog returns nothing and leaves this dialog open with its text
    // unchanged.
    if (const auto file = AskWithFileDialog(start)) {
      location->setText(*file);
      dialog.accept();
    }
  });
  // exec returns once the dialog is closed, so the locals the lambda captured by reference outlive
  // its calls.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QString chosen = location->text().trimmed();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}
