#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Where the window's message box and error box go. The window shows them; a run without a
// window captures them instead.
class Alerts {
 public:
  virtual ~Alerts() = default;
  // An information box: what Show has to say instead of a route.
  virtual void message(const QString& text) = 0;
  // An error box: a load failure, or an exception that escaped a handler.
  virtual void error(const QString& text) = 0;
};

// Modal boxes over `parent`: information for a message, critical for an error. The texts
// come in the window's language (WindowText); the boxes' buttons are Qt's, translated by the
// translators installed.
class MessageBoxAlerts : public Alerts {
 public:
  explicit MessageBoxAlerts(QWidget* parent = nullptr) : parent_(parent) {}
  void message(const QString& text) override;
  void error(const QString& text) override;

 private:
  QWidget* parent_;
};

// Keeps every text, in order, and shows nothing.
class CapturingAlerts : public Alerts {
 public:
  void message(const QString& text) override { messages.append(text); }
  void error(const QString& text) override { errors.append(text); }

  QStringList messages;
  QStringList errors;
};
