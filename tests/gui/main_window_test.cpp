/*
 * Drives the main window as a user would, inside one test process: it sets controls by object
 * name, presses buttons or calls their handlers, then checks the widgets, the files beside the
 * books and the settings in a temporary home folder. Work started by a handler goes on after the
 * handler returns, so the tests call waitForRun, or turn the event loop themselves, before reading
 * a result. Dialogs, message boxes and external openers are replaced through hooks and function
 * members, so no test waits for a person. Closing a window saves its settings, and several tests
 * rely on that by opening a second window on the same home. The last two tests start the real
 * program as a child process and end it with SIGTERM.
 */
#include "gui/main_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "batch/book_results.h"
#include "book_maker.h"
#include "cli/cli.h"
#include "gui/duplicates_view.h"
#include "gui/form_rename.h"
#include "gui/form_set_flag.h"
#include "gui/page_painter.h"
#include "gui/radio_group.h"
#include "gui/results_view.h"
#include "gui/review_view.h"
#include "lookup/title_index.h"
#include "shell/book_outcome.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "support/batch_run.h"
#include "support/child_process.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace {

using ambrel::test::ReadBytes;
using ambrel::test::WriteBytes;

// The fixture owns the folders and the error list that the windows of one test share. Windows are
// locals of the test bodies, so they are destroyed before these members; the error hook, which
// captures the fixture, never outlives what it writes to.
class Window : public ::testing::Test {
 protected:
  // Points the configuration folder at a temporary one before a window is opened, so that what is
  // kept there, such as the key for a sealed password, is the test's own. The folder stays the
  // same for the whole test, which lets a second window open what the first one sealed.
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1); }

  // Opens a window on the shared home folder, so a later call sees the settings an earlier window
  // saved. The error hook is replaced only after construction: from then on a message is collected
  // in errors_ instead of being shown. A test that needs another home builds its MainWindow
  // directly and sets the hook itself if it wants the messages.
  std::unique_ptr<MainWindow> open() {
    auto form = std::make_unique<MainWindow>(home_.path());
    form->hooks().showError = [this](const QString& m) { errors_ << m; };
    return form;
  }
  // The window with `folder` as its book folder, its list made.
  std::unique_ptr<MainWindow> openListing(const std::string& folder) {
    auto form = open();
    child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(folder));
    // Listing is a run of its own and has not finished when the click returns; without the wait
    // the caller would read an empty or half-made list. The wait is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    form->GroupBoxLBFilesClick();
    EXPECT_TRUE(form->waitForRun());
    return form;
  }
  // Finds a control by type and object name anywhere below the window. A wrong name or type gives
  // null and a non-fatal failure, so the name is printed before the caller goes on to use the
  // pointer. Some tests call it without using the result, as the existence check itself.
  template <class W>
  static W* child(MainWindow& form, const char* name) {
    W* w = form.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QString text(MainWindow& form, const char* name) { return child<QLineEdit>(form, name)->text(); }
  // The raw bytes of the main settings file, undecoded, so comparisons also cover line ends and
  // encoding. It has current content only after a window was closed or its exit handler ran.
  std::string ops() const { return ReadBytes(home_.file("ops.txt")); }

  ambrel::test::TempDir home_;
  ambrel::test::TempDir config_;
  // Messages pile up over the whole test and over all windows made by open(), so a test that
  // expects exactly one must start from an empty list or clear it first.
  QStringList errors_;
};

TEST_F(Window, FirstStartShowsTheDefaultsAndExitWritesTheSettingsFileTheCommandLineWrites) {
  auto form = open();
  EXPECT_EQ(text(*form, "EditDir"), QString::fromStdString(home_.path()));
  EXPECT_EQ(text(*form, "EditExt"), "*.pdf;*.djv*;");
  EXPECT_EQ(child<QSpinBox>(*form, "SpinEditScale")->value(), 300);
  EXPECT_EQ(child<QTabWidget>(*form, "PControlAll")->currentIndex(), 0);
  EXPECT_EQ(child<QTabWidget>(*form, "PControlView")->currentWidget()->objectName(), "MLog");
  EXPECT_EQ(form->windowTitle(), "Автоматический поиск названий  книг");
  // Closing is what writes ops.txt; up to here the values existed only in the controls.
  form->close();
  const std::string written = ops();
  const auto lines = ambrel::SplitTextLines(written);
  // ASSERT, since front() and back() below would be undefined on an empty list. The 35 lines are
  // fixed by the settings kept in this file, so adding or removing a saved setting changes this
  // number and the one in the SIGTERM test.
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines.front(), "EditDir.Text=" + home_.path());
  EXPECT_EQ(lines.back(), "SpinEditScale.Value=300");

  // The window's file is removed first, so the command line has to produce the whole file from its
  // own defaults; with the file left in place it could merely write back what it had read.
  unlink(home_.file("ops.txt").c_str());
  std::ostringstream out, err;
  ASSERT_EQ(ambrel::RunCli({"--home", home_.path(), "save-settings"}, out, err), ambrel::kExitOk) << err.str();
  EXPECT_EQ(ops(), written);
}

TEST_F(Window, ASettingsFileRestoresEveryKindOfControlByTheRules) {
  // The file names a single setting, so the checks below show what the others become when a
  // settings file exists but has no line for them. That differs from a first start without a file:
  // EditExt, for one, comes up empty here and as "*.pdf;*.djv*;" there.
  WriteBytes(home_.file("ops.txt"), "SpinEditScale.Value=1000\r\n");
  {
    auto form = open();
    for (const char* name : {"EditDir", "EditExt", "edtHostName", "edtDatabase", "edtUserName", "EditNBazaISBN"})
      EXPECT_EQ(text(*form, name), "") << name;
    // The out-of-range 1000 is brought to 600, neither kept nor replaced by the first-start value
    // of 300.
    EXPECT_EQ(child<QSpinBox>(*form, "SpinEditScale")->value(), 600);
    EXPECT_EQ(child<QSpinBox>(*form, "SpinEditStrBegin")->value(), 5);
    EXPECT_EQ(child<RadioGroup>(*form, "RGroupSetFAtt")->itemIndex(), 0);
    // This close rewrites ops.txt from the controls, so it has to happen before the next file is
    // written, or it would overwrite that one.
    form->close();
  }
  // The script address holds several "=" of its own, so only the first one on the line may
  // separate name from value. The two check boxes cover both forms of a flag: "1" is on and an
  // empty value is off.
  WriteBytes(home_.file("ops.txt"),
             "EditScript.Text=http://host/F/ABC-12345?func=find-b&request=%ISBN%&x=25\r\n"
             "RGNameJPG.ItemIndex=2\r\nCheckBoxError.Checked=1\r\nCheckBoxSubDir.Checked=\r\n");
  auto form = open();
  EXPECT_EQ(text(*form, "EditScript"), "http://host/F/ABC-12345?func=find-b&request=%ISBN%&x=25");
  EXPECT_EQ(child<RadioGroup>(*form, "RGNameJPG")->itemIndex(), 2);
  EXPECT_TRUE(child<QCheckBox>(*form, "CheckBoxError")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(*form, "CheckBoxSubDir")->isChecked());
}

TEST_F(Window, ControlsAreTheSettingsTheCoreReadsAndUnsavedOnesStartAtTheirDefaults) {
  {
    auto form = open();
    // These characters do not exist in the Cyrillic code page cp1251, so the path comes back after
    // the restart only if the settings file can hold text beyond that code page.
    child<QLineEdit>(*form, "EditDir")->setText("/books/日本");
    child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
    child<RadioGroup>(*form, "RGroupSetFAtt")->setItemIndex(1);
    child<QSpinBox>(*form, "SditTimeWaitAndKill")->setValue(5);
    // A reference to the live settings, not a snapshot: the values set in the controls above are
    // read through it with no save in between, and a value set through it shows in the control at
    // once.
    auto& settings = form->engine().settings();
    EXPECT_EQ(settings.text("EditDir"), "/books/日本");
    EXPECT_FALSE(settings.checked("CBoxUseOCR"));
    EXPECT_EQ(settings.number("RGroupSetFAtt"), 1);
    EXPECT_EQ(settings.number("SditTimeWaitAndKill"), 5);
    settings.setText("EditDirForFind", "/found");  // and the other way round
    EXPECT_EQ(text(*form, "EditDirForFind"), "/found");
    form->close();
  }
  auto form = open();
  EXPECT_EQ(text(*form, "EditDir"), "/books/日本");
  EXPECT_EQ(text(*form, "EditDirForFind"), "/found");
  // This box was unticked before the close and is ticked again now: it is one of the settings that
  // are not saved. The radio group and the spin box below kept their changed values, so they are
  // saved ones.
  EXPECT_TRUE(child<QCheckBox>(*form, "CBoxUseOCR")->isChecked());
  EXPECT_EQ(child<RadioGroup>(*form, "RGroupSetFAtt")->itemIndex(), 1);
  EXPECT_EQ(child<QSpinBox>(*form, "SditTimeWaitAndKill")->value(), 5);
}

TEST_F(Window, ThePasswordIsNeverWrittenInClearAndAPlainOneIsRead) {
  WriteBytes(home_.file("ops.txt"), "edtPassword.Text=old plain\r\n");
  {
    auto form = open();
    EXPECT_EQ(text(*form, "edtPassword"), "old plain");
    EXPECT_EQ(child<QLineEdit>(*form, "edtPassword")->echoMode(), QLineEdit::Password);
    form->close();
  }
  // The close has replaced the file that held the plain password; the typed text must be nowhere
  // in the new bytes. The next window then still shows the password, so the file holds a form that
  // can be opened again, using the same configuration folder.
  EXPECT_EQ(ops().find("old plain"), std::string::npos);
  auto form = open();
  EXPECT_EQ(text(*form, "edtPassword"), "old plain");
}

TEST_F(Window, NameFormTxtOfTwoLinesPrefixesTheCaption) {
  ambrel::test::TempDir cwd;
  // NameForm.txt is looked up in the current directory, not in the home folder, so the test has to
  // change a setting of the whole process. The old directory is kept and restored at the end;
  // otherwise the later tests would run in a folder that is deleted with this test.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(cwd.path().c_str()), 0);
  WriteBytes(cwd.file("NameForm.txt"), "Home\r\nLibrary\r\n");
  auto form = open();
  // The two lines are joined with nothing between them, then " - " and the usual caption follow.
  EXPECT_EQ(form->windowTitle(), "HomeLibrary - Автоматический поиск названий  книг");
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(Window, FolderButtonsKeepTheFieldOnCancelAndTakeTheFolderWithoutTrailingSlash) {
  auto form = open();
  QString seenStart;
  QString answer;
  // Stands in for the folder dialog. An empty answer is a cancel, and the start folder it was
  // given is kept so the tests can see what the dialog would have opened on.
  form->chooseFolder = [&](const QString& title, const QString& start) {
    EXPECT_EQ(title, " Выбор каталога ");
    seenStart = start;
    return answer;
  };
  form->ButtonGetEditDirClick();  // cancelled
  EXPECT_EQ(text(*form, "EditDir"), QString::fromStdString(home_.path()));
  EXPECT_EQ(seenStart, QString::fromStdString(home_.path())) << "an existing folder is pre-selected";

  answer = QString::fromStdString(home_.path());  // ends with "/"
  // A folder that does not exist is not offered as the start, so the dialog gets an empty string
  // here, while the existing home folder above was passed on as it stood.
  child<QLineEdit>(*form, "EditDirForFind")->setText("/no/such/folder");
  form->ButtonGetDirForFindClick();
  EXPECT_EQ(seenStart, "");
  // The chosen path ended with a slash and the field has it without, so the expected text is the
  // path less its last character.
  EXPECT_EQ(text(*form, "EditDirForFind").toStdString(), home_.path().substr(0, home_.path().size() - 1));

  // Each of these buttons fills one setting. For the first two the setting is named like the
  // button after "ButtonGet"; for the third it is EditDirExchCuneiForm, so the pairs are checked
  // one by one below.
  for (const char* button : {"ButtonGetEPathPdfToText", "ButtonGetEPathDjvuToText", "ButtonGetDirExchCuneiForm"}) {
    answer = "/opt/tools";
    child<QPushButton>(*form, button)->click();
  }
  EXPECT_EQ(form->engine().settings().text("EPathPdfToText"), "/opt/tools");
  EXPECT_EQ(form->engine().settings().text("EPathDjvuToText"), "/opt/tools");
  EXPECT_EQ(form->engine().settings().text("EditDirExchCuneiForm"), "/opt/tools");
}

TEST_F(Window, TheTextFileFieldsShareOneDialogWhoseFolderCarriesOver) {
  auto form = open();
  QString seenStart, seenFilter, answer;
  // Stands in for the file dialog that the buttons below share. It records the filter and the
  // start folder of the latest call, and an empty answer means cancel.
  form->chooseFile = [&](const QString& filter, const QString& start) {
    seenFilter = filter;
    seenStart = start;
    return answer;
  };
  const QString bases = QString::fromStdString(home_.path()) + "bases";
  QDir().mkpath(bases);
  answer = bases + "/base.txt";
  child<QPushButton>(*form, "ButtonGetNBazaISBN")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(text(*form, "EditNBazaISBN"), bases + "/base.txt");
  EXPECT_TRUE(seenFilter.contains("*.txt"));

  // Two rules in one step: a cancel leaves the field alone, and a field that names no folder
  // starts where the previous file was chosen, here the "bases" folder left by another button.
  answer = QString();  // cancel: the empty output field keeps its text, the start was the last folder
  child<QPushButton>(*form, "ButtonLoadFileRGBTxt")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(seenStart, bases);
  EXPECT_EQ(text(*form, "EditFileRGBTxt"), "");

  answer = "/exports/rgb.csv";
  // The field's own folder wins over the remembered one, although "/somewhere" need not exist: the
  // start is taken from the text of the path.
  child<QLineEdit>(*form, "EditFileRGB")->setText("/somewhere/old.csv");
  child<QPushButton>(*form, "ButtonLoadEditFileRGB")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(seenStart, "/somewhere") << "a field with a folder starts there";
  EXPECT_TRUE(seenFilter.contains("*.Csv"));
  EXPECT_EQ(text(*form, "EditFileRGB"), "/exports/rgb.csv");

  answer = "/feeds/books.xml";
  child<QPushButton>(*form, "ButtonLoadEditFileOzon")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(seenFilter.contains("*.xml"));
  EXPECT_EQ(text(*form, "EditFileOzon"), "/feeds/books.xml");
}

TEST_F(Window, EveryNamedControlIsThereWithItsCaption) {
  auto form = open();
  // The settings table is the source of the names, so a setting added there without a control in
  // the window fails here. The name is a view without a promised end marker, hence the conversion
  // by pointer and length.
  for (const ambrel::SettingDef& def : ambrel::SettingsTable())
    EXPECT_NE(form->findChild<QWidget*>(QString::fromUtf8(def.control.data(), def.control.size())), nullptr)
        << def.control;
  // Object names with their exact captions, spaces included. A null caption asks only that the
  // button exists.
  const std::pair<const char*, const char*> buttons[] = {
      {"ButtonStart", "Старт!"},
      {"ButtonStop", "Остановить обработку"},
      {"ButtonExit", "Выход (Exit)"},
      {"ButtonSaveListFiles", "Сохранить список файлов"},
      {"ButtonLoadListFiles", "Загрузить список файлов"},
      {"ButtonRenFindFiles", "Перенос. отобр. файлы  в  папку для найд. "},
      {"ButtonRenameByTemplate", "Переименовать найденные..."},
      {"ButtonTestMySQL", "Тест MySQL"},
      {"ButtonSetFileFlag", "Установить флаг ошибки обработки файла"},
      {"ButtonReFindRGB", "Заново найти назв. книг в лок.  базе РГБ"},
      {"ButtonSetVisibleFS", nullptr},
      {"ButtonSetHideFS", nullptr},
      {"ButtonDelNameBook", "Файлы *.namebook будут удалены"},
      {"ButtonLoadInMemISBN", "Загрузка в память"},
      {"ButtonStartScript", "Start Script"},
      {"ButtonStopScript", "Stop Script"},
      {"ButtonStartSigla", "Start Sigla"},
      {"Button2", "Stop Sigla"},
      {"ButtonRGBStart", "Start"},
      {"ButtonRGBStop", "Stop"},
      {"ButtonOzonStart", "Start"},
      {"ButtonOzonStop", "Stop"},
      {"ButtonOpenLibraryStart", "Start"},
      {"ButtonOpenLibraryStop", "Stop"},
      {"ButtonStartOpenLibraryLookup", "Start Open Library"},
      {"ButtonStopOpenLibraryLookup", "Stop"},
      {"ButtonStartDoi", "Start DOI"},
      {"ButtonStopDoi", "Stop"}};
  for (const auto& [name, caption] : buttons) {
    auto* b = child<QPushButton>(*form, name);
    if (b && caption) {
      EXPECT_EQ(b->text(), caption) << name;
    }
  }
  // Only the first four tab names are compared in this loop; the tabs from 6 on are checked by
  // index below. The order matters beyond looks, since other tests select and read tabs by number.
  const QStringList pages = {"Поиск ISBN в файлах Pdf и DJVU", "Настройки", "Помощь", "Выход"};
  auto* all = child<QTabWidget>(*form, "PControlAll");
  ASSERT_EQ(all->count(), 10);
  for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(all->tabText(i), pages[i]);
  EXPECT_EQ(all->tabText(6), "Извлечение данных из базы РГБ");
  EXPECT_EQ(all->tabText(7), "Извлечение данных из БД Озона");
  EXPECT_EQ(all->tabText(8), "Open Library");
  EXPECT_EQ(all->tabText(9), "DOI");
  EXPECT_EQ(child<QComboBox>(*form, "CBoxFFilter")->count(), 13);
  // The entry carries its own index in its text, and with 13 entries the last index is 12, so an
  // item inserted in the middle shows up here as a shifted text.
  EXPECT_EQ(child<QComboBox>(*form, "CBoxFFilter")->itemText(12), "12-НетОшибки(no Error)");
  for (const char* memo :
       {"MViewISBN", "MViewText", "MLog", "MNameBook", "MInfo", "MHash", "MemoHelp", "MemoScriptLog", "MemoLogSigla",
        "MemoHelpSigla", "MemoRGBLog", "MemoOzonLog", "MemoOpenLibraryLog", "MemoOpenLibraryLookupLog", "MemoDoiLog"})
    child<QPlainTextEdit>(*form, memo);
  EXPECT_FALSE(child<QPlainTextEdit>(*form, "MemoHelp")->toPlainText().isEmpty());
  child<QListWidget>(*form, "LBFiles");
  ASSERT_NE(form->formSetFlag(), nullptr);
  EXPECT_FALSE(form->formSetFlag()->isVisible());
}

// At the window's smallest, every page in turn: no label or button whose caption is cut.
void ExpectNoCaptionCutAtTheSmallest(MainWindow& form) {
  // Goes page by page because only the current tab is laid out for display. The checks are
  // non-fatal, so one call reports each cut caption on each page with its page number, name and
  // text.
  auto* pages = form.findChild<QTabWidget*>("PControlAll");
  form.show();
  form.resize(form.minimumSize());
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    // Switching the tab only queues the layout work; the events have to be handled before the
    // widths mean anything.
    QApplication::processEvents();
    QWidget* current = pages->currentWidget();
    // On a scrolling page the controls sit in the inner widget. Searching from there leaves out
    // the parts that belong to the scroll area itself.
    if (auto* scroll = qobject_cast<QScrollArea*>(current)) current = scroll->widget();
    for (QWidget* w : current->findChildren<QWidget*>()) {
      auto* label = qobject_cast<QLabel*>(w);
      auto* button = qobject_cast<QAbstractButton*>(w);
      // Hidden controls have no width worth checking, and a label that wraps shows its text on
      // several lines, so the width of the whole text would be the wrong measure for it.
      if ((!label && !button) || !w->isVisibleTo(&form) || (label && label->wordWrap())) continue;
      if (w->objectName().startsWith("ScrollLeft") || w->objectName().startsWith("ScrollRight")) continue;
      const QString text = label ? label->text() : button->text();
      // The text itself, and for a button its frame of a few pixels each side.
      const int needed = w->fontMetrics().horizontalAdvance(text) + (button ? 8 : 0);
      // A caption 60 pixels wide needs 60 on a label and 68 on a button, the extra 8 being 4 on
      // each side for the frame.
      EXPECT_GE(w->width(), needed) << "page " << page << ": " << w->objectName().toStdString() << " \""
                                    << text.toStdString() << "\"";
    }
  }
}

// True when at least one character lies in the Unicode Cyrillic block, U+0400 to U+04FF inclusive;
// an empty text gives false.
bool HasCyrillic(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x4FF; });
}

// Every text a person reads in the window: captions, tabs, items, headers, tool tips, the help
// and the notes of the memos; "where: text" for each.
QStringList TextsOfTheWindow(QWidget& top) {
  QStringList texts;
  // Builds "name what: text", for example "RGroupLanguage tool tip: ...". The language test
  // compares the beginnings and ends of these strings, so the format must stay in step with it.
  // Empty texts are dropped.
  auto add = [&](QObject* w, const QString& what, const QString& text) {
    if (!text.isEmpty()) texts << w->objectName() + " " + what + ": " + text;
  };
  // The search returns only descendants, so the window itself is appended; its title and tool tip
  // would otherwise be missed.
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets << &top;
  for (QWidget* w : widgets) {
    add(w, "tool tip", w->toolTip());
    // Dialogs owned by the window are found among its descendants too, and isWindow picks those
    // whose title is shown to the user.
    if (w->isWindow()) add(w, "title", w->windowTitle());
    if (auto* label = qobject_cast<QLabel*>(w)) add(w, "label", label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(w, "button", button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) add(w, "group", group->title());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) add(w, "memo", memo->toPlainText());
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < tabs->count(); ++i) add(w, "tab", tabs->tabText(i));
    if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) add(w, "item", combo->itemText(i));
    // Covers views on any model, whose headers come from the model and not from the widget. A tree
    // widget passes this test and the one below, so its headers may appear twice, which does no
    // harm to a search for Cyrillic.
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
      for (int c = 0; c < view->model()->columnCount(); ++c)
        add(w, "header", view->model()->headerData(c, Qt::Horizontal).toString());
    if (auto* tree = qobject_cast<QTreeWidget*>(w))
      for (int c = 0; c < tree->columnCount(); ++c) add(w, "header", tree->headerItem()->text(c));
  }
  return texts;
}

// English chosen, every page, dialog and tip of the window speaks English; only the chooser of
// the language names Russian in Russian (and says what it does in both). The captions still fit at the window's
// smallest.
TEST_F(Window, InEnglishEveryCaptionOfEveryPageIsEnglish) {
  // The language is kept in the second settings file and is read as the window is built, so it has
  // to be on disk before open().
  WriteBytes(home_.file("ops2.txt"), "RGroupLanguage.ItemIndex=1\r\n");
  auto form = open();
  auto* chooser = child<RadioGroup>(*form, "RGroupLanguage");
  ASSERT_EQ(chooser->itemIndex(), 1);
  QStringList russian;
  for (const QString& text : TextsOfTheWindow(*form)) {
    if (HasCyrillic(text)) russian << text;
  }
  QStringList expected;
  // The allowed Russian captions are taken from the chooser's own buttons instead of being spelled
  // out. The count of two keeps the exception from growing unnoticed when an item is added.
  for (QWidget* w : chooser->findChildren<QWidget*>())
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && HasCyrillic(b->text())) expected << b->text();
  EXPECT_EQ(expected.size(), 2) << expected.join(" | ").toStdString();  // "Русский", "Как в системе / System"
  for (const QString& text : russian) {
    // A Cyrillic text passes if it is the chooser's frame title, its tool tip or one of its
    // buttons. Buttons are matched by the end of the string because the part in front is the
    // button's object name, which may be empty.
    const bool chooserText = text.startsWith("RGroupLanguage group: ") ||
                             text.startsWith("RGroupLanguage tool tip: ") ||
                             std::any_of(expected.begin(), expected.end(),
                                         [&](const QString& item) { return text.endsWith("button: " + item); });
    EXPECT_TRUE(chooserText) << text.toStdString();
  }
  EXPECT_EQ(child<QPushButton>(*form, "ButtonStart")->text(), "Start!");
  EXPECT_EQ(child<QTabWidget>(*form, "PControlAll")->tabText(1), "Settings");

  // The English captions fit as the Russian ones do, and every tab shows at the default size.
  EXPECT_GE(form->width(), child<QTabWidget>(*form, "PControlAll")->tabBar()->sizeHint().width());
  // English captions have other lengths than the Russian ones, so the width check is repeated in
  // this language and not only in the test made for it.
  ExpectNoCaptionCutAtTheSmallest(*form);
}

// Changing the language: what the core says follows at once, the log says that the captions
// follow at the next start, and the next start has them.
TEST_F(Window, AChangeOfLanguageReachesTheLogAtOnceAndTheCaptionsAtTheNextStart) {
  {
    auto form = open();
    EXPECT_EQ(child<QPushButton>(*form, "ButtonStart")->text(), "Старт!");
    // Choosing the item acts at once on the language of the core, which is asked for below without
    // naming a window, while the button keeps the caption it was built with.
    child<RadioGroup>(*form, "RGroupLanguage")->setItemIndex(1);
    EXPECT_EQ(ambrel::CurrentLanguage(), ambrel::Language::English);
    EXPECT_TRUE(child<QPlainTextEdit>(*form, "MLog")->toPlainText().contains("change language at the next start"));
    EXPECT_EQ(child<QPushButton>(*form, "ButtonStart")->text(), "Старт!");
    // Saves the choice; without it the next window would read the old language and come up in
    // Russian.
    form->ButtonExitClick();
  }
  auto form = open();
  EXPECT_EQ(child<QPushButton>(*form, "ButtonStart")->text(), "Start!");
  // Does the same in the other direction. The log line is now in Russian, so the message is
  // already given in the newly chosen language.
  child<RadioGroup>(*form, "RGroupLanguage")->setItemIndex(0);
  EXPECT_EQ(ambrel::CurrentLanguage(), ambrel::Language::Russian);
  EXPECT_TRUE(child<QPlainTextEdit>(*form, "MLog")->toPlainText().contains("Подписи окна сменят язык"));
  form->ButtonExitClick();
  EXPECT_EQ(open()->findChild<QPushButton*>("ButtonStart")->text(), "Старт!");
}

TEST_F(Window, ExitButtonSavesAndAnUnwritableSettingsFileIsReportedNotFatal) {
  auto form = open();
  form->show();
  child<QLineEdit>(*form, "EditExt")->setText("*.djvu");
  child<QPushButton>(*form, "ButtonExit")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(ambrel::LoadTextRetry(home_.file("ops.txt")).find("EditExt.Text=*.djvu\r\n"), std::string::npos);

  // The home folder "gone/" was never created, so the settings file has no folder to be written
  // into. The window is built here and not by open() because its home differs, which is also why
  // the hook is set again.
  auto broken = std::make_unique<MainWindow>(home_.file("gone/"));
  broken->hooks().showError = [this](const QString& m) { errors_ << m; };
  broken->close();
  // One failed save gives one message, and it names the file concerned.
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains("ops.txt"));
}

TEST_F(Window, TheListIsBuiltShownAndBrowsedFromTheIsbnMemo) {
  ambrel::test::TempDir books;
  for (const char* name : {"a.pdf", "b.pdf", "c.djvu"}) WriteBytes(books.file(name), "%PDF");
  // What is known about a book lies in files next to it, named by the full file name plus an
  // extension: a.pdf has a.pdf.ISBN. These do not match the default masks, so the list below
  // counts three books and not six files.
  WriteBytes(books.file("a.pdf.ISBN"), "5-02-013850-9\r\n");
  WriteBytes(books.file("b.pdf.ISBN"), "978-5-17-000000-0\r\n");
  WriteBytes(books.file("b.pdf.tth"), "TTH1\r\n");
  auto form = openListing(books.path());
  auto* list = child<QListWidget>(*form, "LBFiles");
  ASSERT_EQ(list->count(), 3);
  // Entries are the path below the book folder with a leading slash, not the full path.
  EXPECT_EQ(list->item(0)->text(), "/a.pdf");

  // The tests move the selection and then call the click handler themselves; it is the handler
  // that loads the files of the selected book into the memos.
  list->setCurrentRow(0);
  form->LBFilesClick();
  auto* isbn = child<QPlainTextEdit>(*form, "MViewISBN");
  EXPECT_EQ(isbn->toPlainText(), "5-02-013850-9");
  // Ctrl+Down pressed in the ISBN memo moves the list and reloads the memos, so the numbers can be
  // gone through without leaving the field.
  QTest::keyClick(isbn, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(isbn->toPlainText(), "978-5-17-000000-0");
  EXPECT_EQ(child<QPlainTextEdit>(*form, "MHash")->toPlainText(), "TTH:TTH1");
  QTest::keyClick(isbn, Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(isbn, Qt::Key_Down, Qt::ControlModifier);  // already the last: nothing
  EXPECT_EQ(list->currentRow(), 2);
  // The selected book is now c.djvu, which has no ISBN file. Saving from the memo changes an
  // existing file only, so none may appear.
  QTest::keyClick(isbn, Qt::Key_F2);
  EXPECT_FALSE(ambrel::FileExists(books.file("c.djvu.ISBN"))) << "F2 never creates an ISBN satellite";

  QTest::keyClick(isbn, Qt::Key_Up, Qt::ControlModifier);
  isbn->setPlainText("978-5-17-000000-1");
  QTest::keyClick(isbn, Qt::Key_F2);
  // The text is saved with the line end added, and it goes to b.pdf, the book that Ctrl+Up
  // returned to.
  EXPECT_EQ(ReadBytes(books.file("b.pdf.ISBN")), "978-5-17-000000-1\r\n");
}

TEST_F(Window, ARunThatFailsIsReportedAndStartIsEnabledAgain) {
  ambrel::test::TempDir books;
  WriteBytes(books.file("book.pdf"), "%PDF-1.4");
  auto form = open();
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
  // The folder for the tools does not exist, so the run fails on its first need of a program,
  // before it has touched a book. A failure of this kind must not be recorded against the book.
  child<QLineEdit>(*form, "EPathPdfToText")->setText(QString::fromStdString(books.file("no-tools-here")));
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  ASSERT_EQ(child<QListWidget>(*form, "LBFiles")->count(), 1);
  child<QPushButton>(*form, "ButtonStart")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(child<QPushButton>(*form, "ButtonStart")->isEnabled());
  // The run ends with one message that names both the program looked for and the folder it was
  // looked for in, so the user can tell which setting to correct.
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains("pdfinfo") && errors_[0].contains("no-tools-here")) << errors_[0].toStdString();
  EXPECT_FALSE(ambrel::FileExists(books.file("book.pdf.Error"))) << "the run ended before the first book";
  EXPECT_FALSE(ambrel::FileExists(books.file("book.pdf.info")));
}

TEST_F(Window, ABatchShowsItsProgressAndEndsWithItsSummary) {
  ambrel::test::TempDir books;
  for (int b = 1; b <= 3; ++b)
    ambrel::samples::MakeTextPdf(books.file("b" + std::to_string(b) + ".pdf"), 1,
                                 [](int) { return std::string("text"); });
  auto form = open();
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
  child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  child<QSpinBox>(*form, "SpinEditBooksAtOnce")->setValue(2);
  auto* bar = child<QProgressBar>(*form, "ProgressBar");
  QList<int> values;
  // "shown" turns true once the bar has been seen, while "sourcesLocked" stays true only if the
  // buttons were disabled at each change. The latter would also hold with no change at all, which
  // the check that the values are not empty rules out.
  bool shown = false, sourcesLocked = true;
  const char* const sourceButtons[] = {"ButtonLoadInMemISBN", "ButtonTestMySQL", "ButtonReFindRGB"};
  // A change of the bar is used as the moment to look at the window while the run is still going.
  // After waitForRun returns it would be too late, since the bar is hidden and the buttons are
  // enabled again.
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
    values << v;
    shown = shown || bar->isVisibleTo(form.get());
    for (const char* button : sourceButtons)
      sourcesLocked = sourcesLocked && !child<QPushButton>(*form, button)->isEnabled();
  });
  child<QPushButton>(*form, "ButtonStart")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(shown) << "the bar is in the status bar while the run goes";
  EXPECT_TRUE(sourcesLocked) << "nothing reloads or reconnects the title sources under the books in work";
  for (const char* button : sourceButtons) EXPECT_TRUE(child<QPushButton>(*form, button)->isEnabled()) << button;
  ASSERT_FALSE(values.isEmpty());
  // The bar has a scale of its own that ends at 1000 and does not count books: three books end on
  // 1000 as well.
  EXPECT_EQ(values.last(), 1000) << "it reaches the end";
  EXPECT_FALSE(bar->isVisibleTo(form.get())) << "and is gone when the run ends";
  const QString log = child<QPlainTextEdit>(*form, "MLog")->toPlainText();
  EXPECT_TRUE(log.contains("Итог: книг в списке 3, обработано 3,")) << log.toStdString();
  EXPECT_TRUE(form->statusText().startsWith("Итог: книг в списке 3"));
}

// The review walks the books needing a look in order; its keys accept, reject, choose, turn the
// page, skip, go back and take a typed ISBN, each writing what the command line writes, and the
// table follows; a book that cannot be drawn says why and the review goes on; and the window
// keeps turning while 300-dpi scans are drawn.
TEST_F(Window, TheReviewWalksTheBooksNeedingALookAndItsKeysDecide) {
  ambrel::test::TempDir books;
  // Makes a book that looks already worked on: the PDF, its .info with the page count and its .txt
  // with a form feed after each page. The page breaks in the text are what allow a word to be
  // traced to its page. The generator counts pages from 1, hence k - 1.
  const auto pdf = [&](const std::string& name, const std::vector<std::string>& pages) {
    ambrel::samples::MakeTextPdf(books.file(name), static_cast<int>(pages.size()),
                                 [&](int k) { return pages[static_cast<std::size_t>(k - 1)]; });
    WriteBytes(books.file(name) + ".info", "Pages:          " + std::to_string(pages.size()) + "\r\n");
    std::string text;
    for (const std::string& p : pages) text += p + "\f";
    WriteBytes(books.file(name) + ".txt", text);
  };
  // A title found by text is two things together: the .NameBook file and a Matched line in the
  // outcome file of the home folder. The path is built as folder, slash, name, which must equal
  // the path the list gives the book, because outcomes are looked up by it.
  const auto matched = [&](const std::string& name) {
    WriteBytes(books.file(name) + ".NameBook", "Landau L. D. Mechanics 1973.\r\n");
    ASSERT_TRUE(ambrel::OutcomeFile(home_.file("Outcomes.tsv"))
                    .Append({books.path() + "/" + name, ambrel::BookState::Matched, "заглавие"}));
  };
  pdf("a matched.pdf", {"Course of Physics", "Landau Mechanics", "end"});
  matched("a matched.pdf");
  pdf("b matched.pdf", {"Course of Physics", "Landau Mechanics", "end"});
  matched("b matched.pdf");
  // This book has no title file, only a line in Candidates.tsv. The better score is written first,
  // so key 2 in the review stands for volume 2.
  pdf("c candidates.pdf", {"War and Peace", "two", "three"});
  ambrel::TitleChoice one, two;
  one.score = 0.7;
  one.titleText = "Толстой Л. Н. Война и мир. Том 1 1978г.";
  two.score = 0.6;
  two.titleText = "Толстой Л. Н. Война и мир. Том 2 1978г.";
  ASSERT_TRUE(
      ambrel::CandidatesFile(home_.file("Candidates.tsv")).Append({books.path() + "/c candidates.pdf", {one, two}}));
  // Two pages scanned at 300 dpi (A4), with an ISBN but no title.
  ambrel::samples::GreyImage page{2480, 3508, std::string(2480u * 3508u, '\xF0')};
  // 2480 by 3508 pixels on a page of 595 by 842 points is 300 dpi: 595 / 72 is about 8.26 inches,
  // times 300 about 2479. Each page is about 8.7 million grey bytes, enough for slow drawing to be
  // noticed.
  ambrel::samples::MakeImagePdf(books.file("e scan.pdf"), {page, page}, 595, 842);
  WriteBytes(books.file("e scan.pdf.info"), "Pages:          2\r\n");
  WriteBytes(books.file("e scan.pdf.ISBN"), "978-5-17-000000-1\r\n");
  WriteBytes(books.file("d broken.pdf"), "%PDF-1.4 nothing else");
  WriteBytes(books.file("d broken.pdf.info"), "Pages:          1\r\n");

  auto form = open();
  child<QSpinBox>(*form, "SpinEditStrBegin")->setValue(1);
  child<QSpinBox>(*form, "SpinEditStrEnd")->setValue(1);
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  form->show();
  // The review collects its books from the listed rows and their stored outcomes, so the list has
  // to be finished before it opens.
  form->openReview();
  ReviewPage& review = *form->reviewPage();
  std::vector<std::string> order;
  // The folder text ends with a slash and a list entry begins with one, so a book's path has two
  // slashes in a row. Skipping one character more than the folder's length leaves the bare file
  // name.
  for (const ambrel::ReviewBook& b : review.books()) order.push_back(b.book.substr(books.path().size() + 1));
  // The order goes by kind and not by name alone: matched titles, then candidates, then an ISBN
  // without a title, then the failure. That is why "e scan" stands before "d broken". The
  // positions checked below count along this order.
  EXPECT_EQ(order, (std::vector<std::string>{"a matched.pdf", "b matched.pdf", "c candidates.pdf", "e scan.pdf",
                                             "d broken.pdf"}));
  // Turns the event loop until the page picture is there or the time is up, and says which of the
  // two it was. Sleeping instead would not do, because the finished picture reaches the window
  // through the same loop.
  const auto waitForPicture = [&](int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!review.pictureShown() && waited.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return review.pictureShown();
  };
  EXPECT_TRUE(waitForPicture(10000)) << "the first book's page is drawn";
  // Page 1 says "Course of Physics" and page 2 "Landau Mechanics", so the words of the title
  // Mechanics pick page 2 over the first one.
  EXPECT_EQ(review.pageShown(), 2) << "the page with the title's words";

  // Return accepts the title: the outcome becomes Title with a reason that says it was done by
  // hand, and the review moves on to position 1.
  QTest::keyClick(&review, Qt::Key_Return);
  // Reads the outcomes from disk for each question, so what is checked is the stored decision and
  // not the state of the page.
  const auto stateOf = [&](const std::string& name) {
    return ambrel::BookStateNow(books.path() + "/" + name, ambrel::LatestOutcomes(form->engine()));
  };
  EXPECT_EQ(stateOf("a matched.pdf").state, ambrel::BookState::Title);
  EXPECT_EQ(stateOf("a matched.pdf").reason, "принято вручную");
  EXPECT_EQ(review.position(), 1u);
  // Delete rejects the title. The .NameBook file goes, and the reason is stored so that the
  // decision can be told from a plain lack of a title.
  QTest::keyClick(&review, Qt::Key_Delete);
  EXPECT_FALSE(ambrel::FileExists(books.file("b matched.pdf.NameBook")));
  EXPECT_EQ(stateOf("b matched.pdf").reason, "отвергнуто вручную");
  QTest::keyClick(&review, Qt::Key_2);
  EXPECT_EQ(ambrel::LoadTextRetry(books.file("c candidates.pdf.NameBook")),
            "Толстой Л. Н. Война и мир. Том 2 1978г.\r\n");
  // Accept, reject and choose moved on by one book each, from 0 to 3, which is the scan.
  ASSERT_EQ(review.position(), 3u);

  // The scan: the window keeps turning while its pages are drawn, and its pages turn.
  int longest = 0;
  // Measures the longest gap between two turns of the event loop. The timer is due each 5 ms, and
  // restart() returns the time since the last tick, so a page drawn on the window's own thread for
  // 400 ms would show up as one gap of about 400.
  QElapsedTimer beat;
  beat.start();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { longest = std::max<int>(longest, static_cast<int>(beat.restart())); });
  ticker.start(5);
  EXPECT_TRUE(waitForPicture(20000)) << child<QLabel>(*form, "LabelReviewPicture")->text().toStdString();
  QTest::keyClick(&review, Qt::Key_PageDown);
  EXPECT_EQ(review.pageShown(), 2);
  EXPECT_TRUE(waitForPicture(20000));
  ticker.stop();
  // The limit leaves room for a busy machine above the 5 ms of the timer, yet lies below what a
  // user would feel as a frozen window.
  EXPECT_LT(longest, 100) << "no turn of the event loop waits for a picture";
  QTest::keyClick(&review, Qt::Key_PageUp);
  EXPECT_EQ(review.pageShown(), 1);

  // Space leaves the book undecided and goes on to the next, here the broken one at position 4.
  QTest::keyClick(&review, Qt::Key_Space);
  ASSERT_EQ(review.position(), 4u);
  QElapsedTimer waited;
  waited.start();
  // For the broken book the picture is not going to come, so the wait is for the message in the
  // picture's place; waitForPicture would use up its whole time.
  auto* picture = child<QLabel>(*form, "LabelReviewPicture");
  while (!picture->text().contains("не нарисована") && waited.elapsed() < 10000) QApplication::processEvents();
  EXPECT_TRUE(picture->text().contains("не нарисована: ")) << picture->text().toStdString();
  QTest::keyClick(&review, Qt::Key_Backspace);
  EXPECT_EQ(review.position(), 3u) << "back to the scan";

  // An ISBN typed in its field is the field's (its digits choose no candidate), and Enter adds it.
  auto* isbn = child<QLineEdit>(*form, "EditReviewIsbn");
  isbn->setFocus();
  // The keys go to the field, and among them are digits that would choose a candidate if the page
  // took them. The number is added below the one the file already had.
  QTest::keyClicks(isbn, "5-02-033164-9");
  QTest::keyClick(isbn, Qt::Key_Return);
  EXPECT_EQ(ambrel::LoadTextRetry(books.file("e scan.pdf.ISBN")), "978-5-17-000000-1\r\n5-02-033164-9\r\n");
  EXPECT_TRUE(review.said().contains("название не найдено")) << review.said().toStdString();

  // The table follows each decision.
  ResultsModel& model = form->resultsPage()->model();
  QApplication::processEvents();
  // The rows of the table are in list order and not in review order, so the two books are found by
  // their names.
  for (int r = 0; r < model.rowCount(); ++r) {
    if (model.bookPath(r).ends_with("a matched.pdf")) {
      EXPECT_EQ(model.stateOf(r), ambrel::BookState::Title);
    }
    if (model.bookPath(r).ends_with("b matched.pdf")) {
      EXPECT_EQ(model.stateOf(r), ambrel::BookState::NoIsbn);
    }
  }
}

// What a run reads is what it started with: another book folder typed during a batch changes
// nothing of it (the field waits, greyed, with the other settings), while Pause stays live: the
// serial run answers it within 100 ms, the lanes hold the next book they would hand out.
TEST_F(Window, TypingDuringABatchChangesNothingOfItAndPauseAnswersAtOnce) {
  constexpr int kBooks = 12;
  // One book at a time and several at once hand out books in different ways, so both are put
  // through the same steps.
  for (const int atOnce : {1, 2}) {
    // A fresh home for each pass: the outcomes counted at the end then come from this pass alone.
    ambrel::test::TempDir books, home;
    for (int i = 0; i < kBooks; ++i)
      ambrel::samples::MakeTextPdf(books.file("b" + std::to_string(i) + ".pdf"), 2,
                                   [](int) { return std::string("text"); });
    auto form = std::make_unique<MainWindow>(home.path());
    child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
    child<QSpinBox>(*form, "SpinEditBooksAtOnce")->setValue(atOnce);
    auto* folder = child<QLineEdit>(*form, "EditDir");
    folder->setText(QString::fromStdString(books.path()));
    form->GroupBoxLBFilesClick();
    ASSERT_TRUE(form->waitForRun());
    form->show();
    auto* pause = child<QCheckBox>(*form, "CBoxWaitIfPause");
    auto* log = child<QPlainTextEdit>(*form, "MLog");
    // The stopwatch is invalid until the pause is lifted, and "answered" stays at -1 until then
    // too. Together they make the handler take the first resumed message after the release and
    // ignore later changes of the log.
    QElapsedTimer sinceResumed;
    qint64 answered = -1;
    QObject::connect(log, &QPlainTextEdit::textChanged, [&] {
      if (answered < 0 && sinceResumed.isValid() && log->toPlainText().contains("Продолжаю"))
        answered = sinceResumed.elapsed();
    });
    int finished = 0;
    // The window's own handler is kept and called first, because the table and the progress depend
    // on it; replacing it outright would change what is being tested.
    const auto shown = form->hooks().onBookFinished;
    form->hooks().onBookFinished = [&](const ambrel::BookOutcome& outcome) {
      shown(outcome);
      // Acts on the first finished book only, while the others are still to come. Later calls just
      // pass the outcome on.
      if (++finished != 1) return;
      QTest::keyClicks(folder, "/elsewhere");  // a user typing: the field takes nothing now
      EXPECT_FALSE(folder->isEnabled());
      EXPECT_TRUE(pause->isEnabled()) << "the pause acts on the run in progress";
      pause->setChecked(true);
      // The release is left to a timer because this callback must return before the run can reach
      // the pause. The run cannot finish its books while the pause is ticked, so the timer fires
      // before the variables it refers to are gone.
      QTimer::singleShot(300, [&] {
        sinceResumed.start();
        pause->setChecked(false);
      });
    };
    form->ButtonStartClick();
    ASSERT_TRUE(form->waitForRun());
    EXPECT_EQ(folder->text().toStdString(), books.path()) << atOnce;
    EXPECT_TRUE(folder->isEnabled()) << "open again after the run";
    EXPECT_TRUE(log->toPlainText().contains("Приостановлен")) << atOnce;
    EXPECT_TRUE(log->toPlainText().contains("Продолжаю")) << atOnce;
    // The 100 ms are asked of the serial run only. With two books at once the resumed message is
    // required above, but not within a time.
    if (atOnce == 1) {
      EXPECT_GE(answered, 0);
      EXPECT_LT(answered, 100) << "the pause was answered in " << answered << " ms";
    }
    const auto outcomes = ambrel::OutcomeFile(home.file("Outcomes.tsv")).Latest();
    for (int i = 0; i < kBooks; ++i)
      EXPECT_EQ(outcomes.count(books.path() + "/b" + std::to_string(i) + ".pdf"), 1u) << atOnce << ": " << i;
    // The count together with the twelve paths shows that the outcomes are exactly this folder's
    // books, in spite of the keys typed into the folder field.
    EXPECT_EQ(outcomes.size(), static_cast<std::size_t>(kBooks)) << "no book of another folder";
  }
}

// A run goes on its own thread: while it works the window's event loop turns, Stop ends it after
// the book in hand (serial or side by side), and a Stop while it waits at the pause ends it there,
// the pause left as the user set it.
TEST_F(Window, StopAndPauseReachARunOnItsThreadWhileTheWindowTurns) {
  constexpr int kBooks = 24;
  ambrel::test::TempDir books;
  // The names run from b100 to b123, so they all have three digits and name order is number order.
  // The books serve all four passes, while the outcomes go to a home made for each pass.
  for (int i = 0; i < kBooks; ++i)
    ambrel::samples::MakeTextPdf(books.file("b" + std::to_string(100 + i) + ".pdf"), 1,
                                 [](int) { return std::string("text"); });
  for (const int atOnce : {1, 2}) {
    for (const bool paused : {false, true}) {
      ambrel::test::TempDir home;
      auto form = std::make_unique<MainWindow>(home.path());
      child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
      child<QSpinBox>(*form, "SpinEditBooksAtOnce")->setValue(atOnce);
      child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
      form->GroupBoxLBFilesClick();
      ASSERT_TRUE(form->waitForRun());
      auto* pause = child<QCheckBox>(*form, "CBoxWaitIfPause");
      int ticks = 0;
      QTimer ticker;
      // Only the ticks that fall within the run are counted, so turns of the loop before or after
      // it cannot make the check pass.
      QObject::connect(&ticker, &QTimer::timeout, [&] { ticks += form->runInProgress(); });
      ticker.start(5);
      int finished = 0;
      const auto shown = form->hooks().onBookFinished;
      form->hooks().onBookFinished = [&](const ambrel::BookOutcome& outcome) {
        shown(outcome);
        // The stop comes after the second book of 24, which leaves plenty of work that must not be
        // done.
        if (++finished != 2) return;
        if (paused) pause->setChecked(true);
        // With the pause set, the 200 ms let the run get to it and say so in the log before Stop
        // is pressed. Without it, the stop is pressed on the next turn of the loop and not from
        // inside the callback.
        QTimer::singleShot(paused ? 200 : 0, [&] { child<QPushButton>(*form, "ButtonStop")->click(); });
      };
      const std::string what = std::to_string(atOnce) + (paused ? " at once, paused" : " at once");
      form->ButtonStartClick();
      // The handler has to return with the run still going; if it did the work itself, the window
      // could not react to Stop at all.
      EXPECT_TRUE(form->runInProgress()) << "the click returns while the run goes";
      ASSERT_TRUE(form->waitForRun(60000)) << what;
      EXPECT_GT(ticks, 0) << what << ": the window's event loop turned while the run went";
      const QString log = child<QPlainTextEdit>(*form, "MLog")->toPlainText();
      EXPECT_TRUE(log.contains("Итог (обработка остановлена)")) << what << log.toStdString();
      EXPECT_TRUE(form->statusText().startsWith("Итог (обработка остановлена)") ||
                  form->statusText().startsWith("Остановлено"))
          << what << ": " << form->statusText().toStdString();
      EXPECT_LT(ambrel::OutcomeFile(home.file("Outcomes.tsv")).Latest().size(), static_cast<std::size_t>(kBooks))
          << what;
      // Works in both directions: the pause must be in the log when it was set and must not be
      // there when it was not. Likewise, Stop ends the wait without unticking the user's box.
      EXPECT_EQ(log.contains("Приостановлен"), paused) << what;
      EXPECT_EQ(pause->isChecked(), paused) << what << ": the pause is the user's";
      EXPECT_TRUE(child<QPushButton>(*form, "ButtonStart")->isEnabled()) << what;
      pause->setChecked(false);
    }
  }
}

// A run's question is asked on the window's thread and its answer goes back to the run; closing
// the window during a run stops it, waits for it and saves the settings.
TEST_F(Window, ARunAsksOnTheWindowsThreadAndClosingTheWindowStopsTheRun) {
  ambrel::test::TempDir books;
  for (const char* name : {"a.pdf", "b.pdf"}) {
    ambrel::samples::MakeTextPdf(books.file(name), 1, [](int) { return std::string("text"); });
    WriteBytes(books.file(std::string(name) + ".NameBook"), "A title\r\n");
  }
  auto form = openListing(books.path());
  // "No" comes first because "yes" deletes the files that the other case needs to find still
  // there.
  for (const bool yes : {false, true}) {
    QStringList asked;
    bool onWindowsThread = false;
    form->hooks().answerYesNo = [&](const QString& question) {
      asked << question;
      // The answer hook touches what belongs to the window, so it has to run on the application's
      // thread although the question arises in the run.
      onWindowsThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      return yes;
    };
    child<QPushButton>(*form, "ButtonDelNameBook")->click();
    ASSERT_TRUE(form->waitForRun());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(onWindowsThread);
    EXPECT_EQ(ambrel::FileExists(books.file("a.pdf.NameBook")), !yes);
    EXPECT_EQ(ambrel::FileExists(books.file("b.pdf.NameBook")), !yes);
  }

  for (int i = 0; i < 40; ++i)
    ambrel::samples::MakeTextPdf(books.file("c" + std::to_string(i) + ".pdf"), 1,
                                 [](int) { return std::string("text"); });
  child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
  // The address serves as a marker: it is typed after the window was opened, so finding it in
  // ops.txt proves that the close during the run saved the settings.
  child<QLineEdit>(*form, "EditScript")->setText("http://127.0.0.1:1/closing");
  // Closes the window from within the run's own report. The loop below then turns events by hand
  // until the run has ended, for at most a minute.
  form->hooks().onBookFinished = [&](const ambrel::BookOutcome&) { form->close(); };
  form->ButtonStartClick();
  QElapsedTimer waited;
  waited.start();
  while (form->runInProgress() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(form->runInProgress());
  EXPECT_NE(ops().find("EditScript.Text=http://127.0.0.1:1/closing"), std::string::npos)
      << "the settings are saved at the close";
  // 42 is the two books made first plus the forty added; an outcome for each would mean that the
  // run had gone to its end.
  EXPECT_LT(ambrel::OutcomeFile(home_.file("Outcomes.tsv")).Latest().size(), 42u) << "the run stopped";
  EXPECT_TRUE(ambrel::test::ChildProcesses().empty()) << "no tool outlives the run";

  // Closed while a question of the run is shown: the run is answered no as the window goes.
  WriteBytes(books.file("a.pdf.NameBook"), "A title\r\n");
  auto again = open();
  child<QLineEdit>(*again, "EditDir")->setText(QString::fromStdString(books.path()));
  again->GroupBoxLBFilesClick();
  ASSERT_TRUE(again->waitForRun());
  // The window closes while its question is still open. The run gets "no" from the close, so the
  // "yes" returned afterwards must not delete anything, and the title file checked below is still
  // there.
  again->hooks().answerYesNo = [&](const QString&) {
    again->close();
    return true;  // too late: the run was answered no as the window went
  };
  child<QPushButton>(*again, "ButtonDelNameBook")->click();
  ASSERT_TRUE(again->waitForRun());
  EXPECT_TRUE(ambrel::FileExists(books.file("a.pdf.NameBook")));
}

// A list made for one folder is never shown, nor walked, under another one typed since: the table
// says so until the list is made again, and Start makes it for the folder typed.
TEST_F(Window, AnotherBookFolderHidesTheOldListAndStartListsTheNewOne) {
  ambrel::test::TempDir first, second;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) WriteBytes(first.file(name), "%PDF-1.4 nothing else");
  ambrel::samples::MakeTextPdf(second.file("other.pdf"), 1, [](int) { return std::string("no number"); });
  auto form = open();
  child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
  auto* folder = child<QLineEdit>(*form, "EditDir");
  folder->setText(QString::fromStdString(first.path()));
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  ResultsModel& model = form->resultsPage()->model();
  ASSERT_EQ(model.rowCount(), 3);

  folder->setText(QString::fromStdString(second.path()));
  // The typed folder alone decides this, with no click and no new listing. The old list is kept,
  // not thrown away: typing its folder again brings its three rows back.
  EXPECT_EQ(model.rowCount(), 0) << "the old books are not shown under the new folder";
  const QString said = child<QLabel>(*form, "LabelResultsCounts")->text();
  EXPECT_TRUE(said.contains(QString::fromStdString(first.path())) && said.contains("щёлкните")) << said.toStdString();
  folder->setText(QString::fromStdString(first.path()));
  EXPECT_EQ(model.rowCount(), 3) << "the list's own folder again";

  folder->setText(QString::fromStdString(second.path()));
  // Start finds the list belongs to another folder and makes a new one first, so the run covers
  // the single book of the second folder and the log says why.
  form->ButtonStartClick();
  ASSERT_TRUE(form->waitForRun());
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.bookPath(0), second.path() + "/other.pdf");
  const QString log = child<QPlainTextEdit>(*form, "MLog")->toPlainText();
  EXPECT_TRUE(log.contains("список составлен заново")) << log.toStdString();
  EXPECT_FALSE(log.contains("a.pdf")) << "no book of the old list is walked: " << log.toStdString();
}

TEST_F(Window, TheResultsTableFollowsTheBatchItsBarCountsTheSummaryAndAnIsbnGoesInByHand) {
  ambrel::test::TempDir books;
  // The fields of a base line are the number without hyphens, title, author, year, pages and the
  // number as printed. The first is the key: 5-02-033164-9 is looked up as 5020331649.
  WriteBytes(home_.file("base.txt"),
             "5020331649;War and Peace;Tolstoy;2001;1200;5-02-033164-9\r\n"
             "9785170000001;Problems;Ivanov;2010;300;978-5-17-000000-1\r\n");
  // One book for each result: a number that is in the base, a number that is not, no number, and a
  // file that cannot be read. Their names begin with 1 to 4, so the rows keep this order however
  // the books finish.
  ambrel::samples::MakeTextPdf(books.file("1 title.pdf"), 2, [](int) { return std::string("ISBN 5-02-033164-9"); });
  ambrel::samples::MakeTextPdf(books.file("2 isbn.pdf"), 2, [](int) { return std::string("ISBN 978-0-00-000000-2"); });
  ambrel::samples::MakeTextPdf(books.file("3 plain.pdf"), 2, [](int) { return std::string("no number"); });
  WriteBytes(books.file("4 broken.pdf"), "%PDF-1.4 nothing else");
  auto form = open();
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
  child<QLineEdit>(*form, "EditNBazaISBN")->setText(QString::fromStdString(home_.file("base.txt")));
  child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
  child<QSpinBox>(*form, "SpinEditBooksAtOnce")->setValue(2);
  // The base has to be in memory before the batch starts, or the first book would end as an ISBN
  // without a title.
  form->ButtonLoadInMemISBNClick();
  ASSERT_TRUE(form->waitForRun());
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  ResultsPage& page = *form->resultsPage();
  ResultsModel& model = page.model();
  ASSERT_EQ(model.rowCount(), 4);
  QApplication::processEvents();  // the states follow the rows, a slice at a time
  EXPECT_FALSE(model.statesPending());
  for (int r = 0; r < 4; ++r) EXPECT_EQ(model.stateOf(r), ambrel::BookState::New);
  // Segments are read by index throughout this test, and the summary checks below show which is
  // which: 0 titles, 1 matched by text, 2 ISBN without a title, 3 no ISBN, 4 failures, 5 not yet
  // worked on.
  EXPECT_EQ(page.bar().segments()[5].count, 4);

  // Rows change while the batch goes, one book at a time, not all at its end.
  std::vector<int> doneWhenChanged;
  // At each change of the table the rows that are no longer New are counted, and only while Start
  // is disabled, that is, during the run.
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] {
    int done = 0;
    for (int r = 0; r < 4; ++r) done += model.stateOf(r) != ambrel::BookState::New;
    if (!child<QPushButton>(*form, "ButtonStart")->isEnabled()) doneWhenChanged.push_back(done);
  });
  form->ButtonStartClick();
  ASSERT_TRUE(form->waitForRun());
  // Exactly one change for each finished book, although two are worked on at once. If the rows
  // were refreshed together at the end, the list would be {4} or empty.
  EXPECT_EQ(doneWhenChanged, (std::vector<int>{1, 2, 3, 4}));

  const ambrel::BookState expected[] = {ambrel::BookState::Title, ambrel::BookState::Isbn, ambrel::BookState::NoIsbn,
                                        ambrel::BookState::Failed};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(model.stateOf(r), expected[r]) << r;
  EXPECT_TRUE(
      model.data(model.index(3, ResultsModel::Reason), Qt::DisplayRole).toString().contains("Couldn't find trailer"));
  EXPECT_EQ(model.data(model.index(0, ResultsModel::Pages), Qt::DisplayRole).toInt(), 2);
  // The record is put together as author, title, year, pages and ISBN, each with its own mark:
  // "2001г." and "1200с.".
  EXPECT_EQ(model.titleOf(0).toStdString(), "Tolstoy War and Peace 2001г. 1200с. ISBN 5-02-033164-9");
  // A row's picture of its first page comes once it is drawn; a book that cannot be drawn has none.
  const auto pictureOf = [&](int row) {
    return model.data(model.index(row, ResultsModel::Picture), Qt::DecorationRole);
  };
  QElapsedTimer drawing;
  drawing.start();
  while (!pictureOf(0).isValid() && drawing.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(pictureOf(0).canConvert<QImage>());
  EXPECT_LE(pictureOf(0).value<QImage>().height(), ResultsModel::kPictureHeight);
  for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(pictureOf(3).isValid()) << "the broken book";
  page.showPictures(false);
  EXPECT_TRUE(page.table().isColumnHidden(ResultsModel::Picture));
  page.showPictures(true);

  // The bar counts what the summary counts.
  const QString summary = form->statusText();
  const auto& segments = page.bar().segments();
  ASSERT_EQ(segments.size(), 6u);
  // The bar and the summary sentence are made for the same run, so the expected words are built
  // from the bar's numbers; the two cannot drift apart without failing here.
  EXPECT_TRUE(summary.contains(QString("названия найдены %1,").arg(segments[0].count))) << summary.toStdString();
  EXPECT_EQ(segments[1].count, 0) << "none matched by text: the option is off";
  EXPECT_TRUE(summary.contains(QString("ISBN без названия %1,").arg(segments[2].count))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QString("ошибок %1 ").arg(segments[4].count))) << summary.toStdString();
  EXPECT_EQ(segments[3].count, 1);
  EXPECT_EQ(segments[5].count, 0);
  EXPECT_EQ(child<QLabel>(*form, "LabelResultsCounts")->text(),
            "Название найдено 1  ·  ISBN без названия 1  ·  Нет ISBN 1  ·  Ошибка 1  ·  Не обработаны 0");

  // Filtered by state; the failure outlives a fresh list (it is in the outcome file).
  form->GroupBoxLBFilesClick();
  // The list is made anew, so the failure can only come from what was stored, not from rows left
  // over from the batch.
  ASSERT_TRUE(form->waitForRun());
  child<QComboBox>(*form, "CBoxResultsState")->setCurrentText("Ошибка");
  ASSERT_EQ(page.filter().rowCount(), 1);
  // bookAt counts the rows that are shown: with the filter on, row 0 is the fourth book of the
  // model.
  EXPECT_EQ(page.bookAt(0), books.path() + "/4 broken.pdf");
  child<QComboBox>(*form, "CBoxResultsState")->setCurrentIndex(0);
  EXPECT_EQ(page.filter().rowCount(), 4);

  // An ISBN typed by hand: its own line in ".ISBN", the title from the loaded base at once.
  form->askIsbn = [](const QString&) { return QString(" 978-5-17-000000-1 "); };
  // The typed number has blanks around it and is stored without them. Since the base is loaded,
  // the title is looked up in the same step, and row 2 goes from no ISBN straight to Title.
  form->ResultsEnterIsbn(2);
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(ReadBytes(books.file("3 plain.pdf.ISBN")), "978-5-17-000000-1\r\n");
  EXPECT_EQ(ambrel::LoadTextRetry(books.file("3 plain.pdf.NameBook")),
            "Ivanov Problems 2010г. 300с. ISBN 978-5-17-000000-1\r\n");
  EXPECT_EQ(model.stateOf(2), ambrel::BookState::Title);
  EXPECT_EQ(page.bar().segments()[0].count, 2);
  form->ResultsEnterIsbn(1);  // a second ISBN goes below the first
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(ReadBytes(books.file("2 isbn.pdf.ISBN")), "978-0-00-000000-2\r\n978-5-17-000000-1\r\n");
  EXPECT_EQ(model.stateOf(1), ambrel::BookState::Title);
  // Not a valid number: no file may be made for the book, and the refusal goes to the error hook.
  form->askIsbn = [](const QString&) { return QString("12345"); };
  form->ResultsEnterIsbn(3);
  ASSERT_TRUE(form->waitForRun());
  EXPECT_FALSE(ambrel::FileExists(books.file("4 broken.pdf.ISBN")));
  ASSERT_FALSE(errors_.isEmpty());
  EXPECT_TRUE(errors_.last().contains("не ISBN")) << errors_.last().toStdString();

  QList<QUrl> opened;
  // Stands in for the desktop's opener; the result says whether a program was found, which the
  // last step uses.
  form->openUrl = [&](const QUrl& url) {
    opened << url;
    return true;
  };
  form->ResultsOpenBook(0);
  form->ResultsOpenFolder(0);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), books.path() + "/1 title.pdf");
  EXPECT_EQ(opened[1].toLocalFile().toStdString() + "/", books.path() + "/");
  // No program to open it with: the status bar says so.
  form->openUrl = [](const QUrl&) { return false; };
  form->ResultsOpenBook(0);
  EXPECT_TRUE(form->statusBar()->currentMessage().startsWith("Нечем открыть " + QString::fromStdString(books.path())))
      << form->statusBar()->currentMessage().toStdString();
}

// Books without an ISBN in the window: the option on the settings page, the batch titles the sure
// one ("найдено по тексту" in the table and its bar), the unsure one's candidates are chosen from
// the table's menu; the button beside re-finding matches books already worked on.
TEST_F(Window, BooksWithoutAnIsbnAreMatchedAndAChoiceIsMadeFromTheTable) {
  ambrel::test::TempDir books;
  // These records have no number, which the empty first and last fields show, so they can only be
  // found by their words. The file is in cp1251, hence the conversion of the literal.
  WriteBytes(home_.file("base.txt"),
             ambrel::Utf8ToCp1251(";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1973;208;\r\n"
                                  ";Война и мир. Том 1;Толстой Л. Н.;1978;640;\r\n"
                                  ";Война и мир. Том 2;Толстой Л. Н.;1978;620;\r\n"));
  // The page spells the title in capitals with "ТОМ I" where the record has "Т. 1.", so a match
  // has to see past letter case, the form of the word and Roman numerals.
  ambrel::samples::MakeTextDjvu(books.file("scan.djvu"), 2, [](int k) {
    return k == 1 ? std::string("Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ ТЕОРЕТИЧЕСКАЯ ФИЗИКА ТОМ I МЕХАНИКА МОСКВА 1973") : "текст";
  });
  // Both books are known by file name only, in Latin letters. This one fits volume 1 and volume 2
  // of 1978 alike and has to stay unsure; the next one also says "tom_1", which decides it.
  ambrel::samples::MakeTextPdf(books.file("Voyna_i_mir_1978.pdf"), 2, [](int) { return std::string("text"); });
  ambrel::samples::MakeTextPdf(books.file("Tolstoy_Voyna_i_mir_tom_1_1978.pdf"), 2,
                               [](int) { return std::string("x"); });
  auto form = open();
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
  child<QLineEdit>(*form, "EditExt")->setText("*.pdf;*.djvu;");
  child<QLineEdit>(*form, "EditNBazaISBN")->setText(QString::fromStdString(home_.file("base.txt")));
  child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
  // Builds the title index that matching by words needs; loading the base into memory is the
  // separate step after it.
  child<QPushButton>(*form, "ButtonIndexTitles")->click();
  ASSERT_TRUE(form->waitForRun());
  form->ButtonLoadInMemISBNClick();
  ASSERT_TRUE(form->waitForRun());
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  ResultsPage& page = *form->resultsPage();
  ResultsModel& model = page.model();
  // Works out the remaining row states at once, where other tests turn the event loop until they
  // are done.
  model.finishStates();

  // Without the option the batch is as ever; the button matches the books it worked on.
  form->ButtonStartClick();
  ASSERT_TRUE(form->waitForRun());
  for (int r = 0; r < model.rowCount(); ++r) EXPECT_EQ(model.stateOf(r), ambrel::BookState::NoIsbn) << r;
  child<QPushButton>(*form, "ButtonMatchTitles")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_NE(
      child<QPlainTextEdit>(*form, "MemoScriptLog")->toPlainText().indexOf("По тексту: книг в списке 3, найдено 2"), -1)
      << child<QPlainTextEdit>(*form, "MemoScriptLog")->toPlainText().toStdString();
  int matched = 0, unsure = -1;
  for (int r = 0; r < model.rowCount(); ++r) {
    matched += model.stateOf(r) == ambrel::BookState::Matched;
    if (model.bookPath(r).ends_with("/Voyna_i_mir_1978.pdf")) unsure = r;
  }
  EXPECT_EQ(matched, 2);
  ASSERT_GE(unsure, 0);
  EXPECT_EQ(page.bar().segments()[1].count, 2);
  EXPECT_NE(child<QLabel>(*form, "LabelResultsCounts")->text().indexOf("найдено по тексту 2"), -1);

  // The batch with the option gives the same; its titles are the records' own.
  for (const char* name : {"scan.djvu", "Tolstoy_Voyna_i_mir_tom_1_1978.pdf"}) {
    // The title files written by the button are removed, so the titles found after the batch can
    // only be the batch's own.
    std::filesystem::remove(books.file(std::string(name) + ".NameBook"));
  }
  child<QCheckBox>(*form, "CBoxTitleByText")->setChecked(true);
  form->ButtonStartClick();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(ambrel::LoadTextRetry(books.file("scan.djvu.NameBook")),
            "Ландау Л. Д., Лифшиц Е. М. Теоретическая физика. Т. 1. Механика 1973г. 208с.\r\n");
  EXPECT_EQ(page.bar().segments()[1].count, 2);
  EXPECT_TRUE(form->statusText().contains("(по тексту 2)")) << form->statusText().toStdString();

  // The unsure book: its candidates offered with their evidence, the chosen one written.
  QStringList offered;
  int preselected = -1;
  // Stands in for the choice dialog: it gets the candidates and the index to preselect, and
  // returns the chosen index or -1 for none. The line is found by "Том 2" because the two
  // candidates fit equally well and their order is not the point.
  form->chooseCandidate = [&](const QString&, const QStringList& lines, int current) {
    offered = lines;
    preselected = current;
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].contains("Том 2")) return i;
    return -1;
  };
  form->ResultsChooseTitle(unsure);
  ASSERT_TRUE(form->waitForRun());
  ASSERT_EQ(offered.size(), 2) << offered.join("\n").toStdString();
  EXPECT_TRUE(offered[0].contains("Война и мир. Том")) << offered[0].toStdString();
  EXPECT_EQ(ambrel::LoadTextRetry(books.file("Voyna_i_mir_1978.pdf.NameBook")),
            "Толстой Л. Н. Война и мир. Том 2 1978г. 620с.\r\n");
  EXPECT_EQ(preselected, 0) << "no choice yet: the first";
  // Asked again, the choice the book has is the one offered: the second one chosen, then it.
  form->chooseCandidate = [&](const QString&, const QStringList&, int current) {
    preselected = current;
    return 1;
  };
  // Called twice with the hook returning index 1 each time: the first call stores that choice, and
  // the second has to offer it as the current one.
  form->ResultsChooseTitle(unsure);
  ASSERT_TRUE(form->waitForRun());
  form->ResultsChooseTitle(unsure);
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(preselected, 1);
  EXPECT_EQ(model.stateOf(unsure), ambrel::BookState::Matched);
  EXPECT_EQ(page.bar().segments()[1].count, 3);
}

// A paper's identifiers show in the results table beside its ISBNs.
TEST_F(Window, TheResultsTableShowsAPapersIdentifiers) {
  ambrel::test::TempDir books;
  WriteBytes(books.file("paper.pdf"), "%PDF-1.4\n");
  // The file keeps one identifier a line; the table joins them into one cell with a comma.
  WriteBytes(books.file("paper.pdf.DOI"), "10.1103/PhysRev.47.777\r\narXiv:quant-ph/0101012\r\n");
  auto form = openListing(books.path());
  ResultsModel& model = form->resultsPage()->model();
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.headerData(ResultsModel::Doi, Qt::Horizontal, Qt::DisplayRole).toString(), "DOI");
  EXPECT_EQ(model.data(model.index(0, ResultsModel::Doi), Qt::DisplayRole).toString().toStdString(),
            "10.1103/PhysRev.47.777, arXiv:quant-ph/0101012");
}

// "Дубликаты": the groups with the rule's choice ticked; another copy ticked stays instead; the move
// takes the rest aside (the list follows) and "Вернуть перенесённые" puts it back.
TEST_F(Window, TheDuplicatesPageMovesTheCopiesTheUserDoesNotKeepAndPutsThemBack) {
  ambrel::test::TempDir books, aside;
  // The two copies have the same bytes under different names, which makes them one group; c.pdf
  // has other content and must not turn up in the tree.
  const std::string bytes(20000, 'x');
  WriteBytes(books.file("a.pdf"), bytes);
  WriteBytes(books.file("b.pdf"), bytes);
  WriteBytes(books.file("b.pdf.NameBook"), "Title\r\n");
  WriteBytes(books.file("c.pdf"), "another book");
  auto form = open();
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
  child<QLineEdit>(*form, "EditDirDuplicates")->setText(QString::fromStdString(aside.path()));
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  child<QPushButton>(*form, "ButtonFindDuplicates")->click();
  ASSERT_TRUE(form->waitForRun());
  QTreeWidget& tree = form->duplicatesPage()->tree();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* group = tree.topLevelItem(0);
  ASSERT_EQ(group->childCount(), 2);
  EXPECT_EQ(group->child(1)->text(0).toStdString(), books.path() + "/b.pdf");
  EXPECT_EQ(group->child(1)->checkState(0), Qt::Checked) << "the titled copy, by the rule";
  // A group has one copy to keep, so ticking this one has to untick the other, overruling the
  // choice made by the rule.
  group->child(0)->setCheckState(0, Qt::Checked);  // the user keeps the other one
  EXPECT_EQ(group->child(1)->checkState(0), Qt::Unchecked);

  // The dry run goes through the same button and must leave the file where it is; only then is the
  // box cleared and the move made.
  child<QCheckBox>(*form, "CBoxDuplicatesDryRun")->setChecked(true);
  child<QPushButton>(*form, "ButtonMoveDuplicates")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(ambrel::FileExists(books.file("b.pdf")));
  child<QCheckBox>(*form, "CBoxDuplicatesDryRun")->setChecked(false);
  child<QPushButton>(*form, "ButtonMoveDuplicates")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(ambrel::FileExists(books.file("a.pdf")));
  EXPECT_TRUE(ambrel::FileExists(aside.file("b.pdf")));
  // The files that belong to a book go with it, so a title is not left behind without its book.
  EXPECT_TRUE(ambrel::FileExists(aside.file("b.pdf.NameBook")));
  EXPECT_EQ(child<QListWidget>(*form, "LBFiles")->count(), 2) << "the list follows the move";
  EXPECT_NE(child<QPlainTextEdit>(*form, "MemoDuplicatesLog")->toPlainText().indexOf("Журнал переноса: "), -1);

  child<QPushButton>(*form, "ButtonUndoDuplicates")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(ReadBytes(books.file("b.pdf")), bytes);
  EXPECT_EQ(ReadBytes(books.file("b.pdf.NameBook")), "Title\r\n");
  EXPECT_EQ(child<QListWidget>(*form, "LBFiles")->count(), 3);
}

// "Экспорт..." on the results page: the titled books into the file chosen, in its extension's format.
TEST_F(Window, TheResultsPageExportsTheTitledBooksAsReferences) {
  ambrel::test::TempDir books;
  WriteBytes(books.file("a.pdf"), "%PDF-1.4\n");
  // The title file is in cp1251, while the export is compared with UTF-8 text, so the conversion
  // on the way is covered as well.
  WriteBytes(books.file("a.pdf.NameBook"), ambrel::Utf8ToCp1251("Война и мир\r\n"));
  WriteBytes(books.file("b.pdf"), "%PDF-1.4\n");
  auto form = openListing(books.path());
  // The same button writes either format; only the extension of the chosen file differs.
  for (const char* name : {"refs.bib", "refs.ris"}) {
    const std::string file = home_.file(name);
    form->chooseFile = [&](const QString&, const QString&) { return QString::fromStdString(file); };
    child<QPushButton>(*form, "ButtonExportReferences")->click();
    ASSERT_TRUE(form->waitForRun());
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find(std::string(name).ends_with(".bib") ? "title = {{Война и мир}}" : "TI  - Война и мир"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("b.pdf"), std::string::npos) << "a book without a title is left out";
    EXPECT_TRUE(form->statusText().startsWith("Выгружено ссылок: 1, книг без названия (не выгружены): 1"))
        << form->statusText().toStdString();
  }
}

// Every run's handler, to press during another run (a catalogue without a handler of its own
// runs its row as its button does).
using Handler = std::function<void(MainWindow&)>;
// Each row pairs a widget's object name with the handler that starts its run. The next test
// presses them all during another run and counts the disabled ones, so a row added here changes
// the number expected there.
const std::pair<const char*, Handler> kRuns[] = {
    {"ButtonStart", &MainWindow::ButtonStartClick},
    {"ButtonSetHideFS", &MainWindow::ButtonSetHideFSClick},
    {"ButtonSetVisibleFS", &MainWindow::ButtonSetVisibleFSClick},
    {"ButtonDelNameBook", &MainWindow::ButtonDelNameBookClick},
    {"ButtonRenFindFiles", &MainWindow::ButtonRenFindFilesClick},
    {"ButtonLoadInMemISBN", &MainWindow::ButtonLoadInMemISBNClick},
    {"ButtonTestMySQL", &MainWindow::ButtonTestMySQLClick},
    {"ButtonStartScript", &MainWindow::ButtonStartScriptClick},
    {"ButtonStartSigla", &MainWindow::ButtonStartSiglaClick},
    {"ButtonStartDoi", [](MainWindow& form) { form.runCatalogue(*ambrel::FindCatalogue("lookup-doi")); }},
    {"ButtonFindDuplicates", &MainWindow::ButtonFindDuplicatesClick},
    {"ButtonMoveDuplicates", &MainWindow::ButtonMoveDuplicatesClick},
    {"ButtonUndoDuplicates", &MainWindow::ButtonUndoDuplicatesClick},
    {"ButtonReFindRGB", &MainWindow::ButtonReFindRGBClick},
    {"ButtonMatchTitles", &MainWindow::ButtonMatchTitlesClick},
    {"ButtonIndexTitles", &MainWindow::ButtonIndexTitlesClick},
    {"ButtonRGBStart", &MainWindow::ButtonRGBStartClick},
    {"ButtonOzonStart", &MainWindow::ButtonOzonStartClick},
    {"ButtonSaveListFiles", &MainWindow::ButtonSaveListFilesClick},
    {"ButtonLoadListFiles", &MainWindow::ButtonLoadListFilesClick},
    {"SButtonSetFFilter", &MainWindow::SButtonSetFFilterClick},
    {"GroupBoxLBFiles", &MainWindow::GroupBoxLBFilesClick},
};

// Runs never nest: during a batch and during a catalogue run every other run's button waits, and
// its handler, called anyway, is refused without touching the list, the stop flag or a file.
TEST_F(Window, NoRunStartsWhileAnotherRuns) {
  ambrel::test::TempDir books;
  for (int b = 1; b <= 3; ++b)
    ambrel::samples::MakeTextPdf(books.file("b" + std::to_string(b) + ".pdf"), 1,
                                 [](int) { return std::string("text"); });
  // Gives the catalogue search a number to ask about; its server answers with a page that holds no
  // title, so nothing is found and the run still goes its full way.
  WriteBytes(books.file("b1.pdf.ISBN"), "978-5-389-01686-6\r\n");
  ambrel::test::HttpServer server([](const std::string&) {
    ambrel::test::HttpReply r;
    r.body = "<html>nothing</html>";
    return r;
  });
  auto form = open();
  // A path that must not come into being: had saving the list got past the refusal, it would have
  // asked for a file and tried to write this one.
  form->chooseFile = [](const QString&, const QString&) { return QString("/never/asked.LFs"); };
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(books.path()));
  child<QLineEdit>(*form, "EditUrlSigla")->setText(QString::fromStdString(server.url() + "/u?i=%ISBN%"));
  child<QSpinBox>(*form, "SpinEditWaitSigla")->setValue(1);
  child<QLineEdit>(*form, "EditFileOzon")->setText(QString::fromStdString(books.file("feed.xml")));
  child<QLineEdit>(*form, "EditFileOzonTxt")->setText(QString::fromStdString(books.file("feed.txt")));
  WriteBytes(books.file("feed.xml"), "<yml_catalog></yml_catalog>");
  child<QCheckBox>(*form, "CBoxUseOCR")->setChecked(false);
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  auto* list = child<QListWidget>(*form, "LBFiles");
  ASSERT_EQ(list->count(), 3);

  for (const char* running : {"ButtonStart", "ButtonStartSigla"}) {
    int pressed = 0, waiting = 0, refused = 0;
    bool tried = false;
    // Presses each run's button once, from inside the run in progress. "tried" is set before the
    // first press, since a press may change the status and lead back here.
    auto pressAll = [&] {
      if (tried) return;
      tried = true;
      for (const auto& [name, handler] : kRuns) {
        if (QWidget* w = form->findChild<QWidget*>(name); w && !qobject_cast<QGroupBox*>(w)) waiting += !w->isEnabled();
        // The handler is called directly, past the disabled button, so the refusal itself is
        // tested and not only the greying. The status text shows that each call was turned away.
        handler(*form);
        ++pressed;
        refused += form->statusText().startsWith("Дождитесь окончания");
      }
      EXPECT_FALSE(form->engine().StopFlag) << running << ": no run cleared or set the stop flag";
    };
    auto* bar = child<QProgressBar>(*form, "ProgressBar");
    // The two runs report differently: the batch moves the progress bar, while the catalogue run
    // shows a status beginning with "wait". Whichever comes first presses the buttons.
    const auto connection = QObject::connect(bar, &QProgressBar::valueChanged, [&](int) { pressAll(); });
    form->hooks().onStatus = [&](const QString& status) {
      if (status.startsWith("wait")) pressAll();
    };
    (form.get()->*(std::string(running) == "ButtonStart" ? &MainWindow::ButtonStartClick
                                                         : &MainWindow::ButtonStartSiglaClick))();
    ASSERT_TRUE(form->waitForRun());
    // Both callbacks refer to variables of this pass, so they are taken off before the pass ends.
    QObject::disconnect(connection);
    form->hooks().onStatus = nullptr;
    ASSERT_TRUE(tried) << running;
    EXPECT_EQ(refused, pressed) << running;
    // The table has 22 rows; the group box that makes the list is not counted as waiting, which
    // leaves 21.
    EXPECT_EQ(waiting, 21) << running << ": every run button waits (the list stays usable)";
    EXPECT_FALSE(ambrel::FileExists(books.file("feed.txt"))) << running;
    EXPECT_FALSE(ambrel::FileExists("/never/asked.LFs"));
    for (const auto& [name, handler] : kRuns) {
      if (QWidget* w = form->findChild<QWidget*>(name)) {
        EXPECT_TRUE(w->isEnabled()) << name << " after " << running;
      }
    }
    ASSERT_EQ(list->count(), 3);
  }
  EXPECT_TRUE(child<QPlainTextEdit>(*form, "MLog")->toPlainText().contains("Итог: книг в списке 3, обработано 3,"));
  EXPECT_TRUE(child<QPlainTextEdit>(*form, "MemoLogSigla")->toPlainText().contains("НЕ найдено назв. для "));
  EXPECT_TRUE(child<QPlainTextEdit>(*form, "MemoOzonLog")->toPlainText().startsWith("Файл books.xml"))
      << "the converter's log still holds its help: it never ran";
}

TEST_F(Window, AtItsMinimumSizeNoCaptionIsCutAndAtItsDefaultEveryTabShows) {
  auto form = open();
  auto* pages = child<QTabWidget>(*form, "PControlAll");
  EXPECT_GE(form->width(), pages->tabBar()->sizeHint().width()) << "every tab at the default size";
  ExpectNoCaptionCutAtTheSmallest(*form);
}

// At the window's smallest the settings page scrolls; the wheel over a spin box there scrolls
// the page and leaves the setting as it was, until the box has the focus.
TEST_F(Window, TheWheelScrollsTheSettingsPageNotTheSpinBoxUnderIt) {
  auto form = open();
  form->show();
  form->resize(form->minimumSize());
  auto* pages = child<QTabWidget>(*form, "PControlAll");
  auto* spin = child<QSpinBox>(*form, "SpinEditStrEnd");
  QScrollArea* scroll = nullptr;
  // The page is found through the spin box on it and not by number, so the test survives a new
  // order of the tabs.
  for (int page = 0; page < pages->count() && !scroll; ++page) {
    auto* area = qobject_cast<QScrollArea*>(pages->widget(page));
    if (area && area->isAncestorOf(spin)) {
      pages->setCurrentIndex(page);
      scroll = area;
    }
  }
  ASSERT_NE(scroll, nullptr);
  QApplication::processEvents();
  // Without something to scroll, the checks below would say nothing about where the wheel went.
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page scrolls at this size";
  const int value = spin->value();
  // Sends one notch downwards, -120 in Qt's units, to the middle of the spin box as though the
  // pointer were over it. An ignored wheel event is passed on to the parent widgets, which is how
  // it can reach the scrolling page.
  auto wheel = [&] {
    const QPointF at(spin->width() / 2.0, spin->height() / 2.0);
    QWheelEvent event(at, spin->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin, &event);
  };
  wheel();
  EXPECT_EQ(spin->value(), value);
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
  spin->setFocus();
  wheel();
  EXPECT_NE(spin->value(), value) << "a box with the focus takes the wheel";
}

// Every control says in its tooltip what it does (the window's own captions stay as they are).
TEST_F(Window, EveryControlHasATooltip) {
  auto form = open();
  QStringList bare;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
    // Parts of Qt's own widgets (a file dialog, a tab bar's scroll buttons) are not ours to name.
    QWidget* dialog = w;
    while (dialog && !qobject_cast<QFileDialog*>(dialog)) dialog = dialog->parentWidget();
    // Leaves out widgets without a name and those named by Qt, such as the line edit inside a spin
    // box. A control of the window therefore needs an object name to be checked here.
    if (!control || w->objectName().isEmpty() || dialog || w->objectName().startsWith("Scroll") ||
        w->objectName().startsWith("qt_"))
      continue;
    // The names are collected and reported together, so one run of the test lists all controls
    // that lack a tool tip.
    if (w->toolTip().isEmpty()) bare << w->objectName();
  }
  EXPECT_TRUE(bare.isEmpty()) << bare.join(' ').toStdString();
}

TEST_F(Window, TheMySqlButtonsReportAFailedConnectionAndComeBack) {
  auto form = open();
  // A port that is not a number makes the connection fail without any server, so the result does
  // not depend on what runs on the machine.
  child<QLineEdit>(*form, "EditPortMySQL")->setText("abc");
  for (const char* button : {"ButtonTestMySQL", "ButtonReFindRGB"}) {
    errors_.clear();
    // Searching again goes to MySQL only when it is chosen as the source; the test button needs no
    // such choice.
    if (std::string(button) == "ButtonReFindRGB") child<QCheckBox>(*form, "CkBoxUseMySQL")->setChecked(true);
    child<QPushButton>(*form, button)->click();
    ASSERT_TRUE(form->waitForRun());
    EXPECT_TRUE(child<QPushButton>(*form, button)->isEnabled()) << button;
    ASSERT_EQ(errors_.size(), 1) << button;
    EXPECT_TRUE(errors_[0].contains("Порт MySQL")) << errors_[0].toStdString();
  }
}

TEST_F(Window, AMissingBookFolderIsSaidInTheLogAndTheStatusBar) {
  auto form = open();
  child<QLineEdit>(*form, "EditDir")->setText("~/Книги-нет-такой");
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(child<QListWidget>(*form, "LBFiles")->count(), 0);
  EXPECT_TRUE(
      child<QPlainTextEdit>(*form, "MLog")->toPlainText().contains("Нет папки с книгами \"~/Книги-нет-такой\""));
  EXPECT_TRUE(form->statusText().contains("~/Книги-нет-такой"));
}

TEST_F(Window, TheErrorFlagDialogWorksOnTheLastBook) {
  auto form = open();
  TFormSetFlag* dialog = form->formSetFlag();
  QStringList opened;
  // Stands in for opening a file or folder on the desktop and keeps the paths in the order asked
  // for.
  dialog->openPath = [&](const QString& p) { opened << p; };
  auto state = [&] { return dialog->findChild<QLabel*>("LabelFlagErrYN")->text(); };
  auto name = [&] { return dialog->findChild<QLabel*>("LabelNF")->text(); };

  child<QPushButton>(*form, "ButtonSetFileFlag")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(dialog->isVisible());
  // No book has been worked on in this home yet, so the dialog opens with an empty name and says
  // that the book does not exist.
  EXPECT_EQ(name(), "");
  EXPECT_EQ(state(), "Ошибка! Файла-книги не существует!");
  dialog->close();

  ambrel::test::TempDir books;
  const std::string book = books.file("книга.pdf");
  WriteBytes(book, "%PDF");
  // NameFile.txt in the home folder holds the path of the last book; the dialog reads it again
  // each time it is opened from the button.
  ASSERT_TRUE(ambrel::SaveTextRetry(book, home_.file("NameFile.txt")));
  child<QPushButton>(*form, "ButtonSetFileFlag")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(name().toStdString(), book);
  EXPECT_EQ(state(), "Снят");
  dialog->findChild<QPushButton*>("ButtonSetFlag")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(state(), "Установлен");
  // The flag is the mere existence of an empty .Error file beside the book: setting it makes the
  // file and clearing it deletes the file.
  EXPECT_EQ(ReadBytes(book + ".Error"), "");
  dialog->findChild<QPushButton*>("ButtonDelFlag")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(state(), "Снят");
  EXPECT_FALSE(ambrel::FileExists(book + ".Error"));
  dialog->findChild<QPushButton*>("ButtonOpen")->click();
  ASSERT_TRUE(form->waitForRun());
  dialog->findChild<QPushButton*>("ButtonOpenDir")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(opened, (QStringList{QString::fromStdString(book), QString::fromStdString(books.path())}));
  dialog->findChild<QPushButton*>("ButtonExit")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(Window, TheRenameDialogPreviewsRenamesAndUndoes) {
  ambrel::test::TempDir books;
  WriteBytes(books.file("scan1.pdf"), "%PDF");
  WriteBytes(books.file("scan1.pdf.NameBook"), ambrel::Utf8ToCp1251("Толстой Л.Н. Война и мир\r\n"));
  WriteBytes(books.file("scan1.pdf.txt"), "text");
  WriteBytes(books.file("scan2.pdf"), "%PDF");
  WriteBytes(books.file("scan2.pdf.NameBook"), "Other: title?\r\n");
  // Without a title file this book has nothing to be named by, so the preview below has two rows
  // and not three.
  WriteBytes(books.file("scan3.pdf"), "%PDF");  // no title
  auto form = openListing(books.path());
  child<QPushButton>(*form, "ButtonRenameByTemplate")->click();
  ASSERT_TRUE(form->waitForRun());
  TFormRename* dialog = form->formRename();
  ASSERT_TRUE(dialog->isVisible());
  auto* tpl = dialog->findChild<QLineEdit*>("EditRenameTemplate");
  EXPECT_EQ(tpl->text(), "%author% - %title% (%year%)");
  auto* table = dialog->findChild<QTableWidget*>("GridRenamePreview");
  auto cell = [&](int r, int c) { return table->item(r, c)->text(); };

  dialog->findChild<QPushButton*>("ButtonRenamePreview")->click();
  ASSERT_TRUE(form->waitForRun());
  ASSERT_EQ(table->rowCount(), 2);
  // No base is loaded and the title file is only one line of text, so author, title and year are
  // unknown. The new name stays empty and the reason lists the missing fields.
  EXPECT_EQ(cell(0, 1), "");
  EXPECT_EQ(cell(0, 2), "нет поля %author% %title% %year% (источник названий не загружен)");
  EXPECT_TRUE(dialog->findChild<QLabel*>("LabelRenameSummary")->text().contains("Нет источника названий"))
      << "one line says where a source is set";

  // A base set but not loaded is loaded by the dialog itself.
  WriteBytes(home_.file("base.txt"), "5020331649;War and Peace;Tolstoy;2001;1200;5-02-033164-9\r\n");
  // The ISBN beside the book is what ties it to the record of the base, from which the three
  // fields of the template are then filled.
  WriteBytes(books.file("scan1.pdf.ISBN"), "5-02-033164-9\r\n");
  child<QLineEdit>(*form, "EditNBazaISBN")->setText(QString::fromStdString(home_.file("base.txt")));
  dialog->findChild<QPushButton*>("ButtonRenamePreview")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(cell(0, 1), "Tolstoy - War and Peace (2001).pdf");
  EXPECT_FALSE(dialog->findChild<QLabel*>("LabelRenameSummary")->text().contains("Нет источника"));
  EXPECT_EQ(child<QLabel>(*form, "LabelLog")->text(), "Загрузка завершена: записей 1, ключей 1");
  // Takes the ISBN file away again, which also fixes the number of files that the undo below gives
  // back.
  std::filesystem::remove(books.file("scan1.pdf.ISBN"));

  tpl->setText("%namebook%");
  dialog->findChild<QPushButton*>("ButtonRenamePreview")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(cell(0, 0), "/scan1.pdf");
  EXPECT_EQ(cell(0, 1), "Толстой Л.Н. Война и мир.pdf");
  // The title is "Other: title?"; the colon and the question mark each become an underscore, since
  // they cannot stand in file names everywhere.
  EXPECT_EQ(cell(1, 1), "Other_ title_.pdf");
  EXPECT_TRUE(ambrel::FileExists(books.file("scan1.pdf"))) << "the preview renames nothing";

  dialog->findChild<QPushButton*>("ButtonRenameStart")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(ambrel::FileExists(books.file("Толстой Л.Н. Война и мир.pdf.txt")));
  EXPECT_TRUE(ambrel::FileExists(books.file("Other_ title_.pdf")));
  EXPECT_EQ(child<QListWidget>(*form, "LBFiles")->item(0)->text(), "/Толстой Л.Н. Война и мир.pdf")
      << "the list follows";
  ASSERT_FALSE(dialog->lastJournal().empty());
  EXPECT_TRUE(dialog->findChild<QLabel*>("LabelRenameSummary")->text().startsWith("Переименовано: 2, ошибок: 0"));

  QString offered;
  // Accepts the file the dialog starts on, which has to be the journal of the rename just made,
  // with nothing typed by the user.
  form->chooseFile = [&](const QString&, const QString& start) {
    offered = start;
    return start;
  };
  dialog->findChild<QPushButton*>("ButtonRenameUndo")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(offered.toStdString(), dialog->lastJournal()) << "the last run's journal comes first";
  EXPECT_TRUE(ambrel::FileExists(books.file("scan1.pdf.txt")));
  EXPECT_TRUE(ambrel::FileExists(books.file("scan2.pdf.NameBook")));
  EXPECT_EQ(child<QListWidget>(*form, "LBFiles")->item(0)->text(), "/scan1.pdf");
  // Five files: the book, its title and its text for scan1, the book and its title for scan2.
  EXPECT_TRUE(dialog->findChild<QLabel*>("LabelRenameSummary")->text().startsWith("Возвращено файлов: 5"));

  form->ButtonExitClick();
  // The template is kept in the second settings file, which the exit handler writes along with the
  // first.
  EXPECT_NE(ReadBytes(home_.file("ops2.txt")).find("EditRenameTemplate.Text=%namebook%\r\n"), std::string::npos);
}

// What is longer than its place can still be read whole: the log wraps instead of scrolling
// sideways, a cell of the results and the status bar show their whole text in a tooltip.
TEST_F(Window, LongTextsWrapOrShowWholeInATooltip) {
  ambrel::test::TempDir books;
  const std::string name = std::string(120, 'x') + ".pdf";
  WriteBytes(books.file(name), "%PDF");
  const std::string reason = "не файл pdf: " + std::string(300, 'y');
  ASSERT_TRUE(
      ambrel::OutcomeFile(home_.file("Outcomes.tsv")).Append({books.file(name), ambrel::BookState::Failed, reason}));
  auto form = open();
  form->show();
  // The stored outcome is filed under the path with a single slash. With the folder's trailing
  // slash left on, the listed path would have two and the reason would not be found for the row.
  const std::string folder = books.path().substr(0, books.path().size() - 1);  // as the folder button leaves it
  child<QLineEdit>(*form, "EditDir")->setText(QString::fromStdString(folder));
  form->GroupBoxLBFilesClick();
  ASSERT_TRUE(form->waitForRun());
  // The same long line goes to the log, which has to wrap it, and to the status bar, which has to
  // offer it whole in its tool tip.
  const std::string summary = "Итог: книг в списке 1, " + std::string(400, 'z');
  form->engine().Log(summary);
  form->engine().ShowStatus(summary);
  QApplication::processEvents();

  auto* log = child<QPlainTextEdit>(*form, "MLog");
  EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0) << "the log never scrolls sideways";
  EXPECT_EQ(log->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(child<QLabel>(*form, "StatusPanel0")->toolTip().toStdString(), summary);

  ResultsModel& model = form->resultsPage()->model();
  QApplication::processEvents();
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0, ResultsModel::Reason), Qt::ToolTipRole).toString().toStdString(), reason);
  EXPECT_EQ(model.data(model.index(0, ResultsModel::File), Qt::ToolTipRole).toString().toStdString(), name);
}

TEST_F(Window, LoadingTheBaseReportsItsEndInLabelLog) {
  auto form = open();
  auto* label = child<QLabel>(*form, "LabelLog");
  // The label's text before any load. A load from a file that does not exist leaves it standing,
  // so the user is not told of a load that did not take place.
  EXPECT_EQ(label->text(), "********************");
  child<QLineEdit>(*form, "EditNBazaISBN")->setText(QString::fromStdString(home_.file("none.txt")));
  child<QPushButton>(*form, "ButtonLoadInMemISBN")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(label->text(), "********************") << "no file: nothing shown";
  WriteBytes(home_.file("base.txt"), "5020331649;T;A;2001;10;5-02-033164-9\r\n");
  child<QLineEdit>(*form, "EditNBazaISBN")->setText(QString::fromStdString(home_.file("base.txt")));
  child<QPushButton>(*form, "ButtonLoadInMemISBN")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_EQ(label->text(), "Загрузка завершена: записей 1, ключей 1") << "what was loaded";
  EXPECT_TRUE(child<QPushButton>(*form, "ButtonLoadInMemISBN")->isEnabled());

  // The button beside it builds the base's title index next to the base.
  child<QPushButton>(*form, "ButtonIndexTitles")->click();
  ASSERT_TRUE(form->waitForRun());
  // Fresh means that the index fits the base as it is now; it is looked up by the base's own path.
  EXPECT_EQ(ambrel::CheckTitleIndex(home_.file("base.txt")), ambrel::TitleIndexState::Fresh);
  EXPECT_TRUE(form->statusText().startsWith("Индекс названий построен: записей 1")) << form->statusText().toStdString();
}

TEST_F(Window, TheConverterTabsRunTheirConversions) {
  // The six columns are the title, an empty one, the author, year, pages and number. In the result
  // the title is followed by a space, as the first two columns are joined by one even when the
  // second is empty.
  WriteBytes(home_.file("rgb.csv"), "\"T\",\"\",\"A\",\"2000\",\"10\",\"5-02-033164-9\"\n");
  WriteBytes(home_.file("books.xml"), "<offer id=\"1\" type=\"book\"><ISBN>5-02-033164-9</ISBN></offer>\n");
  auto form = open();
  auto* rgbLog = child<QPlainTextEdit>(*form, "MemoRGBLog");
  EXPECT_FALSE(rgbLog->toPlainText().isEmpty()) << "the start note";
  child<QLineEdit>(*form, "EditFileRGB")->setText(QString::fromStdString(home_.file("rgb.csv")));
  child<QLineEdit>(*form, "EditFileRGBTxt")->setText(QString::fromStdString(home_.file("rgb.txt")));
  child<QPushButton>(*form, "ButtonRGBStart")->click();
  ASSERT_TRUE(form->waitForRun());
  EXPECT_TRUE(rgbLog->toPlainText().startsWith("\n Всего записей  - 1 в файле "))
      << rgbLog->toPlainText().toStdString();
  EXPECT_EQ(ReadBytes(home_.file("rgb.txt")), "5020331649;T ;A;2000;10;5-02-033164-9\r\n");
  EXPECT_TRUE(child<QPushButton>(*form, "ButtonRGBStart")->isEnabled());

  child<QLineEdit>(*form, "EditFileOzon")->setText(QString::fromStdString(home_.file("books.xml")));
  child<QLineEdit>(*form, "EditFileOzonTxt")->setText(QString::fromStdString(home_.file("ozon.txt")));
  child<QPushButton>(*form, "ButtonOzonStart")->click();
  ASSERT_TRUE(form->waitForRun());
  // The offer has nothing but its number, so the fields between stay empty. The separators are
  // still written, since the fields are told apart by position.
  EXPECT_EQ(ReadBytes(home_.file("ozon.txt")), "5020331649;;;;;5-02-033164-9;\r\n");
  EXPECT_TRUE(child<QPlainTextEdit>(*form, "MemoOzonLog")
                  ->toPlainText()
                  .endsWith(" Ok." + QString::fromStdString(home_.file("ozon.txt"))));

  // An uncompressed dump reads as well as a gzip one.
  WriteBytes(home_.file("editions.txt"),
             "/type/edition\t/books/OL1M\t1\t2020\t{\"title\":\"Émile\",\"isbn_10\":[\"5020331649\"]}\n");
  child<QLineEdit>(*form, "EditFileOpenLibrary")->setText(QString::fromStdString(home_.file("editions.txt")));
  child<QLineEdit>(*form, "EditFileOpenLibraryTxt")->setText(QString::fromStdString(home_.file("ol.txt")));
  child<QPushButton>(*form, "ButtonOpenLibraryStart")->click();
  ASSERT_TRUE(form->waitForRun());
  // The title holds a letter that cp1251 lacks, so this result is in UTF-8 and begins with the
  // byte order mark. The two results above have no such letter and no mark.
  EXPECT_EQ(ReadBytes(home_.file("ol.txt")),
            "\xEF\xBB\xBF"
            "5020331649;Émile;;;;5020331649\r\n");
  EXPECT_EQ(child<QLabel>(*form, "LabelOpenLibraryInfo")->text(), "1 строк, 0 из 0 МБ");
  EXPECT_TRUE(child<QPushButton>(*form, "ButtonOpenLibraryStart")->isEnabled());
}

TEST_F(Window, ShowStatusPutsTheTextInTheStatusBar) {
  // The backslash is doubled only in the source; the text shown has a single one, and the check is
  // that it passes through untouched.
  auto form = open();
  form->engine().ShowStatus("100\\249");
  EXPECT_EQ(form->statusText(), "100\\249");
}

// True once the process has a handler for SIGTERM, which the program installs just before it
// shows the window.
bool CatchesSigterm(pid_t pid) {
  // Reads the caught-signal mask that Linux gives for a process. If the process is gone, the file
  // does not open, no line is read and the answer is false.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The mask is hexadecimal, with signal n at bit n - 1: SIGTERM is 15, so it is bit 14, or
    // 0x4000. The name and its colon are 7 characters, and the conversion skips the blank after
    // them.
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// Starts the program; its standard error goes to `errFile`.
pid_t StartProgram(const std::string& home, const std::string& config, const std::string& errFile) {
  ambrel::test::ChildIo io;
  io.stderrFile = errFile;
  // The child gets its own home and configuration folder and draws offscreen, so it needs no
  // display and leaves the user's settings alone.
  io.environment = {"AMBREL_HOME=" + home, "XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=offscreen", "HOME=" + home};
  const pid_t pid = ambrel::test::StartChild({AMBREL_GUI_PATH}, io);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until the handler is installed: a SIGTERM sent earlier would kill the program by the
  // default action, with no settings saved. After 30 seconds the process id is returned all the
  // same, and the test then judges by how the program ends.
  while (pid > 0 && !CatchesSigterm(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return pid;
}

// Waits up to 20 s for the program to end; -1 when it did not (it is then killed).
int WaitForEnd(pid_t pid) { return ambrel::test::WaitChildFor(pid, std::chrono::seconds(20)).value_or(-1); }

TEST_F(Window, SigtermClosesTheProgramAndSavesTheSettings) {
  const pid_t pid = StartProgram(home_.path(), config_.path(), home_.file("stderr"));
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  const int status = WaitForEnd(pid);
  // A normal exit with code 0 shows that the signal was turned into an orderly close; a process
  // killed by the signal would not count as exited.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto lines = ambrel::SplitTextLines(ops());
  // The same 35 lines that closing the window writes in the first test.
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines.front(), "EditDir.Text=" + home_.path());
}

TEST_F(Window, SigtermWhenTheSettingsCannotBeWrittenEndsWithTheErrorOnStandardError) {
  // A folder under the name of the settings file makes the save fail whatever the user's rights
  // are, which removing write permission would not do for root.
  std::filesystem::create_directory(home_.file("ops.txt"));  // nothing can be written in its place
  const pid_t pid = StartProgram(home_.path(), config_.path(), config_.file("stderr"));
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  const int status = WaitForEnd(pid);
  // -1 means that the program was still running after 20 seconds, as it would be with a message
  // box open that nobody can answer.
  ASSERT_NE(status, -1) << "no message box waits for an answer nobody gives";
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(ReadBytes(config_.file("stderr")).find("Не удалось сохранить настройки"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  // Draws offscreen unless the caller has chosen a platform. It has to be set before the
  // application object is made, as Qt picks its platform at that moment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // One application object serves all the tests, because widgets cannot be created without one,
  // and it outlives the windows the tests make.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
