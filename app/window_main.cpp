#include <QApplication>

#include "app/run.h"
#include "ui/alerts.h"

extern "C" int RoadrouteWindowMain(int argc, char** argv, const char* database) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("roadroute"));
  MessageBoxAlerts startup_alerts;
  return RunWindow(QString::fromUtf8(database), startup_alerts);
}
