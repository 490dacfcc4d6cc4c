/*
 * Fills a tab widget with the program's pages: batch search, settings, help, exit, three
 * converters and one page or group for each catalogue. BuildFormPages runs the builders in order,
 * and each one creates its widgets, gives them object names and hands the finished page to the tab
 * widget, which then owns it. The converter pages come from a filled-in ConverterPageSpec, the
 * catalogue ones from rows of a table. No pointers are kept and no signals are connected here, so
 * the object names are the link to these widgets. The catalogues must come last, because their
 * rows look up pages already built by those names.
 */
#include "gui/form_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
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
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "batch/catalogue_runs.h"
#include "extract/book_format.h"
#include "gui/catalogue_views.h"
#include "gui/help_texts.h"
#include "gui/radio_group.h"
#include "gui/widgets.h"

namespace {

// A text of the core's own (a catalogue's row) in the language chosen.
QString CoreText(std::string_view russian) { return ToQString(ambrel::Tr(russian)); }

// A catalogue page's Start and Stop, at the left of a row of their own.
void AddStartStopRow(QVBoxLayout* layout, QWidget* page, const char* start, const char* startCaption,
                     const char* stop, const char* stopCaption) {
  // The row has no parent until addLayout hands it to the page's layout. The stretch at the end
  // takes the spare width and so holds both buttons at the left.
  auto* row = new QHBoxLayout;
  row->addWidget(Button(start, startCaption, page));
  row->addWidget(Button(stop, stopCaption, page));
  row->addStretch(1);
  layout->addLayout(row);
}

// The splitter with the file list above and the result tabs below takes all the spare height, and
// the green control box under it keeps its natural size. The page is made without a parent, since
// addTab at the end takes it over.
void BuildBatchPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet1");
  auto* layout = new QVBoxLayout(page);

  // A vertical orientation puts the two parts one above the other, so the user drags the border
  // between the list and the log up and down.
  auto* splitter = Named(new QSplitter(Qt::Vertical, page), "Splitter1");
  auto* listGroup = Named(
      new ClickableGroupBox(Ui::tr("Файлы отобранные для обработки (Щелкни ЗДЕСЬ,  что бы обновить список)"), splitter),
      "GroupBoxLBFiles");
  auto* listLayout = new QVBoxLayout(listGroup);
  auto* files = Named(new QListWidget(listGroup), "LBFiles");
  files->setUniformItemSizes(true);  // one line each: a long list is laid out without measuring every item
  listLayout->addWidget(files);

  auto* logGroup = Named(new QGroupBox(splitter), "GroupBoxLog");
  auto* logLayout = new QVBoxLayout(logGroup);
  auto* view = Named(new QTabWidget(logGroup), "PControlView");
  view->addTab(Memo("MViewISBN", view, false), "ISBN");
  view->addTab(Memo("MViewText", view, true), Ui::tr("Текст документа"));
  // addTab returns the index of the new tab, here 2 after ISBN (0) and the document text (1).
  // Keeping it lets setCurrentIndex open the log first even if tabs are later added before it.
  const int logPage = view->addTab(Memo("MLog", view, true), Ui::tr("Протокол работы"));
  view->addTab(Memo("MNameBook", view, true), Ui::tr("Имя книги"));
  view->addTab(Memo("MInfo", view, true), "Info");
  view->addTab(Memo("MHash", view, true), Ui::tr("Хэш"));
  view->setCurrentIndex(logPage);
  logLayout->addWidget(view);
  // The order of these two calls fixes the splitter's indices: the list is 0 and the log is 1. The
  // setCollapsible(1, ...) call below relies on that and needs the log to be in the splitter
  // already.
  splitter->addWidget(listGroup);
  splitter->addWidget(logGroup);
  // The log and the results table keep room for a few lines at the window's smallest.
  splitter->setCollapsible(1, false);
  // The stretch of 1 gives the splitter the extra height when the window grows; the control box is
  // added further down without a stretch.
  layout->addWidget(splitter, 1);

  auto* control = Named(new QGroupBox(Ui::tr(" Управление "), page), "GroupBoxControl");
  // The selector carries the object name, so the colour applies to this box only. A bare
  // background-color would be passed on to the buttons and fields inside it.
  control->setStyleSheet("QGroupBox#GroupBoxControl { background-color: #b8e6b8; }");
  // Five columns, 0 to 4. Wide buttons give a row span and a column span after their cell: 1, 3,
  // 1, 2 means row 1, columns 3 and 4.
  auto* grid = new QGridLayout(control);
  grid->addWidget(Button("ButtonStart", Ui::tr("Старт!"), control), 0, 0);
  grid->addWidget(Button("ButtonStop", Ui::tr("Остановить обработку"), control), 0, 1);
  grid->addWidget(Named(new QCheckBox(Ui::tr("Пауза"), control), "CBoxWaitIfPause",
                        Ui::tr("Внимание! Это только запрос на остановку (Паузу)!")),
                  0, 2);
  grid->addWidget(Button("ButtonSaveListFiles", Ui::tr("Сохранить список файлов"), control), 0, 3);
  grid->addWidget(Button("ButtonLoadListFiles", Ui::tr("Загрузить список файлов"), control), 0, 4);

  grid->addWidget(Named(new QLabel(Ui::tr("Показ.файлы имеющ."), control), "LabelFFilter"), 1, 0);
  auto* filter = Named(new QComboBox(control), "CBoxFFilter");
  // The number at the start of each caption equals the item's index, from 0 to 12. An item put in
  // the middle or a changed order would break that match, so a new filter belongs at the end, and
  // a translation should keep the number.
  filter->addItems({Ui::tr("0-Все"), Ui::tr("1-Текст"), "2-ISBN", Ui::tr("3-Имя книги"), "4-TTH", "5-ED2K",
                    Ui::tr("6-Нет Текста"), Ui::tr("7-Нет ISBN"), Ui::tr("8-Нет Имя Книги"), Ui::tr("9-Нет TTH"),
                    Ui::tr("10-Нет ED2K"), Ui::tr("11-Ошибка(Error)"), Ui::tr("12-НетОшибки(no Error)")});
  // The combo box and its refresh button share one grid cell through a nested row. The combo box
  // has the stretch, so it widens while the button keeps its size.
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(filter, 1);
  auto* setFilter = Named(new QToolButton(control), "SButtonSetFFilter", Ui::tr("Обновить список файлов"));
  setFilter->setText("↻");
  filterRow->addWidget(setFilter);
  grid->addLayout(filterRow, 1, 1);
  grid->addWidget(Named(new QCheckBox(Ui::tr("В найденом"), control), "CBoxInFinds"), 1, 2);
  grid->addWidget(Button("ButtonRenFindFiles", Ui::tr("Перенос. отобр. файлы  в  папку для найд. "), control), 1, 3, 1,
                  2);

  grid->addWidget(Button("ButtonSetFileFlag", Ui::tr("Установить флаг ошибки обработки файла"), control,
                         Ui::tr("Создадим-Удалим файл сателлит ошибки для последнего обработанного файла")),
                  2, 0, 1, 2);
  grid->addWidget(Button("ButtonTestMySQL", Ui::tr("Тест MySQL"), control), 2, 2);
  grid->addWidget(Button("ButtonReFindRGB", Ui::tr("Заново найти назв. книг в лок.  базе РГБ"), control,
                         Ui::tr("В файлы *.namebook будут созданы заново, старые найденные названия не сохраняются")),
                  2, 3, 1, 2);

  grid->addWidget(Button("ButtonSetVisibleFS", Ui::tr("Показать файлы-сателлиты"), control), 3, 0);
  grid->addWidget(Button("ButtonSetHideFS", Ui::tr("Скрыть файлы-сателлиты"), control), 3, 1);
  grid->addWidget(Button("ButtonDelNameBook", Ui::tr("Файлы *.namebook будут удалены"), control,
                         Ui::tr("файлы *.namebook будут удалены у отобранных файлов-книг")),
                  3, 2, 1, 2);
  // Takes column 4 of row 3 alone, because the button before it starts in column 2 and covers
  // columns 2 and 3.
  grid->addWidget(
      Button("ButtonRenameByTemplate", Ui::tr("Переименовать найденные..."), control,
             Ui::tr("Переименовать отобранные книги с найденным названием по шаблону, с просмотром и отменой")),
      3, 4);
  grid->addWidget(Button("ButtonMatchTitles", Ui::tr("Найти названия по тексту (книги без ISBN)"), control,
                         Ui::tr("Книгам списка без названия - название по титульному листу, описанию и имени файла "
                                "(из уже готовых сателлитов, через индекс названий)")),
                  4, 3, 1, 2);
  layout->addWidget(control);

  pages->addTab(page, Ui::tr("Поиск ISBN в файлах Pdf и DJVU"));
}

// The base: its file, loading it, the title index, MySQL, matching by text.
QWidget* BuildBaseGroup(QWidget* page) {
  // The box is a child of the settings page from the start, but it gets its place only when
  // BuildSettingsPage adds the returned pointer to its layout. The other group builders below work
  // the same way.
  auto* base = new QGroupBox(Ui::tr(" Файл с библиографическими данными книг "), page);
  auto* baseGrid = new QGridLayout(base);
  auto* baseRow = new QHBoxLayout;
  baseRow->addWidget(Named(new QLineEdit(base), "EditNBazaISBN"), 1);
  baseRow->addWidget(PickButton("ButtonGetNBazaISBN", base));
  // The path row spans all six columns of the grid, so the file name can be long while the rows
  // below are split into narrow caption and field pairs.
  baseGrid->addLayout(baseRow, 0, 0, 1, 6);
  baseGrid->addWidget(Button("ButtonLoadInMemISBN", Ui::tr("Загрузка в память"), base), 1, 0);
  // Starts in column 1 and spans four, which fills the gap between the load button in column 0 and
  // the index button in column 5. The asterisks are only the text shown at the start.
  baseGrid->addWidget(Named(new QLabel("********************", base), "LabelLog"), 1, 1, 1, 4);
  baseGrid->addWidget(Button("ButtonIndexTitles", Ui::tr("Индекс названий"), base), 1, 5);
  // These captions are made without a parent. The grid is already installed on the box, so adding
  // a label to it makes the box its parent and owner.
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
  // Only the display is masked: text() on this field still returns the characters as typed.
  password->setEchoMode(QLineEdit::Password);
  baseGrid->addWidget(password, 3, 3);
  baseGrid->addWidget(Named(new QCheckBox(Ui::tr("Исп. MySQL"), base), "CkBoxUseMySQL"), 3, 5);
  baseGrid->addWidget(
      Named(new QCheckBox(Ui::tr("Название по тексту для книг без ISBN (титульный лист, описание, имя файла)"), base),
            "CBoxTitleByText",
            Ui::tr("Книга, у которой после ISBN нет названия, сверяется с базой по индексу названий; название "
                   "пишется, только если запись базы ясно лучше прочих, иначе остаются кандидаты на выбор")),
      4, 0, 1, 6);
  return base;
}

// The tools of the text layers and reading them in-process.
QWidget* BuildToolsGroup(QWidget* page) {
  auto* tools = new QGroupBox(Ui::tr(" Настройка работы программы PdfToTxt.exe и pdfinfo.exe"), page);
  // Three columns: caption, field, pick button. The configuration file's row has no pick button,
  // so its last cell stays empty, and the checkbox at the bottom spans all three.
  auto* toolsGrid = new QGridLayout(tools);
  toolsGrid->addWidget(new QLabel(Ui::tr("Путь к pdftotext.exe")), 0, 0);
  toolsGrid->addWidget(Named(new QLineEdit(tools), "EPathPdfToText"), 0, 1);
  toolsGrid->addWidget(PickButton("ButtonGetEPathPdfToText", tools), 0, 2);
  toolsGrid->addWidget(new QLabel(Ui::tr("Имя файла конфигурации для программы PdfToTxt.exe и pdfinfo.exe")), 1, 0);
  toolsGrid->addWidget(Named(new QLineEdit(tools), "EditCfgPdf"), 1, 1);
  toolsGrid->addWidget(new QLabel(Ui::tr("Путь к djvutxt.exe ")), 2, 0);
  toolsGrid->addWidget(Named(new QLineEdit(tools), "EPathDjvuToText"), 2, 1);
  toolsGrid->addWidget(PickButton("ButtonGetEPathDjvuToText", tools), 2, 2);
  toolsGrid->addWidget(
      Named(new QCheckBox(Ui::tr("Читать текстовый слой PDF и DjVu без запуска программ (быстрее)"), tools),
            "CBoxTextInProcess",
            Ui::tr("Помощник ambrel-textd читает книги библиотеками poppler и djvulibre, на которых "
                   "построены pdfinfo, pdftotext, djvused и djvutxt; результат тот же, папки программ не нужны")),
      3, 0, 1, 3);
  return tools;
}

// The pages looked at, the time limits, books at once, the share of a collection.
QWidget* BuildSearchGroup(QWidget* page) {
  auto* search = new QGroupBox(Ui::tr("Настройка поиска"), page);
  // A form layout pairs each caption with its field, so the rows need no cell numbers and a new
  // setting can be put between two others without renumbering.
  auto* searchForm = new QFormLayout(search);
  searchForm->addRow(Ui::tr("Количество просматриваемых страниц с начала книги"), Spin("SpinEditStrBegin", search));
  searchForm->addRow(Ui::tr("Количество просматриваемых страниц с конца книги"), Spin("SpinEditStrEnd", search));
  searchForm->addRow(
      Ui::tr("Макс. время работы фонов. проц. конвертации перед его снятием"),
      Spin("SditTimeWaitAndKill", search, Ui::tr("Уничтожить процесс если он работает дольше чем... (в секундах)")));
  searchForm->addRow(Ui::tr("Макс. время работы  проц. распознавания перед его снятием"),
                     Spin("SditTimeWaitOCR", search, Ui::tr("Ожидать процесс распознавания (в секундах)")));
  searchForm->addRow(Ui::tr("Книг одновременно"),
                     Spin("SpinEditBooksAtOnce", search,
                          Ui::tr("Сколько книг обрабатывается одновременно (по умолчанию - число ядер процессора)")));
  // Two spin boxes with a word between them make one form row that reads like "2 из 4", part two
  // of four. By the hint, a count of 1 leaves all the books to this machine. The stretch keeps the
  // pair together at the left.
  auto* shard = new QHBoxLayout;
  shard->addWidget(Spin("SpinEditShardIndex", search, Ui::tr("Какую часть книг берёт эта машина")));
  shard->addWidget(new QLabel(Ui::tr("из"), search));
  shard->addWidget(
      Spin("SpinEditShardCount", search,
           Ui::tr("На сколько машин делится собрание (1 - все книги здесь); книга попадает в часть по хешу "
                  "своего пути в папке книг")));
  shard->addStretch(1);
  searchForm->addRow(Ui::tr("Часть собрания для этой машины"), shard);
  return search;
}

// The opt-in ways to more ISBNs and titles.
QWidget* BuildMoreGroup(QWidget* page) {
  auto* more = Named(new QGroupBox(Ui::tr("Больше находок (по умолчанию выключено)"), page), "GroupBoxIsbnMore");
  // One option to a line, because the captions are long. These boxes get no checked state here.
  auto* moreColumn = new QVBoxLayout(more);
  moreColumn->addWidget(
      Named(new QCheckBox(Ui::tr("Проверять контрольную цифру ISBN (отбросить лишние цифры после номера)"), more),
            "CBoxIsbnCheckDigit"));
  moreColumn->addWidget(
      Named(new QCheckBox(Ui::tr("Искать ISBN-10 как ISBN-13 и наоборот"), more), "CBoxIsbnCrossLookup"));
  moreColumn->addWidget(
      Named(new QCheckBox(Ui::tr("Исправлять цифры в распознанном тексте (О→0, l→1, З→3, б→6, B→8, S→5)"), more),
            "CBoxOcrDigitRepair",
            Ui::tr("Только в тексте после OCR и только если номер проходит проверку контрольной цифры")));
  moreColumn->addWidget(
      Named(new QCheckBox(Ui::tr("Искать DOI и arXiv статей (сателлит .DOI; названия - на странице «DOI»)"), more),
            "CBoxFindDoi",
            Ui::tr("Идентификаторы статей с первых и последних страниц и из описания PDF записываются в .DOI")));
  // The caption is translated while {own formats} is still in it, and only then does
  // WithFormatLists get the text. The other way round, the lookup would use a string that is not
  // the marked source and would find no translation. A translation must therefore keep the
  // placeholder as it is written.
  moreColumn->addWidget(Named(
      new QCheckBox(ToQString(ambrel::WithFormatLists(
                        ToStdString(Ui::tr("Название из самой книги ({own formats}), если его нет в базе")), "")),
                    more),
      "CBoxTitleFromBook", Ui::tr("Автор, название и год из описания книги, когда источники названий его не нашли")));
  return more;
}

// OCR: the exchange folder, the JPEG quality and resolution, when, the clean-up.
QWidget* BuildOcrGroup(QWidget* page) {
  auto* ocr = new QGroupBox(Ui::tr("Настройки программ OCR "), page);
  // Column 0 holds the captions, 1 the fields and 2 the single pick button. The checkboxes span
  // columns 0 and 1, the radio group all three.
  auto* ocrGrid = new QGridLayout(ocr);
  ocrGrid->addWidget(new QLabel(Ui::tr("Путь к папке обмена с CuneiForm")), 0, 0);
  ocrGrid->addWidget(Named(new QLineEdit(ocr), "EditDirExchCuneiForm",
                           Ui::tr("Пусто: своя папка обмена программы (exchange), её обслуживает ambrel-ocrd")),
                     0, 1);
  ocrGrid->addWidget(PickButton("ButtonGetDirExchCuneiForm", ocr), 0, 2);
  // The ranges in this caption and in the resolution one are plain text. If the limits of the spin
  // boxes change, the captions have to be changed by hand.
  ocrGrid->addWidget(new QLabel("Compression Quality (1..100)"), 1, 0);
  ocrGrid->addWidget(Spin("SpinEditCompressionQuality", ocr), 1, 1);
  ocrGrid->addWidget(new QLabel(Ui::tr("Разрешение в DPI (75..600)")), 2, 0);
  ocrGrid->addWidget(Spin("SpinEditScale", ocr), 2, 1);
  ocrGrid->addWidget(Named(new QCheckBox(Ui::tr("Использовать OCR, если не найдено имя книги"), ocr), "CBoxUseOCR"), 3,
                     0, 1, 2);
  ocrGrid->addWidget(Named(new QCheckBox(Ui::tr("Использовать OCR всегда"), ocr), "CBoxUseOCRAll"), 4, 0, 1, 2);
  ocrGrid->addWidget(
      Named(new QCheckBox(Ui::tr("Очищать страницы перед распознаванием (фон, наклон, пятна)"), ocr), "CBoxOcrCleanup",
            Ui::tr("Для старых сканов: выравнивает фон и контраст, поворачивает страницу ровно, переводит в "
                   "чёрно-белое и убирает пятна; в папку обмена уходит очищенная страница")),
      5, 0, 1, 2);
  ocrGrid->addWidget(Named(new RadioGroup(Ui::tr("  В именах врем. jpg файлов использовать Хэши книг  "),
                                          {Ui::tr("Нет"), "TTH", "ed2k"}, 3, ocr),
                           "RGNameJPG"),
                     6, 0, 1, 3);
  return ocr;
}

// The satellites whose presence skips a book.
QWidget* BuildSkipGroup(QWidget* page) {
  auto* skip = new QGroupBox(Ui::tr("Условие для поиска ISBN: Не искать ISBN, если есть файлы-сателлиты:"), page);
  skip->setObjectName("GroupBoxSkip");
  skip->setToolTip(Ui::tr("Наличие любого сателита, является условием пропуска файла (... ИЛИ ...)!"));
  auto* skipRow = new QHBoxLayout(skip);
  // Pairs of object name and caption. A new pair is enough to get another checkbox in the row. The
  // captions are file masks, so they do not go through translation.
  const std::pair<const char*, const char*> skips[] = {
      {"CheckBoxFInfo", "*.info"}, {"CheckBoxFTxt", "*.txt"},   {"CheckBoxFISBN", "*.ISBN"}, {"CheckBoxFNameBook", "*.NameBook"},
      {"CheckBoxFTTH", "*.tth"},   {"CheckBoxFED2K", "*.ed2k"}, {"CheckBoxError", "*.Error"}};
  for (const auto& [name, caption] : skips) skipRow->addWidget(Named(new QCheckBox(caption, skip), name));
  return skip;
}

// The tab is a scroll area, since the groups together can be taller than the window. The name
// TabSheet2 belongs to the scroll area and not to the inner page that holds the groups.
void BuildSettingsPage(QTabWidget* pages) {
  auto* scroll = Named(new QScrollArea, "TabSheet2");
  // Lets the inner page follow the width and height of the scroll area. Without it the page would
  // keep its own size and leave the rest of a wide window empty.
  scroll->setWidgetResizable(true);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  // Made without a parent and passed to FieldGroup below, so that the choice of subfolders stands
  // with the folder it applies to.
  auto* subDir = Named(new QCheckBox(Ui::tr("Скан.вложен. папок")), "CheckBoxSubDir");
  layout->addWidget(FieldGroup(Ui::tr(" Папка с файлами документов в которых будем искать ISBN  "), "EditDir",
                               "ButtonGetEditDir", page, subDir));
  // The null stands where the folder groups pass the name of a pick button: a list of masks is
  // typed, not picked.
  layout->addWidget(FieldGroup(Ui::tr(" Расширения файлов в которых будем искать ISBN Например: \"*.pdf;*.djv*; \""),
                               "EditExt", nullptr, page));
  layout->addWidget(FieldGroup(Ui::tr(" Папка для найденных "), "EditDirForFind", "ButtonGetDirForFind", page));

  layout->addWidget(BuildBaseGroup(page));
  layout->addWidget(BuildToolsGroup(page));
  layout->addWidget(BuildSearchGroup(page));
  layout->addWidget(BuildMoreGroup(page));
  layout->addWidget(BuildOcrGroup(page));
  layout->addWidget(
      Named(new RadioGroup(Ui::tr("Скрывать файлы сателлиты"), {Ui::tr("Да"), Ui::tr("Нет")}, 2, page), "RGroupSetFAtt",
            Ui::tr("Устанавливаем атрибут скрытый файл у файлов сателлитов (для уменьшения ФайлЛиста в DC++)")));
  layout->addWidget(BuildSkipGroup(page));
  layout->addWidget(Named(new RadioGroup("Язык / Language", {"Русский", "English", "Как в системе / System"}, 3, page),
                          "RGroupLanguage",
                          // In both languages, whichever the window speaks: the one who needs the
                          // other reads it here.
                          "Язык программы: протокол и итоги меняются сразу, подписи окна - при следующем "
                          "запуске / The program's language: the log and the summaries change at once, the "
                          "window's captions at the next start"));
  // Takes the spare height when the window is taller than all the groups, so that they stay packed
  // at the top and are not spread apart.
  layout->addStretch(1);

  // The scroll area takes ownership of the page here. The page already has its layout and its
  // groups, as setWidget expects.
  scroll->setWidget(page);
  // Runs after the last group is on the page. Put new groups above this call, or they will be
  // added when it has already done its work.
  WheelScrollsPage(*page);
  pages->addTab(scroll, Ui::tr("Настройки"));
}

// One read-only text that fills the page. The text is a constant that is translated and then
// completed with the lists of formats.
void BuildHelpPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet3");
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox(Ui::tr(" Маленький Help "), page);
  auto* groupLayout = new QVBoxLayout(group);
  auto* memo = Named(new QPlainTextEdit(group), "MemoHelp");
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Translation comes first and the format lists second, as with the title checkbox in the
  // settings. The joining word " и " is translated separately, so that the lists read properly in
  // the chosen language.
  memo->setPlainText(
      ToQString(ambrel::WithFormatLists(ToStdString(Ui::tr(kMainHelpText)), ToStdString(Ui::tr(" и ")))));
  groupLayout->addWidget(memo);
  layout->addWidget(group);
  pages->addTab(page, Ui::tr("Помощь"));
}

// A page with a single large button. The equal stretches above and below centre it vertically, and
// the alignment keeps it at its own size and centres it across.
void BuildExitPage(QTabWidget* pages) {
  auto* page = Named(new QWidget, "TabSheet4");
  auto* layout = new QVBoxLayout(page);
  auto* exit = Button("ButtonExit", Ui::tr("Выход (Exit)"), page);
  // font() gives read access only, so the size is changed in a copy and the copy is set back. The
  // family and style stay as they were.
  QFont font = exit->font();
  font.setPointSize(16);
  exit->setFont(font);
  layout->addStretch(1);
  layout->addWidget(exit, 0, Qt::AlignCenter);
  layout->addStretch(1);
  pages->addTab(page, Ui::tr("Выход"));
}

// A name of the table as the widgets take it (the table's texts are literals, so they end in a
// zero, but a view does not promise it).
std::string NameOf(std::string_view name) { return std::string(name); }

// A catalogue's page (or its group on another page) from its row: the note, the fields, the log
// and its help, Start and Stop.
void BuildCataloguePage(QTabWidget* pages, const ambrel::Catalogue& catalogue) {
  // A row takes one of two ways: with a host it becomes a group on a page that exists already,
  // without one it gets a tab of its own. The hosted way returns early and does not read the note,
  // the help, the log caption, the grouped flag or the tab position.
  const CatalogueView& view = ViewOf(catalogue);
  // Kept in a variable because each branch uses it. The other NameOf results are temporaries that
  // live to the end of their statement, so their c_str() is good for that one call and must not be
  // stored.
  const std::string log = NameOf(view.logName);
  // The control's name decides its kind: one that starts with "Spin", such as SpinEditScale,
  // becomes a spin box, and any other a line edit. The comparison is case-sensitive. The cast
  // gives both branches the common type QWidget*, which the conditional needs.
  auto field = [&](const CatalogueField& f, QWidget* parent) -> QWidget* {
    const std::string name = NameOf(f.control);
    return f.control.starts_with("Spin") ? static_cast<QWidget*>(Spin(name.c_str(), parent))
                                         : Named(new QLineEdit(parent), name.c_str());
  };
  // The host is found by object name among the widgets already under the tab widget. It has to be
  // built before this row is reached, and a host that is itself a catalogue's page needs its row
  // earlier in the table.
  if (!view.host.empty()) {
    // A group at the foot of another page: one row of its fields with Start and Stop, its log below.
    auto* host = pages->findChild<QWidget*>(ToQString(view.host));
    auto* group = new QGroupBox(CoreText(view.tab), host);
    auto* column = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    // The first field with an empty control name ends the list, so used fields must stand together
    // at the front; one after a gap would be ignored. The same rule holds for the page's own loop
    // below.
    for (const CatalogueField& f : view.fields) {
      if (f.control.empty()) break;
      row->addWidget(new QLabel(CoreText(f.caption), group));
      // A spin box gets stretch 0 and keeps its width, while the line edits share what is left of
      // the row.
      row->addWidget(field(f, group), f.control.starts_with("Spin") ? 0 : 1);
    }
    row->addWidget(Button(NameOf(view.startButton).c_str(), CoreText(view.startCaption), group));
    row->addWidget(Button(NameOf(view.stopButton).c_str(), CoreText(view.stopCaption), group));
    column->addLayout(row);
    column->addWidget(Memo(log.c_str(), group, true), 1);
    // The cast is unchecked, so the host's own layout must be a QVBoxLayout, as on the pages built
    // with one here. TabSheet2 cannot be a host: it is a scroll area, and its layout belongs to
    // the inner page.
    static_cast<QVBoxLayout*>(host->layout())->addWidget(group, 1);
    return;
  }
  auto* page = Named(new QWidget, NameOf(view.sheet).c_str());
  auto* layout = new QVBoxLayout(page);
  if (!view.note.empty()) {
    // A wrapping label, so that a long note does not force the window wider. Its text can be
    // selected with the mouse, and it gets an object name only when the row gives one.
    auto* note = new QLabel(CoreText(view.note), page);
    if (!view.noteName.empty()) note->setObjectName(ToQString(view.noteName));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(note);
  }
  // The form now being filled, or null when the next plain field must open a new one. A grouped
  // field resets it, which keeps the table's order on the page: plain, plain, grouped, plain gives
  // a form of two rows, a group, then a form of one row.
  QFormLayout* form = nullptr;
  for (const CatalogueField& f : view.fields) {
    if (f.control.empty()) break;
    if (f.grouped) {
      layout->addWidget(FieldGroup(CoreText(f.caption), NameOf(f.control).c_str(), nullptr, page));
      form = nullptr;
      continue;
    }
    // Creates the form, remembers it and adds it to the page in one expression. A page whose
    // fields are all grouped therefore gets no empty form.
    if (!form) layout->addLayout(form = new QFormLayout);
    form->addRow(CoreText(f.caption), field(f, page));
  }
  // The log has three shapes: beside the help when there is one, in a captioned group when only a
  // caption is given, and bare otherwise. Help wins, so a row with both does not show its log
  // caption. Each shape takes the page's spare height.
  if (!view.help.empty()) {
    auto* memos = new QSplitter(Qt::Horizontal, page);
    memos->addWidget(Memo(log.c_str(), memos, true));
    auto* help = Memo(NameOf(view.helpName).c_str(), memos, true);
    // The help is running text, so it wraps at the pane's width and follows the splitter when the
    // user drags it.
    help->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    help->setPlainText(CoreText(view.help));
    memos->addWidget(help);
    layout->addWidget(memos, 1);
  } else if (!view.logCaption.empty()) {
    auto* logGroup = new QGroupBox(CoreText(view.logCaption), page);
    (new QVBoxLayout(logGroup))->addWidget(Memo(log.c_str(), logGroup, true));
    layout->addWidget(logGroup, 1);
  } else {
    layout->addWidget(Memo(log.c_str(), page, true), 1);
  }
  AddStartStopRow(layout, page, NameOf(view.startButton).c_str(), NameOf(view.startCaption).c_str(),
                  NameOf(view.stopButton).c_str(), NameOf(view.stopCaption).c_str());
  // With a page at index 1 named as "after", the new tab goes in at 2; with no name, or one not
  // found, it goes to the end. The name must be that of a tab page: for a widget inside one,
  // indexOf gives -1 and the tab would land at 0. If two rows name the same page, the later one
  // stands nearer to it.
  const QWidget* after = view.after.empty() ? nullptr : pages->findChild<QWidget*>(ToQString(view.after));
  pages->insertTab(after ? pages->indexOf(after) + 1 : pages->count(), page, CoreText(view.tab));
}

// The two converter pages have one shape: the input and output file fields, the options, Start,
// Stop, the progress label and the log with its opening note.
// Its captions are marked for translation where they are written and translated here.
struct ConverterPageSpec {
  // The specs in BuildFormPages fill these fields by position, and nearly all are plain strings.
  // Two swapped fields would still compile and only show up as wrong captions or names, so a
  // change of order here must be repeated in each spec.
  const char* sheet;
  const char* tab;
  const char* inputCaption;
  const char* inputEdit;
  const char* inputButton;
  const char* moreInputCaption;  // a second input, or null
  const char* moreInputEdit;
  const char* moreInputButton;
  const char* outputCaption;
  const char* outputEdit;
  const char* outputButton;
  std::vector<std::pair<const char*, const char*>> checks;  // control name, caption
  const char* start;
  const char* stop;
  // Object name of the label that shows the progress; the page starts it at "0".
  const char* progress;
  const char* log;
  // Put into the log as its first text when the page is built, so the user sees it before anything
  // is started.
  const char* logNote;
};

// Turns one spec into a page, from the top down: input, optional second input, output, a row of
// options and buttons, then the log with the spare height. The spec is read only during this call.
void BuildConverterPage(QTabWidget* pages, const ConverterPageSpec& spec) {
  auto* page = Named(new QWidget, spec.sheet);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(FieldGroup(Ui::tr(spec.inputCaption), spec.inputEdit, spec.inputButton, page));
  // Only the caption is tested. The second edit and button names are read just when it is set, so
  // a spec with one input passes null for all three.
  if (spec.moreInputCaption != nullptr)
    layout->addWidget(FieldGroup(Ui::tr(spec.moreInputCaption), spec.moreInputEdit, spec.moreInputButton, page));
  layout->addWidget(FieldGroup(Ui::tr(spec.outputCaption), spec.outputEdit, spec.outputButton, page));
  auto* row = new QHBoxLayout;
  // Each caption goes through tr, including those not marked for translation, such as "RGB.txt to
  // MySQL". tr returns the source text when it has no translation, so these appear as written.
  for (const auto& [name, caption] : spec.checks) row->addWidget(Named(new QCheckBox(Ui::tr(caption), page), name));
  row->addWidget(Button(spec.start, "Start", page));
  row->addWidget(Button(spec.stop, "Stop", page));
  row->addWidget(new QLabel(Ui::tr("Ход загрузки:"), page));
  // The label has the stretch, so a longer progress text finds room to its right and the options
  // and buttons stay where they are.
  row->addWidget(Named(new QLabel("0", page), spec.progress), 1);
  layout->addLayout(row);
  auto* logGroup = new QGroupBox(Ui::tr(" Протокол создания базы данных ISBN  в формате txt (Log) "), page);
  auto* memo = Memo(spec.log, logGroup, true);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // the notes and the statistics are long lines
  memo->setPlainText(Ui::tr(spec.logNote));
  (new QVBoxLayout(logGroup))->addWidget(memo);
  layout->addWidget(logGroup, 1);
  pages->addTab(page, Ui::tr(spec.tab));
}

}  // namespace

// The first seven tabs get the indices 0 to 6 in the order of these calls; catalogue rows may then
// put their tabs between them. Code that needs a page should look it up by object name and not by
// index.
void BuildFormPages(QTabWidget* pages) {
  BuildBatchPage(pages);
  BuildSettingsPage(pages);
  BuildHelpPage(pages);
  BuildExitPage(pages);
  // QT_TRANSLATE_NOOP returns its string unchanged and only marks it for the translation tools.
  // The context "Ui" must be the one Ui::tr looks in, or the caption stays untranslated. The three
  // nulls mean that there is no second input.
  BuildConverterPage(
      pages,
      {"TabSheet12",
       QT_TRANSLATE_NOOP("Ui", "Извлечение данных из базы РГБ"),
       QT_TRANSLATE_NOOP("Ui", " Файл с базой данных РГБ в формате csv (File RGB.csv)"),
       "EditFileRGB",
       "ButtonLoadEditFileRGB",
       nullptr,
       nullptr,
       nullptr,
       QT_TRANSLATE_NOOP("Ui", "Файл, куда будем записывать базу данных ISBN в формате txt (File RGB.Txt)"),
       "EditFileRGBTxt",
       "ButtonLoadFileRGBTxt",
       {{"CBoxRGBtoMySQL", "RGB.txt to MySQL"}, {"CBoxWithISBNOnly", QT_TRANSLATE_NOOP("Ui", "Записи только с ISBN")}},
       "ButtonRGBStart",
       "ButtonRGBStop",
       "LabelRGBInfo",
       "MemoRGBLog",
       kRgbLogStartNote});
  // The same shape as the page before, with one input and three options. The control names differ
  // from page to page, which keeps a lookup by name under the tab widget unambiguous.
  BuildConverterPage(
      pages, {"TabSheet13",
              QT_TRANSLATE_NOOP("Ui", "Извлечение данных из БД Озона"),
              QT_TRANSLATE_NOOP("Ui", " Файл с базой данных OZON в формате xml (File books.xml)"),
              "EditFileOzon",
              "ButtonLoadEditFileOzon",
              nullptr,
              nullptr,
              nullptr,
              QT_TRANSLATE_NOOP("Ui", "Файл, куда будем записывать базу данных ISBN в формате txt (File *.Txt)"),
              "EditFileOzonTxt",
              "ButtonLoadFileOzonTxt",
              {{"CkBoxOzonToMySQL", "Ozon To MySQL"},
               {"CBoxWithISBNOnlyOzon", QT_TRANSLATE_NOOP("Ui", "Записи только с ISBN")},
               {"CBoxNoBlank_name", "No \"Blank_name\""}},
              "ButtonOzonStart",
              "ButtonOzonStop",
              "LabelOzonInfo",
              "MemoOzonLog",
              kOzonLogStartNote});
  // The one converter with a second input, the authors' dump, which its caption calls optional.
  // The tab's title is a proper name and is left unmarked.
  BuildConverterPage(
      pages, {"TabSheetOpenLibrary",
              "Open Library",
              QT_TRANSLATE_NOOP("Ui", " Дамп изданий Open Library (ol_dump_editions_*.txt.gz)"),
              "EditFileOpenLibrary",
              "ButtonLoadEditFileOpenLibrary",
              QT_TRANSLATE_NOOP("Ui", " Дамп авторов Open Library (ol_dump_authors_*.txt.gz), можно не указывать"),
              "EditFileOpenLibraryAuthors",
              "ButtonLoadEditFileOpenLibraryAuthors",
              QT_TRANSLATE_NOOP("Ui", "Файл, куда будем записывать базу данных ISBN в формате txt (UTF-8)"),
              "EditFileOpenLibraryTxt",
              "ButtonLoadFileOpenLibraryTxt",
              {{"CBoxWithISBNOnlyOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Записи только с ISBN")},
               {"CBoxAppendOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Дописать к файлу")}},
              "ButtonOpenLibraryStart",
              "ButtonOpenLibraryStop",
              "LabelOpenLibraryInfo",
              "MemoOpenLibraryLog",
              kOpenLibraryLogStartNote});
  // The catalogues last: their pages and groups go where their rows say, beside these.
  for (const ambrel::Catalogue& catalogue : ambrel::kCatalogues) BuildCataloguePage(pages, catalogue);
  // The batch page was added first, and a tab placed after another page lands at 1 or later, so
  // index 0 is still the batch page. Setting it last makes the window open there whatever was
  // inserted.
  pages->setCurrentIndex(0);
}
