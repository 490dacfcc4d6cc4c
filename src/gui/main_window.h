#pragma once
// The main window: every control of the program on one set of tab pages, bound to the engine's
// settings, so a change in a control is seen by the core at once.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/catalogue_runs.h"
#include "gui/dialog_host.h"
#include "gui/gui_hooks.h"
#include "gui/operation_runner.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"

class QAbstractButton;
class QFileDialog;
class QLabel;
class QUrl;
class DuplicatesPage;
class ResultsPage;
class ReviewPage;
class TFormRename;
class TFormSetFlag;

class MainWindow : public QMainWindow, public DialogHost {
  Q_OBJECT
 public:
  // Builds the window for the program folder (with its trailing "/") and restores the settings.
  explicit MainWindow(const std::string& programFolder, QWidget* parent = nullptr);
  ~MainWindow() override;

  ambrel::Engine& engine() override { return *engine_; }
  ambrel::TitleSources& titleSources() override { return sources_; }
  GuiHooks& hooks() { return hooks_; }
  TFormSetFlag* formSetFlag() { return FormSetFlag_; }
  TFormRename* formRename() { return FormRename_; }

  // Panel 0 of the status bar.
  QString statusText() const;

  // Tests choose instead of a person. A null result is a cancelled dialog.
  std::function<QString(const QString& title, const QString& startFolder)> chooseFolder;
  std::function<QString(const QString& filter, const QString& startFolder)> chooseFile;
  // The ISBN typed for a book (null: cancelled), and the desktop's opening of a file or folder.
  std::function<QString(const QString& book)> askIsbn;
  std::function<bool(const QUrl& url)> openUrl;
  // The candidate chosen for a book among the lines shown (its index; -1: cancelled).
  std::function<int(const QString& book, const QStringList& candidates, int current)> chooseCandidate;

  ResultsPage* resultsPage() { return results_; }
  DuplicatesPage* duplicatesPage() { return duplicates_; }
  ReviewPage* reviewPage() { return review_; }
  // Shows the review and starts it over the list as it is.
  void openReview();
  // What the command line asked for (`ambrel [--review] [FOLDER]`): the folder (when given) becomes
  // the book folder and is listed, then the results, or the review, are shown.
  void startOn(const QString& folder, bool review);

  // Handlers.
  void FormCreate();
  void FormDestroy();
  // Closes the window for a signal (SIGTERM, SIGHUP: the desktop session ends): the settings are
  // saved when they can be, and an error goes to standard error, since nobody is there to
  // answer a message box.
  void closeForSignal();
  void ButtonExitClick();
  void ButtonGetEditDirClick();
  void ButtonGetDirForFindClick();
  void ButtonGetEPathPdfToTextClick();
  void ButtonGetEPathDjvuToTextClick();
  void ButtonGetDirExchCuneiFormClick();
  void ButtonGetNBazaISBNClick();
  void ButtonLoadFileRGBTxtClick();
  void ButtonLoadEditFileRGBClick();
  void ButtonLoadFileOzonTxtClick();
  void ButtonLoadEditFileOzonClick();
  void ButtonLoadEditFileOpenLibraryClick();
  void ButtonLoadEditFileOpenLibraryAuthorsClick();
  void ButtonLoadFileOpenLibraryTxtClick();
  void GroupBoxLBFilesClick();
  void SButtonSetFFilterClick();
  void LBFilesClick();
  // Returns whether the key was one of the memo's commands; the memo gets the key either way.
  bool MViewISBNKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void ButtonSaveListFilesClick();
  void ButtonLoadListFilesClick();
  void ButtonStartClick();
  void ButtonStopClick();
  void ButtonSetHideFSClick();
  void ButtonSetVisibleFSClick();
  void ButtonDelNameBookClick();
  void ButtonRenFindFilesClick();
  void ButtonRenameByTemplateClick();
  void ButtonSetFileFlagClick();
  void ButtonLoadInMemISBNClick();
  void ButtonIndexTitlesClick();
  void ButtonTestMySQLClick();
  void ButtonStartScriptClick();
  void ButtonStartSiglaClick();
  void ButtonReFindRGBClick();
  void ButtonMatchTitlesClick();
  void ButtonRGBStartClick();
  void ButtonRGBStopClick();
  void ButtonOzonStartClick();
  void ButtonOzonStopClick();
  void ButtonOpenLibraryStartClick();
  void ButtonFindDuplicatesClick();
  void ButtonMoveDuplicatesClick();
  void ButtonUndoDuplicatesClick();
  void ButtonGetDirDuplicatesClick();

  // The results table's actions on a book (a row of its model).
  void ResultsOpenBook(int row);
  void ResultsOpenFolder(int row);
  // Opens the book or folder in the desktop's program for it; says so when there is none.
  void OpenInDesktop(const QUrl& url);
  void ResultsCopyTitle(int row);
  void ResultsEnterIsbn(int row);
  void ResultsChooseTitle(int row);
  void ResultsExportReferences();

  // A catalogue's run, as its start button (a row of kCatalogues) starts it.
  void runCatalogue(const ambrel::Catalogue& catalogue);

  // A run started from a dialog's button, under the same guard as the window's runs.
  void runFromDialog(const char* button, std::function<void(ambrel::Engine&)> work,
                     std::function<void()> then) override {
    guarded(button, std::move(work), [then = std::move(then)](bool done) {
      if (done && then) then();
    });
  }
  std::function<QString(const QString& filter, const QString& start)> fileChooser() const override {
    return chooseFile;
  }
  void waitWithRuns(QAbstractButton* button) override;

  // Fills the five view memos with the satellites of list item `index`.
  void showBookSatellites(int index);

  // Whether a run is in progress, and (for tests and scripts) the event loop turned until it
  // has ended and is shown: false when `ms` passed first.
  bool runInProgress() const;
  bool waitForRun(int ms = 120000);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Panel 0 of the status bar, the run's progress bar and the time left beside it.
  void buildStatusBar();
  // The file dialogs the fields and the list files share.
  void buildFileDialogs(const std::string& programFolder);
  void wireHandlers();
  void bindSettings();
  // The language RGroupLanguage chooses now (item 2 asks the environment).
  ambrel::Language chosenLanguage() const;
  void showSetting(const ambrel::SettingDef& def);
  void editFolderField(const char* field);
  void editFileField(const char* field, QFileDialog& dialog, const QString& filter);
  QString askFile(QFileDialog& dialog, const QString& filter, const QString& start);
  // Runs an operation with its button disabled; an error ends it with a message. A run (every
  // operation that works on the list, the books, the title sources or their files) goes on a
  // thread of its own with a snapshot of the window's engine (OperationRunner) and starts only
  // when no other run is in progress: every run shares the title sources and the books. While a
  // run goes every run button and every setting but the pause waits (disabled); a run asked for
  // anyway is refused with a word in the status bar. `then` follows on the window's thread,
  // told whether the work ended without an error. Only reading (a book's satellites, the
  // review's page) goes on beside a run, here on the window's thread with the window's engine.
  enum class Kind { Run, Read };
  using Work = std::function<void(ambrel::Engine&)>;
  using Then = std::function<void(bool done)>;
  void guarded(const char* button, Work work, Then then = {}, Kind kind = Kind::Run);
  // True, with the word in the status bar, when a run is in progress.
  bool refusedWhileRunning();

  GuiHooks hooks_;
  ambrel::TitleSources sources_;
  std::unique_ptr<ambrel::Engine> engine_;
  OperationRunner* runner_ = nullptr;
  QLabel* statusPanel_ = nullptr;
  QFileDialog* txtDialog_ = nullptr;  // shared by the three ".txt" fields
  QFileDialog* csvDialog_ = nullptr;
  QFileDialog* xmlDialog_ = nullptr;
  QFileDialog* dumpDialog_ = nullptr;  // the Open Library dumps
  QFileDialog* saveListDialog_ = nullptr;
  QFileDialog* loadListDialog_ = nullptr;
  TFormSetFlag* FormSetFlag_ = nullptr;
  TFormRename* FormRename_ = nullptr;
  ResultsPage* results_ = nullptr;
  ReviewPage* review_ = nullptr;
  QList<int> listSizes_;  // the file list's room before the review took it
  DuplicatesPage* duplicates_ = nullptr;
  std::string duplicatesJournal_;                      // the journal of the last move of duplicates, for its undo
  const char* running_ = nullptr;                      // the button of the run in progress ("" for one without)
  std::vector<QPointer<QAbstractButton>> runButtons_;  // they wait while a run goes
  bool destroyed_ = false;
  bool closingForSignal_ = false;
  // The language the captions were built in: a change of the setting reaches them at the next start.
  ambrel::Language windowLanguage_ = ambrel::Language::Russian;
};
