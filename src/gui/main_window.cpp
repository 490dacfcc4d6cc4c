/*
 * Builds the main window, ties its controls to the engine's settings and turns clicks into engine
 * operations. Almost every operation goes through guarded, which either does a short reading on
 * the spot or hands the work to the runner, disables the controls that have to wait, and enables
 * them again when the run ends. running_ marks a run in progress, and handlers that open a dialog
 * or write check it first. Settings flow both ways: a changed control writes its setting, and the
 * settings' observer brings a changed setting back to its control. On closing, the run is ended
 * before the settings are saved, and the saving happens once.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "basebuild/library_csv.h"
#include "basebuild/open_library.h"
#include "basebuild/store_xml.h"
#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/book_results.h"
#include "batch/catalogue_runs.h"
#include "batch/duplicates.h"
#include "batch/references.h"
#include "batch/refind.h"
#include "batch/rename_run.h"
#include "batch/title_by_text.h"
#include "batch/work_list.h"
#include "gui/catalogue_views.h"
#include "gui/control_hints.h"
#include "gui/duplicates_view.h"
#include "gui/form_pages.h"
#include "gui/form_rename.h"
#include "gui/form_set_flag.h"
#include "gui/radio_group.h"
#include "gui/results_view.h"
#include "gui/review_view.h"
#include "gui/widgets.h"
#include "lookup/mysql_catalogue.h"
#include "lookup/title_index.h"
#include "lookup/title_resolution.h"
#include "satellites/error_flag.h"
#include "satellites/satellite_visibility.h"
#include "shell/messages.h"
#include "shell/program_folder.h"

using ambrel::SettingDef;
using ambrel::SettingKind;

namespace {

// The folder of a path without its trailing slash: "/books/a.pdf" gives "/books", "/a.pdf" gives
// "/", and a bare "a.pdf" gives an empty string.
QString FolderPart(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash > 0 ? path.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
}

}  // namespace

// The steps depend on each other: the settings give the language, the language has to be set
// before captions are made, and the pages and the rename dialog have to exist before FormCreate
// binds settings to their controls. A new page with settings of its own belongs before FormCreate.
MainWindow::MainWindow(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent), hooks_(*this), engine_(std::make_unique<ambrel::Engine>(programFolder, hooks_)) {
  // The hooks keep only a pointer to the engine's list and read it again at each change, so the
  // engine has to live as long as they are used.
  hooks_.setWorkList(&engine_->workList());
  runner_ = new OperationRunner(*engine_, hooks_, this);
  // The settings come before the captions: the language they choose is the one the window is
  // built in.
  engine_->LoadSettings();
  windowLanguage_ = chosenLanguage();
  ambrel::SetLanguage(windowLanguage_);
  QString captionsFile;
  // A missing file of captions is only remembered here. It is logged at the end of the
  // constructor, when the memo of the log exists.
  const bool captionsFound = SetWindowLanguage(windowLanguage_, &captionsFile);
  setObjectName("FormAmbrel");
  setWindowTitle(ToQString(ambrel::Tr(ambrel::kDesignedCaption)));

  auto* pages = Named(new QTabWidget(this), "PControlAll");
  setCentralWidget(pages);
  BuildFormPages(pages);
  // "Результаты", beside the log.
  results_ = new ResultsPage(*engine_, this);
  auto* view = findChild<QTabWidget*>("PControlView");
  // Placed by the page it follows, not by a fixed number, so it stays beside the log if pages are
  // added before it.
  view->insertTab(view->indexOf(findChild<QWidget*>("MLog")) + 1, results_, Ui::tr("Результаты"));
  // "Проверка", beside the results: the books whose title is not sure, one at a time. While it
  // is shown the file list above gives it its room (a page needs the height).
  review_ = new ReviewPage(*engine_, sources_, this);
  // The page asks this before it writes. During a run the answer is no, and the user is told why
  // by the status bar and a beep.
  review_->mayWrite = [this] { return !refusedWhileRunning(); };
  view->insertTab(view->indexOf(results_) + 1, review_, Ui::tr("Проверка"));
  connect(view, &QTabWidget::currentChanged, this, [this, view](int index) {
    auto* split = findChild<QSplitter*>("Splitter1");
    if (!split) return;
    // The sizes are saved on entering the review and put back on leaving it. An empty listSizes_
    // means there is nothing to restore, so moving between other pages leaves the splitter as the
    // user set it.
    if (view->widget(index) == review_) {
      listSizes_ = split->sizes();
      // Only the proportion counts here: the upper part gets nothing and the lower part all the
      // room.
      split->setSizes({0, 1});
    } else if (!listSizes_.isEmpty()) {
      split->setSizes(listSizes_);
      listSizes_.clear();
    }
  });
  // "Дубликаты", beside the review.
  duplicates_ = new DuplicatesPage(this);
  view->insertTab(view->indexOf(review_) + 1, duplicates_, Ui::tr("Дубликаты"));
  // Every layout around it takes in the page's minimum before the window's is taken below.
  for (QWidget* w = view; w; w = w->parentWidget()) {
    w->updateGeometry();
    if (w->layout()) w->layout()->invalidate();
  }
  // Set only now, since both callbacks use the results page made above.
  hooks_.onWorkListChanged = [this] { results_->model().reload(); };
  hooks_.onBookFinished = [this](const ambrel::BookOutcome& outcome) { results_->model().bookFinished(outcome); };
  // Wide enough for every tab at the default size, and never smaller than what shows every
  // caption whole.
  setMinimumSize(minimumSizeHint());
  // The width is the larger of 1180 and what the tabs need plus 24: tabs of 1000 give 1180, tabs
  // of 1300 give 1324.
  resize(std::max(1180, pages->tabBar()->sizeHint().width() + 24), 720);

  buildStatusBar();
  buildFileDialogs(programFolder);

  FormRename_ = new TFormRename(*this, this);  // before the settings are bound: it has the template field
  FormCreate();
  wireHandlers();
  FormSetFlag_ = new TFormSetFlag(this);
  AddControlHints(*this);
  if (!captionsFound)
    engine_->Log(
        ambrel::TrArgs("Нет файла английских подписей окна %1: подписи окна по-русски", {ToStdString(captionsFile)}));
}

// The names given here are the ones GuiHooks looks for when it shows a status or progress. The bar
// and the time label start hidden and appear with the first report of progress.
void MainWindow::buildStatusBar() {
  auto* bar = Named(new QStatusBar(this), "StatusBar");
  statusPanel_ = Named(new QLabel(bar), "StatusPanel0");
  statusPanel_->setMinimumWidth(50);
  bar->addWidget(statusPanel_, 1);
  // How far a long run has got, while it runs.
  auto* progress = Named(new QProgressBar(bar), "ProgressBar");
  // GuiHooks reports progress in thousandths, so both ends of the range have to change together
  // with its arithmetic.
  progress->setRange(0, 1000);
  progress->setTextVisible(true);
  progress->setFixedWidth(200);
  progress->hide();
  bar->addPermanentWidget(progress);
  auto* left = Named(new QLabel(bar), "ProgressLeft");
  left->hide();
  bar->addPermanentWidget(left);
  setStatusBar(bar);
}

// The dialogs are made once and kept, so each remembers the folder last used in it. Several fields
// share a dialog of the same kind and thereby its folder.
void MainWindow::buildFileDialogs(const std::string& programFolder) {
  txtDialog_ = new QFileDialog(this);
  csvDialog_ = new QFileDialog(this);
  xmlDialog_ = new QFileDialog(this);
  dumpDialog_ = new QFileDialog(this);
  saveListDialog_ = new QFileDialog(this, Ui::tr("Сохранить список файлов"), QString::fromStdString(programFolder));
  saveListDialog_->setAcceptMode(QFileDialog::AcceptSave);
  loadListDialog_ = new QFileDialog(this, Ui::tr("Загрузить список файлов"), QString::fromStdString(programFolder));
  loadListDialog_->setFileMode(QFileDialog::ExistingFile);
}

MainWindow::~MainWindow() {
  // A run still going ends before anything it reports to goes.
  delete runner_;
  // From here on runInProgress answers no instead of reaching the deleted runner.
  runner_ = nullptr;
  FormDestroy();
  // The engine goes before the child widgets: nothing they do while being deleted may reach it.
  engine_->settings().setObserver({});
  // The child widgets are deleted by the base class, after the members of this class are gone. A
  // signal sent by one of them at that moment would run a slot that uses those members, so the
  // connections are cut first.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// Connects the buttons by object name in two ways. Those wired with "on" stay usable during a run,
// while those wired with "run" are also registered to be disabled for its duration. A new button
// that starts work belongs in the second group.
void MainWindow::wireHandlers() {
  auto on = [this](const char* name, void (MainWindow::*handler)()) {
    connect(findChild<QAbstractButton*>(name), &QAbstractButton::clicked, this, handler);
  };
  // A button that starts a run (or a dialog of runs): it waits while any run goes.
  auto run = [this, &on](const char* name, void (MainWindow::*handler)()) {
    on(name, handler);
    waitWithRuns(findChild<QAbstractButton*>(name));
  };
  on("ButtonExit", &MainWindow::ButtonExitClick);
  on("ButtonGetEditDir", &MainWindow::ButtonGetEditDirClick);
  on("ButtonGetDirForFind", &MainWindow::ButtonGetDirForFindClick);
  on("ButtonGetEPathPdfToText", &MainWindow::ButtonGetEPathPdfToTextClick);
  on("ButtonGetEPathDjvuToText", &MainWindow::ButtonGetEPathDjvuToTextClick);
  on("ButtonGetDirExchCuneiForm", &MainWindow::ButtonGetDirExchCuneiFormClick);
  on("ButtonGetNBazaISBN", &MainWindow::ButtonGetNBazaISBNClick);
  on("ButtonLoadFileRGBTxt", &MainWindow::ButtonLoadFileRGBTxtClick);
  on("ButtonLoadEditFileRGB", &MainWindow::ButtonLoadEditFileRGBClick);
  on("ButtonLoadFileOzonTxt", &MainWindow::ButtonLoadFileOzonTxtClick);
  on("ButtonLoadEditFileOzon", &MainWindow::ButtonLoadEditFileOzonClick);
  on("ButtonLoadEditFileOpenLibrary", &MainWindow::ButtonLoadEditFileOpenLibraryClick);
  on("ButtonLoadEditFileOpenLibraryAuthors", &MainWindow::ButtonLoadEditFileOpenLibraryAuthorsClick);
  on("ButtonLoadFileOpenLibraryTxt", &MainWindow::ButtonLoadFileOpenLibraryTxtClick);
  run("SButtonSetFFilter", &MainWindow::SButtonSetFFilterClick);
  run("ButtonSaveListFiles", &MainWindow::ButtonSaveListFilesClick);
  run("ButtonLoadListFiles", &MainWindow::ButtonLoadListFilesClick);
  run("ButtonStart", &MainWindow::ButtonStartClick);
  // A stop button must not wait with the others, or a run could not be stopped.
  on("ButtonStop", &MainWindow::ButtonStopClick);
  run("ButtonSetHideFS", &MainWindow::ButtonSetHideFSClick);
  run("ButtonSetVisibleFS", &MainWindow::ButtonSetVisibleFSClick);
  run("ButtonDelNameBook", &MainWindow::ButtonDelNameBookClick);
  run("ButtonRenFindFiles", &MainWindow::ButtonRenFindFilesClick);
  run("ButtonRenameByTemplate", &MainWindow::ButtonRenameByTemplateClick);
  on("ButtonSetFileFlag", &MainWindow::ButtonSetFileFlagClick);
  run("ButtonLoadInMemISBN", &MainWindow::ButtonLoadInMemISBNClick);
  run("ButtonIndexTitles", &MainWindow::ButtonIndexTitlesClick);
  run("ButtonTestMySQL", &MainWindow::ButtonTestMySQLClick);
  run("ButtonReFindRGB", &MainWindow::ButtonReFindRGBClick);
  run("ButtonMatchTitles", &MainWindow::ButtonMatchTitlesClick);
  run("ButtonRGBStart", &MainWindow::ButtonRGBStartClick);
  on("ButtonRGBStop", &MainWindow::ButtonRGBStopClick);
  run("ButtonOzonStart", &MainWindow::ButtonOzonStartClick);
  on("ButtonOzonStop", &MainWindow::ButtonOzonStopClick);
  run("ButtonOpenLibraryStart", &MainWindow::ButtonOpenLibraryStartClick);
  // One runner serves all operations, so this button can share the general stop handler.
  on("ButtonOpenLibraryStop", &MainWindow::ButtonStopClick);
  run("ButtonFindDuplicates", &MainWindow::ButtonFindDuplicatesClick);
  run("ButtonMoveDuplicates", &MainWindow::ButtonMoveDuplicatesClick);
  run("ButtonUndoDuplicates", &MainWindow::ButtonUndoDuplicatesClick);
  on("ButtonGetDirDuplicates", &MainWindow::ButtonGetDirDuplicatesClick);
  // Each catalogue's Start runs its row (as ButtonStartScriptClick and ButtonStartSiglaClick do
  // for the two catalogues of old); every Stop sets the one stop flag.
  for (const ambrel::Catalogue& catalogue : ambrel::kCatalogues) {
    auto* start = findChild<QAbstractButton*>(ToQString(ViewOf(catalogue).startButton));
    // The reference stays valid after the loop because it refers to the entry of the catalogue
    // table itself, not to a copy made for the loop.
    connect(start, &QAbstractButton::clicked, this, [this, &catalogue] { runCatalogue(catalogue); });
    waitWithRuns(start);
    connect(findChild<QAbstractButton*>(ToQString(ViewOf(catalogue).stopButton)), &QAbstractButton::clicked, this,
            &MainWindow::ButtonStopClick);
  }
  connect(findChild<ClickableGroupBox*>("GroupBoxLBFiles"), &ClickableGroupBox::clicked, this,
          &MainWindow::GroupBoxLBFilesClick);
  connect(findChild<QListWidget*>("LBFiles"), &QListWidget::itemClicked, this, &MainWindow::LBFilesClick);
  // The memo has the keyboard focus while its text is edited, so its keys are caught by a filter;
  // see eventFilter.
  findChild<QPlainTextEdit*>("MViewISBN")->installEventFilter(this);
  connect(results_, &ResultsPage::openBook, this, &MainWindow::ResultsOpenBook);
  connect(results_, &ResultsPage::openFolder, this, &MainWindow::ResultsOpenFolder);
  connect(results_, &ResultsPage::copyTitle, this, &MainWindow::ResultsCopyTitle);
  connect(results_, &ResultsPage::enterIsbn, this, &MainWindow::ResultsEnterIsbn);
  connect(results_, &ResultsPage::chooseTitle, this, &MainWindow::ResultsChooseTitle);
  connect(results_, &ResultsPage::exportReferences, this, &MainWindow::ResultsExportReferences);
}

void MainWindow::ResultsOpenBook(int row) {
  OpenInDesktop(QUrl::fromLocalFile(ToQString(results_->model().bookPath(row))));
}

void MainWindow::ResultsOpenFolder(int row) {
  OpenInDesktop(QUrl::fromLocalFile(FolderPart(ToQString(results_->model().bookPath(row)))));
}

// Shared by opening a book and opening its folder. A function in openUrl takes the place of the
// desktop's, and its result is treated the same way.
void MainWindow::OpenInDesktop(const QUrl& url) {
  const bool opened = openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
  // Without a desktop's viewer nothing would happen at all: the status bar says so.
  if (!opened)
    statusBar()->showMessage(ToQString(
        ambrel::TrArgs("Нечем открыть %1: на этой машине нет программы для него", {url.toLocalFile().toStdString()})));
}

void MainWindow::ResultsCopyTitle(int row) { QGuiApplication::clipboard()->setText(results_->model().titleOf(row)); }

void MainWindow::ResultsEnterIsbn(int row) {
  // Asked before the dialog, so that the user does not type an ISBN that would then be refused.
  if (refusedWhileRunning()) return;
  // The path is taken now, because the row number may mean another book by the time the work is
  // done.
  const std::string book = results_->model().bookPath(row);
  QString isbn;
  if (askIsbn) {
    isbn = askIsbn(ToQString(book));
  } else {
    isbn = QInputDialog::getText(this, Ui::tr("Ввести ISBN вручную"),
                                 Ui::tr("ISBN, как он напечатан в книге\n") + ToQString(book));
  }
  // A cancelled dialog returns an empty text and ends here too, as do mere spaces.
  if (isbn.trimmed().isEmpty()) return;
  guarded(nullptr, [this, book, isbn = ToStdString(isbn)](ambrel::Engine& engine) {
    const ambrel::BookOutcome outcome = ambrel::AddIsbnByHand(engine, sources_, book, isbn);
    engine.hooks().bookFinished(outcome);  // its row follows
    // (Translating is safe on any thread.)
    engine.hooks().showStatus(
        ToStdString((outcome.state == ambrel::BookState::Title ? Ui::tr("Название найдено: %1")
                                                               : Ui::tr("ISBN записан, название не найдено: %1"))
                        .arg(ToQString(book))));
  });
}

// Offers the candidates of the book in the row and writes the one chosen. The candidates are read
// on the window's thread; only the writing is a run. The position in the list is what identifies
// the choice, so the lines have to stay in the order of the candidates.
void MainWindow::ResultsChooseTitle(int row) {
  if (refusedWhileRunning()) return;
  const std::string book = results_->model().bookPath(row);
  const std::vector<ambrel::TitleChoice> choices = ambrel::CandidatesOfBook(*engine_, book);
  if (choices.empty()) {
    hooks_.showStatus(ToStdString(Ui::tr("У книги нет кандидатов названия: %1").arg(ToQString(book))));
    return;
  }
  QStringList lines;
  // The choice the book has now, offered first: its title line is one of the candidates'.
  const std::vector<std::string> now = ambrel::SplitTextLines(ambrel::ReadSatelliteText(book + ".NameBook"));
  // Stays 0, the first candidate, when the book has no title yet or its title line matches none of
  // them.
  int current = 0;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const ambrel::TitleChoice& c = choices[i];
    // A score of 0.875 or 0.9 is shown with two decimals, the latter as "0.90", followed by the
    // title and the reason in brackets.
    lines << QString::number(c.score, 'f', 2) + "  " + ToQString(c.titleText) + "  (" + ToQString(c.why) + ")";
    if (!now.empty() && ambrel::TrimControl(now.front()) == ambrel::TrimControl(c.titleText))
      current = static_cast<int>(i);
  }
  // Stays negative when the dialog is cancelled.
  int chosen = -1;
  if (chooseCandidate) {
    chosen = chooseCandidate(ToQString(book), lines, current);
  } else {
    bool ok = false;
    const QString line = QInputDialog::getItem(
        this, Ui::tr("Выбрать название"), Ui::tr("Название книги\n") + ToQString(book), lines, current, false, &ok);
    if (ok) chosen = static_cast<int>(lines.indexOf(line));
  }
  // Covers the cancelled dialog and also an index out of range from a chooseCandidate function.
  if (chosen < 0 || chosen >= lines.size()) return;
  guarded(nullptr, [book, chosen](ambrel::Engine& engine) {
    // ChooseTitle counts from 1 and the list from 0, so the first line is passed as 1.
    ambrel::ChooseTitle(engine, book, static_cast<std::size_t>(chosen) + 1);  // its row follows (bookFinished)
    engine.hooks().showStatus(ToStdString(Ui::tr("Название выбрано: %1").arg(ToQString(book))));
  });
}

void MainWindow::ResultsExportReferences() {
  if (refusedWhileRunning()) return;
  const QString filter = "BibTeX (*.bib);;CSL JSON (*.json);;RIS (*.ris)";
  QString file;
  if (chooseFile) {
    file = chooseFile(filter, QString());
  } else {
    file = QFileDialog::getSaveFileName(this, Ui::tr("Экспорт ссылок"), QString(), filter);
  }
  if (file.isEmpty()) return;
  // The extension of the chosen name decides, in either letter case: "refs.JSON" gives CSL JSON
  // and "refs.ris" gives RIS. Any other name, also one without an extension, gives BibTeX.
  const ambrel::ReferenceFormat format = file.endsWith(".json", Qt::CaseInsensitive)  ? ambrel::ReferenceFormat::CslJson
                                         : file.endsWith(".ris", Qt::CaseInsensitive) ? ambrel::ReferenceFormat::Ris
                                                                                      : ambrel::ReferenceFormat::Bibtex;
  guarded("ButtonExportReferences", [this, format, file = ToStdString(file)](ambrel::Engine& engine) {
    // Stands before the lookup is opened, so that its destructor ends the connection even when the
    // export throws.
    ambrel::DisconnectAtEnd disconnect(sources_);
    const ambrel::TitleLookup& titles = sources_.OpenLookup(engine.settings());
    std::size_t untitled = 0;
    const std::vector<ambrel::Reference> refs = ambrel::ListReferences(engine, &titles, untitled);
    // The whole text is built in memory first, so a failure while the references are gathered
    // leaves an existing file as it was.
    std::ostringstream out;
    ambrel::WriteReferences(refs, format, out);
    ambrel::WriteFileAtomically(file, out.str());
    engine.hooks().showStatus(ToStdString(Ui::tr("Выгружено ссылок: %1, книг без названия (не выгружены): %2, %3")
                                              .arg(refs.size())
                                              .arg(untitled)
                                              .arg(ToQString(file))));
  });
}

void MainWindow::FormCreate() {
  // Binding comes before the connection below also for another reason: filling the folder field
  // from the settings at the start is then not taken for typing.
  bindSettings();
  // After the setting took the text (slots run in the order they were connected).
  if (auto* folder = findChild<QLineEdit*>("EditDir"))
    connect(folder, &QLineEdit::textChanged, this, [this] { results_->model().folderTyped(); });
  setWindowTitle(ToQString(ambrel::Engine::FormCaption(ambrel::Tr(ambrel::kDesignedCaption))));
}

// Pairs each entry of the settings table with the widget of the same object name and connects the
// signal that fits its type. An entry without a widget is skipped. After the loop the observer
// covers the other direction, so a setting changed by the engine shows in its control.
void MainWindow::bindSettings() {
  auto& settings = engine_->settings();
  for (const SettingDef& def : ambrel::SettingsTable()) {
    const QString name = ToQString(def.control);
    const ambrel::ControlName control(def);
    QWidget* widget = findChild<QWidget*>(name);
    if (!widget) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      connect(edit, &QLineEdit::textChanged, this,
              [&settings, control](const QString& text) { settings.setText(control, ToStdString(text)); });
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      connect(check, &QCheckBox::toggled, this, [&settings, control](bool on) { settings.setChecked(control, on); });
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
      // The range is set before the signal is connected: a value that Qt moves into the range here
      // must not be written into the setting.
      spin->setRange(def.min, def.max);
      connect(spin, &QSpinBox::valueChanged, this, [&settings, control](int v) { settings.setNumber(control, v); });
    } else if (auto* radio = qobject_cast<RadioGroup*>(widget)) {
      connect(radio, &RadioGroup::itemIndexChanged, this,
              [&settings, control](int i) { settings.setNumber(control, i); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      connect(combo, &QComboBox::currentIndexChanged, this,
              [&settings, control](int i) { settings.setNumber(control, i); });
    }
    // The control gets its stored value at once. Its signal may write the same value back, which
    // changes nothing.
    showSetting(def);
  }
  settings.setObserver([this](const SettingDef& def) { showSetting(def); });
  // What the core says (the log, the summaries, the reasons) follows the language at once; the
  // window's captions were built in the language of the start and change at the next.
  connect(findChild<RadioGroup*>("RGroupLanguage"), &RadioGroup::itemIndexChanged, this, [this] {
    // The setting has the new choice already, because the slot that stores it was connected
    // earlier, in the loop above.
    const ambrel::Language language = chosenLanguage();
    ambrel::SetLanguage(language);
    if (language != windowLanguage_)
      engine_->Log(std::string(ambrel::Tr("Подписи окна сменят язык при следующем запуске программы")));
  });
}

// The stored number of the radio group is weighed together with the environment. getenv gives null
// for a variable that is not set, and this is passed on as it is.
ambrel::Language MainWindow::chosenLanguage() const {
  return ambrel::LanguageOfSetting(engine_->settings().number("RGroupLanguage"),
                                   std::getenv("LANG"),       // NOLINT(concurrency-mt-unsafe)
                                   std::getenv("LANGUAGE"));  // NOLINT(concurrency-mt-unsafe)
}

void MainWindow::showSetting(const SettingDef& def) {
  QWidget* widget = findChild<QWidget*>(ToQString(def.control));
  if (!widget) return;
  const auto& settings = engine_->settings();
  const ambrel::ControlName control(def);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    const QString text = ToQString(settings.text(control));
    // setText moves the cursor to the end. While the user types, the setting changes and comes
    // back here, so an equal text has to be left alone or the cursor would jump after each letter.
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

// Saves the settings once. It is reached from closeEvent and again from the destructor, and
// destroyed_ turns the second call into nothing. The destructor covers a window that was deleted
// without being closed.
void MainWindow::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // An exception must not leave this method, since the destructor calls it too and the program
  // would be terminated.
  try {
    engine_->SaveSettings();
  } catch (const std::exception& e) {
    const std::string message = ToStdString(Ui::tr("Не удалось сохранить настройки в %1: %2")
                                                .arg(ToQString(engine_->settingsPath()), QString::fromUtf8(e.what())));
    // When a signal closes the program nobody may be there to answer a message box, and the box
    // would hold up the exit.
    if (closingForSignal_) {
      std::cerr << message << std::endl;
    } else {
      hooks_.reportError(message);
    }
  }
}

void MainWindow::closeForSignal() {
  // Set before close(), which leads through closeEvent to the saving that reads it.
  closingForSignal_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A running operation finishes its current book and ends; what it changed is saved with the rest.
  runner_->end();
  FormDestroy();
  event->accept();
}

void MainWindow::ButtonExitClick() { close(); }

QString MainWindow::statusText() const { return statusPanel_->text(); }

// Lets the user choose a folder for the named field. The dialog starts at the present folder if it
// exists, otherwise at its own default. The new text reaches the setting through the field's
// signal, so nothing is stored here.
void MainWindow::editFolderField(const char* field) {
  auto* edit = findChild<QLineEdit*>(field);
  const QString current = edit->text();
  const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
  const QString title = Ui::tr(" Выбор каталога ");
  QString chosen;
  if (chooseFolder) {
    chosen = chooseFolder(title, start);
  } else {
    chosen = QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
  }
  // Cancelling keeps the old text.
  if (chosen.isEmpty()) return;
  edit->setText(ToQString(ambrel::WithoutTrailingSlash(ToStdString(chosen))));
}

// Returns the chosen path, or an empty string when the choice was cancelled. The file mode is left
// to the caller, because the same dialog serves fields and lists with different needs.
QString MainWindow::askFile(QFileDialog& dialog, const QString& filter, const QString& start) {
  QString chosen;
  if (chooseFile) {
    chosen = chooseFile(filter, start);
  } else {
    dialog.setNameFilter(filter);
    dialog.setDirectory(start);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  // Remembered for the next time, also when chooseFile gave the answer: after "/data/base.txt" the
  // dialog starts in "/data".
  if (!chosen.isEmpty()) dialog.setDirectory(QFileInfo(chosen).absolutePath());
  return chosen;
}

// The search starts in the folder of the path in the field. If the field is empty or holds a bare
// name, it starts where this dialog was used last, possibly for another field.
void MainWindow::editFileField(const char* field, QFileDialog& dialog, const QString& filter) {
  auto* edit = findChild<QLineEdit*>(field);
  const QString folder = FolderPart(edit->text());
  dialog.setFileMode(QFileDialog::AnyFile);  // the output fields name files that need not exist
  const QString chosen = askFile(dialog, filter, folder.isEmpty() ? dialog.directory().absolutePath() : folder);
  if (!chosen.isEmpty()) edit->setText(chosen);
}

void MainWindow::ButtonGetEditDirClick() { editFolderField("EditDir"); }
void MainWindow::ButtonGetDirForFindClick() { editFolderField("EditDirForFind"); }
void MainWindow::ButtonGetEPathPdfToTextClick() { editFolderField("EPathPdfToText"); }
void MainWindow::ButtonGetEPathDjvuToTextClick() { editFolderField("EPathDjvuToText"); }
void MainWindow::ButtonGetDirExchCuneiFormClick() { editFolderField("EditDirExchCuneiForm"); }

namespace {
const QString kTxtFilter = "*.txt (*.txt *.TXT);;All (*)";
}
void MainWindow::ButtonGetNBazaISBNClick() { editFileField("EditNBazaISBN", *txtDialog_, kTxtFilter); }
void MainWindow::ButtonLoadFileRGBTxtClick() { editFileField("EditFileRGBTxt", *txtDialog_, kTxtFilter); }
void MainWindow::ButtonLoadFileOzonTxtClick() { editFileField("EditFileOzonTxt", *txtDialog_, kTxtFilter); }
void MainWindow::ButtonLoadEditFileRGBClick() {
  editFileField("EditFileRGB", *csvDialog_, "Csv (*.Csv *.csv *.CSV);;All (*)");
}
void MainWindow::ButtonLoadEditFileOzonClick() {
  editFileField("EditFileOzon", *xmlDialog_, "Xml (*.xml *.XML);;All (*)");
}
namespace {
const QString kDumpFilter = "Open Library (*.txt.gz *.gz *.txt);;All (*)";
}
void MainWindow::ButtonLoadEditFileOpenLibraryClick() {
  editFileField("EditFileOpenLibrary", *dumpDialog_, kDumpFilter);
}
void MainWindow::ButtonLoadEditFileOpenLibraryAuthorsClick() {
  editFileField("EditFileOpenLibraryAuthors", *dumpDialog_, kDumpFilter);
}
void MainWindow::ButtonLoadFileOpenLibraryTxtClick() {
  editFileField("EditFileOpenLibraryTxt", *txtDialog_, kTxtFilter);
}

// The check to make before asking the user anything or writing: it returns true when a run is
// going and has then already told the user. It does not wait and does not stop the run.
bool MainWindow::refusedWhileRunning() {
  if (!running_) return false;
  hooks_.showStatus(ToStdString(Ui::tr("Дождитесь окончания текущей операции или остановите её")));
  hooks_.beep();
  return true;
}

bool MainWindow::runInProgress() const { return runner_ && runner_->running(); }

bool MainWindow::waitForRun(int ms) { return runner_->waitForEnd(ms); }

// The buttons are kept as guarded pointers, so one deleted in the meantime reads as null and is
// passed over. A null button is ignored.
void MainWindow::waitWithRuns(QAbstractButton* button) {
  if (button) runButtons_.emplace_back(button);
}

// Does one piece of work under the rules of the window. Kind::Read happens at once on the calling
// thread, also during a run, and calls "then" only on success. Otherwise the work goes to the
// runner and this method returns while it is still going, so whatever the work captures has to be
// held by value or live as long as the window. "then" is called after a run in either case and is
// told whether it succeeded.
void MainWindow::guarded(const char* button, Work work, Then then, Kind kind) {
  if (kind == Kind::Read) {
    try {
      work(*engine_);
      if (then) then(true);
    } catch (const std::exception& e) {
      hooks_.showStatus(ToStdString(Ui::tr("Ошибка: ")) + e.what());
      hooks_.reportError(e.what());
    }
    return;
  }
  if (refusedWhileRunning()) return;
  // An empty name stands for a run without a button, since null means that no run is going. The
  // pointer is kept and not a copy, so the name has to outlive the run; string literals do.
  running_ = button ? button : "";
  auto waiting = std::make_shared<std::vector<QPointer<QWidget>>>();
  auto wait = [&](const QString& name) {
    // Only controls enabled at this moment are noted. One that was disabled for another reason is
    // therefore not enabled by the end of the run.
    if (QWidget* w = findChild<QWidget*>(name); w && w->isEnabled()) {
      w->setEnabled(false);
      waiting->emplace_back(w);
    }
  };
  // (A click on the caption of the book list is refused as well, but the list stays usable: a
  // book's satellites can be looked at during a run.)
  for (const QPointer<QAbstractButton>& runButton : runButtons_) {
    // A setting's control and a run button may be the same kind of widget, but each is noted once,
    // since it is disabled as soon as it is added.
    if (runButton && runButton->isEnabled()) {
      runButton->setEnabled(false);
      waiting->emplace_back(runButton.data());
    }
  }
  // What a run reads is its snapshot of the settings: the fields wait too, so that nothing typed
  // looks as if it changed the run. Only the pause acts on the run in progress.
  for (const SettingDef& def : ambrel::SettingsTable()) {
    if (def.control != std::string_view("CBoxWaitIfPause")) wait(ToQString(def.control));
  }
  // Called at the end of the run. The controls and running_ are restored before "then", so "then"
  // works with a window that is free again and may start another operation.
  runner_->start(std::move(work), [this, waiting, then = std::move(then)](std::exception_ptr error, bool stopped) {
    for (const QPointer<QWidget>& w : *waiting)
      if (w) w->setEnabled(true);
    running_ = nullptr;
    std::string failure;
    // An exception_ptr cannot be looked into; it has to be thrown again to get its text.
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    try {
      // A stopped run without an error counts as a success here. "then" may throw as well, but the
      // failure of the run, if there was one, is the one reported.
      if (then) then(!error);
    } catch (const std::exception& e) {
      if (failure.empty()) failure = e.what();
    }
    if (!failure.empty()) {
      hooks_.showStatus(ToStdString(Ui::tr("Ошибка: ")) + failure);
      hooks_.reportError(failure);
    } else if (stopped && !statusText().startsWith(Ui::tr("Остановлено. "))) {
      // Said once: the run's own summary may have said it already.
      hooks_.showStatus(ToStdString(Ui::tr("Остановлено. ") + statusText()));
    }
  });
}

// Opens the window on a folder: puts it into the field, rebuilds the list and then shows the
// review or the results. The page is shown even if the listing failed. With an empty folder no
// list is built, and only a wanted review is opened.
void MainWindow::startOn(const QString& folder, bool review) {
  auto show = [this, review](bool) {
    if (review) {
      openReview();
    } else {
      findChild<QTabWidget*>("PControlView")->setCurrentWidget(results_);
    }
  };
  if (folder.isEmpty()) {
    if (review) show(true);
    return;
  }
  QString path = QFileInfo(folder).absoluteFilePath();
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  // The field's signal passes the path on to the setting, which has to happen before the run below
  // starts, as the run reads the settings and not the field.
  findChild<QLineEdit*>("EditDir")->setText(path);
  guarded(
      nullptr, [](ambrel::Engine& engine) { ambrel::RebuildFileList(engine); }, show);
}

// The page is switched first, which also gives it the room of the file list. The start is a
// reading and so works while a run is going.
void MainWindow::openReview() {
  auto* view = findChild<QTabWidget*>("PControlView");
  view->setCurrentWidget(review_);
  guarded(
      nullptr, [this](ambrel::Engine&) { review_->start(); }, {}, Kind::Read);
}

void MainWindow::GroupBoxLBFilesClick() {
  guarded(nullptr, [](ambrel::Engine& engine) { ambrel::RebuildFileList(engine); });
}

void MainWindow::SButtonSetFFilterClick() {
  guarded(nullptr, [](ambrel::Engine& engine) { ambrel::ApplyFileFilter(engine); });
}

void MainWindow::LBFilesClick() { showBookSatellites(findChild<QListWidget*>("LBFiles")->currentRow()); }

// Fills the five memos for one row of the list. As a reading it is done at once, so books can be
// looked through during a run. The index can be -1 when no row is current and is passed on like
// that.
void MainWindow::showBookSatellites(int index) {
  guarded(
      nullptr,
      [this, index](ambrel::Engine& engine) {
        const ambrel::BookSatelliteTexts texts = ambrel::ShowBookSatellites(engine, index);
        // One trailing break at most is dropped: "a\r\nb\r\n" is shown as the two lines "a" and
        // "b", without an empty third.
        auto fill = [this](const char* memo, const std::string& text) {
          // The memos show lines; the trailing line break of a file is not one more line.
          QString shown = ToQString(text).replace("\r\n", "\n");
          if (shown.endsWith('\n')) shown.chop(1);
          findChild<QPlainTextEdit*>(memo)->setPlainText(shown);
        };
        fill("MViewISBN", texts.isbn);
        fill("MViewText", texts.text);
        fill("MInfo", texts.info);
        fill("MNameBook", texts.nameBook);
        fill("MHash", texts.hash);
      },
      {}, Kind::Read);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->objectName() == "MViewISBN") {
    auto* key = static_cast<QKeyEvent*>(event);
    MViewISBNKeyDown(key->key(), key->modifiers());
  }
  // The event goes on to the base class whatever the handler returned, so the filter itself does
  // not consume the key.
  return QMainWindow::eventFilter(watched, event);
}

// Ctrl+Up and Ctrl+Down move through the book list without leaving the memo, and F2 saves its
// text. Returns true for these keys even when nothing could be done, as at either end of the list,
// and false for others.
bool MainWindow::MViewISBNKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  auto* list = findChild<QListWidget*>("LBFiles");
  const int row = list->currentRow();
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (ctrl && key == Qt::Key_Up) {
    if (row > 0) {
      list->setCurrentRow(row - 1);
      list->repaint();
      // Setting the current row does not send itemClicked, so the satellites have to be shown by
      // hand.
      showBookSatellites(row - 1);
    }
    return true;
  }
  if (ctrl && key == Qt::Key_Down) {
    // Without a current row the number is -1, and neither direction moves.
    if (row >= 0 && row < list->count() - 1) {
      list->setCurrentRow(row + 1);
      list->repaint();
      showBookSatellites(row + 1);
    }
    return true;
  }
  if (key == Qt::Key_F2) {
    const QString text = findChild<QPlainTextEdit*>("MViewISBN")->toPlainText();
    // The beep is the sign that the saving reported success.
    if (ambrel::SaveIsbnSatellite(*engine_, row, ToStdString(text))) hooks_.beep();
    return true;
  }
  return false;
}

void MainWindow::ButtonSaveListFilesClick() {
  if (refusedWhileRunning()) return;  // before the dialog: its answer would be refused after it
  const QString chosen = askFile(*saveListDialog_, Ui::tr("*.LFs - список файлов (*.LFs);;Все файлы (*)"),
                                 saveListDialog_->directory().absolutePath());
  if (chosen.isEmpty()) return;
  guarded(nullptr, [file = ToStdString(chosen)](ambrel::Engine& engine) { ambrel::SaveFileList(engine, file); });
}

void MainWindow::ButtonLoadListFilesClick() {
  // A list cannot be loaded during a run, so the refusal comes before the file dialog.
  if (refusedWhileRunning()) return;
  const QString chosen = askFile(*loadListDialog_, Ui::tr("*.LFs - список файлов (*.LFs *.lfs)"),
                                 loadListDialog_->directory().absolutePath());
  if (chosen.isEmpty()) return;
  guarded(nullptr, [file = ToStdString(chosen)](ambrel::Engine& engine) { ambrel::LoadFileList(engine, file); });
}

void MainWindow::ButtonStartClick() {
  guarded("ButtonStart", [this](ambrel::Engine& engine) {
    // Made inside the work, so the stages last exactly as long as the batch.
    ambrel::BookPipelines stages(engine);
    ambrel::RunBatch(engine, sources_, stages);
  });
}

// Only asks the runner to stop; the end of the run is handled by the callback in guarded.
void MainWindow::ButtonStopClick() { runner_->stop(); }

void MainWindow::ButtonSetHideFSClick() {
  guarded("ButtonSetHideFS", [](ambrel::Engine& engine) { ambrel::SetSatellitesHiddenForList(engine, true); });
}

void MainWindow::ButtonSetVisibleFSClick() {
  guarded("ButtonSetVisibleFS", [](ambrel::Engine& engine) { ambrel::SetSatellitesHiddenForList(engine, false); });
}

void MainWindow::ButtonDelNameBookClick() {
  guarded(nullptr, [](ambrel::Engine& engine) { ambrel::DeleteTitleSatellites(engine); });
}

void MainWindow::ButtonRenFindFilesClick() {
  guarded("ButtonRenFindFiles", [](ambrel::Engine& engine) { ambrel::MoveFoundBooksAndRelist(engine); });
}

void MainWindow::ButtonRenameByTemplateClick() {
  if (refusedWhileRunning()) return;
  // The dialog is the one made in the constructor, so its template, its table and its last journal
  // are still there when it is opened again.
  FormRename_->show();
  FormRename_->raise();
}

void MainWindow::ButtonLoadInMemISBNClick() {
  guarded("ButtonLoadInMemISBN", [this](ambrel::Engine& engine) { ambrel::LoadBaseFromSettings(engine, sources_); });
}

void MainWindow::ButtonIndexTitlesClick() {
  guarded("ButtonIndexTitles", [](ambrel::Engine& engine) { (void)ambrel::BuildTitleIndexOfSource(engine); });
}

void MainWindow::ButtonTestMySQLClick() {
  guarded("ButtonTestMySQL", [this](ambrel::Engine& engine) { ambrel::TestMySQL(engine, sources_); });
}

// Starts the lookup in one catalogue. All catalogues share this path and differ only in the table
// entry passed in, which is captured by reference and has to outlive the run.
void MainWindow::runCatalogue(const ambrel::Catalogue& catalogue) {
  const std::string_view startButton = ViewOf(catalogue).startButton;
  auto* button = findChild<QPushButton*>(ToQString(startButton));
  // Saved before the start, because the progress overwrites it. It is put back after the run
  // whether that succeeded or not.
  const QString caption = button->text();  // the run shows its progress there
  // The name is passed on as a C string, so it has to end in a zero byte and stay in place for the
  // whole run.
  guarded(
      startButton.data(), [&catalogue](ambrel::Engine& engine) { ambrel::RunCatalogueLookup(engine, catalogue); },
      [button = QPointer<QPushButton>(button), caption](bool) {
        if (button) button->setText(caption);
      });
}

// The id has to be in the catalogue table, since the result is used without a test for null.
void MainWindow::ButtonStartScriptClick() { runCatalogue(*ambrel::FindCatalogue("lookup-library")); }

void MainWindow::ButtonStartSiglaClick() { runCatalogue(*ambrel::FindCatalogue("lookup-union")); }

// The scan is filled by the work and shown only on success, so a failed search leaves the earlier
// result on the page.
void MainWindow::ButtonFindDuplicatesClick() {
  auto scan = std::make_shared<ambrel::DuplicateScan>();
  guarded(
      "ButtonFindDuplicates", [scan](ambrel::Engine& engine) { *scan = ambrel::FindDuplicates(engine); },
      [this, scan](bool done) {
        if (done) duplicates_->show(*scan);
      });
}

void MainWindow::ButtonMoveDuplicatesClick() {
  if (refusedWhileRunning()) return;
  // Read once at the click and used by both the work and its final step, so the two agree about
  // whether files were moved.
  const bool dryRun = engine_->settings().checked("CBoxDuplicatesDryRun");
  auto moves = std::make_shared<ambrel::DuplicateMoves>();
  guarded(
      "ButtonMoveDuplicates",
      [scan = duplicates_->scan(), dryRun, moves](ambrel::Engine& engine) {
        *moves = ambrel::MoveDuplicates(engine, scan, engine.settings().text("EditDirDuplicates"), dryRun);
        // The copies moved are no longer in the book folder: the list and the table follow.
        if (!dryRun) (void)ambrel::RebuildFileList(engine);
      },
      [this, dryRun, moves](bool done) {
        // After a trial run the page keeps its groups, so the real move can follow with the same
        // scan. After a real move the groups no longer match the files, and the page is emptied.
        if (!done || dryRun) return;
        if (!moves->journal.empty()) duplicatesJournal_ = moves->journal;
        duplicates_->show({});
      });
}

void MainWindow::ButtonUndoDuplicatesClick() {
  if (refusedWhileRunning()) return;
  // Only a move made in this window is known here, as the journal's path is kept in a member.
  if (duplicatesJournal_.empty()) {
    hooks_.showStatus(ToStdString(Ui::tr("Нечего возвращать: дубликаты ещё не переносились")));
    return;
  }
  auto count = std::make_shared<ambrel::UndoCount>();
  guarded(
      "ButtonUndoDuplicates",
      [journal = duplicatesJournal_, count](ambrel::Engine& engine) {
        *count = ambrel::UndoRenames(engine, journal);
        (void)ambrel::RebuildFileList(engine);
      },
      [this, count](bool done) {
        // The journal is given up only when no file was refused. With 9 returned and 1 refused it
        // stays, and the undo can be tried again.
        if (done && count->refused == 0) duplicatesJournal_.clear();
      });
}

void MainWindow::ButtonGetDirDuplicatesClick() { editFolderField("EditDirDuplicates"); }

// Uses the shared title sources, which are a member of the window and therefore outlive the run.
void MainWindow::ButtonReFindRGBClick() {
  guarded("ButtonReFindRGB", [this](ambrel::Engine& engine) { ambrel::ReFindNameBooks(engine, sources_); });
}

void MainWindow::ButtonMatchTitlesClick() {
  guarded("ButtonMatchTitles", [this](ambrel::Engine& engine) { (void)ambrel::MatchTitlesOfList(engine, sources_); });
}

void MainWindow::ButtonRGBStartClick() {
  guarded("ButtonRGBStart", [](ambrel::Engine& engine) {
    // The paths come from the engine's settings inside the work, not from the fields; the fields
    // are disabled meanwhile. The first path is the source and the second the result.
    const auto& s = engine.settings();
    ambrel::ConvertLibraryCsv(engine, s.text("EditFileRGB"), s.text("EditFileRGBTxt"));
  });
}

void MainWindow::ButtonRGBStopClick() { runner_->stop(); }

void MainWindow::ButtonOzonStartClick() {
  guarded("ButtonOzonStart", [](ambrel::Engine& engine) {
    const auto& s = engine.settings();
    ambrel::ConvertStoreXml(engine, s.text("EditFileOzon"), s.text("EditFileOzonTxt"));
  });
}

void MainWindow::ButtonOzonStopClick() { runner_->stop(); }

void MainWindow::ButtonOpenLibraryStartClick() {
  guarded("ButtonOpenLibraryStart", [](ambrel::Engine& engine) {
    // Takes two input paths, the main dump and the authors, followed by the path of the result.
    const auto& s = engine.settings();
    ambrel::ConvertOpenLibrary(engine, s.text("EditFileOpenLibrary"), s.text("EditFileOpenLibraryAuthors"),
                               s.text("EditFileOpenLibraryTxt"));
  });
}

// The path is asked for at the click, so during a batch the dialog opens for the book that is last
// at that moment and does not follow later ones.
void MainWindow::ButtonSetFileFlagClick() { FormSetFlag_->showFor(ToQString(ambrel::LastBookPath(*engine_))); }
