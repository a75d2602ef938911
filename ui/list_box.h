#pragma once

#include <QComboBox>
#include <QString>
#include <functional>
#include <vector>

// The form's drop-down lists (the start and the destination): a list opens as wide as its
// longest item, within the screen, while the box keeps its designed width. Beside an item a
// hint may be drawn (what tells apart the items of one name); the item's text stays as it is.
//
// A town's list holds tens of thousands of items, so their widths are measured as the list
// opens, once for each new set of items, rather than every time the items change.
class ListBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);

  // The texts of the list's items, each once: the list is sized to them when it next opens.
  void SizeToItems(std::vector<QString> distinct);
  // The hint drawn beside item `row` (empty: none); made as the row is drawn.
  using Hint = std::function<QString(int row)>;
  void SetHints(Hint hint);
  QString HintFor(int row) const { return hint_ ? hint_(row) : QString(); }

  void showPopup() override;
  void hidePopup() override;

 signals:
  void popupHidden();

 private:
  std::vector<QString> unmeasured_;
  bool measured_ = true;
  Hint hint_;
};
