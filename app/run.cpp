#include "app/run.h"

#include <QApplication>

#include "network/road_database.h"
#include "ui/Unit1.h"

int RunWindow(const QString& database, Alerts& startup_alerts, const QString& table) {
  if (const auto error = OpenRoadDatabase(database, kRoadConnection, table)) {
    startup_alerts.error(*error);
    return 1;
  }
  {
    TForm1 form(kRoadConnection);
    form.Create();
    form.show();
    QApplication::exec();
  }
  CloseRoadDatabase(kRoadConnection);
  return 0;
}
