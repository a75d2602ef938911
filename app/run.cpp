#include "app/run.h"

#include <QApplication>
#include <QFileInfo>
#include <utility>
#include <vector>

#include "network/road_source.h"
#include "ui/Unit1.h"
#include "ui/window_texts.h"

namespace {

// The boxes over the window. While the form loads they are held back, since a table that
// gives no record is refused with one box of its own instead; once the window is to be
// shown, the held boxes and every later one go to `boxes`.
class StartingAlerts : public Alerts {
 public:
  void message(const QString& text) override {
    if (boxes_)
      boxes_->message(text);
    else
      held_.push_back({false, text});
  }
  void error(const QString& text) override {
    if (boxes_)
      boxes_->error(text);
    else
      held_.push_back({true, text});
  }

  // Raises the held boxes in `boxes`, and every later box too.
  void Release(Alerts& boxes) {
    boxes_ = &boxes;
    for (const auto& [is_error, text] : std::exchange(held_, {})) {
      if (is_error)
        boxes.error(text);
      else
        boxes.message(text);
    }
  }

 private:
  Alerts* boxes_ = nullptr;
  std::vector<std::pair<bool, QString>> held_;
};

}  // namespace

WindowEnd RunWindow(const QString& database, Alerts& startup_alerts, const QString& table,
                    const QString& prepared_folder, const AskDatabase& ask, QString* next) {
  Message error;
  const std::unique_ptr<RoadSource> source = RoadSource::Open(database, table, error);
  if (!source) {
    startup_alerts.error(WindowText(error));
    return WindowEnd::BadDatabase;
  }
  WindowEnd end = WindowEnd::Closed;
  {
    StartingAlerts alerts;
    TForm1 form(*source, &alerts);
    MessageBoxAlerts boxes(&form);
    if (!prepared_folder.isEmpty()) form.UsePrepared(prepared_folder);
    if (ask && next) form.SetDatabaseAsker(ask);
    form.Create();
    if (form.model().start_items.empty()) {
      startup_alerts.error(
          WindowText(UnloadableTable(database.toStdString(), form.model().loaded_alerts(),
                                     table.toStdString())));
      end = WindowEnd::BadDatabase;
    } else {
      alerts.Release(boxes);
      form.show();
      QApplication::exec();
      if (form.nextDatabase() && next) {
        *next = *form.nextDatabase();
        end = WindowEnd::Reopen;
      }
    }
  }
  return end;
}

int RunWindowUntilClosed(std::optional<QString> database, Alerts& startup_alerts,
                         const AskDatabase& ask, const QString& table,
                         const QString& prepared_folder) {
  while (database) {
    QString next;
    const WindowEnd end = RunWindow(*database, startup_alerts, table, prepared_folder, ask, &next);
    if (end == WindowEnd::Closed) return 0;
    database = end == WindowEnd::Reopen ? std::optional<QString>(next)
                                        : ask(QFileInfo(*database).absolutePath());
  }
  return 0;
}
