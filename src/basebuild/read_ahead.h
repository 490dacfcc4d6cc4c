#pragma once
// Blocks of a large input read on a thread of their own, a few ahead of the caller, so that
// reading overlaps the work on the blocks before (the base builders read gigabytes). The blocks'
// buffers go round: a block handed out comes back as a spare for the reader to fill anew.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ambrel {

template <class Block>
class ReadAhead {
 public:
  // `read(Block&)` fills the next block (its buffer reused) and returns false at the end; it runs
  // on the reader's thread. At most `ahead` blocks wait to be taken.
  explicit ReadAhead(std::function<bool(Block&)> read, std::size_t ahead = 4)
      : read_(std::move(read)), ahead_(ahead), thread_([this] { run(); }) {}
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block into `block` (what it held goes back as a spare); false at the end. What the
  // reader threw comes out here, after the blocks read before it.
  bool next(Block& block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    if (ready_.empty()) {
      if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
      return false;
    }
    std::swap(block, ready_.front());
    spare_.push_back(std::move(ready_.front()));
    ready_.pop_front();
    changed_.notify_all();
    return true;
  }

 private:
  void run() {
    std::exception_ptr failure;
    try {
      while (true) {
        Block block;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return ready_.size() < ahead_ || stopping_; });
          if (stopping_) break;
          if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        if (!read_(block)) break;
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(block));
        changed_.notify_all();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    failure_ = failure;
    finished_ = true;
    changed_.notify_all();
  }

  std::function<bool(Block&)> read_;
  const std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> ready_;   // read, not yet taken
  std::vector<Block> spare_;  // taken back for reuse
  bool finished_ = false, stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace ambrel
