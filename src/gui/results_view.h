#pragma once
// "Результаты": a table of the listed books (file, folder, pages, ISBNs, title, state, reason)
// with a bar of the counts per state above it. The model stands over the work list: its rows are
// there as soon as the list is, the states (a few satellites looked for each book) are found a
// slice of rows at a time while the window goes on working, and what a book's satellites hold is
// read when its row is first shown; so a list of 100,000 books never holds the window up.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/book_outcome.h"

namespace ambrel {
class Engine;
}
class QComboBox;
class QLabel;
class QTableView;

class ResultsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Picture, File, Folder, Pages, Isbn, Doi, Title, State, Reason, ColumnCount };
  // The size of a row's picture of its first page.
  static constexpr int kPictureWidth = 34, kPictureHeight = 46;
  static constexpr int kSortRole = Qt::UserRole;

  explicit ResultsModel(ambrel::Engine& engine, QObject* parent = nullptr);

  // Rows for the work list as it is now; their states follow in slices (see statesPending).
  void reload();
  // The book folder was typed: a list made for another folder shows no rows (its books are not
  // there), until the folder is the list's again or the list is made anew.
  void folderTyped();
  // The folder the rows' books are in; whether the book folder is another one now.
  const std::string& folder() const { return folder_; }
  bool stale() const { return stale_; }
  // True while some rows' states are still to be found; finishStates finds them all at once.
  bool statesPending() const { return nextUnknown_ < rows_.size(); }
  void finishStates();
  // A book done by the batch, or given an ISBN by hand: its row shows what it came to.
  void bookFinished(const ambrel::BookOutcome& outcome);

  std::string bookPath(int row) const;
  const ambrel::Engine& engine() const { return engine_; }
  ambrel::BookState stateOf(int row) const { return known(row).state; }
  QString titleOf(int row) const;
  // Books per state, in the order of ambrel::kBookStates, of the rows whose state is found.
  const std::array<int, std::size(ambrel::kBookStates)>& counts() const { return counts_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void countsChanged();

 private:
  struct Row {
    std::string item;
    bool stateKnown = false;
    ambrel::BookState state = ambrel::BookState::New;
    QString reason;
    // What the satellites hold, read on first show.
    bool loaded = false;
    int pages = 0;
    QString isbns, paperIds, title;
  };
  const Row& loaded(int row) const;
  const Row& known(int row) const;
  void findStates(std::size_t most);
  void count();
  void counted(const Row& row, int by) const;

  ambrel::Engine& engine_;
  // The pictures of the rows' first pages, drawn for the rows in view as they are shown.
  class PagePainter* pictures_;
  std::string folder_;  // the folder the list was made for
  bool stale_ = false;  // the book folder is another one now
  mutable std::vector<Row> rows_;
  std::unordered_map<std::string, int> rowOfBook_;
  // The outcome file as the list was built, until every row's state is found.
  std::unordered_map<std::string, ambrel::BookOutcome> outcomes_;
  std::size_t nextUnknown_ = 0;  // rows before it have their states
  class QTimer* slices_;
  mutable std::array<int, std::size(ambrel::kBookStates)> counts_{};
};

// The rows of one state, or all.
class ResultsFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setState(std::optional<ambrel::BookState> state);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  std::optional<ambrel::BookState> state_;
};

// The counts per state as coloured segments: found, ISBN without a title, no ISBN, failed, not
// processed (new, stopped and skipped books).
class ResultsBar : public QWidget {
 public:
  explicit ResultsBar(QWidget* parent = nullptr);
  void setCounts(const std::array<int, std::size(ambrel::kBookStates)>& counts);
  struct Segment {
    QString caption;
    QColor color;
    int count;
  };
  const std::vector<Segment>& segments() const { return segments_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Segment> segments_;
};

// The page: the bar, the state filter ("CBoxResultsState") and the table ("TableResults").
class ResultsPage : public QWidget {
  Q_OBJECT
 public:
  ResultsPage(ambrel::Engine& engine, QWidget* parent = nullptr);
  ResultsModel& model() { return *model_; }
  ResultsFilter& filter() { return *filter_; }
  QTableView& table() { return *table_; }
  ResultsBar& bar() { return *bar_; }
  // The column of the pages' pictures, shown or hidden (the header's menu); rows are taller with it.
  void showPictures(bool shown);
  bool picturesShown() const;
  // The book of a row of the table as shown (sorted, filtered).
  std::string bookAt(int viewRow) const;
  int sourceRow(int viewRow) const;

 signals:
  void openBook(int sourceRow);
  void openFolder(int sourceRow);
  void copyTitle(int sourceRow);
  void enterIsbn(int sourceRow);
  void chooseTitle(int sourceRow);
  void exportReferences();

 private:
  void showCounts();

  ResultsModel* model_;
  ResultsFilter* filter_;
  QTableView* table_;
  ResultsBar* bar_;
  QLabel* counts_;
  QComboBox* states_;
};
