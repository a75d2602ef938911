#include "ui/Unit1.h"

#include <QComboBox>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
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
#include "form/start_hints.h"
#include "ui/map_side.h"
#include "ui/map_view.h"
#include "ui/qt_text.h"
#include "ui/name_completer.h"
#include "ui/window_frame.h"
#include "ui/window_menus.h"
#include "ui/window_settings.h"
#include "ui/window_texts.h"

namespace {

// Makes `list` the items of `box`, and lets typing find every item that holds the typed text
// anywhere: a town's list is too long to scroll through.
void SetUpList(QComboBox* box, QStringListModel* list) {
  box->setModel(list);
  // Typing is completed over every name of the network (NameCompleter), not by Qt's own
  // completer over the list's items, which repeat a name for each of its pieces.
  box->setCompleter(nullptr);
  // Qt takes leaving a list whose text is an item's for a pick of the first item of that
  // text, so that opening the list, or any move of the focus, would pick again and undo a
  // pick made on the map: only a choice picks. Enter on an item's text still is one.
  QLineEdit* edit = box->lineEdit();
  QObject::disconnect(edit, &QLineEdit::editingFinished, box, nullptr);
  QObject::connect(edit, &QLineEdit::returnPressed, box, [box, edit] {
    const QString text = edit->text();
    if (text.isEmpty() || box->itemText(box->currentIndex()) == text) return;
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return;
    box->setCurrentIndex(index);
    emit box->activated(index);
  });
  if (auto* view = qobject_cast<QListView*>(box->view())) view->setUniformItemSizes(true);
}

// `items`: the list's names, as strings or as views.
template <typename Items>
void ShowItems(ListBox* box, QStringListModel* list, const Items& items) {
  // A town's list names each road once a piece: each name is converted once, its items share
  // the one text, and the list is sized to the distinct names.
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(items.size()));
  std::unordered_map<std::string_view, QString> distinct;
  for (const std::string_view item : items) {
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

void ShowText(QComboBox* box, const std::string& text) {
  const QString shown = ShownListText(text);
  if (box->currentText() == shown) return;
  box->setEditText(shown);
  // A name wider than the box shows its beginning, not its end.
  if (QLineEdit* edit = box->lineEdit()) edit->setCursorPosition(0);
}

void ShowText(QLineEdit* edit, const std::string& text) {
  const QString shown = FromUtf8(text);
  if (edit->text() != shown) edit->setText(shown);
}

}  // namespace

void InstallFontSubstitutes() {
  static const bool installed = [] {
    // One family for every text: Noto Sans CJK TC (the package depends on it) where it is
    // installed, else the desktop's own font, whose Chinese the system supplies. The
    // designed faces (新細明體, a Ming face, and MS Sans Serif) are Windows' own; a Ming face
    // would also set Latin letters as a typewriter does.
    const QString noto = QStringLiteral("Noto Sans CJK TC");
    const QStringList families = QFontDatabase::families();
    const QString family = families.contains(noto) ? noto : QApplication::font().family();
    for (const QString& designed : {QStringLiteral("新細明體"), QStringLiteral("MS Sans Serif")}) {
      QFont::removeSubstitutions(designed);
      QFont::insertSubstitutions(designed, {family, QStringLiteral("Noto Sans CJK TC"),
                                            QStringLiteral("DejaVu Sans")});
    }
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
  // The captions the designer let size themselves to their text (all but Label1 and Label7)
  // grow where the window's font or language needs more than the designed width.
  for (QLabel* label : {Label2, Label3, Label4, Label5, Label6})
    label->resize(std::max(label->width(), label->sizeHint().width()),
                  std::max(label->height(), label->sizeHint().height()));
  frame_ = std::make_unique<WindowFrame>(this, panel_, DBGrid1);
  // The grid left the panel for its tab: it keeps its place in the designed tab order.
  QWidget::setTabOrder(RadioButton3, DBGrid1);
  QWidget::setTabOrder(DBGrid1, Edit2);
  SetUpMap();
  SetUpMenus();

  // The totals' boxes stay disabled, as designed, but read as clearly as enabled ones.
  for (QLineEdit* box : {Edit1, Edit2}) {
    QPalette palette = box->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base})
      palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    box->setPalette(palette);
  }

  SetUpList(ComboBox1, start_list_);
  SetUpList(ComboBox2, destination_list_);
  start_offers_ = new NameCompleter(ComboBox1->lineEdit());
  destination_offers_ = new NameCompleter(ComboBox2->lineEdit());
  connect(start_offers_, &NameCompleter::chosen, this,
          [this](const std::string& name) { ChooseStart(name); });
  connect(destination_offers_, &NameCompleter::chosen, this,
          [this](const std::string& name) { ChooseDestination(name); });
  // Moving through the start list's popup shows on the map the record each item stands for.
  connect(ComboBox1, &QComboBox::highlighted, this, [this](int row) {
    if (row >= 0) map_side_->map()->SetPointedAt({static_cast<std::size_t>(row)});
  });
  connect(ComboBox1, &ListBox::popupHidden, this, [this] { map_side_->map()->SetPointedAt({}); });
  // What the route on screen answers is seen as soon as the destination or the requirement
  // changes, before Show is pressed.
  connect(ComboBox2, &QComboBox::editTextChanged, this, [this] { ShowRouteState(); });
  for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3})
    connect(button, &QRadioButton::toggled, this, [this] { ShowRouteState(); });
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
  DBGrid1->installEventFilter(this);

  // Sized from the screen before the network loads, so that the window opens as it will
  // stay; placed again once the window manager's frame is known.
  placed_frame_ = WindowFrame::GuessedFrame();
  frame_->Place(placed_frame_, *WindowSettings());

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
  // The frame guessed before the window was shown may not be the window manager's: placed
  // again once the window manager has told its frame (which on X11 comes a little after the
  // window is shown), so that the frame stays within the screen.
  for (const int after : {0, 100, 300, 1000})
    QTimer::singleShot(after, this, [this] {
      const QSize frame = frameGeometry().size() - geometry().size();
      if (frame.isNull() && !WindowFrame::GuessedFrame().isNull()) return;  // not told yet
      if (frame != placed_frame_ && !isMaximized() && !isFullScreen()) {
        placed_frame_ = frame;
        frame_->Place(frame, *WindowSettings());
      }
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The grid fetches rows as it scrolls to them; Ctrl+End fetches them all first, so that
  // it reaches the table's last row.
  if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier))
      while (grid_model_->canFetchMore()) grid_model_->fetchMore();
  }
  return QWidget::eventFilter(watched, event);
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
  ShowRouteState();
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
  {
    // Every name of the network, for the two boxes' completers.
    const RoadNetwork& network = model_.network();
    std::vector<std::string_view> names;
    const std::size_t count = std::min(network.loaded_records, network.network_nodes.size());
    names.reserve(count);
    for (std::size_t r = 0; r < count; ++r) names.push_back(network.RecordName(r));
    auto index = std::make_shared<const NameIndex>(NameIndex::OfRecords(names));
    start_offers_->SetNames(index);
    destination_offers_->SetNames(index);
    // Beside each repeated name in the start list, what tells its records apart.
    start_hints_ = std::make_unique<StartHints>(network, model_.start_items);
    if (start_hints_->any())
      ComboBox1->SetHints([this](int row) -> QString {
        const auto hint = start_hints_->For(static_cast<std::size_t>(row));
        if (!hint) return {};
        if (!hint->meets.empty()) {
          QStringList meets;
          for (const std::string& name : hint->meets) meets.append(FromUtf8(name));
          return tr("記錄 %1 · 接 %2").arg(hint->number).arg(meets.join(tr("、")));
        }
        return tr("記錄 %1 · 第 %2 條，共 %3 條")
            .arg(hint->number)
            .arg(hint->ordinal)
            .arg(hint->count);
      });
  }
  if (!model_.start_items.empty() && !database_key_.isEmpty()) {
    KeepRecentDatabase(source_.IsPostgres() ? source_.Shown() : database_key_);
    if (!source_.IsPostgres()) KeepFolderOf(FolderUse::Database, database_key_);
  }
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
  } else if (handler == &FormModel::Button1Click &&
             std::none_of(model_.alerts.begin(), model_.alerts.end(),
                          [](const Alert& a) { return a.kind == Alert::Kind::Message; })) {
    // A Show that answered: the route on screen is this request's.
    shown_request_ = CurrentRequest(model_, model_.destination_text, model_.requirement);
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

Requirement TForm1::CheckedRequirement() const {
  if (RadioButton1->isChecked()) return Requirement::BestLength;
  if (RadioButton2->isChecked()) return Requirement::TracedRoute;
  if (RadioButton3->isChecked()) return Requirement::BestTime;
  return Requirement::None;
}

QString TForm1::StaleLine() const {
  if (model_.route_path().empty() || !shown_request_) return {};
  const std::string destination = HeldListText(ComboBox2->currentText());
  if (CurrentRequest(model_, destination, CheckedRequirement()) == *shown_request_) return {};
  const RouteEnds ends = ShownRouteEnds(model_);
  return tr("路線為 %1 → %2；按「顯示」更新").arg(FromUtf8(ends.first), FromUtf8(ends.last));
}

void TForm1::ShowRouteState() {
  if (!map_side_) return;
  map_side_->Show(model_, HeldListText(ComboBox2->currentText()), StaleLine());
}

void TForm1::ChooseStart(const std::string& name) {
  const int index =
      ComboBox1->findText(FromUtf8(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return;
  ComboBox1->setCurrentIndex(index);
  emit ComboBox1->activated(index);
  ComboBox1->lineEdit()->setCursorPosition(0);
}

void TForm1::ChooseDestination(const std::string& name) {
  const QString text = FromUtf8(name);
  const int index = ComboBox2->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) {
    ComboBox2->setCurrentIndex(index);
    emit ComboBox2->activated(index);
    ComboBox2->lineEdit()->setCursorPosition(0);
    return;
  }
  // A name the list does not hold is typed in, as the form allows: Show routes to it.
  ComboBox2->setEditText(text);
  ComboBox2->lineEdit()->setCursorPosition(0);
}

void TForm1::SetDatabaseAsker(AskDatabase ask) {
  ask_database_ = std::move(ask);
  menus_->open->setEnabled(static_cast<bool>(ask_database_));
}

void TForm1::OpenDatabase(const QString& database) {
  if (database.isEmpty()) return;
  next_database_ = database;
  close();
}
