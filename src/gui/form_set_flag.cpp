/*
 * Shows one book's path and the state of its error flag, and lets the user set or clear the flag
 * or open the book or its folder. The path is kept only in the label LabelNF: showFor writes it
 * there, and the buttons read it back through bookPath. The state is asked for anew after each
 * change and whenever the dialog becomes the active window, so nothing about the flag is
 * remembered here.
 */
#include "gui/form_set_flag.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/help_texts.h"
#include "gui/widgets.h"
#include "satellites/error_flag.h"

// Controls are found later by the names given here, so the names have to match those used in the
// methods below.
TFormSetFlag::TFormSetFlag(QWidget* parent) : QDialog(parent) {
  setObjectName("FormSetFlag");
  setWindowTitle(Ui::tr("Установка-снятия флага ошибки обработки (файла сателлита)"));
  resize(658, 243);
  auto* layout = new QVBoxLayout(this);

  auto* help = Named(new QGroupBox(Ui::tr(" Помощь "), this), "GroupBoxHelp");
  auto* memo = Named(new QPlainTextEdit(help), "MemoHelp");
  memo->setReadOnly(true);
  memo->setPlainText(Ui::tr(kSetFlagHelpText));
  (new QVBoxLayout(help))->addWidget(memo);
  layout->addWidget(help, 1);

  auto* info = Named(new QGroupBox(Ui::tr("Последний файл, с которым работали "), this), "GroupBoxInfo");
  auto* grid = new QGridLayout(info);
  auto label = [info](const char* name, const QString& text) { return Named(new QLabel(text, info), name); };
  grid->addWidget(label("LabelNameFile", Ui::tr("Имя:")), 0, 0);
  grid->addWidget(label("LabelNF", QString()), 0, 1);
  grid->addWidget(label("LabelFlagEr", Ui::tr("Флаг Ошибки")), 1, 0);
  grid->addWidget(label("LabelFlagErrYN", QString()), 1, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(info);

  auto* panel = Named(new QWidget(this), "PanelControl");
  auto* row = new QHBoxLayout(panel);
  row->addWidget(Button("ButtonSetFlag", Ui::tr("Установить флаг ошибки"), panel));
  row->addWidget(Button("ButtonDelFlag", Ui::tr("Удалить флаг ошибки"), panel));
  row->addWidget(Button("ButtonOpen", Ui::tr("Открыть файл-книгу"), panel));
  row->addWidget(Button("ButtonOpenDir", Ui::tr("Открыть папку"), panel));
  row->addStretch(1);
  auto* exit = Button("ButtonExit", "Exit", panel);
  row->addWidget(exit);
  connect(exit, &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(panel);
  setWindowModality(Qt::ApplicationModal);

  connect(findChild<QPushButton*>("ButtonSetFlag"), &QPushButton::clicked, this, &TFormSetFlag::ButtonSetFlagClick);
  connect(findChild<QPushButton*>("ButtonDelFlag"), &QPushButton::clicked, this, &TFormSetFlag::ButtonDelFlagClick);
  connect(findChild<QPushButton*>("ButtonOpen"), &QPushButton::clicked, this, &TFormSetFlag::ButtonOpenClick);
  connect(findChild<QPushButton*>("ButtonOpenDir"), &QPushButton::clicked, this, &TFormSetFlag::ButtonOpenDirClick);
  // The default way to open a path; whoever holds the dialog can put another function in its
  // place. Both open buttons go through it.
  openPath = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

// The label is the storage of the path, not just a display of it: changing its text changes the
// book the buttons act on.
QString TFormSetFlag::bookPath() const { return findChild<QLabel*>("LabelNF")->text(); }

// The label is filled before the refresh, which reads the path from it. open() returns at once, so
// the caller does not wait for the dialog to close.
void TFormSetFlag::showFor(const QString& path) {
  findChild<QLabel*>("LabelNF")->setText(path);
  RefreshFlagState();
  open();
}

void TFormSetFlag::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The event comes both when the window gains and when it loses activation; only the gain
  // matters. The flag may have changed while the user was in another window.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) RefreshFlagState();
}

void TFormSetFlag::RefreshFlagState() {
  findChild<QLabel*>("LabelFlagErrYN")->setText(ToQString(ambrel::FlagState(ToStdString(bookPath()))));
}

void TFormSetFlag::ButtonSetFlagClick() {
  (void)ambrel::SetErrorFlag(ToStdString(bookPath()));
  RefreshFlagState();  // the state shown says whether it was set
}

// Nothing is reported from the deletion itself; the refreshed state shows how it ended.
void TFormSetFlag::ButtonDelFlagClick() {
  ambrel::ClearErrorFlag(ToStdString(bookPath()));
  RefreshFlagState();
}

void TFormSetFlag::ButtonOpenClick() {
  // Before a book has been shown the path is empty, and there is nothing to open.
  if (!bookPath().isEmpty()) openPath(bookPath());
}

void TFormSetFlag::ButtonOpenDirClick() {
  const QString path = bookPath();
  const qsizetype slash = path.lastIndexOf('/');
  // "/books/a.pdf" has its last slash at 6, so the first 7 characters, "/books/", are opened. The
  // slash is kept so that "/a.pdf" gives "/" and not an empty path; without any slash nothing is
  // opened.
  if (slash >= 0) openPath(path.left(slash + 1));
}
