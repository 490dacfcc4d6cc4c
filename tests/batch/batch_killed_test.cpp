#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <thread>

#include "shell/text_files.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

TEST(BatchKilled, ABookWhoseRunWasKilledKeepsItsMarkerAndIsTheLastBook) {
  test::TempDir home, books;
  test::WriteBytes(books.file("книга 1.pdf"), "%PDF-1.4");
  const std::string book = books.path() + "/книга 1.pdf";
  std::string helper = BATCH_KILLED_HELPER;
  std::string homeArg = home.path(), booksArg = books.path();
  char* argv[] = {helper.data(), homeArg.data(), booksArg.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!FileExists(book + ".Error") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_TRUE(std::regex_match(LoadTextRetry(book + ".Error"), std::regex("\\d\\d:\\d\\d:\\d\\d\r\n")));
  EXPECT_EQ(LoadTextRetry(home.file("NameFile.txt")), book + "\r\n");
}

}  // namespace
}  // namespace ambrel
