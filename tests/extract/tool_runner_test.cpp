#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <thread>

#include "extract/tool_runner.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// Alive: the process exists and is not a zombie.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// Zombie children of this process: what nobody reaped.
int Zombies() {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (const dirent* e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && state == 'Z' && ppid == getpid()) ++count;
  }
  closedir(proc);
  return count;
}

class Runner : public ::testing::Test {
 protected:
  Runner() : engine_(dir_.path(), hooks_) {}
  ToolContext context() { return ToolContextOf(engine_); }

  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir_.file(name);
    test::WriteBytes(path, body);
    return path;
  }

  test::TempDir dir_;
  test::RecordingHooks hooks_;
  Engine engine_;
};

TEST_F(Runner, AShortToolReturnsTrue) {
  EXPECT_TRUE(RunAndWait(context(), {"sleep", "0.05"}, 60, "sleep"));
  EXPECT_TRUE(hooks_.logs.empty());
}

TEST_F(Runner, AToolPastItsLimitIsKilledWithEverythingItStarted) {
  const std::string path = script("slow.bat", "sleep 30 & echo $! > '" + dir_.file("child") + "'\necho $$ > '" +
                                                   dir_.file("leader") + "'\nwait\n");
  EXPECT_FALSE(RunScript(context(), path, 1));
  // Killed at its limit (what happened, not how long it took: timings are the benchmarks').
  EXPECT_EQ(hooks_.logLines(), std::vector<std::string>{"Terminate Process \"" + path + "\""});
  const pid_t leader = std::stoi(LoadTextRetry(dir_.file("leader")));
  const pid_t child = std::stoi(LoadTextRetry(dir_.file("child")));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Alive(leader));
  EXPECT_FALSE(Alive(child));
  EXPECT_EQ(Zombies(), 0);
}

TEST_F(Runner, AToolEndingInTheGraceSliceIsNotKilled) {
  EXPECT_TRUE(RunAndWait(context(), {"sleep", "1.1"}, 1, "sleep"));
  EXPECT_TRUE(hooks_.logs.empty());
}

TEST_F(Runner, ALimitOfZeroWaitsOneSliceAndTheGrace) {
  for (int limit : {0, -5}) EXPECT_FALSE(RunAndWait(context(), {"sleep", "5"}, limit, "sleep 5"));
  EXPECT_EQ(hooks_.logLines(), (std::vector<std::string>{"Terminate Process sleep 5", "Terminate Process sleep 5"}));
}

TEST_F(Runner, AStopReturnsWithinASliceWithTheToolAndAllItStartedEndedAndReaped) {
  // A script of many tool runs that each write on: what a DjVu text pass over many pages does.
  const std::string out = dir_.file("book.djvu.txt");
  const std::string path = script("djvuToTxt.bat", "sleep 30 & echo $! > '" + dir_.file("child") +
                                                       "'\nfor i in 1 2 3 4 5 6; do sleep 0.3; echo page >> '" + out +
                                                       "'; done\n");
  // The Stop comes from another thread (the window's) once the script has started its child.
  std::thread stopper([&] {
    while (!FileExists(dir_.file("child"))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine_.StopFlag = true;
  });
  EXPECT_TRUE(RunScript(context(), path, 60));
  stopper.join();
  EXPECT_TRUE(hooks_.logs.empty());
  EXPECT_EQ(Zombies(), 0) << "reaped before the call returns";
  const pid_t child = std::stoi(LoadTextRetry(dir_.file("child")));
  // Killed when the call returns; on a loaded machine its exit may take a moment to complete.
  for (int i = 0; i < 100 && Alive(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Alive(child)) << "its whole process group is ended";
  std::remove(out.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(FileExists(out)) << "nothing writes the output after the stop";

  // A stop already asked for: a tool that needs more than one slice is ended after the first,
  // before it gets to its last word.
  const std::string done = dir_.file("done");
  EXPECT_TRUE(RunAndWait(context(), {"sh", "-c", "sleep 0.6; echo > '" + done + "'"}, 60, "sleep"));
  EXPECT_EQ(Zombies(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_FALSE(FileExists(done)) << "ended, not waited for";
}

TEST_F(Runner, AMissingScriptOrProgramIsFalseWithoutALogLine) {
  EXPECT_FALSE(RunScript(context(), dir_.file("missing.bat"), 60));
  EXPECT_FALSE(RunAndWait(context(), {"no-such-tool-for-ambrel"}, 60, "x"));
  EXPECT_TRUE(hooks_.logs.empty());
}

}  // namespace
}  // namespace ambrel
