#include "gui/operation_runner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/engine.h"
#include "shell/file_retry.h"

namespace {

// What a run changed of the engine it was copied from, taken on the run's thread: its list, the
// folder the list was made for, and every setting it set (a list file names its book folder).
struct EngineChanges {
  std::vector<std::string> list;
  std::string listFolder;
  std::vector<std::pair<const ambrel::SettingDef*, std::string>> settings;
};

EngineChanges ChangesOf(const ambrel::Engine& run, const ambrel::Settings& atStart) {
  EngineChanges changes{run.workList(), run.listFolder(), {}};
  for (const ambrel::SettingDef& def : ambrel::SettingsTable()) {
    // The pause is the gate both engines share, not a value of the run's.
    if (def.control == std::string_view("CBoxWaitIfPause")) continue;
    std::string value = run.settings().valueText(def);
    if (value != atStart.valueText(def)) changes.settings.emplace_back(&def, std::move(value));
  }
  return changes;
}

void Apply(const EngineChanges& changes, ambrel::Engine& window) {
  for (const auto& [def, value] : changes.settings) (void)window.settings().assign(*def, value);
  window.workList() = changes.list;
  window.setListFolder(changes.listFolder);
}

}  // namespace

// The hooks of a run: every call is queued for the window's thread; a new list is given to the
// window's engine before the window is told of it.
class OperationRunner::RunHooks : public ambrel::QueuedHooks {
 public:
  RunHooks(OperationRunner& runner, const ambrel::Settings& atStart) : runner_(runner), atStart_(atStart) {}
  void setEngine(const ambrel::Engine* engine) { engine_ = engine; }

  void workListChanged() override {
    auto changes = std::make_shared<EngineChanges>(ChangesOf(*engine_, atStart_));
    ambrel::Engine& window = runner_.window_;
    keep([changes, &window](ambrel::UiHooks& h) {
      Apply(*changes, window);
      h.workListChanged();
    });
  }
  EngineChanges changes() const { return ChangesOf(*engine_, atStart_); }

 private:
  void keep(ambrel::HookCall call) override { runner_.keep(std::move(call)); }

  OperationRunner& runner_;
  const ambrel::Settings& atStart_;
  const ambrel::Engine* engine_ = nullptr;
};

struct OperationRunner::Run {
  Run(OperationRunner& runner, ambrel::Engine& window)
      : atStart(window.programFolder()), hooks(runner, atStart), engine(window, hooks) {
    engine.workList() = window.workList();
    engine.setListFolder(window.listFolder());
    atStart.copyValuesFrom(engine.settings());
    hooks.setEngine(&engine);
  }
  ambrel::Settings atStart;  // the settings as the run took them
  RunHooks hooks;
  ambrel::Engine engine;
  Ended ended;
  std::thread thread;
};

OperationRunner::OperationRunner(ambrel::Engine& window, ambrel::UiHooks& shown, QObject* parent)
    : QObject(parent), window_(window), shown_(shown), drainTimer_(new QTimer(this)) {
  drainTimer_->setInterval(10);
  connect(drainTimer_, &QTimer::timeout, this, [this] { drain(); });
}

OperationRunner::~OperationRunner() {
  if (!run_) return;
  stop();
  run_->hooks.refuseQuestions();
  if (run_->thread.joinable()) run_->thread.join();
}

void OperationRunner::start(Work work, Ended ended) {
  run_ = std::make_unique<Run>(*this, window_);
  run_->ended = std::move(ended);
  drainTimer_->start();
  Run& run = *run_;
  run.thread = std::thread([this, &run, work = std::move(work)] {
    const ambrel::ThreadRetryHooks retry(&run.hooks);
    std::exception_ptr error;
    try {
      work(run.engine);
    } catch (...) {
      error = std::current_exception();
    }
    auto changes = std::make_shared<EngineChanges>(run.hooks.changes());
    // The last call of the run: after it nothing of the run is touched on this thread.
    keep([this, changes, error](ambrel::UiHooks&) {
      Apply(*changes, window_);
      finish(error);
    });
  });
}

void OperationRunner::stop() {
  if (run_) run_->engine.RequestStop();
}

void OperationRunner::end() {
  if (!run_) return;
  stop();
  run_->hooks.refuseQuestions();
  waitForEnd(-1);
}

bool OperationRunner::waitForEnd(int ms) {
  if (!run_) return true;
  // The event loop turns (and sleeps) until the run has ended and is shown.
  QEventLoop loop;
  QTimer look;
  connect(&look, &QTimer::timeout, &loop, [this, &loop] {
    // Asked from inside a call of the run (a dialog of it, a close while it is shown), the drain
    // in progress waits for that call: the calls after it are made from here.
    if (draining_) makeCalls();
    if (!run_) loop.quit();
  });
  look.start(10);
  if (ms >= 0) QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return !run_;
}

void OperationRunner::keep(ambrel::HookCall call) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(call));
}

void OperationRunner::drain() {
  // A call that opens a dialog turns the event loop: what follows it waits for the dialog.
  if (draining_) return;
  draining_ = true;
  makeCalls();
  draining_ = false;
}

void OperationRunner::makeCalls() {
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    ambrel::HookCall call;
    {
      const std::lock_guard lock(mutex_);
      // What is left waits for the next tick: the window draws in between.
      if (queue_.empty() || slice.elapsed() >= 20) break;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    call(shown_);
  }
}

void OperationRunner::finish(std::exception_ptr error) {
  std::unique_ptr<Run> run = std::move(run_);
  drainTimer_->stop();
  run->thread.join();  // it has nothing left to do but return
  const bool stopped = run->engine.StopFlag;
  Ended ended = std::move(run->ended);
  run.reset();
  if (ended) ended(error, stopped);
}
