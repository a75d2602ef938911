#include "ui/alerts.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// The platform titled its boxes with the application's name.
QString BoxTitle() { return QApplication::applicationName(); }

}  // namespace

void MessageBoxAlerts::message(const QString& text) {
  QMessageBox::information(parent_, BoxTitle(), text);
}

void MessageBoxAlerts::error(const QString& text) {
  QMessageBox::critical(parent_, BoxTitle(), text);
}
