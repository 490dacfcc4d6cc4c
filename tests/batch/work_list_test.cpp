/*
 * Checks how the list of books is built from the settings, cut into parts, filtered, saved and
 * loaded, and how satellite files beside a book affect it. A test writes small files, sets
 * controls by name, calls a free function on the engine and compares the engine's own list. The
 * functions read the settings at the moment of the call, so a control has to be set before the
 * rebuild, and its value stays in force for later calls in the same test.
 */
#include "batch/work_list.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "satellites/satellite_visibility.h"
#include "shell/dos_attributes.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class WorkList : public ::testing::Test {
 protected:
  WorkList() : engine_(home_.path(), hooks_) {}

  std::string books() const { return library_.path() + "books"; }  // no trailing "/"
  // A satellite's name is the whole book name plus an ending: book("a.pdf", {".ISBN"}) writes
  // a.pdf and a.pdf.ISBN. Tests that go by content write the satellite themselves.
  void book(const std::string& name, std::initializer_list<const char*> satellites = {}) {
    WriteBytes(books() + "/" + name, "%PDF-1.4");
    for (const char* ext : satellites) WriteBytes(books() + "/" + name + ext, "");
  }
  // This is the engine's list and not a copy, so a test can fill or clear it, and the next rebuild
  // changes what the reference shows.
  std::vector<std::string>& list() { return engine_.workList(); }

  // The engine is built from home_ and hooks_, so it must be declared after them; it is then also
  // destroyed before them.
  test::TempDir home_, library_;
  test::RecordingHooks hooks_;
  Engine engine_;
};

// Only the piece after the last semicolon is dropped: "*.pdf;;*.djvu" keeps its empty middle mask
// and gives three, while "*.pdf;*.djv*;" gives two.
TEST_F(WorkList, MasksSplitAtSemicolonsAndATrailingOneAddsNothing) {
  EXPECT_EQ(SplitMasks("*.pdf;*.djv*;"), (std::vector<std::string>{"*.pdf", "*.djv*"}));
  EXPECT_EQ(SplitMasks("*.pdf;;*.djvu"), (std::vector<std::string>{"*.pdf", "", "*.djvu"}));
  EXPECT_EQ(SplitMasks("*.pdf"), (std::vector<std::string>{"*.pdf"}));
  EXPECT_EQ(SplitMasks(""), (std::vector<std::string>{}));
}

TEST_F(WorkList, ItemsAreRelativeToTheFolderWrittenWithOrWithoutTrailingSlash) {
  book("a.pdf");
  book("sub/b.pdf");
  book("sub/c.djvu");
  engine_.settings().setChecked("CheckBoxSubDir", true);
  for (const std::string& dir : {books(), books() + "/"}) {
    engine_.settings().setText("EditDir", dir);
    RebuildFileList(engine_);
    EXPECT_EQ(list(), (std::vector<std::string>{"/a.pdf", "/sub/b.pdf", "/sub/c.djvu"})) << dir;
    // An item starts with "/", so bookPath must give an existing file whether or not the folder
    // ends in a slash of its own.
    for (const auto& item : list()) EXPECT_TRUE(FileExists(engine_.bookPath(item))) << engine_.bookPath(item);
  }
  engine_.settings().setChecked("CheckBoxSubDir", false);
  RebuildFileList(engine_);
  EXPECT_EQ(list(), (std::vector<std::string>{"/a.pdf"}));

  // The outer spaces are ignored and the masks match without regard to case, so both find a.pdf.
  // Subfolders are off by now, which keeps sub/b.pdf out.
  engine_.settings().setText("EditExt", " *.pdf;*.PDF ");
  RebuildFileList(engine_);
  EXPECT_EQ(list(), (std::vector<std::string>{"/a.pdf", "/a.pdf"})) << "a file matching two masks is listed twice";

  // A folder that does not exist empties the list; the two items of the previous rebuild must not
  // remain.
  engine_.settings().setText("EditDir", books() + "/missing");
  RebuildFileList(engine_);
  EXPECT_TRUE(list().empty());
}

// A list made for one folder is walked under no other: with another book folder typed since, an
// operation over the list refuses (the same names there are other books) and touches nothing; a
// trailing "/" is the same folder.
TEST_F(WorkList, NoOperationWalksAListUnderAFolderItWasNotMadeFor) {
  book("a.pdf", {".NameBook"});
  const std::string other = library_.path() + "other";
  WriteBytes(other + "/a.pdf", "%PDF-1.4");
  // Both folders hold the same two names, so a deletion that joined the old list to the new folder
  // would show here as a lost title.
  WriteBytes(other + "/a.pdf.NameBook", "another book's title\r\n");
  engine_.settings().setText("EditDir", books());
  ASSERT_TRUE(RebuildFileList(engine_));
  engine_.settings().setText("EditDir", books() + "/");
  EXPECT_FALSE(engine_.listOfAnotherFolder());
  engine_.settings().setText("EditDir", other);
  EXPECT_TRUE(engine_.listOfAnotherFolder());
  EXPECT_THROW(DeleteTitleSatellites(engine_), UsageError);
  EXPECT_EQ(ReadBytes(other + "/a.pdf.NameBook"), "another book's title\r\n");
  EXPECT_TRUE(FileExists(books() + "/a.pdf.NameBook"));
  ASSERT_TRUE(RebuildFileList(engine_));
  EXPECT_NO_THROW(SetSatellitesHiddenForList(engine_, false)) << "listed again, the list is the folder's";
}

// N machines each keep part K of N: the parts are disjoint, cover the list, hold roughly their
// share, and a book added later moves no other book to another part; a list file is cut the same.
TEST_F(WorkList, ShardsSplitTheListOnceAndAddedBooksMoveNoOther) {
  engine_.settings().setText("EditDir", books());
  engine_.settings().setChecked("CheckBoxSubDir", true);
  for (int i = 0; i < 300; ++i) book("shelf " + std::to_string(i % 7) + "/книга " + std::to_string(i) + ".pdf");
  // Returns a copy, since the deduced return type drops the reference, so a part outlives the next
  // rebuild.
  const auto listed = [&](int k, int n) {
    engine_.settings().setNumber("SpinEditShardIndex", k);
    engine_.settings().setNumber("SpinEditShardCount", n);
    EXPECT_TRUE(RebuildFileList(engine_));
    return engine_.workList();
  };
  const std::vector<std::string> all = listed(1, 1);
  ASSERT_EQ(all.size(), 300u);
  std::map<std::string, int> partOf;
  for (int n : {1, 2, 3, 5}) {
    // A multiset, because a plain set would hide a book that came out in two parts.
    std::multiset<std::string> union_;
    for (int k = 1; k <= n; ++k) {
      const std::vector<std::string> part = listed(k, n);
      // Each part needs more than half an even share: for n = 5 that is 300 / 5 / 2 = 30, so at
      // least 31 books.
      EXPECT_GT(part.size(), 300u / n / 2) << k << "/" << n;
      for (const std::string& item : part) {
        union_.insert(item);
        if (n == 5) partOf[item] = k;
      }
    }
    EXPECT_EQ(union_, std::multiset<std::string>(all.begin(), all.end())) << "each book in exactly one part of " << n;
  }
  for (int i = 300; i < 340; ++i) book("shelf new/книга " + std::to_string(i) + ".pdf");
  std::size_t total = 0;
  for (int k = 1; k <= 5; ++k) {
    for (const std::string& item : listed(k, 5)) {
      ++total;
      // The 40 new books are not in partOf and may land anywhere; the total of 340 counts them
      // too.
      if (partOf.count(item)) {
        EXPECT_EQ(partOf[item], k) << item;
      }
    }
  }
  EXPECT_EQ(total, 340u);

  // The same cut for a list file, and a part beyond the count keeps nothing, saying so.
  engine_.settings().setNumber("SpinEditShardCount", 1);
  engine_.settings().setNumber("SpinEditShardIndex", 1);
  RebuildFileList(engine_);
  const std::string saved = SaveFileList(engine_, home_.file("all"));
  engine_.settings().setNumber("SpinEditShardIndex", 2);
  engine_.settings().setNumber("SpinEditShardCount", 5);
  LoadFileList(engine_, saved);
  EXPECT_EQ(engine_.workList(), listed(2, 5));
  EXPECT_EQ(listed(4, 3).size(), 0u);
  EXPECT_NE(hooks_.logLines().back().find("Часть 4 из 3 не существует"), std::string::npos);
}

TEST_F(WorkList, FiltersKeepBooksByASatelliteAndChainInTheFoundList) {
  book("both.pdf", {".ISBN", ".Error"});
  book("isbn.pdf", {".ISBN"});
  book("error.pdf", {".Error"});
  book("none.pdf", {".txt"});
  ASSERT_TRUE(WriteDosAttributes(books() + "/isbn.pdf.ISBN", kDosHidden));  // hidden still counts
  engine_.settings().setText("EditDir", books());

  // With inFound false the filter starts from the folder, with true from the list the previous
  // call left, so the expectations below depend on their order. Modes 2 and 7 keep books with and
  // without .ISBN, 11 and 12 those with and without .Error.
  auto filter = [&](int mode, bool inFound) {
    engine_.settings().setNumber("CBoxFFilter", mode);
    engine_.settings().setChecked("CBoxInFinds", inFound);
    ApplyFileFilter(engine_);
    return list();
  };
  EXPECT_EQ(filter(11, false), (std::vector<std::string>{"/both.pdf", "/error.pdf"}));
  EXPECT_EQ(filter(2, true), (std::vector<std::string>{"/both.pdf"}));
  // Run only to narrow the list: isbn.pdf is not in it now, yet the next filter finds it, having
  // started from the folder again.
  filter(11, false);
  EXPECT_EQ(filter(2, false), (std::vector<std::string>{"/both.pdf", "/isbn.pdf"}));
  EXPECT_EQ(filter(7, false), (std::vector<std::string>{"/error.pdf", "/none.pdf"}));
  EXPECT_EQ(filter(12, true), (std::vector<std::string>{"/none.pdf"}));
  EXPECT_EQ(filter(3, true), (std::vector<std::string>{}));
  EXPECT_EQ(filter(0, true).size(), 4u) << "mode 0 always rebuilds";
}

TEST_F(WorkList, AListFileRoundTripRestoresTheFolderAndEveryItem) {
  engine_.settings().setText("EditDir", "/книги/日本");
  // None of these books exists on disk, so saving and loading take the items as they stand. The
  // folder's Japanese letters have no CP1251 form and must survive as well.
  list() = {"/a b.pdf", "/под папка/книга.djvu", "/x"};
  const std::string saved = SaveFileList(engine_, library_.file("my list"));
  EXPECT_EQ(saved, library_.file("my list.LFs"));
  // An ending .lfs in any case is kept, while another extension gets .LFs added after it.
  EXPECT_EQ(SaveFileList(engine_, library_.file("other.lfs")), library_.file("other.lfs"));
  EXPECT_EQ(ListFileName("list.txt"), "list.txt.LFs");

  engine_.settings().setText("EditDir", "/elsewhere");
  list().clear();
  LoadFileList(engine_, saved);
  EXPECT_EQ(engine_.settings().text("EditDir"), "/книги/日本");
  EXPECT_EQ(list(), (std::vector<std::string>{"/a b.pdf", "/под папка/книга.djvu", "/x"}));

  WriteBytes(library_.file("folder-only.LFs"), "/just/a/folder\r\n");
  LoadFileList(engine_, library_.file("folder-only.LFs"));
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(engine_.settings().text("EditDir"), "/книги/日本") << "a list of one line leaves the folder";
}

TEST_F(WorkList, SatellitesFillTheViewsAndF2OnlyRewritesAnExistingIsbnSatellite) {
  book("a.pdf", {});
  book("b.pdf", {});
  WriteBytes(books() + "/a.pdf.ISBN", "5-02-013850-9\r\n");
  WriteBytes(books() + "/a.pdf.tth", "TTHVALUE\r\n");
  WriteBytes(books() + "/a.pdf.ED2K", "ed2kvalue\r\n");
  // The title is stored as CP1251 bytes and must come back as UTF-8 text.
  WriteBytes(books() + "/a.pdf.NameBook", "\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0\r\n");
  engine_.settings().setText("EditDir", books());
  RebuildFileList(engine_);

  const BookSatelliteTexts shown = ShowBookSatellites(engine_, 0);
  EXPECT_EQ(shown.isbn, "5-02-013850-9\r\n");
  EXPECT_EQ(shown.nameBook, "Война и мир\r\n");
  EXPECT_EQ(shown.hash, "TTH:TTHVALUE\r\nED2K:ed2kvalue\r\n");
  EXPECT_EQ(shown.text, "");
  // The list has two books, so 2 and -1 are both outside it and give blank texts instead of a
  // failure.
  EXPECT_EQ(ShowBookSatellites(engine_, 2).isbn, "");
  EXPECT_EQ(ShowBookSatellites(engine_, -1).isbn, "");

  // A bare line feed is written as CR LF, and the last line gets an ending too.
  EXPECT_TRUE(SaveIsbnSatellite(engine_, 0, "5-02-013850-9\n978-5-17-000000-0"));
  EXPECT_EQ(ReadBytes(books() + "/a.pdf.ISBN"), "5-02-013850-9\r\n978-5-17-000000-0\r\n");
  EXPECT_FALSE(SaveIsbnSatellite(engine_, 1, "5-02-013850-9"));
  EXPECT_FALSE(FileExists(books() + "/b.pdf.ISBN")) << "F2 never creates an ISBN satellite";
  EXPECT_FALSE(SaveIsbnSatellite(engine_, -1, "x"));
}

TEST_F(WorkList, SatellitesAreNeverListedAsBooksEvenWhenVisible) {
  book("a.djvu", {".txt", ".info", ".ISBN", ".NameBook", ".Error", ".txt.info"});
  book("b.djv", {".tth", ".ED2K"});
  book("notes.djvu.txt");  // no book of that name: a file of its own
  engine_.settings().setText("EditDir", books());
  // These masks match satellites outright: a.djvu.txt fits "*.djv*" and a.djvu.Error fits
  // "*.Error". They stay out because the book they belong to is in the folder.
  engine_.settings().setText("EditExt", "*.djv*;*.Error;*.ISBN");
  ASSERT_TRUE(RebuildFileList(engine_));
  EXPECT_EQ(list(), (std::vector<std::string>{"/a.djvu", "/b.djv", "/notes.djvu.txt"}));
}

}  // namespace
}  // namespace ambrel
