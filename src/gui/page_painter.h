#pragma once
// Pages of books drawn on a thread of their own for the window to show (the review, the results
// table's pictures). The window never waits for one: it asks, and shows the picture when `drawn`
// says it is there. The newest wish that is wanted at once goes first, wishes for later (the next
// book's page, the pages around the one shown) after it; the last few pictures are kept in memory
// (never in a book folder). The drawing itself is the text-layer helper's (DrawBookPage), so a
// book that hangs or crashes the library costs its own picture only.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class PagePainter : public QObject {
  Q_OBJECT
 public:
  // `kept`: how many pictures stay in memory; `limitSeconds`: the longest a page may take.
  PagePainter(std::size_t kept, int limitSeconds, QObject* parent = nullptr);
  ~PagePainter() override;
  PagePainter(const PagePainter&) = delete;
  PagePainter& operator=(const PagePainter&) = delete;

  enum class Wish { Now, Later };
  // The picture of the page to fit `box`, when it is drawn; otherwise it is wished for and nothing
  // is returned (`drawn` follows). A page that could not be drawn gives no picture and its reason
  // in failure().
  std::optional<QImage> picture(const std::string& book, int page, QSize box, Wish wish);
  // Why the page could not be drawn; empty while it is awaited or when it was drawn.
  QString failure(const std::string& book, int page, QSize box) const;
  // Wishes not yet begun are dropped (a new list of books, a page left behind).
  void forgetWishes();

 signals:
  // A picture (or its failure) is there for picture() and failure().
  void drawn(QString book, int page);

 private:
  // Says `drawn` of every page drawn since it was last called (the window's thread).
  Q_INVOKABLE void announce();

  struct Request {
    std::string book;
    int page = 0;
    QSize box;
    std::string key;
  };
  static std::string KeyOf(const std::string& book, int page, QSize box);
  void work();
  void keep(const std::string& key, const QImage& image, const QString& why);

  std::size_t kept_;
  int limitSeconds_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> wishes_;
  std::string working_;                                 // the key being drawn
  std::vector<std::pair<std::string, int>> announced_;  // drawn, not yet said
  // The pictures kept, newest first, and their places.
  struct Kept {
    std::string key;
    QImage image;
    QString why;
  };
  std::list<Kept> pictures_;
  std::unordered_map<std::string, std::list<Kept>::iterator> byKey_;
  std::thread thread_;
};
