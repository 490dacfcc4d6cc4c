/*
 * Matches one book, or the whole list, against a title source by the words in its satellites and
 * file name, and lets a kept candidate be taken by hand. A sure match and a hand choice end in the
 * same steps: the title is cleaned to one line, ".NameBook" is written, and only then is the
 * source record kept, so a failed write leaves no record of a title the disk lacks. Rows appended
 * to files of the program folder carry the results between runs: ChooseTitle reads the candidates
 * MatchBookByText left, and the outcome rows tell it whether a standing title came from the text.
 * MatchBookByText writes no outcome itself; MatchTitlesOfList does that for it.
 */
#include "batch/title_by_text.h"

#include <cstdio>
#include <filesystem>

#include "extract/reflowable.h"
#include "lookup/title_match.h"
#include "lookup/title_sources.h"
#include "satellites/satellite_visibility.h"
#include "shell/book_outcome.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/row_file.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

namespace {


// Tells an extension from the tail of a title with a dot in it: one to five ASCII letters or
// digits. "djvu" passes; the tail of "Vol. 2 Basics" is too long and holds blanks, so nothing is
// cut there.
bool ExtensionLike(std::string_view ext) {
  if (ext.empty() || ext.size() > 5) return false;
  for (const char c : ext) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The title line a record gives, as ".NameBook" holds it for an ISBN hit.
std::string NameBookLine(const std::string& titleText) {
  // A record's title may run over several lines, so its line breaks become blanks before the
  // cleaning.
  const std::string line = CleanNameCompact(ReplaceAllText(titleText, "\r\n", " "));
  // A result equal to kBlankName counts as no title and comes back empty, the one value the
  // callers test for.
  return line == kBlankName ? std::string() : line;
}

// An empty line fails before the disk is touched: a blank ".NameBook" would make later runs pass
// the book over as titled.
[[nodiscard]] bool WriteNameBook(const std::string& bookPath, const std::string& line) {
  return !line.empty() && SaveTextRetry(line + "\r\n", bookPath + std::string(kNameBookExt), TextFileForm::Cp1251OrUtf8Bom);
}

// A failed append is logged, not thrown: the hook still hears of the outcome and a run over the
// list goes on.
void RecordOutcome(Engine& engine, const BookOutcome& outcome) {
  const OutcomeFile file(engine.programFile(kOutcomeFileName));
  if (!file.Append(outcome)) engine.Log(TrArgs(" Не удалось записать итог книги в %1", {file.path()}));
  engine.hooks().bookFinished(outcome);
}

// Called once ".NameBook" is written. A failure here costs only the row: the title stays and the
// log tells of it.
void KeepRecord(Engine& engine, const std::string& book, const TitleRecord& record) {
  const std::string path = engine.programFile(kTitleRecordsFileName);
  if (!AppendRow(path, TitleRecordRow(book, record, LocalTimeNow("%Y-%m-%d %H:%M:%S"))))
    engine.Log(TrArgs(" Не удалось записать %1", {path}));
}

// Two decimals, for the log: 0.876 gives "0.88". snprintf cuts a longer text to the array and
// still ends it with a null.
std::string ScoreText(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", score);
  return text;
}

}  // namespace

// Seven fields with six tabs between them. The order must stay that of ParseTitleRecordRow, or
// rows already on disk would be read into the wrong fields; the escaping keeps a tab inside a
// title from starting a new field.
std::string TitleRecordRow(const std::string& book, const TitleRecord& r, std::string_view time) {
  std::string row(time);
  for (const std::string* field : {&book, &r.title, &r.author, &r.year, &r.pages, &r.isbnText}) {
    row += '\t';
    EscapeTabField(*field, row);
  }
  return row;
}

std::optional<BookRecord> ParseTitleRecordRow(std::string_view row) {
  // The time stands first and is only stepped over; nothing here checks its form.
  if (!NextField(row)) return std::nullopt;
  BookRecord out;
  std::string* const fields[] = {&out.book, &out.record.title, &out.record.author, &out.record.year,
                                 &out.record.pages, &out.record.isbnText};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    // The flag is true for the sixth field alone, the last of the row.
    const auto field = NextField(row, i + 1 == std::size(fields));
    auto value = field ? UnescapeTabField(*field) : std::nullopt;
    // One missing or badly escaped field drops the whole row, so no half-filled record gets out.
    if (!value) return std::nullopt;
    *fields[i] = std::move(*value);
  }
  // The path is the key the rows are looked up by, so a row without it is refused; an empty author
  // or year is accepted.
  if (out.book.empty()) return std::nullopt;
  return out;
}

std::string BookFileStem(const std::string& bookPath) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
  std::string name = bookPath.substr(bookPath.rfind('/') + 1);
  // At most two passes: "a.fb2.zip" loses ".zip", goes round again for ".fb2" and ends as "a",
  // while "a.2019.pdf" loses ".pdf" and stops at "a.2019".
  for (int i = 0; i < 2; ++i) {
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 belongs to the name, so ".djvu" is not cut down to nothing.
    if (dot == std::string::npos || dot == 0 || !ExtensionLike(std::string_view(name).substr(dot + 1))) break;
    const std::string ext = name.substr(dot + 1);
    name.resize(dot);
    if (ext != "zip" && ext != "ZIP" && ext != "gz") break;  // ".fb2.zip": the book's own extension too
  }
  return name;
}

TitleEvidence EvidenceOfBook(const std::string& bookPath, const std::string* pageText) {
  TitleEvidence e;
  // Only a null pointer means the file: an empty text that is passed in is used as it is, with no
  // fall back to ".txt".
  e.pageText = pageText ? *pageText : ReadSatelliteText(bookPath + std::string(kTxtExt));
  const OwnDescription own = ParseReflowableInfo(ReadSatelliteText(bookPath + std::string(kInfoExt)));
  for (const std::string* part : {&own.title, &own.authors, &own.year}) {
    // The line break goes in only after earlier text, so a missing author leaves the title and the
    // year on two lines with no blank one between.
    if (!part->empty()) e.description += (e.description.empty() ? "" : "\n") + *part;
  }
  e.fileName = BookFileStem(bookPath);
  return e;
}

TextMatch MatchBookByText(Engine& engine, const TitleCandidateSource& source, const std::string& bookPath,
                          const std::string* pageText) {
  TextMatch outcome;
  // Returns before the candidates row is touched, so what an earlier run kept for the book stays.
  if (SatelliteExists(bookPath + std::string(kNameBookExt))) return outcome;
  const TitleMatchResult r = MatchTitle(source, EvidenceOfBook(bookPath, pageText));
  BookCandidates kept{bookPath, {}};
  if (r.chosen) {
    const std::string line = NameBookLine(r.chosen->titleText);
    if (WriteNameBook(bookPath, line)) {
      engine.Log(TrArgs(" найдено название по тексту (%1) ", {r.chosen->why}));
      engine.Log(line);
      KeepRecord(engine, bookPath, r.chosen->fields);
      outcome.kind = TextMatchKind::Matched;
      outcome.why = r.chosen->why;
    }
  } else {
    for (const TitleCandidate& c : r.candidates) {
      const std::string line = NameBookLine(c.titleText);
      // Titles that clean to nothing are left out before anything is numbered, so ChooseTitle
      // counts the kept ones: if the second of three is blank, the third becomes choice 2.
      if (!line.empty()) kept.choices.push_back({c.score, c.why, line, c.fields});
    }
    if (!kept.choices.empty()) {
      engine.Log(TrArgs(" кандидаты названия по тексту: %1 (лучший %2: %3)",
                        {std::to_string(kept.choices.size()), ScoreText(kept.choices.front().score),
                         kept.choices.front().titleText}));
      outcome.kind = TextMatchKind::Candidates;
      outcome.candidates = kept.choices.size();
    }
  }
  // Appended even with no choices: without that row Latest() would go on giving the candidates of
  // an earlier run.
  const CandidatesFile file(engine.programFile(kCandidatesFileName));
  if (!file.Append(kept)) engine.Log(TrArgs(" Не удалось записать кандидатов названия в %1", {file.path()}));
  return outcome;
}

std::size_t MatchTitlesOfList(Engine& engine, TitleSources& sources) {
  const auto bookFolder = engine.DeclareBookFolder();
  // A Stop left over from an earlier run would end this one after its first book.
  engine.StopFlag = false;
  DisconnectAtEnd disconnect(sources);
  // Declared after `disconnect`, so destroyed before it: the matching is closed first and the
  // connection dropped last, on a throw too.
  CloseTitleMatchingAtEnd close(sources);
  const Settings& s = engine.settings();
  (void)sources.OpenLookup(s);  // connects to MySQL when that is the source
  std::string why;
  const TitleCandidateSource* source = sources.OpenTitleMatching(engine, &why);
  if (!source) throw FileError(TrArgs("Названия по тексту не ищутся: %1", {why}));
  (void)CandidatesFile(engine.programFile(kCandidatesFileName)).Compact();  // as it was when it cannot be
  ProgressMeter progress(engine.hooks(), engine.workList().size());
  std::size_t matched = 0, withCandidates = 0, nothing = 0, titled = 0;
  for (std::size_t i = 0; i < engine.workList().size(); ++i) {
    const std::string book = engine.bookPath(engine.workList()[i]);
    // A listed file gone from the disk is counted as without a title and still moves the progress.
    if (!FileExists(book)) {
      ++nothing;
    } else if (SatelliteExists(book + std::string(kNameBookExt))) {
      ++titled;
    } else {
      ShowSatellites(book);
      // The book's lines in the work log are under its name, as the batch's are.
      engine.Log(TrArgs("%1/%2 ---  Обработка файла - %3",
                        {std::to_string(i + 1), std::to_string(engine.workList().size()), book}));
      TextMatch m;
      try {
        m = MatchBookByText(engine, *source, book);
      } catch (...) {
        // A failure of the source ends the run instead of passing for a book with no title.
        RethrowNamingBook(book);
      }
      if (s.number("RGroupSetFAtt") == 0) HideSatellites(book);
      std::string_view said = Tr("Нет названия по тексту для ");
      if (m.kind == TextMatchKind::Matched) {
        ++matched;
        said = Tr("Найдено назв. по тексту для ");
        // Only a match records an outcome; with candidates or nothing found, the book's earlier
        // outcome stands.
        RecordOutcome(engine, {book, BookState::Matched, m.why});
      } else if (m.kind == TextMatchKind::Candidates) {
        ++withCandidates;
        said = Tr("Кандидаты назв. по тексту для ");
      } else {
        ++nothing;
      }
      engine.hooks().appendLog(OperationId::LibraryCatalogue, std::string(said) + book);
    }
    progress.step(i + 1, book);
    // Tested after the book is counted and shown in the progress. After a stop the four counts can
    // add up to less than the length of the list, which the summary still gives in full.
    if (engine.StopFlag) break;
  }
  ReportSummary(engine.hooks(), OperationId::LibraryCatalogue,
                std::string(engine.StopFlag ? Tr("По тексту (остановлено)") : Tr("По тексту")) +
                    TrArgs(": книг в списке %1, найдено %2, с кандидатами %3, без названия %4, уже с названием %5",
                           {std::to_string(engine.workList().size()), std::to_string(matched),
                            std::to_string(withCandidates), std::to_string(nothing), std::to_string(titled)}) +
                    TrArgs(", время %1", {DurationText(progress.elapsed())}));
  return matched;
}

std::unordered_map<std::string, TitleRecord> MatchedRecords(const Engine& engine) {
  std::unordered_map<std::string, TitleRecord> records;
  // The loop owns the temporary it runs over, so each record can be moved out of it.
  for (auto& [book, row] :
       LatestRows<BookRecord>(engine.programFile(kTitleRecordsFileName), ParseTitleRecordRow,
                              [](const BookRecord& r) { return r.book; }))
    records.emplace(book, std::move(row.record));
  return records;
}

std::vector<TitleChoice> CandidatesOfBook(const Engine& engine, const std::string& bookPath) {
  // Not const, so that the choices can be moved out. Only the exact path is looked up here, while
  // ChooseTitle also tries the normal form.
  auto all = CandidatesFile(engine.programFile(kCandidatesFileName)).Latest();
  const auto found = all.find(bookPath);
  return found == all.end() ? std::vector<TitleChoice>() : std::move(found->second.choices);
}

void ChooseTitle(Engine& engine, const std::string& bookPath, std::size_t choice) {
  const auto bookFolder = engine.DeclareBookFolder();
  const auto all = CandidatesFile(engine.programFile(kCandidatesFileName)).Latest();
  // The book as the list named it ("EditDir/" + "/item" holds two slashes) or as typed.
  auto found = all.find(bookPath);
  // Used when the exact path is not found: "/books//a.pdf" and "/books/a.pdf" both become
  // "/books/a.pdf". It works on the text alone, so no link is followed.
  const std::string normal = std::filesystem::path(bookPath).lexically_normal().string();
  for (auto it = all.begin(); found == all.end() && it != all.end(); ++it) {
    if (std::filesystem::path(it->first).lexically_normal().string() == normal) found = it;
  }
  const std::size_t count = found == all.end() ? 0 : found->second.choices.size();
  // Refuses 0 as well, which keeps `choice - 1` below inside the list.
  if (choice < 1 || choice > count)
    throw UsageError(count == 0 ? TrArgs("У книги %1 нет кандидатов названия", {bookPath})
                                : TrArgs("У книги %1 кандидатов названия %2, нет кандидата %3",
                                         {bookPath, std::to_string(count), std::to_string(choice)}));
  // The candidates file is one anybody may have written: its row is held to the book, its folder and
  // what the book is now, and its texts are made one clean line as every title is.
  const std::string& book = found->first;
  if (!engine.itemOf(book))
    throw UsageError(TrArgs("Книга %1 не лежит в папке книг %2", {book, engine.bookFolder()}));
  if (!FileExists(book)) throw FileError(TrArgs("Нет файла книги %1", {book}));
  const auto outcomes = OutcomeFile(engine.programFile(kOutcomeFileName)).Latest();
  const auto last = outcomes.find(book);
  const std::vector<std::string> titled = SplitTextLines(ReadSatelliteText(book + std::string(kNameBookExt)));
  // A standing title gives way only when the latest outcome is Matched. A choice made here records
  // Matched too, so a later one can replace it; a title with no outcome row is kept.
  if (!titled.empty() && !(last != outcomes.end() && last->second.state == BookState::Matched))
    throw UsageError(TrArgs("У книги %1 уже есть название, найденное не по тексту: %2 (его не заменяет выбор из "
                            "кандидатов)",
                            {book, titled.front()}));
  const TitleChoice& chosen = found->second.choices[choice - 1];
  const std::string line = NameBookLine(BlankControlCharacters(chosen.titleText));
  if (line.empty()) throw UsageError(TrArgs("У кандидата %1 книги %2 нет названия", {std::to_string(choice), book}));
  ShowSatellites(book);
  // The result is held until the satellites are hidden again, so a failed write does not leave
  // them shown.
  const bool written = WriteNameBook(book, line);
  if (engine.settings().number("RGroupSetFAtt") == 0) HideSatellites(book);
  if (!written) throw FileError(TrArgs("Не удалось записать %1", {book + std::string(kNameBookExt)}));
  engine.Log(TrArgs("Выбрано название для %1: %2", {book, line}));
  TitleRecord record = chosen.record;
  for (std::string* field : {&record.title, &record.author, &record.year, &record.pages, &record.isbnText})
    *field = BlankControlCharacters(*field);
  // Reached only after the write succeeded, so a throw above leaves both the record and the
  // outcome as they were.
  KeepRecord(engine, book, record);
  RecordOutcome(engine, {book, BookState::Matched,
                         TrArgs("выбрано из кандидатов: %1", {BlankControlCharacters(chosen.why)})});
}

}  // namespace ambrel
