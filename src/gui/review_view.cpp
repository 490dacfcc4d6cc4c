/*
 * Takes the user through a list of books one at a time, showing a page of each and recording what
 * is decided about its title. start() fills books_, index_ picks the book and page_ is a position
 * in that book's pages, not a page number; show() and showPicture() fill the widgets from these
 * three. Decisions by key, button or ISBN go through decide(), which writes, re-reads the book and
 * lets the caller move on with next(). Pictures may arrive late: a request without an image leaves
 * a waiting text, and the painter's drawn signal runs showPicture() again. An index_ equal to
 * books_.size() is a valid state, the end of the list.
 */
#include "gui/review_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "batch/book_results.h"
#include "batch/title_by_text.h"
#include "extract/page_picture.h"
#include "extract/text_layer_protocol.h"
#include "gui/page_painter.h"
#include "gui/widgets.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"

using ambrel::ReviewKind;

namespace {

// The orders the user can pick: which kind of book comes first.
struct Order {
  const char* caption;
  // The sequence handed to BooksToReview. Each order names the same four kinds, so picking another
  // one changes what comes first, not which kinds are asked for.
  ReviewKind kinds[4];
};
// An entry's position here is its index in the order_ box, so start() can look it up by
// currentIndex(). The captions are only marked for translation here; the constructor translates
// them when it fills the box.
const Order kOrders[] = {
    {QT_TRANSLATE_NOOP("Ui", "Сначала не уверенные"),
     {ReviewKind::Matched, ReviewKind::Candidates, ReviewKind::IsbnOnly, ReviewKind::Failed}},
    {QT_TRANSLATE_NOOP("Ui", "Сначала с кандидатами"),
     {ReviewKind::Candidates, ReviewKind::Matched, ReviewKind::IsbnOnly, ReviewKind::Failed}},
    {QT_TRANSLATE_NOOP("Ui", "Сначала ISBN без названия"),
     {ReviewKind::IsbnOnly, ReviewKind::Matched, ReviewKind::Candidates, ReviewKind::Failed}},
    {QT_TRANSLATE_NOOP("Ui", "Сначала ошибки"),
     {ReviewKind::Failed, ReviewKind::Matched, ReviewKind::Candidates, ReviewKind::IsbnOnly}},
};

// Page `index` (0 for the first) of a reflowable book's text, shown in place of a picture.
QString TextPage(const std::string& book, std::size_t index) {
  // Pages in the text are separated by form feeds. For "a\fb\fc" and index 1 the loop moves start
  // from 0 to 2, the next form feed is at 3, and the result is "b". An index past the last page,
  // or an empty text, gives an empty string, which showPicture() replaces with a message.
  const std::string text = ambrel::ReadSatelliteText(book + std::string(ambrel::kTxtExt));
  std::size_t start = 0;
  for (std::size_t i = 0; i < index && start != std::string::npos; ++i) {
    start = text.find('\f', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= text.size()) return {};
  const std::size_t end = text.find('\f', start);
  // Ends at the form feed or the end of the text, but no more than 3000 bytes after start, so a
  // text without page breaks does not put a whole book into the label.
  return ToQString(
             text.substr(start,
                         std::min<std::size_t>(end == std::string::npos ? text.size() : end, start + 3000) - start))
      .trimmed();
}

// A path without a slash comes back whole: rfind gives npos, and npos + 1 wraps to 0.
QString FileName(const std::string& book) { return ToQString(book.substr(book.rfind('/') + 1)); }

}  // namespace

// Both sides must be built before the closing show(false), which looks their buttons up by name
// and writes to their labels. With no books yet, that call only puts the page into its empty
// state.
ReviewPage::ReviewPage(ambrel::Engine& engine, ambrel::TitleSources& sources, QWidget* parent)
    : QWidget(parent), engine_(engine), sources_(sources), painter_(new PagePainter(24, 60, this)) {
  setObjectName("TabReview");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* top = new QHBoxLayout;
  order_ = Named(new QComboBox(this), "CBoxReviewOrder", Ui::tr("Какие книги показывать первыми"));
  for (const Order& o : kOrders) order_->addItem(Ui::tr(o.caption));
  top->addWidget(order_);
  auto* startButton = Button("ButtonReviewStart", Ui::tr("Начать проверку"), this,
                             Ui::tr("Книги списка с неуверенным названием, с кандидатами, с ISBN без названия и с "
                                    "ошибками, по одной"));
  top->addWidget(startButton);
  where_ = Named(new QLabel(this), "LabelReviewWhere");
  top->addWidget(where_, 1);
  layout->addLayout(top);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(buildPageSide(split));
  split->addWidget(buildBookSide(split));
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setSizes({3000, 2000});  // the page gets the more room, whatever the sizes' hints
  layout->addWidget(split, 1);

  connect(startButton, &QPushButton::clicked, this, &ReviewPage::start);
  // Another order restarts the review from its first book, but only once there is a list; before
  // that the choice just waits for the start button.
  connect(order_, &QComboBox::currentIndexChanged, this, [this] {
    if (!books_.empty()) start();
  });
  // The painter may finish a page the user has already left, so only the current book's visible
  // page causes a redraw. Page 1 also counts at position 0, because a cover is requested as page 1
  // whatever number pages[0] holds.
  connect(painter_, &PagePainter::drawn, this, [this](const QString& book, int page) {
    if (index_ < books_.size() && ToQString(books_[index_].book) == book &&
        (pageShown() == page || (page == 1 && page_ == 0)))
      showPicture();
  });

  bindKeys();
  setFocusPolicy(Qt::StrongFocus);
  // Single-shot and restarted by each resize event, so dragging the window edge asks for one
  // picture 120 ms after the last change instead of one per step.
  resized_ = new QTimer(this);
  resized_->setSingleShot(true);
  resized_->setInterval(120);
  connect(resized_, &QTimer::timeout, this, &ReviewPage::showPicture);
  show(false);
}

QWidget* ReviewPage::buildPageSide(QWidget* parent) {
  auto* left = new QWidget(parent);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  scroll_ = Named(new QScrollArea(left), "ScrollReviewPage");
  // Made without a parent because setWidget() below hands it to the scroll area, which then owns
  // it.
  picture_ = Named(new QLabel, "LabelReviewPicture");
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setWordWrap(true);
  picture_->setTextInteractionFlags(Qt::NoTextInteraction);
  scroll_->setWidget(picture_);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setMinimumSize(160, 120);
  leftLayout->addWidget(scroll_, 1);
  pageCaption_ = Named(new QLabel(left), "LabelReviewPage");
  leftLayout->addWidget(pageCaption_);

  return left;
}

QWidget* ReviewPage::buildBookSide(QWidget* parent) {
  auto* right = new QWidget(parent);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  file_ = Named(new QLabel(right), "LabelReviewFile");
  file_->setWordWrap(true);
  rightLayout->addWidget(file_);
  title_ = Named(new QLabel(right), "LabelReviewTitle");
  title_->setWordWrap(true);
  QFont bold = title_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  title_->setFont(bold);
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rightLayout->addWidget(title_);
  source_ = Named(new QLabel(right), "LabelReviewSource");
  source_->setWordWrap(true);
  rightLayout->addWidget(source_);
  // Stays empty here; show() fills it with one button per candidate and empties it again for the
  // next book.
  choices_ = new QVBoxLayout;
  rightLayout->addLayout(choices_);
  auto* isbnRow = new QHBoxLayout;
  isbn_ =
      Named(new QLineEdit(right), "EditReviewIsbn", Ui::tr("ISBN, как он напечатан на странице; Enter ищет название"));
  isbn_->setPlaceholderText(Ui::tr("ISBN со страницы"));
  isbnRow->addWidget(isbn_, 1);
  auto* isbnButton = Button("ButtonReviewIsbn", Ui::tr("Найти по ISBN"), right,
                            Ui::tr("Добавить ISBN книге и сразу найти её название"));
  isbnRow->addWidget(isbnButton);
  rightLayout->addLayout(isbnRow);
  auto* buttons = new QHBoxLayout;
  // The object names of these four buttons are used by show(), which finds them with findChild and
  // uses the result at once. Renaming one here means renaming it there too.
  QPushButton* acceptButton = Button("ButtonReviewAccept", Ui::tr("Верно (Enter)"), right,
                                     Ui::tr("Название, найденное по тексту, верно: оно становится найденным"));
  QPushButton* rejectButton = Button("ButtonReviewReject", Ui::tr("Неверно (Del)"), right,
                                     Ui::tr("Название, найденное по тексту, неверно: оно удаляется"));
  QPushButton* skipButton = Button("ButtonReviewSkip", Ui::tr("Дальше (пробел)"), right, Ui::tr("Следующая книга"));
  QPushButton* backButton = Button("ButtonReviewBack", Ui::tr("Назад (Backspace)"), right, Ui::tr("Предыдущая книга"));
  for (QPushButton* b : {acceptButton, rejectButton, skipButton, backButton}) {
    // A click leaves the keyboard focus where it was, so the page's keys go on working after the
    // mouse was used.
    b->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(b);
  }
  rightLayout->addLayout(buttons);
  said_ = Named(new QLabel(right), "LabelReviewSaid");
  said_->setWordWrap(true);
  rightLayout->addWidget(said_);
  rightLayout->addStretch(1);
  connect(isbnButton, &QPushButton::clicked, this, [this] { lookUpIsbn(isbn_->text()); });
  connect(isbn_, &QLineEdit::returnPressed, this, [this] { lookUpIsbn(isbn_->text()); });
  connect(acceptButton, &QPushButton::clicked, this, &ReviewPage::accept);
  connect(rejectButton, &QPushButton::clicked, this, &ReviewPage::reject);
  connect(skipButton, &QPushButton::clicked, this, &ReviewPage::next);
  connect(backButton, &QPushButton::clicked, this, &ReviewPage::back);
  return right;
}

void ReviewPage::bindKeys() {
  // The keys. A key the ISBN field takes (digits, Backspace, Del) is the field's while it has the
  // focus: the field takes the shortcut's key first.
  const auto key = [this](const QKeySequence& sequence, const std::function<void()>& action) {
    auto* shortcut = new QShortcut(sequence, this);
    // The keys act only while the page or one of its children has the focus, which is why start()
    // takes the focus at its end.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
  };
  // Key_1 to Key_9 follow Key_0 in value, so Key_0 + 3 is the key 3. A digit beyond the book's
  // candidates is ignored by choose().
  for (int n = 1; n <= 9; ++n) key(QKeySequence(Qt::Key_0 + n), [this, n] { choose(n); });
  key(QKeySequence(Qt::Key_Return), [this] { accept(); });
  key(QKeySequence(Qt::Key_Enter), [this] { accept(); });
  key(QKeySequence(Qt::Key_Delete), [this] { reject(); });
  key(QKeySequence(Qt::Key_Space), [this] { next(); });
  key(QKeySequence(Qt::Key_Backspace), [this] { back(); });
  key(QKeySequence(Qt::Key_PageDown), [this] { turn(1); });
  key(QKeySequence(Qt::Key_PageUp), [this] { turn(-1); });
  key(QKeySequence(Qt::Key_Plus), [this] { zoom(1.25); });
  // On many keyboards plus is Shift with the equals key, so the key zooms in without Shift as
  // well.
  key(QKeySequence(Qt::Key_Equal), [this] { zoom(1.25); });
  key(QKeySequence(Qt::Key_Minus), [this] { zoom(0.8); });
}

ReviewPage::~ReviewPage() = default;

void ReviewPage::start() {
  std::vector<ReviewKind> kinds;
  // currentIndex() is -1 when nothing is selected; the clamp turns that into the first order.
  const Order& order = kOrders[std::clamp(order_->currentIndex(), 0, static_cast<int>(std::size(kOrders)) - 1)];
  kinds.assign(std::begin(order.kinds), std::end(order.kinds));
  try {
    books_ = ambrel::BooksToReview(engine_, kinds);
  } catch (const std::exception& e) {
    // After a failure the list is empty and the rest of the function still runs, so the page shows
    // its empty state with the error text under it.
    books_.clear();
    say(ToQString(e.what()));
  }
  // Done before show(), which makes the new list's requests; the other way round those would be
  // forgotten too.
  painter_->forgetWishes();
  index_ = 0;
  // evidence is a position in the book's pages, like page_, so a book opens at that page and not
  // at its first one. The same happens in next() and back().
  page_ = books_.empty() ? 0 : books_.front().evidence;
  // The zoom is reset only here; moving between books or pages keeps it.
  zoom_ = 1.0;
  show();
  setFocus();
}

// Turns the position page_ into the page's number: with pages {1, 2, 5} and page_ 2 it gives 5. A
// position past the end gives the last page; 0 means there is no book or it has no pages.
int ReviewPage::pageShown() const {
  if (index_ >= books_.size() || books_[index_].pages.empty()) return 0;
  return books_[index_].pages[std::min(page_, books_[index_].pages.size() - 1)];
}

bool ReviewPage::pictureShown() const { return picture_->pixmap().isNull() == false; }

QString ReviewPage::said() const { return said_->text(); }

// The size asked of the painter: a viewport of 804 by 604 at zoom 1.25 gives 1000 by 750. Each
// side is held between 64 and kMostPictureSide, so neither a tiny window nor a high zoom asks for
// an extreme picture. picture() and failure() are both given this box, so they ask about the same
// request.
QSize ReviewPage::box() const {
  const QSize view = scroll_->viewport()->size() - QSize(4, 4);
  const auto side = [&](int n) { return std::clamp(static_cast<int>(n * zoom_), 64, ambrel::kMostPictureSide); };
  return {side(view.width()), side(view.height())};
}

// show() does not clear this text, so what was decided about one book can still be read when the
// next one is up.
void ReviewPage::say(const QString& text) { said_->setText(text); }

// Fills all widgets for the current book, or for the end of the list. With wishAhead false no
// pictures are requested in advance; lookUpIsbn() uses that when it stays on the same book, whose
// neighbours were already asked for.
void ReviewPage::show(bool wishAhead) {
  // deleteLater() is needed because this can run inside the click of one of these very buttons:
  // choose() goes on to next(), which comes here. Deleting the button at once would destroy the
  // sender during its own signal.
  for (QPushButton* b : choiceButtons_) b->deleteLater();
  choiceButtons_.clear();
  if (index_ >= books_.size()) {
    where_->setText(books_.empty() ? Ui::tr("Нет книг для проверки (нажмите \"Начать проверку\")")
                                   : Ui::tr("Проверены все книги: %1").arg(books_.size()));
    file_->clear();
    title_->clear();
    source_->clear();
    pageCaption_->clear();
    picture_->setPixmap(QPixmap());
    picture_->clear();
    // Past the last book only Back stays usable, so the user can return to it; with an empty list
    // all four are off.
    for (const char* name : {"ButtonReviewAccept", "ButtonReviewReject", "ButtonReviewSkip", "ButtonReviewBack"})
      findChild<QPushButton*>(name)->setEnabled(name == std::string("ButtonReviewBack") && !books_.empty());
    return;
  }
  const ambrel::ReviewBook& r = books_[index_];
  where_->setText(Ui::tr("Книга %1 из %2").arg(index_ + 1).arg(books_.size()));
  file_->setText(FileName(r.book));
  file_->setToolTip(ToQString(r.book));
  title_->setText(r.title.empty() ? Ui::tr("(нет названия)") : ToQString(r.title));
  // Why it is here, and its state now when that says more (a decision made on it since).
  QString source = ToQString(ambrel::Tr(ambrel::ReviewKindCaption(r.kind)));
  const QString state = ToQString(ambrel::StateCaption(r.state.state));
  if (state != source) source += " (" + state + ")";
  if (!r.state.reason.empty()) source += ": " + ToQString(r.state.reason);
  source_->setText(source);
  // Nine at most, as many as there are digit keys. The number on the button is counted from 1,
  // which is what choose() expects.
  for (std::size_t i = 0; i < r.candidates.size() && i < 9; ++i) {
    const ambrel::TitleChoice& c = r.candidates[i];
    auto* b =
        new QPushButton(QString("%1.  %2  (%3)").arg(i + 1).arg(ToQString(c.titleText)).arg(c.score, 0, 'f', 2), this);
    b->setObjectName(QString("ButtonReviewChoice%1").arg(i + 1));
    b->setToolTip(ToQString(c.why));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet("text-align: left; padding: 3px;");
    connect(b, &QPushButton::clicked, this, [this, n = static_cast<int>(i) + 1] { choose(n); });
    choices_->addWidget(b);
    choiceButtons_.push_back(b);
  }
  // Goes by the state now, not by the kind that brought the book into the list, so a book
  // revisited after a decision offers these buttons only if it is still Matched. accept() and
  // reject() test the same state, since their keys work even when the buttons are disabled.
  const bool matched = r.state.state == ambrel::BookState::Matched;
  findChild<QPushButton*>("ButtonReviewAccept")->setEnabled(matched);
  findChild<QPushButton*>("ButtonReviewReject")->setEnabled(matched);
  findChild<QPushButton*>("ButtonReviewSkip")->setEnabled(true);
  findChild<QPushButton*>("ButtonReviewBack")->setEnabled(index_ > 0);
  isbn_->clear();
  // Comes before the requests below, so the page the user is waiting for is asked for first.
  showPicture();
  if (!wishAhead) return;
  // What the user will most likely look at next is drawn meanwhile: the next book's evidence page,
  // then this book's pages around the one shown.
  if (index_ + 1 < books_.size()) {
    const ambrel::ReviewBook& n = books_[index_ + 1];
    if (ambrel::PagesCanBeDrawn(n.book))
      painter_->picture(n.book, n.pages[n.evidence], box(), PagePainter::Wish::Later);
    if (ambrel::CoverCanBeDrawn(n.book)) painter_->picture(n.book, 1, box(), PagePainter::Wish::Later);
  }
  if (ambrel::PagesCanBeDrawn(r.book)) {
    // At page_ 0 the second value wraps round to the largest size_t, and the bounds test below
    // drops it together with a position past the last page.
    for (const std::size_t p : {page_ + 1, page_ - 1})
      if (p < r.pages.size()) painter_->picture(r.book, r.pages[p], box(), PagePainter::Wish::Later);
  }
}

// Ends with a picture, the book's text, or a message that the page is being drawn or could not be.
// It is called again for a finished drawing, a zoom or a resize, so it must work from the current
// state alone.
void ReviewPage::showPicture() {
  if (index_ >= books_.size()) return;
  const ambrel::ReviewBook& r = books_[index_];
  const int page = pageShown();
  pageCaption_->setText(Ui::tr("Страница %1 (%2 из %3 прочитанных)").arg(page).arg(page_ + 1).arg(r.pages.size()));
  // A book that describes itself shows its cover first (when it has one), then its text.
  const bool cover = ambrel::CoverCanBeDrawn(r.book) && page_ == 0;
  const QString why = cover ? painter_->failure(r.book, 1, box()) : QString();
  // Text is shown for a book whose pages cannot be drawn, except at position 0 while its cover is
  // available. If drawing the cover failed, position 0 falls back to the text as well.
  if (!ambrel::PagesCanBeDrawn(r.book) && (!cover || !why.isEmpty())) {
    picture_->setPixmap(QPixmap());
    const QString text = TextPage(r.book, page_);
    picture_->setText(text.isEmpty() ? Ui::tr("У книги нет текста") : text);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pageCaption_->setText(Ui::tr("Текст книги, страница %1 из %2").arg(page_ + 1).arg(r.pages.size()));
    return;
  }
  // Has to be set again here because the text branch above leaves the label aligned to the top
  // left.
  picture_->setAlignment(Qt::AlignCenter);
  if (cover) pageCaption_->setText(Ui::tr("Обложка"));
  if (const std::optional<QImage> image = painter_->picture(r.book, cover ? 1 : page, box(), PagePainter::Wish::Now)) {
    picture_->setPixmap(QPixmap::fromImage(*image));
    return;
  }
  picture_->setPixmap(QPixmap());
  if (cover) {
    picture_->setText(Ui::tr("Страница рисуется..."));
    return;
  }
  // No image can mean either not drawn yet or failed; an empty failure text means it is still to
  // come.
  const QString failed = painter_->failure(r.book, page, box());
  picture_->setText(failed.isEmpty() ? Ui::tr("Страница рисуется...")
                                     : Ui::tr("Страница не нарисована: %1").arg(failed));
}

// The common path of all decisions. It returns true only if the decision ran without an exception;
// otherwise the reason is on the page, the book stays current and the caller must not move on. An
// unset mayWrite counts as permission.
bool ReviewPage::decide(const std::function<void(const std::string& book)>& decision) {
  if (index_ >= books_.size()) return false;
  if (mayWrite && !mayWrite()) {
    say(Ui::tr("Идёт другая работа: решение не записано"));
    return false;
  }
  try {
    decision(books_[index_].book);
  } catch (const std::exception& e) {
    say(ToQString(e.what()));
    return false;
  }
  // Replaces the entry in place with the book as it is now, so callers can report the new title
  // and a later back() shows the new state. The list keeps its length and order.
  books_[index_] = ambrel::ReviewBookNow(engine_, books_[index_]);
  return true;
}

void ReviewPage::choose(int candidate) {
  if (index_ >= books_.size() || candidate < 1 ||
      static_cast<std::size_t>(candidate) > books_[index_].candidates.size())
    return;
  if (!decide(
          [&](const std::string& book) { ambrel::ChooseTitle(engine_, book, static_cast<std::size_t>(candidate)); }))
    return;
  // The title was re-read by decide(), so it is the one now recorded. It has to be reported before
  // next() moves index_ to another book.
  say(Ui::tr("Выбран кандидат %1: %2").arg(candidate).arg(ToQString(books_[index_].title)));
  next();
}

void ReviewPage::accept() {
  // Enter in a filled ISBN field means looking that number up, not accepting the title. With the
  // field blank, Enter accepts as usual.
  if (isbn_->hasFocus() && !isbn_->text().trimmed().isEmpty()) return lookUpIsbn(isbn_->text());
  if (index_ >= books_.size() || books_[index_].state.state != ambrel::BookState::Matched) return;
  if (!decide([&](const std::string& book) { ambrel::AcceptMatchedTitle(engine_, book); })) return;
  say(Ui::tr("Принято: %1").arg(ToQString(books_[index_].title)));
  next();
}

void ReviewPage::reject() {
  if (index_ >= books_.size() || books_[index_].state.state != ambrel::BookState::Matched) return;
  // Copied before the decision, because decide() re-reads the book and the rejected title may be
  // gone from it.
  const QString title = ToQString(books_[index_].title);
  if (!decide([&](const std::string& book) { ambrel::RejectMatchedTitle(engine_, book); })) return;
  say(Ui::tr("Отвергнуто: %1").arg(title));
  next();
}

void ReviewPage::lookUpIsbn(const QString& isbn) {
  if (isbn.trimmed().isEmpty()) return;
  // The hook is called inside the decision, so it runs only when adding the ISBN did not throw,
  // and an exception from the hook itself is reported in the same way.
  const bool done = decide([&](const std::string& book) {
    const ambrel::BookOutcome outcome = ambrel::AddIsbnByHand(engine_, sources_, book, ToStdString(isbn));
    engine_.hooks().bookFinished(outcome);
  });
  if (!done) return;
  const ambrel::ReviewBook& r = books_[index_];
  // Without a title the book stays up, on the same page and with the field cleared, so another
  // ISBN can be tried.
  if (r.title.empty()) {
    say(Ui::tr("ISBN %1 добавлен, название не найдено").arg(isbn.trimmed()));
    show(false);
    return;
  }
  say(Ui::tr("По ISBN %1: %2").arg(isbn.trimmed(), ToQString(r.title)));
  next();
}

// May step one past the last book, where show() reports the end of the list. From there it does
// nothing.
void ReviewPage::next() {
  if (index_ >= books_.size()) return;
  ++index_;
  page_ = index_ < books_.size() ? books_[index_].evidence : 0;
  show();
}

void ReviewPage::back() {
  if (index_ == 0 || books_.empty()) return;
  // From the end of the list this gives the last book: with 5 books, index_ goes from 5 to 4.
  index_ = std::min(index_ - 1, books_.size() - 1);
  page_ = books_[index_].evidence;
  show();
}

void ReviewPage::turn(int by) {
  if (index_ >= books_.size()) return;
  const std::size_t count = books_[index_].pages.size();
  // Signed arithmetic, so that one page back from position 0 is -1 and is refused instead of
  // wrapping round.
  const long long to = static_cast<long long>(page_) + by;
  if (to < 0 || to >= static_cast<long long>(count)) return;
  page_ = static_cast<std::size_t>(to);
  show();
}

void ReviewPage::zoom(double factor) {
  // The steps 1.25 and 0.8 cancel out, so zooming in and then out returns to the same size unless
  // a limit cut in: 3.81 goes to 4.0, and back to 3.2. Only the picture is refreshed, so a
  // half-typed ISBN is kept.
  zoom_ = std::clamp(zoom_ * factor, 0.5, 4.0);
  showPicture();
}

void ReviewPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  resized_->start();  // drawn again for the new size once the resizing rests
}

void ReviewPage::wheelEvent(QWheelEvent* event) {
  // Ctrl with the wheel zooms by the same steps as the keys, and accepting the event keeps it from
  // going on to a parent widget. Without Ctrl the wheel gets its default handling.
  if (event->modifiers() & Qt::ControlModifier) {
    zoom(event->angleDelta().y() > 0 ? 1.25 : 0.8);
    event->accept();
    return;
  }
  QWidget::wheelEvent(event);
}
