#pragma once
// A titled group of radio buttons with an item index, like the classic radio group control.

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);
  int itemIndex() const;
  void setItemIndex(int index);
  int count() const;

 signals:
  void itemIndexChanged(int index);

 private:
  QButtonGroup* buttons_;
};

// A group box that reports a click anywhere on its frame or caption.
class ClickableGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  using QGroupBox::QGroupBox;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
