#include "gui/page_painter.h"

#include <QMetaObject>

#include "extract/page_picture.h"
#include "extract/text_layer_helper.h"
#include "gui/widgets.h"

namespace {

// Wishes for later beyond this many are dropped, the oldest first: a user paging fast through a
// long list wants what is near, not what was near a minute ago.
constexpr std::size_t kMostWishes = 32;

}  // namespace

PagePainter::PagePainter(std::size_t kept, int limitSeconds, QObject* parent)
    : QObject(parent), kept_(std::max<std::size_t>(kept, 1)), limitSeconds_(limitSeconds) {
  thread_ = std::thread([this] { work(); });
}

PagePainter::~PagePainter() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    wishes_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

std::string PagePainter::KeyOf(const std::string& book, int page, QSize box) {
  return book + '\n' + std::to_string(page) + '\n' + std::to_string(box.width()) + 'x' + std::to_string(box.height());
}

std::optional<QImage> PagePainter::picture(const std::string& book, int page, QSize box, Wish wish) {
  const std::string key = KeyOf(book, page, box);
  const std::lock_guard lock(mutex_);
  if (const auto found = byKey_.find(key); found != byKey_.end()) {
    pictures_.splice(pictures_.begin(), pictures_, found->second);  // the newest now
    if (found->second->image.isNull()) return std::nullopt;
    return found->second->image;
  }
  if (key == working_) return std::nullopt;
  const auto same = std::find_if(wishes_.begin(), wishes_.end(), [&](const Request& r) { return r.key == key; });
  if (same != wishes_.end()) {
    if (wish == Wish::Later) return std::nullopt;
    wishes_.erase(same);
  }
  Request request{book, page, box, key};
  if (wish == Wish::Now) {
    wishes_.push_front(std::move(request));
    while (wishes_.size() > kMostWishes) wishes_.pop_back();  // what scrolled out of view long ago
  } else {
    wishes_.push_back(std::move(request));
    while (wishes_.size() > kMostWishes) wishes_.erase(wishes_.begin() + 1);
  }
  wake_.notify_one();
  return std::nullopt;
}

QString PagePainter::failure(const std::string& book, int page, QSize box) const {
  const std::lock_guard lock(mutex_);
  const auto found = byKey_.find(KeyOf(book, page, box));
  return found == byKey_.end() ? QString() : found->second->why;
}

void PagePainter::forgetWishes() {
  const std::lock_guard lock(mutex_);
  wishes_.clear();
}

void PagePainter::keep(const std::string& key, const QImage& image, const QString& why) {
  if (const auto old = byKey_.find(key); old != byKey_.end()) {
    pictures_.erase(old->second);
    byKey_.erase(old);
  }
  pictures_.push_front({key, image, why});
  byKey_[key] = pictures_.begin();
  while (pictures_.size() > kept_) {
    byKey_.erase(pictures_.back().key);
    pictures_.pop_back();
  }
}

void PagePainter::announce() {
  std::vector<std::pair<std::string, int>> drawnPages;
  {
    const std::lock_guard lock(mutex_);
    drawnPages.swap(announced_);
  }
  for (const auto& [book, page] : drawnPages) emit drawn(ToQString(book), page);
}

void PagePainter::work() {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !wishes_.empty(); });
      if (stop_) break;
      request = std::move(wishes_.front());
      wishes_.pop_front();
      working_ = request.key;
    }
    const ambrel::PagePicture done = ambrel::DrawBookPage(request.book, request.page, request.box.width(),
                                                          request.box.height(), stop_, limitSeconds_);
    if (stop_) break;
    QImage image;
    if (done.drawn()) {
      image = QImage(reinterpret_cast<const uchar*>(done.rgb.data()), done.width, done.height,
                     static_cast<qsizetype>(done.width) * 3,
                     QImage::Format_RGB888)
                  .copy();  // the pixels are its own, not the answer's
    }
    const QString why = ToQString(done.why);
    {
      const std::lock_guard lock(mutex_);
      keep(request.key, image, why);
      working_.clear();
      announced_.emplace_back(request.book, request.page);
    }
    // Said on the window's thread. Only the call's name crosses: what was drawn is handed over
    // under the mutex, where a thread checker sees it.
    QMetaObject::invokeMethod(this, "announce", Qt::QueuedConnection);
  }
  ambrel::EndTextHelper();  // this thread's helper goes with it
}
