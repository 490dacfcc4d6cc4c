/*
 * Runs a pool of recognising threads over one folder: the calling thread lists it and queues page
 * names, while the pool's threads take a name, claim the page, recognise it and write its text.
 * `run` waits until each thread has reported on its languages before the first scan. The queue,
 * the sets of known and unreadable pages and the counters are shared under `mutex_`; log lines
 * have a lock of their own. A name stays known from queueing until its work ends, so repeated
 * scans do not queue it twice.
 */
#include "ocrd/ocr_worker.h"

#include <dirent.h>
#include <leptonica/allheaders.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ocr/exchange_folder.h"
#include "ocrd/page_claim.h"
#include "ocrd/page_decode.h"
#include "shell/text_files.h"

namespace ambrel::ocrd {
namespace {

constexpr std::string_view kImageExt = ".jpg";
constexpr auto kRescan = std::chrono::seconds(2);

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The page images of the folder without a text: their base names.
std::vector<std::string> PagesWithoutText(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name(e->d_name);
    // The name must be longer than the extension: "7.jpg" gives the base "7", while ".jpg" alone
    // is skipped, as its base would be empty.
    if (name.size() <= kImageExt.size() || !name.ends_with(kImageExt)) continue;
    names.emplace_back(name.substr(0, name.size() - kImageExt.size()));
  }
  closedir(dir);
  std::erase_if(names, [&](const std::string& base) { return Exists(folder + "/" + base + ".txt"); });
  return names;
}

class Worker {
 public:
  Worker(const WorkerOptions& options, const std::atomic<bool>& stop, std::ostream& log)
      : options_(options), stop_(stop), log_(log) {}

  int run() {
    for (unsigned i = 0; i < options_.jobs; ++i) threads_.emplace_back([this] { recogniser(); });
    // Until every thread has loaded its languages (or failed to): a worker that cannot
    // recognise must not claim pages.
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return loaded_ + failed_ == options_.jobs; });
    }
    // Read without the lock: every thread has reported by now and none changes this counter again.
    if (failed_ > 0) {
      finish();
      return 1;
    }
    say("serving " + options_.folder + " with " + std::to_string(options_.jobs) + " job(s), languages " +
        options_.languages);
    if (options_.once) {
      scan();
      finish();
      return 0;
    }
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0)
      inotify_add_watch(watch, options_.folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ATTRIB);
    // Set one interval back, so that the first pass of the loop scans at once.
    auto last = std::chrono::steady_clock::now() - kRescan;
    while (!stop_) {
      if (std::chrono::steady_clock::now() - last >= kRescan) {
        scan();
        last = std::chrono::steady_clock::now();
      }
      // The timeout brings the loop round about every 250 ms without an event, to look at `stop_`
      // and at the time of the last scan.
      pollfd p{watch, POLLIN, 0};
      if (watch >= 0 && poll(&p, 1, 250) > 0) {
        char events[4096];
        // What the events say is not needed, since a scan lists the whole folder. The descriptor
        // is non-blocking, so the loop ends once it is drained; draining before the scan leaves
        // later changes to wake the next poll.
        while (read(watch, events, sizeof events) > 0) {
        }
        scan();
        last = std::chrono::steady_clock::now();
      } else if (watch < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
    if (watch >= 0) close(watch);
    finish();
    return 0;
  }

 private:
  void say(const std::string& line) {
    std::lock_guard lock(logMutex_);
    log_ << "ambrel-ocrd: " << line << std::endl;
  }

  // Queues the pages without a text that are not queued, in hand, or known to be unreadable.
  void scan() {
    std::lock_guard lock(mutex_);
    for (std::string& base : PagesWithoutText(options_.folder)) {
      if (known_.count(base)) continue;
      const auto bad = unreadable_.find(base);
      // An unreadable image stays in the folder, so it is listed again once its empty text is
      // taken away. An unchanged modification time keeps it out of the queue; a new one lets it
      // in.
      if (bad != unreadable_.end() && bad->second == ImageTime(base)) continue;
      known_.insert(base);
      queue_.push_back(std::move(base));
    }
    wake_.notify_all();
  }

  // Waits for the queue to empty (with `once`) or for the stop, then joins the threads.
  void finish() {
    {
      std::unique_lock lock(mutex_);
      // A page in hand has already left the queue, so `busy_` must be zero as well. Nothing here
      // notifies `idle_` when `stop_` is set, hence the timed wait.
      while (options_.once && !stop_ && !((queue_.empty() && busy_ == 0) || failed_ > 0))
        idle_.wait_for(lock, std::chrono::milliseconds(250));
      done_ = true;
      wake_.notify_all();
    }
    // Joined after the lock is released, because a thread needs `mutex_` to finish its page and
    // leave.
    for (auto& t : threads_) t.join();
  }

  // The image's modification time in nanoseconds (5 s and 7 ns give 5000000007), or -1 when the
  // file cannot be looked up.
  std::int64_t ImageTime(const std::string& base) const {
    struct stat st {};
    if (stat((options_.folder + "/" + base + std::string(kImageExt)).c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  void recogniser() {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const bool ok = api->Init(nullptr, options_.languages.c_str()) == 0;
    if (ok) api->SetPageSegMode(options_.singleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    {
      std::lock_guard lock(mutex_);
      (ok ? loaded_ : failed_) += 1;
      ready_.notify_all();
      idle_.notify_all();
    }
    if (!ok) {
      say("cannot load the languages " + options_.languages + " (are the tesseract-ocr language packs installed?)");
      return;
    }
    for (;;) {
      std::string base;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return done_ || stop_ || !queue_.empty(); });
        // A stop leaves the queued pages undone; `done_` alone ends the thread only when the queue
        // is empty.
        if (queue_.empty() || stop_) return;
        base = std::move(queue_.front());
        queue_.pop_front();
        // Raised under the same lock as the removal from the queue, so `finish` cannot mistake a
        // page just taken for no work left.
        ++busy_;
      }
      page(*api, base);
      std::lock_guard lock(mutex_);
      known_.erase(base);
      --busy_;
      idle_.notify_all();
    }
  }

  void page(tesseract::TessBaseAPI& api, const std::string& base) {
    bool takenOver = false;
    const std::optional<FolderClaim> claim = TakePageClaim(options_.folder, base, &takenOver);
    if (!claim) return;
    const std::string image = options_.folder + "/" + base + std::string(kImageExt);
    const std::string text = options_.folder + "/" + base + ".txt";
    if (takenOver) say("taking over " + image + ", left by a worker that has gone");
    // Taken before the image is read: if the file is replaced during recognition, the remembered
    // time no longer matches and the new image gets its turn.
    const std::int64_t time = ImageTime(base);
    if (time < 0) return;  // gone meanwhile

    std::string recognised;
    bool readable = false;
    std::string why;
    if (Pix* pix = ReadPageImage(image, why)) {
      api.SetImage(pix);
      // The text comes in an array that the caller must release with `delete[]`.
      if (char* out = api.GetUTF8Text()) {
        recognised = out;
        readable = true;
        delete[] out;
      }
      // Drops the page's image and results but keeps the loaded languages for the thread's next
      // page.
      api.Clear();
      pixDestroy(&pix);
    }
    if (!readable)
      say("cannot read " + image + (why.empty() ? "" : " (" + why + ")") +
          ": an empty text is written, the image stays");
    // A page whose image went while it was recognised (its batch ended, or cleared it away)
    // gets no text: nobody would ever collect it.
    if (!Exists(image)) return;
    try {
      WriteFileAtomically(text, EncodeTextFile(recognised, TextFileForm::Cp1251));
    } catch (const FileError& e) {
      say("cannot write " + text + ": " + e.what());
      return;
    }
    if (!Exists(image)) {
      (void)RemoveFile(text);  // went meanwhile: the batch may have missed the text
      return;
    }
    // The image is removed only after its text is in place; a failed write has returned above,
    // leaving the image for a later scan.
    if (readable) {
      say("recognised " + image + " (" + std::to_string(recognised.size()) + " bytes of text)");
      (void)RemoveFile(image);
    } else {
      // Not tried again until the image changes.
      std::lock_guard lock(mutex_);
      unreadable_[base] = time;
    }
  }

  const WorkerOptions& options_;
  const std::atomic<bool>& stop_;
  std::ostream& log_;
  std::mutex logMutex_;
  std::mutex mutex_;
  std::condition_variable wake_, ready_, idle_;
  std::deque<std::string> queue_;
  std::set<std::string> known_;  // queued or in hand
  std::map<std::string, std::int64_t> unreadable_;
  unsigned loaded_ = 0, failed_ = 0, busy_ = 0;
  bool done_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

int RunWorker(const WorkerOptions& options, const std::atomic<bool>& stop, std::ostream& log) {
  struct stat st {};
  if (stat(options.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    log << "ambrel-ocrd: no such folder " << options.folder << std::endl;
    return 1;
  }
  // Declared before the worker, so it is destroyed after it.
  WorkerLock lock(options.folder);
  Worker worker(options, stop, log);
  return worker.run();
}

}  // namespace ambrel::ocrd
