#include "app/run.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRadioButton>
#include <QStringList>

#include "network/road_database.h"
#include "ui/Unit1.h"

namespace {

// What the window shows after a query, and what its boxes said.
struct Answer {
  QStringList destinations;
  QString route, distance, time;
  QStringList messages;
  QStringList errors;
  std::optional<RoadUnits> units;  // the database's, when it names them
};

QJsonValue JoinedOrNull(const QStringList& texts) {
  return texts.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(texts.join('\n'));
}

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void PrintJson(std::FILE* out, const Answer& answer) {
  QJsonObject object{
      {QStringLiteral("destinations"), QJsonArray::fromStringList(answer.destinations)},
      {QStringLiteral("route"), answer.route},
      {QStringLiteral("distance"), answer.distance},
      {QStringLiteral("time"), answer.time},
      {QStringLiteral("message"), JoinedOrNull(answer.messages)},
      {QStringLiteral("error"), JoinedOrNull(answer.errors)},
  };
  if (answer.units) {
    object.insert(QStringLiteral("distance_unit"), answer.units->length_unit);
    object.insert(QStringLiteral("time_unit"), answer.units->time_unit);
  }
  Print(out, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

void PrintLines(std::FILE* out, const Answer& answer, bool with_route) {
  QString text = QStringLiteral("destinations: %1\n").arg(answer.destinations.join(", "));
  if (with_route) {
    text += QStringLiteral("route: %1\n").arg(answer.route);
    text += QStringLiteral("distance: %1\n").arg(answer.distance);
    text += QStringLiteral("time: %1\n").arg(answer.time);
  }
  for (const QString& m : answer.messages) text += QStringLiteral("message: %1\n").arg(m);
  for (const QString& e : answer.errors) text += QStringLiteral("error: %1\n").arg(e);
  Print(out, text);
}

// Chooses the item whose text is `name` and raises the pick, as a click in the list does.
bool PickItem(QComboBox* box, const QString& name) {
  const int index = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return false;
  box->setCurrentIndex(index);
  emit box->activated(index);
  return true;
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

// Works the window through one query. Returns false when the start road is not listed.
bool AskWindow(TForm1& form, const Options& options, Answer& answer) {
  if (!PickItem(form.ComboBox1, *options.start)) return false;
  answer.destinations = Items(form.ComboBox2);
  if (!options.destination) return true;
  if (!PickItem(form.ComboBox2, *options.destination))
    form.ComboBox2->setEditText(*options.destination);
  QRadioButton* const radios[] = {form.RadioButton1, form.RadioButton2, form.RadioButton3};
  radios[options.requirement - 1]->click();
  form.Button1->click();
  answer.route = form.Memo1->toPlainText();
  if (answer.route.endsWith('\n')) answer.route.chop(1);
  answer.distance = form.Edit1->text();
  answer.time = form.Edit2->text();
  return true;
}

}  // namespace

int RunWindow(const QString& database, Alerts& startup_alerts) {
  if (const auto error = OpenRoadDatabase(database, kRoadConnection)) {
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

int RunQuery(const Options& options, std::FILE* out, std::FILE* err) {
  Answer answer;
  const auto fail = [&](const QString& error, int status) {
    answer.errors.append(error);
    if (options.json)
      PrintJson(out, answer);
    else
      Print(err, QStringLiteral("error: %1\n").arg(answer.errors.join("\nerror: ")));
    return status;
  };

  if (const auto error = OpenRoadDatabase(options.database, kRoadConnection))
    return fail(*error, 1);
  CapturingAlerts alerts;
  bool listed = false;
  {
    TForm1 form(kRoadConnection, &alerts);
    form.Create();
    listed = AskWindow(form, options, answer);
  }
  answer.units = ReadUnits(kRoadConnection);
  CloseRoadDatabase(kRoadConnection);
  answer.messages = alerts.messages;
  answer.errors = alerts.errors;
  if (!listed) return fail(QStringLiteral("起始道路清單中沒有「%1」").arg(*options.start), 2);

  if (options.json)
    PrintJson(out, answer);
  else
    PrintLines(out, answer, options.destination.has_value());
  return 0;
}
