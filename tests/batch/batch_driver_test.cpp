#include "batch/batch_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "batch/work_list.h"
#include "lookup/title_sources.h"
#include "shell/book_outcome.h"
#include "shell/dos_attributes.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Records which pipeline each book reached; a test can act inside a pipeline. The book comes to
// what the satellites the test wrote say, as the real stages tell it.
class FakeStages : public BatchStages {
 public:
  StageResult ProcessBook(const std::string& book, const BookFormat& format, const TitleLookup&) override {
    calls.push_back(std::string(format.name) + " " + book);
    if (during) during(book);
    if (FileExists(book + ".NameBook")) return {BookState::Title, {}, true};
    if (FileExists(book + ".ISBN")) return {BookState::Isbn, {}, false};
    if (FileExists(book + ".txt")) return {BookState::NoIsbn, {}, false};
    return {BookState::Failed, "текст не извлечён", false};
  }

  std::vector<std::string> calls;
  std::function<void(const std::string&)> during;
};

// Records its connects and disconnects among the calls of the stages.
class FakeDatabase : public TitleDatabase {
 public:
  // Keeps a reference to the list of the stages, which must therefore outlive this object. The
  // shared list shows that connecting comes before the first book and disconnecting after the
  // last.
  explicit FakeDatabase(std::vector<std::string>& calls) : calls_(calls) {}
  bool connected() const override { return connected_; }
  void ConnectMySQL(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {
    calls_.push_back("connect");
    connected_ = true;
  }
  void DisconnectMySQL() override {
    calls_.push_back("disconnect");
    connected_ = false;
  }
  // Gives no rows, so no title can come from the database in these tests.
  QueryRows Query(const std::string&) override { return {}; }

 private:
  std::vector<std::string>& calls_;
  bool connected_ = false;
};

class LineHooks : public test::RecordingHooks {
 public:
  // What a test does while the run goes: after each log line shown.
  void appendLog(OperationId log, std::string_view line) override {
    test::RecordingHooks::appendLog(log, line);
    if (onLine) onLine(line);
  }
  std::function<void(std::string_view)> onLine;
};

class Batch : public ::testing::Test {
 protected:
  Batch() : engine_(home_.path(), hooks_) {
    engine_.settings().setText("EditDir", books());
    // sources_ owns the fake, which refers to stages_.calls. stages_ is declared before sources_
    // and so is destroyed after it, which keeps the reference valid.
    sources_.setTitleDatabase(std::make_unique<FakeDatabase>(stages_.calls));
  }

  std::string books() const { return library_.path() + "books"; }
  std::string path(const std::string& name) const { return books() + "/" + name; }
  void file(const std::string& name, std::string_view bytes) { WriteBytes(path(name), bytes); }
  void run() {
    RebuildFileList(engine_);
    RunBatch(engine_, sources_, stages_);
  }
  // A batch of a.pdf and b.pdf paused as a.pdf is worked; once the run says it waits, `user`
  // acts from another thread (the window's).
  void runPausedAtTheFirstBook(const std::function<void()>& user) {
    file("a.pdf", "%PDF");
    file("b.pdf", "%PDF");
    stages_.during = [&](const std::string& book) {
      if (book.ends_with("a.pdf")) engine_.settings().setChecked("CBoxWaitIfPause", true);
    };
    std::thread acting;
    hooks_.onLine = [&](std::string_view line) {
      if (!line.ends_with(" Приостановлен ")) return;
      acting = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        user();
      });
    };
    run();
    acting.join();
  }
  // The lines of the books: without the notice of a run without a title source and the summary.
  std::vector<std::string> log() const {
    auto lines = hooks_.logLines();
    if (!lines.empty() && lines.front().starts_with("Нет источника названий")) lines.erase(lines.begin());
    if (!lines.empty() && lines.back().starts_with("Итог: ")) lines.pop_back();
    return lines;
  }

  test::TempDir home_, library_;
  LineHooks hooks_;
  Engine engine_;
  FakeStages stages_;
  TitleSources sources_;
};

// The group captures the seconds spent on the book, for tests that check the number.
const std::regex kTimeLine(R"(\d\d:\d\d:\d\d --- время обработки файла (\d+) сек)");

// With CheckBoxFISBN on, a book that already has its .ISBN file is passed over. Each book, skipped
// or not, gives four lines: heading, result, time and an empty one, so three books make 12.
TEST_F(Batch, ThreeBooksWithOneSkippedGiveABlockOfLinesEach) {
  file("a.pdf", "%PDF-1.5 ...");
  file("b.pdf", "%PDF-1.5 ...");
  file("b.pdf.ISBN", "5-02-013850-9\r\n");
  ASSERT_TRUE(SetDosHidden(path("b.pdf.ISBN")));  // a hidden satellite still counts for the skip rule
  file("c.djvu", "AT&TFORM....DJVM");
  engine_.settings().setChecked("CheckBoxFISBN", true);
  engine_.settings().setNumber("RGroupSetFAtt", 1);
  run();

  const auto lines = log();
  // The stages here read nothing: both worked books fail, each with a line that says why.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "1/3 ---  Обработка файла - " + path("a.pdf"));
  EXPECT_EQ(lines[1], " Ошибка книги: текст не извлечён");
  EXPECT_TRUE(std::regex_match(lines[2], kTimeLine)) << lines[2];
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "2/3 ---  Обработка файла - " + path("b.pdf"));
  EXPECT_EQ(lines[5], " пропущен");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[6], m, kTimeLine)) << lines[6];
  // A skipped book does no work, so its time is exactly 0 seconds; the times of the worked books
  // are left open.
  EXPECT_EQ(m[1], "0");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "3/3 ---  Обработка файла - " + path("c.djvu"));
  EXPECT_EQ(lines[9], " Ошибка книги: текст не извлечён");
  EXPECT_TRUE(std::regex_match(lines[10], kTimeLine));
  EXPECT_EQ(stages_.calls, (std::vector<std::string>{"pdf " + path("a.pdf"), "djvu " + path("c.djvu")}));
  // NameFile.txt holds just the book worked on last, not a list of them.
  EXPECT_EQ(LoadTextRetry(engine_.programFile("NameFile.txt")), path("c.djvu") + "\r\n");
  // A book that failed without an exception loses its .Error marker like one that succeeded.
  for (const char* book : {"a.pdf", "c.djvu"}) EXPECT_FALSE(FileExists(path(book) + ".Error")) << book;
}

TEST_F(Batch, ARunSaysWhenItHasNoTitleSourceAndEndsWithItsSummary) {
  file("found.pdf", "%PDF");
  file("isbn.pdf", "%PDF");
  file("nothing.pdf", "%PDF");
  file("unread.pdf", "%PDF");
  file("skipped.pdf", "%PDF");
  file("skipped.pdf.txt", "text");
  engine_.settings().setChecked("CheckBoxFTxt", true);
  engine_.settings().setNumber("RGroupSetFAtt", 1);
  // Plays the part of the tools by leaving the satellites they would make. unread.pdf gets no
  // text, nothing.pdf only text, isbn.pdf text and an ISBN, found.pdf a title as well.
  stages_.during = [&](const std::string& book) {
    if (!book.ends_with("unread.pdf")) WriteBytes(book + ".txt", "text");
    if (book.ends_with("found.pdf") || book.ends_with("isbn.pdf")) WriteBytes(book + ".ISBN", "5-02-033164-9\r\n");
    if (book.ends_with("found.pdf")) WriteBytes(book + ".NameBook", "title\r\n");
  };
  // The two steps of run() are taken apart so that a path with no file behind it can be added
  // after the list is built.
  RebuildFileList(engine_);
  engine_.workList().push_back("/gone.pdf");
  RunBatch(engine_, sources_, stages_);
  const auto lines = hooks_.logLines();
  EXPECT_TRUE(lines.front().starts_with("Нет источника названий: база ISBN не загружена")) << lines.front();
  ASSERT_EQ(hooks_.summaries.size(), 1u);
  // Five files and /gone.pdf make 6 in the list. found, isbn, nothing and unread are worked on,
  // which is 4; skipped.pdf, which has its .txt, and the missing book are the 2 passed over.
  // Errors are counted beside these groups and not as a third one, since 4 and 2 already make 6.
  EXPECT_TRUE(std::regex_match(hooks_.summaries[0], std::regex("Итог: книг в списке 6, обработано 4, пропущено 2, "
                                                               "названия найдены 1, ISBN без названия 1, ошибок 2 "
                                                               "\\(список: .*/Failed-\\d{8}-\\d{6}\\.LFs\\), время 0:0\\d")))
      << hooks_.summaries[0];
}

TEST_F(Batch, ThePipelineIsChosenByExtensionWithoutRegardToCaseAndBySignatureAnywhere) {
  // The signature begins at offset 510, so "AT" lies before the 512-byte border and "&TFORM" after
  // it. A search that looks at such blocks one by one, with no overlap, would miss it.
  std::string acrossBorder(510, 'x');
  acrossBorder += "AT&TFORM";
  file("A.PDF", "%PDF-1.4");
  file("fake.pdf", "not a pdf at all");
  file("late.djv", acrossBorder);
  // Here the signature lies beyond the first 64 KiB, so reading only the start of a file is not
  // enough.
  file("B.DjVu", std::string(70000, '.') + "AT&TFORM");
  file("plain.djvu", "DJVU without its signature");
  // The masks are in lower case and must still pick up A.PDF and B.DjVu.
  engine_.settings().setText("EditExt", "*.pdf;*.djv*");
  run();
  EXPECT_EQ(stages_.calls, (std::vector<std::string>{"pdf " + path("A.PDF"), "djvu " + path("B.DjVu"),
                                                     "djvu " + path("late.djv")}));
  // Books that reached no pipeline were still marked, unmarked and hidden again.
  EXPECT_FALSE(FileExists(path("fake.pdf.Error")));

  EXPECT_TRUE(FileContainsText(path("late.djv"), "AT&TFORM"));
  EXPECT_FALSE(FileContainsText(path("plain.djvu"), "AT&TFORM"));
  // A file shorter than the text sought, 2 bytes against 4, means "not found", while a file that
  // is missing is an error and throws.
  WriteBytes(path("short.pdf"), "%P");
  EXPECT_FALSE(FileContainsText(path("short.pdf"), "%PDF"));
  EXPECT_THROW(FileContainsText(path("missing.pdf"), "%PDF"), FileError);
}

TEST_F(Batch, StopDuringABookLeavesItAsItWasBeforeAndEndsTheRun) {
  file("a.pdf", "%PDF");
  file("a.pdf.ISBN", "5-02-033164-9\r\n");  // typed by the user
  file("a.pdf.NameBook", "found by an earlier run\r\n");
  file("a.pdf.tth", "old tth from an earlier run\r\n");
  file("b.pdf", "%PDF");
  stages_.during = [&](const std::string& book) {
    ASSERT_TRUE(SaveTextRetry("half made", book + ".txt"));
    ASSERT_TRUE(SaveTextRetry("half made", book + ".ISBN"));
    ASSERT_TRUE(DeleteFileRetry(book + ".NameBook"));
    engine_.StopFlag = true;  // Stop clicked while the tools ran
  };
  run();
  EXPECT_EQ(ReadBytes(path("a.pdf.ISBN")), "5-02-033164-9\r\n");
  EXPECT_EQ(ReadBytes(path("a.pdf.NameBook")), "found by an earlier run\r\n");
  EXPECT_EQ(ReadBytes(path("a.pdf.tth")), "old tth from an earlier run\r\n");
  for (const char* ext : {".txt", ".Error"}) EXPECT_FALSE(FileExists(path("a.pdf") + ext)) << ext;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(books()), {}), 5) << "no temporary file left";
  EXPECT_EQ(stages_.calls.size(), 1u) << "the run ends after the stopped book";
  const auto lines = log();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], " Сателлиты книги возвращены такими, как до обработки (возвращено 2, убрано 1)");
  EXPECT_TRUE(std::regex_match(lines[2], kTimeLine));
  // What the book is now is what it was: the title of the earlier run.
  EXPECT_EQ(OutcomeFile(engine_.programFile(kOutcomeFileName)).Latest().at(path("a.pdf")).state, BookState::Title);
}

// A book an earlier run failed, stopped in this one: it is as it was, failed then, but no failure
// of this run (no line, no failed list, no error in the summary).
TEST_F(Batch, AStoppedBookThatFailedBeforeIsNoFailureOfThisRun) {
  file("a.pdf", "%PDF");
  file("a.pdf.info", "Pages: 3\r\n");
  ASSERT_TRUE(OutcomeFile(engine_.programFile(kOutcomeFileName)).Append({path("a.pdf"), BookState::Failed, "было"}));
  stages_.during = [&](const std::string&) { engine_.StopFlag = true; };
  run();
  EXPECT_EQ(OutcomeFile(engine_.programFile(kOutcomeFileName)).Latest().at(path("a.pdf")).state, BookState::Failed);
  for (const std::string& line : log()) EXPECT_EQ(line.find("Ошибка книги"), std::string::npos) << line;
  ASSERT_FALSE(hooks_.summaries.empty());
  EXPECT_NE(hooks_.summaries.back().find("ошибок 0,"), std::string::npos) << hooks_.summaries.back();
}

TEST_F(Batch, PauseHoldsTheNextBookUntilReleased) {
  runPausedAtTheFirstBook([&] { engine_.setPaused(false); });
  const auto lines = log();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(\d\d:\d\d:\d\d Приостановлен )"))) << lines[4];
  EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(\d\d:\d\d:\d\d Продолжаю )"))) << lines[5];
  EXPECT_EQ(lines[6], "2/2 ---  Обработка файла - " + path("b.pdf"));
  EXPECT_EQ(stages_.calls.size(), 2u);
}

// A Stop while the batch waits at the pause ends it there: the next book is not begun.
TEST_F(Batch, AStopAtThePauseBeginsNoOtherBook) {
  runPausedAtTheFirstBook([&] { engine_.RequestStop(); });
  EXPECT_EQ(stages_.calls.size(), 1u);
  for (const std::string& line : log()) EXPECT_FALSE(line.starts_with("2/2 ")) << line;
  ASSERT_FALSE(hooks_.summaries.empty());
  EXPECT_NE(hooks_.summaries.back().find("остановлено 0"), std::string::npos) << hooks_.summaries.back();
  EXPECT_TRUE(engine_.settings().checked("CBoxWaitIfPause")) << "the pause is the user's";
}

TEST_F(Batch, SatellitesAreShownForTheBookAndHiddenAfterwardsWhenAsked) {
  file("a.pdf", "%PDF");
  file("a.pdf.txt", "text");
  ASSERT_TRUE(SetDosHidden(path("a.pdf.txt")));
  bool visibleDuringPipeline = false;
  stages_.during = [&](const std::string& book) {
    visibleDuringPipeline = !HasHiddenOrSystemAttribute(book + ".txt");
    // While the book is being worked on, its .Error marker exists and holds the time of day as its
    // single line.
    EXPECT_TRUE(std::regex_match(LoadTextRetry(book + ".Error"), std::regex("\\d\\d:\\d\\d:\\d\\d\r\n")));
  };
  run();
  EXPECT_TRUE(visibleDuringPipeline);
  EXPECT_TRUE(HasHiddenOrSystemAttribute(path("a.pdf.txt")));

  // With the value 1 satellites are left visible after the book; the first run, with the setting
  // untouched, hid them again.
  engine_.settings().setNumber("RGroupSetFAtt", 1);
  // The list from run() is still in the engine, so the same book is worked on again without a
  // rebuild.
  RunBatch(engine_, sources_, stages_);
  EXPECT_FALSE(HasHiddenOrSystemAttribute(path("a.pdf.txt")));
}

// The run walks the list as it took it at its start: the list changed meanwhile (a list the
// window shows anew) changes nothing of it.
TEST_F(Batch, AListChangedUnderTheRunChangesNothingOfIt) {
  file("a.pdf", "%PDF");
  file("b.pdf", "%PDF");
  file("c.pdf", "%PDF");
  stages_.during = [&](const std::string&) { engine_.workList().resize(1); };
  run();
  EXPECT_EQ(stages_.calls.size(), 3u);
}

// The book folder typed anew after its list was made: the batch lists the new folder first, and
// never walks the old list under it (every book "gone", a failed list of books that never were).
TEST_F(Batch, AListOfAnotherFolderIsMadeAgainBeforeTheBatch) {
  file("a.pdf", "%PDF");
  RebuildFileList(engine_);
  const std::string other = library_.path() + "other";
  WriteBytes(other + "/x.pdf", "%PDF");
  engine_.settings().setText("EditDir", other);
  RunBatch(engine_, sources_, stages_);
  EXPECT_EQ(stages_.calls, (std::vector<std::string>{"pdf " + other + "/x.pdf"}));
  const auto lines = hooks_.logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Список книг составлен для папки " + books() + ", а папка с книгами теперь " + other +
                          ": список составлен заново"),
            lines.end());
  EXPECT_TRUE(hooks_.summaries.back().starts_with("Итог: книг в списке 1,")) << hooks_.summaries.back();
}

TEST_F(Batch, MySqlIsOpenedForTheRunAndClosedHoweverItEnds) {
  engine_.settings().setChecked("CkBoxUseMySQL", true);
  // No file is written before the first run, so the folder is made by hand to have an existing but
  // empty one.
  std::filesystem::create_directories(books());
  run();  // an empty list
  EXPECT_EQ(stages_.calls, (std::vector<std::string>{"connect", "disconnect"}));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log()[0].find("нет ни одной книги"), std::string::npos) << "the empty folder's line alone";

  // The list still holds the calls of the first run, which would upset the exact comparison below.
  stages_.calls.clear();
  file("broken.pdf", "%PDF");
  stages_.during = [](const std::string& book) { throw FileError("Не удалось прочитать файл " + book); };
  // The exception passes out of RunBatch to the caller, and the disconnect must happen on that way
  // too.
  EXPECT_THROW(run(), FileError) << "an error no step catches ends the run";
  EXPECT_EQ(stages_.calls, (std::vector<std::string>{"connect", "pdf " + path("broken.pdf"), "disconnect"}));
  // The marker is taken away when a book ends in the ordinary way, so one that remains points to
  // the book that broke the run.
  EXPECT_TRUE(FileExists(path("broken.pdf.Error"))) << "the book keeps its marker";
}

TEST_F(Batch, AListedBookThatIsGoneOrNoRegularFileGetsNoSatellite) {
  file("a.pdf", "%PDF");
  file("gone.pdf", "%PDF");
  file("fifo.pdf", "%PDF");
  // The list has to be built while all three are regular files; the two are taken away afterwards
  // so that the batch meets them as listed paths.
  RebuildFileList(engine_);
  std::remove(path("gone.pdf").c_str());
  std::remove(path("fifo.pdf").c_str());
  // Opening a FIFO for reading blocks until something writes to it, so the batch has to look at
  // the kind of file before it opens the book, or this test would hang.
  ASSERT_EQ(mkfifo(path("fifo.pdf").c_str(), 0644), 0);
  RunBatch(engine_, sources_, stages_);
  EXPECT_EQ(stages_.calls, std::vector<std::string>{"pdf " + path("a.pdf")}) << "the run goes on after them";
  for (const char* name : {"gone.pdf", "fifo.pdf"}) {
    for (std::string_view ext : kAllSatellites) EXPECT_FALSE(FileExists(path(name) + std::string(ext))) << name << ext;
  }
  const auto lines = log();
  // One line for the missing file and one for the FIFO: both get the same message.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " нет такого файла (или это не обычный файл), пропущен"), 2);
}

}  // namespace
}  // namespace ambrel
