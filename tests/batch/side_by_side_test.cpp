// Several books in work at once: everything visible is that of the serial batch.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/book_results.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/batch_run.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// What a test does while the run goes: after each log line shown.
class StoppingHooks : public test::RecordingHooks {
 public:
  void appendLog(OperationId log, std::string_view line) override {
    test::RecordingHooks::appendLog(log, line);
    if (onLine) onLine();
  }
  std::function<void()> onLine;
};

using Outcome = test::RunOutcome;

class SideBySide : public ::testing::Test {
 protected:
  SideBySide() {
    test::WriteBytes(home_.file("base.txt"),
                     Utf8ToCp1251("5020331649;Война и мир;Толстой Л.Н.;2001;1200;5-02-033164-9\r\n"
                                  "9785170000001;Сборник задач;blank_name;2010;300;978-5-17-000000-1\r\n"));
    // A mixed collection: titles found in PDF and DjVu, an ISBN the base does not know, no
    // ISBN, books the tools cannot read, a book skipped by its title satellite.
    const std::string dir = pristine_.path();
    for (int copy = 0; copy < 2; ++copy) {
      const std::string n = std::to_string(copy);
      samples::MakeTextPdf(dir + n + "1 Толстой.pdf", 12, [](int k) {
        return k == 2 ? std::string("Moskva 2001 ISBN 5-02-033164-9") : "page " + std::to_string(k);
      });
      samples::MakeTextDjvu(dir + n + "2 Задачи.djvu", 9, [](int k) {
        return k == 9 ? std::string("ISBN 978-5-17-000000-1") : "page " + std::to_string(k);
      });
      samples::MakeTextPdf(dir + n + "3 unknown.pdf", 3, [](int) { return std::string("ISBN 978-0-00-000000-2"); });
      samples::MakeTextDjvu(dir + n + "4 без ISBN.djv", 4, [](int k) { return "no number on page " + std::to_string(k); });
      test::WriteBytes(dir + n + "5 broken.pdf", "%PDF-1.4 nothing else");
      test::WriteBytes(dir + n + "6 broken.djvu", "AT&TFORM but not a djvu");
    }
    samples::MakeTextPdf(dir + "7 done.pdf", 2, [](int) { return std::string("ISBN 5-02-033164-9"); });
    test::WriteBytes(dir + "7 done.pdf.NameBook", "a title found before\r\n");
  }

  std::string books() const { return library_.path() + "books"; }

  // A run over a fresh copy of the collection with `atOnce` books in work.
  Outcome Run(int atOnce, const std::function<void(Engine&)>& during = {}) {
    fs::remove_all(books());
    fs::copy(pristine_.path(), books());
    fs::remove(home_.file("Outcomes.tsv"));  // no outcome of an earlier run may stand in for this one's
    return RunAgain(atOnce, false, during);
  }
  // A run over what the book folder holds now; with `skipDescribed` books with an ".info" are
  // passed over.
  Outcome RunAgain(int atOnce, bool skipDescribed, const std::function<void(Engine&)>& during = {}) {
    StoppingHooks hooks;
    Engine engine(home_.path(), hooks);
    TitleSources sources;
    Settings& s = engine.settings();
    s.setText("EditDir", books());
    s.setText("EditNBazaISBN", home_.file("base.txt"));
    s.setChecked("CBoxUseOCR", false);
    s.setChecked("CheckBoxFNameBook", true);
    s.setChecked("CheckBoxFInfo", skipDescribed);
    s.setNumber("SpinEditBooksAtOnce", atOnce);
    EXPECT_TRUE(LoadBaseFromSettings(engine, sources));
    RebuildFileList(engine);
    if (afterListing_) afterListing_(engine);
    if (during) hooks.onLine = [&] { during(engine); };
    BookPipelines stages(engine);
    RunBatch(engine, sources, stages);
    EXPECT_TRUE(test::ChildProcesses().empty());
    return test::CollectRun(engine, hooks, books(), home_.path());
  }

  test::TempDir home_, library_, pristine_;
  std::function<void(Engine&)> afterListing_;  // changes the list a run builds
};

TEST_F(SideBySide, SatellitesLogAndSummaryAreThoseOfTheSerialRun) {
  const Outcome serial = Run(1);
  // The serial run itself is what the pipelines make of these books.
  EXPECT_EQ(serial.files.at("01 Толстой.pdf.NameBook"),
            Utf8ToCp1251("Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n"));
  EXPECT_EQ(serial.files.at("12 Задачи.djvu.NameBook"),
            Utf8ToCp1251("Сборник задач 2010г. 300с. ISBN 978-5-17-000000-1\r\n"));
  EXPECT_EQ(serial.files.count("03 unknown.pdf.NameBook"), 0u);
  EXPECT_EQ(serial.files.count("7 done.pdf.info"), 0u);
  EXPECT_EQ(serial.summary,
            "Итог: книг в списке 13, обработано 12, пропущено 1, названия найдены 4, ISBN без названия 2, "
            "ошибок 4 (список: Failed.LFs), время М:СС");
  EXPECT_EQ(serial.lastBook, books() + "/16 broken.djvu\r\n");  // PDFs are listed first
  EXPECT_EQ(serial.failedList, books() + "\r\n/05 broken.pdf\r\n/15 broken.pdf\r\n/06 broken.djvu\r\n/16 broken.djvu\r\n");
  EXPECT_NE(serial.report.find("01 Толстой.pdf\t" + books() + "\t12\t5-02-033164-9\tТолстой Л.Н. Война и мир 2001г. "
                               "1200с. ISBN 5-02-033164-9\ttitle\t\n"),
            std::string::npos)
      << serial.report;
  for (const int atOnce : {2, 4}) {
    const Outcome side = Run(atOnce);
    EXPECT_EQ(side.files, serial.files) << atOnce;
    EXPECT_EQ(side.log, serial.log) << atOnce;
    EXPECT_EQ(side.summary, serial.summary) << atOnce;
    EXPECT_EQ(side.lastBook, serial.lastBook) << atOnce;
    EXPECT_EQ(side.report, serial.report) << atOnce;
    EXPECT_EQ(side.failedList, serial.failedList) << atOnce;
  }
}

// A list naming the same DjVu book four times, four books at once: each book is worked once
// (the repeats are said in the log), and its text is that of the serial run, not page 1 thrice.
TEST_F(SideBySide, ABookListedSeveralTimesIsWorkedOnce) {
  const Outcome serial = Run(1);
  afterListing_ = [](Engine& engine) {
    auto& list = engine.workList();
    const auto djvu = std::find_if(list.begin(), list.end(), [](const std::string& item) { return item.ends_with(".djvu"); });
    ASSERT_NE(djvu, list.end());
    const std::string repeated = *djvu;
    list.insert(list.begin() + 1, {repeated, repeated, repeated});
  };
  for (const int atOnce : {1, 4}) {
    const Outcome repeated = Run(atOnce);
    EXPECT_EQ(repeated.files, serial.files) << atOnce;
    EXPECT_EQ(repeated.summary, serial.summary) << atOnce;
    EXPECT_NE(std::find(repeated.log.begin(), repeated.log.end(),
                        "Повторы в списке пропущены: 3 (каждая книга обрабатывается один раз)"),
              repeated.log.end())
        << atOnce;
  }
}

TEST_F(SideBySide, StopEndsEveryBookInWorkAsAfterStopAndASecondRunCompletesTheCollection) {
  const Outcome serial = Run(1);
  // Stop as soon as the first book has its page count: the first books are in work.
  const Outcome stopped = Run(4, [](Engine& engine) {
    auto lines = dynamic_cast<test::RecordingHooks&>(engine.hooks()).logLines();
    if (std::find(lines.begin(), lines.end(), "Страниц 12") != lines.end()) engine.StopFlag = true;
  });
  std::vector<std::string> started;
  const std::regex header(R"(\d+/13 ---  Обработка файла - .*/(.*))");
  for (const std::string& line : stopped.log) {
    std::smatch m;
    if (std::regex_match(line, m, header)) started.push_back(m[1]);
  }
  EXPECT_LT(started.size(), 13u);  // no book starts after Stop
  int cleared = 0;
  for (const std::string& book : started) cleared += stopped.files.count(book + ".info") + stopped.files.count(book + ".txt") == 0;
  EXPECT_GE(cleared, 1);
  for (const auto& [name, bytes] : stopped.files) {
    EXPECT_FALSE(name.ends_with(".Error")) << name;
    // A satellite left is one the serial run makes, whole.
    if (serial.files.count(name)) {
      EXPECT_EQ(bytes, serial.files.at(name)) << name;
    }
  }

  // Again over what the stopped run left, books with a description passed over.
  EXPECT_EQ(RunAgain(4, true).files, serial.files);
}

// Every book has what its user and an earlier run gave it (a typed ISBN, a hash); a Stop with four
// books in work leaves each of them with it, whole, and without anything half made.
TEST_F(SideBySide, AStopLeavesEveryBookInWorkAsItWasBefore) {
  std::vector<std::string> listed;
  afterListing_ = [&](Engine& engine) {
    for (const std::string& item : engine.workList()) {
      listed.push_back(engine.bookPath(item));
      test::WriteBytes(listed.back() + ".ISBN", "9785170000001\r\n");
      test::WriteBytes(listed.back() + ".tth", "an earlier hash\r\n");
    }
  };
  const Outcome stopped = Run(4, [](Engine& engine) {
    auto lines = dynamic_cast<test::RecordingHooks&>(engine.hooks()).logLines();
    if (std::find(lines.begin(), lines.end(), "Страниц 12") != lines.end()) engine.StopFlag = true;
  });
  ASSERT_EQ(listed.size(), 13u);
  std::smatch count;
  ASSERT_TRUE(std::regex_search(stopped.summary, count, std::regex("остановлено ([0-9]+)"))) << stopped.summary;
  EXPECT_GE(std::stoi(count[1]), 1) << "books were in work at the Stop: " << stopped.summary;
  std::size_t untouched = 0;
  for (const std::string& book : listed) {
    EXPECT_EQ(test::ReadBytes(book + ".tth"), "an earlier hash\r\n") << book;
    EXPECT_NE(LoadTextRetry(book + ".ISBN").find("9785170000001\r\n"), std::string::npos) << book;
    EXPECT_FALSE(FileExists(book + ".Error")) << book;
    untouched += !FileExists(book + ".info") && !FileExists(book + ".txt");
  }
  EXPECT_GT(untouched, 0u);
  for (const auto& e : fs::directory_iterator(books()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".~ambrel-")) << e.path();
}

}  // namespace
}  // namespace ambrel
