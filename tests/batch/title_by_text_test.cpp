// Books without an ISBN titled by their own words in the batch and over books already worked on:
// the state "matched", candidates kept for the user (never as a satellite), the option off
// changing nothing, an index that does not fit the base said and passed over, and two books at
// once giving the serial run.
#include "batch/title_by_text.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/book_results.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "lookup/title_index.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "support/batch_run.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// Look-alikes of every book: the other volume, another edition, the title by other authors.
const char* const kBase =
    ";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1973;208;\r\n"
    ";Теоретическая физика. Т. 2. Теория поля;Ландау Л. Д., Лифшиц Е. М.;1973;504;\r\n"
    ";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1988;216;\r\n"
    ";Механика;Сивухин Д. В.;1979;520;\r\n"
    ";Война и мир. Том 1;Толстой Л. Н.;1978;640;\r\n"
    ";Война и мир. Том 2;Толстой Л. Н.;1978;620;\r\n"
    ";The Art of Computer Programming. Vol. 1. Fundamental Algorithms;Knuth, Donald E.;1968;634;\r\n"
    ";The Art of Computer Programming. Vol. 2. Seminumerical Algorithms;Knuth, Donald E.;1969;624;\r\n"
    "5020331649;Сборник задач;Иванов И. И.;2001;300;5-02-033164-9\r\n";

const std::string kLandauTitle = "Ландау Л. Д., Лифшиц Е. М. Теоретическая физика. Т. 1. Механика 1973г. 208с.";

class TitleByText : public ::testing::Test {
 protected:
  TitleByText() {
    test::WriteBytes(base(), Utf8ToCp1251(kBase));
    const std::string dir = pristine_.path();
    // A Soviet title page in a scan's text layer, the last pages without a word of the title.
    samples::MakeTextDjvu(dir + "scan0001.djvu", 6, [](int k) {
      return k == 1 ? std::string("Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\nТОМ I\nМЕХАНИКА\n"
                                  "ИЗДАТЕЛЬСТВО «НАУКА»\nМОСКВА 1973")
                    : "Глава " + std::to_string(k) + ". Уравнения движения";
    });
    // An English title page, the author's name in the other order than the base's.
    samples::MakeTextPdf(dir + "taocp.pdf", 4, [](int k) {
      return k == 1 ? std::string("THE ART OF\nCOMPUTER PROGRAMMING\nVolume 1 / Fundamental Algorithms\n"
                                  "DONALD E. KNUTH\nADDISON-WESLEY 1968")
                    : "Chapter " + std::to_string(k);
    });
    // Nothing on its pages but its file name, in transliteration.
    samples::MakeTextPdf(dir + "Tolstoy_Voyna_i_mir_tom_1_1978.pdf", 3, [](int k) { return "page " + std::to_string(k); });
    // A file name that names no volume of a work in two: candidates, no title.
    samples::MakeTextPdf(dir + "Voyna_i_mir_1978.pdf", 3, [](int k) { return "page " + std::to_string(k); });
    // A book the base lacks, and one found by its ISBN as always.
    samples::MakeTextDjvu(dir + "kolmogorov.djvu", 3, [](int k) {
      return k == 1 ? std::string("А. Н. КОЛМОГОРОВ\nОСНОВНЫЕ ПОНЯТИЯ\nТЕОРИИ ВЕРОЯТНОСТЕЙ\nМОСКВА 1974") : "текст";
    });
    samples::MakeTextPdf(dir + "zadachi.pdf", 2, [](int) { return std::string("ISBN 5-02-033164-9"); });
  }

  std::string base() const { return home_.file("base.txt"); }
  std::string books() const { return library_.path() + "books"; }
  std::string book(const std::string& name) const { return books() + "/" + name; }
  void buildIndex() {
    std::atomic<bool> stop{false};
    test::RecordingHooks quiet;
    ASSERT_TRUE(BuildTitleIndex(base(), quiet, stop));
  }

  struct Run {
    test::RunOutcome outcome;
    std::uint64_t errors = 0;
    std::vector<BookCandidateRows> candidates;
    std::vector<std::string> homeFiles;
  };
  // A batch over a fresh copy of the collection.
  Run batch(bool byText, int atOnce = 1, const std::function<void(Engine&, TitleSources&)>& beforeRun = {},
            bool fresh = true) {
    if (fresh) {
      fs::remove_all(books());
      fs::copy(pristine_.path(), books());
      for (const char* file : {"Outcomes.tsv", "Candidates.tsv"}) fs::remove(home_.file(file));
    }
    test::RecordingHooks hooks;
    Engine engine(home_.path(), hooks);
    TitleSources sources;
    Settings& s = engine.settings();
    s.setText("EditDir", books());
    s.setText("EditNBazaISBN", base());
    s.setText("EditExt", "*.pdf;*.djvu;");
    s.setChecked("CBoxUseOCR", false);
    s.setChecked("CBoxTitleByText", byText);
    s.setNumber("SpinEditBooksAtOnce", atOnce);
    EXPECT_TRUE(LoadBaseFromSettings(engine, sources));
    if (beforeRun) beforeRun(engine, sources);
    EXPECT_TRUE(RebuildFileList(engine));
    BookPipelines stages(engine);
    Run r;
    r.errors = RunBatch(engine, sources, stages);
    r.outcome = test::CollectRun(engine, hooks, books(), home_.path());
    r.candidates = ListCandidates(engine);
    for (const auto& e : fs::directory_iterator(home_.path())) r.homeFiles.push_back(e.path().filename());
    std::sort(r.homeFiles.begin(), r.homeFiles.end());
    return r;
  }
  static std::string reportRow(const Run& r, const std::string& file) {
    const std::size_t at = r.outcome.report.find("\n" + file + "\t");
    if (at == std::string::npos) return {};
    return r.outcome.report.substr(at + 1, r.outcome.report.find('\n', at + 1) - at - 1);
  }
  static bool logged(const Run& r, const std::string& part) {
    return std::any_of(r.outcome.log.begin(), r.outcome.log.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

  test::TempDir home_, library_, pristine_;
};

TEST_F(TitleByText, BooksWithoutAnIsbnGetTheirOwnRecordOrWaitWithCandidates) {
  buildIndex();
  const Run r = batch(true);
  EXPECT_EQ(r.errors, 0u);
  // The title text of the record, as an ISBN hit writes it (Windows-1251, CR LF).
  EXPECT_EQ(r.outcome.files.at("scan0001.djvu.NameBook"), Utf8ToCp1251(kLandauTitle + "\r\n"));
  EXPECT_EQ(r.outcome.files.at("taocp.pdf.NameBook"),
            "Knuth, Donald E. The Art of Computer Programming. Vol. 1. Fundamental Algorithms 1968\xE3. 634\xF1.\r\n");
  EXPECT_EQ(r.outcome.files.at("Tolstoy_Voyna_i_mir_tom_1_1978.pdf.NameBook"),
            Utf8ToCp1251("Толстой Л. Н. Война и мир. Том 1 1978г. 640с.\r\n"));
  EXPECT_EQ(r.outcome.files.at("zadachi.pdf.NameBook"),
            Utf8ToCp1251("Иванов И. И. Сборник задач 2001г. 300с. ISBN 5-02-033164-9\r\n"));
  for (const char* untitled : {"Voyna_i_mir_1978.pdf.NameBook", "kolmogorov.djvu.NameBook"})
    EXPECT_EQ(r.outcome.files.count(untitled), 0u) << untitled;

  // Matched is a state of its own, with what the book holds of the record as its reason; a title
  // by ISBN stays "title".
  EXPECT_NE(reportRow(r, "scan0001.djvu").find("\tmatched\tзаглавие, авторы, год на титульном листе"), std::string::npos)
      << reportRow(r, "scan0001.djvu");
  EXPECT_NE(reportRow(r, "Tolstoy_Voyna_i_mir_tom_1_1978.pdf").find("\tmatched\t"), std::string::npos);
  EXPECT_NE(reportRow(r, "zadachi.pdf").find("\ttitle\t"), std::string::npos);
  EXPECT_NE(reportRow(r, "kolmogorov.djvu").find("\tno-isbn\t"), std::string::npos);
  EXPECT_NE(reportRow(r, "Voyna_i_mir_1978.pdf").find("\tno-isbn\t"), std::string::npos);
  EXPECT_EQ(r.outcome.summary,
            "Итог: книг в списке 6, обработано 6, пропущено 0, названия найдены 4 (по тексту 3), ISBN без названия 0, "
            "ошибок 0, время М:СС");
  EXPECT_TRUE(logged(r, " найдено название по тексту (заглавие, авторы, год на титульном листе) "));

  // The unsure book's candidates wait in the program folder, never beside the book.
  ASSERT_EQ(r.candidates.size(), 1u);
  EXPECT_EQ(r.candidates[0].file, "Voyna_i_mir_1978.pdf");
  std::set<std::string> titles;
  for (const TitleChoice& c : r.candidates[0].choices) titles.insert(c.titleText);
  EXPECT_TRUE(titles.contains("Толстой Л. Н. Война и мир. Том 1 1978г. 640с."));
  EXPECT_TRUE(titles.contains("Толстой Л. Н. Война и мир. Том 2 1978г. 620с."));
  EXPECT_TRUE(logged(r, " кандидаты названия по тексту: 2"));
  for (const auto& [file, bytes] : r.outcome.files) {
    const std::string ext = file.substr(file.rfind('.'));
    EXPECT_TRUE(ext == ".pdf" || ext == ".djvu" ||
                std::find(kAllSatellites.begin(), kAllSatellites.end(), ext) != kAllSatellites.end())
        << file;
  }

  // The user chooses: the title is written and the book is matched, the candidates stay.
  test::RecordingHooks hooks;
  Engine engine(home_.path(), hooks);
  engine.settings().setText("EditDir", books());
  std::size_t second = 0;
  for (std::size_t i = 0; i < r.candidates[0].choices.size(); ++i)
    if (r.candidates[0].choices[i].titleText.find("Том 2") != std::string::npos) second = i + 1;
  ASSERT_GT(second, 0u);
  ChooseTitle(engine, books() + "//Voyna_i_mir_1978.pdf", second);  // as the list names it
  EXPECT_EQ(LoadTextRetry(book("Voyna_i_mir_1978.pdf.NameBook")), "Толстой Л. Н. Война и мир. Том 2 1978г. 620с.\r\n");
  const BookOutcome now = BookStateNow(book("Voyna_i_mir_1978.pdf"), LatestOutcomes(engine));
  EXPECT_EQ(now.state, BookState::Matched);
  EXPECT_TRUE(now.reason.starts_with("выбрано из кандидатов: ")) << now.reason;
  EXPECT_EQ(CandidatesOfBook(engine, book("Voyna_i_mir_1978.pdf")).size(), r.candidates[0].choices.size());
  EXPECT_THROW(ChooseTitle(engine, book("Voyna_i_mir_1978.pdf"), 4), UsageError);
  EXPECT_THROW(ChooseTitle(engine, book("kolmogorov.djvu"), 1), UsageError);
}

// The candidates file is the program folder's, but anybody may have written it: a choice is one
// clean line, only for a book in the book folder, and never over a title found by its ISBN.
TEST_F(TitleByText, AChoiceIsHeldToTheBookItsFolderAndWhatTheBookIsNow) {
  fs::create_directories(books());
  test::TempDir elsewhere;
  for (const std::string& b : {book("a.pdf"), book("isbn.pdf"), elsewhere.file("outside.pdf")}) test::WriteBytes(b, "%PDF-1.4\n");
  test::WriteBytes(book("isbn.pdf.NameBook"), "Найдено по ISBN\r\n");
  const CandidatesFile candidates(home_.file(std::string(kCandidatesFileName)));
  const TitleChoice forged{0.9, "заглавие\x1B[2J", "Первая строка\r\nВторая\x07 строка\x1B]0;owned\x07", {}};
  for (const std::string& b : {book("a.pdf"), book("isbn.pdf"), elsewhere.file("outside.pdf")})
    ASSERT_TRUE(candidates.Append({b, {forged}}));
  test::RecordingHooks hooks;
  Engine engine(home_.path(), hooks);
  engine.settings().setText("EditDir", books());

  ChooseTitle(engine, book("a.pdf"), 1);
  EXPECT_EQ(test::ReadBytes(book("a.pdf.NameBook")), Utf8ToCp1251("Первая строка Вторая строка 0 owned\r\n"));
  for (const auto& [log, line] : hooks.logs) EXPECT_EQ(line.find_first_of("\x1B\x07\r\n"), std::string::npos) << line;
  EXPECT_EQ(LatestOutcomes(engine).at(book("a.pdf")).reason.find('\x1B'), std::string::npos);

  EXPECT_THROW(ChooseTitle(engine, elsewhere.file("outside.pdf"), 1), UsageError);
  EXPECT_FALSE(FileExists(elsewhere.file("outside.pdf.NameBook")));
  EXPECT_THROW(ChooseTitle(engine, book("isbn.pdf"), 1), UsageError);
  EXPECT_EQ(test::ReadBytes(book("isbn.pdf.NameBook")), "Найдено по ISBN\r\n");
  // A title matched by the words may be chosen over: another candidate is the user's to take.
  ChooseTitle(engine, book("a.pdf"), 1);
}

// Off, the option changes nothing: the same satellites, log, summary and report as a run that
// has no index at all, and no candidates file.
TEST_F(TitleByText, OffItChangesNothing) {
  const Run before = batch(false);
  buildIndex();
  const Run off = batch(false);
  EXPECT_EQ(off.outcome.files, before.outcome.files);
  EXPECT_EQ(off.outcome.log, before.outcome.log);
  EXPECT_EQ(off.outcome.summary, before.outcome.summary);
  EXPECT_EQ(off.outcome.report, before.outcome.report);
  EXPECT_EQ(std::count(off.homeFiles.begin(), off.homeFiles.end(), "Candidates.tsv"), 0);
  EXPECT_EQ(off.outcome.files.count("scan0001.djvu.NameBook"), 0u);
  EXPECT_EQ(off.outcome.report.find("\tmatched\t"), std::string::npos);
}

// An index that is missing, stale, or of another state of the base than the one in memory is
// named in one line and never used; the batch goes on and ends as usual.
TEST_F(TitleByText, AnIndexThatDoesNotFitTheBaseIsSaidAndPassedOver) {
  const auto line = [](const Run& r) {
    for (const std::string& l : r.outcome.log)
      if (l.starts_with("Названия по тексту (без ISBN) в этой работе не ищутся: ")) return l;
    return std::string();
  };
  const Run missing = batch(true);
  EXPECT_NE(line(missing).find("нет индекса названий"), std::string::npos) << line(missing);
  EXPECT_EQ(missing.errors, 0u);
  EXPECT_EQ(missing.outcome.files.count("scan0001.djvu.NameBook"), 0u);

  buildIndex();
  test::WriteBytes(base(), ReadFileBytes(base()) + Utf8ToCp1251(";Мастер и Маргарита;Булгаков М. А.;1973;480;\r\n"));
  const Run stale = batch(true);
  EXPECT_NE(line(stale).find("устарел"), std::string::npos) << line(stale);
  EXPECT_EQ(stale.outcome.files.count("scan0001.djvu.NameBook"), 0u);

  // The base in memory was loaded before the file changed and its index was built anew: the
  // index's records are not those of the base in memory.
  const Run older = batch(true, 1, [&](Engine&, TitleSources&) {
    test::WriteBytes(base(), Utf8ToCp1251(std::string(";Лишняя книга;Автор А. А.;1990;10;\r\n") + kBase));
    buildIndex();
  });
  EXPECT_NE(line(older).find("прежнего состояния файла"), std::string::npos) << line(older);
  EXPECT_EQ(older.outcome.files.count("scan0001.djvu.NameBook"), 0u);

  const Run rebuilt = batch(true);
  EXPECT_EQ(line(rebuilt), "");
  EXPECT_EQ(rebuilt.outcome.files.at("scan0001.djvu.NameBook"), Utf8ToCp1251(kLandauTitle + "\r\n"));
}

// An index damaged after it was built (a table of it dropped), or one whose description holds a
// NULL, is the run's trouble and not the books': it is said in one line and the batch goes on
// without it, two books at once; no book loses what an earlier run gave it.
TEST_F(TitleByText, ADamagedIndexIsSaidOnceAndTheBatchGoesOnWithoutIt) {
  struct Case {
    const char* what;
    const char* sql;
    const char* said;
  };
  const Case cases[] = {
      {"a table dropped", "DROP TABLE words", "Названия по тексту (без ISBN) в этой работе больше не ищутся: "},
      {"a NULL in its description", "UPDATE meta SET value = NULL WHERE key = 'format'",
       "повреждён: пустое поле в его описании"},
  };
  for (const Case& c : cases) {
    buildIndex();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(TitleIndexPath(base()).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    const std::string earlier = "Колмогоров А. Н. Основные понятия теории вероятностей 1974г.\r\n";
    const Run r = batch(true, 2, [&](Engine&, TitleSources&) {
      test::WriteBytes(book("kolmogorov.djvu.NameBook"), Utf8ToCp1251(earlier));
    });
    EXPECT_EQ(r.errors, 0u) << c.what;
    EXPECT_EQ(std::count_if(r.outcome.log.begin(), r.outcome.log.end(),
                            [&](const std::string& line) { return line.find(c.said) != std::string::npos; }),
              1)
        << c.what;
    EXPECT_TRUE(r.outcome.summary.starts_with("Итог: книг в списке 6, обработано 6,")) << c.what << ": " << r.outcome.summary;
    EXPECT_EQ(Cp1251ToUtf8(r.outcome.files.at("kolmogorov.djvu.NameBook")), earlier) << c.what;
    EXPECT_EQ(r.outcome.files.count("zadachi.pdf.NameBook"), 1u) << c.what << ": titles by ISBN go on";
    EXPECT_EQ(r.outcome.files.count("scan0001.djvu.NameBook"), 0u) << c.what;
  }
}

TEST_F(TitleByText, TwoBooksAtOnceGiveTheSerialRun) {
  buildIndex();
  const Run serial = batch(true, 1);
  const Run side = batch(true, 2);
  EXPECT_EQ(side.outcome.files, serial.outcome.files);
  EXPECT_EQ(side.outcome.log, serial.outcome.log);
  EXPECT_EQ(side.outcome.summary, serial.outcome.summary);
  EXPECT_EQ(side.outcome.report, serial.outcome.report);
  ASSERT_EQ(side.candidates.size(), serial.candidates.size());
  EXPECT_EQ(side.candidates[0].choices.size(), serial.candidates[0].choices.size());
}

// Over books worked on without the option: from their satellites alone (no tool runs), with a
// summary; a stop ends it after the book in hand.
TEST_F(TitleByText, MatchingOverBooksAlreadyWorkedOn) {
  buildIndex();
  (void)batch(false);
  test::RecordingHooks hooks;
  Engine engine(home_.path(), hooks);
  TitleSources sources;
  engine.settings().setText("EditDir", books());
  engine.settings().setText("EditNBazaISBN", base());
  engine.settings().setText("EditExt", "*.pdf;*.djvu;");
  engine.settings().setText("EPathPdfToText", "/nonexistent");  // no tool may be needed
  engine.settings().setText("EPathDjvuToText", "/nonexistent");
  ASSERT_TRUE(LoadBaseFromSettings(engine, sources));
  ASSERT_TRUE(RebuildFileList(engine));
  EXPECT_EQ(MatchTitlesOfList(engine, sources), 3u);
  ASSERT_FALSE(hooks.summaries.empty());
  EXPECT_EQ(test::BlankTimes(hooks.summaries.back()),
            "По тексту: книг в списке 6, найдено 3, с кандидатами 1, без названия 1, уже с названием 1, время М:СС");
  EXPECT_EQ(LoadTextRetry(book("scan0001.djvu.NameBook")), kLandauTitle + "\r\n");
  EXPECT_EQ(BookStateNow(book("scan0001.djvu"), LatestOutcomes(engine)).state, BookState::Matched);
  const auto script = hooks.logLines(OperationId::LibraryCatalogue);
  EXPECT_NE(std::find(script.begin(), script.end(), "Найдено назв. по тексту для " + engine.bookPath("/taocp.pdf")),
            script.end());
  // In the work log every book's lines stand under its name.
  const auto log = hooks.logLines();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!log[i].starts_with(" кандидаты названия по тексту") && !log[i].starts_with(" найдено название по тексту"))
      continue;
    ASSERT_GT(i, 0u);
    EXPECT_NE(log[i - 1].find("Обработка файла - " + engine.bookPath("/")), std::string::npos) << log[i - 1];
  }

  // A second run finds them titled; without a base loaded it does not start.
  EXPECT_EQ(MatchTitlesOfList(engine, sources), 0u);
  EXPECT_NE(hooks.summaries.back().find("уже с названием 4"), std::string::npos) << hooks.summaries.back();
  sources.localBase().clear();
  EXPECT_THROW(MatchTitlesOfList(engine, sources), FileError);
}

// A title found by the book's words stays "matched" through later runs that give it no other:
// one with the option off, one that skips the books with a title, two books at once.
TEST_F(TitleByText, AMatchedTitleStaysMatchedThroughLaterRuns) {
  buildIndex();
  const Run first = batch(true);
  const std::string matched = reportRow(first, "scan0001.djvu");
  ASSERT_NE(matched.find("\tmatched\t"), std::string::npos) << matched;
  const Run again = batch(false, 2, {}, false);
  EXPECT_EQ(reportRow(again, "scan0001.djvu"), matched);
  EXPECT_EQ(reportRow(again, "zadachi.pdf"), reportRow(first, "zadachi.pdf")) << "found by its ISBN: title";
  EXPECT_NE(again.outcome.summary.find("названия найдены 4 (по тексту 3)"), std::string::npos) << again.outcome.summary;
  const Run skipping = batch(false, 1, [](Engine& e, TitleSources&) { e.settings().setChecked("CheckBoxFNameBook", true); },
                             false);
  EXPECT_EQ(reportRow(skipping, "scan0001.djvu"), matched);
}

// A book without a title whose text layer holds print is not recognised: ".txt" stays the
// layer's. With "always OCR" its pages are recognised and give nothing (blank page images):
// ".txt" is gone, as after every such OCR, yet the book is matched by the text layer it had.
TEST_F(TitleByText, TheTextLayerIsMatchedWhenOcrReadsNothing) {
  buildIndex();
  for (const bool always : {false, true}) {
    test::TempDir one;
    fs::copy_file(pristine_.path() + "scan0001.djvu", one.file("scan0001.djvu"));
    test::RecordingHooks hooks;
    Engine engine(home_.path(), hooks);
    TitleSources sources;
    Settings& s = engine.settings();
    s.setText("EditDir", one.path());
    s.setText("EditNBazaISBN", base());
    s.setChecked("CBoxUseOCR", true);
    s.setChecked("CBoxUseOCRAll", always);
    s.setChecked("CBoxTitleByText", true);
    s.setNumber("SpinEditStrBegin", 1);
    s.setNumber("SpinEditStrEnd", 0);
    ASSERT_TRUE(LoadBaseFromSettings(engine, sources));
    ASSERT_TRUE(RebuildFileList(engine));
    BookPipelines stages(engine);
    EXPECT_EQ(RunBatch(engine, sources, stages), 0u);
    EXPECT_EQ(FileExists(one.file("scan0001.djvu.txt")), !always) << "OCR read nothing, or was not needed";
    const std::vector<std::string> log = hooks.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), " у страниц есть текстовый слой: распознавание не нужно "), always ? 0 : 1);
    EXPECT_EQ(LoadTextRetry(one.file("scan0001.djvu.NameBook")), kLandauTitle + "\r\n");
    EXPECT_EQ(BookStateNow(engine.bookPath("/scan0001.djvu"), LatestOutcomes(engine)).state, BookState::Matched);
  }
}

TEST(BookFileStems, TheExtensionsOfTheBookGo) {
  const std::pair<std::string, std::string> cases[] = {
      {"/b/Voyna_i_mir_1978.pdf", "Voyna_i_mir_1978"},
      {"/b/Толстой - Война и мир. Том 2 (1978).djvu", "Толстой - Война и мир. Том 2 (1978)"},
      {"/b/book.fb2.zip", "book"},
      {"/b/no extension", "no extension"},
      {"/b/.hidden", ".hidden"}};
  for (const auto& [path, stem] : cases) EXPECT_EQ(BookFileStem(path), stem) << path;
}

}  // namespace
}  // namespace ambrel
