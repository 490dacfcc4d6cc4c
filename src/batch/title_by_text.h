#pragma once
// A title for a book that carries no ISBN, found by its own words: the text of its first pages
// (".txt"), its own description (".info": a PDF's Title and Author, an EPUB's, FB2's or MOBI's
// metadata) and its file name, matched against the records of the base (MatchTitle). A record
// that is sure gives ".NameBook" as an ISBN hit would; otherwise the best few wait in the
// candidates file of the program folder for the user to choose one (never in a new satellite).

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/book_outcome.h"

namespace ambrel {

class Engine;
class TitleCandidateSource;
class TitleSources;
struct TitleEvidence;

// The evidence of a book as its satellites and its path give it; `pageText` as for MatchBookByText.
TitleEvidence EvidenceOfBook(const std::string& bookPath, const std::string* pageText = nullptr);

// The file name of a book path without its folder and its extension (two for ".fb2.zip").
std::string BookFileStem(const std::string& bookPath);

enum class TextMatchKind { Matched, Candidates, Nothing };
struct TextMatch {
  TextMatchKind kind = TextMatchKind::Nothing;
  std::string why;  // Matched: what of the record the book holds, its outcome's reason
  std::size_t candidates = 0;
};

// Matches the book by its words. Matched: ".NameBook" written (" найдено название по тексту (...)"
// and the title in the log). Candidates: they are kept (" кандидаты названия по тексту: N" in the
// log). Either way the book's row of the candidates file is renewed (no choices once it is
// matched or when nothing comes close). Nothing is done for a book that has ".NameBook". A
// ".NameBook" that cannot be written is Nothing (the retries logged why). `pageText`, when given,
// stands for the text of ".txt" (the batch keeps the text layer's, which OCR may have replaced).
// Throws what the source throws.
TextMatch MatchBookByText(Engine& engine, const TitleCandidateSource& source, const std::string& bookPath,
                          const std::string* pageText = nullptr);

// "Найти названия по тексту": matching by text over every listed book from the satellites it
// already has (no tool runs), the books with ".NameBook" passed over; shown and hidden again as
// re-finding does, progress, Stop after the book in hand, and a summary line in the library catalogue's log
// ("По тексту: книг в списке N, найдено ..., с кандидатами ..., без названия ..., уже с названием
// ..."). The index of the settings' source is opened first (TitleSources::OpenTitleMatching); a
// run without one ends with a FileError naming why. With "Исп. MySQL" the run connects first and
// disconnects however it ends. The books matched get their outcome "matched". Returns the number
// of books matched.
std::size_t MatchTitlesOfList(Engine& engine, TitleSources& sources);

// The records the titles matched or chosen by the books' words came from ("TitleRecords.tsv" of the
// program folder, a row a book as the outcome file keeps its rows), by book path: what a reference
// of such a book is made of.
inline constexpr std::string_view kTitleRecordsFileName = "TitleRecords.tsv";
// A row of that file: the time, the book, the record's fields, tab-separated (EscapeTabField).
struct BookRecord {
  std::string book;
  TitleRecord record;
};
std::string TitleRecordRow(const std::string& book, const TitleRecord& record, std::string_view time);
std::optional<BookRecord> ParseTitleRecordRow(std::string_view row);
std::unordered_map<std::string, TitleRecord> MatchedRecords(const Engine& engine);

// The book's candidates as the candidates file keeps them (none when it has none).
std::vector<TitleChoice> CandidatesOfBook(const Engine& engine, const std::string& bookPath);

// "Выбрать название...": the book gets the title of its candidate `choice` (1 for the first) as
// ".NameBook", its outcome "matched" with the candidate's evidence; the candidates stay, so
// another can be chosen later. Throws UsageError when the book has no such candidate, FileError
// when ".NameBook" cannot be written.
void ChooseTitle(Engine& engine, const std::string& bookPath, std::size_t choice);

}  // namespace ambrel
