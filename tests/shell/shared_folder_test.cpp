#include "shell/shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "shell/errors.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;

bool There(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Age(const std::string& path, std::chrono::seconds by) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= by.count();
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class Door : public ::testing::Test {
 protected:
  void SetUp() override {
    books_ = dir_.file("books");
    WriteBytes(books_ + "/real/book.pdf", "book");
    WriteBytes(outside_.file("secret"), "the user's own");
    fs::create_directory_symlink(outside_.path(), books_ + "/sub");
  }
  test::TempDir dir_, outside_;
  std::string books_;
};

TEST_F(Door, BeneathADeclaredFolderNoLinkOnTheWayAndNoStepOutIsTaken) {
  std::string bytes;
  struct stat st {};
  struct Case {
    const char* what;
    std::function<int()> run;
  };
  const Case refused[] = {
      {"write through a linked folder", [&] { return WriteWhole(books_ + "/sub/planted", "x"); }},
      {"read through it", [&] { return ReadWhole(books_ + "/sub/secret", bytes); }},
      {"remove through it", [&] { return RemoveFile(books_ + "/sub/secret"); }},
      {"stat through it", [&] { return StatName(books_ + "/sub/secret", st); }},
      {"make a folder through it", [&] { return MakeFolders(books_ + "/sub/made"); }},
      {"move into it", [&] { return MoveFile(books_ + "/real/book.pdf", books_ + "/sub/book.pdf"); }},
      {"move out of it", [&] { return MoveFile(books_ + "/sub/secret", books_ + "/real/secret"); }},
      {"step out by ..", [&] { return WriteWhole(books_ + "/real/../../escaped", "x"); }},
      {"a .. that stays inside", [&] { return ReadWhole(books_ + "/real/../real/book.pdf", bytes); }},
      {"a temporary file through it", [&] {
         try {
           CreateTempFile(books_ + "/sub/t-");
           return 0;
         } catch (const FileError& e) {
           return e.code();
         }
       }},
  };
  // Declared through a link of its own: the user named the folder so.
  fs::create_directory_symlink(books_, dir_.file("named"));
  books_ = dir_.file("named");
  for (const bool openat2 : {true, false}) {
    UseOpenat2(openat2);
    const SharedFolder folder(dir_.file("named/"));
    for (const Case& c : refused) EXPECT_EQ(c.run(), kNotBeneath) << c.what << (openat2 ? "" : ", step by step");
    EXPECT_EQ(ReadBytes(outside_.file("secret")), "the user's own");
    EXPECT_EQ(Names(outside_.path()), std::vector<std::string>{"secret"}) << "nothing made outside";
    EXPECT_EQ(ReadBytes(dir_.file("books/real/book.pdf")), "book");
    // Names beneath it without a link go as always.
    EXPECT_EQ(WriteWhole(books_ + "/real/book.pdf.txt", "text"), 0);
    EXPECT_EQ(ReadWhole(books_ + "//real/./book.pdf.txt", bytes), 0);
    EXPECT_EQ(bytes, "text");
    EXPECT_EQ(MakeFolders(books_ + "/real/a/b"), 0);
    EXPECT_EQ(MoveFile(books_ + "/real/book.pdf.txt", books_ + "/real/a/b/book.pdf.txt"), 0);
    EXPECT_EQ(RemoveFile(books_ + "/real/a/b/book.pdf.txt"), 0);
  }
  UseOpenat2(true);
  // Undeclared, only the last name is guarded.
  EXPECT_EQ(ReadWhole(books_ + "/sub/secret", bytes), 0);
}

TEST_F(Door, TheLastNameIsNeverFollowedAndNothingButARegularFileIsRead) {
  const std::string link = dir_.file("a.pdf.txt"), fifo = dir_.file("a.pdf.ISBN");
  fs::create_symlink(outside_.file("secret"), link);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string bytes;
  EXPECT_EQ(ReadWhole(link, bytes), kNotRegularFile) << "a satellite is never read through a link";
  EXPECT_EQ(ReadWhole(link, bytes, UINT64_MAX, Follow::UserNamed), 0) << "a file the user named may be one";
  EXPECT_EQ(ReadWhole(fifo, bytes), kNotRegularFile) << "and a FIFO is refused at once";
  EXPECT_EQ(ReadWhole(dir_.path(), bytes), EISDIR);
  WriteBytes(dir_.file("big"), std::string(100, 'x'));
  EXPECT_EQ(ReadWhole(dir_.file("big"), bytes, 99), EFBIG);
  EXPECT_EQ(ReadWhole(dir_.file("big"), bytes, 100), 0);

  // Written whole in place of a link or a FIFO, never through them.
  EXPECT_EQ(WriteWhole(link, "new"), 0);
  EXPECT_EQ(WriteWhole(fifo, "new"), 0);
  EXPECT_EQ(ReadBytes(outside_.file("secret")), "the user's own");
  for (const std::string& p : {link, fifo}) {
    struct stat st {};
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << p;
    EXPECT_EQ(ReadBytes(p), "new");
  }
  // A file replaced keeps its mode; nothing else is left in the folder.
  ASSERT_EQ(chmod(link.c_str(), 0640), 0);
  EXPECT_EQ(WriteWhole(link, "newer"), 0);
  struct stat st {};
  ASSERT_EQ(stat(link.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"a.pdf.ISBN", "a.pdf.txt", "big", "books"}));

  // A link is removed itself, never what it points to.
  fs::create_symlink(outside_.file("secret"), dir_.file("gone"));
  EXPECT_EQ(RemoveFile(dir_.file("gone")), 0);
  EXPECT_EQ(ReadBytes(outside_.file("secret")), "the user's own");
  EXPECT_EQ(RemoveFile(dir_.file("books")), EISDIR) << "never a folder";
}

TEST_F(Door, AMoveNeverReplacesAndAcrossFileSystemsTheSourceGoesLast) {
  const std::string elsewhere = test::OtherFileSystemThan(dir_.path());
  if (elsewhere.empty()) GTEST_SKIP() << "no second file system (/dev/shm) to move across";
  const test::TempDir target(elsewhere);
  const std::string book = books_ + "/real/book.pdf";
  ASSERT_EQ(chmod(book.c_str(), 0604), 0);
  Age(book, std::chrono::seconds(3600));
  struct stat before {};
  ASSERT_EQ(stat(book.c_str(), &before), 0);

  WriteBytes(target.file("taken.pdf"), "another");
  EXPECT_EQ(MoveFile(book, target.file("taken.pdf")), EEXIST);
  EXPECT_EQ(ReadBytes(target.file("taken.pdf")), "another");

  ASSERT_EQ(MoveFile(book, target.file("book.pdf")), 0);
  EXPECT_FALSE(There(book));
  EXPECT_EQ(ReadBytes(target.file("book.pdf")), "book");
  struct stat after {};
  ASSERT_EQ(stat(target.file("book.pdf").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(Names(target.path()), (std::vector<std::string>{"book.pdf", "taken.pdf"})) << "no temporary name left";

  // A link or a FIFO at the source is never copied or waited on.
  fs::create_symlink(outside_.file("secret"), dir_.file("link.pdf.txt"));
  ASSERT_EQ(mkfifo(dir_.file("fifo.pdf.txt").c_str(), 0644), 0);
  EXPECT_EQ(MoveFile(dir_.file("link.pdf.txt"), target.file("link.pdf.txt")), kNotRegularFile);
  EXPECT_EQ(MoveFile(dir_.file("fifo.pdf.txt"), target.file("fifo.pdf.txt")), kNotRegularFile);
  EXPECT_TRUE(There(dir_.file("link.pdf.txt")));
  EXPECT_TRUE(There(dir_.file("fifo.pdf.txt")));
  EXPECT_EQ(Names(target.path()), (std::vector<std::string>{"book.pdf", "taken.pdf"}));
}

TEST_F(Door, ACopyAKillCutShortLeavesOnlyATemporaryNameThatTheNextSweepRemoves) {
  const std::string elsewhere = test::OtherFileSystemThan(dir_.path());
  if (elsewhere.empty()) GTEST_SKIP() << "no second file system (/dev/shm) to move across";
  const test::TempDir target(elsewhere);
  const std::string book = dir_.file("big.djvu");
  {
    const std::string block(std::size_t{1} << 20, 'b');
    const int fd = open(book.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    close(fd);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(MoveFile(book, target.file("big.djvu")) == 0 ? 0 : 1);
  // Killed as soon as its copy has begun.
  bool copying = false;
  for (int i = 0; i < 20000 && !copying; ++i) {
    for (const std::string& name : Names(target.path())) copying = copying || name.starts_with(kTempPrefix);
    if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(copying) << "the copy was never seen";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before the kill";
  EXPECT_FALSE(There(target.file("big.djvu"))) << "never a cut copy under the book's name";
  EXPECT_EQ(fs::file_size(book), std::uintmax_t{512} << 20) << "the book stays where it was";
  ASSERT_EQ(Names(target.path()).size(), 1u);
  EXPECT_EQ(SweepLeftovers(target.path(), kTempPrefix, kTempSuffix, std::chrono::seconds(0)), 1u);
  EXPECT_TRUE(Names(target.path()).empty());
}

TEST_F(Door, ASweepRemovesOnlyLeftoversNoLiveMakerHolds) {
  const std::string folder = dir_.path();
  const NewTempFile held = CreateTempFile(folder + std::string(kTempPrefix), kTempSuffix);
  Age(held.path, std::chrono::seconds(600));
  WriteBytes(dir_.file(".~ambrel-dead.tmp"), "left by a kill");
  Age(dir_.file(".~ambrel-dead.tmp"), std::chrono::seconds(600));
  WriteBytes(dir_.file(".~ambrel-young.tmp"), "being made");
  WriteBytes(dir_.file("base.txt"), "a base");
  Age(dir_.file("base.txt"), std::chrono::seconds(600));
  fs::create_symlink(outside_.file("secret"), dir_.file(".~ambrel-link.tmp"));
  Age(dir_.file(".~ambrel-link.tmp"), std::chrono::seconds(600));

  EXPECT_EQ(SweepLeftovers(folder, kTempPrefix, kTempSuffix), 1u);
  EXPECT_FALSE(There(dir_.file(".~ambrel-dead.tmp")));
  for (const std::string& kept : {held.path, dir_.file(".~ambrel-young.tmp"), dir_.file("base.txt"),
                                  dir_.file(".~ambrel-link.tmp"), outside_.file("secret")})
    EXPECT_TRUE(There(kept)) << kept;
  close(held.fd);
  EXPECT_EQ(SweepLeftovers(folder, kTempPrefix, kTempSuffix), 1u) << "its maker gone, it is a leftover too";
  EXPECT_FALSE(There(held.path));
}

}  // namespace
}  // namespace ambrel
