#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "form/name_index.h"

class QCompleter;
class QLineEdit;
class QStringListModel;

// Offers, under a line edit as the user types, the names of a NameIndex that hold the text
// (FoldedForMatching: any case, any accents), each once with its number of pieces. Choosing
// an offer raises `chosen` with the name alone; the edit's text is left to the receiver.
class NameCompleter : public QObject {
  Q_OBJECT

 public:
  // Offers under `edit`, which must outlive the completer (it is the completer's parent).
  explicit NameCompleter(QLineEdit* edit);

  void SetNames(std::shared_ptr<const NameIndex> names);
  const NameIndex* names() const { return names_.get(); }

  QCompleter* completer() const { return completer_; }
  // The offers shown now, as shown; and the name of offer `row`.
  int offerCount() const;
  QString offer(int row) const;
  std::string offeredName(int row) const;

  // Offers the names that hold `text`, as typing it does.
  void Offer(const QString& text);

  // At most this many offers; a text held by more names offers these first.
  static constexpr std::size_t kMostOffers = 400;

 signals:
  void chosen(const std::string& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  QCompleter* completer_;
  QStringListModel* offers_;
  std::shared_ptr<const NameIndex> names_;
  std::vector<std::size_t> offered_;
};
