#include "ui/alerts.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/window_texts.h"

namespace {

// The platform titled its boxes with the application's name.
QString BoxTitle() { return QApplication::applicationName(); }

}  // namespace

void MessageBoxAlerts::message(const QString& text) {
  QMessageBox::information(parent_, BoxTitle(), TranslatedMessage(text));
}

void MessageBoxAlerts::error(const QString& text) {
  QMessageBox::critical(parent_, BoxTitle(), TranslatedMessage(text));
}
