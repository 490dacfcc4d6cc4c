/*
 * Builds the window's small controls, gives them their object names and switches the language of
 * its captions. The builders take a parent and return the control, and they go through Named, so
 * that other code can find a control by its name. FieldGroup puts a line edit, an optional button
 * from PickButton and an optional extra widget into one row. WheelScrollsPage works on the boxes a
 * page has when it is called, so it belongs after the page is built.
 */
#include "gui/widgets.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextOption>
#include <QTranslator>
#include <climits>
#include <memory>

// The old translator goes first, so a failed load leaves the captions in Russian, not in the
// language before. `file` is set only when English is asked.
bool SetWindowLanguage(ambrel::Language language, QString* file) {
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  if (language == ambrel::Language::Russian) return true;
  const QString path = QCoreApplication::applicationDirPath() + "/" AMBREL_TRANSLATIONS_FROM_PROGRAMS "/ambrel_en.qm";
  if (file) *file = path;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(path)) return false;
  // From here the static pointer owns the translator; the next call removes and deletes it.
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent, const QString& hint) {
  return Named(new QPushButton(caption, parent), name, hint);
}

QPushButton* PickButton(const char* name, QWidget* parent) {
  auto* button = Button(name, "?", parent);
  button->setFixedWidth(32);
  return button;
}

QPlainTextEdit* Memo(const char* name, QWidget* parent, bool readOnly) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  // Long lines (a summary, a path) wrap, at a blank where there is one: a view that scrolls
  // sideways after one long line hides the start of every other.
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo->setReadOnly(readOnly);
  return memo;
}

namespace {

// Hands the wheel over an unfocused spin or combo box to the scroll area around it.
class WheelToPage : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    // False lets the box handle the event itself: whatever is not a wheel event, and the wheel
    // once the box has the focus.
    if (event->type() != QEvent::Wheel || !widget || widget->hasFocus()) return false;
    QWidget* area = widget->parentWidget();
    while (area && !qobject_cast<QAbstractScrollArea*>(area)) area = area->parentWidget();
    if (area) QCoreApplication::sendEvent(static_cast<QAbstractScrollArea*>(area)->viewport(), event);
    // The box never sees this wheel event, even when no scroll area was found around it.
    return true;
  }
};

}  // namespace

void WheelScrollsPage(QWidget& page) {
  // One filter serves all the boxes and, as a child of the page, lives as long as the page does.
  auto* filter = new WheelToPage(&page);
  for (QWidget* w : page.findChildren<QWidget*>()) {
    if (!qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w)) continue;
    w->setFocusPolicy(Qt::StrongFocus);  // not by the wheel
    w->installEventFilter(filter);
  }
}

QSpinBox* Spin(const char* name, QWidget* parent, const QString& hint) {
  auto* spin = Named(new QSpinBox(parent), name, hint);
  // Qt's default range of 0 to 99 would clamp a value set before the real bounds are known.
  spin->setRange(INT_MIN, INT_MAX);
  return spin;
}

QGroupBox* FieldGroup(const QString& caption, const char* editName, const char* buttonName, QWidget* parent,
                      QWidget* extra) {
  auto* group = new QGroupBox(caption, parent);
  auto* row = new QHBoxLayout(group);
  row->addWidget(Named(new QLineEdit(group), editName), 1);
  if (buttonName) row->addWidget(PickButton(buttonName, group));
  // The layout makes `extra` a child of the group, whatever its parent was before.
  if (extra) row->addWidget(extra);
  return group;
}
