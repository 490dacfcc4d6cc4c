/*
 * Gives each button its item's position as id, so the checked id of the button group serves as the
 * item index, with -1 when none is checked.
 */
#include "gui/radio_group.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)) {
  auto* layout = new QGridLayout(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    buttons_->addButton(button, i);
    layout->addWidget(button, i / columns, i % columns);
  }
  // A change of choice toggles one button off and another on; only the latter is passed on.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) emit itemIndexChanged(id);
  });
}

int RadioGroup::itemIndex() const { return buttons_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  // An index without a button, -1 included, changes nothing.
  if (auto* button = buttons_->button(index)) button->setChecked(true);
}

int RadioGroup::count() const { return static_cast<int>(buttons_->buttons().size()); }

void ClickableGroupBox::mouseReleaseEvent(QMouseEvent* event) {
  QGroupBox::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
