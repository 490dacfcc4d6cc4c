// The window with a long list: a collection of BOOKS book files (default 100,000, in folders of
// 1,000) with the satellites of a finished batch (six in ten with a title, two with ISBNs only,
// one with text only, one failed, its row in the outcome file) is listed with the list caption's
// click, as a user would, and the results table is scrolled from top to bottom a page at a time
// with every page painted, then sorted by title; prints the times. Needs a display or
// QT_QPA_PLATFORM=offscreen (set when neither is there).
//   build/bin/bench_results_table [BOOKS=100000]
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "batch/book_results.h"
#include "batch/work_list.h"
#include "gui/main_window.h"
#include "gui/results_view.h"
#include "shell/book_outcome.h"
#include "shell/engine.h"
#include "support/temp_dir.h"

namespace {

// The temporary stream closes at the end of the statement, so the bytes are handed over on return.
// It creates no folders: the one in the path must exist already.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  const int books = argc > 1 ? std::atoi(argv[1]) : 100000;
  // Qt picks its platform plugin while the QApplication is constructed, so the variable has to be
  // set before that.
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  // Both folders are declared before the window and so outlive it. Keeping them apart leaves the
  // outcome file out of the folder being listed.
  ambrel::test::TempDir home, dir;

  QElapsedTimer made;
  made.start();
  {
    const ambrel::OutcomeFile outcomes(home.file(ambrel::kOutcomeFileName));
    std::string rows;
    for (int i = 0; i < books; ++i) {
      const std::string folder = dir.file("shelf " + std::to_string(i / 1000));
      // Book 0, 1000, 2000 and so on opens a new shelf, and this must come before the first Write
      // into it.
      if (i % 1000 == 0) mkdir(folder.c_str(), 0755);
      const std::string book = folder + "/Книга " + std::to_string(i) + ".pdf";
      Write(book, "%PDF-1.4\n");
      // The last digit of the number decides which satellites a book gets, each step up dropping
      // one more. Book 1237 lies in "shelf 1" with kind 7: it gets .info, .txt and .ISBN but no
      // .NameBook, and its state is Isbn. Kind 9 has the book file alone.
      const int kind = i % 10;
      ambrel::BookState state = ambrel::BookState::Failed;
      if (kind < 9) Write(book + ".info", "Pages:          " + std::to_string(100 + i % 300) + "\r\n");
      if (kind < 9) Write(book + ".txt", "text\r\n");
      if (kind < 8) Write(book + ".ISBN", "978-5-17-" + std::to_string(100000 + i % 900000) + "-1\r\n");
      if (kind < 6) Write(book + ".NameBook", "Автор " + std::to_string(i) + ". Название книги 2010г. 300с.\r\n");
      state = kind < 6   ? ambrel::BookState::Title
              : kind < 8 ? ambrel::BookState::Isbn
              : kind < 9 ? ambrel::BookState::NoIsbn
                         : ambrel::BookState::Failed;
      rows += ambrel::OutcomeRow({book, state, state == ambrel::BookState::Failed ? "текст не извлечён" : ""},
                                 "2026-12-15 10:00:00") +
              "\n";
    }
    // The rows are gathered in memory and written in one go, which spares a file operation per
    // book.
    Write(outcomes.path(), rows);
  }
  std::printf("collection of %d books with satellites made in %.1f s\n", books, Ms(made) / 1000);

  MainWindow form(home.path());
  form.resize(1180, 720);
  form.show();
  form.findChild<QLineEdit*>("EditDir")->setText(QString::fromStdString(dir.path().substr(0, dir.path().size() - 1)));
  // Every book lies in a shelf folder, one level below the folder chosen above.
  form.engine().settings().setChecked("CheckBoxSubDir", true);
  app.processEvents();

  for (int round = 0; round < 3; ++round) {
    QElapsedTimer t;
    t.start();
    {
      // The same listing without a window, as a yardstick. The time also takes in making the
      // engine, copying the settings and destroying both objects.
      ambrel::QuietHooks quiet;
      ambrel::Engine core(home.path(), quiet);
      core.settings().copyValuesFrom(form.engine().settings());
      ambrel::RebuildFileList(core);
    }
    const double listing = Ms(t);
    t.restart();
    form.GroupBoxLBFilesClick();
    form.waitForRun();
    app.processEvents();
    const double all = Ms(t);
    t.restart();
    // Reloaded once more by itself, to split the table's share from the whole listing. The states
    // still pending afterwards are worked off in the loop below.
    form.resultsPage()->model().reload();
    const double table = Ms(t);
    t.restart();
    std::vector<double> turns;
    // Each pass is one turn of the event loop, and its length is how long the window could not
    // answer the user.
    while (form.resultsPage()->model().statesPending()) {
      QElapsedTimer turn;
      turn.start();
      app.processEvents();
      turns.push_back(Ms(turn));
    }
    const double total = Ms(t);
    // Sorting puts the median at index size / 2 and the longest turn at the back; of 4 turns,
    // index 2 is taken.
    std::sort(turns.begin(), turns.end());
    std::printf("list building: %.0f ms in the window (the folder walk alone %.0f ms, the results table %.0f ms) for %d "
                "rows; the states then in %.0f ms over %zu turns of the event loop, median %.1f ms, the longest %.1f ms\n",
                all, listing, table, form.resultsPage()->model().rowCount(), total, turns.size(),
                turns.empty() ? 0.0 : turns[turns.size() / 2], turns.empty() ? 0.0 : turns.back());
  }
  // With 100,000 books the set-up above makes 60,000, 20,000, 10,000 and 10,000 of these.
  const auto& counts = form.resultsPage()->model().counts();
  std::printf("states: title %d, isbn %d, no-isbn %d, failed %d\n", counts[0], counts[1], counts[2], counts[3]);

  // Qt does not paint a hidden widget, so the table's tab has to be in front before anything is
  // timed.
  form.findChild<QTabWidget*>("PControlView")->setCurrentWidget(form.resultsPage());
  QTableView& table = form.resultsPage()->table();
  app.processEvents();
  QScrollBar* bar = table.verticalScrollBar();
  const int pages = 200;
  QElapsedTimer t;
  t.start();
  double worst = 0;
  for (int p = 0; p <= pages; ++p) {
    QElapsedTimer one;
    one.start();
    // The 201 stops are spread evenly from top to bottom: with a maximum of 100,000, p = 50 goes
    // to 25,000. The product is taken in long long because an int would overflow for a maximum
    // above some 10.7 million.
    bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * p / pages));
    // repaint() paints before it returns, whereas update() would only queue the work and leave it
    // out of the time.
    table.viewport()->repaint();
    worst = std::max(worst, Ms(one));
  }
  std::printf("scrolling: %d pages painted in %.0f ms, %.1f ms a page, the slowest %.1f ms\n", pages + 1, Ms(t),
              Ms(t) / (pages + 1), worst);
  t.restart();
  table.horizontalHeader()->setSortIndicator(ResultsModel::Title, Qt::AscendingOrder);
  table.viewport()->repaint();
  std::printf("sorting by title (every row's satellites read): %.0f ms\n", Ms(t));
  t.restart();
  // This sort starts from the title order, after the satellites were read for the sort before it.
  table.horizontalHeader()->setSortIndicator(ResultsModel::State, Qt::AscendingOrder);
  table.viewport()->repaint();
  std::printf("sorting by state: %.0f ms\n", Ms(t));
  t.restart();
  const auto rows = ambrel::ListResults(form.engine());
  std::printf("report rows (ambrel-cli report without the printing): %.0f ms for %zu rows\n", Ms(t), rows.size());
  return 0;
}
