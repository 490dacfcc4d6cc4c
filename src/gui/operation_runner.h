#pragma once
// A long operation of the window on a thread of its own. The operation works on a snapshot of
// the window's engine (its settings, its list, the folder the list was made for), reports through
// queued hooks whose calls the window's thread takes every 10 ms and makes in order, a slice of at
// most ~20 ms a turn of its event loop (the run's thread never calls into Qt: a mutex of ours is
// all they share), and gives back what it changed (the list, the settings it set) when it
// reports a new list and when it ends. The window's thread only draws and takes clicks: Stop is
// the run's atomic flag, Pause the gate the window's engine shares with it.

#include <QObject>
#include <QTimer>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/queued_hooks.h"

namespace ambrel {
class Engine;
}

class OperationRunner : public QObject {
 public:
  using Work = std::function<void(ambrel::Engine&)>;
  // How the run ended, on the window's thread once every call it made is shown: its error (null
  // when none) and whether Stop was asked.
  using Ended = std::function<void(std::exception_ptr error, bool stopped)>;

  // `window` is the window's engine, `shown` the hooks that show what a run reports.
  OperationRunner(ambrel::Engine& window, ambrel::UiHooks& shown, QObject* parent = nullptr);
  // A run still going is stopped and waited for; what it has not shown yet is dropped.
  ~OperationRunner() override;
  OperationRunner(const OperationRunner&) = delete;
  OperationRunner& operator=(const OperationRunner&) = delete;

  bool running() const { return run_ != nullptr; }
  // Starts `work` on its thread; one run at a time (the window refuses a second).
  void start(Work work, Ended ended);
  // Asks the run in progress to stop (nothing when none).
  void stop();
  // The window goes: the run is stopped, every question it asks from now on (or is asking) is
  // answered no, and it is waited for.
  void end();
  // Turns the event loop until the run has ended and is shown; false when `ms` passed first
  // (a negative `ms` waits as long as it takes).
  bool waitForEnd(int ms);

 private:
  struct Run;
  class RunHooks;
  // From any thread: `call` is made on the window's thread in its turn.
  void keep(ambrel::HookCall call);
  void drain();
  // The calls kept, in order, for at most ~20 ms.
  void makeCalls();
  void finish(std::exception_ptr error);

  ambrel::Engine& window_;
  ambrel::UiHooks& shown_;
  std::unique_ptr<Run> run_;
  QTimer* drainTimer_;  // runs while a run goes
  std::mutex mutex_;    // guards the queue
  std::deque<ambrel::HookCall> queue_;
  bool draining_ = false;  // window's thread only
};
