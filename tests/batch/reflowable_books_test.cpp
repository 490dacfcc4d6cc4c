// EPUB, FB2 and MOBI books through the batch: the same satellites, stages and rules as PDF and DjVu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/book_results.h"
#include "batch/references.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "extract/epub_book.h"
#include "extract/mobi_book.h"
#include "extract/reflowable.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;
using samples::ReflowableSpec;

// Builds small EPUB, FB2 and MOBI books in a temporary folder, runs the batch over that folder and
// compares the files the batch leaves beside the books with expected text. The fixture owns the
// engine, the settings and a two-row local base. A test writes its books first, then calls run(),
// then reads the satellites back or asks ListResults and ListReferences about the same engine. The
// plain tests further down skip the batch and call the text and package readers directly on
// strings. Since folder and settings persist within a test, a second run() sees what the first one
// left.
constexpr char kMasks[] = "*.epub;*.fb2;*.fb2.zip;*.mobi;*.azw3;";

// Chapters of `pages` pages of filler, the last holding `lastLine` at its end.
std::vector<std::string> Chapters(int pages, const std::string& lastLine) {
  // One chapter is 60 numbered lines: ten of 45 characters and fifty of 46, newline included,
  // 2,750 in all. The numbers keep the lines distinct.
  std::string filler;
  for (int k = 0; k < 60; ++k) filler += "Слово и ещё слова на странице книги номер " + std::to_string(k) + ".\n";
  std::vector<std::string> chapters(static_cast<std::size_t>(pages), filler);
  // The filler ends in a newline, so lastLine starts a line of its own. back() needs an element:
  // pages must be at least 1.
  chapters.back() += lastLine;
  return chapters;
}

// Two folders are kept apart: home_ is the engine's own and holds the base, dir_ holds the books
// the batch lists. home_ and hooks_ must stay declared before engine_, because engine_ is built
// from both and members are initialised in order of declaration.
class ReflowableBooks : public ::testing::Test {
 protected:
  // Each base row holds the bare ISBN, title, author, year, page count and the printed ISBN. The
  // tests lean on both rows: the second has blank_name for its author, and the title line composed
  // from it starts directly with the title.
  ReflowableBooks() : engine_(home_.path(), hooks_) {
    test::WriteBytes(home_.file("base.txt"),
                     Utf8ToCp1251("5020331649;Война и мир;Толстой Л.Н.;2001;1200;5-02-033164-9\r\n"
                                  "9785170000001;Сборник задач;blank_name;2010;300;978-5-17-000000-1\r\n"));
    Settings& s = engine_.settings();
    // The base's path has to be in the settings before LoadBaseFromSettings runs, as that call
    // gets only the engine and the sources.
    s.setText("EditNBazaISBN", home_.file("base.txt"));
    EXPECT_TRUE(LoadBaseFromSettings(engine_, sources_));
    s.setText("EditDir", books());
    s.setText("EditExt", kMasks);
    s.setNumber("RGroupSetFAtt", 1);
    fs::create_directories(books());
  }
  std::string books() const { return dir_.path() + "books"; }
  std::string book(const std::string& name) const { return books() + "/" + name; }
  // A missing file gives "(none)", which keeps it distinct from an empty one in a failed
  // comparison. The bytes are decoded as Windows-1251, so this helper does not suit a satellite
  // written as UTF-8; such tests read the raw bytes or use LoadTextRetry.
  std::string satellite(const std::string& name) const {
    return FileExists(book(name)) ? Cp1251ToUtf8(test::ReadBytes(book(name))) : std::string("(none)");
  }
  // Rebuilds the work list on each call, so books written or removed since the last run are taken
  // into account. The stages are made anew for each run, while engine_ and sources_ carry over.
  void run(int atOnce = 1) {
    engine_.settings().setNumber("SpinEditBooksAtOnce", atOnce);
    RebuildFileList(engine_);
    BookPipelines stages(engine_);
    RunBatch(engine_, sources_, stages);
  }

  test::TempDir home_, dir_;
  test::RecordingHooks hooks_;
  Engine engine_;
  TitleSources sources_;
};

// Four cases times seven files make 28 books in one folder, handled by a single run. The ISBN's
// place is what varies: in the metadata, at the very end of the text, in both or in neither.
TEST_F(ReflowableBooks, IsbnsComeFromTheMetadataAndFromTheLastPagesInEveryFormat) {
  struct Case {
    std::string name;
    std::vector<std::string> metadata;
    std::string lastLine;
    const char* isbn;  // the ".ISBN" satellite, "(none)" for none
    // Whether a ".NameBook" is expected. Both ISBNs are in the fixture's base, so a title follows
    // as soon as one of them is found.
    bool title;
  };
  const Case cases[] = {
      {"metadata", {"5-02-033164-9"}, "", "5-02-033164-9\r\n", true},
      {"text", {}, "ISBN 978-5-17-000000-1", "978-5-17-000000-1\r\n", true},
      {"both", {"5-02-033164-9"}, "ISBN 978-5-17-000000-1", "5-02-033164-9\r\n978-5-17-000000-1\r\n", true},
      {"none", {}, "", "(none)", false},
  };
  for (const Case& c : cases) {
    ReflowableSpec spec;
    spec.isbns = c.metadata;
    // Twelve chapters put lastLine far behind the opening pages, so the "text" case passes only if
    // the end of the book is read as well.
    spec.chapters = Chapters(12, c.lastLine);
    samples::MakeEpub(book(c.name + " 3.epub"), spec, 3);
    samples::MakeEpub(book(c.name + " 2.epub"), spec, 2);
    test::WriteBytes(book(c.name + " utf8.fb2"), samples::Fb2Document(spec, false));
    test::WriteBytes(book(c.name + " 1251.fb2"), samples::Fb2Document(spec, true));
    // The entry inside the archive has a name unlike the archive's, yet the satellites are
    // expected under the name of the outer file.
    samples::MakeFb2Zip(book(c.name + " zipped.fb2.zip"), "inner.fb2", samples::Fb2Document(spec, true));
    samples::MakeMobi(book(c.name + ".mobi"), spec);
    samples::MakeMobi(book(c.name + ".azw3"), spec);  // the same reader, by its other extension
  }
  run();
  for (const Case& c : cases) {
    for (const char* kind : {" 3.epub", " 2.epub", " utf8.fb2", " 1251.fb2", " zipped.fb2.zip", ".mobi", ".azw3"}) {
      const std::string name = c.name + kind;
      EXPECT_EQ(satellite(name + ".ISBN"), c.isbn) << name;
      EXPECT_EQ(FileExists(book(name + ".NameBook")), c.title) << name;
      // Holds for the "none" books too: a book without any ISBN still gets its ".info".
      EXPECT_NE(satellite(name + ".info").find("Pages: "), std::string::npos) << name;
      // Pages 1-5 and the last 3 of a long book: never the whole text.
      EXPECT_LT(fs::file_size(book(name + ".txt")), 9u * 1900) << name;
      EXPECT_FALSE(FileExists(book(name + ".Error"))) << name;
    }
  }
  // Two ISBNs give two title lines in the order of the ".ISBN" file, the one from the metadata
  // before the one from the text.
  EXPECT_EQ(satellite("both 3.epub.NameBook"),
            "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n"
            "Сборник задач 2010г. 300с. ISBN 978-5-17-000000-1\r\n");
  // No OCR for books without page images, and no line of its own for it.
  for (const std::string& line : hooks_.logLines()) EXPECT_EQ(line.find("CuneiForm"), std::string::npos) << line;
}

// Runs the batch twice over one small book in three formats, first with the book's own title
// switched off and then with it on. The ISBN used here is not in the base, so a title line can
// come only from the book's own description.
TEST_F(ReflowableBooks, TheSatellitesOfASmallBookAreExactAndItsOwnTitleIsOptIn) {
  ReflowableSpec spec;
  spec.title = "Записки";
  spec.author = "Петров Пётр";
  spec.publisher = "Наука";
  // Only the year survives into ".info": 2003-05-01 becomes "Year: 2003".
  spec.date = "2003-05-01";
  // Two short chapters share a page, hence "Pages: 1", and in ".txt" the second simply starts on
  // the next line.
  spec.chapters = {"Первая строка.\nISBN 978-0-00-000000-2", "Вторая глава."};
  test::WriteBytes(book("own.fb2"), samples::Fb2Document(spec, false));
  samples::MakeEpub(book("own.epub"), spec, 3);
  samples::MakeMobi(book("own.mobi"), spec);
  run();
  // The three descriptions differ on purpose. The FB2 alone has Author-Parts, family and given
  // name split by a tab, and the MOBI has no Identifier line.
  EXPECT_EQ(satellite("own.fb2.info"),
            "Title: Записки\r\nAuthor: Петров Пётр\r\nAuthor-Parts: Петров\tПётр\r\nLanguage: ru\r\nPublisher: "
            "Наука\r\nYear: 2003\r\nIdentifier: fb2-0001\r\nPages: 1\r\n");
  EXPECT_EQ(satellite("own.fb2.txt"), "Первая строка.\r\nISBN 978-0-00-000000-2\r\nВторая глава.\r\n");
  EXPECT_EQ(satellite("own.epub.info"),
            "Title: Записки\r\nAuthor: Петров Пётр\r\nLanguage: ru\r\nPublisher: Наука\r\nYear: 2003\r\n"
            "Identifier: uuid-0001\r\nPages: 1\r\n");
  // Comparing with the FB2's text proves something only because that text was pinned just above;
  // two missing files would both read "(none)" and match.
  EXPECT_EQ(satellite("own.epub.txt"), satellite("own.fb2.txt"));
  EXPECT_EQ(satellite("own.mobi.info"),
            "Title: Записки\r\nAuthor: Петров Пётр\r\nLanguage: ru\r\nPublisher: Наука\r\nYear: 2003\r\nPages: 1\r\n");
  EXPECT_EQ(satellite("own.mobi.txt"), satellite("own.fb2.txt"));
  EXPECT_EQ(satellite("own.fb2.ISBN"), "978-0-00-000000-2\r\n");
  EXPECT_EQ(satellite("own.fb2.NameBook"), "(none)") << "off by default";

  engine_.settings().setChecked("CBoxTitleFromBook", true);
  // Clears what the first run wrote, so the files checked next are the second run's work. There is
  // no ".NameBook" to remove, as the check above has just shown.
  for (const char* ext : {".info", ".txt", ".ISBN"}) {
    for (const char* name : {"own.fb2", "own.epub", "own.mobi"}) fs::remove(book(std::string(name) + ext));
  }
  run();
  // Composed as a line of the base is: the empty page count leaves its blank.
  EXPECT_EQ(satellite("own.fb2.NameBook"), "Петров Пётр Записки 2003г.  ISBN 978-0-00-000000-2\r\n");
  EXPECT_EQ(satellite("own.epub.NameBook"), satellite("own.fb2.NameBook"));
  EXPECT_EQ(satellite("own.mobi.NameBook"), satellite("own.fb2.NameBook"));

  // The FB2 shows its author family first, and keeps the parts apart: every export names the
  // family as such.
  std::size_t untitled = 0;
  // No title lookup is passed, so the references have to come from what the books say of
  // themselves.
  const std::vector<Reference> refs = ListReferences(engine_, nullptr, untitled);
  // These checks must be ASSERTs: the code after them dereferences the iterator and indexes the
  // authors, which is undefined if the book or its author is absent.
  ASSERT_EQ(refs.size(), 3u);
  const auto fb2 = std::find_if(refs.begin(), refs.end(), [](const Reference& r) { return r.book.ends_with(".fb2"); });
  ASSERT_NE(fb2, refs.end());
  ASSERT_EQ(fb2->authors.size(), 1u);
  EXPECT_EQ(fb2->authors[0].family, "Петров");
  EXPECT_EQ(fb2->authors[0].given, "Пётр");
  std::ostringstream bib;
  WriteReferences({*fb2}, ReferenceFormat::Bibtex, bib);
  EXPECT_NE(bib.str().find("author = {Петров, Пётр}"), std::string::npos) << bib.str();
}

// Letters Windows-1251 lacks (Polish, Czech, Japanese) are kept: a satellite written from a book's
// own words is Windows-1251 when they fit, else UTF-8 behind a byte-order mark, and reads back.
TEST_F(ReflowableBooks, LettersOutsideTheCodePageAreKeptInEverySatellite) {
  ReflowableSpec spec;
  spec.title = "Podręcznik Systemów";
  spec.author = "Dvořák Jiří";
  // The spec is given no date, so the year 2010 in the expected title line comes from the sample
  // maker's default.
  spec.chapters = {"日本語の本です。\nISBN 978-0-00-000000-2"};
  samples::MakeEpub(book("polish.epub"), spec, 3);
  test::WriteBytes(book("polish.fb2"), samples::Fb2Document(spec, false));
  engine_.settings().setChecked("CBoxTitleFromBook", true);
  run();
  const std::string bom = "\xEF\xBB\xBF";
  for (const char* name : {"polish.epub", "polish.fb2"}) {
    // Read as raw bytes, since satellite() would decode the UTF-8 as Windows-1251 and hide the
    // byte-order mark.
    const std::string info = test::ReadBytes(book(std::string(name) + ".info"));
    EXPECT_TRUE(info.starts_with(bom + "Title: Podręcznik Systemów\r\nAuthor: Dvořák Jiří\r\n")) << name << ": " << info;
    const std::string text = test::ReadBytes(book(std::string(name) + ".txt"));
    EXPECT_TRUE(text.starts_with(bom + "日本語の本です。\r\n")) << name << ": " << text;
    EXPECT_EQ(LoadTextRetry(book(std::string(name) + ".NameBook")),
              "Dvořák Jiří Podręcznik Systemów 2010г.  ISBN 978-0-00-000000-2\r\n")
        << name;
  }
  // Words that fit stay in the code page, as before.
  EXPECT_FALSE(test::ReadBytes(book("polish.epub.ISBN")).starts_with(bom));
}

// Puts all the damaged, protected and oversized books into one folder with a few readable ones and
// runs once, so it also shows that one book's failure does not stop the others.
TEST_F(ReflowableBooks, BadBooksFailWithTheirReasonAndNothingIsReadBeyondTheLimits) {
  ReflowableSpec spec;
  // This ISBN is in the base: a book whose text is actually read ends in the state "title", which
  // tells it from one that was refused.
  spec.chapters = {"text ISBN 978-5-17-000000-1"};
  samples::MakeEpub(book("drm.epub"), spec, 3,
                    {{"META-INF/encryption.xml",
                      "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
                      "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/></enc:EncryptedData></encryption>"}});
  // Differs from drm.epub in the algorithm named: the IDPF font embedding one instead of AES. The
  // presence of encryption.xml must not be enough to refuse a book.
  samples::MakeEpub(book("fonts.epub"), spec, 3,
                    {{"META-INF/encryption.xml",
                      "<encryption xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                      "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/></enc:EncryptedData>"
                      "</encryption>"}});
  test::WriteBytes(book("notzip.epub"), "application/epub+zip but no archive at all");
  // 20 MB of zeros in one member: a few kilobytes on disk.
  samples::MakeEpub(book("bomb.epub"), spec, 3, {{"OEBPS/zeros.bin", std::string(20u << 20, '\0')}});
  {
    // The bomb must be in the spine to be read: point the chapter at it.
    samples::MakeZip(book("bomb2.epub"),
                     {{"mimetype", "application/epub+zip"},
                      {"META-INF/container.xml",
                       "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>"},
                      {"content.opf",
                       "<package><metadata/><manifest><item id=\"z\" href=\"z.xhtml\"/></manifest><spine><itemref "
                       "idref=\"z\"/></spine></package>"},
                      {"z.xhtml", std::string(20u << 20, ' ')}},
                     true);
  }
  // Fully expanded, &b; is just ten times ten letters, 100 characters. The file is refused for
  // declaring entities at all, not for the size they reach.
  test::WriteBytes(book("entities.fb2"),
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                   "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<FictionBook><body><p>&b;</p></body></FictionBook>\n");
  {
    // Larger than anything read: the size alone refuses it (a sparse file, nothing written).
    test::WriteBytes(book("huge.fb2"), "<FictionBook>");
    // truncate() extends the file to 65 MB, one more than the 64 MB its reason names. It must
    // succeed, or the file would stay a few bytes long and fail for another cause.
    ASSERT_EQ(truncate(book("huge.fb2").c_str(), 65l << 20), 0);
  }
  {
    // Nested 60,000 levels deep (1.1 MB): walked recursively, such a document ran the whole run
    // out of stack. The FB2 and the package fail with their reason; a chapter is read as HTML is.
    const int depth = 60000;
    // Repeats the opening tag, then the content, then the closing tag as often, so the markup is
    // balanced: with depth 2 it would be <x><x>…</x></x>. Depth is then the one thing wrong with
    // it.
    auto nest = [&](const std::string& open, const std::string& close, const std::string& inside) {
      std::string out;
      for (int i = 0; i < depth; ++i) out += open;
      out += inside;
      for (int i = 0; i < depth; ++i) out += close;
      return out;
    };
    test::WriteBytes(book("deep.fb2"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook><body>" +
                                           nest("<section>", "</section>", "<p>x</p>") + "</body></FictionBook>");
    const std::string container = "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>";
    const std::string opf =
        "<package><metadata/><manifest><item id=\"c\" href=\"c.xhtml\"/></manifest><spine><itemref "
        "idref=\"c\"/></spine></package>";
    // Here the nesting sits in the package's metadata, so reading stops before there is a spine to
    // follow.
    samples::MakeZip(book("deepopf.epub"),
                     {{"mimetype", "application/epub+zip"},
                      {"META-INF/container.xml", container},
                      {"content.opf", "<package><metadata>" + nest("<x>", "</x>", "") + "</metadata></package>"}},
                     true);
    // The package is ordinary and the depth is in the chapter. The ISBN lies beneath all 60,000
    // levels, so finding it proves the text was reached.
    samples::MakeZip(book("deepchapter.epub"),
                     {{"mimetype", "application/epub+zip"},
                      {"META-INF/container.xml", container},
                      {"content.opf", opf},
                      {"c.xhtml", "<html><body>" + nest("<div>", "</div>", "<p>ISBN 978-5-17-000000-1</p>") +
                                      "</body></html>"}},
                     true);
  }
  // A root element named by a megabyte: the reason is cut to one short line.
  test::WriteBytes(book("bigroot.fb2"), "<" + std::string(1u << 20, 'R') + "/>");
  // Escape sequences and control characters in a book's own words reach no satellite.
  test::WriteBytes(book("controls.fb2"),
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook><description><title-info><book-title>"
                   "Evil\x1b]0;owned\x07 title</book-title><author><last-name>A\x01B</last-name></author>"
                   "</title-info></description><body><p>text \x1b[2J here</p></body></FictionBook>");
  samples::MakeEpub(book("whole.epub"), spec, 3);
  const std::string whole = test::ReadBytes(book("whole.epub"));
  // A zip keeps its central directory at the end, so the first half of the file no longer has one
  // and cannot be opened as an archive.
  test::WriteBytes(book("truncated.epub"), whole.substr(0, whole.size() / 2));
  // Only the cut copy should be listed; the complete book would add a result of its own.
  fs::remove(book("whole.epub"));
  test::WriteBytes(book("koi8.fb2"), "<?xml version=\"1.0\" encoding=\"koi8-r\"?><FictionBook/>");
  {
    samples::MakeMobi(book("whole.mobi"), spec);
    std::string mobi = test::ReadBytes(book("whole.mobi"));
    fs::remove(book("whole.mobi"));
    // A hundred bytes reach 22 past the 78-byte header, so the file ends before the content of any
    // record.
    test::WriteBytes(book("truncated.mobi"), mobi.substr(0, 100));
    // Record 0 starts after the 78-byte header, its record list and two bytes; its PalmDOC header
    // names the encryption at 12.
    const std::size_t records = (static_cast<unsigned char>(mobi[76]) << 8) | static_cast<unsigned char>(mobi[77]);
    // The field is two bytes, high byte first, so offset 13 is its low byte and the value becomes
    // 2. With 3 records, for instance, record 0 would start at 78 + 24 + 2 = 104 and the byte
    // changed would be 117.
    mobi[78 + 8 * records + 2 + 13] = 2;
    test::WriteBytes(book("drm.mobi"), mobi);
  }
  run();

  // Each text is a fragment looked for inside the reported reason, so the wording around it may
  // change without breaking the test.
  const std::map<std::string, std::string> reasons = {
      {"drm.epub", "защищён DRM"},
      {"notzip.epub", "не архив zip"},
      {"bomb2.epub", "больше 16 МБ в распакованном виде"},
      {"entities.fb2", "объявлениями сущностей"},
      {"huge.fb2", "больше 64 МБ"},
      {"truncated.epub", "не архив zip"},
      {"koi8.fb2", "кодировка FB2 koi8-r не поддерживается"},
      {"truncated.mobi", "не книга MOBI или повреждена"},
      {"drm.mobi", "защищена DRM"},
      {"deep.fb2", "FB2 вложен глубже 1000 уровней"},
      {"deepopf.epub", "пакет OPF content.opf не разобран"},
  };
  std::map<std::string, BookResult> results;
  for (BookResult& r : ListResults(engine_)) results[r.file] = r;
  // at() throws if a book has no result, so a book dropped from the listing fails the test instead
  // of passing unnoticed.
  for (const auto& [name, reason] : reasons) {
    EXPECT_EQ(StateName(results.at(name).state), "failed") << name;
    EXPECT_NE(results.at(name).reason.find(reason), std::string::npos) << name << ": " << results.at(name).reason;
  }
  // Font obfuscation is no protection, and a member outside the spine is never inflated.
  EXPECT_EQ(StateName(results.at("fonts.epub").state), "title");
  EXPECT_EQ(StateName(results.at("bomb.epub").state), "title");
  EXPECT_EQ(StateName(results.at("deepchapter.epub").state), "title") << "its ISBN is read all the same";
  EXPECT_EQ(StateName(results.at("bigroot.fb2").state), "failed");
  // The root's name is 1,048,576 bytes long; the limit allows for the cut name and the words
  // around it.
  EXPECT_LE(results.at("bigroot.fb2").reason.size(), 410u);
  for (const char* ext : {".info", ".txt"}) {
    const std::string satellite = test::ReadBytes(book(std::string("controls.fb2") + ext));
    EXPECT_EQ(satellite.find_first_of(std::string("\x1b\x01\x07", 3)), std::string::npos) << ext << ": " << satellite;
    // The ordinary words next to the control characters must still be there, otherwise an empty
    // satellite would pass the check above. Wrapping ".info" in std::string makes this compare the
    // text and not two pointers.
    EXPECT_NE(satellite.find(ext == std::string(".info") ? "Evil" : "here"), std::string::npos) << satellite;
  }
}

TEST(ReflowableText, PagesAreCutAtABlankAndXhtmlGivesItsBlocks) {
  // A page is at most kReflowPageCharacters characters (not bytes), cut at the last blank.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "слово ";
  const auto pages = ReflowPages(text);
  // "слово " is 6 characters but 11 bytes. Counted in bytes the text would be 11,000 long and
  // would not fit into four pages of this size.
  ASSERT_EQ(pages.size(), 4u);  // 6,000 characters
  for (std::string_view page : pages) {
    EXPECT_LE(Utf8Length(page), kReflowPageCharacters);
    EXPECT_TRUE(page.ends_with("слово")) << "cut at a blank, the blank left out";
  }
  // 4,000 characters in three pages put the limit below 2,000, and the four pages above put it
  // near 1,500 or higher. A change of the constant outside that range shows up here.
  EXPECT_EQ(ReflowPages(std::string(4000, 'x')).size(), 3u) << "no blank: cut hard at the limit";
  EXPECT_TRUE(ReflowPages("").empty());

  // The title, style and script contents are dropped, block ends and <br/> become line ends, and
  // inline tags such as <b> leave no break. &nbsp; and &mdash; are HTML names that XML does not
  // define, yet they must be resolved.
  EXPECT_EQ(XhtmlText("<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<html><head><title>t</title><style>p{}</style></head>"
                      "<body><h1>Глава 1</h1><p>ISBN&nbsp;978-5-17-000000-1 &mdash; <b>текст</b></p>"
                      "<div>a<br/>b</div><script>x()</script></body></html>"),
            "Глава 1\nISBN 978-5-17-000000-1 — текст\na\nb\n");
  EXPECT_EQ(XhtmlText("<p>not <b>well formed</p>"), "not well formed\n") << "the text between the tags";
  // HTML that is not XML (MOBI's markup): blocks, references, comments, scripts, a cut tag.
  EXPECT_EQ(MarkupText("<html><head><guide><reference title=\"x\"/></guide></head><body><P>ISBN&#160;978&#x2D;5 "
                       "&amp; &lt;b&gt;<!-- <p>not text</p> --><SCRIPT>x()</script></p><mbp:pagebreak/>caf&#233; "
                       "&bogus; &#0; <td>a</td><td>b</td><p>cut <b"),
            "ISBN 978-5 & <b>\ncafé &bogus; &#0; a b\ncut\n");
  EXPECT_TRUE(HasEntityDeclarations("<!DOCTYPE x [<!ENTITY a \"b\">]><x/>"));
  // A DOCTYPE that only points to a DTD declares no entity itself. Ordinary XHTML chapters carry
  // one, so it must not count.
  EXPECT_FALSE(HasEntityDeclarations("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"x.dtd\"><html/>"));
}

// An EPUB files its creators "Family, Given" (EPUB 2's opf:file-as, EPUB 3's refining meta): the
// parts are kept apart; they are kept for every creator or for none.
TEST(ReflowableText, AnEpubKeepsTheFamilyNameItFilesItsCreatorsBy) {
  struct Case {
    std::string metadata;
    std::vector<std::pair<std::string, std::string>> parts;
  };
  // A filing name without a comma becomes the family with an empty given name. In the last case
  // the second creator has no filing name, so the first one's parts are dropped too.
  const Case cases[] = {
      {R"(<dc:creator opf:file-as="Austen, Jane">Jane Austen</dc:creator>)", {{"Austen", "Jane"}}},
      {R"(<dc:creator id="c1">Антон Чехов</dc:creator><meta refines="#c1" property="file-as">Чехов, Антон</meta>)",
       {{"Чехов", "Антон"}}},
      {R"(<dc:creator opf:file-as="Плутарх">Плутарх</dc:creator>)", {{"Плутарх", ""}}},
      {R"(<dc:creator opf:file-as="Austen, Jane">Jane Austen</dc:creator><dc:creator>Anon</dc:creator>)", {}},
  };
  for (const Case& c : cases) {
    const std::string opf = R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" )"
                            R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">)"
                            "<metadata><dc:title>T</dc:title>" +
                            c.metadata + "</metadata></package>";
    // The package is parsed straight from a string; no archive is needed.
    const EpubPackage p = ReadEpubPackage(opf, "content.opf");
    std::vector<std::pair<std::string, std::string>> parts;
    for (const NameParts& n : p.metadata.authorParts) parts.emplace_back(n.family, n.given);
    EXPECT_EQ(parts, c.parts) << c.metadata;
  }
}

// Takes a run of one book at a time as the reference and repeats the work with two and four at
// once, expecting the folder to come out identical to the byte.
TEST_F(ReflowableBooks, AMixedFolderGivesTheSameSatellitesWithSeveralBooksAtOnce) {
  ReflowableSpec spec;
  spec.isbns = {"5-02-033164-9"};
  spec.chapters = Chapters(9, "ISBN 978-5-17-000000-1");
  samples::MakeEpub(book("a.epub"), spec, 3);
  samples::MakeEpub(book("b.epub"), spec, 2);
  test::WriteBytes(book("c.fb2"), samples::Fb2Document(spec, true));
  samples::MakeFb2Zip(book("d.fb2.zip"), "d.fb2", samples::Fb2Document(spec, false));
  samples::MakeTextPdf(book("e.pdf"), 3, [](int k) { return k == 3 ? std::string("ISBN 5-02-033164-9") : "page"; });
  samples::MakeTextDjvu(book("f.djvu"), 3, [](int) { return std::string("no number"); });
  test::WriteBytes(book("g.fb2"), "<FictionBook><broken");
  samples::MakeMobi(book("h.mobi"), spec);
  // kMasks ends in a semicolon, so further masks can be appended directly.
  engine_.settings().setText("EditExt", std::string(kMasks) + "*.pdf;*.djvu;");
  engine_.settings().setChecked("CBoxUseOCR", false);
  // The copy is taken before the first run, while the folder holds books only, and lies beside the
  // listed folder, so the batch does not pick it up.
  const fs::path pristine = dir_.path() + "pristine";
  fs::copy(books(), pristine, fs::copy_options::recursive);
  // Maps each file name to its bytes, books included, so comparing two of these maps catches a
  // missing, extra or altered file and also a changed book.
  auto satellites = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(books())) files[e.path().filename()] = test::ReadBytes(e.path());
    return files;
  };
  run(1);
  const auto serial = satellites();
  // Eight books; four satellites of each EPUB, FB2 and MOBI and of the PDF, two of the DjVu; of
  // the broken FB2 (nothing could be read of it) its ".info" alone, which names the failure.
  EXPECT_EQ(serial.size(), 8u + 5 * 4 + 4 + 2 + 1);
  EXPECT_TRUE(LoadTextRetry(book("g.fb2.info")).starts_with("Ошибка: "));
  for (int atOnce : {2, 4}) {
    // Starting again from the untouched copy means no satellite of an earlier run is left to make
    // the comparison succeed.
    fs::remove_all(books());
    fs::copy(pristine, books(), fs::copy_options::recursive);
    run(atOnce);
    EXPECT_EQ(satellites(), serial) << atOnce;
  }
}

}  // namespace
}  // namespace ambrel
