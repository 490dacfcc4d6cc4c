#pragma once
// The pause of the runs: the face opens and closes the gate, a run waits at it between books.
// One gate serves an engine and every engine made from it (a run's snapshot, the lanes), so a
// pause asked in the window reaches a run whose settings were copied before it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ambrel {

class PauseGate {
 public:
  void set(bool paused) {
    {
      const std::lock_guard lock(mutex_);
      paused_ = paused;
    }
    changed_.notify_all();
  }
  bool paused() const {
    const std::lock_guard lock(mutex_);
    return paused_;
  }
  // Returns at once when not paused; else once the pause is lifted or `stop` is set. A stop set
  // by a signal handler wakes nobody, so it is looked at every `stopLook` as well.
  void waitWhilePaused(const std::atomic<bool>& stop,
                       std::chrono::milliseconds stopLook = std::chrono::milliseconds(100)) const {
    std::unique_lock lock(mutex_);
    while (paused_ && !stop) changed_.wait_for(lock, stopLook);
  }
  // Wakes every wait to look at its stop flag now (set before: a wait that had not seen it yet
  // holds the mutex until it waits).
  void wake() const {
    { const std::lock_guard lock(mutex_); }
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool paused_ = false;
};

}  // namespace ambrel
