// The review of a batch's work: which books need a look and in what order, the page their evidence
// stands on, and what accepting or rejecting a title found by the words writes.
#include "batch/review.h"

#include <gtest/gtest.h>

#include <map>

#include "batch/book_results.h"
#include "batch/references.h"
#include "batch/title_by_text.h"
#include "batch/work_list.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/row_file.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// Each test lays out a small library on disk as a batch would leave it and runs the review
// functions on it through a real Engine. The books and their satellites live under library_, while
// the outcome, title record and candidate files live in home_. The tests write the books first and
// call RebuildFileList before they ask for the review or decide on a title.
class Review : public ::testing::Test {
 protected:
  Review() : engine_(home_.path(), hooks_) {
    engine_.settings().setText("EditDir", books());
    // For the three-page books made here this setting covers pages 1, 2 and 3, which is the page
    // list the first test expects.
    engine_.settings().setNumber("SpinEditStrBegin", 1);  // page 1, then the last two
    engine_.settings().setNumber("SpinEditStrEnd", 1);
  }
  std::string books() const { return library_.path() + "books"; }
  std::string path(const std::string& name) const { return books() + "/" + name; }
  // A three-page PDF as a batch leaves it: its description, its text a page at a time.
  void book(const std::string& name, const std::string& p1, const std::string& p2, const std::string& p3) {
    // The PDF is a bare header with no pages in it, so the page count and the text have to come
    // from the two satellites. Every page ends with a form feed, the last one too, so an empty
    // string still counts as a page.
    test::WriteBytes(path(name), "%PDF-1.4");
    test::WriteBytes(path(name) + ".info", "Pages:          3\r\n");
    test::WriteBytes(path(name) + ".txt", p1 + "\f" + p2 + "\f" + p3 + "\f");
  }
  // A title found by the words takes three pieces that must agree on the book's path: the title
  // satellite, a Matched outcome and a record row.
  void matched(const std::string& name, const std::string& title, const std::string& line) {
    test::WriteBytes(path(name) + ".NameBook", line + "\r\n");
    ASSERT_TRUE(OutcomeFile(home_.file("Outcomes.tsv")).Append({path(name), BookState::Matched, "заглавие"}));
    ASSERT_TRUE(AppendRow(home_.file(std::string(kTitleRecordsFileName)),
                          "2027-01-02 10:00:00\t" + path(name) + "\t" + title + "\tЛандау Л. Д.\t1973\t208\t"));
  }
  std::vector<std::string> names(const std::vector<ReviewBook>& list) const {
    std::vector<std::string> out;
    // Drops the folder and the slash after it, hence the + 1.
    for (const ReviewBook& r : list) out.push_back(r.book.substr(books().size() + 1));
    return out;
  }

  // engine_ is built from home_ and hooks_, so both must stay declared before it; they are then
  // also destroyed after it.
  test::TempDir home_, library_;
  test::RecordingHooks hooks_;
  Engine engine_;
};

// The names run from a to e but are expected as d, e, c, b, so sorting by name cannot pass for the
// review's own order.
TEST_F(Review, TheBooksNeedingALookComeInOrderWithThePageOfTheirEvidence) {
  book("a sure.pdf", "Title page", "ISBN 5-02-033164-9", "end");
  test::WriteBytes(path("a sure.pdf.ISBN"), "5-02-033164-9\r\n");
  test::WriteBytes(path("a sure.pdf.NameBook"), "Толстой Л.Н. Война и мир 1978г.\r\n");
  book("b failed.pdf", "", "", "");
  ASSERT_TRUE(OutcomeFile(home_.file("Outcomes.tsv")).Append({path("b failed.pdf"), BookState::Failed, "сломан"}));
  book("c isbn.pdf", "Title", "Contents", "Printed in Russia ISBN 978-5-17-000000-1");
  test::WriteBytes(path("c isbn.pdf.ISBN"), "978-5-17-000000-1\r\n");
  // Page 1 shares only "физика" with the title, while page 2 has all three of its words, so the
  // evidence must be page 2 and not the first page with some match.
  book("d matched.pdf", "Библиотека физика", "Ландау Механика Теоретическая физика", "конец");
  matched("d matched.pdf", "Теоретическая физика. Механика", "Ландау Л. Д. Теоретическая физика. Механика 1973г.");
  book("e candidates.pdf", "Война и мир роман", "второй", "третий");
  TitleChoice choice;
  choice.score = 0.6;
  choice.titleText = "Толстой Л. Н. Война и мир 1978г.";
  choice.record.title = "Война и мир";
  ASSERT_TRUE(CandidatesFile(home_.file("Candidates.tsv")).Append({path("e candidates.pdf"), {choice}}));
  ASSERT_TRUE(RebuildFileList(engine_));

  const std::vector<ReviewBook> all =
      BooksToReview(engine_, std::vector<ReviewKind>(std::begin(kReviewKinds), std::end(kReviewKinds)));
  EXPECT_EQ(names(all), (std::vector<std::string>{"d matched.pdf", "e candidates.pdf", "c isbn.pdf", "b failed.pdf"}))
      << "a sure title needs no look";
  std::map<std::string, int> evidence;
  for (const ReviewBook& r : all) {
    EXPECT_EQ(r.pages, (std::vector<int>{1, 2, 3})) << r.book;
    // evidence is an index into pages, not a page number: index 1 gives page 2.
    evidence[r.book.substr(books().size() + 1)] = r.pages[r.evidence];
  }
  EXPECT_EQ(evidence["d matched.pdf"], 2) << "the page with the title's words";
  EXPECT_EQ(evidence["e candidates.pdf"], 1) << "the page with the best candidate's words";
  EXPECT_EQ(evidence["c isbn.pdf"], 3) << "the page printing its ISBN";
  EXPECT_EQ(evidence["b failed.pdf"], 1);
  EXPECT_EQ(all[1].candidates.size(), 1u);
  EXPECT_EQ(all[3].state.reason, "сломан");
  // The kinds come back in the order asked for, so Failed now precedes Matched, the reverse of the
  // full list above.
  EXPECT_EQ(names(BooksToReview(engine_, {ReviewKind::Failed, ReviewKind::Matched})),
            (std::vector<std::string>{"b failed.pdf", "d matched.pdf"}));
}

// Accepted, a title found by the words is "title" and keeps its record as the book's reference;
// rejected, it goes and the reason says so; neither is done to a title that is no such title.
TEST_F(Review, AcceptingAndRejectingWriteWhatTheReviewDecided) {
  // The accepted and the rejected book start out identical, so any difference below comes from the
  // decision alone.
  book("accept.pdf", "Ландау Механика", "", "");
  matched("accept.pdf", "Механика", "Ландау Л. Д. Механика 1973г. 208с.");
  book("reject.pdf", "Ландау Механика", "", "");
  matched("reject.pdf", "Механика", "Ландау Л. Д. Механика 1973г. 208с.");
  book("sure.pdf", "", "", "");
  // A title satellite with no Matched outcome: the title was not found by the words, so there is
  // nothing to accept.
  test::WriteBytes(path("sure.pdf.NameBook"), "Толстой Л.Н. Война и мир 1978г.\r\n");
  ASSERT_TRUE(RebuildFileList(engine_));

  AcceptMatchedTitle(engine_, path("accept.pdf"));
  RejectMatchedTitle(engine_, path("reject.pdf"));
  // Read after both decisions, because each book already has a Matched row from matched() that the
  // new state must replace.
  const auto outcomes = LatestOutcomes(engine_);
  const BookOutcome accepted = BookStateNow(path("accept.pdf"), outcomes);
  EXPECT_EQ(accepted.state, BookState::Title);
  EXPECT_EQ(accepted.reason, "принято вручную");
  const BookOutcome rejected = BookStateNow(path("reject.pdf"), outcomes);
  EXPECT_EQ(rejected.state, BookState::NoIsbn);
  EXPECT_EQ(rejected.reason, "отвергнуто вручную");
  EXPECT_FALSE(FileExists(path("reject.pdf.NameBook")));
  EXPECT_EQ(hooks_.finished.size(), 2u) << "the window's table follows";

  std::size_t untitled = 0;
  const std::vector<Reference> refs = ListReferences(engine_, nullptr, untitled);
  // Three books but two references: the rejected one lost its title, while the accepted and the
  // sure one keep theirs.
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].title, "Механика") << "the accepted title's record";
  EXPECT_EQ(refs[0].year, "1973");
  EXPECT_THROW(AcceptMatchedTitle(engine_, path("sure.pdf")), UsageError);
  // Accepting moved the book from Matched to Title, so a decision cannot be taken back through the
  // same call.
  EXPECT_THROW(RejectMatchedTitle(engine_, path("accept.pdf")), UsageError) << "accepted: sure now";
  EXPECT_THROW(RejectMatchedTitle(engine_, "/elsewhere/x.pdf"), UsageError);
}

}  // namespace
}  // namespace ambrel
