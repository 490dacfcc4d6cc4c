/*
 * Builds the main window page by page, ties its controls to the settings and turns clicks into
 * calls on the engine. Object names hold it together: the page builders give them, and the wiring,
 * the settings binding and the handlers find the widgets by them, so the pages must be built
 * first. Settings flow both ways, from widget signals into the engine's settings and back through
 * an observer. Most operations run inside guarded(), directly in the click handler, and long ones
 * are ended by raising the engine's StopFlag. Closing the window raises that flag and saves the
 * settings once.
 */
#include "gui/form_ambrel.h"

#include <iostream>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "basebuild/library_csv.h"
#include "basebuild/store_xml.h"
#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "gui/form_set_flag.h"
#include "lookup/title_resolution.h"
#include "satellites/error_flag.h"
#include "satellites/move_found.h"
#include "satellites/satellite_visibility.h"
#include "gui/help_texts.h"
#include "gui/radio_group.h"
#include "shell/program_folder.h"

using ambrel::SettingDef;
using ambrel::SettingKind;

namespace {

// Returns the same pointer with its own type, so a widget can be created, named and put into a
// layout in one expression. An empty hint leaves the tooltip untouched.
template <class W>
W* Named(W* widget, const char* name, const QString& hint = {}) {
  widget->setObjectName(name);
  if (!hint.isEmpty()) widget->setToolTip(hint);
  return widget;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent, const QString& hint = {}) {
  return Named(new QPushButton(caption, parent), name, hint);
}

// The "?" button beside a path field.
QPushButton* PickButton(const char* name, QWidget* parent) {
  auto* button = Button(name, "?", parent);
  button->setFixedWidth(32);
  return button;
}

QPlainTextEdit* Memo(const char* name, QWidget* parent, bool readOnly) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);  // both scroll bars
  memo->setReadOnly(readOnly);
  return memo;
}

// A new QSpinBox accepts only 0 to 99 and would clamp anything else, so the range is opened fully
// until bindSettings narrows it.
QSpinBox* Spin(const char* name, QWidget* parent, const QString& hint = {}) {
  auto* spin = Named(new QSpinBox(parent), name, hint);
  spin->setRange(INT_MIN, INT_MAX);  // the table's bounds are applied when binding
  return spin;
}

// A group with a line edit and, when `buttonName` is given, a "?" button beside it.
QGroupBox* FieldGroup(const QString& caption, const char* editName, const char* buttonName, QWidget* parent,
                      QWidget* extra = nullptr) {
  auto* group = new QGroupBox(caption, parent);
  auto* row = new QHBoxLayout(group);
  // The stretch of 1 gives the edit all the spare width; the button and the extra widget keep
  // their own size.
  row->addWidget(Named(new QLineEdit(group), editName), 1);
  if (buttonName) {
    row->addWidget(PickButton(buttonName, group));
  }
  // The layout makes the group the parent of `extra`, so a caller may create it without one.
  if (extra) row->addWidget(extra);
  return group;
}

// Cuts the last part off a path: "/books/a.txt" gives "/books", "/a.txt" gives "/", and "a.txt"
// gives an empty string, which editFileField takes as no folder known. Only forward slashes count.
QString FolderPart(const QString& path) {
  const int slash = path.lastIndexOf('/');
  return slash > 0 ? path.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
}

}  // namespace

// The steps depend on each other: pages first, because FormCreate and wireHandlers look widgets up
// by name, then the settings, then the click handlers.
TFormAmbrel::TFormAmbrel(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent), hooks_(*this), engine_(std::make_unique<ambrel::Engine>(programFolder, hooks_)) {
  setObjectName("FormAmbrel");
  setWindowTitle(ToQString(ambrel::kDesignedCaption));
  resize(805, 627);

  auto* pages = Named(new QTabWidget(this), "PControlAll");
  setCentralWidget(pages);
  buildBatchPage(pages);
  buildSettingsPage(pages);
  buildHelpPage(pages);
  buildExitPage(pages);
  buildScriptPage(pages);
  buildSiglaPage(pages);
  buildRgbPage(pages);
  buildOzonPage(pages);
  pages->setCurrentIndex(0);

  auto* bar = Named(new QStatusBar(this), "StatusBar");
  // setStatusText and statusText use this pointer without a check, so the label must exist before
  // anything reports a status.
  statusPanel_ = Named(new QLabel(bar), "StatusPanel0");
  statusPanel_->setMinimumWidth(50);
  bar->addWidget(statusPanel_, 1);
  setStatusBar(bar);

  // The dialogs live as long as the window and remember the folder of the last choice. The three
  // text file fields share txtDialog_, so a folder picked for one is the fallback start for the
  // others.
  txtDialog_ = new QFileDialog(this);
  csvDialog_ = new QFileDialog(this);
  xmlDialog_ = new QFileDialog(this);
  // The two list dialogs start in the program folder; askFile moves them on after the first
  // choice.
  saveListDialog_ = new QFileDialog(this, "Сохранить список файлов", QString::fromStdString(programFolder));
  saveListDialog_->setAcceptMode(QFileDialog::AcceptSave);
  loadListDialog_ = new QFileDialog(this, "Загрузить список файлов", QString::fromStdString(programFolder));
  loadListDialog_->setFileMode(QFileDialog::ExistingFile);

  FormCreate();
  wireHandlers();
  FormSetFlag_ = new TFormSetFlag(this);
}

TFormAmbrel::~TFormAmbrel() {
  // Does nothing when closeEvent has already saved; it matters for a window destroyed without
  // being closed.
  FormDestroy();
  // The engine goes before the child widgets: nothing they do while being deleted may reach it.
  engine_->settings().setObserver({});
  // Members are destroyed right after this body, while the child widgets live on until the base
  // class destructor. The lambdas made in bindSettings hold a reference to the engine's settings
  // and have the window as context object, so disconnecting the children from the window drops
  // them as well.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void TFormAmbrel::buildBatchPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet1");
  auto* layout = new QVBoxLayout(page);

  auto* splitter = Named(new QSplitter(Qt::Vertical, page), "Splitter1");
  auto* listGroup = Named(
      new ClickableGroupBox("Файлы отобранные для обработки (Щелкни ЗДЕСЬ,  что бы обновить список)", splitter),
      "GroupBoxLBFiles");
  auto* listLayout = new QVBoxLayout(listGroup);
  listLayout->addWidget(Named(new QListWidget(listGroup), "LBFiles"));

  auto* logGroup = Named(new QGroupBox(splitter), "GroupBoxLog");
  auto* logLayout = new QVBoxLayout(logGroup);
  auto* view = Named(new QTabWidget(logGroup), "PControlView");
  // The one memo of this tab set that can be edited: F2 in it saves the text through
  // MViewISBNKeyDown. The others only show text.
  view->addTab(Memo("MViewISBN", view, false), "ISBN");
  view->addTab(Memo("MViewText", view, true), "Текст документа");
  // The index is kept so that the log can be brought to the front below, wherever its tab stands
  // in the order.
  const int logPage = view->addTab(Memo("MLog", view, true), "Протокол работы");
  view->addTab(Memo("MNameBook", view, true), "Имя книги");
  view->addTab(Memo("MInfo", view, true), "Info");
  view->addTab(Memo("MHash", view, true), "Хэш");
  view->setCurrentIndex(logPage);
  logLayout->addWidget(view);
  // The order of these two calls puts the list above the log.
  splitter->addWidget(listGroup);
  splitter->addWidget(logGroup);
  layout->addWidget(splitter, 1);

  auto* control = Named(new QGroupBox(" Управление ", page), "GroupBoxControl");
  // The selector names this one group box, so the colour is not passed on to the buttons and
  // fields inside it.
  control->setStyleSheet("QGroupBox#GroupBoxControl { background-color: #b8e6b8; }");
  auto* grid = new QGridLayout(control);
  grid->addWidget(Button("ButtonStart", "Старт!", control), 0, 0);
  grid->addWidget(Button("ButtonStop", "Остановить обработку", control), 0, 1);
  grid->addWidget(Named(new QCheckBox("Пауза", control), "CBoxWaitIfPause",
                        "Внимание! Это только запрос на остановку (Паузу)!"),
                  0, 2);
  grid->addWidget(Button("ButtonSaveListFiles", "Сохранить список файлов", control), 0, 3);
  grid->addWidget(Button("ButtonLoadListFiles", "Загрузить список файлов", control), 0, 4);

  grid->addWidget(Named(new QLabel("Показ.файлы имеющ.", control), "LabelFFilter"), 1, 0);
  auto* filter = Named(new QComboBox(control), "CBoxFFilter");
  // bindSettings passes on the index of a combo box, not its text, so the order of the entries
  // carries meaning. Each caption starts with its own index: "6-Нет Текста" is entry 6. A new
  // entry belongs at the end, or the later ones change their number.
  filter->addItems({"0-Все", "1-Текст", "2-ISBN", "3-Имя книги", "4-TTH", "5-ED2K", "6-Нет Текста", "7-Нет ISBN",
                    "8-Нет Имя Книги", "9-Нет TTH", "10-Нет ED2K", "11-Ошибка(Error)", "12-НетОшибки(no Error)"});
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(filter, 1);
  // A QToolButton rather than a QPushButton; wireHandlers still finds it, because it searches for
  // QAbstractButton.
  auto* setFilter = Named(new QToolButton(control), "SButtonSetFFilter", "Обновить список файлов");
  setFilter->setText("↻");
  filterRow->addWidget(setFilter);
  grid->addLayout(filterRow, 1, 1);
  grid->addWidget(Named(new QCheckBox("В найденом", control), "CBoxInFinds"), 1, 2);
  grid->addWidget(Button("ButtonRenFindFiles", "Перенос. отобр. файлы  в  папку для найд. ", control), 1, 3, 1, 2);

  grid->addWidget(Button("ButtonSetFileFlag", "Установить флаг ошибки обработки файла", control,
                         "Создадим-Удалим файл сателлит ошибки для последнего обработанного файла"),
                  2, 0, 1, 2);
  grid->addWidget(Button("ButtonTestMySQL", "Тест MySQL", control), 2, 2);
  grid->addWidget(Button("ButtonReFindRGB", "Заново найти назв. книг в лок.  базе РГБ", control), 2, 3, 1, 2);

  grid->addWidget(Button("ButtonSetVisibleFS", "Показать файлы-сателлиты", control), 3, 0);
  grid->addWidget(Button("ButtonSetHideFS", "Скрыть файлы-сателлиты", control), 3, 1);
  grid->addWidget(Button("ButtonDelNameBook", "Файлы *.namebook будут удалены", control,
                         "файлы *.namebook будут удалены у отобранных файлов-книг"),
                  3, 2, 1, 2);
  layout->addWidget(control);

  pages->addTab(page, "Поиск ISBN в файлах Pdf и DJVU");
}

// The scroll area is the tab itself and carries the settings name TabSheet2; the groups sit on a
// plain widget inside it, so the page can be taller than the window.
void TFormAmbrel::buildSettingsPage(QTabWidget* pages) {
  auto* scroll = Named(new QScrollArea, "TabSheet2");
  scroll->setWidgetResizable(true);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  // Created without a parent; FieldGroup puts it into the row beside the folder field, and the
  // group takes ownership there.
  auto* subDir = Named(new QCheckBox("Скан.вложен. папок"), "CheckBoxSubDir");
  layout->addWidget(FieldGroup(" Папка с файлами документов в которых будем искать ISBN  ", "EditDir", "ButtonGetEditDir",
                               page, subDir));
  // A null button name leaves out the "?" button, as there is no path to pick here.
  layout->addWidget(FieldGroup(" Расширения файлов в которых будем искать ISBN Например: \"*.pdf;*.djv*; \"", "EditExt",
                               nullptr, page));
  layout->addWidget(FieldGroup(" Папка для найденных ", "EditDirForFind", "ButtonGetDirForFind", page));

  auto* base = new QGroupBox(" Файл с библиографическими данными книг ", page);
  auto* baseGrid = new QGridLayout(base);
  // The path and its button get a row of their own across all six columns, so the narrow columns
  // of the connection fields below do not squeeze them.
  auto* baseRow = new QHBoxLayout;
  baseRow->addWidget(Named(new QLineEdit(base), "EditNBazaISBN"), 1);
  baseRow->addWidget(PickButton("ButtonGetNBazaISBN", base));
  baseGrid->addLayout(baseRow, 0, 0, 1, 6);
  baseGrid->addWidget(Button("ButtonLoadInMemISBN", "Загрузка в память", base), 1, 0);
  baseGrid->addWidget(Named(new QLabel("********************", base), "LabelLog"), 1, 1, 1, 5);
  baseGrid->addWidget(new QLabel("Host Name:"), 2, 0);
  baseGrid->addWidget(Named(new QLineEdit(base), "edtHostName"), 2, 1);
  baseGrid->addWidget(new QLabel("Port"), 2, 2);
  baseGrid->addWidget(Named(new QLineEdit(base), "EditPortMySQL"), 2, 3);
  baseGrid->addWidget(new QLabel("Database:"), 2, 4);
  baseGrid->addWidget(Named(new QLineEdit(base), "edtDatabase"), 2, 5);
  baseGrid->addWidget(new QLabel("User Name:"), 3, 0);
  baseGrid->addWidget(Named(new QLineEdit(base), "edtUserName"), 3, 1);
  baseGrid->addWidget(new QLabel("Password:"), 3, 2);
  auto* password = Named(new QLineEdit(base), "edtPassword");
  password->setEchoMode(QLineEdit::Password);
  baseGrid->addWidget(password, 3, 3);
  baseGrid->addWidget(Named(new QCheckBox("Исп. MySQL", base), "CkBoxUseMySQL"), 3, 5);
  layout->addWidget(base);

  auto* tools = new QGroupBox(" Настройка работы программы PdfToTxt.exe и pdfinfo.exe", page);
  auto* toolsGrid = new QGridLayout(tools);
  toolsGrid->addWidget(new QLabel("Путь к pdftotext.exe"), 0, 0);
  toolsGrid->addWidget(Named(new QLineEdit(tools), "EPathPdfToText"), 0, 1);
  toolsGrid->addWidget(PickButton("ButtonGetEPathPdfToText", tools), 0, 2);
  toolsGrid->addWidget(new QLabel("Имя файла конфигурации для программы PdfToTxt.exe и pdfinfo.exe"), 1, 0);
  toolsGrid->addWidget(Named(new QLineEdit(tools), "EditCfgPdf"), 1, 1);
  toolsGrid->addWidget(new QLabel("Путь к djvutxt.exe "), 2, 0);
  toolsGrid->addWidget(Named(new QLineEdit(tools), "EPathDjvuToText"), 2, 1);
  toolsGrid->addWidget(PickButton("ButtonGetEPathDjvuToText", tools), 2, 2);
  layout->addWidget(tools);

  auto* search = new QGroupBox("Настройка поиска", page);
  auto* searchForm = new QFormLayout(search);
  searchForm->addRow("Количество просматриваемых страниц с начала книги", Spin("SpinEditStrBegin", search));
  searchForm->addRow("Количество просматриваемых страниц с конца книги", Spin("SpinEditStrEnd", search));
  searchForm->addRow("Макс. время работы фонов. проц. конвертации перед его снятием",
                     Spin("SditTimeWaitAndKill", search, "Уничтожить процесс если он работает дольше чем... (в секундах)"));
  searchForm->addRow("Макс. время работы  проц. распознавания перед его снятием",
                     Spin("SditTimeWaitOCR", search, "Ожидать процесс распознавания (в секундах)"));
  layout->addWidget(search);

  auto* ocr = new QGroupBox("Настройки программ OCR ", page);
  auto* ocrGrid = new QGridLayout(ocr);
  ocrGrid->addWidget(new QLabel("Путь к папке обмена с CuneiForm"), 0, 0);
  ocrGrid->addWidget(Named(new QLineEdit(ocr), "EditDirExchCuneiForm"), 0, 1);
  ocrGrid->addWidget(PickButton("ButtonGetDirExchCuneiForm", ocr), 0, 2);
  // The bounds in this caption and the next are only text. The limits that apply come from the min
  // and max of the settings table, set in bindSettings, so a change there needs the caption
  // changed too.
  ocrGrid->addWidget(new QLabel("Compression Quality (1..100)"), 1, 0);
  ocrGrid->addWidget(Spin("SpinEditCompressionQuality", ocr), 1, 1);
  ocrGrid->addWidget(new QLabel("Разрешение в DPI (75..600)"), 2, 0);
  ocrGrid->addWidget(Spin("SpinEditScale", ocr), 2, 1);
  ocrGrid->addWidget(Named(new QCheckBox("Использовать OCR, если не найдено имя книги", ocr), "CBoxUseOCR"), 3, 0, 1, 2);
  ocrGrid->addWidget(Named(new QCheckBox("Использовать OCR всегда", ocr), "CBoxUseOCRAll"), 4, 0, 1, 2);
  // A radio group is read and written by its item index in bindSettings, so reordering the items
  // would change what a stored number selects.
  ocrGrid->addWidget(Named(new RadioGroup("  В именах врем. jpg файлов использовать Хэши книг  ", {"Нет", "TTH", "ed2k"}, 3, ocr),
                           "RGNameJPG"),
                     5, 0, 1, 3);
  layout->addWidget(ocr);

  layout->addWidget(Named(new RadioGroup("Скрывать файлы сателлиты", {"Да", "Нет"}, 2, page), "RGroupSetFAtt",
                          "Устанавливаем атрибут скрытый файл у файлов сателлитов (для уменьшения ФайлЛиста в DC++)"));

  auto* skip = new QGroupBox("Условие для поиска ISBN: Не искать ISBN, если есть файлы-сателлиты:", page);
  skip->setObjectName("GroupBoxSkip");
  skip->setToolTip("Наличие любого сателита, является условием пропуска файла (... ИЛИ ...)!");
  auto* skipRow = new QHBoxLayout(skip);
  // Pairs of object name and caption. The object name is the key under which bindSettings looks
  // for the box, so it must match the settings table; the caption may change freely.
  const std::pair<const char*, const char*> skips[] = {
      {"CheckBoxFInfo", "*.info"}, {"CheckBoxFTxt", "*.txt"},   {"CheckBoxFISBN", "*.ISBN"}, {"CheckBoxFNameBook", "*.NameBook"},
      {"CheckBoxFTTH", "*.tth"},   {"CheckBoxFED2K", "*.ed2k"}, {"CheckBoxError", "*.Error"}};
  for (const auto& [name, caption] : skips) skipRow->addWidget(Named(new QCheckBox(caption, skip), name));
  layout->addWidget(skip);
  // Takes up the spare height, so that the groups stay together at the top in a tall window.
  layout->addStretch(1);

  // Called after the layout is filled: QScrollArea needs the layout of its widget in place by
  // then. The scroll area becomes the owner of the page.
  scroll->setWidget(page);
  pages->addTab(scroll, "Настройки");
}

void TFormAmbrel::buildHelpPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet3");
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox(" Маленький Help ", page);
  auto* groupLayout = new QVBoxLayout(group);
  auto* memo = Named(new QPlainTextEdit(group), "MemoHelp");
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setPlainText(QString::fromUtf8(kMainHelpText));
  groupLayout->addWidget(memo);
  layout->addWidget(group);
  pages->addTab(page, "Помощь");
}

void TFormAmbrel::buildExitPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet4");
  auto* layout = new QVBoxLayout(page);
  auto* exit = Button("ButtonExit", "Выход (Exit)", page);
  QFont font = exit->font();
  font.setPointSize(16);
  exit->setFont(font);
  // Equal stretches above and below keep the button in the middle of the page's height.
  layout->addStretch(1);
  layout->addWidget(exit, 0, Qt::AlignCenter);
  layout->addStretch(1);
  pages->addTab(page, "Выход");
}

void TFormAmbrel::buildScriptPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet10");
  auto* layout = new QVBoxLayout(page);
  auto* info = Named(new QLabel(QString::fromUtf8(kScriptInfoText), page), "STextInfo");
  info->setWordWrap(true);
  // Lets the user mark and copy text from the label, which a QLabel does not allow by default.
  info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(info);
  layout->addWidget(FieldGroup("Ссылка на скрип который возвращает Html  с названием книги", "EditScript", nullptr, page));
  auto* logGroup = new QGroupBox("Ход выполнения поиска с использованием Script-а", page);
  (new QVBoxLayout(logGroup))->addWidget(Memo("MemoScriptLog", logGroup, true));
  layout->addWidget(logGroup, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(Button("ButtonStartScript", "Start Script", page));
  row->addWidget(Button("ButtonStopScript", "Stop Script", page));
  row->addStretch(1);
  layout->addLayout(row);
  pages->addTab(page, "aleph.rsl.ru");
}

void TFormAmbrel::buildSiglaPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet11");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(FieldGroup("UrlSigla", "EditUrlSigla", nullptr, page));
  auto* form = new QFormLayout;
  form->addRow("Кол.повторных загр.", Spin("SpinEditCountDSigla", page));
  form->addRow("Интервал между пов. загр. (сек.)", Spin("SpinEditWaitSigla", page));
  layout->addLayout(form);
  // Side by side with a movable border: the log on the left, the help on the right, in the order
  // they are added.
  auto* memos = new QSplitter(Qt::Horizontal, page);
  memos->addWidget(Memo("MemoLogSigla", memos, true));
  memos->addWidget(Memo("MemoHelpSigla", memos, true));
  layout->addWidget(memos, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(Button("ButtonStartSigla", "Start Sigla", page));
  // wireHandlers looks for this exact name to connect the stop handler, so renaming it means
  // changing both places.
  row->addWidget(Button("Button2", "Stop Sigla", page));
  row->addStretch(1);
  layout->addLayout(row);
  pages->addTab(page, "sigla.ru");
}

void TFormAmbrel::buildRgbPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet12");
  auto* layout = new QVBoxLayout(page);
  // The input field comes first and the output field second, as the start handler passes them.
  // Both "?" buttons end in editFileField, which accepts names of files that do not exist yet.
  layout->addWidget(FieldGroup(" Файл с базой данных РГБ в формате csv (File RGB.csv)", "EditFileRGB",
                               "ButtonLoadEditFileRGB", page));
  layout->addWidget(FieldGroup("Файл, куда будем записывать базу данных ISBN в формате txt (File RGB.Txt)",
                               "EditFileRGBTxt", "ButtonLoadFileRGBTxt", page));
  auto* row = new QHBoxLayout;
  row->addWidget(Named(new QCheckBox("RGB.txt to MySQL", page), "CBoxRGBtoMySQL"));
  row->addWidget(Named(new QCheckBox("Записи только с ISBN", page), "CBoxWithISBNOnly"));
  row->addWidget(Button("ButtonRGBStart", "Start", page));
  row->addWidget(Button("ButtonRGBStop", "Stop", page));
  row->addWidget(new QLabel("Ход загрузки:", page));
  row->addWidget(Named(new QLabel("0", page), "LabelRGBInfo"), 1);
  layout->addLayout(row);
  auto* logGroup = new QGroupBox(" Протокол создания базы данных ISBN  в формате txt (Log) ", page);
  auto* memo = Memo("MemoRGBLog", logGroup, true);
  // The log opens with a fixed note. The text constants are UTF-8 bytes, hence the explicit
  // conversion.
  memo->setPlainText(QString::fromUtf8(kRgbLogStartNote));
  (new QVBoxLayout(logGroup))->addWidget(memo);
  layout->addWidget(logGroup, 1);
  pages->addTab(page, "Извлечение данных из базы РГБ");
}

// Laid out like buildRgbPage with object names of its own; the two pages share no widgets, so each
// start handler reads its own pair of fields.
void TFormAmbrel::buildOzonPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet13");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(FieldGroup(" Файл с базой данных OZON в формате xml (File books.xml)", "EditFileOzon",
                               "ButtonLoadEditFileOzon", page));
  layout->addWidget(FieldGroup("Файл, куда будем записывать базу данных ISBN в формате txt (File *.Txt)",
                               "EditFileOzonTxt", "ButtonLoadFileOzonTxt", page));
  auto* row = new QHBoxLayout;
  row->addWidget(Named(new QCheckBox("Ozon To MySQL", page), "CkBoxOzonToMySQL"));
  row->addWidget(Named(new QCheckBox("Записи только с ISBN", page), "CBoxWithISBNOnlyOzon"));
  row->addWidget(Named(new QCheckBox("No \"Blank_name\"", page), "CBoxNoBlank_name"));
  row->addWidget(Button("ButtonOzonStart", "Start", page));
  row->addWidget(Button("ButtonOzonStop", "Stop", page));
  row->addWidget(new QLabel("Ход загрузки:", page));
  row->addWidget(Named(new QLabel("0", page), "LabelOzonInfo"), 1);
  layout->addLayout(row);
  auto* logGroup = new QGroupBox(" Протокол создания базы данных ISBN  в формате txt (Log) ", page);
  auto* memo = Memo("MemoOzonLog", logGroup, true);
  memo->setPlainText(QString::fromUtf8(kOzonLogStartNote));
  (new QVBoxLayout(logGroup))->addWidget(memo);
  layout->addWidget(logGroup, 1);
  pages->addTab(page, "Извлечение данных из БД Озона");
}

void TFormAmbrel::wireHandlers() {
  // Looks a button up by object name and connects its click. A name that matches no widget gives a
  // null sender: connect then prints a warning at run time and the button does nothing, while the
  // compiler sees no mistake. Names here and in the page builders must change together.
  auto on = [this](const char* name, void (TFormAmbrel::*handler)()) {
    connect(findChild<QAbstractButton*>(name), &QAbstractButton::clicked, this, handler);
  };
  on("ButtonExit", &TFormAmbrel::ButtonExitClick);
  on("ButtonGetEditDir", &TFormAmbrel::ButtonGetEditDirClick);
  on("ButtonGetDirForFind", &TFormAmbrel::ButtonGetDirForFindClick);
  on("ButtonGetEPathPdfToText", &TFormAmbrel::ButtonGetEPathPdfToTextClick);
  on("ButtonGetEPathDjvuToText", &TFormAmbrel::ButtonGetEPathDjvuToTextClick);
  on("ButtonGetDirExchCuneiForm", &TFormAmbrel::ButtonGetDirExchCuneiFormClick);
  on("ButtonGetNBazaISBN", &TFormAmbrel::ButtonGetNBazaISBNClick);
  on("ButtonLoadFileRGBTxt", &TFormAmbrel::ButtonLoadFileRGBTxtClick);
  on("ButtonLoadEditFileRGB", &TFormAmbrel::ButtonLoadEditFileRGBClick);
  on("ButtonLoadFileOzonTxt", &TFormAmbrel::ButtonLoadFileOzonTxtClick);
  on("ButtonLoadEditFileOzon", &TFormAmbrel::ButtonLoadEditFileOzonClick);
  on("SButtonSetFFilter", &TFormAmbrel::SButtonSetFFilterClick);
  on("ButtonSaveListFiles", &TFormAmbrel::ButtonSaveListFilesClick);
  on("ButtonLoadListFiles", &TFormAmbrel::ButtonLoadListFilesClick);
  on("ButtonStart", &TFormAmbrel::ButtonStartClick);
  on("ButtonStop", &TFormAmbrel::ButtonStopClick);
  on("ButtonSetHideFS", &TFormAmbrel::ButtonSetHideFSClick);
  on("ButtonSetVisibleFS", &TFormAmbrel::ButtonSetVisibleFSClick);
  on("ButtonDelNameBook", &TFormAmbrel::ButtonDelNameBookClick);
  on("ButtonRenFindFiles", &TFormAmbrel::ButtonRenFindFilesClick);
  on("ButtonSetFileFlag", &TFormAmbrel::ButtonSetFileFlagClick);
  on("ButtonLoadInMemISBN", &TFormAmbrel::ButtonLoadInMemISBNClick);
  on("ButtonRGBStart", &TFormAmbrel::ButtonRGBStartClick);
  on("ButtonRGBStop", &TFormAmbrel::ButtonRGBStopClick);
  on("ButtonOzonStart", &TFormAmbrel::ButtonOzonStartClick);
  on("ButtonOzonStop", &TFormAmbrel::ButtonOzonStopClick);
  // Every Stop button sets the one stop flag, also those of the catalogue pages.
  on("ButtonStopScript", &TFormAmbrel::ButtonStopClick);
  on("Button2", &TFormAmbrel::ButtonStopClick);
  connect(findChild<ClickableGroupBox*>("GroupBoxLBFiles"), &ClickableGroupBox::clicked, this,
          &TFormAmbrel::GroupBoxLBFilesClick);
  // itemClicked comes from the mouse only. Moving the current row from code does not send it,
  // which is why MViewISBNKeyDown calls showBookSatellites itself.
  connect(findChild<QListWidget*>("LBFiles"), &QListWidget::itemClicked, this, &TFormAmbrel::LBFilesClick);
  // Lets the window see the keys of the memo before the memo does; see eventFilter.
  findChild<QPlainTextEdit*>("MViewISBN")->installEventFilter(this);
}

// Loading comes before binding, because bindSettings copies the current value of each setting into
// its widget.
void TFormAmbrel::FormCreate() {
  engine_->LoadSettings();
  bindSettings();
  setWindowTitle(ToQString(ambrel::Engine::FormCaption()));
}

// Goes through the settings table and ties each entry to the widget with the same object name. The
// kind of widget, found by casting, decides which signal is listened to and which setter is
// called, so a new kind needs a branch here and one in showSetting.
void TFormAmbrel::bindSettings() {
  auto& settings = engine_->settings();
  for (const SettingDef& def : ambrel::SettingsTable()) {
    const QString name = ToQString(def.control);
    const std::string control(def.control);
    QWidget* widget = findChild<QWidget*>(name);
    // An entry without a widget in the window is passed over and keeps the value it was loaded
    // with.
    if (!widget) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // The lambda copies the control name but holds the settings by reference, so it must not run
      // after the engine is gone; the destructor sees to that.
      connect(edit, &QLineEdit::textChanged, this,
              [&settings, control](const QString& text) { settings.setText(control, ToStdString(text)); });
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      connect(check, &QCheckBox::toggled, this, [&settings, control](bool on) { settings.setChecked(control, on); });
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
      // Set before the signal is connected. A range of 75 to 600 moves a fresh spin box from 0 to
      // 75, and with the connection in place that 75 would overwrite the loaded setting.
      spin->setRange(def.min, def.max);
      connect(spin, &QSpinBox::valueChanged, this, [&settings, control](int v) { settings.setNumber(control, v); });
    } else if (auto* radio = qobject_cast<RadioGroup*>(widget)) {
      connect(radio, &RadioGroup::itemIndexChanged, this, [&settings, control](int i) { settings.setNumber(control, i); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      connect(combo, &QComboBox::currentIndexChanged, this,
              [&settings, control](int i) { settings.setNumber(control, i); });
    }
    // Shows the loaded value. If it differs from what the widget held, the widget's signal fires
    // and writes the shown value back to the same setting.
    showSetting(def);
  }
  // Installed after the loop, so filling the widgets does not call back into showSetting. It
  // captures the window, and the destructor therefore removes it.
  settings.setObserver([this](const SettingDef& def) { showSetting(def); });
}

// The way back from settings to widget, used for the first fill and by the observer. It does not
// end in a loop with the widget signals: the Qt check, spin and combo boxes signal only when their
// value really changes.
void TFormAmbrel::showSetting(const SettingDef& def) {
  QWidget* widget = findChild<QWidget*>(ToQString(def.control));
  if (!widget) return;
  const auto& settings = engine_->settings();
  const std::string control(def.control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    const QString text = ToQString(settings.text(control));
    // Setting the text puts the cursor at the end, even if the text is the same. Without the
    // comparison, a change echoed while the user types in the middle of a field would make the
    // cursor jump.
    if (edit->text() != text) edit->setText(text);
  } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    check->setChecked(settings.checked(control));
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    spin->setValue(settings.number(control));
  } else if (auto* radio = qobject_cast<RadioGroup*>(widget)) {
    radio->setItemIndex(settings.number(control));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->setCurrentIndex(settings.number(control));
  }
}

// Reached from closeEvent and from the destructor. The flag is raised before saving, so a failed
// save is reported once and not tried again by the second caller.
void TFormAmbrel::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  try {
    engine_->SaveSettings();
  } catch (const std::exception& e) {
    const std::string message = std::string("Не удалось сохранить настройки в ") + engine_->settingsPath() + ": " + e.what();
    // After closeForSignal the message goes to the error stream instead of through the hooks.
    if (closingForSignal_) {
      std::cerr << message << std::endl;
    } else {
      hooks_.reportError(message);
    }
  }
}

void TFormAmbrel::closeForSignal() {
  // Must come before close(), which runs closeEvent, and with it the saving, before it returns.
  closingForSignal_ = true;
  close();
}

void TFormAmbrel::closeEvent(QCloseEvent* event) {
  engine_->StopFlag = true;  // a running operation finishes its current book and ends
  FormDestroy();
  event->accept();
}

void TFormAmbrel::ButtonExitClick() { close(); }

void TFormAmbrel::setStatusText(const QString& text) {
  statusPanel_->setText(text);
  // Operations run inside the click handler, so a normal update would wait until the event loop
  // runs again. repaint() draws the new text at once.
  repaint();
}

QString TFormAmbrel::statusText() const { return statusPanel_->text(); }

void TFormAmbrel::editFolderField(const char* field) {
  auto* edit = findChild<QLineEdit*>(field);
  const QString current = edit->text();
  // An empty field, or one that names no existing folder, gives an empty start, and Qt then opens
  // the dialog in the working directory.
  const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
  const QString title = " Выбор каталога ";
  QString chosen;
  // When chooseFolder is set, it answers in place of the dialog with the same title and start.
  if (chooseFolder) {
    chosen = chooseFolder(title, start);
  } else {
    chosen = QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
  }
  // Empty means nothing was chosen; the field keeps its text.
  if (chosen.isEmpty()) return;
  // Changing the edit sends textChanged, and the binding made in bindSettings stores the new
  // folder, so nothing has to be saved here.
  edit->setText(ToQString(ambrel::WithoutTrailingSlash(ToStdString(chosen))));
}

// Returns the chosen path, or an empty string when the user cancels. When chooseFile is set, it
// gets the filter and start folder and the dialog is not opened.
QString TFormAmbrel::askFile(QFileDialog& dialog, const QString& filter, const QString& start) {
  QString chosen;
  if (chooseFile) {
    chosen = chooseFile(filter, start);
  } else {
    dialog.setNameFilter(filter);
    dialog.setDirectory(start);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().first();
  }
  // Remembers the folder for the next time, whichever way the answer came: after
  // "/data/lists/a.LFs" the dialog starts in "/data/lists". A cancelled choice leaves the old
  // folder.
  if (!chosen.isEmpty()) dialog.setDirectory(QFileInfo(chosen).absolutePath());
  return chosen;
}

void TFormAmbrel::editFileField(const char* field, QFileDialog& dialog, const QString& filter) {
  auto* edit = findChild<QLineEdit*>(field);
  const QString folder = FolderPart(edit->text());
  dialog.setFileMode(QFileDialog::AnyFile);  // the output fields name files that need not exist
  // A field with "/base/isbn.txt" opens in "/base". One with "isbn.txt" alone or empty has no
  // folder part, so the dialog opens where it was last used.
  const QString chosen = askFile(dialog, filter, folder.isEmpty() ? dialog.directory().absolutePath() : folder);
  if (!chosen.isEmpty()) edit->setText(chosen);
}

void TFormAmbrel::ButtonGetEditDirClick() { editFolderField("EditDir"); }
void TFormAmbrel::ButtonGetDirForFindClick() { editFolderField("EditDirForFind"); }
// The chooser returns a folder, so this field and the next hold the folder of the tool, not the
// path of its executable.
void TFormAmbrel::ButtonGetEPathPdfToTextClick() { editFolderField("EPathPdfToText"); }
void TFormAmbrel::ButtonGetEPathDjvuToTextClick() { editFolderField("EPathDjvuToText"); }
void TFormAmbrel::ButtonGetDirExchCuneiFormClick() { editFolderField("EditDirExchCuneiForm"); }

namespace {
// Two filters, separated by ";;" as Qt expects. Both spellings of the extension are listed for
// file systems that tell upper and lower case apart.
const QString kTxtFilter = "*.txt (*.txt *.TXT);;All (*)";
}
void TFormAmbrel::ButtonGetNBazaISBNClick() { editFileField("EditNBazaISBN", *txtDialog_, kTxtFilter); }
void TFormAmbrel::ButtonLoadFileRGBTxtClick() { editFileField("EditFileRGBTxt", *txtDialog_, kTxtFilter); }
void TFormAmbrel::ButtonLoadFileOzonTxtClick() { editFileField("EditFileOzonTxt", *txtDialog_, kTxtFilter); }
void TFormAmbrel::ButtonLoadEditFileRGBClick() {
  editFileField("EditFileRGB", *csvDialog_, "Csv (*.Csv *.csv *.CSV);;All (*)");
}
void TFormAmbrel::ButtonLoadEditFileOzonClick() {
  editFileField("EditFileOzon", *xmlDialog_, "Xml (*.xml *.XML);;All (*)");
}

// Runs an operation on the calling thread and returns when it has ended, so callers may capture
// locals by reference. Exceptions derived from std::exception end here as a reported error and do
// not reach Qt's event loop. `button` is the object name of the control to grey meanwhile, or null
// for none.
void TFormAmbrel::guarded(const char* button, const std::function<void()>& operation) {
  QWidget* b = button ? findChild<QWidget*>(button) : nullptr;
  if (b) b->setEnabled(false);
  // Runs on leaving the function, with or without an exception. The button is therefore still
  // greyed while the error is being reported.
  auto enable = qScopeGuard([b] {
    if (b) b->setEnabled(true);
  });
  try {
    operation();
  } catch (const std::exception& e) {
    hooks_.reportError(e.what());
  }
}

void TFormAmbrel::GroupBoxLBFilesClick() {
  guarded(nullptr, [this] { ambrel::RebuildFileList(*engine_); });
}

void TFormAmbrel::SButtonSetFFilterClick() {
  guarded(nullptr, [this] { ambrel::ApplyFileFilter(*engine_); });
}

// currentRow() is the clicked row, since Qt makes a clicked item current before it sends
// itemClicked.
void TFormAmbrel::LBFilesClick() { showBookSatellites(findChild<QListWidget*>("LBFiles")->currentRow()); }

void TFormAmbrel::showBookSatellites(int index) {
  guarded(nullptr, [this, index] {
    // All texts are fetched before the first memo is filled, so an exception here means none of
    // the fills below run.
    const ambrel::BookSatelliteTexts texts = ambrel::ShowBookSatellites(*engine_, index);
    auto fill = [this](const char* memo, const std::string& text) {
      // The memos show lines; the trailing line break of a file is not one more line.
      QString shown = ToQString(text).replace("\r\n", "\n");
      // Only one line break goes: "a\nb\n" is shown as "a\nb", while "a\n\n" keeps its empty
      // second line.
      if (shown.endsWith('\n')) shown.chop(1);
      findChild<QPlainTextEdit*>(memo)->setPlainText(shown);
    };
    fill("MViewISBN", texts.isbn);
    fill("MViewText", texts.text);
    fill("MInfo", texts.info);
    fill("MNameBook", texts.nameBook);
    fill("MHash", texts.hash);
  });
}

// The key handler runs first, and then the event goes on to the memo as usual, because its result
// is not passed on. The name check keeps other watched objects out.
bool TFormAmbrel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->objectName() == "MViewISBN") {
    auto* key = static_cast<QKeyEvent*>(event);
    MViewISBNKeyDown(key->key(), key->modifiers());
  }
  return QMainWindow::eventFilter(watched, event);
}

// Ctrl+Up and Ctrl+Down move through the book list and F2 saves the edited ISBN text, all without
// leaving the memo. Returns true for these keys, also when there is nowhere to move, and false for
// others.
bool TFormAmbrel::MViewISBNKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  auto* list = findChild<QListWidget*>("LBFiles");
  const int row = list->currentRow();
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (ctrl && key == Qt::Key_Up) {
    // Stops at the first book; a row of -1, meaning no current row, fails the test as well.
    if (row > 0) {
      list->setCurrentRow(row - 1);
      // Draws the new selection before the satellites are read, so the list does not lag behind.
      list->repaint();
      showBookSatellites(row - 1);
    }
    return true;
  }
  if (ctrl && key == Qt::Key_Down) {
    // With three books the rows are 0 to 2, so the move works from 0 and 1 and does nothing from
    // 2. No current row gives -1, which the first test excludes.
    if (row >= 0 && row < list->count() - 1) {
      list->setCurrentRow(row + 1);
      list->repaint();
      showBookSatellites(row + 1);
    }
    return true;
  }
  if (key == Qt::Key_F2) {
    const QString text = findChild<QPlainTextEdit*>("MViewISBN")->toPlainText();
    // The text goes to the book of the current row, the one whose satellites are shown after a
    // move. The beep confirms a save that returned true.
    if (ambrel::SaveIsbnSatellite(*engine_, row, ToStdString(text))) hooks_.beep();
    return true;
  }
  return false;
}

void TFormAmbrel::ButtonSaveListFilesClick() {
  const QString chosen = askFile(*saveListDialog_, "*.LFs - список файлов (*.LFs);;Все файлы (*)",
                                 saveListDialog_->directory().absolutePath());
  if (chosen.isEmpty()) return;
  // Capturing by reference is fine because guarded() calls the lambda before it returns.
  guarded(nullptr, [&] { ambrel::SaveFileList(*engine_, ToStdString(chosen)); });
}

void TFormAmbrel::ButtonLoadListFilesClick() {
  const QString chosen =
      askFile(*loadListDialog_, "*.LFs - список файлов (*.LFs *.lfs)", loadListDialog_->directory().absolutePath());
  if (chosen.isEmpty()) return;
  guarded(nullptr, [&] { ambrel::LoadFileList(*engine_, ToStdString(chosen)); });
}

void TFormAmbrel::ButtonStartClick() {
  guarded("ButtonStart", [this] {
    // The stages object lives on the stack for the whole batch and is gone before the button is
    // enabled again.
    ambrel::BookPipelines stages(*engine_);
    ambrel::RunBatch(*engine_, stages);
  });
}

// Raises the flag and returns; the work ends only when the running operation next looks at it.
void TFormAmbrel::ButtonStopClick() { engine_->StopFlag = true; }

void TFormAmbrel::ButtonSetHideFSClick() {
  guarded("ButtonSetHideFS", [this] { ambrel::SetSatellitesHiddenForList(*engine_, true); });
}

void TFormAmbrel::ButtonSetVisibleFSClick() {
  guarded("ButtonSetVisibleFS", [this] { ambrel::SetSatellitesHiddenForList(*engine_, false); });
}

void TFormAmbrel::ButtonDelNameBookClick() {
  guarded(nullptr, [this] { ambrel::DeleteTitleSatellites(*engine_); });
}

void TFormAmbrel::ButtonRenFindFilesClick() {
  // Failure has two forms, a false result and an exception. The inner catch logs the exception's
  // text and leaves `moved` false, so both lead to the same reported message.
  guarded("ButtonRenFindFiles", [this] {
    bool moved = false;
    try {
      moved = ambrel::MoveFoundBooks(*engine_, engine_->settings().text("EditDirForFind"));
    } catch (const std::exception& e) {
      engine_->Log(e.what());
    }
    if (!moved) hooks_.reportError(ambrel::kMoveFailedMessage);
    // Done after a failure too, since some books may have been moved before it. An exception from
    // here is left to guarded().
    ambrel::RebuildFileList(*engine_);
  });
}

void TFormAmbrel::ButtonLoadInMemISBNClick() {
  guarded("ButtonLoadInMemISBN", [this] { ambrel::LoadBaseFromSettings(*engine_); });
}

void TFormAmbrel::ButtonRGBStartClick() {
  guarded("ButtonRGBStart", [this] {
    // A stop or an earlier run may have left the flag raised, and the conversion would then find
    // it set from the beginning.
    engine_->StopFlag = false;
    const auto& s = engine_->settings();
    ambrel::ConvertLibraryCsv(*engine_, s.text("EditFileRGB"), s.text("EditFileRGBTxt"));
  });
}

void TFormAmbrel::ButtonRGBStopClick() { engine_->StopFlag = true; }

void TFormAmbrel::ButtonOzonStartClick() {
  guarded("ButtonOzonStart", [this] {
    // Cleared for the same reason as in ButtonRGBStartClick.
    engine_->StopFlag = false;
    const auto& s = engine_->settings();
    ambrel::ConvertStoreXml(*engine_, s.text("EditFileOzon"), s.text("EditFileOzonTxt"));
  });
}

void TFormAmbrel::ButtonOzonStopClick() { engine_->StopFlag = true; }

void TFormAmbrel::ButtonSetFileFlagClick() {
  // The path is taken at the moment of the click, so the form is about the last book the engine
  // handled, not the row selected in the list.
  FormSetFlag_->showFor(ToQString(ambrel::LastBookPath(*engine_)));
}
