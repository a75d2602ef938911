#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "network/query_state.h"
#include "routes/show.h"
#include "ui/alerts.h"
#include "ui_Unit1.h"

class QComboBox;
class QSqlQueryModel;

// The main window. Its controls are the members of the Designer form; its handlers read the
// controls, call the core, and write the controls back.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  // `connection` names an open Qt SQL connection holding the road table; the grid shows the
  // table through it and FormCreate reads it. `alerts` receives the window's message and
  // error boxes; without one they are shown over the window.
  explicit TForm1(const QString& connection, Alerts* alerts = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // Runs the creation handler. The owner calls it once, after construction, as the platform
  // did once the form's components had loaded.
  void Create();

  // The handlers. Each is run through one guard that shows an escaping exception in the
  // error box, and the window goes on.
  void FormCreate();
  void ComboBox1Click();
  void ComboBox2Click();
  void Button1Click();
  void Button2Click();

  const QueryState& state() const { return state_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  using Handler = void (TForm1::*)();
  void Guarded(Handler handler);
  Requirement CheckedRequirement() const;

  QString connection_;
  std::unique_ptr<Alerts> own_alerts_;
  Alerts* alerts_;
  QSqlQueryModel* grid_model_;
  QueryState state_;
  bool placed_ = false;
};

// Appends the destination names to the items of `box` and leaves its text empty: a filled
// list does not choose a destination for the user.
void FillDestinationBox(QComboBox* box, const std::vector<std::string>& names);

// Asks for the window's font families with stand-ins that exist where they do not, so that
// Chinese captions render. Safe to call more than once.
void InstallFontSubstitutes();
