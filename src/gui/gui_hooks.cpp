/*
 * Turns what the engine reports into changes of the window's widgets and its questions into
 * message boxes. An operation is first mapped to the names of its controls, and the widget is then
 * searched for by name at each call; when the name or the widget is missing, that part is left out
 * quietly. Callbacks set from outside can take the place of the boxes or follow a status, a
 * finished book and a new work list.
 */
#include "gui/gui_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "gui/operation_views.h"
#include "gui/widgets.h"
#include "shell/progress.h"

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString NameOf(std::string_view name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }

}  // namespace

void GuiHooks::appendLog(ambrel::OperationId log, std::string_view line) {
  const std::string_view memo = ViewOfOperation(log).memo;
  // An operation without a memo shows no log. The return is needed because findChild treats a null
  // name as "any name" and could hit an unrelated memo.
  if (memo.empty()) return;
  if (auto* shown = window_.findChild<QPlainTextEdit*>(NameOf(memo)))
    shown->appendPlainText(ToQString(line).replace("\r\n", "\n"));
}

void GuiHooks::clearLog(ambrel::OperationId log) {
  const std::string_view memo = ViewOfOperation(log).memo;
  if (memo.empty()) return;
  if (auto* shown = window_.findChild<QPlainTextEdit*>(NameOf(memo))) shown->clear();
}

void GuiHooks::showStatus(std::string_view text) {
  if (auto* panel = window_.findChild<QLabel*>("StatusPanel0")) {
    // A summary may be longer than the bar is wide: its tooltip holds the whole of it.
    panel->setText(ToQString(text));
    panel->setToolTip(ToQString(text));
  }
  // Called even when the panel is missing.
  if (onStatus) onStatus(ToQString(text));
}

void GuiHooks::showCount(ambrel::OperationId operation, std::string_view text) {
  const std::string_view control = ViewOfOperation(operation).count;
  if (control.empty()) return;
  // Searched as a plain widget, since the view may name a label or a button; the casts below
  // decide which. Both give null for a missing widget.
  QWidget* widget = window_.findChild<QWidget*>(NameOf(control));
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(ToQString(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(ToQString(text));
  }
  // Painted at the next turn of the event loop: a load that reports every thousand lines of a
  // base of millions must not paint the window thousands of times in between.
  if (widget) widget->update();
}

void GuiHooks::showProgress(const ambrel::Progress& p) {
  auto* bar = window_.findChild<QProgressBar*>("ProgressBar");
  auto* left = window_.findChild<QLabel*>("ProgressLeft");
  if (!bar || !left) return;
  // The bar counts in thousandths: 250 of 2000 gives 125. Multiplying comes before the integer
  // division, which would otherwise give 0 until the end. A total of 0 shows an empty bar and
  // avoids the division.
  bar->setValue(p.total == 0 ? 0 : static_cast<int>(p.done * 1000 / p.total));
  bar->setFormat(QString::number(p.done) + " / " + QString::number(p.total));
  bar->show();
  left->setText(p.secondsLeft >= 0 ? Ui::tr("осталось %1").arg(ToQString(ambrel::DurationText(p.secondsLeft)))
                                   : QString());
  // A negative number of seconds means there is no estimate, and the label is hidden.
  left->setVisible(p.secondsLeft >= 0);
}

void GuiHooks::endProgress() {
  if (auto* bar = window_.findChild<QProgressBar*>("ProgressBar")) bar->hide();
  if (auto* left = window_.findChild<QLabel*>("ProgressLeft")) left->hide();
}

void GuiHooks::beep() { QApplication::beep(); }

// Anything but the Yes button counts as no.
bool GuiHooks::askYesNo(std::string_view question) {
  if (answerYesNo) return answerYesNo(ToQString(question));
  return QMessageBox::warning(&window_, window_.windowTitle(), ToQString(question), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void GuiHooks::reportError(std::string_view message) {
  if (showError) return showError(ToQString(message));
  QMessageBox::critical(&window_, window_.windowTitle(), ToQString(message));
}

// Rebuilds the list from the engine's work list, which also drops the current row. The callback
// comes last, so whoever follows it sees the list already filled.
void GuiHooks::workListChanged() {
  auto* list = window_.findChild<QListWidget*>("LBFiles");
  if (!list || !workList_) return;
  list->clear();
  QStringList items;
  items.reserve(static_cast<qsizetype>(workList_->size()));
  for (const auto& item : *workList_) items << ToQString(item);
  list->addItems(items);
  if (onWorkListChanged) onWorkListChanged();
}
