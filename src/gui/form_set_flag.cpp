#include "gui/form_set_flag.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/help_texts.h"

TFormSetFlag::TFormSetFlag(ambrel::Engine& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
  setObjectName("FormSetFlag");
  setWindowTitle("Установка-снятия флага ошибки обработки (файла сателлита)");
  resize(658, 243);
  auto* layout = new QVBoxLayout(this);

  auto* help = new QGroupBox(" Помощь ", this);
  help->setObjectName("GroupBoxHelp");
  auto* memo = new QPlainTextEdit(help);
  memo->setObjectName("MemoHelp");
  memo->setReadOnly(true);
  memo->setPlainText(QString::fromUtf8(kSetFlagHelpText));
  (new QVBoxLayout(help))->addWidget(memo);
  layout->addWidget(help, 1);

  auto* info = new QGroupBox("Последний файл, с которым работали ", this);
  info->setObjectName("GroupBoxInfo");
  auto* grid = new QGridLayout(info);
  auto label = [info](const char* name, const QString& text) {
    auto* l = new QLabel(text, info);
    l->setObjectName(name);
    return l;
  };
  grid->addWidget(label("LabelNameFile", "Имя:"), 0, 0);
  grid->addWidget(label("LabelNF", QString()), 0, 1);
  grid->addWidget(label("LabelFlagEr", "Флаг Ошибки"), 1, 0);
  grid->addWidget(label("LabelFlagErrYN", QString()), 1, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(info);

  auto* panel = new QWidget(this);
  panel->setObjectName("PanelControl");
  auto* row = new QHBoxLayout(panel);
  auto button = [panel](const char* name, const QString& text) {
    auto* b = new QPushButton(text, panel);
    b->setObjectName(name);
    return b;
  };
  row->addWidget(button("ButtonSetFlag", "Установить флаг ошибки"));
  row->addWidget(button("ButtonDelFlag", "Удалить флаг ошибки"));
  row->addWidget(button("ButtonOpen", "Открыть файл-книгу"));
  row->addWidget(button("ButtonOpenDir", "Открыть папку"));
  row->addStretch(1);
  auto* exit = button("ButtonExit", "Exit");
  row->addWidget(exit);
  connect(exit, &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(panel);
}
