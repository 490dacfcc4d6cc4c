#include "batch/rename_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "batch/book_results.h"
#include "batch/references.h"
#include "batch/title_by_text.h"
#include "batch/work_list.h"
#include "lookup/paper_catalogues.h"
#include "lookup/title_sources.h"
#include "satellites/error_flag.h"
#include "satellites/satellite_visibility.h"
#include "shell/cp1251.h"
#include "shell/dos_attributes.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/row_file.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Every file of a folder with what a rename, a write or an attribute change would alter.
std::map<std::string, std::string> Listing(const std::string& folder) {
  // Keyed by name, so two listings compare equal whatever order the directory iterator gives. The
  // change time is included because rename and attribute changes touch it even when size and
  // content stay the same: a file renamed away and back still shows as different.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    // lstat describes a symbolic link itself instead of the file it points to.
    lstat(entry.path().c_str(), &st);
    files[entry.path().filename()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + " " +
                                     std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
  }
  return files;
}

// Names alone, in sorted order, for checks where files may have been renamed and put back, which
// would alter their change times.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [name, what] : Listing(folder)) names.push_back(name);
  return names;
}

class Rename : public ::testing::Test {
 protected:
  // Engine construction uses home_ and hooks_, so both must be declared before engine_. The masks
  // decide what counts as a book: "*.djv*" takes in .djvu, while "a.pdf.txt" matches none and
  // stays a satellite.
  Rename() : engine_(home_.path(), hooks_) {
    engine_.settings().setText("EditDir", books());
    engine_.settings().setText("EditExt", "*.pdf;*.djv*;*.epub;*.fb2.zip;");
    std::filesystem::create_directories(books());
  }

  std::string books() const { return library_.path() + "books"; }
  std::string path(const std::string& name) const { return books() + "/" + name; }
  // A book, its title line (Windows-1251 as the batch writes it) and its ISBNs.
  void book(const std::string& name, const std::string& title, const std::string& isbns = "") {
    // An empty title or ISBN argument writes no satellite at all, which is how a test makes an
    // untitled book or one without an ISBN.
    WriteBytes(path(name), "%PDF");
    if (!title.empty()) WriteBytes(path(name) + ".NameBook", Utf8ToCp1251(title + "\r\n"));
    if (!isbns.empty()) WriteBytes(path(name) + ".ISBN", isbns);
  }
  // Until this is called the lookup exists but its base is empty. The second record's title
  // carries characters that may not stand in a file name, to show them replaced in the result.
  void loadBase() {
    sources_.localBase().LoadBaseFromBytes(
        Utf8ToCp1251("5020331649;Война и мир;Толстой Л.Н.;1978;1200;5-02-033164-9\r\n"
                     "9785170000001;Т?тул: с <знаками>;Автор;2010;300;978-5-17-000000-1\r\n"),
        hooks_);
  }
  const TitleLookup* titles() const { return &sources_.lookup(engine_.settings()); }
  // The list is rebuilt before each run, so a second run in one test works from the names now on
  // disk and not from those the first run started with.
  RenameSummary run(const std::string& tpl, bool dryRun = false) {
    RebuildFileList(engine_);
    return RenameBooks(engine_, titles(), tpl, dryRun);
  }
  // A missing row yields a text no real note equals, so the comparison fails with a readable
  // message.
  std::string rowNote(const RenameSummary& s, const std::string& name) const {
    for (const RenameRow& r : s.rows) {
      if (r.oldPath == path(name)) return r.note;
    }
    return "(no row)";
  }

  test::TempDir home_, library_;
  test::RecordingHooks hooks_;
  Engine engine_;
  TitleSources sources_;
};

TEST_F(Rename, FieldsComeFromTheSourceTheSatellitesAndTheBooksOwnDescription) {
  book("a.pdf", "Толстой Л.Н. Война и мир 1978г.", "5-02-033164-9\r\n");
  book("b.pdf", "Some title", "9781111111113\r\n");                      // an ISBN the base lacks
  book("c.pdf", "Another title");                                        // no ".ISBN"
  book("d.pdf", "");                                                     // no title: not renamed
  book("e.pdf", "Two ISBNs", "978-0-00-000000-0\r\n9785170000001\r\n");  // the second one is known
  book("f.fb2.zip", "Reflowable");
  WriteBytes(path("f.fb2.zip.info"), Utf8ToCp1251("Title: Reflowable\r\nPublisher: Изд-во \"Наука\"\r\nPages: 3\r\n"));
  const std::string tpl = "%author% - %title% (%year%) [%isbn%]";

  // No source loaded: only the satellites' fields are known.
  RebuildFileList(engine_);
  RenameSummary none = RenameBooks(engine_, nullptr, tpl, true);
  ASSERT_EQ(none.rows.size(), 5u) << "the book without a title has no row";
  for (const RenameRow& r : none.rows) {
    EXPECT_EQ(r.state, RenameState::Left) << r.oldPath;
    // The FB2 book's own description gives its title, not its author or year.
    EXPECT_TRUE(r.note.starts_with(r.oldPath.ends_with(".fb2.zip") ? "нет поля %author% %year%"
                                                                   : "нет поля %author% %title% %year%"))
        << r.note;
    EXPECT_TRUE(r.note.ends_with(" (источник названий не загружен)")) << r.note;
  }
  const RenameSummary own = run("%namebook% [%isbn%]", true);
  EXPECT_EQ(own.rows[0].newPath, path("Толстой Л.Н. Война и мир 1978г. [5-02-033164-9].pdf")) << "no source needed";
  EXPECT_EQ(rowNote(own, "c.pdf"), "нет поля %isbn%");
  const RenameSummary publisher = run("%publisher% - %namebook%", true);
  EXPECT_EQ(publisher.rows.back().newPath, path("Изд-во _Наука_ - Reflowable.fb2.zip"))
      << "the extension stays whole; the quotes are made safe";

  loadBase();
  const RenameSummary found = run(tpl, true);
  std::map<std::string, std::string> newNames;
  for (const RenameRow& r : found.rows) newNames[r.oldPath.substr(books().size() + 1)] = r.newPath;
  EXPECT_EQ(newNames["a.pdf"], path("Толстой Л.Н. - Война и мир (1978) [5-02-033164-9].pdf"));
  EXPECT_EQ(newNames["e.pdf"], path("Автор - Т_тул_ с _знаками_ (2010) [978-0-00-000000-0].pdf"));
  EXPECT_EQ(rowNote(found, "b.pdf"), "нет поля %author% %title% %year%");
  EXPECT_EQ(rowNote(found, "c.pdf"), "нет поля %author% %title% %year% %isbn%");
  EXPECT_TRUE(FileExists(path("a.pdf"))) << "a dry run renames nothing";

  EXPECT_THROW(run("%autor% - %title%", true), UsageError);
  EXPECT_THROW(run("no fields", true), UsageError);
  EXPECT_NO_THROW(run("100% %title%", true)) << "a lone % is text";
}

// Every source a title comes from names the book, with the author, title and year its reference
// has: the record its words matched, a paper's answer, its own description (an address is no
// author), a base's record by the other form of its ISBN, a base's publisher read apart.
TEST_F(Rename, EveryTitleSourceNamesTheBookAsItsReferenceHasIt) {
  sources_.localBase().LoadBaseFromBytes(
      Utf8ToCp1251("9780131103627;The C Programming Language. — Prentice Hall;Kernighan B. W., Ritchie D. M.;"
                   "1988;272;978-0-13-110362-7\r\n"),
      hooks_);
  book("kr.pdf", "Kernighan B. W. The C Programming Language 1988г.", "0-13-110362-8\r\n");
  book("matched.djvu", "Ландау Л. Д. Механика");
  ASSERT_TRUE(OutcomeFile(home_.file("Outcomes.tsv")).Append({path("matched.djvu"), BookState::Matched, "заглавие"}));
  ASSERT_TRUE(AppendRow(home_.file(std::string(kTitleRecordsFileName)),
                        "2027-01-02 10:00:00\t" + path("matched.djvu") + "\tМеханика\tЛандау Л. Д.\t1973\t208\t"));
  book("paper.pdf", "a paper");
  WriteBytes(path("paper.pdf.DOI"), "10.1103/PhysRev.47.777\r\n");
  PaperRecord epr;
  epr.id = epr.doi = "10.1103/PhysRev.47.777";
  epr.source = "crossref";
  epr.authors = {{"Einstein", "A."}};
  epr.title = "Can Quantum-Mechanical Description of Physical Reality Be Considered Complete?";
  epr.year = "1935";
  ASSERT_TRUE(PapersFile(home_.file("Papers.tsv")).Append(epr));
  book("live.epub", "Live Manual");
  WriteBytes(path("live.epub.info"),
             "Title: Live Manual\r\nAuthor: Live Systems Projekt <debian-live@lists.debian.org>\r\nYear: 2015\r\n");

  const RenameSummary found = run("%author% - %title% (%year%)", true);
  std::map<std::string, std::string> newNames;
  for (const RenameRow& r : found.rows) newNames[r.oldPath.substr(books().size() + 1)] = r.newPath + r.note;
  EXPECT_EQ(newNames["kr.pdf"], path("Kernighan B. W., Ritchie D. M. - The C Programming Language (1988).pdf"));
  EXPECT_EQ(newNames["matched.djvu"], path("Ландау Л. Д. - Механика (1973).djvu"));
  EXPECT_EQ(newNames["paper.pdf"],
            path("A. Einstein - Can Quantum-Mechanical Description of Physical Reality Be Considered Complete_ "
                 "(1935).pdf"));
  EXPECT_EQ(newNames["live.epub"], path("Live Systems Projekt - Live Manual (2015).epub"));
  EXPECT_EQ(run("%publisher% - %title%", true).rows.front().newPath,
            path("Prentice Hall - The C Programming Language.pdf"));

  // The exports read the same records.
  std::size_t untitled = 0;
  std::map<std::string, Reference> refs;
  for (Reference& r : ListReferences(engine_, titles(), untitled)) refs[r.book.substr(books().size() + 1)] = r;
  EXPECT_EQ(refs["kr.pdf"].title, "The C Programming Language");
  EXPECT_EQ(refs["kr.pdf"].publisher, "Prentice Hall");
  ASSERT_EQ(refs["live.epub"].authors.size(), 1u);
  EXPECT_TRUE(refs["live.epub"].authors[0].literal);
  EXPECT_EQ(refs["live.epub"].authors[0].family, "Live Systems Projekt");
}

// What the program folder keeps of a book (its outcome, the record its words matched, its
// candidates) follows it to its new name and back with the undo, so it keeps its state, its reason
// and its reference.
TEST_F(Rename, ABooksRowsFollowItsRenameAndItsUndo) {
  book("scan.djvu", "Ландау Л. Д. Механика");
  ASSERT_TRUE(OutcomeFile(home_.file("Outcomes.tsv")).Append({path("scan.djvu"), BookState::Matched, "заглавие"}));
  ASSERT_TRUE(AppendRow(home_.file(std::string(kTitleRecordsFileName)),
                        "2027-01-02 10:00:00\t" + path("scan.djvu") + "\tМеханика\tЛандау Л. Д.\t1973\t208\t"));
  TitleChoice choice;
  choice.score = 0.9;
  choice.titleText = "Ландау Л. Д. Механика";
  ASSERT_TRUE(CandidatesFile(home_.file("Candidates.tsv")).Append({path("scan.djvu"), {choice}}));
  const std::string renamed = path("Ландау Л. Д. - Механика (1973).djvu");
  const auto rowsOf = [&](const std::string& book) {
    const auto outcomes = LatestOutcomes(engine_);
    const auto records = MatchedRecords(engine_);
    const auto candidates = CandidatesFile(home_.file("Candidates.tsv")).Latest();
    const auto o = outcomes.find(book);
    const auto r = records.find(book);
    return (o == outcomes.end() ? std::string("-") : std::string(StateName(o->second.state)) + " " + o->second.reason) +
           " | " + (r == records.end() ? std::string("-") : r->second.title) + " | " +
           std::to_string(candidates.count(book));
  };

  const RenameSummary done = run("%author% - %title% (%year%)");
  ASSERT_EQ(done.renamed, 1u);
  EXPECT_EQ(rowsOf(renamed), "matched заглавие | Механика | 1");
  EXPECT_EQ(rowsOf(path("scan.djvu")).substr(rowsOf(path("scan.djvu")).size() - 1), "0") << "no choices left behind";
  std::size_t untitled = 0;
  const std::vector<Reference> refs = ListReferences(engine_, titles(), untitled);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].title, "Механика") << "the renamed book's reference is its record's";

  UndoRenames(engine_, done.journal);
  EXPECT_TRUE(FileExists(path("scan.djvu")));
  EXPECT_EQ(rowsOf(path("scan.djvu")), "matched заглавие | Механика | 1");
}

// A book whose text cites another book the base knows takes its name from its own ISBN, never
// from the cited one, though that stands first in its ".ISBN".
TEST_F(Rename, ABookIsNeverNamedAfterABookItCites) {
  book("chapter.pdf", "Автор Т?тул", "5-02-033164-9\r\n9785170000001\r\n");
  WriteBytes(path("chapter.pdf.txt"), "Copyright 2010. All rights reserved.\nISBN 978-5-17-000000-1\n\f"
                                      "References\n[1] L. Tolstoy. War and peace. 1978. ISBN 5-02-033164-9\n");
  book("cites.pdf", "Some title", "5-02-033164-9\r\n");
  WriteBytes(path("cites.pdf.txt"), "References\n[1] L. Tolstoy. War and peace. 1978. ISBN 5-02-033164-9\n");
  loadBase();
  const RenameSummary found = run("%author% - %title% (%year%)", true);
  std::map<std::string, std::string> newNames;
  for (const RenameRow& r : found.rows) newNames[r.oldPath.substr(books().size() + 1)] = r.newPath;
  EXPECT_EQ(newNames["chapter.pdf"], path("Автор - Т_тул_ с _знаками_ (2010).pdf"));
  EXPECT_EQ(rowNote(found, "cites.pdf"), "нет поля %author% %title% %year%") << "only a cited book's record";
}

TEST_F(Rename, BooksMoveWithTheirSatellitesAndNamesNeverCollide) {
  // An untitled book already has the name the template gives, and a satellite with no book holds
  // the next one: both are taken; two titled books with one title get the numbers after them.
  book("War and peace.pdf", "");
  WriteBytes(path("War and peace (2).pdf.txt"), "orphan");
  book("x.pdf", "War and peace", "5-02-033164-9\r\n");
  book("y.djvu", "War and peace");
  book("z.pdf", "War and peace");
  for (std::string_view ext : kHideableSatellites) WriteBytes(path("x.pdf") + std::string(ext), "sat");
  // Written after the loop so that the title line stands whatever the loop put into this file.
  // Hiding comes last, once every satellite exists.
  WriteBytes(path("x.pdf.NameBook"), "War and peace\r\n");
  WriteBytes(path("x.pdf.Error"), "");
  HideSatellites(path("x.pdf"));
  std::string longTitle;
  for (int i = 0; i < 100; ++i) longTitle += "жук ";  // 300 bytes after trimming
  book("long.pdf", longTitle);

  const RenameSummary done = run("%namebook%");
  EXPECT_EQ(done.renamed, 4u);
  EXPECT_EQ(done.failed, 0u);
  // x.pdf comes first and finds the plain name and (2) taken, so it gets (3); z.pdf then finds (3)
  // taken too and gets (4). y.djvu needs no number.
  EXPECT_EQ(rowNote(done, "z.pdf"), "имя занято, добавлен номер (4)");
  for (const char* gone : {"x.pdf", "y.djvu", "z.pdf", "long.pdf"}) EXPECT_FALSE(FileExists(path(gone))) << gone;
  EXPECT_TRUE(FileExists(path("War and peace (3).pdf")));
  EXPECT_TRUE(FileExists(path("War and peace.djvu"))) << "another extension is another name";
  EXPECT_TRUE(FileExists(path("War and peace (4).pdf")));
  for (std::string_view ext : kHideableSatellites) {
    const std::string moved = path("War and peace (3).pdf") + std::string(ext);
    // Compared for equality, so the move must neither lose the hidden attribute nor add another.
    EXPECT_EQ(ReadDosAttributes(moved), kDosHidden) << "still hidden: " << moved;
  }
  EXPECT_TRUE(FileExists(path("War and peace (3).pdf.Error")));
  EXPECT_EQ(ReadBytes(path("War and peace (2).pdf.txt")), "orphan");
  std::string longName;
  for (const std::string& name : Names(books())) {
    if (name.starts_with("жук") && name.ends_with(".pdf")) longName = name;
  }
  ASSERT_FALSE(longName.empty());
  // The two bounds hold the cut from both sides: the name plus ".NameBook" must fit the limit, yet
  // the name alone must exceed 230 bytes.
  EXPECT_LE(longName.size() + kNameBookExt.size(), kMaxFileNameBytes) << "room for the longest satellite";
  EXPECT_GT(longName.size(), 230u) << "cut near the limit, not far before it";
  EXPECT_TRUE(FileExists(path(longName) + ".NameBook"));

  // The work list follows, and a second run changes nothing at all.
  EXPECT_EQ(engine_.workList().size(), 5u);
  const auto before = Listing(books());
  const auto homeBefore = Names(home_.path());
  const RenameSummary again = run("%namebook%");
  EXPECT_EQ(again.renamed, 0u);
  // A number given earlier counts as part of the right name: "War and peace (3).pdf" is kept
  // although its title carries no number, otherwise each run would shuffle the numbers.
  for (const RenameRow& r : again.rows) EXPECT_EQ(r.state, RenameState::AlreadyNamed) << r.oldPath;
  EXPECT_EQ(Listing(books()), before);
  EXPECT_EQ(Names(home_.path()), homeBefore) << "no journal for a run that renames nothing";
}

TEST_F(Rename, ADryRunWritesNothingAtAll) {
  book("a.pdf", "Title A", "5-02-033164-9\r\n");
  book("b.pdf", "Title B");
  HideSatellites(path("a.pdf"));
  loadBase();
  // Change times are part of the listing, so even unhiding a satellite and hiding it again during
  // the dry run would show up.
  const auto before = Listing(books());
  const auto homeBefore = Listing(home_.path());
  const RenameSummary dry = run("%author% %title% %namebook%", true);
  EXPECT_EQ(dry.rows.size(), 2u);
  EXPECT_EQ(dry.journal, "");
  EXPECT_EQ(Listing(books()), before);
  EXPECT_EQ(Listing(home_.path()), homeBefore);
  EXPECT_EQ(ReadDosAttributes(path("a.pdf.NameBook")), kDosHidden) << "the satellites stay hidden";
}

TEST_F(Rename, UndoPutsEveryFileBackAndRefusesWhereAFileMovedSince) {
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    book(name, std::string("Title ") + name[0], "5-02-033164-9\r\n");
    // Each text file holds its book's old name, so a later check can tell whose file it is. With
    // the book, its title and its ISBN this makes four files per book.
    WriteBytes(path(name) + ".txt", name);
  }
  const auto original = Names(books());
  RebuildFileList(engine_);
  RememberLastBook(engine_, engine_.bookPath(engine_.workList()[1]));  // the error flag's book: b
  RenameSummary done = run("%namebook%");
  ASSERT_EQ(done.renamed, 3u);
  ASSERT_FALSE(done.journal.empty());
  EXPECT_EQ(engine_.bookPath(engine_.workList()[0]), path("Title a.pdf"));
  EXPECT_EQ(LastBookPath(engine_), path("Title b.pdf")) << "the error flag follows its book";

  UndoCount undo = UndoRenames(engine_, done.journal);
  EXPECT_EQ(undo.restored, 12u) << "three books of four files";
  EXPECT_EQ(undo.refused, 0u);
  EXPECT_EQ(Names(books()), original);
  EXPECT_EQ(engine_.bookPath(engine_.workList()[0]), path("a.pdf")) << "the list follows the undo";
  EXPECT_EQ(LastBookPath(engine_), path("b.pdf"));
  // The journal survives an undo and can be given again; files already under their old names are
  // counted apart from restored and refused ones.
  undo = UndoRenames(engine_, done.journal);
  EXPECT_EQ(undo.alreadyBack, 12u) << "a second undo finds everything back";

  // Renamed again; then one book is moved away and another's old name is taken: neither book
  // comes back in part (a book beside its satellites under other names), the third comes back.
  done = run("%namebook%");
  ASSERT_EQ(done.renamed, 3u);
  ASSERT_EQ(rename(path("Title a.pdf").c_str(), path("moved.pdf").c_str()), 0);
  // One occupied name is enough to hold back all four files of b. A plain POSIX rename would
  // silently replace this file, so the undo has to look before it moves.
  WriteBytes(path("b.pdf.txt"), "someone else's");
  hooks_.logs.clear();
  undo = UndoRenames(engine_, done.journal);
  // Four files of a and four of b are refused; the four of c return.
  EXPECT_EQ(undo.refused, 8u);
  EXPECT_EQ(undo.restored, 4u);
  EXPECT_TRUE(FileExists(path("moved.pdf")));
  EXPECT_TRUE(FileExists(path("Title a.pdf.txt"))) << "a's satellites stay beside their book's name";
  EXPECT_EQ(ReadBytes(path("b.pdf.txt")), "someone else's") << "never replaced";
  EXPECT_EQ(ReadBytes(path("Title b.pdf.txt")), "b.pdf");
  EXPECT_TRUE(FileExists(path("Title b.pdf"))) << "b stays whole under its new name";
  EXPECT_TRUE(FileExists(path("c.pdf")));
  const auto lines = hooks_.logLines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Не возвращён"); }), 8);
}

// A journal is a file anyone may write: only a rename this program could have made is undone.
TEST_F(Rename, AForgedJournalMovesNothingFromOrToAnotherFolder) {
  const std::string elsewhere = library_.path() + "elsewhere/";
  WriteBytes(elsewhere + "secret.pdf", "outside");
  WriteBytes(path("inside.pdf"), "%PDF inside");
  WriteBytes(path("book.pdf"), "%PDF book");
  WriteBytes(path("book.pdf.txt"), "its text");
  const std::string journal = home_.file("rename-forged.txt");
  struct Line {
    std::string from, to;
  };
  // Each pair gives the name to go back to, then the present name, the order in which the journal
  // line is written below.
  const std::vector<Line> forged = {
      {path("stolen.pdf"), elsewhere + "secret.pdf"},      // brings a file in from outside
      {elsewhere + ".bashrc", path("inside.pdf")},         // sends a book out
      {path("../elsewhere/x.pdf"), path("inside.pdf")},    // the same through ".."
      {path("inside.txt"), path("inside.pdf")},            // a book made into something else
      {path("old.pdf"), path("book.pdf")},                 // a real rename of ours: undone
      {path("old.pdf.txt"), path("book.pdf.txt")},
  };
  // The journal text opens with a UTF-8 byte order mark, followed by one tab-separated pair per
  // line.
  std::string text = "\xEF\xBB\xBF";
  for (const Line& l : forged) text += l.from + "\t" + l.to + "\n";
  WriteBytes(journal, text);
  const UndoCount undo = UndoRenames(engine_, journal);
  // Lines are judged one by one: the four refused ones do not stop the two valid ones after them.
  EXPECT_EQ(undo.refused, 4u);
  EXPECT_EQ(undo.restored, 2u);
  EXPECT_EQ(ReadBytes(elsewhere + "secret.pdf"), "outside");
  EXPECT_FALSE(std::filesystem::exists(path("stolen.pdf")));
  EXPECT_EQ(ReadBytes(path("inside.pdf")), "%PDF inside");
  EXPECT_FALSE(std::filesystem::exists(elsewhere + ".bashrc"));
  EXPECT_EQ(ReadBytes(path("old.pdf.txt")), "its text");
}

// A journal names the folders its run touched; a line outside them, or of a file that is no book of
// the listed formats, is refused whoever wrote it, and a journal naming nothing (an earlier
// version's) may only rename books within their folders.
TEST_F(Rename, AJournalMovesOnlyBooksWithinTheFoldersItNames) {
  const std::string aside = library_.path() + "aside", etc = library_.path() + "etc";
  WriteBytes(etc + "/evil.sh", "#!/bin/sh");
  WriteBytes(etc + "/evil.pdf", "%PDF");
  WriteBytes(aside + "/x.sh", "#!/bin/sh");
  WriteBytes(aside + "/sub/moved.pdf", "%PDF moved");
  WriteBytes(aside + "/sub/moved.pdf.txt", "its text");
  WriteBytes(aside + "/b/a.pdf", "%PDF a");
  std::filesystem::create_directories(path("sub"));
  struct Line {
    std::string from, to;
  };
  const auto journal = [&](const std::string& first, const std::vector<Line>& lines) {
    std::string text = "\xEF\xBB\xBF" + first;
    for (const Line& l : lines) text += l.from + "\t" + l.to + "\n";
    WriteBytes(home_.file("journal.txt"), text);
    return home_.file("journal.txt");
  };
  const std::vector<Line> forged = {
      {library_.path() + "var/evil.sh", etc + "/evil.sh"},  // no book, and outside both folders
      {library_.path() + "var/evil.pdf", etc + "/evil.pdf"},  // a book outside both folders
      {path("x.sh"), aside + "/x.sh"},                        // no book
      {path("a.pdf"), aside + "/b/a.pdf"},                    // not the same place beneath the target
      {path("sub/moved.pdf"), aside + "/sub/moved.pdf"},      // what a move of duplicates writes
      {path("sub/moved.pdf.txt"), aside + "/sub/moved.pdf.txt"},
  };
  UndoCount undo = UndoRenames(engine_, journal("#move\t" + books() + "\t" + aside + "\n", forged));
  EXPECT_EQ(undo.refused, 4u);
  EXPECT_EQ(undo.restored, 2u);
  EXPECT_EQ(ReadBytes(path("sub/moved.pdf.txt")), "its text");
  for (const std::string& stays : {etc + "/evil.sh", etc + "/evil.pdf", aside + "/x.sh", aside + "/b/a.pdf"})
    EXPECT_TRUE(FileExists(stays)) << stays;
  EXPECT_FALSE(std::filesystem::exists(library_.path() + "var"));
  // The same lines in a journal that names nothing: only renames within one folder are undone.
  undo = UndoRenames(engine_, journal("", {forged[1], {path("old.pdf"), path("new.pdf")}}));
  EXPECT_EQ(undo.refused, 2u) << "the move, and the rename of a book that is not there";
  EXPECT_TRUE(FileExists(etc + "/evil.pdf"));
}

// A journal cut inside its last line (the rename of the book's satellite): the book does not come
// back without it.
TEST_F(Rename, AJournalCutInItsLastLineBringsNoBookBackInPart) {
  book("a.pdf", "Title a");
  WriteBytes(path("a.pdf.txt"), "text");
  const RenameSummary done = run("%namebook%");
  ASSERT_EQ(done.renamed, 1u);
  const std::string text = ReadBytes(done.journal);
  ASSERT_EQ(text.back(), '\n');
  WriteBytes(done.journal, text.substr(0, text.size() - 5));
  const UndoCount undo = UndoRenames(engine_, done.journal);
  EXPECT_EQ(undo.restored, 0u);
  EXPECT_EQ(undo.refused, 2u);
  for (const char* name : {"Title a.pdf", "Title a.pdf.txt", "Title a.pdf.NameBook"})
    EXPECT_TRUE(FileExists(path(name))) << name;
  const auto lines = hooks_.logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Не возвращён (книга не возвращается целиком): " + path("Title a.pdf") + " -> " + path("a.pdf")),
            lines.end());
}

// A satellite the file system will not rename (immutable): the book is reported and left whole
// under its old names, the run goes on, and the journal's undo counts that book as back.
TEST_F(Rename, ABookThatFailsHalfWayIsPutBackAndTheRunGoesOn) {
  book("a.pdf", "Title a");
  book("b.pdf", "Title b");
  WriteBytes(path("a.pdf.txt"), "a");
  const int fd = open(path("a.pdf.txt").c_str(), O_RDONLY);
  int flags = 0;
  // The flag is added to those read, not set alone, so the file's other flags survive. If reading
  // fails, the right side is never evaluated and nothing is set.
  const bool immutable =
      ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  // Must be declared before the skip below, which returns from the test. Its destructor runs ahead
  // of the fixture's, so the immutable flag is gone before the temporary folder is deleted; an
  // immutable file cannot be removed.
  struct Clear {
    int fd;
    int flags;
    ~Clear() {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
      close(fd);
    }
  } clear{fd, flags};
  if (!immutable) GTEST_SKIP() << "needs a file system and rights that make a file immutable";

  const RenameSummary done = run("%namebook%");
  EXPECT_EQ(done.renamed, 1u);
  EXPECT_EQ(done.failed, 1u);
  EXPECT_NE(rowNote(done, "a.pdf").find("a.pdf.txt"), std::string::npos) << rowNote(done, "a.pdf");
  for (const char* name : {"a.pdf", "a.pdf.txt", "a.pdf.NameBook", "Title b.pdf", "Title b.pdf.NameBook"})
    EXPECT_TRUE(FileExists(path(name))) << name;
  EXPECT_FALSE(FileExists(path("Title a.pdf")));
  EXPECT_EQ(engine_.bookPath(engine_.workList()[0]), path("a.pdf"));
  const UndoCount undo = UndoRenames(engine_, done.journal);
  EXPECT_EQ(undo.refused, 0u);
  // The two files of b are moved back. The three of a are in the journal as well, but the run had
  // already returned them.
  EXPECT_EQ(undo.restored, 2u);
  EXPECT_EQ(undo.alreadyBack, 3u);
}

}  // namespace
}  // namespace ambrel
