/*
 * Shows the engine's work list as a sortable, filterable table with a coloured bar and a line of
 * counts above it. reload() takes a copy of the list, and the details of a row are filled in only
 * when asked for: states by a timer that sweeps the rows in slices, or earlier by a cell that
 * needs one; pages, numbers and titles on first look; pictures by the painter's thread.
 * bookFinished() then updates single rows during a run. The table sees the model through the
 * filter, so view rows and model rows differ, and the page's signals carry model rows.
 */
#include "gui/results_view.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "batch/book_results.h"
#include "batch/title_by_text.h"
#include "extract/page_picture.h"
#include "gui/page_painter.h"
#include "gui/widgets.h"
#include "shell/engine.h"

using ambrel::BookState;

namespace {

constexpr int kPictureColumnWidth = ResultsModel::kPictureWidth + 8;

// The place of a state in kBookStates. It serves as the slot in the counts and as the sort key of
// the state column, so reordering that table reorders the sort. A state absent from the table
// falls to slot 0.
constexpr std::size_t Index(BookState state) {
  for (std::size_t i = 0; i < std::size(ambrel::kBookStates); ++i)
    if (ambrel::kBookStates[i] == state) return i;
  return 0;
}

// Colours both the state cells and the bar's segments. ResultsPage::showCounts recognises the
// Matched segment by its colour, so that colour must differ from the others. The states without a
// case share the grey, as New, Stopped and Skipped share one segment of the bar.
QColor StateColor(BookState state) {
  switch (state) {
    case BookState::Title:
      return {0x5c, 0xb8, 0x5c};
    case BookState::Matched:
      return {0x4a, 0xa8, 0xc0};
    case BookState::Isbn:
      return {0xf0, 0xc0, 0x40};
    case BookState::NoIsbn:
      return {0x9a, 0xb0, 0xc0};
    case BookState::Failed:
      return {0xe0, 0x50, 0x50};
    default:
      return {0xd8, 0xd8, 0xd8};
  }
}

}  // namespace

ResultsModel::ResultsModel(ambrel::Engine& engine, QObject* parent)
    : QAbstractTableModel(parent),
      engine_(engine),
      pictures_(new PagePainter(600, 20, this)),
      slices_(new QTimer(this)) {
  // An interval of 0 fires whenever the event loop has nothing else waiting, so clicks and
  // painting get in between two slices.
  slices_->setInterval(0);
  connect(slices_, &QTimer::timeout, this, [this] { findStates(1000); });
  // The page number is ignored because data() asks for page 1 alone. The change makes the view ask
  // for the cell again, and this time picture() has the image. While the list is stale the model
  // reports no rows, so there is no cell to refresh.
  connect(pictures_, &PagePainter::drawn, this, [this](const QString& book, int) {
    if (const auto found = rowOfBook_.find(ToStdString(book)); found != rowOfBook_.end() && !stale_)
      emit dataChanged(index(found->second, Picture), index(found->second, Picture), {Qt::DecorationRole});
  });
}

void ResultsModel::reload() {
  beginResetModel();
  // The folder the list was made for wins over the one in the settings, which may have been
  // changed since.
  folder_ = engine_.listFolder().empty() ? engine_.settings().text("EditDir") : engine_.listFolder();
  stale_ = false;
  outcomes_ = ambrel::LatestOutcomes(engine_);
  rows_.clear();
  rowOfBook_.clear();
  nextUnknown_ = 0;
  rows_.reserve(engine_.workList().size());
  rowOfBook_.reserve(engine_.workList().size());
  for (const std::string& item : engine_.workList()) {
    // The index is the row about to be added, so this must come before the push_back. emplace
    // keeps the first row of a path that is listed twice.
    rowOfBook_.emplace(engine_.bookPath(item), static_cast<int>(rows_.size()));
    Row row;
    row.item = item;
    rows_.push_back(std::move(row));
  }
  endResetModel();
  // Must follow the reset: views answering it may already ask for states, and known() would add
  // those to the counts of the old list. Counting from zero here corrects that.
  count();
  if (statesPending()) slices_->start();
}

// A stale list is hidden, not thrown away: rowCount() gives 0 while rows_ stays, so going back to
// the list's folder brings it back with what was already read. The reset happens only when the
// flag flips, since it costs the view its selection.
void ResultsModel::folderTyped() {
  const bool stale = !rows_.empty() && engine_.listOfAnotherFolder();
  if (stale == stale_) return;
  beginResetModel();
  stale_ = stale;
  endResetModel();
  emit countsChanged();
}

void ResultsModel::finishStates() { findStates(rows_.size()); }

// Settles the state of a row on first use and adds it to the counts, once per row thanks to
// stateKnown. Painting, sorting and the sweep can therefore reach a row in whatever order. It is
// const because data() calls it; the row and the counts act as a cache.
const ResultsModel::Row& ResultsModel::known(int row) const {
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (!r.stateKnown) {
    const ambrel::BookOutcome now = ambrel::BookStateNow(bookPath(row), outcomes_);
    r.state = now.state;
    r.reason = ToQString(now.reason);
    r.stateKnown = true;
    counted(r, 1);
  }
  return r;
}

// Rows with an unknown state are in no count, so they are skipped both when adding and when taking
// away.
void ResultsModel::counted(const Row& row, int by) const {
  if (row.stateKnown) counts_[Index(row.state)] += by;
}

// Advances the sweep by at most `most` rows. With 2,500 rows and slices of 1,000 it covers 0-999,
// 1000-1999 and 2000-2499, then stops the timer. Rows that a cell has already settled cost only a
// flag check.
void ResultsModel::findStates(std::size_t most) {
  const std::size_t first = nextUnknown_;
  const std::size_t end = std::min(rows_.size(), first + most);
  for (; nextUnknown_ < end; ++nextUnknown_) known(static_cast<int>(nextUnknown_));
  // Without the guard an empty slice would announce a range that ends before it starts.
  if (end > first) emit dataChanged(index(static_cast<int>(first), State), index(static_cast<int>(end) - 1, Reason));
  if (!statesPending()) {
    slices_->stop();
    // With no state pending, known() has no more use for the outcomes, and their memory can go.
    outcomes_.clear();
  }
  emit countsChanged();
}

void ResultsModel::bookFinished(const ambrel::BookOutcome& outcome) {
  const auto found = rowOfBook_.find(outcome.book);
  if (found == rowOfBook_.end()) return;
  Row& row = rows_[static_cast<std::size_t>(found->second)];
  // The state as the satellites and this outcome tell it now (a skipped book with a title is found).
  const ambrel::BookOutcome now = ambrel::StateOfBook(outcome.book, &outcome);
  // The old state must leave the counts before it is overwritten. A row going from New to Title
  // takes one from New here and adds one to Title below; a row not yet known takes nothing and
  // only adds.
  counted(row, -1);
  row.stateKnown = true;
  row.state = now.state;
  row.reason = ToQString(now.reason);
  // The run may have written new results for the book, so the next look at its pages, numbers or
  // title reads them again.
  row.loaded = false;
  counted(row, 1);
  // This reaches the filter as well as the table, so a row whose state changed can enter or leave
  // the state being shown.
  emit dataChanged(index(found->second, 0), index(found->second, ColumnCount - 1));
  emit countsChanged();
}

// No separator is put in between: folder_ has to end with its slash already, and the Folder cell
// below relies on it.
std::string ResultsModel::bookPath(int row) const { return folder_ + rows_[static_cast<std::size_t>(row)].item; }

QString ResultsModel::titleOf(int row) const { return loaded(row).title; }

// Reads the book's results on first use and keeps them in the row until bookFinished() or reload()
// discards them. Sorting by one of these columns therefore reads the whole list once, and later
// sorts work from memory.
const ResultsModel::Row& ResultsModel::loaded(int row) const {
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (!r.loaded) {
    const ambrel::BookResult result = ambrel::ReadBookResult(bookPath(row), nullptr);
    r.pages = result.pages;
    r.isbns = ToQString(result.isbns);
    r.paperIds = ToQString(result.paperIds);
    r.title = ToQString(result.title);
    r.loaded = true;
  }
  return r;
}

// Recounts from the rows, where counted() only adjusts by one.
void ResultsModel::count() {
  counts_.fill(0);
  for (const Row& r : rows_)
    if (r.stateKnown) ++counts_[Index(r.state)];
  emit countsChanged();
}

// A table has no rows beneath its cells, hence 0 for a valid parent.
int ResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || stale_ ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int column = index.column();
  // State and Reason settle the row's state at once if the sweep has not come to it yet. Other
  // columns do not, so showing a file name never triggers that lookup.
  const Row& r =
      column == State || column == Reason ? known(index.row()) : rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::BackgroundRole && column == State) return StateColor(r.state);
  if (column == Picture) {
    // Asked for only by the rows in view: a list of 100,000 books draws what is looked at.
    const std::string book = bookPath(index.row());
    if (role != Qt::DecorationRole || !(ambrel::PagesCanBeDrawn(book) || ambrel::CoverCanBeDrawn(book))) return {};
    std::optional<QImage> image =
        pictures_->picture(book, 1, QSize(kPictureWidth, kPictureHeight), PagePainter::Wish::Now);
    // Covers both a picture still awaited and one that failed. The cell stays empty, and the
    // painter's `drawn` signal brings the view back here.
    if (!image) return {};
    // A page is mostly white, as the cell is: a grey edge shows where it ends.
    QImage framed = image->convertToFormat(QImage::Format_RGB32);
    QPainter edge(&framed);
    edge.setPen(QColor(0x9a, 0x9a, 0x9a));
    // drawRect with a pen one pixel wide paints one pixel past the rectangle's width and height.
    // On a picture 100 wide, a width of 99 puts the right edge on column 99, the last one; the
    // full 100 would fall outside.
    edge.drawRect(framed.rect().adjusted(0, 0, -1, -1));
    return framed;
  }
  // A cell narrower than its text shows it whole in its tooltip.
  if (role == Qt::ToolTipRole) {
    if (column == Reason) return r.reason.isEmpty() ? QVariant() : QVariant(r.reason);
    if (column == Pages || column == State) return {};
    // Asks for the cell's own text, so the tooltip cannot differ from what is shown.
    const QVariant shown = data(index, Qt::DisplayRole);
    return shown.toString().isEmpty() ? QVariant() : shown;
  }
  if (role != Qt::DisplayRole && role != kSortRole) return {};
  switch (column) {
    case File: {
      const std::size_t slash = r.item.rfind('/');
      return ToQString(slash == std::string::npos ? r.item : r.item.substr(slash + 1));
    }
    case Folder: {
      std::string folder = bookPath(index.row());
      // Cuts the path at the last slash of the item. With folder_ "/a/b/" and item "x/y.pdf" the
      // path has 12 characters, 7 - 1 = 6 go, and "/a/b/x" stays. For an item "c.pdf" without a
      // slash, rfind gives npos and the unsigned arithmetic wraps to cut 5 + 1, the name and the
      // slash before it, leaving "/a/b".
      folder.resize(folder.size() - (r.item.size() - r.item.rfind('/')));
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      return ToQString(folder);
    }
    case Pages: {
      const int pages = loaded(index.row()).pages;
      // A number sorts as a number, so 9 comes before 10. A count of 0 is shown as blank but still
      // sorts as 0.
      if (role == kSortRole) return pages;
      return pages > 0 ? QVariant(pages) : QVariant(QString());
    }
    case Isbn:
      return loaded(index.row()).isbns;
    case Doi:
      return loaded(index.row()).paperIds;
    case Title:
      return loaded(index.row()).title;
    case State:
      // Sorts by the order of kBookStates and not by the alphabet of the captions.
      if (role == kSortRole) return static_cast<int>(Index(r.state));
      return ToQString(ambrel::StateCaption(r.state));
    case Reason:
      return r.reason;
    default:
      return {};
  }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // The filter passes the model's row here, so a book keeps its number in the list however the
  // table is sorted or filtered.
  if (orientation == Qt::Vertical) return section + 1;
  // In the order of the columns, and translated at each call, not when the array is built.
  static const char* const kCaptions[] = {"",
                                          QT_TRANSLATE_NOOP("Ui", "Файл"),
                                          QT_TRANSLATE_NOOP("Ui", "Папка"),
                                          QT_TRANSLATE_NOOP("Ui", "Страниц"),
                                          "ISBN",
                                          "DOI",
                                          QT_TRANSLATE_NOOP("Ui", "Название"),
                                          QT_TRANSLATE_NOOP("Ui", "Состояние"),
                                          QT_TRANSLATE_NOOP("Ui", "Причина")};
  return section >= 0 && section < ColumnCount ? Ui::tr(kCaptions[section]) : QVariant();
}

void ResultsFilter::setState(std::optional<BookState> state) {
  state_ = state;
  invalidateFilter();
}

// With no state chosen the row is accepted without asking for its state. The cast requires the
// source to be a ResultsModel, as ResultsPage sets it.
bool ResultsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  return !state_ || static_cast<const ResultsModel*>(sourceModel())->stateOf(sourceRow) == *state_;
}

ResultsBar::ResultsBar(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(14);
  setCounts({});
}

// Turns the counts into the segments that the bar paints and that ResultsPage::showCounts reads
// for its text. An empty argument gives segments that all count 0.
void ResultsBar::setCounts(const std::array<int, std::size(ambrel::kBookStates)>& counts) {
  auto n = [&](BookState s) { return counts[Index(s)]; };
  segments_ = {
      {Ui::tr("Название найдено"), StateColor(BookState::Title), n(BookState::Title)},
      {Ui::tr("найдено по тексту"), StateColor(BookState::Matched), n(BookState::Matched)},
      {Ui::tr("ISBN без названия"), StateColor(BookState::Isbn), n(BookState::Isbn)},
      {Ui::tr("Нет ISBN"), StateColor(BookState::NoIsbn), n(BookState::NoIsbn)},
      {Ui::tr("Ошибка"), StateColor(BookState::Failed), n(BookState::Failed)},
      {Ui::tr("Не обработаны"), StateColor(BookState::New),
       n(BookState::New) + n(BookState::Stopped) + n(BookState::Skipped)},
  };
  QStringList tip;
  for (const Segment& s : segments_) tip << s.caption + ": " + QString::number(s.count);
  setToolTip(tip.join("\n"));
  update();
}

QSize ResultsBar::sizeHint() const { return {200, 16}; }

void ResultsBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect().adjusted(0, 0, -1, -1);
  int total = 0;
  for (const Segment& s : segments_) total += s.count;
  painter.fillRect(area, palette().window());
  if (total > 0) {
    int x = area.left();
    int sum = 0;
    for (const Segment& s : segments_) {
      sum += s.count;
      // Each end is computed from the running sum, so rounding does not pile up and the last
      // segment ends exactly at the edge. Counts of 1, 1, 1 over 200 pixels end at 66, 133 and
      // 200. The product is taken in long long because width times a large count could overflow an
      // int.
      const int end = area.left() + static_cast<int>(static_cast<long long>(area.width()) * sum / total);
      if (end > x) painter.fillRect(QRect(x, area.top(), end - x, area.height()), s.color);
      x = end;
    }
  }
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(area);
}

ResultsPage::ResultsPage(ambrel::Engine& engine, QWidget* parent) : QWidget(parent) {
  setObjectName("TabResults");
  model_ = new ResultsModel(engine, this);
  filter_ = new ResultsFilter(this);
  filter_->setSourceModel(model_);
  filter_->setSortRole(ResultsModel::kSortRole);
  filter_->setSortCaseSensitivity(Qt::CaseInsensitive);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  states_ = Named(new QComboBox(this), "CBoxResultsState", Ui::tr("Показывать книги в этом состоянии"));
  states_->addItem(Ui::tr("Все книги"));
  // The entries follow kBookStates after the one for all books, so entry i stands for
  // kBookStates[i - 1]; the handler below depends on it.
  for (BookState s : ambrel::kBookStates) states_->addItem(ToQString(ambrel::StateCaption(s)));
  top->addWidget(states_);
  bar_ = Named(new ResultsBar(this), "ResultsBar");
  top->addWidget(bar_, 1);
  auto* exportButton = Button("ButtonExportReferences", Ui::tr("Экспорт..."), this,
                              Ui::tr("Книги с названием - в BibTeX, CSL JSON или RIS для Zotero, JabRef, pandoc"));
  top->addWidget(exportButton);
  connect(exportButton, &QPushButton::clicked, this, [this] { emit exportReferences(); });
  layout->addLayout(top);
  counts_ = Named(new QLabel(this), "LabelResultsCounts");
  counts_->setWordWrap(true);
  layout->addWidget(counts_);

  table_ = Named(new QTableView(this), "TableResults");
  table_->setModel(filter_);
  // A click on a header sorts by it (the list's order until then). Sorting by what the
  // satellites hold reads those of every book first: the cursor says the window is busy.
  QHeaderView* header = table_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Set before the connection is made, so this starting value of no column starts no sort.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    filter_->sort(column, order);
    QApplication::restoreOverrideCursor();
  });
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setIconSize(QSize(ResultsModel::kPictureWidth, ResultsModel::kPictureHeight));  // the pictures whole
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Rows of one height and columns of set widths: nothing is measured over 100,000 rows.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  // Every column can be widened, the reason's too: it does not stretch to the view's edge, so a
  // long reason is read by widening its column (or in its tooltip) and a scroll bar.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(false);
  // In the order of the columns, the picture's first and the reason's last.
  const int widths[] = {kPictureColumnWidth, 220, 140, 60, 130, 110, 280, 130, 520};
  for (int c = 0; c < static_cast<int>(std::size(widths)); ++c) table_->setColumnWidth(c, widths[c]);
  // The pictures' column is hidden and shown from the header's menu.
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& at) {
    QMenu menu(this);
    QAction* pictures = menu.addAction(Ui::tr("Картинки первых страниц"));
    pictures->setCheckable(true);
    // The menu is built anew at each opening, so the mark is read from the table. It is set before
    // the connection, or setting it would already call showPictures().
    pictures->setChecked(picturesShown());
    connect(pictures, &QAction::toggled, this, &ResultsPage::showPictures);
    menu.exec(header->mapToGlobal(at));
  });
  // Also replaces the text-only row height set above with one that fits the pictures.
  showPictures(true);
  // Room for a few rows at the window's smallest: the window's minimum size counts it.
  table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() + 4 * (table_->fontMetrics().height() + 6) +
                           2 * table_->frameWidth());
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(table_, 1);

  connect(model_, &ResultsModel::countsChanged, this, &ResultsPage::showCounts);
  connect(states_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Index 0 is the entry for all books and -1 is a box with nothing chosen; both lift the
    // filter.
    filter_->setState(i <= 0 ? std::nullopt : std::optional<BookState>(ambrel::kBookStates[i - 1]));
  });
  connect(table_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { emit openBook(filter_->mapToSource(index).row()); });
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    if (!index.isValid()) return;
    // Taken as a model row before the menu opens: a book finishing meanwhile may move rows in the
    // view, while the model's row stays the same.
    const int row = filter_->mapToSource(index).row();
    QMenu menu(this);
    menu.addAction(Ui::tr("Открыть книгу"), this, [this, row] { emit openBook(row); });
    menu.addAction(Ui::tr("Открыть папку"), this, [this, row] { emit openFolder(row); });
    menu.addAction(Ui::tr("Копировать название"), this, [this, row] { emit copyTitle(row); })
        ->setEnabled(!model_->titleOf(row).isEmpty());
    menu.addAction(Ui::tr("Ввести ISBN вручную..."), this, [this, row] { emit enterIsbn(row); });
    // Offered only when there are candidates to choose from.
    menu.addAction(Ui::tr("Выбрать название..."), this, [this, row] { emit chooseTitle(row); })
        ->setEnabled(!ambrel::CandidatesOfBook(model_->engine(), model_->bookPath(row)).empty());
    // The table gives the position in its viewport's coordinates, without the headers, so the
    // viewport has to map it.
    menu.exec(table_->viewport()->mapToGlobal(at));
  });
  showCounts();
}

void ResultsPage::showPictures(bool shown) {
  // The hidden column is the only record of the choice; picturesShown() reads it back.
  table_->setColumnHidden(ResultsModel::Picture, !shown);
  table_->verticalHeader()->setDefaultSectionSize(shown ? ResultsModel::kPictureHeight + 4
                                                        : table_->fontMetrics().height() + 6);
}

bool ResultsPage::picturesShown() const { return !table_->isColumnHidden(ResultsModel::Picture); }

int ResultsPage::sourceRow(int viewRow) const { return filter_->mapToSource(filter_->index(viewRow, 0)).row(); }

std::string ResultsPage::bookAt(int viewRow) const { return model_->bookPath(sourceRow(viewRow)); }

void ResultsPage::showCounts() {
  if (model_->stale()) {
    // The counts still describe the hidden list, so the bar is emptied while the message is shown.
    bar_->setCounts({});
    // Both folders go in by one call to arg(), so a folder name that itself contains %2 is left as
    // it is.
    counts_->setText(Ui::tr("Список книг составлен для папки %1, а папка с книгами теперь %2: щёлкните по заголовку "
                            "списка файлов (или \"Старт!\" составит его заново)")
                         .arg(ToQString(model_->folder()), ToQString(model_->engine().settings().text("EditDir"))));
    return;
  }
  // Must come before the loop, which takes its captions and sums from the segments this call
  // makes.
  bar_->setCounts(model_->counts());
  QStringList parts;
  for (const ResultsBar::Segment& s : bar_->segments()) {
    // Titles found by the books' words are counted once there are any (the option is opt-in).
    if (s.count == 0 && s.color == StateColor(BookState::Matched)) continue;
    parts << s.caption + " " + QString::number(s.count);
  }
  counts_->setText(parts.join("  ·  ") + (model_->statesPending() ? Ui::tr("  (подсчёт...)") : ""));
}
