/*
 * Runs whole command lines and checks the exit status, both output streams and the files left
 * behind. Many tests call RunCli inside the test process through Cli or a prefix made by CliWith;
 * those that need signals, simultaneous runs, real descriptors or an inherited environment start
 * ambrel-cli as a child process. The fixture supplies a program folder, usually passed as --home,
 * and through the files in it one run hands settings, lists and outcomes to the next. The message
 * language belongs to the process, so tests that choose English set Russian again afterwards.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "book_maker.h"
#include "extract/book_format.h"
#include "shell/book_outcome.h"
#include "shell/cp1251.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/text_files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// The status here is the exit code as RunCli returns it, so it can be compared with the kExit
// constants directly. Process and ErrRun below hold a wait status instead.
struct CliRun {
  int status;
  std::string out, err;
};

// ambrel-cli as its own process: standard output into `out`; `during` runs once the output
// holds `when` (then the output is read on to the end).
struct Process {
  int status = -1;
  std::string out;
};
// Puts the program's path in front, so callers give only the words after it. The status must be
// taken apart with WIFEXITED and WEXITSTATUS, and standard error is not part of the result.
Process Spawn(std::vector<std::string> args, const std::string& when = {},
              const std::function<void(pid_t)>& during = {}) {
  args.insert(args.begin(), AMBREL_CLI_PATH);
  const test::ChildRun run = test::RunChild(args, {}, when, during);
  return {run.status, run.out};
}

// Runs in the test process, so the environment, the current folder and the language are the test's
// own, and a change made here lasts after the call. RunCli's last two arguments, which say whether
// the outputs are terminals, keep their defaults.
CliRun Cli(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

// Runs the command line with the options of `base` followed by the words given to the result.
auto CliWith(std::vector<std::string> base) {
  // The closure owns its base and copies it for each call, so the words of one call never reach
  // the next. The added words come last, and tests rely on this: a --set among them overrides the
  // same key in base.
  return [base = std::move(base)](const std::vector<std::string>& more) {
    auto args = base;
    args.insert(args.end(), more.begin(), more.end());
    return Cli(args);
  };
}

class CommandLine : public ::testing::Test {
 protected:
  // Keeps the configuration folder of whoever runs the tests out of the results. Child processes
  // inherit the variable, so it holds for Spawn as well.
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1); }
  test::TempDir home_;
  test::TempDir config_;
};

TEST_F(CommandLine, SaveSettingsInAnEmptyFolderWritesTheDefaults) {
  const CliRun run = Cli({"--home", home_.path(), "save-settings"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "Настройки записаны: " + home_.file("ops.txt") + ", " + home_.file("ops2.txt") + "\n");
  // Compared with the lines that Settings itself produces and not with literals, so a new setting
  // needs no change here.
  EXPECT_EQ(test::ReadBytes(home_.file("ops.txt")), JoinTextLines(Settings(home_.path()).fileLines()));
}

TEST_F(CommandLine, SetValuesShowInSettingsAndInTheSavedFile) {
  // The second key is written in lower case on purpose of the check: keys are matched without
  // regard to case and shown in their own spelling, CheckBoxSubDir.Checked.
  const std::vector<std::string> sets = {"--home", home_.path(),
                                         "--set",  "EditDir.Text=/книги",
                                         "--set",  "checkboxsubdir.checked=1",
                                         "--set",  "SpinEditScale.Value=150",
                                         "--set",  "CBoxUseOCR.Checked=0",
                                         "--set",  "edtPassword.Text=hunter2"};
  auto args = sets;
  args.push_back("settings");
  const CliRun shown = Cli(args);
  ASSERT_EQ(shown.status, kExitOk) << shown.err;
  for (const char* line : {"EditDir.Text=/книги\n", "CheckBoxSubDir.Checked=1\n", "SpinEditScale.Value=150\n",
                           "CBoxUseOCR.Checked=0\n", "edtPassword.Text=********\n"})
    EXPECT_NE(shown.out.find(line), std::string::npos) << line;
  // The password may appear only as asterisks in the listing, and further down its plain text must
  // be absent from the saved file too.
  EXPECT_EQ(shown.out.find("hunter2"), std::string::npos);
  EXPECT_FALSE(FileExists(home_.file("ops.txt"))) << "only save-settings writes the settings file";

  args = sets;
  args.push_back("save-settings");
  ASSERT_EQ(Cli(args).status, kExitOk);
  const std::string saved = LoadTextRetry(home_.file("ops.txt"));
  // The file has CR LF line ends, while the listing on standard output above uses a bare line
  // feed.
  EXPECT_NE(saved.find("EditDir.Text=/книги\r\n"), std::string::npos);
  EXPECT_NE(saved.find("CheckBoxSubDir.Checked=1\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("hunter2"), std::string::npos);
  EXPECT_EQ(saved.find("CBoxUseOCR.Checked"), std::string::npos) << "not a saved setting";

  // The saved file is what the next run starts from.
  const CliRun next = Cli({"--home", home_.path(), "settings"});
  EXPECT_NE(next.out.find("EditDir.Text=/книги\n"), std::string::npos);
  EXPECT_NE(next.out.find("edtPassword.Text=********\n"), std::string::npos);
}

// The help of every command that walks the list names every setting the list is built from.
TEST_F(CommandLine, TheHelpOfEveryListCommandNamesTheSettingsOfTheList) {
  for (const char* command : {"list", "filter", "save-list", "batch", "hide", "show", "delete-titles", "move-found",
                              "refind", "lookup-library", "lookup-union", "match-titles", "candidates"}) {
    const CliRun help = Cli({"help", command});
    EXPECT_EQ(help.status, kExitOk) << command;
    // The three names must stand together and in this order; a help text that mentions them apart
    // does not pass.
    EXPECT_NE(help.out.find("EditDir EditExt CheckBoxSubDir"), std::string::npos) << command << ": " << help.out;
  }
}

// The lists of formats a reader sees come from the format table: the help of the batch; the
// README (its first lines name every format, and it gives the masks of all of them), the manual
// pages, the menu entry and the package's summary, which are held to it.
TEST_F(CommandLine, TheHelpAndTheReadmeNameEveryFormatOfTheTable) {
  const std::string masks = EveryFormatMask();
  // A format added to the table changes this string, so this line, the README and the other
  // documents checked below have to change together.
  EXPECT_EQ(masks, "*.pdf;*.djv*;*.epub;*.fb2;*.fb2.zip;*.mobi;*.azw3;");
  EXPECT_NE(Cli({"help"}).out.find("EPUB, FB2 and MOBI too with their masks: --set 'EditExt.Text=" + masks + "'"),
            std::string::npos);
  EXPECT_NE(Cli({"help", "batch"}).out.find(masks), std::string::npos);
  const std::string readme = ReadFileBytes(AMBREL_SOURCE_DIR "/README.md");
  // The inner search finds the blank line under the title; the outer one starts two characters
  // later, past that blank line, and finds the one that ends the first paragraph. A format named
  // only further down the README is therefore not enough.
  const std::string opening = readme.substr(0, readme.find("\n\n", readme.find("\n\n") + 2));  // title, first paragraph
  for (const BookFormat* format : BookFormats())
    EXPECT_NE(opening.find(format->caption), std::string::npos) << format->caption << " in: " << opening;
  EXPECT_NE(readme.find(masks), std::string::npos);
  // The manual pages (English and Russian), the menu entry and the package's summary name them all too.
  const std::string formats = FormatCaptions(false);
  // The documents must hold this text in round brackets, with the same order and separators, so a
  // reworded list fails even if it names every format.
  EXPECT_EQ(formats, "PDF, DjVu, EPUB, FB2, MOBI");
  for (const char* file : {"/data/ambrel.1", "/data/ambrel-cli.1", "/data/ru/ambrel.1", "/data/ru/ambrel-cli.1",
                           "/data/ambrel.desktop", "/CMakeLists.txt"})
    EXPECT_NE(ReadFileBytes(std::string(AMBREL_SOURCE_DIR) + file).find("(" + formats + ")"), std::string::npos)
        << file;
}

// A word that cannot be used is one line naming it and where the help is, status 2; a failure
// of what the words asked for is status 1.
TEST_F(CommandLine, MistakesAreOneLineErrors) {
  // The message is a fragment looked for in standard error, not the whole text, so a case pins
  // only the part that matters to it.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string books = home_.path();
  // The refused numbers lie outside the range of their control: the scale takes 75 to 600, so 5,
  // 10 and 100000 all fail, and the books at once take 1 to 64, so 999 fails. A part 3/2 is
  // refused because K is greater than N.
  const Case cases[] = {
      {{"--set", "NoSuchKey.Text=1", "settings"}, kExitUsage, "unknown setting NoSuchKey.Text"},
      {{"--set", "SpinEditScale.Value=many", "settings"}, kExitUsage, "SpinEditScale.Value"},
      {{"--set", "RGNameJPG.ItemIndex=5", "settings"}, kExitUsage, "RGNameJPG.ItemIndex"},
      // A value a control cannot take is an error whatever the control.
      {{"--set", "CheckBoxSubDir.Checked=2", "settings"}, kExitUsage, "должно быть от 0 до 1"},
      {{"--set", "SpinEditBooksAtOnce.Value=999", "settings"}, kExitUsage, "должно быть от 1 до 64"},
      {{"--set", "SpinEditScale.Value=100000", "settings"}, kExitUsage, "должно быть от 75 до 600"},
      {{"--set", "SpinEditScale.Value=10", "settings"}, kExitUsage, "SpinEditScale.Value"},
      // In the language the same command line chooses, wherever it stands on the line.
      {{"--set", "SpinEditScale.Value=5", "--set", "RGroupLanguage.ItemIndex=1", "list"}, kExitUsage,
       "ambrel-cli: the value SpinEditScale.Value must be from 75 to 600: 5"},
      {{"--set", "EditDir.Text", "settings"}, kExitUsage, "Key=Value"},
      {{"frobnicate"}, kExitUsage, "unknown command frobnicate (ambrel-cli help: "},
      {{}, kExitUsage, "no command"},
      {{"--shard", "3/2", "batch"}, kExitUsage, "--shard takes K/N with 1 <= K <= N <= 1000, not \"3/2\""},
      {{"settings", "extra"}, kExitUsage, "settings takes no argument, not \"extra\" (ambrel-cli help settings"},
      {{"list", books, "extra"}, kExitUsage, "list takes at most a book folder, not \"extra\""},
      {{"filter", "2", books, "extra"}, kExitUsage, "filter takes MODE and at most a book folder"},
      {{"list", "--bogus"}, kExitUsage, "list: unknown option --bogus (ambrel-cli help list"},
      {{"--list", books + "/x.LFs", "batch", books}, kExitUsage, "a book folder and --list"},
      {{"report", "--state"}, kExitUsage, "--state needs a value"},
      {{"rename", "--dry-run", "--template"}, kExitUsage, "--template needs a value"},
      {{"rename", books, "extra"}, kExitUsage, "rename takes at most a book folder, not \"extra\""},
      {{"rename", "--template", "%autor%"}, kExitUsage, "нет такого поля %autor%"},
      // Failures of what was asked, each only a line of its own.
      {{"flag", "show"}, kExitError, ""},
      {{"undo-rename", home_.file("rename-none.txt")}, kExitError, "rename-none.txt"},
  };
  for (const auto& c : cases) {
    // The program folder goes in front of the words of each case, so the case without words still
    // has a --home and fails for want of a command.
    std::vector<std::string> args = {"--home", home_.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Only usage mistakes are held to exactly one line with a pointer to the help; a failure of
    // the work itself may print more.
    if (c.status == kExitUsage) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find("(ambrel-cli help"), std::string::npos) << run.err;
    }
    // A command line that failed must not leave a settings file behind, even when it carried a
    // --set.
    EXPECT_FALSE(FileExists(home_.file("ops.txt")));
  }
  // The whole text is compared here, so nothing may stand before or after it. The option comes
  // before any command, so the pointer is to the general help, while "list --bogus" above points
  // to the help of list.
  EXPECT_EQ(Cli({"--bogus", "settings"}).err, "ambrel-cli: unknown option --bogus (ambrel-cli help: every option and command)\n");
}

// A folder after a list command stands for EditDir.Text, relative to where the command starts;
// a folder that is not there or holds no book says so before anything is loaded.
TEST_F(CommandLine, AFolderAfterAListCommandIsTheBookFolder) {
  test::TempDir books, empty;
  for (const char* name : {"a.pdf", "b.djvu"}) test::WriteBytes(books.file(name), "%PDF");
  // EditDir names the empty folder, so the books listed below can only come from the folder given
  // after the command.
  const std::vector<std::string> base = {"--home", home_.path(), "--set", "EditDir.Text=" + empty.path()};
  const auto with = CliWith(base);
  EXPECT_EQ(with({"list", books.path()}).out, "/a.pdf\n/b.djvu\n");
  // The mode comes first and the folder second. Mode 7 keeps books without an ISBN satellite, here
  // both of them.
  EXPECT_EQ(with({"filter", "7", books.path()}).out, "/a.pdf\n/b.djvu\n");
  const std::string cwd = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is changed only around the run that
  // resolves "." and put back before anything is checked.
  std::filesystem::current_path(books.path());
  const CliRun relative = with({"--set", "EditNBazaISBN.Text=" + home_.file("none.txt"), "report", "."});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(relative.status, kExitOk) << relative.err << "report loads no base";
  // The folder as the report names it: absolute, without a slash at its end.
  const auto named = [](const test::TempDir& dir) { return dir.path().substr(0, dir.path().size() - 1); };
  EXPECT_NE(relative.out.find("a.pdf\t" + named(books) + "\t"), std::string::npos) << relative.out;

  // The base is loaded only once the list holds books: a missing folder and an empty one cost
  // nothing, a missing base file is said before the folder is walked.
  test::WriteBytes(home_.file("base.txt"), "5020331649;War and Peace;Tolstoy;2001;1200;5-02-033164-9\r\n");
  const auto withBase = CliWith({"--home", home_.path(), "--set", "EditNBazaISBN.Text=" + home_.file("base.txt")});
  // A missing folder is a failure with status 1, while the empty folder further down ends with
  // status 0 and a line saying that no book fits the masks. The words for a finished load must be
  // absent from both.
  const CliRun missing = withBase({"batch", books.file("typo")});
  EXPECT_EQ(missing.status, kExitError);
  EXPECT_NE(missing.err.find("Нет папки с книгами \"" + books.file("typo") + "\""), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find("Загрузка завершена"), std::string::npos) << missing.err;
  const CliRun none = withBase({"batch", empty.path()});
  EXPECT_EQ(none.status, kExitOk) << none.err;
  EXPECT_NE(none.err.find("В папке с книгами \"" + named(empty) + "\" нет ни одной книги по маскам"), std::string::npos)
      << none.err;
  EXPECT_EQ(none.err.find("Загрузка завершена"), std::string::npos) << none.err;
  // Base file and folder are both missing here, and the message has to be about the base. The
  // second --set replaces the base file given in withBase.
  const CliRun noBase = withBase({"--set", "EditNBazaISBN.Text=" + home_.file("none.txt"), "batch", books.file("typo")});
  EXPECT_EQ(noBase.status, kExitError);
  EXPECT_NE(noBase.err.find("Нет файла базы ISBN"), std::string::npos) << noBase.err;
}

TEST_F(CommandLine, RenameShowsThenRenamesAndUndoRenamePutsBack) {
  test::TempDir books;
  test::WriteBytes(books.file("scan1.pdf"), "%PDF");
  // The colon cannot stay in the file name and becomes "_", so "Title: one" gives "Title_
  // one.pdf"; the line end of the satellite is not part of the name.
  test::WriteBytes(books.file("scan1.pdf.NameBook"), "Title: one\r\n");
  test::WriteBytes(books.file("scan2.pdf"), "%PDF");
  const std::string folder = books.path().substr(0, books.path().size() - 1);
  const auto cli = CliWith({"--home", home_.path(), "--quiet", "--set", "EditDir.Text=" + folder});
  const CliRun dry = cli({"rename", "--template", "%namebook%", "--dry-run"});
  ASSERT_EQ(dry.status, kExitOk) << dry.err;
  EXPECT_NE(dry.out.find("scan1.pdf -> " + books.path() + "Title_ one.pdf"), std::string::npos) << dry.out;
  // A dry run prints the new name and leaves the file under its old one.
  EXPECT_TRUE(FileExists(books.file("scan1.pdf")));

  const CliRun done = cli({"rename", "--template", "%namebook%"});
  ASSERT_EQ(done.status, kExitOk) << done.err;
  // The satellite moves along with its book, taking the book's whole new name as its beginning.
  EXPECT_TRUE(FileExists(books.file("Title_ one.pdf.NameBook")));
  const auto at = done.out.find("Журнал переименования: ");
  ASSERT_NE(at, std::string::npos) << done.out;
  // 43 is the length of the label in bytes: 20 Cyrillic letters of two bytes each, plus two spaces
  // and a colon. The path runs from there to the end of the line, hence the same 43 is taken off
  // the length.
  const std::string journal = done.out.substr(at + 43, done.out.find('\n', at) - at - 43);
  EXPECT_TRUE(journal.starts_with(home_.path() + "rename-")) << journal;

  const CliRun undo = cli({"undo-rename", journal});
  ASSERT_EQ(undo.status, kExitOk) << undo.err;
  // Two files come back, scan1.pdf and its title satellite. The book scan2.pdf has no title to be
  // named by and was not renamed.
  EXPECT_NE(undo.out.find("Возвращено файлов: 2"), std::string::npos) << undo.out;
  EXPECT_TRUE(FileExists(books.file("scan1.pdf.NameBook")));
}

TEST_F(CommandLine, ListFilterAndListFilesPrintTheItems) {
  test::TempDir books;
  for (const char* name : {"a.pdf", "b.djvu", "sub/c.pdf"}) test::WriteBytes(books.file(name), "%PDF");
  test::WriteBytes(books.file("a.pdf.ISBN"), "x");
  const std::vector<std::string> base = {"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "--set",
                                         "CheckBoxSubDir.Checked=1"};
  const auto with = CliWith(base);
  // The order goes by mask before name: both PDF files come before b.djvu, though "b" sorts before
  // "sub".
  EXPECT_EQ(with({"list"}).out, "/a.pdf\n/sub/c.pdf\n/b.djvu\n");
  EXPECT_EQ(with({"filter", "2"}).out, "/a.pdf\n");
  EXPECT_EQ(with({"filter", "7"}).out, "/sub/c.pdf\n/b.djvu\n");
  // A mode outside the known ones is a mistake in the words, not a failed run.
  EXPECT_EQ(with({"filter", "13"}).status, kExitUsage);

  // A part of the list: the books alone on standard output, the part's line on standard error.
  const CliRun part = with({"--shard", "1/2", "list"});
  EXPECT_EQ(part.out.find("Часть"), std::string::npos) << part.out;
  EXPECT_NE(part.err.find("Часть 1 из 2: книг в ней"), std::string::npos) << part.err;
  // Output piped to another program must hold items alone, and an item always starts with "/".
  for (const std::string& line : SplitTextLines(part.out)) EXPECT_TRUE(line.starts_with("/")) << line;

  const CliRun saved = with({"save-list", books.file("saved")});
  ASSERT_EQ(saved.status, kExitOk);
  EXPECT_EQ(saved.out, "Список записан: " + books.file("saved.LFs") + "\n") << "one line with the file written";
  // Neither EditDir nor subfolders are set in this run: the list file brings its own folder and
  // items.
  const CliRun loaded = Cli({"--home", home_.path(), "load-list", books.file("saved.LFs")});
  EXPECT_EQ(loaded.out, "/a.pdf\n/sub/c.pdf\n/b.djvu\n");
  // A list file narrows further, with CBoxInFinds chaining on it.
  const CliRun chained = Cli({"--home", home_.path(), "--list", books.file("saved.LFs"), "--set",
                              "CBoxInFinds.Checked=1", "filter", "8"});
  // Mode 8 keeps books without a title, and none of the three has one, so the saved list comes
  // through whole.
  EXPECT_EQ(chained.out, "/a.pdf\n/sub/c.pdf\n/b.djvu\n");
  EXPECT_EQ(Cli({"--home", home_.path(), "load-list", books.file("none.LFs")}).status, kExitError);
}

// With English chosen the lines of each book and the summary are English; the book's name stays
// as it is.
TEST_F(CommandLine, WithEnglishChosenTheBatchSaysItsBooksAndItsSummaryInEnglish) {
  test::TempDir books;
  // The file has the right extension but no "%PDF" in it, so the book is listed, worked on and
  // then fails, which gives the one error of the summary.
  test::WriteBytes(books.file("книга.pdf"), "<html>no book</html>");
  const CliRun batch = Cli({"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "--set",
                            "RGroupLanguage.ItemIndex=1", "batch"});
  // Put back before the first ASSERT, which would leave the test at once and carry English over
  // into the tests after it.
  SetLanguage(Language::Russian);
  ASSERT_EQ(batch.status, kExitError) << batch.err;
  // The double slash is expected: path() ends in a slash, the item begins with one, and the log
  // joins the two as the folder was given.
  EXPECT_NE(batch.out.find("\n1/1 ---  Working on - " + books.path() + "/книга.pdf\n"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find(" Book failed: not a pdf file: it holds no \"%PDF\"\n"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find(" s\n\nSummary: books listed 1, processed 1, skipped 0, titles found 0, ISBNs without a "
                           "title 0, errors 1 (list: " +
                           home_.path() + "Failed-"),
            std::string::npos)
      << batch.out;
  // No Cyrillic letter but in the book's name.
  std::istringstream lines(batch.out + batch.err);
  for (std::string line; std::getline(lines, line);) {
    // 0xD0 and 0xD1 are the first bytes of Russian letters in UTF-8, so finding either one means
    // there is Cyrillic on the line.
    const bool cyrillic = line.find_first_of("\xD0\xD1") != std::string::npos;
    EXPECT_TRUE(!cyrillic || line.find("книга.pdf") != std::string::npos) << line;
  }
  // Its reason in the outcome file and the report is English too.
  const CliRun report = Cli({"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "report"});
  // This run chose no language, so the English reason can only be the text the batch stored; a
  // report does not translate it.
  EXPECT_NE(report.out.find("failed\tnot a pdf file: it holds no \"%PDF\""), std::string::npos) << report.out;
}

// A converter and a catalogue run in English: their logs, statistics and summaries.
TEST_F(CommandLine, WithEnglishChosenAConverterAndACatalogueRunSpeakEnglish) {
  test::TempDir dir;
  // One record with an ISBN of ten characters, so both counts in the converter's statistics are 1.
  test::WriteBytes(dir.file("rgb.csv"), "\"War and Peace\",\"\",\"Tolstoy\",\"2001\",\"1200\",\"5-02-033164-9\"\n");
  const std::vector<std::string> english = {"--home", home_.path(), "--set", "RGroupLanguage.ItemIndex=1"};
  auto with = CliWith(english);
  const CliRun csv = with({"--set", "EditFileRGB.Text=" + dir.file("rgb.csv"), "--set",
                           "EditFileRGBTxt.Text=" + dir.file("base.txt"), "convert-csv"});
  const CliRun books = with({"--set", "EditDir.Text=" + dir.path(), "--set", "EditScript.Text=", "lookup-library"});
  SetLanguage(Language::Russian);
  EXPECT_EQ(csv.status, kExitOk) << csv.err;
  EXPECT_NE(csv.out.find("\n Records in all - 1 in the file " + dir.file("rgb.csv")), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(" ISBNs of 10 characters - 1"), std::string::npos) << csv.out;
  EXPECT_EQ(books.status, kExitError);
  // The two streams are joined because only the message matters here, not where it is printed.
  EXPECT_NE((books.out + books.err).find("No request template is set (EditScript)"), std::string::npos)
      << books.out << books.err;
  for (const CliRun* run : {&csv, &books})
    EXPECT_EQ((run->out + run->err).find_first_of("\xD0\xD1"), std::string::npos) << run->out << run->err;
  // The help, and the help of every command.
  const CliRun help = Cli({"--set", "RGroupLanguage.ItemIndex=1", "help"});
  EXPECT_EQ(help.out.find_first_of("\xD0\xD1"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\"Test MySQL\""), std::string::npos);
  // 10 is the length of "commands:" with its line end, so reading starts at the first command.
  std::istringstream commands(help.out.substr(help.out.find("commands:\n") + 10));
  for (std::string line; std::getline(commands, line);) {
    // A command stands after two spaces. A line with a third space continues the description above
    // it, and one shorter than three characters names nothing; both are passed over.
    if (line.size() < 3 || line[2] == ' ') continue;
    // Takes the word from column 2 up to the next space: in "  batch  text" that space is at 7, so
    // 7 - 2 = 5 characters give "batch". Without a further space the rest of the line is taken.
    const std::string command = line.substr(2, line.find(' ', 2) - 2);
    const CliRun one = Cli({"--set", "RGroupLanguage.ItemIndex=1", "help", command});
    EXPECT_EQ(one.status, kExitOk) << command;
    EXPECT_EQ(one.out.find_first_of("\xD0\xD1"), std::string::npos) << command << ": " << one.out;
  }
  EXPECT_NE(Cli({"help"}).out.find("\"Тест MySQL\""), std::string::npos) << "Russian stays the default";
}

// A build tree is no program folder: without AMBREL_HOME the settings go to the user's data folder,
// as an installed program's do, unless the program's folder holds an ops.txt (a portable install).
TEST_F(CommandLine, TheProgramsOfABuildTreeKeepTheirDataInTheUsersFolder) {
  // RunCli runs inside the test program, so the folder of this executable is the one the settings
  // must stay out of.
  const std::string exeFolder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  // Skipped before the environment is touched. With an ops.txt there the program rightly uses that
  // folder, and the test would check nothing.
  if (std::filesystem::exists(exeFolder + "/ops.txt")) GTEST_SKIP() << "a portable install's ops.txt stands in " << exeFolder;
  // Copies the value, since the pointer from getenv may no longer hold after setenv or unsetenv.
  // No value means that the variable was not set, which is not the same as set to nothing.
  const auto keep = [](const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const std::optional<std::string> home = keep("AMBREL_HOME"), data = keep("XDG_DATA_HOME");
  unsetenv("AMBREL_HOME");
  setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
  // No --home here: with it, the choice of the folder under test would not be made at all.
  const CliRun saved = Cli({"save-settings"});
  const auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  // Both variables are put back before the ASSERT below, which could otherwise end the test with
  // the changed environment still in place.
  restore("AMBREL_HOME", home);
  restore("XDG_DATA_HOME", data);
  ASSERT_EQ(saved.status, kExitOk) << saved.err;
  EXPECT_TRUE(FileExists(home_.file("ambrel/ops.txt"))) << saved.out;
  EXPECT_NE(saved.out.find(home_.file("ambrel/ops.txt")), std::string::npos) << saved.out;
  EXPECT_FALSE(std::filesystem::exists(exeFolder + "/ops.txt"));
}

// The help follows the saved language too, given first or after options, and makes no program
// folder where there is none.
TEST_F(CommandLine, TheHelpSpeaksTheSavedLanguageAndMakesNoFolder) {
  // The language is read from ops2.txt, with ops.txt absent, so the help has to look at the second
  // settings file too.
  test::WriteBytes(home_.file("ops2.txt"), "RGroupLanguage.ItemIndex=1\r\n");
  const char* was = getenv("AMBREL_HOME");
  const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("AMBREL_HOME", home_.path().c_str(), 1);
  // Covers the help as an option, as a command, in its short form, behind another option and for a
  // single command.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"help"}, {"-h"}, {"--quiet", "--help"}, {"help", "test-mysql"}}) {
    const CliRun help = Cli(words);
    EXPECT_EQ(help.status, kExitOk) << words.front();
    EXPECT_NE(help.out.find("\"Test MySQL\""), std::string::npos) << words.front() << ": " << help.out;
  }
  // The saved language is English at this point; index 0 on the command line wins over it and
  // gives Russian.
  EXPECT_NE(Cli({"--set", "RGroupLanguage.ItemIndex=0", "--help"}).out.find("\"Тест MySQL\""), std::string::npos);
  const std::string none = home_.file("none");
  // The program folder now points to a path that does not exist, so no language is saved and the
  // default, Russian, applies. The check at the end shows that asking for help did not create it.
  setenv("AMBREL_HOME", none.c_str(), 1);
  EXPECT_NE(Cli({"--help"}).out.find("\"Тест MySQL\""), std::string::npos);
  if (before) {
    setenv("AMBREL_HOME", before->c_str(), 1);
  } else {
    unsetenv("AMBREL_HOME");
  }
  EXPECT_FALSE(std::filesystem::exists(none));
  SetLanguage(Language::Russian);
}

TEST_F(CommandLine, BatchPrintsTheWorkLogAndTheSatelliteToolsNeedTheirAnswers) {
  test::TempDir books;
  test::WriteBytes(books.file("a.pdf"), "%PDF");
  test::WriteBytes(books.file("a.pdf.NameBook"), "title");
  const std::vector<std::string> base = {"--home", home_.path(), "--set", "EditDir.Text=" + books.path()};
  const auto with = CliWith(base);
  // The book is no PDF: it fails (its old title does not make it a success), and so does the run.
  const CliRun batch = with({"batch"});
  ASSERT_EQ(batch.status, kExitError) << batch.err;
  // The list of failed books is written to the program folder, and the summary names it.
  EXPECT_NE(batch.out.find("ошибок 1 (список: " + home_.path() + "Failed-"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("\n1/1 ---  Обработка файла - " + books.path() + "/a.pdf\n"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find(" сек\n\nИтог: книг в списке 1, "), std::string::npos) << batch.out;

  // Each run prints the book and then its state after the command, so clear at the end has to give
  // the same text as this first show.
  const CliRun flag = with({"flag", "show"});
  EXPECT_EQ(flag.out, books.path() + "/a.pdf\nСнят\n");
  EXPECT_EQ(with({"flag", "set"}).out, books.path() + "/a.pdf\nУстановлен\n");
  EXPECT_EQ(with({"flag", "clear"}).out, books.path() + "/a.pdf\nСнят\n");

  // Without --yes the command is refused as a usage mistake and deletes nothing, which the next
  // line confirms; the same words with --yes then do the work.
  EXPECT_EQ(with({"delete-titles"}).status, kExitUsage);
  EXPECT_TRUE(FileExists(books.file("a.pdf.NameBook")));
  EXPECT_EQ(with({"delete-titles", "--yes"}).status, kExitOk);
  EXPECT_FALSE(FileExists(books.file("a.pdf.NameBook")));

  const CliRun move = with({"--set", "EditDirForFind.Text=/no/such/folder", "move-found"});
  EXPECT_EQ(move.status, kExitError);
  // The detail goes to the log on standard output, the error to standard error, so a caller who
  // keeps only one of them still learns of the failure.
  EXPECT_EQ(move.out, "Папка не существует - /no/such/folder\n");
  EXPECT_NE(move.err.find("Произошла ошибка при переносе файлов!"), std::string::npos);
}

TEST_F(CommandLine, BatchLoadsTheBaseFirstAndFindsTitles) {
  test::TempDir books;
  // The first field is the key, the ISBN without its hyphens, and the last is the ISBN as printed.
  test::WriteBytes(home_.file("base.txt"), "5020331649;War and Peace;Tolstoy;2001;1200;5-02-033164-9\r\n");
  test::WriteBytes(books.file("a.pdf"), "%PDF");  // not a real PDF: no title for it
  const std::vector<std::string> base = {"--home", home_.path(), "--set", "EditNBazaISBN.Text=" + home_.file("base.txt")};
  const auto with = CliWith(base);
  const CliRun loaded = with({"load-base"});
  ASSERT_EQ(loaded.status, kExitOk) << loaded.err;
  EXPECT_EQ(loaded.out, "records: 1, keys: 1\n");
  // The result of load-base is alone on standard output, and what the loading itself says goes to
  // standard error.
  EXPECT_NE(loaded.err.find("Загрузка завершена: записей 1, ключей 1"), std::string::npos) << loaded.err;
  // The first record has a key in its first field and the second has none there, so two records
  // give one key and one record without a key. A record without a key is counted, not refused.
  test::WriteBytes(home_.file("keyless.txt"),
                   "5020331649;War and Peace;Tolstoy;2001;1200;\r\n;No ISBN;Anon;1990;;\r\n");
  EXPECT_EQ(Cli({"--home", home_.path(), "--set", "EditNBazaISBN.Text=" + home_.file("keyless.txt"), "load-base"}).out,
            "records: 2, keys: 1, records without a key: 1\n");
  EXPECT_EQ(with({"index-base"}).out, "records indexed: 1, index: " + home_.file("base.txt.titles") + "\n");
  // Without a base there is nothing to index, and this is reported as a mistake in the command
  // line, not as a failed run.
  EXPECT_EQ(Cli({"--home", home_.path(), "index-base"}).status, kExitUsage) << "no base set";
  std::istringstream errLines(loaded.err);
  // No line may consist only of digits and slashes, such as a progress count without words. A
  // blank line would fail here too.
  for (std::string line; std::getline(errLines, line);)
    EXPECT_NE(line.find_first_not_of("0123456789/"), std::string::npos) << "a bare count: " << loaded.err;

  // The base is a condition of the batch: if its file is missing, the run fails and does not go on
  // without titles.
  EXPECT_EQ(with({"--set", "EditNBazaISBN.Text=" + home_.file("none.txt"), "batch"}).status, kExitError);
  const CliRun batch = with({"--set", "EditDir.Text=" + books.path(), "batch"});
  EXPECT_EQ(batch.status, kExitError) << "its one book failed: " << batch.err;
  EXPECT_NE(batch.out.find("Итог: книг в списке 1, обработано 1"), std::string::npos) << batch.out;
}

// Books without an ISBN: the index built, the batch with the option matches them, report and
// save-list know "matched", candidates lists the unsure book's choices and choose-title takes one;
// match-titles without an index fails in one line.
TEST_F(CommandLine, BooksWithoutAnIsbnAreMatchedAndTheirCandidatesChosen) {
  test::TempDir books;
  // All four records begin with ";", so they have no key and can be found only by title, author
  // and year. The file is written in CP1251.
  test::WriteBytes(home_.file("base.txt"),
                   Utf8ToCp1251(";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1973;208;\r\n"
                                ";Теоретическая физика. Т. 2. Теория поля;Ландау Л. Д., Лифшиц Е. М.;1973;504;\r\n"
                                ";Война и мир. Том 1;Толстой Л. Н.;1978;640;\r\n"
                                ";Война и мир. Том 2;Толстой Л. Н.;1978;620;\r\n"));
  // The title page differs from the record in several ways: capitals, initials before the surnames
  // and "ТОМ I" for "Т. 1.". The match has to get over all of them, and the volume decides between
  // the first two records.
  samples::MakeTextDjvu(books.file("scan.djvu"), 2, [](int k) {
    return k == 1 ? std::string("Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ ТЕОРЕТИЧЕСКАЯ ФИЗИКА ТОМ I МЕХАНИКА МОСКВА 1973") : "текст";
  });
  // The text says nothing about the book, so only the file name can help: the title in Latin
  // letters and the year 1978. Both volumes fit it equally, so neither may be taken without
  // asking.
  samples::MakeTextPdf(books.file("Voyna_i_mir_1978.pdf"), 2, [](int) { return std::string("text"); });
  const auto with = CliWith({"--home", home_.path(), "--set", "EditNBazaISBN.Text=" + home_.file("base.txt"), "--set",
                             "EditDir.Text=" + books.path(), "--set", "CBoxUseOCR.Checked=0", "--set",
                             "EditExt.Text=*.pdf;*.djvu;", "--quiet"});
  EXPECT_EQ(with({"index-base"}).out, "records indexed: 4, index: " + home_.file("base.txt.titles") + "\n");
  const CliRun batch = with({"--set", "CBoxTitleByText.Checked=1", "batch"});
  // A book left with candidates is not an error: one is matched, one is unsure, and the run still
  // ends with status 0.
  ASSERT_EQ(batch.status, kExitOk) << batch.err;
  EXPECT_NE(batch.out.find("названия найдены 1 (по тексту 1)"), std::string::npos) << batch.out;
  const std::string dir = books.path().substr(0, books.path().size() - 1);
  // The column for the ISBN stays blank, while the reason names what the match rests on.
  EXPECT_EQ(with({"report", "--state", "matched"}).out,
            "file\tfolder\tpages\tisbn\ttitle\tstate\treason\n"
            "scan.djvu\t" + dir + "\t2\t\tЛандау Л. Д., Лифшиц Е. М. Теоретическая физика. Т. 1. Механика 1973г. 208с."
            "\tmatched\tзаглавие, авторы, год на титульном листе\n");
  const CliRun candidates = with({"candidates", "--format", "csv"});
  ASSERT_EQ(candidates.status, kExitOk) << candidates.err;
  const std::vector<std::string> lines = SplitTextLines(candidates.out);
  // The heading and one line for each of the two volumes; the book already matched offers no
  // candidates.
  ASSERT_EQ(lines.size(), 3u) << candidates.out;
  EXPECT_EQ(lines[0], "file,folder,choice,score,title,why");
  EXPECT_TRUE(lines[1].starts_with("Voyna_i_mir_1978.pdf," + dir + ",1,0.")) << lines[1];
  EXPECT_NE(candidates.out.find("Война и мир. Том 2"), std::string::npos);

  // Both volumes fit alike, so their order is not relied on: if the first line after the heading
  // is volume 2 its number is 1, otherwise 2.
  const int two = lines[1].find("Том 2") != std::string::npos ? 1 : 2;
  // The book folder after the words, as for the other commands, and the book named in it.
  const CliRun chosen = with({"choose-title", "Voyna_i_mir_1978.pdf", std::to_string(two), books.path()});
  ASSERT_EQ(chosen.status, kExitOk) << chosen.err;
  EXPECT_EQ(LoadTextRetry(books.file("Voyna_i_mir_1978.pdf.NameBook")), "Толстой Л. Н. Война и мир. Том 2 1978г. 620с.\r\n");
  EXPECT_EQ(with({"candidates"}).out, "file\tfolder\tchoice\tscore\ttitle\twhy\n") << "titled now";
  ASSERT_EQ(with({"save-list", "--state", "matched", home_.file("matched")}).status, kExitOk);
  // The chosen book counts as matched too, so both are in the saved list.
  EXPECT_EQ(with({"load-list", home_.file("matched.LFs")}).out, "/Voyna_i_mir_1978.pdf\n/scan.djvu\n");

  // A word in place of the number is a usage mistake, status 2; a number for a book that has no
  // candidates, just below, is a failure, status 1.
  const CliRun notANumber = with({"choose-title", books.file("scan.djvu"), "first"});
  EXPECT_EQ(notANumber.status, kExitUsage);
  EXPECT_NE(notANumber.err.find("not \"first\""), std::string::npos) << notANumber.err;
  EXPECT_EQ(with({"choose-title", books.file("scan.djvu"), "1"}).status, kExitError) << "it has no candidates";
  // N 0 rejects the title its text found: the title goes, the reason says so, and only once.
  ASSERT_EQ(with({"choose-title", books.file("scan.djvu"), "0"}).status, kExitOk);
  EXPECT_FALSE(FileExists(books.file("scan.djvu.NameBook")));
  EXPECT_NE(with({"report"}).out.find("scan.djvu\t" + dir + "\t2\t\t\tno-isbn\tотвергнуто вручную\n"),
            std::string::npos)
      << with({"report"}).out;
  EXPECT_EQ(with({"choose-title", books.file("scan.djvu"), "0"}).status, kExitError) << "no title found by its text";
  EXPECT_EQ(with({"choose-title", books.file("Voyna_i_mir_1978.pdf"), "0"}).status, kExitOk)
      << "a chosen candidate is such a title too";

  // The index is a file of its own beside the base. With it gone the base still exists, but
  // match-titles has nothing to search and must say so.
  std::filesystem::remove(home_.file("base.txt.titles"));
  const CliRun noIndex = with({"match-titles"});
  EXPECT_EQ(noIndex.status, kExitError);
  EXPECT_NE(noIndex.err.find("нет индекса названий"), std::string::npos) << noIndex.err;
}

// duplicates writes its table alone on standard output (its log on standard error);
// move-duplicates wants its folder.
TEST_F(CommandLine, DuplicatesPrintTheirTableAndMoveDuplicatesWantsItsFolder) {
  test::TempDir books;
  test::WriteBytes(books.file("a.pdf"), std::string(10000, 'a'));
  // Same size and same bytes under another name, which makes the two a group of the kind "file".
  test::WriteBytes(books.file("b.pdf"), std::string(10000, 'a'));
  const std::string dir = books.path().substr(0, books.path().size() - 1);
  const CliRun run = Cli({"--home", home_.path(), "duplicates", dir});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  // One copy of a group is marked to keep, here a.pdf, and the other is not. Both have the state
  // "new", as no batch has been over them.
  EXPECT_EQ(run.out, "group\tkind\tpath\tsize\tpages\tstate\ttitle\tkeep\n1\tfile\t" + dir + "/a.pdf\t10000\t\tnew\t\tyes\n"
                     "1\tfile\t" + dir + "/b.pdf\t10000\t\tnew\t\tno\n");
  EXPECT_NE(run.err.find("Дубликаты: групп 1"), std::string::npos) << run.err;
  const CliRun noFolder = Cli({"--home", home_.path(), "move-duplicates", dir});
  // Without a target folder nothing can be moved, so the command is refused as a usage mistake.
  EXPECT_EQ(noFolder.status, kExitUsage);
  EXPECT_NE(noFolder.err.find("move-duplicates needs --to DIR"), std::string::npos) << noFolder.err;
}

TEST_F(CommandLine, ReportAndSaveListByStateListTheBooksOfTheListAsTheBatchLeftThem) {
  test::TempDir books;
  test::WriteBytes(books.file("a.pdf"), "%PDF");
  test::WriteBytes(books.file("a.pdf.ISBN"), "5-02-033164-9\r\n");
  test::WriteBytes(books.file("a.pdf.NameBook"), "Война и мир\r\n");
  test::WriteBytes(books.file("b.pdf"), "not a PDF");
  test::WriteBytes(books.file("c.pdf"), "%PDF");
  // With CheckBoxFNameBook on, the batch passes over a.pdf because it has a title. Its content is
  // no better than that of c.pdf, yet only the two others fail.
  const auto with = CliWith({"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "--set",
                             "CheckBoxFNameBook.Checked=1", "--quiet"});
  const std::string dir = books.path();
  // Before a batch the state comes from the satellites alone: a book with a title is "title", one
  // without any is "new".
  EXPECT_EQ(with({"report"}).out,
            "file\tfolder\tpages\tisbn\ttitle\tstate\treason\n"
            "a.pdf\t" + dir.substr(0, dir.size() - 1) + "\t\t5-02-033164-9\tВойна и мир\ttitle\t\n"
            "b.pdf\t" + dir.substr(0, dir.size() - 1) + "\t\t\t\tnew\t\n"
            "c.pdf\t" + dir.substr(0, dir.size() - 1) + "\t\t\t\tnew\t\n");
  ASSERT_EQ(with({"batch"}).status, kExitError) << "two books failed";
  const CliRun csv = with({"report", "--format", "csv", "--state", "failed"});
  ASSERT_EQ(csv.status, kExitOk) << csv.err;
  // The reason of b.pdf contains quotes, so the field is quoted and the quotes inside are doubled;
  // that of c.pdf has no comma or quote and stays bare. The file c.pdf does hold "%PDF", so it
  // gets as far as pdfinfo, whose own words are part of the expected text.
  EXPECT_EQ(csv.out, "file,folder,pages,isbn,title,state,reason\n"
                     "b.pdf," + dir.substr(0, dir.size() - 1) + ",,,,failed,\"не файл pdf: в нём нет \"\"%PDF\"\"\"\n"
                     "c.pdf," + dir.substr(0, dir.size() - 1) + ",,,,failed,число страниц не прочитано "
                     "(pdfinfo: Syntax Warning: May not be a PDF file (continuing anyway); Syntax Error: Couldn't find "
                     "trailer dictionary; Syntax Error: Couldn't read xref table)\n");
  EXPECT_NE(with({"--filter", "3", "report"}).out.find("a.pdf\t"), std::string::npos) << "--filter narrows it";
  // Mode 8 keeps books without a title and the state asks for those with one. Nothing fits both,
  // and the report is still a success with its heading alone.
  EXPECT_EQ(with({"--filter", "8", "report", "--state", "title"}).out, "file\tfolder\tpages\tisbn\ttitle\tstate\treason\n");

  ASSERT_EQ(with({"save-list", "--state", "failed", home_.file("again")}).status, kExitOk);
  EXPECT_EQ(with({"load-list", home_.file("again.LFs")}).out, "/b.pdf\n/c.pdf\n");
  EXPECT_EQ(with({"--list", home_.file("again.LFs"), "list"}).out, "/b.pdf\n/c.pdf\n");
  // Four usage mistakes: an unknown format, an unknown state, no file to save to, and an option
  // that belongs to report but not to save-list.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"report", "--format", "xls"}, {"report", "--state", "found"},
        {"save-list", "--state", "failed"}, {"save-list", "--format", "csv", "f"}})
    EXPECT_EQ(with(wrong).status, kExitUsage) << wrong.back();
}

TEST_F(CommandLine, ConvertersPrintTheirLogs) {
  test::WriteBytes(home_.file("rgb.csv"), "\"T\",\"\",\"A\",\"2000\",\"10\",\"5-02-033164-9\"\n");
  const CliRun csv = Cli({"--home", home_.path(), "--set", "EditFileRGB.Text=" + home_.file("rgb.csv"), "--set",
                          "EditFileRGBTxt.Text=" + home_.file("rgb.txt"), "convert-csv"});
  ASSERT_EQ(csv.status, kExitOk) << csv.err;
  // The one record has an ISBN, so the count in the converter's log is 1.
  EXPECT_NE(csv.out.find(" Есть ISBN - 1\n"), std::string::npos) << csv.out;
  EXPECT_TRUE(FileExists(home_.file("rgb.txt")));
  const CliRun xml = Cli({"--home", home_.path(), "--set", "EditFileOzon.Text=" + home_.file("none.xml"), "convert-xml"});
  EXPECT_EQ(xml.out, " Файл не найден" + home_.file("none.xml") + "\n");
  EXPECT_EQ(xml.status, kExitError) << "a missing feed is an error, as a missing export is";
}

TEST_F(CommandLine, InterruptActsLikeStopAndEndsWithStatus130) {
  test::TempDir books;
  test::WriteBytes(books.file("a.pdf"), "%PDF");
  test::WriteBytes(books.file("a.pdf.txt"), "from an earlier run");
  // Paused before the first book: Ctrl+C.
  const Process run = Spawn({"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "--set",
                             "CBoxWaitIfPause.Checked=1", "batch"},
                            " Приостановлен ", [](pid_t pid) { kill(pid, SIGINT); });
  // The signal must be handled: the process ends by itself with a status, where an unhandled
  // SIGINT would end it by the signal and make this false.
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), kExitStopped) << run.out;
  // The run is waiting in its pause when the signal comes, so it has to leave the pause before it
  // can act on the stop.
  EXPECT_NE(run.out.find(" Продолжаю \n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("1/1 ---  Обработка файла - "), std::string::npos) << "no book is begun after the stop";
  EXPECT_EQ(test::ReadBytes(books.file("a.pdf.txt")), "from an earlier run") << "the book is left as it was";
  EXPECT_NE(run.out.find("Итог (обработка остановлена): книг в списке 1, обработано 0, остановлено 0, "),
            std::string::npos)
      << "the summary says the run was stopped: " << run.out;
}

TEST_F(CommandLine, TwoBatchesOnOneProgramFolderEachGiveTheirBooksTheirOwnResults) {
  // Two collections of the same shape, each book with an ISBN of its own, run at once with one
  // program folder: every tool script and temporary output of one run is a file of its own.
  test::TempDir first, second;
  // Adding 10000 and dropping the first digit pads the book number to four digits: collection 1,
  // book 3 gives "0003" and so 978-5-17-010003-0. No two books of the test share a number.
  auto isbn = [](int collection, int book) {
    return "978-5-17-0" + std::to_string(collection) + std::to_string(10000 + book).substr(1) + "-0";
  };
  for (int c : {1, 2}) {
    const test::TempDir& books = c == 1 ? first : second;
    for (int b = 0; b < 8; ++b) {
      auto text = [&](int) { return "Imprint\nISBN " + isbn(c, b); };
      // Even numbers are PDF and odd ones DjVu, so each run uses the tools of both formats while
      // the other does the same.
      if (b % 2 == 0) {
        samples::MakeTextPdf(books.file("book" + std::to_string(b) + ".pdf"), 2, text);
      } else {
        samples::MakeTextDjvu(books.file("book" + std::to_string(b) + ".djvu"), 2, text);
      }
    }
  }
  Process runs[2];
  // Real processes are needed, since two RunCli calls in one process would share its state. Each
  // thread writes an element of its own, and both are read only after the join.
  std::thread other([&] { runs[1] = Spawn({"--home", home_.path(), "--set", "EditDir.Text=" + second.path(), "batch"}); });
  runs[0] = Spawn({"--home", home_.path(), "--set", "EditDir.Text=" + first.path(), "batch"});
  other.join();
  for (int c : {1, 2}) {
    EXPECT_TRUE(WIFEXITED(runs[c - 1].status) && WEXITSTATUS(runs[c - 1].status) == 0) << runs[c - 1].out;
    const test::TempDir& books = c == 1 ? first : second;
    for (int b = 0; b < 8; ++b) {
      const std::string book = books.file("book" + std::to_string(b) + (b % 2 == 0 ? ".pdf" : ".djvu"));
      // An ISBN from the other collection, or from another book of the same one, would mean that
      // the runs mixed up their temporary files.
      EXPECT_EQ(LoadTextRetry(book + ".ISBN"), isbn(c, b) + "\r\n") << book;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(home_.file("work")))
    EXPECT_FALSE(entry.is_directory()) << entry.path() << ": each run removes its work folder";
}

// Two machines sharing one collection (each with a program folder of its own) run their parts at
// once: together they leave exactly the satellites one run over the whole collection leaves.
TEST_F(CommandLine, TwoShardsAtOnceLeaveTheSatellitesOfOneSerialRun) {
  test::TempDir serial, shared, otherHome, base;
  std::string baseText;
  // The key in the base is the ISBN without hyphens: book 3 has 978-5-17-001003-0 and the key
  // 9785170010030. So all ten books have a title to find.
  for (int b = 0; b < 10; ++b) {
    const std::string isbn = "978-5-17-00" + std::to_string(1000 + b) + "-0";
    std::string key = isbn;
    std::erase(key, '-');
    baseText += key + ";Book " + std::to_string(b) + ";Author;2001;100;" + isbn + "\r\n";
    auto text = [&](int) { return "Imprint\nISBN " + isbn; };
    // The same ten books go into both folders, on three shelves and in two formats, so any
    // difference at the end comes from the runs.
    for (const test::TempDir* books : {&serial, &shared}) {
      std::filesystem::create_directories(books->file("shelf" + std::to_string(b % 3)));
      const std::string name = books->file("shelf" + std::to_string(b % 3) + "/book" + std::to_string(b));
      if (b % 2 == 0) {
        samples::MakeTextPdf(name + ".pdf", 2, text);
      } else {
        samples::MakeTextDjvu(name + ".djvu", 2, text);
      }
    }
  }
  test::WriteBytes(base.file("base.txt"), baseText);
  // The books lie on shelves below the folder, so without the subfolder setting the lists would be
  // empty.
  const std::vector<std::string> common = {"--quiet", "--set", "EditNBazaISBN.Text=" + base.file("base.txt"), "--set",
                                           "CheckBoxSubDir.Checked=1"};
  auto args = [&](const std::string& home, const std::string& books, std::vector<std::string> more) {
    std::vector<std::string> a = {"--home", home, "--set", "EditDir.Text=" + books};
    a.insert(a.end(), common.begin(), common.end());
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // The serial run comes first and must succeed, because its result is the measure for the two
  // parts.
  const Process one = Spawn(args(home_.path(), serial.path(), {"batch"}));
  ASSERT_TRUE(WIFEXITED(one.status) && WEXITSTATUS(one.status) == 0) << one.out;
  Process parts[2];
  std::thread second([&] { parts[1] = Spawn(args(otherHome.path(), shared.path(), {"--shard", "2/2", "batch"})); });
  // The program folder is the one the serial run used, while the second part has another. The two
  // parts share only the books and the base.
  parts[0] = Spawn(args(home_.path(), shared.path(), {"--shard", "1/2", "batch"}));
  second.join();
  for (const Process& p : parts) EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << p.out;
  EXPECT_NE(parts[0].out.find("Итог: книг в списке"), std::string::npos);
  for (int k = 0; k < 2; ++k)
    EXPECT_NE(parts[k].out.find("Часть " + std::to_string(k + 1) + " из 2: книг в ней "), std::string::npos)
        << "each part says which it is: " << parts[k].out;

  // Maps each path, without the folder's own prefix, to its bytes, so the two collections can be
  // compared even though they lie in different places. The books are in the map along with their
  // satellites.
  auto files = [](const test::TempDir& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (entry.is_regular_file())
        all[entry.path().string().substr(folder.path().size())] = test::ReadBytes(entry.path().string());
    }
    return all;
  };
  const auto expected = files(serial), got = files(shared);
  EXPECT_EQ(got, expected);
  // Equal results alone would also hold if neither run had found anything; ten titles show that
  // each book got one.
  EXPECT_EQ(
      std::count_if(expected.begin(), expected.end(), [](const auto& f) { return f.first.ends_with(".NameBook"); }),
      10);
}

// Each part of a collection keeps its outcomes in its own program folder; report and save-list
// read every folder given, so one command tells the whole collection's failures with their reasons.
TEST_F(CommandLine, ReportReadsTheOutcomesOfEveryPartsProgramFolder) {
  test::TempDir books, otherHome;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}) test::WriteBytes(books.file(name), "%PDF");
  // Every book holds nothing but "%PDF" and fails, so both parts end with status 1, and each part
  // stores its reasons in its own program folder.
  EXPECT_EQ(Cli({"--quiet", "--home", home_.path(), "--shard", "1/2", "batch", books.path()}).status, kExitError);
  EXPECT_EQ(Cli({"--quiet", "--home", otherHome.path(), "--shard", "2/2", "batch", books.path()}).status, kExitError);
  // Books whose reason is their own part's (pdfinfo's words), not what the satellites alone tell.
  const auto toldByPdfinfo = [](const std::string& report) {
    int n = 0;
    // Steps from one "failed" state to the next. The state with its two tabs is 8 characters, so
    // the reason begins at at + 8.
    for (std::size_t at = report.find("\tfailed\t"); at != std::string::npos; at = report.find("\tfailed\t", at + 1))
      n += report.substr(at + 8).starts_with("число страниц не прочитано (pdfinfo");
    return n;
  };
  const CliRun one = Cli({"--home", home_.path(), "report", books.path()});
  const CliRun both = Cli({"--home", home_.path(), "--home", otherHome.path(), "report", books.path()});
  ASSERT_EQ(both.status, kExitOk) << both.err;
  // With one program folder the books of the other part lack pdfinfo's words, so fewer than 6
  // reasons carry them; with both folders all 6 do.
  EXPECT_LT(toldByPdfinfo(one.out), 6) << one.out;
  EXPECT_EQ(toldByPdfinfo(both.out), 6) << both.out;
  ASSERT_EQ(Cli({"--home", home_.path(), "--home", otherHome.path(), "save-list", "--state", "failed",
                 home_.file("failed"), books.path()})
                .status,
            kExitOk);
  EXPECT_EQ(Cli({"--home", home_.path(), "load-list", home_.file("failed.LFs")}).out,
            "/a.pdf\n/b.pdf\n/c.pdf\n/d.pdf\n/e.pdf\n/f.pdf\n");
  // A program folder that does not exist is an error, because leaving it out in silence would give
  // a report with reasons missing.
  EXPECT_EQ(Cli({"--home", home_.path(), "--home", home_.file("typo"), "report", books.path()}).status, kExitError);
  // Several --home options are accepted for reading outcomes. A batch writes them and needs one
  // folder, so it refuses.
  EXPECT_EQ(Cli({"--home", home_.path(), "--home", otherHome.path(), "batch", books.path()}).status, kExitUsage);
}

// The command `help batch` gives for resuming a run passes over the books a run finished (failed
// ones too: they have their list) and works on the rest.
TEST_F(CommandLine, TheResumeCommandOfTheHelpSkipsTheFinishedBooks) {
  // The help must contain this very text, so the option tried out below and the advice given to
  // users stay the same.
  const std::string resume = "ambrel-cli --set CheckBoxFInfo.Checked=1 batch [FOLDER]";
  EXPECT_NE(Cli({"help", "batch"}).out.find(resume), std::string::npos);
  test::TempDir books;
  for (const char* name : {"a.pdf", "b.pdf"}) test::WriteBytes(books.file(name), "%PDF");
  EXPECT_EQ(Cli({"--quiet", "--home", home_.path(), "batch", books.path()}).status, kExitError);
  // Added after the first run, so it is the only unfinished book: of 3 listed, 2 are skipped and 1
  // is worked on.
  test::WriteBytes(books.file("c.pdf"), "%PDF");
  const CliRun resumed =
      Cli({"--quiet", "--home", home_.path(), "--set", "CheckBoxFInfo.Checked=1", "batch", books.path()});
  EXPECT_NE(resumed.out.find("книг в списке 3, обработано 1, пропущено 2,"), std::string::npos) << resumed.out;
}

TEST_F(CommandLine, AMissingBookFolderOrToolIsAClearErrorBeforeTheFirstBook) {
  test::TempDir books;
  test::WriteBytes(books.file("a.pdf"), "%PDF-1.4");
  test::WriteBytes(books.file("b.djvu"), "AT&TFORM");
  struct Case {
    std::vector<std::string> sets;
    std::string command, message;
  };
  // "~" is not expanded, so the message shows the path as it was typed. For djvused the given tool
  // folder does exist but has no such program in it, and that must be noticed as well.
  const Case cases[] = {
      {{"EditDir.Text=~/Книги"}, "list", "Нет папки с книгами \"~/Книги\""},
      {{"EditDir.Text=" + books.file("typo")}, "batch", "Нет папки с книгами \"" + books.file("typo") + "\""},
      {{"EditDir.Text=" + books.path(), "EPathPdfToText.Text=/opt/no-xpdf"}, "batch", "\"pdfinfo\" в папке \"/opt/no-xpdf\""},
      {{"EditDir.Text=" + books.path(), "EPathDjvuToText.Text=" + books.path()}, "batch", "\"djvused\" в папке"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--home", home_.path()};
    for (const auto& set : c.sets) args.insert(args.end(), {"--set", set});
    args.push_back(c.command);
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, kExitError) << c.command;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // No trace of work may be left beside either book: the fault lies in the settings, and a
    // satellite here would mark the book as tried.
    for (std::string_view ext : {".info", ".txt", ".Error"}) {
      EXPECT_FALSE(FileExists(books.file("a.pdf") + std::string(ext)));
      EXPECT_FALSE(FileExists(books.file("b.djvu") + std::string(ext)));
    }
  }
}

TEST_F(CommandLine, FilterNarrowsEveryCommandThatWalksTheList) {
  test::TempDir books, found;
  for (const char* name : {"a.pdf", "b.pdf", "c.djvu"}) test::WriteBytes(books.file(name), "%PDF");
  test::WriteBytes(books.file("a.pdf.ISBN"), "5-02-033164-9\r\n");
  test::WriteBytes(books.file("a.pdf.NameBook"), "title\r\n");
  test::WriteBytes(books.file("b.pdf.ISBN"), "978-5-17-000000-1\r\n");
  const std::vector<std::string> base = {"--home", home_.path(), "--set", "EditDir.Text=" + books.path()};
  const auto with = CliWith(base);
  EXPECT_EQ(with({"--filter", "2", "list"}).out, "/a.pdf\n/b.pdf\n");
  // Mode 2 leaves a.pdf and b.pdf, which have an ISBN; mode 8 then drops a.pdf for having a title.
  EXPECT_EQ(with({"--filter", "2", "--filter", "8", "list"}).out, "/b.pdf\n") << "each narrows further";
  // Mode 0 is a mode of the filter elsewhere, but as a --filter it narrows nothing and is refused,
  // like a word that is no number.
  EXPECT_EQ(with({"--filter", "0", "list"}).status, kExitUsage);
  EXPECT_EQ(with({"--filter", "x", "list"}).status, kExitUsage);
  // The found book's outcome follows it (its state and reason, as a later report of that folder shows).
  ASSERT_TRUE(OutcomeFile(home_.file("Outcomes.tsv")).Append({books.file("/a.pdf"), BookState::Matched, "заглавие"}));
  // Mode 3 keeps books with a title, so only a.pdf is moved, together with its satellites.
  const CliRun moved = with({"--filter", "3", "--set", "EditDirForFind.Text=" + found.path(), "move-found"});
  ASSERT_EQ(moved.status, kExitOk) << moved.err;
  EXPECT_TRUE(FileExists(found.file("a.pdf")) && FileExists(found.file("a.pdf.NameBook")));
  // The report is made for the folder the book was moved to, so the outcome must have been stored
  // again under the new path.
  const CliRun report = Cli({"--home", home_.path(), "--set", "EditDir.Text=" + found.path(), "report"});
  EXPECT_NE(report.out.find("\tmatched\tзаглавие"), std::string::npos) << report.out;
  EXPECT_TRUE(FileExists(books.file("b.pdf")) && FileExists(books.file("c.djvu"))) << "books without a title stay";
}

TEST_F(CommandLine, ASettingsFileWrittenByHandInPlainUtf8IsReadAsUtf8) {
  // Plain line feeds and no byte order mark, unlike the CR LF files the program writes; the
  // Cyrillic folder must not be taken for CP1251.
  test::WriteBytes(home_.file("ops.txt"), "EditDir.Text=/книги/Толстой\nEditExt.Text=*.djvu\n");
  const CliRun run = Cli({"--home", home_.path(), "settings"});
  EXPECT_NE(run.out.find("EditDir.Text=/книги/Толстой\n"), std::string::npos) << run.out;
}

TEST_F(CommandLine, CtrlCEndsTheRunningToolSoNothingRewritesTheStoppedBook) {
  // A DjVu text pass over many pages (stand-in tools, each page a little slow), stopped early.
  test::TempDir books, tools;
  test::WriteBytes(books.file("big.djvu"), "AT&TFORM");
  // Answers 400 whatever it is asked, so the batch believes that the file has that many pages. The
  // book itself is only a few bytes.
  test::WriteBytes(tools.file("djvused"), "#!/bin/sh\necho 400\n");
  test::WriteBytes(tools.file("djvutxt"), "#!/bin/sh\nsleep 0.05\necho \"$1\"\n");
  // The scripts need the execute permission, or the batch could not start them.
  chmod(tools.file("djvused").c_str(), 0755);
  chmod(tools.file("djvutxt").c_str(), 0755);
  const Process run = Spawn({"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "--set",
                             "EPathDjvuToText.Text=" + tools.path(), "--set", "SpinEditStrBegin.Value=190", "batch"},
                            "Страниц 400", [](pid_t pid) {
                              // Waits 800 ms after the page count is printed, so the signal
                              // arrives while pages are being read and not before the first one.
                              std::this_thread::sleep_for(std::chrono::milliseconds(800));
                              kill(pid, SIGINT);
                            });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), kExitStopped) << run.out;
  // A tool or thread that outlived the program would have this time to write its result. Checking
  // straight after the exit could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (std::string_view ext : {".info", ".txt", ".ISBN", ".Error"})
    EXPECT_FALSE(FileExists(books.file("big.djvu") + std::string(ext))) << ext << " after the stop";
}

// A second Ctrl+C ends the OCR worker the batch started with the batch, whatever the worker
// would still do: a stand-in worker beside a copy of ambrel-cli serves the exchange folder and
// ignores SIGTERM, as a worker finishing the pages in hand does.
TEST_F(CommandLine, ASecondCtrlCEndsTheOcrWorkerTheBatchStarted) {
  test::TempDir bin, books, exchange;
  std::filesystem::copy_file(AMBREL_CLI_PATH, bin.file("ambrel-cli"));
  chmod(bin.file("ambrel-cli").c_str(), 0755);
  // flock holds the lock file in the exchange folder for as long as the inner shell runs. That
  // shell receives the path of worker.pid as its $0, writes its own process number there, then
  // ignores SIGTERM and sleeps in a loop, so a polite request does not end it.
  test::WriteBytes(bin.file("ambrel-ocrd"),
                   "#!/bin/sh\nexec flock \"$1/ambrel-ocrd.lock\" sh -c "
                   "'echo $$ > \"$0\"; trap \"\" TERM; while :; do sleep 1; done' \"$(dirname \"$0\")/worker.pid\"\n");
  chmod(bin.file("ambrel-ocrd").c_str(), 0755);
  // The page is an image, so its ISBN can be read only by OCR, which is what makes the batch start
  // the worker.
  samples::MakeScannedPdf(books.file("scan.pdf"), 1, [](int) { return std::string("ISBN 5-02-033164-9"); });
  test::ChildIo io;
  io.stderrFile = home_.file("err.txt");
  // Signals are sent only after worker.pid has appeared, so that there is a worker to be ended.
  const test::ChildRun run = test::RunChild(
      {bin.file("ambrel-cli"), "--home", home_.path(), "--set", "CBoxUseOCR.Checked=1", "--set",
       "EditDirExchCuneiForm.Text=" + exchange.path(), "batch", books.path()},
      io, "Страниц", [&](pid_t pid) {
        while (!FileExists(bin.file("worker.pid"))) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, SIGINT);
        // The second signal once the first is taken: two pending at once would be one.
        const auto pending = [&] {
          // The two fields hold the signals waiting for the thread and for the whole process, each
          // as 16 hexadecimal digits. Signal n is bit n - 1, so SIGINT, number 2, is the value 2.
          // The field name with its line end, colon and tab is 9 characters, hence at + 9.
          const std::string status = LoadTextRetry("/proc/" + std::to_string(pid) + "/status");
          for (const char* field : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
            const std::size_t at = status.find(field);
            if (at != std::string::npos && std::stoull(status.substr(at + 9, 16), nullptr, 16) & (1ULL << (SIGINT - 1)))
              return true;
          }
          return false;
        };
        while (pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, SIGINT);
      });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  // Even after two signals the program ends by itself with the status of a stopped run.
  EXPECT_EQ(WEXITSTATUS(run.status), kExitStopped) << run.out;
  // The worker is a child of the batch and not of this test, so it cannot be waited for; its entry
  // in /proc is watched instead.
  const pid_t worker = std::stoi(test::ReadBytes(bin.file("worker.pid")));
  // Gone: no such process, or one ended and waiting to be reaped (a zombie: "Z" in its stat).
  const auto ended = [&] {
    const std::string stat = LoadTextRetry("/proc/" + std::to_string(worker) + "/stat");
    // The process name stands in brackets and may contain a bracket itself, so the search runs
    // from the end. The state letter follows after one space, and a text without any bracket
    // counts as gone.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
  };
  bool gone = false;
  // Gives the worker up to 500 times 20 ms, about 10 seconds, since a process may take a moment to
  // disappear after it was killed.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = ended();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Ends a worker that is still there, so that a failed test does not leave it running for good.
  if (!gone) kill(worker, SIGKILL);
  EXPECT_TRUE(gone) << "the worker outlived the batch";
}

// The MySQL password of the environment is taken out of it once read: no tool the batch starts
// inherits it; and a process holding it writes no core dump (its tools inherit the limit).
TEST_F(CommandLine, ThePasswordOfTheEnvironmentReachesNoChildAndNoCoreDump) {
  test::TempDir books, tools;
  test::WriteBytes(books.file("a.djvu"), "AT&TFORM");
  const std::string seen = tools.file("seen");
  // Instead of reading the book the script writes down what it inherited, its environment and its
  // limit for core dumps, and then answers with one page so that the batch can go on.
  test::WriteBytes(tools.file("djvused"),
                   "#!/bin/sh\nenv > '" + seen + ".env'\nulimit -c > '" + seen + ".core'\necho 1\n");
  test::WriteBytes(tools.file("djvutxt"), "#!/bin/sh\necho text\n");
  chmod(tools.file("djvused").c_str(), 0755);
  chmod(tools.file("djvutxt").c_str(), 0755);
  // Set only around the run: the child takes its environment at the start, and the tests after
  // this one must not see the password.
  setenv("AMBREL_MYSQL_PASSWORD", "s3cret-in-the-environment", 1);
  const Process run = Spawn({"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "--set",
                             "EPathDjvuToText.Text=" + tools.path(), "--set", "CBoxUseOCR.Checked=0", "batch"});
  unsetenv("AMBREL_MYSQL_PASSWORD");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == kExitOk) << run.out;
  // The script must really have run; without its file the search for the password below would
  // prove nothing.
  ASSERT_TRUE(FileExists(seen + ".env")) << run.out;
  EXPECT_EQ(ReadFileBytes(seen + ".env").find("s3cret-in-the-environment"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(seen + ".core"), "0\n");
}

// ambrel-cli with its standard error on `errFd` (a pipe or a terminal); what it wrote there, read
// from `readFd`, and its standard output.
struct ErrRun {
  int status = -1;
  std::string out, err;
};
// Closes readFd at the end, so a pair of descriptors serves for one call only. The child's
// standard error is read after it has ended, so what it prints must fit into the buffer of the
// pipe or terminal, or the child would be held up in writing.
ErrRun RunWithStandardError(std::vector<std::string> args, int errFd, int readFd) {
  args.insert(args.begin(), AMBREL_CLI_PATH);
  test::ChildIo io;
  io.stderrFd = errFd;
  const test::ChildRun run = test::RunChild(args, io);
  ErrRun r{run.status, run.out, {}};
  char buf[4096];
  // Stops at the end of the data as well as at an error. A terminal whose other side is closed
  // reports an error on Linux and not an end of file.
  for (ssize_t n; (n = read(readFd, buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
  close(readFd);
  return r;
}

TEST_F(CommandLine, ProgressIsOneLineOnATerminalPlainLinesOnAPipeAndNothingWhenQuiet) {
  test::TempDir books;
  for (int b = 1; b <= 3; ++b)
    samples::MakeTextPdf(books.file("b" + std::to_string(b) + ".pdf"), 1, [](int) { return std::string("text"); });
  const std::vector<std::string> base = {"--home", home_.path(), "--set", "EditDir.Text=" + books.path(), "--set",
                                         "CBoxUseOCR.Checked=0", "--set", "RGroupSetFAtt.ItemIndex=1"};
  auto args = [&](std::vector<std::string> more) {
    std::vector<std::string> all = base;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Without this a read from the emptied terminal could wait forever; now it returns an error and
  // the reading loop ends.
  fcntl(master, F_SETFL, O_NONBLOCK);
  const ErrRun terminal = RunWithStandardError(args({"batch"}), slave, master);
  EXPECT_EQ(WEXITSTATUS(terminal.status), 0);
  // The carriage return goes back to the start of the line and the escape sequence clears it, so
  // each count overwrites the one before. On the pipe below the same count must stand on a line of
  // its own.
  EXPECT_NE(terminal.err.find("\r\033[K3/3 (100%), названий 0, ошибок 0 " + books.path() + "/b3.pdf"), std::string::npos)
      << terminal.err;

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const ErrRun piped = RunWithStandardError(args({"batch"}), pipeFds[1], pipeFds[0]);
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << "plain lines on a pipe";
  EXPECT_NE(piped.err.find("\n3/3 (100%), названий 0, ошибок 0 " + books.path() + "/b3.pdf\n"), std::string::npos)
      << piped.err;
  EXPECT_NE(piped.err.find("Итог: книг в списке 3, обработано 3, пропущено 0, названия найдены 0, ISBN без названия 0, "
                           "ошибок 0"),
            std::string::npos)
      << piped.err;
  EXPECT_NE(piped.out.find("Итог: книг в списке 3, обработано 3,"), std::string::npos) << "also in the work log";

  // A new pair is needed, because the previous call closed the read end of the old one.
  ASSERT_EQ(pipe(pipeFds), 0);
  const ErrRun quiet = RunWithStandardError(args({"--quiet", "batch"}), pipeFds[1], pipeFds[0]);
  EXPECT_EQ(WEXITSTATUS(quiet.status), 0);
  EXPECT_EQ(quiet.err, "");

  // Standard output a terminal too: the live line, the log in the program folder's file (the
  // summary on the terminal still); --verbose prints the log as before, --log FILE puts it there.
  std::ostringstream out, err;
  // Called directly to pass the two terminal flags, which Cli leaves out. The streams are still
  // strings, so what would reach the screen can be compared.
  ASSERT_EQ(RunCli(args({"batch"}), out, err, true, true), kExitOk);
  EXPECT_EQ(out.str(), "") << "no flood on the terminal";
  EXPECT_NE(err.str().find("Журнал работы: " + home_.file("ambrel-cli.log")), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("b3.pdf\nИтог: книг в списке 3"), std::string::npos) << "the summary below the live line";
  // The work log has not been lost: it went to this file in the program folder, whose name the
  // message on standard error gives.
  const std::string log = test::ReadBytes(home_.file("ambrel-cli.log"));
  EXPECT_NE(log.find("Обработка файла - " + books.path() + "/b1.pdf"), std::string::npos) << log;
  std::ostringstream verboseOut, verboseErr;
  ASSERT_EQ(RunCli(args({"--verbose", "batch"}), verboseOut, verboseErr, true, true), kExitOk);
  EXPECT_NE(verboseOut.str().find("Обработка файла - "), std::string::npos);
  // Neither output is a terminal here, so the log would normally be on standard output; --log
  // moves it to the named file.
  const CliRun logged = Cli(args({"--log", home_.file("run.log"), "batch"}));
  EXPECT_EQ(logged.out.find("Обработка файла"), std::string::npos) << logged.out;
  EXPECT_NE(test::ReadBytes(home_.file("run.log")).find("Обработка файла - "), std::string::npos);
}

}  // namespace
}  // namespace ambrel
