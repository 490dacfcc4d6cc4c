// What a run on a thread of its own shares with the face: the pause gate and the queued hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/engine.h"
#include "shell/queued_hooks.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using namespace std::chrono_literals;

// The queue a face would drain on its thread.
class Queue : public QueuedHooks {
 public:
  // Makes every call kept so far on `shown`, in order; how many.
  std::size_t makeCalls(UiHooks& shown) {
    std::vector<HookCall> calls;
    {
      const std::lock_guard lock(mutex_);
      calls.swap(calls_);
    }
    for (const HookCall& call : calls) call(shown);
    return calls.size();
  }

 private:
  void keep(HookCall call) override {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<HookCall> calls_;
};

class Answering : public test::RecordingHooks {
 public:
  bool askYesNo(std::string_view question) override {
    questions.emplace_back(question);
    return true;
  }
  std::vector<std::string> questions;
};

TEST(PauseGate, AWaitEndsWhenThePauseIsLiftedOrAStopComes) {
  test::TempDir home;
  test::RecordingHooks hooks;
  Engine window(home.path(), hooks);
  test::RecordingHooks runHooks;
  Engine run(window, runHooks);  // a run's snapshot: its settings are copies, its pause is the window's
  for (const bool byStop : {false, true}) {
    window.settings().setChecked("CBoxWaitIfPause", true);
    EXPECT_TRUE(run.pause().paused()) << "the setting of the window's engine closes the gate";
    run.StopFlag = false;
    auto waited = std::async(std::launch::async, [&] { WaitWhilePaused(run); });
    EXPECT_EQ(waited.wait_for(150ms), std::future_status::timeout) << "it waits";
    if (byStop) {
      run.RequestStop();
    } else {
      window.settings().setChecked("CBoxWaitIfPause", false);
    }
    EXPECT_EQ(waited.wait_for(2s), std::future_status::ready) << (byStop ? "stopped" : "lifted");
    EXPECT_EQ(run.pause().paused(), byStop) << "a stop leaves the pause as the user set it";
    window.settings().setChecked("CBoxWaitIfPause", false);
  }
  // A stop set as a signal handler sets it (waking nobody) is seen all the same.
  window.settings().setChecked("CBoxWaitIfPause", true);
  run.StopFlag = false;
  auto waited = std::async(std::launch::async, [&] { WaitWhilePaused(run); });
  std::this_thread::sleep_for(50ms);
  run.StopFlag = true;
  EXPECT_EQ(waited.wait_for(2s), std::future_status::ready);
  const auto lines = runHooks.logLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].ends_with(" Приостановлен ") && lines[1].ends_with(" Продолжаю ")) << lines[0] << lines[1];
}

TEST(QueuedHooks, CallsComeInOrderAndAQuestionWaitsForItsAnswerOrItsRefusal) {
  Queue queue;
  Answering shown;
  std::promise<bool> answered;
  std::thread run([&] {
    queue.appendLog(OperationId::Batch, "one");
    queue.showCount(OperationId::BaseLoad, "1000");
    const std::string current = "book.pdf", tally = "titles 1";
    queue.showProgress({.done = 1, .total = 2, .current = current, .tally = tally});
    answered.set_value(queue.askYesNo("Delete?"));
    queue.showSummary(OperationId::Batch, "done");
  });
  auto answer = answered.get_future();
  while (answer.wait_for(1ms) != std::future_status::ready) queue.makeCalls(shown);
  EXPECT_TRUE(answer.get()) << "the face's answer";
  run.join();
  queue.makeCalls(shown);
  EXPECT_EQ(shown.logLines(), std::vector<std::string>{"one"});
  EXPECT_EQ(shown.questions, std::vector<std::string>{"Delete?"});
  EXPECT_EQ(shown.summaries, std::vector<std::string>{"done"});

  // The face goes: a question waiting, and every later one, is answered no.
  std::promise<bool> refused;
  std::thread later([&] { refused.set_value(queue.askYesNo("Move?")); });
  auto no = refused.get_future();
  EXPECT_EQ(no.wait_for(100ms), std::future_status::timeout) << "it waits for an answer";
  queue.refuseQuestions();
  EXPECT_FALSE(no.get());
  later.join();
  EXPECT_FALSE(queue.askYesNo("Again?"));
  EXPECT_EQ(queue.makeCalls(shown), 1u) << "the refused question's call, never made";
}

}  // namespace
}  // namespace ambrel
