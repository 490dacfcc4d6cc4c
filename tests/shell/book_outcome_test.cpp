/*
 * Checks how a book's state is worked out, how notes about trouble become one reason, and how
 * outcomes are kept in a file. The state comes from the satellites on disk together with the last
 * recorded outcome, if there is one. The outcome file grows by appended rows, and reading it gives
 * the last valid row of each book. It must survive rows cut short, several writing processes and a
 * compaction running beside them.
 */
#include "shell/book_outcome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::TempDir;
using test::WriteBytes;

TEST(BookState, EveryStateFromTheSatellitesAndTheLastOutcome) {
  struct Case {
    const char* name;
    std::vector<const char*> satellites;
    std::optional<BookState> last;  // the state of the last outcome, when there is one
    BookState state;
    const char* reason;
  };
  // Without a last outcome the furthest satellite decides: .NameBook, then .ISBN, then .txt, while
  // .info alone or an .Error means failure. A last failure beats even .NameBook, but a last
  // success does not count against the disk: with just .txt and .ISBN left, Title becomes Isbn.
  const Case cases[] = {
      {"nothing yet", {}, std::nullopt, BookState::New, ""},
      {"a title", {".info", ".txt", ".ISBN", ".NameBook"}, std::nullopt, BookState::Title, ""},
      {"ISBNs alone", {".info", ".txt", ".ISBN"}, std::nullopt, BookState::Isbn, ""},
      {"text without ISBN", {".info", ".txt"}, std::nullopt, BookState::NoIsbn, ""},
      {"pages counted, text not read", {".info"}, std::nullopt, BookState::Failed, "текст не извлечён"},
      {"a run that never finished it", {".info", ".txt", ".Error"}, std::nullopt, BookState::Failed,
       "обработка не завершена (есть .Error)"},
      // The last run's failure stands over older satellites: a failure never looks like success.
      {"failed over an older title", {".txt", ".ISBN", ".NameBook"}, BookState::Failed, BookState::Failed, "why"},
      {"failed with nothing", {}, BookState::Failed, BookState::Failed, "why"},
      {"stopped", {}, BookState::Stopped, BookState::Stopped, "why"},
      {"skipped, nothing found", {".tth"}, BookState::Skipped, BookState::Skipped, "why"},
      // A skip says nothing new about a book whose satellites say what was found.
      {"skipped with a title", {".NameBook"}, BookState::Skipped, BookState::Title, ""},
      // Satellites made after a good run (deleted titles, a manual ISBN) are what counts.
      {"worked, titles deleted since", {".txt", ".ISBN"}, BookState::Title, BookState::Isbn, ""},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    const std::string book = dir.file("b.pdf");
    WriteBytes(book, "%PDF");
    for (const char* ext : c.satellites) WriteBytes(book + ext, "x\r\n");
    // The reason "why" marks where the result came from: it may appear only in the cases where the
    // last outcome decides.
    const BookOutcome last{book, c.last.value_or(BookState::New), "why"};
    // A null pointer stands for a book with no recorded outcome, which is not the same as one
    // recorded as New.
    const BookOutcome now = StateOfBook(book, c.last ? &last : nullptr);
    EXPECT_EQ(StateName(now.state), StateName(c.state)) << c.name;
    EXPECT_EQ(now.reason, c.reason) << c.name;
  }
  for (BookState s : kBookStates) EXPECT_EQ(StateOfName(StateName(s)), s);
  EXPECT_FALSE(StateOfName("found"));
}

TEST(BookTrouble, TheReasonTheFallbackAndTheToolsWords) {
  BookTrouble t;
  EXPECT_EQ(t.text("текст не извлечён"), "текст не извлечён");
  t.note("первая");
  t.note("вторая");
  t.noteTool("pdfinfo: Command Line Error: Incorrect password");
  // The first note wins and the second is dropped. The tool's words go in brackets, and because
  // they speak of a wrong password, the plain statement about encryption is put in front.
  EXPECT_EQ(t.text("x"), "зашифрован, нужен пароль; первая (pdfinfo: Command Line Error: Incorrect password)");
  t.clear();
  EXPECT_EQ(t.text("x"), "x");
}

TEST(OutcomeFile, RowsKeepAnyPathAndTheLastRowOfABookWins) {
  const TempDir dir;
  const OutcomeFile file(dir.file("Outcomes.tsv"));
  EXPECT_TRUE(file.Latest().empty());  // no file yet
  // The tab, line break and backslash would break a file of tab-separated rows if they were not
  // escaped.
  const std::string odd = "/книги/tab\there/new\nline/back\\slash.pdf";
  ASSERT_TRUE(file.Append({odd, BookState::Failed, "pdfinfo:\tline one\nline two"}));
  ASSERT_TRUE(file.Append({"/a.pdf", BookState::Failed, "first"}));
  ASSERT_TRUE(file.Append({"/a.pdf", BookState::Title, ""}));
  const auto latest = file.Latest();
  // Three rows were appended, but "/a.pdf" has two of them and counts once.
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest.at(odd).reason, "pdfinfo:\tline one\nline two");
  EXPECT_EQ(latest.at("/a.pdf").state, BookState::Title);

  // A row has four fields: time, state, path and reason. Refused are an empty row, one without the
  // tab before its reason, an unknown state, an empty path, an unknown escape and a fifth field.
  for (const char* bad : {"", "2026-01-01 10:00:00\ttitle\t/a.pdf", "t\tfound\t/a.pdf\t", "t\ttitle\t\t",
                          "t\ttitle\t/a\\q.pdf\t", "t\ttitle\t/a.pdf\tr\textra"})
    EXPECT_FALSE(ParseOutcomeRow(bad)) << bad;
}

TEST(OutcomeFile, ARowCutByACrashIsPassedOverAndNeverGluedToTheNext) {
  const TempDir dir;
  const OutcomeFile file(dir.file("Outcomes.tsv"));
  ASSERT_TRUE(file.Append({"/a.pdf", BookState::Title, ""}));
  const std::string whole = test::ReadBytes(file.path());
  // The half row has neither a reason field nor a line end, so it fails to parse.
  WriteBytes(file.path(), whole + "2026-12-15 10:00:00\tfailed\t/b.p");  // the crash
  EXPECT_EQ(file.Latest().count("/b.p"), 0u);
  // The file does not end in a line break now, so Append has to start a new line first; otherwise
  // this row would be lost with the broken one.
  ASSERT_TRUE(file.Append({"/c.pdf", BookState::Isbn, ""}));
  const auto latest = file.Latest();
  EXPECT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest.at("/c.pdf").state, BookState::Isbn);
}

TEST(OutcomeFile, TwoWritersAtOnceAndACompactionLoseNoRow) {
  const TempDir dir;
  const OutcomeFile file(dir.file("Outcomes.tsv"));
  // Each writer goes through 100 books 30 times and writes Title only in its last 100 rows, one
  // for each book. If such a row were lost, its book would still read as Failed.
  constexpr int kRows = 3000;
  // Two processes append (as two runs would), while this one compacts the file under them.
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      // Append stands to the left of the && so that the remaining rows are written even after one
      // has failed.
      for (int i = 0; i < kRows; ++i)
        ok = file.Append({"/w" + std::to_string(w) + "/" + std::to_string(i % 100) + ".pdf",
                          i < kRows - 100 ? BookState::Failed : BookState::Title, std::string(40, 'r')}) && ok;
      // Leaves the child at once, without the exit handlers and buffered output it inherited from
      // the test program.
      _exit(ok ? 0 : 1);
    }
    writers.push_back(pid);
  }
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(file.Compact());
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Both writers are done by now, so this compaction sees every row.
  ASSERT_TRUE(file.Compact());
  const auto latest = file.Latest();
  ASSERT_EQ(latest.size(), 200u);
  for (const auto& [book, outcome] : latest) EXPECT_EQ(outcome.state, BookState::Title) << book;
  // Compacted: one row a book once the rows outnumber the books by far.
  const std::string text = test::ReadBytes(file.path());
  // The bound comes to 1425 lines, against 6000 rows appended.
  EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 2 * 200 + 1024 + 1);
}

}  // namespace
}  // namespace ambrel
