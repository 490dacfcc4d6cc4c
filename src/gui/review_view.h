#pragma once
// "Проверка": the books whose title is not sure, one at a time. On the left the page the
// evidence came from (turned with PageUp/PageDown over the pages the batch read, zoomed with
// Ctrl and the wheel or +/-); on the right what was found: the title, where it came from and why,
// the candidates, each a button with its number. Keys: 1-9 choose a candidate, Enter accepts a
// title found by the words, Del rejects it, an ISBN typed in its field looks the title up, Space
// skips, Backspace goes back. Every decision is written as the command line writes it
// (choose-title, the ISBN entered by hand), and the results table follows.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "batch/review.h"

namespace ambrel {
class Engine;
class TitleSources;
}  // namespace ambrel
class PagePainter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class ReviewPage : public QWidget {
  Q_OBJECT
 public:
  ReviewPage(ambrel::Engine& engine, ambrel::TitleSources& sources, QWidget* parent = nullptr);
  ~ReviewPage() override;

  // The books of the list that need a look, in the order chosen, from the first.
  void start();
  std::size_t position() const { return index_; }
  const std::vector<ambrel::ReviewBook>& books() const { return books_; }
  // The page shown now (1 for the first), 0 with no book.
  int pageShown() const;
  // Whether the page shown is drawn (false while it is awaited or when it cannot be drawn).
  bool pictureShown() const;
  PagePainter& painter() { return *painter_; }

  // The decisions, as the keys take them (the tests call them too).
  void choose(int candidate);
  void accept();
  void reject();
  void lookUpIsbn(const QString& isbn);
  void next();
  void back();
  void turn(int by);
  void zoom(double factor);

  // Whether a decision may write now (the window says no while a run is in progress, and says
  // why); none: always.
  std::function<bool()> mayWrite;
  // What the page said last (a decision's result or why it was refused).
  QString said() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The page's parts, made once by the constructor: the picture of the page on the left, the
  // book, its candidates, the ISBN field and the decisions on the right, the keys.
  QWidget* buildPageSide(QWidget* parent);
  QWidget* buildBookSide(QWidget* parent);
  void bindKeys();
  void show(bool wishAhead = true);
  void showPicture();
  QSize box() const;
  void say(const QString& text);
  // Runs a decision on the book shown; true when it was made (its failure is said).
  bool decide(const std::function<void(const std::string& book)>& decision);

  ambrel::Engine& engine_;
  ambrel::TitleSources& sources_;
  PagePainter* painter_;
  std::vector<ambrel::ReviewBook> books_;
  std::size_t index_ = 0;
  std::size_t page_ = 0;  // the index of the page shown in the book's pages
  double zoom_ = 1.0;
  QComboBox* order_;
  QLabel* where_;  // "book 3 of 40"
  QScrollArea* scroll_;
  QLabel* picture_;
  QLabel* pageCaption_;
  QLabel* file_;
  QLabel* title_;
  QLabel* source_;
  QVBoxLayout* choices_;
  QLineEdit* isbn_;
  QLabel* said_;
  std::vector<QPushButton*> choiceButtons_;
  class QTimer* resized_ = nullptr;
};
