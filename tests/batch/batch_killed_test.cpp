/*
 * Cuts a batch run short with SIGKILL in a child process and judges it by the files it leaves
 * behind. The parent polls the book folder for ".Error" files, kills the helper, then reads those
 * markers and NameFile.txt. The second test carries on in the same home and book folders with an
 * engine of its own, so the killed run's leftovers are what the next run starts from.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "batch/batch_driver.h"
#include "batch/work_list.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// Starts the helper over `books` and kills it once `marked` books carry their ".Error".
void KillInTheMiddle(const test::TempDir& home, const test::TempDir& books, int atOnce, int marked) {
  const pid_t pid = test::StartChild({BATCH_KILLED_HELPER, home.path(), books.path(), std::to_string(atOnce)});
  // Also guards the kill below: a pid of 0 or -1 would signal a whole group of processes, this
  // test among them.
  ASSERT_GT(pid, 0);
  auto count = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(books.path())) n += entry.path().extension() == ".Error";
    return n;
  };
  // If the markers never appear, the wait still ends and the child is killed and reaped; the
  // caller's checks then fail.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (count() < marked && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGKILL);
  const int status = test::WaitChild(pid);
  ASSERT_NE(status, -1);
  // A helper that finished by itself would show a normal exit here, so the run really was cut off.
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(BatchKilled, ABookWhoseRunWasKilledKeepsItsMarkerAndIsTheLastBook) {
  test::TempDir home, books;
  test::WriteBytes(books.file("книга 1.pdf"), "%PDF-1.4");
  const std::string book = books.path() + "/книга 1.pdf";
  KillInTheMiddle(home, books, 1, 1);
  EXPECT_TRUE(std::regex_match(LoadTextRetry(book + ".Error"), std::regex("\\d\\d:\\d\\d:\\d\\d\r\n")));
  EXPECT_EQ(LoadTextRetry(home.file("NameFile.txt")), book + "\r\n");
}

// Records the books it is given.
class RecordingStages : public BatchStages {
 public:
  StageResult ProcessBook(const std::string& book, const BookFormat&, const TitleLookup&) override {
    books.push_back(book);
    return {};
  }
  std::vector<std::string> books;
};

TEST(BatchKilled, FourBooksInWorkKeepTheirMarkersAndASecondRunCompletesTheCollection) {
  test::TempDir home, books;
  for (int i = 1; i <= 6; ++i) test::WriteBytes(books.file("книга " + std::to_string(i) + ".pdf"), "%PDF-1.4");
  // Four at once and four markers: the kill comes with books 1 to 4 in work and 5 and 6 not begun.
  KillInTheMiddle(home, books, 4, 4);
  std::vector<std::string> marked;
  // Goes by number because a directory iterator gives no fixed order.
  for (int i = 1; i <= 6; ++i) {
    const std::string book = books.path() + "/книга " + std::to_string(i) + ".pdf";
    if (FileExists(book + ".Error")) marked.push_back(book);
  }
  const std::string book4 = books.path() + "/книга 4.pdf";
  EXPECT_EQ(marked, (std::vector<std::string>{books.path() + "/книга 1.pdf", books.path() + "/книга 2.pdf",
                                              books.path() + "/книга 3.pdf", book4}));
  EXPECT_EQ(LoadTextRetry(home.file("NameFile.txt")), book4 + "\r\n");

  QuietHooks hooks;
  Engine engine(home.path(), hooks);
  engine.settings().setText("EditDir", books.path());
  engine.settings().setNumber("SpinEditBooksAtOnce", 4);
  RebuildFileList(engine);
  TitleSources sources;
  RecordingStages stages;
  RunBatch(engine, sources, stages);
  // Six, not two: the four interrupted books are processed again along with 5 and 6.
  EXPECT_EQ(stages.books.size(), 6u);
  for (const auto& entry : std::filesystem::directory_iterator(books.path()))
    EXPECT_NE(entry.path().extension(), ".Error") << entry.path();
}

}  // namespace
}  // namespace ambrel
