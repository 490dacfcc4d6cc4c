// Pictures of the window for the README and for checking its sizes by eye:
//   ambrel-screenshot OUT.png [WIDTH HEIGHT | min] [SAMPLE_FOLDER]
// With a sample folder (ambrel-make-sample's), the batch runs over it first, as a user would: the
// list, "Индекс названий", "Загрузка в память", "Название по тексту" on, "Старт!". AMBREL_SCREENSHOT_TAB=N shows page N
// (from 0) instead; AMBREL_SCREENSHOT_RESULTS=1 shows the results table below, AMBREL_SCREENSHOT_DUPLICATES=1 the
// duplicates of the list found; AMBREL_SCREENSHOT_BOOKS=N lists N
// made-up books (files that need not exist) to see a long list; AMBREL_SCREENSHOT_RENAME=TEMPLATE
// pictures the rename dialog instead, its preview of that template shown; AMBREL_SCREENSHOT_ENGLISH=1
// shows the window in English, as RGroupLanguage chooses it; AMBREL_SCREENSHOT_REVIEW=NAME shows the
// review on the book whose file name holds NAME, its page drawn.
// AMBREL_SCREENSHOT_DURING=MS takes the window MS after Start, while the batch goes, and stops it.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <cstdlib>
#include <iostream>

#include "gui/form_rename.h"
#include "gui/main_window.h"
#include "gui/results_view.h"
#include "gui/review_view.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: ambrel-screenshot OUT.png [WIDTH HEIGHT | min] [SAMPLE_FOLDER]\n";
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  ambrel::test::TempDir home;
  if (std::getenv("AMBREL_SCREENSHOT_ENGLISH"))
    ambrel::WriteFileAtomically(home.path() + "ops2.txt", "RGroupLanguage.ItemIndex=1\r\n");
  MainWindow form(home.path());
  int next = 2;
  if (argc > next && std::string(argv[next]) == "min") {
    form.resize(form.minimumSize());
    ++next;
  } else if (argc > next + 1 && std::atoi(argv[next]) > 0) {
    form.resize(std::atoi(argv[next]), std::atoi(argv[next + 1]));
    next += 2;
  }
  form.show();
  app.processEvents();
  if (argc > next) {
    const QString sample = QString::fromLocal8Bit(argv[next]);
    form.findChild<QLineEdit*>("EditDir")->setText(sample + "/books");
    form.findChild<QLineEdit*>("EditNBazaISBN")->setText(sample + "/base.txt");
    form.GroupBoxLBFilesClick();
    form.waitForRun();
    form.findChild<QCheckBox*>("CBoxTitleByText")->setChecked(true);
    form.ButtonIndexTitlesClick();
    form.waitForRun();
    form.ButtonLoadInMemISBNClick();
    form.waitForRun();
    form.ButtonStartClick();
    // The window while the batch goes (AMBREL_SCREENSHOT_DURING=MS: taken MS after Start).
    if (const char* during = std::getenv("AMBREL_SCREENSHOT_DURING")) {
      QElapsedTimer going;
      going.start();
      while (going.elapsed() < std::atoi(during)) app.processEvents(QEventLoop::AllEvents, 20);
      const bool taken = form.grab().save(QString::fromLocal8Bit(argv[1]));
      form.ButtonStopClick();
      form.waitForRun();
      return taken ? 0 : 1;
    }
    form.waitForRun();
  }
  if (const char* books = std::getenv("AMBREL_SCREENSHOT_BOOKS")) {
    auto& list = form.engine().workList();
    list.clear();
    for (int i = 0, n = std::atoi(books); i < n; ++i)
      list.push_back("/shelf " + std::to_string(i / 1000) + "/book " + std::to_string(i) + ".pdf");
    form.engine().hooks().workListChanged();
  }
  if (std::getenv("AMBREL_SCREENSHOT_RESULTS")) {
    auto* view = form.findChild<QTabWidget*>("PControlView");
    view->setCurrentWidget(form.findChild<QWidget*>("TabResults"));
    auto* splitter = form.findChild<QSplitter*>("Splitter1");  // the table gets the room, as a user would give it
    splitter->setSizes({splitter->height() / 5, splitter->height() * 4 / 5});
    while (auto* results = form.findChild<ResultsPage*>("TabResults")) {
      if (!results->model().statesPending()) break;
      app.processEvents();
    }
    QElapsedTimer drawing;  // the rows' pictures, drawn on their own thread
    drawing.start();
    while (drawing.elapsed() < 2000) app.processEvents(QEventLoop::AllEvents, 20);
  }
  if (std::getenv("AMBREL_SCREENSHOT_DUPLICATES")) {  // the duplicates of the list, searched for
    form.ButtonFindDuplicatesClick();
    form.waitForRun();
    auto* view = form.findChild<QTabWidget*>("PControlView");
    view->setCurrentWidget(form.findChild<QWidget*>("TabDuplicates"));
  }
  if (const char* name = std::getenv("AMBREL_SCREENSHOT_REVIEW")) {
    form.openReview();
    ReviewPage* review = form.reviewPage();
    while (review->position() < review->books().size() &&
           review->books()[review->position()].book.find(name) == std::string::npos)
      review->next();
    QElapsedTimer waited;
    waited.start();
    while (!review->pictureShown() && waited.elapsed() < 5000) {
      app.processEvents(QEventLoop::AllEvents, 50);
      const QString said = review->findChild<QLabel*>("LabelReviewPicture")->text();
      if (said.contains(':') && !review->pictureShown() && waited.elapsed() > 500)
        break;  // a page that cannot be drawn
    }
  }
  if (const char* tab = std::getenv("AMBREL_SCREENSHOT_TAB"))
    form.findChild<QTabWidget*>("PControlAll")->setCurrentIndex(std::atoi(tab));
  app.processEvents();
  std::cout << "window " << form.width() << " x " << form.height() << " (minimum " << form.minimumWidth() << " x "
            << form.minimumHeight() << "), tab strip " << form.findChild<QTabWidget*>("PControlAll")->tabBar()->sizeHint().width()
            << std::endl;
  if (const char* tpl = std::getenv("AMBREL_SCREENSHOT_RENAME")) {
    form.ButtonRenameByTemplateClick();
    TFormRename* dialog = form.formRename();
    dialog->findChild<QLineEdit*>("EditRenameTemplate")->setText(QString::fromUtf8(tpl));
    dialog->ButtonRenamePreviewClick();
    form.waitForRun();
    app.processEvents();
    return dialog->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
