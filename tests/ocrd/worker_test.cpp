/*
 * Runs the real OCR worker as a child process on temporary folders and judges it from outside, by
 * its exit status, its log, the text files it leaves and the claim files that mark pages in
 * progress. Pages are made by rendering a small PDF to JPEG, so the tests need the command line
 * tools for that. The last test calls the page reader directly, without a worker.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "book_maker.h"
#include "extract/tool_script.h"
#include "ocr/exchange_folder.h"
#include "ocrd/page_decode.h"
#include "shell/text_files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// A page image of a few lines of text, as the batch hands pages over.
std::string MakePage(const test::TempDir& dir, const std::string& text, int dpi) {
  const std::string pdf = dir.file("page.pdf");
  samples::MakeTextPdf(pdf, 1, [&](int) { return text; });
  // With -singlefile the tool adds ".jpg" to the given root without a page number, which is why
  // the name returned below is known beforehand.
  samples::Shell("pdftoppm -jpeg -r " + std::to_string(dpi) + " -singlefile " + ShellQuote(pdf) + " " +
                 ShellQuote(dir.file("page")));
  return dir.file("page.jpg");
}

// Starts the worker without waiting for it; its stderr goes to `log`, which the tests read
// afterwards. Each pid returned has to be passed to Wait.
pid_t StartWorker(const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> argv = {AMBREL_OCRD_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  test::ChildIo io;
  io.stderrFile = log;
  return test::StartChild(argv, io);
}

int Wait(pid_t pid) { return test::WaitChild(pid); }

// "recognised <image>" lines of a worker's log: the base names it recognised.
std::vector<std::string> Recognised(const std::string& log) {
  std::vector<std::string> names;
  const std::string text = ReadFileBytes(log);
  // The greedy part runs to the last slash of the line, so "recognised /tmp/x/p3.jpg" gives "p3".
  // A page recognised twice is listed twice, which the counting below relies on.
  const std::regex line("recognised [^\\n]*/([^/\\n]+)\\.jpg");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

TEST(OcrWorker, TwoWorkersOnOneFolderRecogniseEveryPageExactlyOnce) {
  test::TempDir dir, folder;
  const std::string page = MakePage(dir, "ISBN 5-02-033164-9", 100);
  for (int i = 1; i <= 20; ++i) std::filesystem::copy_file(page, folder.file("p" + std::to_string(i) + ".jpg"));
  // The worker gets the folder without the closing slash of path().
  const std::string target = folder.path().substr(0, folder.path().size() - 1);
  // Both workers are started before either is waited for, so that they compete for the same pages.
  // With --once they end by themselves when the work is done.
  const pid_t a = StartWorker({"--jobs", "1", "--once", target}, dir.file("a.log"));
  const pid_t b = StartWorker({"--jobs", "1", "--once", target}, dir.file("b.log"));
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  std::map<std::string, int> times;
  for (const auto& log : {dir.file("a.log"), dir.file("b.log")}) {
    for (const auto& name : Recognised(log)) ++times[name];
  }
  // The number of names is checked first, since the loop below would pass on an empty map.
  ASSERT_EQ(times.size(), 20u) << ReadFileBytes(dir.file("a.log")) << ReadFileBytes(dir.file("b.log"));
  for (const auto& [name, n] : times) {
    EXPECT_EQ(n, 1) << name;
    EXPECT_NE(ReadFileBytes(folder.file(name + ".txt")).find("033164"), std::string::npos) << name;
    EXPECT_FALSE(FileExists(folder.file(name + ".jpg"))) << "a recognised image is deleted";
    EXPECT_FALSE(FileExists(folder.file(name + ".claim")));
  }
}

TEST(OcrWorker, APageOfAWorkerKilledMidPageIsRecognisedByAnother) {
  test::TempDir dir, folder;
  const std::string page = MakePage(dir, "Moskva, Nauka, 2001\nISBN 5-02-033164-9\nThe rest of the page", 300);
  std::filesystem::copy_file(page, folder.file("big.jpg"));
  const std::string target = folder.path().substr(0, folder.path().size() - 1);
  // Without --once, so this worker does not end by itself and has to be killed.
  const pid_t a = StartWorker({"--jobs", "1", target}, dir.file("a.log"));
  bool claimed = false;
  // Polls every 5 ms for about 15 seconds at least, and stops as soon as the claim shows that the
  // page is being worked on.
  for (int i = 0; i < 3000 && !claimed; ++i) {
    claimed = FileExists(folder.file("big.claim"));
    if (!claimed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(claimed) << ReadFileBytes(dir.file("a.log"));
  // SIGKILL cannot be caught, so the worker has no chance to remove its claim. Waiting for it
  // makes sure the process is gone before the second one starts.
  kill(a, SIGKILL);
  Wait(a);
  ASSERT_FALSE(FileExists(folder.file("big.txt"))) << "killed before it was done";

  const pid_t b = StartWorker({"--jobs", "1", "--once", target}, dir.file("b.log"));
  EXPECT_EQ(Wait(b), 0);
  // The log line shows that the second worker met the abandoned claim and did not just find a free
  // page.
  EXPECT_NE(ReadFileBytes(dir.file("b.log")).find("taking over"), std::string::npos) << ReadFileBytes(dir.file("b.log"));
  EXPECT_NE(ReadFileBytes(folder.file("big.txt")).find("033164"), std::string::npos);
}

TEST(OcrWorker, AWorkerHoldsItsFolderWhileItRunsAndEndsOnSigterm) {
  test::TempDir dir, folder;
  const std::string target = folder.path().substr(0, folder.path().size() - 1);
  // Asked before the start too, so that a later true can only come from the worker started here.
  EXPECT_FALSE(WorkerServes(target));
  const pid_t a = StartWorker({"--jobs", "1", target}, dir.file("a.log"));
  bool serving = false;
  for (int i = 0; i < 2000 && !serving; ++i) {
    serving = WorkerServes(target);
    if (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(serving);
  test::WriteBytes(folder.file("broken.jpg"), "not a picture at all");
  for (int i = 0; i < 2000 && !FileExists(folder.file("broken.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ReadFileBytes(folder.file("broken.txt")), "") << "an unreadable page gets an empty text";
  EXPECT_TRUE(FileExists(folder.file("broken.jpg"))) << "and stays";
  kill(a, SIGTERM);
  // Exit status 0 means the worker ended in an orderly way on the signal. The folder is asked
  // about only after this wait, as it is held while the process runs.
  EXPECT_EQ(Wait(a), 0);
  EXPECT_FALSE(WorkerServes(target));
  EXPECT_NE(ReadFileBytes(dir.file("a.log")).find("cannot read " + folder.file("broken.jpg")), std::string::npos);
}

// What the worker reads: a regular file of a page's size, never a link, and never a picture with
// more pixels than the batch's renders may have (its header says so before it is decoded).
TEST(OcrWorker, PageImagesAreReadOnlyAsRegularFilesOfAPagesSize) {
  test::TempDir dir;
  const std::string page = MakePage(dir, "ISBN 5-02-033164-9", 50);
  std::string huge = ReadFileBytes(page);
  // FF C0 starts the baseline frame header of a JPEG. After the marker come two length bytes and
  // one precision byte, so the height is at offset 5 and the width at 7, both high byte first:
  // 30000 is 75 30 in hex. The compressed data stays that of the small page.
  const auto sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (const std::size_t at : {sof + 5, sof + 7}) {  // height, width: 30000 each
    huge[at] = static_cast<char>(30000 >> 8);
    huge[at + 1] = static_cast<char>(30000 & 0xFF);
  }
  test::WriteBytes(dir.file("huge.jpg"), huge);
  // The link points to the good page, so it can be refused only for being a link.
  std::filesystem::create_symlink(page, dir.file("link.jpg"));
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
  mkfifo(dir.file("fifo.jpg").c_str(), 0644);
  struct Case {
    std::string file;
    std::string why;  // empty: decoded
  };
  const Case cases[] = {
      {page, ""},
      {dir.file("huge.jpg"), "too large: 30000 x 30000 pixels"},
      {dir.file("link.jpg"), "a link, not a page image"},
      {dir.file("fifo.jpg"), "not a regular file"},
  };
  for (const Case& c : cases) {
    std::string why;
    Pix* pix = ocrd::ReadPageImage(c.file, why);
    // A picture comes back exactly when no reason is given. pixDestroy accepts a pointer to a null
    // Pix, so refused files need no branch.
    EXPECT_EQ(pix != nullptr, c.why.empty()) << c.file;
    EXPECT_EQ(why, c.why) << c.file;
    pixDestroy(&pix);
  }
}

}  // namespace
}  // namespace ambrel
