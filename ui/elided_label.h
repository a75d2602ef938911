#pragma once

#include <QLabel>
#include <QString>

// A one-line label for texts of any length (the piece under the cursor, a hint): the text
// shows whole where it fits, else cut with an ellipsis, whole in the tooltip; it never asks
// for more room than it has, so a long text never squeezes its neighbours.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  const QString& fullText() const { return full_; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  QString full_;
};
