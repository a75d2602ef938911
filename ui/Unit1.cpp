#include "ui/Unit1.h"

#include <QComboBox>
#include <QFont>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QTimer>
#include <exception>

#include "network/loader.h"
#include "network/road_database.h"
#include "routes/start_pick.h"
#include "routes/trace.h"
#include "ui/qt_text.h"

namespace {

// The window as designed: its outer size and where it opens.
constexpr QPoint kDesignedPosition(197, 115);
constexpr QSize kDesignedOuterSize(806, 558);

}  // namespace

void InstallFontSubstitutes() {
  static const bool installed = [] {
    // 新細明體 (PMingLiU) ships with Windows only; AR PL UMing is its free counterpart.
    QFont::insertSubstitutions(QStringLiteral("新細明體"),
                               {QStringLiteral("PMingLiU"), QStringLiteral("AR PL UMing TW"),
                                QStringLiteral("AR PL UMing TW MBE")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UMing TW")});
    return true;
  }();
  (void)installed;
}

TForm1::TForm1(const QString& connection, Alerts* alerts, QWidget* parent)
    : QWidget(parent),
      connection_(connection),
      own_alerts_(alerts ? nullptr : std::make_unique<MessageBoxAlerts>(this)),
      alerts_(alerts ? alerts : own_alerts_.get()),
      grid_model_(new QSqlQueryModel(this)) {
  InstallFontSubstitutes();
  setupUi(this);
  move(kDesignedPosition);

  ComboBox1->setEditText(FromUtf8(kStartPlaceholder));
  ComboBox2->setEditText(FromUtf8(kDestinationPlaceholder));

  // The grid shows the table as it is while the form loads; a query model offers no edits.
  const QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (db.isOpen())
    grid_model_->setQuery(QStringLiteral("SELECT * FROM \"%1\"").arg(kRoadTableName), db);
  DBGrid1->setModel(grid_model_);

  // A pick is `activated`: a choice from the list, the arrow keys, or Enter on an item's text.
  // Editing the text changes the current text and index too, but is no pick.
  connect(ComboBox1, &QComboBox::activated, this, [this] { Guarded(&TForm1::ComboBox1Click); });
  connect(ComboBox2, &QComboBox::activated, this, [this] { Guarded(&TForm1::ComboBox2Click); });
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button1Click); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button2Click); });
}

TForm1::~TForm1() {
  // Closing the window takes the focus from a list, and Qt counts leaving a list whose text
  // is an item's as a pick: no handler may run on a form that is being destroyed.
  for (QObject* sender : std::initializer_list<QObject*>{ComboBox1, ComboBox2, Button1, Button2})
    disconnect(sender, nullptr, this, nullptr);
}

void TForm1::Create() { Guarded(&TForm1::FormCreate); }

void TForm1::Guarded(Handler handler) {
  try {
    (this->*handler)();
  } catch (const std::exception& e) {
    alerts_->error(QString::fromUtf8(e.what()));
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // Qt sizes the client area; the window was designed by its outer size, so take the frame
  // off once the window manager has put one around the window.
  QTimer::singleShot(0, this, [this] {
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(kDesignedOuterSize - frame);
  });
}

void TForm1::FormCreate() {
  // Loading makes the start node and the name holders even when the read found no records,
  // so every later handler has them.
  const ReadResult read = ReadRoadTable(connection_);
  const LoadOutcome loaded = LoadNetwork(state_, read.table);
  for (const std::string& name : loaded.names) ComboBox1->addItem(FromUtf8(name));
  // The first item added became the current one; the list still asks for a choice.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(FromUtf8(kStartPlaceholder));
  if (const auto units = ReadUnits(connection_)) Label7->setText(units->length_unit);
  // A failed read says why no records came; the loader would only say there were none.
  if (read.error)
    alerts_->error(FromUtf8(*read.error));
  else if (loaded.error)
    alerts_->error(FromUtf8(*loaded.error));
}

void TForm1::ComboBox1Click() {
  ComboBox2->clear();
  ComboBox2->clearEditText();
  const std::vector<std::string> names = PickStartRoad(state_, ToUtf8(ComboBox1->currentText()));
  FillDestinationBox(ComboBox2, names);
}

void FillDestinationBox(QComboBox* box, const std::vector<std::string>& names) {
  for (const std::string& name : names) box->addItem(FromUtf8(name));
  box->setCurrentIndex(-1);
  box->clearEditText();
}

void TForm1::ComboBox2Click() { PickDestination(state_, ToUtf8(ComboBox2->currentText())); }

Requirement TForm1::CheckedRequirement() const {
  if (RadioButton1->isChecked()) return Requirement::BestLength;
  if (RadioButton2->isChecked()) return Requirement::TracedRoute;
  if (RadioButton3->isChecked()) return Requirement::BestTime;
  return Requirement::None;
}

void TForm1::Button1Click() {
  const ShowRequest request{ToUtf8(ComboBox1->currentText()), ToUtf8(ComboBox2->currentText()),
                            CheckedRequirement(), ToUtf8(QLocale().decimalPoint())};
  const ShowResult result = Show(state_, request);
  if (result.route) Memo1->setPlainText(FromUtf8(*result.route));
  if (result.distance) Edit1->setText(FromUtf8(*result.distance));
  if (result.time) Edit2->setText(FromUtf8(*result.time));
  if (result.message) alerts_->message(FromUtf8(*result.message));
  if (result.error) alerts_->error(FromUtf8(*result.error));
}

void TForm1::Button2Click() {
  Edit1->clear();
  Memo1->clear();
}
