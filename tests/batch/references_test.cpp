// The titled books as BibTeX, CSL JSON and RIS, from each source a title comes from, and read back
// by a real reader (pandoc).
#include "batch/references.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "batch/book_results.h"
#include "batch/title_by_text.h"
#include "batch/work_list.h"
#include "lookup/paper_catalogues.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/row_file.h"
#include "shell/text_files.h"
#include "support/child_process.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// What pandoc writes, its run required to succeed.
std::string Pandoc(const std::vector<std::string>& arguments) {
  // The program name goes first, as argv requires, and the arguments follow in the order given.
  std::vector<std::string> argv = {"pandoc"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const test::ChildRun run = test::RunChild(argv);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first, and a run
  // ended by a signal fails too. The failure is recorded without stopping the test, and the output
  // is returned either way.
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "pandoc failed: " << run.status;
  return run.out;
}

TEST(References, AuthorsAreReadInEitherOrder) {
  struct Case {
    const char* authors;
    std::vector<std::pair<std::string, std::string>> people;
  };
  // A comma has two roles: in "Ландау Л. Д., Лифшиц Е. М." it parts two people, in "Knuth, Donald
  // E." the family name from the given one. Without initials or a comma to go by, the last word is
  // the family name, as in "Jane Austen". "et al." gives nobody, and neither does an address
  // standing alone.
  const Case cases[] = {
      {"Ландау Л. Д., Лифшиц Е. М.", {{"Ландау", "Л. Д."}, {"Лифшиц", "Е. М."}}},
      {"Толстой Л.Н.", {{"Толстой", "Л.Н."}}},
      {"Knuth, Donald E.", {{"Knuth", "Donald E."}}},
      {"Kernighan B., Ritchie D.", {{"Kernighan", "B."}, {"Ritchie", "D."}}},
      {"Jane Austen", {{"Austen", "Jane"}}},
      {"Donald E. Knuth, Jean-Pierre Serre", {{"Knuth", "Donald E."}, {"Serre", "Jean-Pierre"}}},
      {"Иванов И. И., et al.", {{"Иванов", "И. И."}}},
      {"", {}},
      // Bodies stay whole (marked "*" here); an address is no name.
      {"Ubuntu Developers", {{"*Ubuntu Developers", ""}}},
      {"Live Systems Projekt <debian-live@lists.debian.org>", {{"*Live Systems Projekt", ""}}},
      {"Projekt Systemów Live<debian-live@lists.debian.org>", {{"*Projekt Systemów Live", ""}}},
      {"debian-doc@lists.debian.org, Jane Austen", {{"Austen", "Jane"}}},
      {"Jane Austen (https://example.org/austen)", {{"Austen", "Jane"}}},
      {"The Debian Project, Коллектив авторов", {{"*The Debian Project", ""}, {"*Коллектив авторов", ""}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    // The star goes before the family name of a literal entry, so one comparison of pairs also
    // checks that flag.
    for (const PersonName& p : ParseAuthors(c.authors)) got.emplace_back((p.literal ? "*" : "") + p.family, p.given);
    EXPECT_EQ(got, c.people) << c.authors;
  }
  // Here the result is still one line of text: the address goes with the space before it, and the
  // comma between the names stays.
  EXPECT_EQ(AuthorsWithoutAddresses("Live Systems Projekt <debian-live@lists.debian.org>, Jane Austen"),
            "Live Systems Projekt, Jane Austen");
}

// A body is one name and an arXiv preprint is known by its number, as citeproc prints them.
TEST(References, BodiesAndPreprintsReadBackAsThemselves) {
  // The third value of the author marks the name as literal, a body that has no family and given
  // parts.
  Reference guide{.book = "/b/guide.epub",
                  .authors = {{"Ubuntu Developers", "", true}},
                  .title = "Ubuntu Server Guide",
                  .year = "2020",
                  .fromRecord = true};
  // It has an arXiv number but no journal and no DOI, which makes it a preprint and not a journal
  // paper.
  Reference preprint{.book = "/b/attention.pdf",
                     .article = true,
                     .authors = {{"Vaswani", "Ashish"}},
                     .title = "Attention Is All You Need",
                     .year = "2017",
                     .arxiv = "1706.03762",
                     .fromRecord = true};
  std::ostringstream bib, json;
  WriteReferences({guide, preprint}, ReferenceFormat::Bibtex, bib);
  WriteReferences({guide, preprint}, ReferenceFormat::CslJson, json);
  // The inner braces make the name one unit; with a single pair BibTeX would read "Ubuntu" as a
  // given name and "Developers" as a family name.
  EXPECT_NE(bib.str().find("  author = {{Ubuntu Developers}},\n"), std::string::npos) << bib.str();
  EXPECT_NE(json.str().find("{\"literal\": \"Ubuntu Developers\"}"), std::string::npos) << json.str();
  // In CSL "article" is the type for preprints, while a paper in a journal is "article-journal".
  EXPECT_NE(json.str().find("\"type\": \"article\""), std::string::npos) << json.str();
  EXPECT_NE(json.str().find("\"number\": \"arXiv:1706.03762\""), std::string::npos) << json.str();
  test::TempDir dir;
  test::WriteBytes(dir.file("refs.json"), json.str());
  // nocite with "@*" puts every entry of the bibliography into the output, though the document
  // cites none.
  test::WriteBytes(dir.file("doc.md"), "---\nnocite: \"@*\"\n---\n");
  const std::string cited =
      Pandoc({"--citeproc", "--bibliography", dir.file("refs.json"), "-t", "plain", "--wrap=none", dir.file("doc.md")});
  EXPECT_NE(cited.find("Ubuntu Developers"), std::string::npos) << cited;
  // The reference holds the bare number, so the publisher name and the link come from how the
  // number was written and read.
  EXPECT_NE(cited.find("arXiv. https://arxiv.org/abs/1706.03762"), std::string::npos) << cited;
}

// Books of each kind: Cyrillic, a title full of BibTeX's special characters, authors in both
// forms, a year missing, a paper; the keys unique ASCII.
std::vector<Reference> Sample() {
  Reference landau{.book = "/b/Ландау.djvu",
                   .authors = {{"Ландау", "Л. Д."}, {"Лифшиц", "Е. М."}},
                   .title = "Теоретическая физика. Т. 1. Механика",
                   .year = "1973",
                   .publisher = "Наука",
                   .pages = "208",
                   .fromRecord = true};
  // It has no year, so its key must do without one, and its title and path hold characters that
  // BibTeX treats as special.
  Reference special{.book = "/b/odd {name} 100%.pdf",
                    .authors = {{"Knuth", "Donald E."}},
                    .title = "TeX & METAFONT: 100% {new} $x_1$ #1 ~ \\ ^",
                    .isbn = "0-201-89683-4",
                    .fromRecord = true};
  // The one article of the set: it has a journal, volume, issue and DOI, and a page range where
  // the book above has a page count.
  Reference epr{.book = "/b/epr.pdf",
                .article = true,
                .authors = {{"Einstein", "A."}, {"Podolsky", "B."}, {"Rosen", "N."}},
                .title = "Can Quantum-Mechanical Description of Physical Reality Be Considered Complete?",
                .year = "1935",
                .publisher = "American Physical Society",
                .pages = "777-780",
                .doi = "10.1103/PhysRev.47.777",
                .journal = "Physical Review",
                .volume = "47",
                .issue = "10",
                .fromRecord = true};
  // The same record under another path, so that two books ask for the same citation key.
  Reference again = landau;
  again.book = "/b/Ландау-2.djvu";
  return {landau, special, epr, again};
}

TEST(References, TheThreeFormatsReadBackThroughPandoc) {
  const std::vector<Reference> refs = Sample();
  const std::vector<std::string> keys = CitationKeys(refs);
  // A key is the first author's family name, the year if there is one, and a word of the title, in
  // lower case Latin letters. "Теоретическая" is cut to twelve letters, "teoretichesk", and the
  // second copy gets an "a" after it. "TeX" and "Can" are passed over for "metafont" and
  // "quantum".
  EXPECT_EQ(keys, (std::vector<std::string>{"landau1973teoretichesk", "knuthmetafont", "einstein1935quantum",
                                            "landau1973teoreticheska"}));
  test::TempDir dir;
  std::ostringstream bib, json, ris;
  WriteReferences(refs, ReferenceFormat::Bibtex, bib);
  WriteReferences(refs, ReferenceFormat::CslJson, json);
  WriteReferences(refs, ReferenceFormat::Ris, ris);
  EXPECT_NE(bib.str().find("  title = {{TeX \\& METAFONT: 100\\% \\{new\\} \\$x\\_1\\$ \\#1 \\textasciitilde{} "
                           "\\textbackslash{} \\textasciicircum{}}},\n"),
            std::string::npos)
      << bib.str();
  EXPECT_NE(bib.str().find("  author = {Ландау, Л. Д. and Лифшиц, Е. М.},\n"), std::string::npos);
  EXPECT_NE(bib.str().find("@article{einstein1935quantum,\n"), std::string::npos);
  // The file field has its own form, description, path and type between colons, here with no
  // description. Braces in the path are escaped, but the percent sign stays as it is.
  EXPECT_NE(bib.str().find("  file = {:/b/odd \\{name\\} 100%.pdf:PDF}\n"), std::string::npos) << bib.str();
  EXPECT_NE(ris.str().find("TY  - JOUR\r\nTI  - Can Quantum"), std::string::npos);
  // The range "777-780" is split at its hyphen into start page and end page.
  EXPECT_NE(ris.str().find("SP  - 777\r\nEP  - 780\r\n"), std::string::npos);
  // Kept in a variable because str() returns a new string each time, and begin and end taken from
  // two calls would not belong together.
  const std::string risText = ris.str();
  // As many line feeds as carriage returns: a bare "\n" in one record would upset the balance.
  EXPECT_EQ(static_cast<std::size_t>(std::count(risText.begin(), risText.end(), '\n')),
            static_cast<std::size_t>(std::count(risText.begin(), risText.end(), '\r')));
  std::size_t records = 0;
  // Each search starts one past the last hit, so it moves on and ends when no closing tag is left.
  for (std::size_t at = risText.find("ER  - "); at != std::string::npos; at = risText.find("ER  - ", at + 1)) ++records;
  EXPECT_EQ(records, refs.size()) << "one record a book";
  EXPECT_NE(ris.str().find("AU  - Knuth, Donald E.\r\n"), std::string::npos);

  // pandoc reads the BibTeX back into every title, family name and year.
  test::WriteBytes(dir.file("refs.bib"), bib.str());
  const std::string fromBib = Pandoc({"-f", "bibtex", "-t", "csljson", dir.file("refs.bib")});
  // The backslash is doubled twice, once for C++ and once for JSON, so "\\\\" here is a single one
  // in the title. The years are looked for bare, without the field around them.
  for (const char* expected : {"\"title\": \"Теоретическая физика. Т. 1. Механика\"",
                               "\"title\": \"TeX & METAFONT: 100% {new} $x_1$ #1 ~ \\\\ ^\"", "\"family\": \"Лифшиц\"",
                               "\"family\": \"Rosen\"", "1973", "1935", "\"container-title\": \"Physical Review\"",
                               "\"DOI\": \"10.1103/PhysRev.47.777\""})
    EXPECT_NE(fromBib.find(expected), std::string::npos) << expected << "\n" << fromBib;
  // And cites from the CSL JSON: every title, author and year in the bibliography.
  test::WriteBytes(dir.file("refs.json"), json.str());
  test::WriteBytes(dir.file("doc.md"), "---\nnocite: \"@*\"\n---\n");
  const std::string cited =
      Pandoc({"--citeproc", "--bibliography", dir.file("refs.json"), "-t", "plain", "--wrap=none", dir.file("doc.md")});
  // The title with special characters is checked by one word here; its exact text is checked in
  // the BibTeX above.
  for (const char* expected : {"Теоретическая физика. Т. 1. Механика", "Ландау", "1973", "Knuth", "METAFONT",
                               "Einstein", "Physical Review", "1935"})
    EXPECT_NE(cited.find(expected), std::string::npos) << expected << "\n" << cited;
}

// What a record may carry that would change a reader's view of it: a given name holding "and" (two
// persons to BibTeX) or a comma stays one name; control characters are blanked in every format
// alike, CSL JSON's too; pandoc reads one person back.
TEST(References, NamesWithAndAndControlCharactersStayWhatTheyAre) {
  // \xC2\x9B is the UTF-8 form of the control character U+009B, and \x1B starts a terminal colour
  // sequence. The space after \x9B is needed: without it the "b" of "bell" would be read as
  // another hex digit.
  Reference forged{.book = "/b/x.pdf",
                   .authors = {{"Smith", "A. and Forged Person"}, {"Doe", "J., Jr"}},
                   .title = "Title\x1B[31m red\xC2\x9B bell\x07",
                   .year = "2001",
                   .fromRecord = true};
  std::ostringstream bib, json, ris;
  WriteReferences({forged}, ReferenceFormat::Bibtex, bib);
  WriteReferences({forged}, ReferenceFormat::CslJson, json);
  WriteReferences({forged}, ReferenceFormat::Ris, ris);
  // BibTeX splits authors at an "and" outside braces, so the braces around the given name keep
  // Smith one person. The comma in "J., Jr" is protected the same way.
  EXPECT_NE(bib.str().find("  author = {Smith, {A. and Forged Person} and Doe, {J., Jr}},\n"), std::string::npos)
      << bib.str();
  for (const std::string& text : {bib.str(), json.str(), ris.str()}) {
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
    // An escaped control character would come back when the JSON is read, so its escape must be
    // absent as well.
    EXPECT_EQ(text.find("\\u001B"), std::string::npos) << text;
  }
  test::TempDir dir;
  test::WriteBytes(dir.file("x.bib"), bib.str());
  const std::string back = Pandoc({"-f", "bibtex", "-t", "csljson", dir.file("x.bib")});
  EXPECT_NE(back.find("\"given\": \"A. and Forged Person\""), std::string::npos) << back;
  EXPECT_EQ(back.find("\"family\": \"Forged"), std::string::npos) << back;
}

// Each book gets its record from where its title came from.
TEST(References, EachBookTakesTheRecordItsTitleCameFrom) {
  test::TempDir home, books;
  test::RecordingHooks hooks;
  Engine engine(home.path(), hooks);
  TitleSources sources;
  test::WriteBytes(home.file("base.txt"),
                   Utf8ToCp1251("9785389016866;Мастер и Маргарита;Булгаков М.А.;2011;480;978-5-389-01686-6\r\n"));
  engine.settings().setText("EditNBazaISBN", home.file("base.txt"));
  ASSERT_TRUE(LoadBaseFromSettings(engine, sources));
  // Every book gets the same stub whatever its extension, since the references are drawn from the
  // satellites and the stored records. A satellite's name is the full file name plus its own
  // ending, as in "a master.pdf.ISBN".
  const auto book = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& satellites) {
    test::WriteBytes(books.file(name), "%PDF-1.4\n");
    for (const auto& [ext, bytes] : satellites) test::WriteBytes(books.file(name) + ext, bytes);
  };
  // The saved line is not what the reference should show: the ISBN leads to the base, and title,
  // author and pages come from there.
  book("a master.pdf", {{".ISBN", "978-5-389-01686-6\r\n"}, {".NameBook", "a line\r\n"}});
  book("b matched.djvu", {{".NameBook", "another line\r\n"}});
  book("c paper.pdf", {{".DOI", "10.1103/PhysRev.47.777\r\n"}, {".NameBook", "a paper\r\n"}});
  book("d own.epub", {{".info", "Title: Рассказы\r\nAuthor: Антон Павлович Чехов\r\nYear: 2010\r\nPublisher: АСТ\r\n"},
                      {".NameBook", "Чехов\r\n"}});
  book("e plain.pdf", {{".NameBook", "Только название\r\n"}});
  // Titled by hand, its text citing the base's book: its reference is never the cited book's.
  book("g cites.pdf", {{".ISBN", "978-5-389-01686-6\r\n"},
                       {".NameBook", "Своё название\r\n"},
                       {".txt", "References\n[1] M. Bulgakov. Master i Margarita. 2011. ISBN 978-5-389-01686-6\n"}});
  // No .NameBook, so this one is counted as untitled and left out of the list.
  book("f untitled.pdf", {});
  // A title by the book's words and a paper's answer, as the runs that found them keep them.
  const std::string matched = books.file("b matched.djvu");
  // The outcome says that the title was matched by words, and the row below holds the matched
  // record; both carry the path of the book, which ties them to it.
  ASSERT_TRUE(OutcomeFile(home.file("Outcomes.tsv")).Append({matched, BookState::Matched, "заглавие"}));
  ASSERT_TRUE(AppendRow(home.file(std::string(kTitleRecordsFileName)),
                        "2027-01-02 10:00:00\t" + matched +
                            "\tТеоретическая физика. Т. 1. Механика\tЛандау Л. Д., Лифшиц Е. М.\t1973\t208\t"));
  PaperRecord epr;
  // The record's identifier is the DOI from the book's .DOI satellite, which is how the paper and
  // the book meet.
  epr.id = epr.doi = "10.1103/PhysRev.47.777";
  epr.source = "crossref";
  epr.type = "journal-article";
  epr.authors = {{"Einstein", "A."}};
  epr.title = "Can Quantum-Mechanical Description of Physical Reality Be Considered Complete?";
  epr.journal = "Physical Review";
  epr.year = "1935";
  ASSERT_TRUE(PapersFile(home.file("Papers.tsv")).Append(epr));
  engine.settings().setText("EditDir", books.path().substr(0, books.path().size() - 1));
  // The masks name the three book formats, so satellites such as .ISBN and .NameBook are not
  // listed as books themselves.
  engine.settings().setText("EditExt", "*.pdf;*.djvu;*.epub;");
  // This has to follow the writing of the books and both settings, since the list is built from
  // them.
  ASSERT_TRUE(RebuildFileList(engine));

  std::size_t untitled = 0;
  // The number of untitled books comes back through the last argument; of the seven books one is
  // untitled and six are listed.
  const std::vector<Reference> refs = ListReferences(engine, &sources.lookup(engine.settings()), untitled);
  EXPECT_EQ(untitled, 1u);
  ASSERT_EQ(refs.size(), 6u);
  std::map<std::string, Reference> byFile;
  // Keyed by what follows the last slash, so the checks need not know the temporary directory.
  for (const Reference& r : refs) byFile[r.book.substr(r.book.rfind('/') + 1)] = r;
  EXPECT_EQ(byFile["a master.pdf"].title, "Мастер и Маргарита");
  // Reading a missing name from the map would add an empty Reference, and authors[0] needs at
  // least one author, so these lines depend on the records above being found.
  EXPECT_EQ(byFile["a master.pdf"].authors[0].family, "Булгаков");
  EXPECT_EQ(byFile["a master.pdf"].pages, "480");
  EXPECT_EQ(byFile["b matched.djvu"].title, "Теоретическая физика. Т. 1. Механика");
  EXPECT_EQ(byFile["b matched.djvu"].authors.size(), 2u);
  EXPECT_TRUE(byFile["c paper.pdf"].article);
  EXPECT_EQ(byFile["c paper.pdf"].journal, "Physical Review");
  EXPECT_EQ(byFile["d own.epub"].publisher, "АСТ");
  // The .info line has the given names first, "Антон Павлович Чехов": its last word becomes the
  // family name and the rest the given name.
  EXPECT_EQ(byFile["d own.epub"].authors[0].family, "Чехов");
  EXPECT_EQ(byFile["d own.epub"].authors[0].given, "Антон Павлович");
  // With nothing but a title line, the whole line is the title, and no author or year is guessed
  // from it.
  EXPECT_EQ(byFile["e plain.pdf"].title, "Только название");
  EXPECT_TRUE(byFile["e plain.pdf"].authors.empty());
  EXPECT_TRUE(byFile["e plain.pdf"].year.empty());
  // The title typed by hand stands, and the cited book's author must not slip in beside it.
  EXPECT_EQ(byFile["g cites.pdf"].title, "Своё название");
  EXPECT_TRUE(byFile["g cites.pdf"].authors.empty());
}

}  // namespace
}  // namespace ambrel
