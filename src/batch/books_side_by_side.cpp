#include "batch/books_side_by_side.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/listed_book.h"
#include "satellites/error_flag.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/queued_hooks.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

// Wakes the handing-out thread when a lane has something to show.
class Bell {
 public:
  void ring() {
    {
      const std::lock_guard lock(mutex_);
      rung_ = true;
    }
    wake_.notify_one();
  }
  // Returns when rung since the last wait, or after `most`.
  void wait(std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, most, [this] { return rung_; });
    rung_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool rung_ = false;
};

// A book given to a lane, and what the lane reports of it.
struct LaneBook {
  LaneBook(std::size_t n, std::size_t l, std::string p, const BookOutcome* before)
      : number(n), listed(l), path(std::move(p)), prior(before) {}
  const std::size_t number, listed;
  const std::string path;
  const BookOutcome* const prior;  // its outcome as the run started, read only

  std::mutex mutex;  // guards everything below
  std::vector<HookCall> calls;  // the hooks' calls not shown yet, in order
  std::string status;
  bool statusChanged = false;
  bool done = false;
  BatchSummary counts;
  std::exception_ptr error;
};

// The hooks of a lane: every call is kept with the book in work and made on the handing-out
// thread in its turn. Nothing here touches the user interface.
class LaneHooks : public QueuedHooks {
 public:
  explicit LaneHooks(Bell& bell) : bell_(bell) {}
  // Called on the lane's thread only, as are all the calls below.
  void setBook(LaneBook* book) { book_ = book; }

  // The latest status only: a book's steps say many.
  void showStatus(std::string_view text) override {
    if (!book_) return;
    const std::lock_guard lock(book_->mutex);
    book_->status = text;
    book_->statusChanged = true;
  }
  // Nobody can be asked from a book in work: the answer is no, as when nobody is there.
  bool askYesNo(std::string_view) override { return false; }
  // A book's own progress is not shown: the batch shows the books done.
  void showProgress(const Progress&) override {}
  void endProgress() override {}
  // Kept with the book as its lines and its status are.
  void showSummary(OperationId log, std::string_view text) override {
    appendLog(log, text);
    showStatus(text);
  }

 private:
  void keep(HookCall call) override {
    if (!book_) return;
    {
      const std::lock_guard lock(book_->mutex);
      book_->calls.push_back(std::move(call));
    }
    bell_.ring();
  }

  Bell& bell_;
  LaneBook* book_ = nullptr;
};

// The first failure of a book in work: the book whose step failed first is the run's failure,
// and every other lane is stopped at that moment, so that a book whose step fails after it (the
// server gone for all) ends as a stopped book and not as a second failure.
class FirstFailure {
 public:
  // Before the lanes start, from the thread that makes them; the lanes outlive this object's use.
  void add(Engine& lane) { lanes_.push_back(&lane); }
  // True for the first caller only; every other lane is stopped before it returns.
  bool claim(const Engine& self) {
    const std::lock_guard lock(mutex_);
    if (failed_) return false;
    failed_ = true;
    for (Engine* lane : lanes_)
      if (lane != &self) lane->StopFlag = true;
    return true;
  }

 private:
  std::mutex mutex_;
  bool failed_ = false;
  std::vector<Engine*> lanes_;  // made before the lanes start, read under the mutex
};

// A thread that works the books given to it one at a time, with an engine (a snapshot of the
// settings taken as each book is given, a stop flag of its own) and stages of its own.
class Lane {
 public:
  Lane(Engine& parent, BatchStages& stages, const TitleLookup& titles, Bell& bell, FirstFailure& failure)
      : bell_(bell),
        failure_(failure),
        titles_(titles),
        hooks_(bell),
        engine_(parent, hooks_),
        stages_(stages.ForLane(engine_)) {
    if (usable()) failure_.add(engine_);
  }
  ~Lane() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    engine_.StopFlag = true;  // a book still in work (the run is ending by an error) ends as after Stop
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  bool usable() const { return stages_ != nullptr; }
  void start() {
    thread_ = std::thread([this] { Loop(); });
  }
  bool idle() {
    const std::lock_guard lock(mutex_);
    return !book_;
  }
  // On an idle lane only.
  void give(std::shared_ptr<LaneBook> book, const Settings& settings) {
    engine_.settings().copyValuesFrom(settings);
    {
      const std::lock_guard lock(mutex_);
      book_ = std::move(book);
    }
    wake_.notify_one();
  }
  void stop() { engine_.StopFlag = true; }

 private:
  void Loop() {
    const ThreadRetryHooks retry(&hooks_);
    for (;;) {
      std::shared_ptr<LaneBook> book;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || book_; });
        if (quit_) return;
        book = book_;
      }
      hooks_.setBook(book.get());
      BatchSummary counts;
      std::exception_ptr error;
      try {
        ProcessListedBook(engine_, *stages_, titles_, book->path, book->number, book->listed, counts, book->prior,
                          [this] { return failure_.claim(engine_); });
      } catch (...) {
        error = std::current_exception();
      }
      hooks_.setBook(nullptr);
      {
        const std::lock_guard lock(book->mutex);
        book->counts = counts;
        book->error = error;
        book->done = true;
      }
      {
        const std::lock_guard lock(mutex_);
        book_.reset();
      }
      bell_.ring();
    }
  }

  Bell& bell_;
  FirstFailure& failure_;
  const TitleLookup& titles_;  // the run's, shared by every lane
  LaneHooks hooks_;
  Engine engine_;
  std::unique_ptr<BatchStages> stages_;
  std::mutex mutex_;  // guards book_ and quit_
  std::condition_variable wake_;
  std::shared_ptr<LaneBook> book_;
  bool quit_ = false;
  std::thread thread_;
};

void Add(BatchSummary& to, const BatchSummary& book) {
  to.processed += book.processed;
  to.skipped += book.skipped;
  to.titles += book.titles;
  to.matched += book.matched;
  to.isbnsWithoutTitle += book.isbnsWithoutTitle;
  to.errors += book.errors;
  to.stopped += book.stopped;
  to.failedBooks.insert(to.failedBooks.end(), book.failedBooks.begin(), book.failedBooks.end());
}

// Makes the calls `book` has kept since the last look and shows its latest status; whether the
// book is done (its counts and its error are then final).
bool ShowReported(LaneBook& book, UiHooks& hooks) {
  std::vector<HookCall> calls;
  std::string status;
  bool statusChanged = false, done = false;
  {
    const std::lock_guard lock(book.mutex);
    calls.swap(book.calls);
    status = book.status;
    statusChanged = std::exchange(book.statusChanged, false);
    done = book.done;
  }
  for (const HookCall& call : calls) call(hooks);
  if (statusChanged) hooks.showStatus(status);
  return done;
}

}  // namespace

bool RunBooksSideBySide(Engine& engine, BatchStages& stages, const TitleLookup& titles,
                        const std::vector<std::string>& books, ProgressMeter& progress, BatchSummary& summary,
                        const PriorOutcomes& prior) {
  const std::size_t count = books.size();
  const auto wanted = std::min<std::size_t>(static_cast<std::size_t>(engine.settings().number("SpinEditBooksAtOnce")), count);
  if (wanted < 2) return false;
  Bell bell;
  FirstFailure firstFailure;
  std::vector<std::unique_ptr<Lane>> lanes;
  while (lanes.size() < wanted) {
    auto lane = std::make_unique<Lane>(engine, stages, titles, bell, firstFailure);
    if (!lane->usable()) break;  // an unusable lane never joined firstFailure
    lanes.push_back(std::move(lane));
  }
  if (lanes.size() < 2) return false;
  for (auto& lane : lanes) lane->start();

  std::deque<std::shared_ptr<LaneBook>> order;  // given out and not yet shown whole, in list order
  std::vector<std::string> pauseLines;          // held while books before them are in work
  std::size_t next = 0;
  bool handingOut = true, paused = false, stopped = false;
  std::exception_ptr failure;
  auto stopAll = [&] {
    for (auto& lane : lanes) lane->stop();
    handingOut = false;
  };
  for (;;) {
    if (engine.StopFlag && !stopped) {
      stopped = true;
      stopAll();
    }
    const bool pauseAsked = engine.pause().paused();
    if (handingOut && pauseAsked != paused) {
      paused = pauseAsked;
      pauseLines.push_back(LongTimeNow() + std::string(paused ? Tr(" Приостановлен ") : Tr(" Продолжаю ")));
    }
    while (handingOut && !paused && next < count) {
      const auto free = std::find_if(lanes.begin(), lanes.end(), [](auto& lane) { return lane->idle(); });
      if (free == lanes.end()) break;
      std::string path = books[next];
      const auto before = prior.find(path);
      auto book = std::make_shared<LaneBook>(next + 1, count, std::move(path),
                                             before == prior.end() ? nullptr : &before->second);
      for (const std::string& line : pauseLines)
        book->calls.push_back([line](UiHooks& h) { h.appendLog(OperationId::Batch, line); });
      pauseLines.clear();
      RememberLastBook(engine, book->path);
      order.push_back(book);
      (*free)->give(std::move(book), engine.settings());
      ++next;
    }
    if (next >= count) handingOut = false;

    // What the books have reported, in list order: the first book in work as it goes, the
    // others once every book before them is done.
    while (!order.empty()) {
      LaneBook& head = *order.front();
      if (!ShowReported(head, engine.hooks())) break;
      Add(summary, head.counts);
      if (head.error) {
        if (!failure) failure = head.error;
        stopAll();
      } else {
        progress.step(head.number, head.path, TallyText(summary));
      }
      order.pop_front();
    }
    if (order.empty()) {
      for (const std::string& line : pauseLines) engine.Log(line);
      pauseLines.clear();
      if (!handingOut) break;
    }
    bell.wait(std::chrono::milliseconds(50));
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace ambrel
