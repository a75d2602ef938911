#include "ui/Unit1.h"

#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPalette>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QStringListModel>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "form/error_text.h"
#include "network/pg_location.h"
#include "network/road_source.h"
#include "ui/map_side.h"
#include "ui/qt_text.h"
#include "ui/window_frame.h"
#include "ui/window_texts.h"

namespace {

// Makes `list` the items of `box`, and lets typing find every item that holds the typed text
// anywhere: a town's list is too long to scroll through.
void SetUpList(QComboBox* box, QStringListModel* list) {
  box->setModel(list);
  auto* completer = new QCompleter(list, box);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  // Items are one line each: the lists need not measure every one of them to lay them out.
  auto* offers = new QListView;
  offers->setUniformItemSizes(true);
  offers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  offers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  offers->setSelectionBehavior(QAbstractItemView::SelectRows);
  offers->setSelectionMode(QAbstractItemView::SingleSelection);
  completer->setPopup(offers);
  box->setCompleter(completer);
  // Qt takes leaving a list whose text is an item's for a pick of the first item of that
  // text, so that opening the list, or any move of the focus, would pick again and undo a
  // pick made on the map: only a choice picks. Enter on an item's text still is one.
  QLineEdit* edit = box->lineEdit();
  QObject::disconnect(edit, &QLineEdit::editingFinished, box, nullptr);
  QObject::connect(edit, &QLineEdit::returnPressed, box, [box, edit] {
    // Enter on an offer chosen in the completer's popup is its pick, which the completer
    // raises.
    if (const QCompleter* completer = box->completer()) {
      const QAbstractItemView* offers = completer->popup();
      if (offers->isVisible() && offers->selectionModel() &&
          offers->selectionModel()->isSelected(offers->currentIndex()))
        return;
    }
    const QString text = edit->text();
    if (text.isEmpty() || box->itemText(box->currentIndex()) == text) return;
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return;
    box->setCurrentIndex(index);
    emit box->activated(index);
  });
  if (auto* view = qobject_cast<QListView*>(box->view())) view->setUniformItemSizes(true);
}

void ShowItems(ListBox* box, QStringListModel* list, const std::vector<std::string>& items) {
  // A town's list names each road once a piece: each name is converted once, its items share
  // the one text, and the list is sized to the distinct names.
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(items.size()));
  std::unordered_map<std::string_view, QString> distinct;
  for (const std::string& item : items) {
    const auto [at, added] = distinct.try_emplace(item);
    if (added) at->second = FromUtf8(item);
    shown.append(at->second);
  }
  std::vector<QString> names;
  names.reserve(distinct.size());
  for (auto& [item, name] : distinct) names.push_back(std::move(name));
  box->SizeToItems(std::move(names));
  list->setStringList(shown);
  box->setCurrentIndex(-1);
}

// A name the box is too narrow for shows whole in its tooltip.
void ShowWholeInTooltip(QComboBox* box) {
  QObject::connect(box, &QComboBox::editTextChanged, box, [box](const QString& text) {
    const QLineEdit* edit = box->lineEdit();
    const bool cut = edit && QFontMetrics(edit->font()).horizontalAdvance(text) >
                                 edit->contentsRect().width() - 4;
    box->setToolTip(cut ? text : QString());
  });
}

// The window's settings, kept between runs in the user's configuration.
std::unique_ptr<QSettings> WindowSettings() {
  return std::make_unique<QSettings>(QStringLiteral("roadroute"), QStringLiteral("roadroute"));
}

void ShowText(QComboBox* box, const std::string& text) {
  const QString shown = ShownListText(text);
  if (box->currentText() != shown) box->setEditText(shown);
}

void ShowText(QLineEdit* edit, const std::string& text) {
  const QString shown = FromUtf8(text);
  if (edit->text() != shown) edit->setText(shown);
}

}  // namespace

void InstallFontSubstitutes() {
  static const bool installed = [] {
    // 新細明體 (PMingLiU) ships with Windows only; AR PL UMing is its free counterpart, Noto
    // Serif CJK TC the font the package depends on first.
    QFont::insertSubstitutions(
        QStringLiteral("新細明體"),
        {QStringLiteral("PMingLiU"), QStringLiteral("AR PL UMing TW"),
         QStringLiteral("AR PL UMing TW MBE"), QStringLiteral("Noto Serif CJK TC")});
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"),
         QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK TC")});
    return true;
  }();
  (void)installed;
}

TForm1::TForm1(RoadSource& source, Alerts* alerts, QWidget* parent)
    : QWidget(parent),
      source_(source),
      own_alerts_(alerts ? nullptr : std::make_unique<MessageBoxAlerts>(this)),
      alerts_(alerts ? alerts : own_alerts_.get()),
      grid_model_(new QSqlQueryModel(this)),
      start_list_(new QStringListModel(this)),
      destination_list_(new QStringListModel(this)),
      panel_(new QWidget(this)) {
  InstallFontSubstitutes();
  setupUi(panel_);
  // The designed form's name stays the window's, as before the panel held its controls.
  panel_->setObjectName(QStringLiteral("Panel1"));
  setObjectName(QStringLiteral("TForm1"));
  {
    // The title names the program and its database: several windows on several databases
    // are told apart in the task bar. (The designed caption was "Form1".)
    if (source_.IsPostgres()) {
      database_name_ = FromUtf8(source_.table());
      database_key_ = source_.Shown() + QLatin1Char(' ') + FromUtf8(source_.table());
    } else {
      database_key_ = QFileInfo(source_.File()).absoluteFilePath();
      database_name_ = QFileInfo(database_key_).fileName();
    }
  }
  setWindowTitle(database_name_.isEmpty() ? tr("roadroute")
                                          : tr("roadroute — %1").arg(database_name_));
  frame_ = std::make_unique<WindowFrame>(this, panel_, DBGrid1);
  // The grid left the panel for its tab: it keeps its place in the designed tab order.
  QWidget::setTabOrder(RadioButton3, DBGrid1);
  QWidget::setTabOrder(DBGrid1, Edit2);
  SetUpMap();
  move(WindowFrame::kDesignedPosition);

  // The totals' boxes stay disabled, as designed, but read as clearly as enabled ones.
  for (QLineEdit* box : {Edit1, Edit2}) {
    QPalette palette = box->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base})
      palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    box->setPalette(palette);
  }

  SetUpList(ComboBox1, start_list_);
  SetUpList(ComboBox2, destination_list_);
  ShowWholeInTooltip(ComboBox1);
  ShowWholeInTooltip(ComboBox2);
  ComboBox1->setEditText(ShownListText(model_.start_text));
  ComboBox2->setEditText(ShownListText(model_.destination_text));

  // The grid shows the table as it is while the form loads; a query model offers no edits
  // and fetches rows as the grid scrolls to them.
  const QSqlDatabase db = source_.Sql();
  if (db.isOpen())
    grid_model_->setQuery(
        QStringLiteral("SELECT * FROM %1").arg(FromUtf8(QuotedIdentifier(source_.table()))), db);
  DBGrid1->setModel(grid_model_);

  // A pick is `activated`: a choice from the list or from the completer, the arrow keys, or
  // Enter on an item's text. Editing the text changes the current text and index too, but is
  // no pick.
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
    alerts_->error(WindowText(ErrorMessage(e)));
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // Qt sizes the client area; the form was designed by its outer size, so take the frame
  // off once the window manager has put one around the window.
  QTimer::singleShot(0, this, [this] {
    frame_->Place(frameGeometry().size() - geometry().size(), *WindowSettings());
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  const auto settings = WindowSettings();
  frame_->SaveLayout(*settings);
  map_side_->SaveView(*settings, database_key_);
  QWidget::closeEvent(event);
}

void TForm1::ReadControls() {
  model_.start_text = HeldListText(ComboBox1->currentText());
  model_.destination_text = HeldListText(ComboBox2->currentText());
  if (RadioButton1->isChecked())
    model_.requirement = Requirement::BestLength;
  else if (RadioButton2->isChecked())
    model_.requirement = Requirement::TracedRoute;
  else if (RadioButton3->isChecked())
    model_.requirement = Requirement::BestTime;
  else
    model_.requirement = Requirement::None;
  model_.route_text = ToUtf8(Memo1->toPlainText());
  model_.distance_text = ToUtf8(Edit1->text());
  model_.time_text = ToUtf8(Edit2->text());
  model_.decimal_point = ToUtf8(QLocale().decimalPoint());
}

void TForm1::ShowModel() {
  if (shown_start_revision_ != model_.start_items_revision) {
    ShowItems(ComboBox1, start_list_, model_.start_items);
    shown_start_revision_ = model_.start_items_revision;
  }
  ShowText(ComboBox1, model_.start_text);
  if (shown_destination_revision_ != model_.destination_items_revision) {
    ShowItems(ComboBox2, destination_list_, model_.destination_items);
    shown_destination_revision_ = model_.destination_items_revision;
  }
  ShowText(ComboBox2, model_.destination_text);

  QRadioButton* checked = nullptr;
  switch (model_.requirement) {
    case Requirement::BestLength:
      checked = RadioButton1;
      break;
    case Requirement::TracedRoute:
      checked = RadioButton2;
      break;
    case Requirement::BestTime:
      checked = RadioButton3;
      break;
    case Requirement::None:
      break;
  }
  if (checked && !checked->isChecked()) checked->setChecked(true);

  const QString route = ShownRoute(model_.route_text);
  if (Memo1->toPlainText() != route) Memo1->setPlainText(route);
  ShowText(Edit1, model_.distance_text);
  ShowText(Edit2, model_.time_text);
  Label7->setText(ShownUnit(model_.length_unit_text));
  map_side_->Show(model_);
  if (!model_.status_note)
    frame_->statusBar()->clearMessage();
  else
    frame_->statusBar()->showMessage(WindowText(*model_.status_note));

  // The boxes come last: they are raised over a window that already shows the outcome.
  for (const Alert& alert : model_.TakeAlerts()) {
    if (alert.kind == Alert::Kind::Message)
      alerts_->message(WindowText(ExplainedMessage(alert.message, model_.requirement)));
    else
      alerts_->error(WindowText(alert.message));
  }
}

void TForm1::UsePrepared(const QString& folder) {
  prepared_ = std::make_unique<PreparedSource>(folder);
}

void TForm1::FormCreate() {
  ReadControls();
  RunLong(tr("正在載入道路資料…"), [&] {
    if (prepared_) return prepared_->LoadForm(model_, source_);
    model_.Load(source_.AnyThreadReader()(), source_.Units());
  });
  map_side_->Load(source_, model_, prepared_.get());
  map_side_->RestoreView(*WindowSettings(), database_key_);
  ShowModel();
}

void TForm1::Mirror(void (FormModel::*handler)()) {
  // What the lists showed before the user picked from one: a cancelled pick shows it again.
  const std::string start_shown = model_.start_text;
  const std::string destination_shown = model_.destination_text;
  ReadControls();
  if (!RunLong(tr("正在尋找路線…"), [&] { (model_.*handler)(); })) {
    if (handler == &FormModel::ComboBox1Click) model_.start_text = start_shown;
    if (handler == &FormModel::ComboBox2Click) model_.destination_text = destination_shown;
  }
  ShowModel();
}

bool TForm1::RunLong(const QString& what, const std::function<void()>& step) {
  model_.SetCancelFlag(long_steps_.cancel_flag());
  const auto saved = model_.Save();
  if (long_steps_.Run(what, step)) return true;
  model_.Restore(*saved);
  return false;
}

void TForm1::ComboBox1Click() { Mirror(&FormModel::ComboBox1Click); }

void TForm1::ComboBox2Click() { Mirror(&FormModel::ComboBox2Click); }

void TForm1::Button1Click() { Mirror(&FormModel::Button1Click); }

void TForm1::Button2Click() { Mirror(&FormModel::Button2Click); }
