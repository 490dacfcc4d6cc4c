#pragma once
// Papers looked up by their identifiers: a DOI in Crossref's works interface ("<base>/works/<DOI>",
// JSON) and an arXiv identifier in arXiv's query interface ("<base>/api/query?id_list=<ID>", an
// Atom feed), as reference managers do. Each answer becomes one title line of ".NameBook", and its
// fields are kept in a file of the program folder ("Papers.tsv") so that a reference can be made
// later without asking again.
//
// Crossref asks its polite clients for a User-Agent naming the program and an address to write
// to (EditMailtoCrossref); arXiv asks for no more than one request every three seconds
// (SpinEditWaitArxiv). A 404 or an empty feed is "not found", not a failure; a 429 is waited out
// as its Retry-After says (once), then it is a failure like any other HTTP error.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lookup/catalogues.h"
#include "shell/messages.h"

namespace ambrel {

struct PaperAuthor {
  std::string family, given;
};

// A paper as Crossref or arXiv describes it (UTF-8, control characters blanked).
struct PaperRecord {
  std::string id;      // what was asked: "10.xxxx/..." or "arXiv:..."
  std::string source;  // "crossref" or "arxiv"
  std::string type;    // Crossref's ("journal-article", ...); "preprint" for arXiv
  std::vector<PaperAuthor> authors;
  std::string title, journal, year, volume, issue, pages, publisher, doi, arxivId;
};

// The requests, the identifier percent-encoded.
// The note atop the page of papers.
inline constexpr std::string_view kDoiInfoText = TrLater(
    "Статьи без ISBN находятся по DOI (Crossref) и по идентификатору arXiv. Идентификаторы берутся из "
    "сателлита .DOI (его пишет «Старт!» при включённом «Искать DOI и arXiv статей»), а если его нет — "
    "из уже извлечённого текста и описания книги. Название записывается, только если заглавие статьи "
    "есть на её первых страницах (иначе это была бы ссылка на другую статью). Crossref просит "
    "указывать адрес e-mail, arXiv — не чаще одного запроса в три секунды.");

std::string CrossrefRequest(std::string_view baseUrl, std::string_view doi);
std::string ArxivRequest(std::string_view baseUrl, std::string_view arxivId);
// "ambrel/0.1 (book-title finder; mailto:ADDRESS)": the program, its version and the address when
// one is given (anything but its printable characters left out, so it cannot end the header).
std::string PaperAgent(std::string_view mailto);

// An answer: the record, or nothing when the service does not know the paper, or a failure
// when the answer cannot be read.
struct PaperAnswer {
  std::optional<PaperRecord> record;
  std::string failure;
};
PaperAnswer ParseCrossrefAnswer(std::string_view json, std::string_view doi);
PaperAnswer ParseArxivFeed(std::string_view xml, std::string_view arxivId);

// The title line: authors (family name and initials, six at most, then "et al."), title, journal,
// year, volume(issue), pages and the DOI; for arXiv the authors, title, year and the identifier.
std::string PaperTitleText(const PaperRecord& paper);

// The records of papers looked up ("Papers.tsv" of the program folder, a row a paper, as the
// outcome file keeps its rows); the last row of an identifier holds.
inline constexpr std::string_view kPapersFileName = "Papers.tsv";
std::string PaperRow(const PaperRecord& paper, std::string_view time);
std::optional<PaperRecord> ParsePaperRow(std::string_view row);
class PapersFile {
 public:
  explicit PapersFile(std::string path) : path_(std::move(path)) {}
  [[nodiscard]] bool Append(const PaperRecord& paper) const;
  std::unordered_map<std::string, PaperRecord> Latest() const;

 private:
  std::string path_;
};

// Whether the paper's title stands on the first pages of a book's text (".txt", pages separated by
// form feeds): three in five of its words or more. An identifier on a paper's first or last page
// may be another paper's (a reference); its title is then not on this one's first page. True when
// the text has no words (nothing to tell by).
bool TitleOnFirstPages(std::string_view pageText, std::string_view title);

// "Start DOI": the identifiers of a ".DOI" satellite in order, each asked of its service until
// one gives a paper whose title the book's first pages hold; its line written to ".NameBook" and
// its record kept. True when a title was written. A download that failed leaves its reason in the
// page; Stop ends it at once (false).
bool FindNameBookPaper(CataloguePage& page, const std::string& doiPath, const std::string& nameBookPath);

}  // namespace ambrel
