// Duplicates among the listed books: the same file and the same edition, the copy each group
// keeps, the dry run, moving aside and its undo, a copy changed since the scan, Stop while hashing.
#include "batch/duplicates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <random>
#include <sstream>

#include "batch/rename_run.h"
#include "batch/work_list.h"
#include "satellites/satellite_visibility.h"
#include "shell/dos_attributes.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// What a test does while the run goes: at each report of its progress.
class StoppingHooks : public test::RecordingHooks {
 public:
  void showProgress(const Progress&) override {
    if (onProgress) onProgress();
  }
  std::function<void()> onProgress;
};

class Duplicates : public ::testing::Test {
 protected:
  Duplicates() : engine_(home_.path(), hooks_) {
    const std::string one = Bytes(300000, 1), two = Bytes(5000, 2);
    std::string changed = one;
    changed[150000] ^= 1;  // the same size, one byte other
    put("a/one.pdf", one);
    put("b/copy.pdf", one);
    put("c/deep/копия.pdf", one);
    put("b/copy.pdf.NameBook", "Толстой Л.Н. Война и мир\r\n");  // the titled copy is kept
    put("two.djvu", two);
    put("two.djvu.txt", "page one\fpage two\f");  // read by its text layer: kept
    put("a/two2.djvu", two);
    put("a/two2.djvu.txt", "recognised page\r\n\r\n");
    put("a/diff.pdf", changed);
    // One edition: a PDF and a DjVu, its ISBN-10 and its ISBN-13.
    put("e1.pdf", Bytes(3000, 3));
    put("e1.pdf.ISBN", "0-201-89683-4\r\n");
    put("c/e2.djvu", Bytes(7000, 4));
    put("c/e2.djvu.ISBN", "978-0-201-89683-1\r\n");
    put("c/e2.djvu.NameBook", "Knuth D. E. The Art of Computer Programming\r\n");
    put("alone.pdf", Bytes(1234, 5));
    // Two volumes of a set: each prints the set's ISBN beside its own; no copy of each other.
    put("v1.pdf", Bytes(2000, 6));
    put("v1.pdf.ISBN", "978-5-02-000001-8\r\n978-5-02-000002-5\r\n");
    put("v1.pdf.NameBook", "Собрание сочинений. Том 1\r\n");
    put("v2.pdf", Bytes(2100, 7));
    put("v2.pdf.ISBN", "978-5-02-000001-8\r\n978-5-02-000003-2\r\n");
    put("v2.pdf.NameBook", "Собрание сочинений. Том 2\r\n");
    for (const char* hidden : {"c/deep/копия.pdf", "a/two2.djvu"}) {
      put(std::string(hidden) + ".info", "Pages:          3\r\n");
      EXPECT_TRUE(HideSatellites(book(hidden)));
    }
    engine_.settings().setText("EditDir", books());
    engine_.settings().setChecked("CheckBoxSubDir", true);
    EXPECT_TRUE(RebuildFileList(engine_));
  }
  std::string books() const { return library_.path() + "books"; }
  std::string book(const std::string& name) const { return books() + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(book(name)).parent_path());
    test::WriteBytes(book(name), bytes);
  }
  // Every file under a folder by its path there, with its bytes.
  static std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files[e.path().string().substr(folder.size())] = ReadFileBytes(e.path());
    return files;
  }
  // "kind: kept file, other files" for each group, the books by their names in the book folder.
  static std::vector<std::string> Groups(const DuplicateScan& scan, const std::string& root) {
    std::vector<std::string> out;
    for (const DuplicateGroup& g : scan.groups) {
      std::string line = std::string(DuplicateKindName(g.kind)) + ": " + g.copies[g.keep].book.substr(root.size() + 1);
      for (std::size_t i = 0; i < g.copies.size(); ++i)
        if (i != g.keep) line += ", " + g.copies[i].book.substr(root.size() + 1);
      out.push_back(line);
    }
    return out;
  }

  test::TempDir home_, library_;
  StoppingHooks hooks_;
  Engine engine_;
};

TEST_F(Duplicates, TheSameFileAndTheSameEditionAreGroupedAndEachGroupKeepsItsBestCopy) {
  const DuplicateScan scan = FindDuplicates(engine_);
  EXPECT_EQ(Groups(scan, books()),
            (std::vector<std::string>{"file: b/copy.pdf, a/one.pdf, c/deep/копия.pdf", "file: two.djvu, a/two2.djvu",
                                      "edition: c/e2.djvu, e1.pdf"}));
  EXPECT_EQ(scan.bytesToFree, 300000u * 2 + 5000 + 3000);
  EXPECT_EQ(scan.unreadable, 0u);
  ASSERT_FALSE(hooks_.summaries.empty());
  EXPECT_TRUE(hooks_.summaries.back().starts_with(
      "Дубликаты: групп 3 (одинаковые файлы 2, одно издание 1), книг в них 7, лишних 4"))
      << hooks_.summaries.back();
  std::ostringstream tsv;
  WriteDuplicates(scan, ReportFormat::Tsv, tsv);
  const std::string rows = tsv.str();
  EXPECT_TRUE(rows.starts_with("group\tkind\tpath\tsize\tpages\tstate\ttitle\tkeep\n1\tfile\t" + book("a/one.pdf") +
                               "\t300000\t\tnew\t\tno\n"))
      << rows;
  EXPECT_NE(rows.find("3\tedition\t" + book("c/e2.djvu") + "\t7000\t\ttitle\tKnuth D. E. The Art of Computer "
                      "Programming\tyes\n"),
            std::string::npos)
      << rows;
  EXPECT_EQ(rows.find("diff.pdf"), std::string::npos) << "the same size with another byte is no copy";
  EXPECT_EQ(rows.find("v1.pdf"), std::string::npos) << "volumes that share the set's ISBN are no copies";
  EXPECT_EQ(rows.find(".NameBook"), std::string::npos) << "satellites are never books";
}

TEST(DuplicateKeeping, TheRuleTakesTitleThenTextThenPagesThenSizeThenNoCopyMarkThenTheShorterPath) {
  struct Case {
    const char* what;
    DuplicateCopy a, b;
    std::size_t kept;
  };
  const DuplicateCopy plain{"/b/long/name.pdf", {100, 0, 1}, 10, BookState::NoIsbn, "", TextSource::Layer};
  auto with = [&](auto change) {
    DuplicateCopy c = plain;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"a title before more of everything else", with([](DuplicateCopy& c) { c.pages = 500; }),
       with([](DuplicateCopy& c) { c.title = "T"; c.text = TextSource::None; c.pages = 1; }), 1},
      {"a text layer before OCR", with([](DuplicateCopy& c) { c.text = TextSource::Ocr; c.pages = 90; }), plain, 1},
      {"OCR before nothing", with([](DuplicateCopy& c) { c.text = TextSource::None; }),
       with([](DuplicateCopy& c) { c.text = TextSource::Ocr; }), 1},
      {"more pages", plain, with([](DuplicateCopy& c) { c.pages = 11; }), 1},
      {"the larger file", with([](DuplicateCopy& c) { c.stamp.size = 200; }), plain, 0},
      {"the shorter path", plain, with([](DuplicateCopy& c) { c.book = "/b/n.pdf"; }), 1},
      {"a name without a copy mark before a shorter path",
       with([](DuplicateCopy& c) { c.book = "/Programming/Kernighan Ritchie - C.pdf"; }),
       with([](DuplicateCopy& c) { c.book = "/Downloads/kr_c_book (1).pdf"; }), 0},
      {"all alike: the first", plain, plain, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeptCopy({c.a, c.b}), c.kept) << c.what;
  for (const char* marked : {"/d/book (1).pdf", "/d/book(12).djvu", "/d/book - Copy.pdf", "/d/Copy of book.fb2.zip",
                             "/d/book (копия).djvu", "/d/Копия book.pdf"})
    EXPECT_TRUE(HasCopyMark(marked)) << marked;
  for (const char* unmarked : {"/d/book.pdf", "/d/Война и мир (1978).pdf", "/d/copying.pdf", "/d/book ().pdf",
                               "/d/(1)/book.pdf"})
    EXPECT_FALSE(HasCopyMark(unmarked)) << unmarked;
}

// The dry run writes nothing at all; the move takes every copy a group does not keep, with all its
// satellites (hidden ones too), under its path in the book folder; undo-rename puts every file
// back byte for byte.
TEST_F(Duplicates, MovingAsideAndItsUndoRestoreEveryFile) {
  const std::string aside = library_.path() + "aside";
  ASSERT_TRUE(OutcomeFile(home_.file("Outcomes.tsv")).Append({book("a/one.pdf"), BookState::Matched, "заглавие"}));
  const auto before = Tree(books());
  const auto homeBefore = Tree(home_.path());
  const DuplicateScan scan = FindDuplicates(engine_);

  const DuplicateMoves dry = MoveDuplicates(engine_, scan, aside, true);
  EXPECT_EQ(dry.moved, 4u);
  EXPECT_TRUE(dry.journal.empty());
  EXPECT_NE(std::find(hooks_.summaries.begin(), hooks_.summaries.end(),
                      "Дубликаты (проба, ничего не перенесено): было бы перенесено 4, изменились после сравнения 0, "
                      "ошибок 0"),
            hooks_.summaries.end())
      << "a trial says what it would move";
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_EQ(Tree(books()), before);
  EXPECT_EQ(Tree(home_.path()), homeBefore);

  const DuplicateMoves moved = MoveDuplicates(engine_, scan, aside, false);
  EXPECT_EQ(moved.moved, 4u);
  EXPECT_EQ(moved.failed, 0u);
  const auto away = Tree(aside);
  for (const char* name : {"/a/one.pdf", "/c/deep/копия.pdf", "/c/deep/копия.pdf.info", "/a/two2.djvu",
                           "/a/two2.djvu.txt", "/a/two2.djvu.info", "/e1.pdf", "/e1.pdf.ISBN"})
    EXPECT_EQ(away.count(name), 1u) << name;
  EXPECT_TRUE(HasHiddenOrSystemAttribute(aside + "/a/two2.djvu.txt")) << "a hidden satellite stays hidden";
  EXPECT_TRUE(FileExists(book("b/copy.pdf")));
  EXPECT_FALSE(FileExists(book("a/one.pdf")));
  ASSERT_FALSE(moved.journal.empty());
  const auto log = hooks_.logLines(OperationId::Duplicates);
  EXPECT_NE(std::find(log.begin(), log.end(), "Журнал переноса: " + moved.journal), log.end());
  const auto outcomes = OutcomeFile(home_.file("Outcomes.tsv")).Latest();
  ASSERT_EQ(outcomes.count(aside + "/a/one.pdf"), 1u) << "a moved copy keeps its outcome";
  EXPECT_EQ(outcomes.at(aside + "/a/one.pdf").reason, "заглавие");

  EXPECT_EQ(UndoRenames(engine_, moved.journal).refused, 0u);
  EXPECT_EQ(Tree(books()), before);
  EXPECT_TRUE(Tree(aside).empty());
}

// A copy that changed after the scan stays where it is; Stop while hashing leaves nothing behind.
TEST_F(Duplicates, AChangedCopyStaysAndStopWhileHashingGivesNoGroups) {
  const DuplicateScan scan = FindDuplicates(engine_);
  test::WriteBytes(book("a/two2.djvu"), Bytes(5000, 9));
  const DuplicateMoves moves = MoveDuplicates(engine_, scan, library_.path() + "aside", false);
  EXPECT_EQ(moves.changed, 1u);
  EXPECT_EQ(moves.moved, 3u);
  EXPECT_TRUE(FileExists(book("a/two2.djvu")));
  const auto log = hooks_.logLines(OperationId::Duplicates);
  EXPECT_NE(std::find(log.begin(), log.end(), " Не перенесён (изменился после сравнения): " + book("a/two2.djvu")),
            log.end());

  const auto homeBefore = Tree(home_.path());
  hooks_.onProgress = [&] { engine_.StopFlag = true; };
  const DuplicateScan stopped = FindDuplicates(engine_);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.groups.empty());
  EXPECT_EQ(Tree(home_.path()), homeBefore);
}

// A listed book that is a link is named and never read; a folder for the copies inside the book
// folder is refused.
TEST_F(Duplicates, ALinkIsNeverFollowedAndTheFolderMustLieOutside) {
  ASSERT_EQ(symlink(book("a/one.pdf").c_str(), book("link.pdf").c_str()), 0);
  engine_.workList().push_back("/link.pdf");
  const DuplicateScan scan = FindDuplicates(engine_);
  EXPECT_EQ(scan.unreadable, 1u);
  const auto log = hooks_.logLines(OperationId::Duplicates);
  EXPECT_NE(std::find(log.begin(), log.end(), " Не сравнивается (ссылка): " + book("link.pdf")), log.end());
  EXPECT_EQ(Groups(scan, books())[0], "file: b/copy.pdf, a/one.pdf, c/deep/копия.pdf");
  EXPECT_THROW(MoveDuplicates(engine_, scan, book("aside"), true), UsageError);
}

// Moved to another file system, a copy is copied and then removed: a link or a FIFO planted under
// a satellite's name keeps its book where it is (nothing is copied through the link, nothing waits
// on the FIFO), and a FIFO put in the target in place of a moved satellite keeps that book aside at
// the undo.
TEST_F(Duplicates, AcrossFileSystemsOnlyTheBooksOwnFilesAreCopiedAndNothingWaits) {
  const std::string elsewhere = test::OtherFileSystemThan(library_.path());
  if (elsewhere.empty()) GTEST_SKIP() << "no second file system (/dev/shm) to move the copies to";
  const test::TempDir other(elsewhere);
  const std::string aside = other.file("aside");
  test::TempDir outside;
  test::WriteBytes(outside.file("secret"), "the batch user's own");
  ASSERT_EQ(symlink(outside.file("secret").c_str(), book("a/one.pdf.txt").c_str()), 0);
  ASSERT_EQ(mkfifo(book("c/deep/копия.pdf.ED2K").c_str(), 0644), 0);
  const DuplicateScan scan = FindDuplicates(engine_);
  const DuplicateMoves moved = MoveDuplicates(engine_, scan, aside, false);
  EXPECT_EQ(moved.moved, 2u);
  EXPECT_EQ(moved.failed, 2u);
  const auto away = Tree(aside);
  for (const char* kept : {"/a/one.pdf", "/a/one.pdf.txt", "/c/deep/копия.pdf", "/c/deep/копия.pdf.info"})
    EXPECT_EQ(away.count(kept), 0u) << kept;
  for (const char* name : {"/a/two2.djvu", "/a/two2.djvu.txt", "/e1.pdf", "/e1.pdf.ISBN"})
    EXPECT_EQ(away.count(name), 1u) << name;
  EXPECT_TRUE(fs::is_symlink(book("a/one.pdf.txt")));
  EXPECT_TRUE(FileExists(book("a/one.pdf")));
  EXPECT_EQ(test::ReadBytes(outside.file("secret")), "the batch user's own");
  const auto log = hooks_.logLines(OperationId::Duplicates);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " Не перенесён (на месте сателлита не обычный файл: " + book("a/one.pdf.txt") +
                          "): " + book("a/one.pdf")),
            log.end());

  ASSERT_EQ(unlink((aside + "/e1.pdf.ISBN").c_str()), 0);
  ASSERT_EQ(mkfifo((aside + "/e1.pdf.ISBN").c_str(), 0644), 0);
  const UndoCount undo = UndoRenames(engine_, moved.journal);
  EXPECT_EQ(undo.restored, 3u) << "two2.djvu with its text and description";
  EXPECT_EQ(undo.refused, 2u) << "e1.pdf stays whole beside its FIFO";
  EXPECT_TRUE(FileExists(book("a/two2.djvu")));
  EXPECT_TRUE(FileExists(aside + "/e1.pdf"));
  EXPECT_FALSE(fs::exists(book("e1.pdf.ISBN")));
}

// The same edition as a PDF printing its ISBN-13 and a scan printing its ISBN-10, titled from a
// base with a record for each form: the lines differ only in the ISBN they were found by.
TEST(DuplicateEditions, TitleLinesThatDifferOnlyInTheirIsbnAreOneRecord) {
  test::TempDir home, library;
  test::RecordingHooks hooks;
  Engine engine(home.path(), hooks);
  const std::string books = library.path() + "books";
  const std::string knuth = "Knuth D. E. The Art of Computer Programming 1997г. 672с. ISBN ";
  test::WriteBytes(books + "/taocp.pdf", Bytes(3000, 11));
  test::WriteBytes(books + "/taocp.pdf.ISBN", "978-0-201-89683-1\r\n");
  test::WriteBytes(books + "/taocp.pdf.NameBook", knuth + "978-0-201-89683-1\r\n");
  test::WriteBytes(books + "/scan.djvu", Bytes(9000, 12));
  test::WriteBytes(books + "/scan.djvu.ISBN", "0-201-89683-4\r\n");
  test::WriteBytes(books + "/scan.djvu.NameBook", knuth + "0-201-89683-4\r\n");
  // Another volume: its own title, though its set's ISBN stands beside its own.
  test::WriteBytes(books + "/vol2.pdf", Bytes(3100, 13));
  test::WriteBytes(books + "/vol2.pdf.ISBN", "978-0-201-89683-1\r\n");
  test::WriteBytes(books + "/vol2.pdf.NameBook", "Knuth D. E. The Art of Computer Programming. Vol. 2 1997г. ISBN 0-201-89684-2\r\n");
  // Titled by a run in English: the same record in the other face's marks, known by its title alone.
  test::WriteBytes(books + "/english.pdf", Bytes(3200, 14));
  test::WriteBytes(books + "/english.pdf.NameBook",
                   "Knuth D. E. The Art of Computer Programming 1997. 672 p. ISBN 0-201-89683-4\r\n");
  engine.settings().setText("EditDir", books);
  ASSERT_TRUE(RebuildFileList(engine));
  const DuplicateScan scan = FindDuplicates(engine);
  ASSERT_EQ(scan.groups.size(), 1u);
  EXPECT_EQ(scan.groups[0].kind, DuplicateKind::Edition);
  EXPECT_EQ(scan.groups[0].copies.size(), 3u);
  for (const DuplicateCopy& c : scan.groups[0].copies) EXPECT_FALSE(c.book.ends_with("vol2.pdf")) << c.book;
}

// Chapters that cite one book are no editions of it, nor of each other, though an earlier run
// titled them with it; the book itself, as a PDF with its imprint and a scan whose ISBN its user
// typed, is one edition though the base's records of its two ISBN forms count its pages apart.
TEST(DuplicateEditions, BooksThatOnlyCiteAnIsbnAreNoEdition) {
  test::TempDir home, library;
  test::RecordingHooks hooks;
  Engine engine(home.path(), hooks);
  const std::string books = library.path() + "books";
  const std::string mass = "Venables W. N., Ripley B. D. Modern Applied Statistics with S 2002г. ";
  for (const char* chapter : {"ch03.pdf", "ch07.pdf", "ch11.pdf"}) {
    test::WriteBytes(books + "/" + chapter, Bytes(4000 + std::string(chapter).size(), chapter[3]));
    test::WriteBytes(books + "/" + chapter + ".txt",
                     std::string("Chapter ") + chapter + "\nReferences\nVenables, W. N. and Ripley, B. D. (2002) "
                     "Modern Applied Statistics with S.\nSpringer. ISBN 0-387-95457-0.\n\f");
    test::WriteBytes(books + "/" + chapter + ".ISBN", "0-387-95457-0\r\n");
    test::WriteBytes(books + "/" + chapter + ".NameBook", mass + "ISBN 0-387-95457-0\r\n");
  }
  test::WriteBytes(books + "/mass.pdf", Bytes(9000, 21));
  test::WriteBytes(books + "/mass.pdf.txt", "Copyright 2002 Springer. All rights reserved.\nISBN 0-387-95457-0\n\f");
  test::WriteBytes(books + "/mass.pdf.ISBN", "0-387-95457-0\r\n");
  test::WriteBytes(books + "/mass.pdf.NameBook", mass + "495с. ISBN 0-387-95457-0\r\n");
  test::WriteBytes(books + "/mass scan.djvu", Bytes(19000, 22));
  test::WriteBytes(books + "/mass scan.djvu.ISBN", "978-0-387-95457-8\r\n");
  test::WriteBytes(books + "/mass scan.djvu.NameBook", mass + "504с. ISBN 978-0-387-95457-8\r\n");
  engine.settings().setText("EditDir", books);
  ASSERT_TRUE(RebuildFileList(engine));
  const DuplicateScan scan = FindDuplicates(engine);
  ASSERT_EQ(scan.groups.size(), 1u);
  EXPECT_EQ(scan.groups[0].kind, DuplicateKind::Edition);
  std::set<std::string> members;
  for (const DuplicateCopy& c : scan.groups[0].copies) members.insert(c.book.substr(books.size() + 1));
  EXPECT_EQ(members, (std::set<std::string>{"mass scan.djvu", "mass.pdf"}));
}

// A copy never leaves the folder it is moved to: not through a link planted inside that folder, not
// through a ".." of a list; and the journal such a move would need is never written.
TEST_F(Duplicates, NoCopyLandsOutsideTheFolderItIsMovedTo) {
  const std::string aside = library_.path() + "aside";
  test::TempDir outside;
  fs::create_directories(aside);
  ASSERT_EQ(symlink(outside.path().c_str(), (aside + "/c").c_str()), 0);
  // A list naming a copy through "..": the same bytes as one.pdf, in a folder beside the books.
  test::WriteBytes(library_.path() + "other/bb.pdf", test::ReadBytes(book("a/one.pdf")));
  engine_.workList().push_back("/../other/bb.pdf");
  const DuplicateScan scan = FindDuplicates(engine_);
  const DuplicateMoves moved = MoveDuplicates(engine_, scan, aside, false);
  EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing through the link in the target";
  EXPECT_TRUE(FileExists(book("c/deep/копия.pdf")));
  EXPECT_TRUE(FileExists(library_.path() + "other/bb.pdf"));
  EXPECT_EQ(Tree(library_.path() + "other").size(), 1u);
  const auto log = hooks_.logLines(OperationId::Duplicates);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " Не сравнивается (на пути ссылка или выход из папки): " + books() + "/../other/bb.pdf"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " Не перенесён (не удалось создать папку " + aside + "/c/deep (на пути ссылка или выход из "
                      "папки)): " + book("c/deep/копия.pdf")),
            log.end());
  EXPECT_EQ(moved.failed, 1u);
  EXPECT_EQ(moved.moved, 3u);
  // The undo finds every line of the journal its own.
  EXPECT_EQ(UndoRenames(engine_, moved.journal).refused, 0u);
  EXPECT_TRUE(FileExists(book("a/one.pdf")));

  // A scan made earlier that names a copy through "..": the move refuses it as well.
  DuplicateScan earlier;
  DuplicateGroup& g = earlier.groups.emplace_back();
  for (const std::string& path : {book("b/copy.pdf"), books() + "/../other/bb.pdf"}) {
    DuplicateCopy& c = g.copies.emplace_back();
    c.book = path;
    c.stamp = *StampOfFile(path);
  }
  hooks_.logs.clear();
  EXPECT_EQ(MoveDuplicates(engine_, earlier, aside, false).failed, 1u);
  EXPECT_TRUE(FileExists(library_.path() + "other/bb.pdf"));
  EXPECT_EQ(hooks_.logLines(OperationId::Duplicates)[0],
            " Не перенесён (путь не лежит в папке книг " + books() + "): " + books() + "/../other/bb.pdf");
}

}  // namespace
}  // namespace ambrel
