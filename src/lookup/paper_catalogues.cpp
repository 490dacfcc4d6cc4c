/*
 * Looks papers up by DOI or arXiv identifier and turns an answer into a title line and a
 * tab-separated row. FindNameBookPaper picks the service by the identifier's prefix, downloads to
 * page.path and hands the text to the matching parser; both parsers fill the same PaperRecord.
 * TitleOnFirstPages then decides whether the record belongs to the book, PaperTitleText composes
 * the line, and PapersFile keeps the row. PaperRow and ParsePaperRow must agree on the order of
 * fields. The page carries the first failure and the time of the last arXiv request from one call
 * to the next.
 */
#include "lookup/paper_catalogues.h"

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <pugixml.hpp>
#include <thread>

#include "lookup/download.h"
#include "lookup/title_index.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/row_file.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

namespace {

constexpr std::string_view kArxiv = "arXiv:";

// A text of an answer as one line: tags dropped (Crossref's titles carry <i> and <sub>), the
// commonest entities read, control characters and runs of blanks made one blank.
std::string OneLine(std::string_view answered) {
  // The XML reader takes bytes as they come: an answer's text is made valid UTF-8 first.
  const std::string valid = ValidUtf8(answered);
  const std::string_view text = valid;
  std::string out;
  out.reserve(text.size());
  bool inTag = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      inTag = true;
    } else if (c == '>' && inTag) {
      inTag = false;
    } else if (!inTag) {
      out += c;
    }
  }
  if (inTag) out = std::string(text);  // a lone "<" is the text's own
  // Entities are read after the tags are dropped, so an escaped angle bracket survives as text.
  // The ampersand comes last: "&amp;lt;" becomes "&lt;" and is not decoded a second time.
  for (const auto& [entity, plain] : {std::pair<std::string_view, std::string_view>{"&lt;", "<"},
                                      {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
    out = ReplaceAllText(out, entity, plain);
  out = BlankControlCharacters(out);
  std::string line;
  for (const std::string& word : SplitOnBlanks(out)) line += (line.empty() ? "" : " ") + word;
  return line;
}

// The first letter of a name, as UTF-8.
std::string FirstLetter(std::string_view name) {
  if (name.empty()) return {};
  // At least one byte is taken, so a name that is not empty gives an initial that is not empty
  // either.
  return std::string(name.substr(0, std::max<std::size_t>(1, Utf8SequenceAt(name, 0))));
}

// "Lev Davidovich" -> "L. D.", "Jean-Pierre" -> "J.-P.", "A." stays.
std::string Initials(std::string_view given) {
  std::string out;
  for (const std::string& word : SplitOnBlanks(given)) {
    std::string initials;
    std::size_t at = 0;
    for (;;) {
      // For "Jean-Pierre" the first pass finds the hyphen at 4 and adds "J." and "-", then starts
      // at 5; the second finds no hyphen, adds "P." and ends the loop.
      const std::size_t hyphen = word.find('-', at);
      const std::string part = word.substr(at, hyphen == std::string::npos ? std::string::npos : hyphen - at);
      if (!part.empty()) initials += FirstLetter(part) + ".";
      if (hyphen == std::string::npos) break;
      initials += "-";
      at = hyphen + 1;
    }
    if (!initials.empty()) out += (out.empty() ? "" : " ") + initials;
  }
  return out;
}

std::string Field(const simdjson::dom::element& e, const char* key) {
  std::string_view v;
  // A missing key and a value that is not a string both come out as an empty text, so callers need
  // only test for emptiness.
  if (e[key].get(v) == simdjson::SUCCESS) return OneLine(v);
  return {};
}

// The first text of a JSON list of texts ("title": ["..."]).
std::string FirstOf(const simdjson::dom::element& e, const char* key) {
  simdjson::dom::array list;
  // A value that is not a list is read as a plain text, so both shapes of a field are accepted.
  if (e[key].get(list) != simdjson::SUCCESS) return Field(e, key);
  for (const simdjson::dom::element item : list) {
    std::string_view v;
    if (item.get(v) == simdjson::SUCCESS && !v.empty()) return OneLine(v);
  }
  return {};
}

// The year of a Crossref date ({"date-parts": [[1935, 5, 15]]}).
std::string YearOfDate(const simdjson::dom::element& e, const char* key) {
  simdjson::dom::array parts;
  // An error in the first look-up carries through the second, so a missing date ends here as an
  // empty year.
  if (e[key]["date-parts"].get(parts) != simdjson::SUCCESS) return {};
  for (const simdjson::dom::element first : parts) {
    simdjson::dom::array date;
    if (first.get(date) != simdjson::SUCCESS) return {};
    // The loop returns on its first pass: only the leading number counts as the year. [[1935, 5,
    // 15]] gives "1935" and [[null]] gives nothing, while an empty inner list lets the outer loop
    // try the next one.
    for (const simdjson::dom::element year : date) {
      std::int64_t y = 0;
      if (year.get(y) == simdjson::SUCCESS && y > 0 && y < 10000) return std::to_string(y);
      return {};
    }
  }
  return {};
}

// A row's fields: tabs, line breaks and backslashes escaped.
void AddField(std::string& row, std::string_view value) {
  // The tab goes before the value, which is why PaperRow starts the row with the time, the one
  // field added without this function.
  row += '\t';
  EscapeTabField(value, row);
}

// The pause before the next request to a service; false when Stop cut it short.
bool WaitUntil(CataloguePage& page, std::chrono::steady_clock::time_point due) {
  while (std::chrono::steady_clock::now() < due) {
    if (page.engine.StopFlag) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !page.engine.StopFlag;
}

// A Retry-After longer than this is not waited for within a run: the look-up fails, and the next
// run asks again.
constexpr long kMostRetryAfterSeconds = 300;

}  // namespace

std::string CrossrefRequest(std::string_view baseUrl, std::string_view doi) {
  std::string url(baseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/works/" + PercentEncode(doi);
}

std::string ArxivRequest(std::string_view baseUrl, std::string_view arxivId) {
  std::string url(baseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/api/query?id_list=" + PercentEncode(arxivId);
}

std::string PaperAgent(std::string_view mailto) {
  std::string address;
  for (const char c : mailto) {
    // Parentheses and ";" are left out because they delimit the comment the address is put into.
    // If no character remains, the agent is composed without the "mailto" part.
    if (static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F && c != '(' && c != ')' &&
        c != ';')
      address += c;
  }
  return "ambrel/" AMBREL_VERSION " (book-title finder" + (address.empty() ? std::string() : "; mailto:" + address) +
         ")";
}

PaperAnswer ParseCrossrefAnswer(std::string_view json, std::string_view doi) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (parser.parse(json.data(), json.size()).get(doc) != simdjson::SUCCESS)
    return {{}, std::string(Tr("ответ Crossref не JSON"))};
  simdjson::dom::element work;
  if (!doc.is_object() || doc["message"].get(work) != simdjson::SUCCESS || !work.is_object())
    return {{}, std::string(Tr("ответ Crossref не того вида (нет message)"))};
  PaperRecord p;
  // The identifier stays as it was asked, while p.doi takes the service's own spelling. Latest is
  // keyed by the former, so a record is found again under the spelling in the book's list.
  p.id = std::string(doi);
  p.source = "crossref";
  p.type = Field(work, "type");
  p.title = FirstOf(work, "title");
  if (const std::string subtitle = FirstOf(work, "subtitle"); !subtitle.empty() && !p.title.empty())
    p.title += ": " + subtitle;
  if (p.title.empty()) return {};  // a record without a title names nothing
  simdjson::dom::array authors;
  if (work["author"].get(authors) == simdjson::SUCCESS) {
    for (const simdjson::dom::element a : authors) {
      PaperAuthor author{Field(a, "family"), Field(a, "given")};
      if (author.family.empty()) author.family = Field(a, "name");  // an organisation
      if (!author.family.empty()) p.authors.push_back(std::move(author));
    }
  }
  p.journal = FirstOf(work, "container-title");
  // The order is a preference: the first date that yields a year wins. Without a print date, an
  // online date of 2019 is taken before an "issued" of 2020; "created" is the last resort.
  for (const char* key : {"published-print", "published-online", "issued", "published", "created"}) {
    if (p.year.empty()) p.year = YearOfDate(work, key);
  }
  p.volume = Field(work, "volume");
  p.issue = Field(work, "issue");
  p.pages = Field(work, "page");
  p.publisher = Field(work, "publisher");
  p.doi = Field(work, "DOI");
  if (p.doi.empty()) p.doi = std::string(doi);
  return {std::move(p), {}};
}

PaperAnswer ParseArxivFeed(std::string_view xml, std::string_view arxivId) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
    return {{}, std::string(Tr("ответ arXiv не XML"))};
  const pugi::xml_node feed = doc.child("feed");
  if (!feed) return {{}, std::string(Tr("ответ arXiv не того вида (нет feed)"))};
  // The first entry with a title is returned. Entries without one are skipped, and a feed with
  // none left gives neither a record nor a failure.
  for (const pugi::xml_node entry : feed.children("entry")) {
    const std::string entryId = entry.child_value("id");
    // An identifier arXiv cannot read comes back as an entry titled "Error".
    if (entryId.find("/api/errors") != std::string::npos) return {};
    PaperRecord p;
    p.id = std::string(kArxiv) + std::string(arxivId);
    p.source = "arxiv";
    p.type = "preprint";
    p.title = OneLine(entry.child_value("title"));
    if (p.title.empty()) continue;
    for (const pugi::xml_node author : entry.children("author")) {
      const std::string name = OneLine(author.child_value("name"));
      if (name.empty()) continue;
      // The feed gives a name as one text, so the last word is taken as the family name: "A. B.
      // Smith" becomes "Smith" and "A. B.". A single word is all family name. OneLine has already
      // removed trailing blanks, which would otherwise leave the family name empty.
      const std::size_t last = name.rfind(' ');
      p.authors.push_back(last == std::string::npos ? PaperAuthor{name, {}}
                                                    : PaperAuthor{name.substr(last + 1), name.substr(0, last)});
    }
    p.year = YearOf(entry.child_value("published"));
    // pugixml does not resolve namespaces, so the element is matched by its literal name, prefix
    // included.
    p.doi = OneLine(entry.child_value("arxiv:doi"));
    p.journal = OneLine(entry.child_value("arxiv:journal_ref"));
    // The 5 skipped below is the length of "/abs/". An id ending in "/abs/2101.00001v2" gives
    // "2101.00001v2", so the version is kept here even if the request named none.
    const std::size_t abs = entryId.rfind("/abs/");
    p.arxivId = abs == std::string::npos ? std::string(arxivId) : OneLine(entryId.substr(abs + 5));
    return {std::move(p), {}};
  }
  return {};
}

std::string PaperTitleText(const PaperRecord& p) {
  constexpr std::size_t kMostAuthors = 6;
  std::string line;
  for (std::size_t i = 0; i < p.authors.size() && i < kMostAuthors; ++i) {
    const std::string initials = Initials(p.authors[i].given);
    line += (i ? ", " : "") + p.authors[i].family + (initials.empty() ? "" : " " + initials);
  }
  if (p.authors.size() > kMostAuthors) line += " et al.";
  // The separator is written only between two parts that are not empty, so a missing journal or
  // year leaves no stray punctuation, and a paper without authors starts with its title.
  const auto add = [&](std::string_view between, std::string_view part) {
    if (part.empty()) return;
    if (!line.empty()) line += between;
    line += part;
  };
  add(" ", p.title);
  if (p.source == "arxiv") {
    add(". ", p.year);
    add(". ", std::string(kArxiv) + p.arxivId);
    return line;
  }
  add(" // ", p.journal);
  add(". ", p.year);
  // Volume "12" with issue "3" gives "12(3)", and without an issue "12". An issue without a volume
  // is left out.
  add(". ", p.volume.empty() ? std::string() : p.volume + (p.issue.empty() ? "" : "(" + p.issue + ")"));
  add(". ", p.pages);
  add(". ", p.doi.empty() ? std::string() : "DOI " + p.doi);
  return line;
}

std::string PaperRow(const PaperRecord& p, std::string_view time) {
  std::string row(time);
  AddField(row, p.id);
  AddField(row, p.source);
  AddField(row, p.type);
  std::string names;
  for (const PaperAuthor& a : p.authors) {
    // A line an author, the family name and the given names a tab apart (escaped in the row).
    if (!names.empty()) names += '\n';
    names += a.family + '\t' + a.given;
  }
  const std::string& authors = names;
  // This order is the file's format: ParsePaperRow reads these ten back by position, as fields 3
  // to 12. A change here needs the same change there, and rows already written keep the old order.
  for (const std::string* field : {&authors, &p.title, &p.journal, &p.year, &p.volume, &p.issue, &p.pages,
                                   &p.publisher, &p.doi, &p.arxivId})
    AddField(row, *field);
  return row;
}

std::optional<PaperRecord> ParsePaperRow(std::string_view row) {
  if (!NextField(row)) return std::nullopt;  // the time
  std::string fields[13];
  // Thirteen fields follow the time: id, source, type and the ten that PaperRow lists. A row that
  // lacks one, or holds one that cannot be unescaped, is refused whole.
  for (int i = 0; i < 13; ++i) {
    const auto field = NextField(row, i == 12);
    if (!field) return std::nullopt;
    auto value = UnescapeTabField(*field);
    if (!value) return std::nullopt;
    fields[i] = std::move(*value);
  }
  PaperRecord p;
  p.id = fields[0];
  // Latest uses the id as its key, so a row without one is of no use.
  if (p.id.empty()) return std::nullopt;
  p.source = fields[1];
  p.type = fields[2];
  std::string_view authors = fields[3];
  while (!authors.empty()) {
    // The last author has no line break after it, so the end is capped at the size. For
    // "A\tb\nC\td" the first pass has end 3 and removes 4 characters; the second also has end 3,
    // and the cap below removes just the 3 that are left.
    const std::size_t end = std::min(authors.find('\n'), authors.size());
    const std::string_view one = authors.substr(0, end);
    const std::size_t tab = one.find('\t');
    p.authors.push_back(tab == std::string_view::npos
                            ? PaperAuthor{std::string(one), {}}
                            : PaperAuthor{std::string(one.substr(0, tab)), std::string(one.substr(tab + 1))});
    authors.remove_prefix(std::min(end + 1, authors.size()));
  }
  p.title = fields[4];
  p.journal = fields[5];
  p.year = fields[6];
  p.volume = fields[7];
  p.issue = fields[8];
  p.pages = fields[9];
  p.publisher = fields[10];
  p.doi = fields[11];
  p.arxivId = fields[12];
  return p;
}

bool PapersFile::Append(const PaperRecord& paper) const {
  // Rows are only added here. A repeated look-up leaves the earlier row in the file, and the
  // choice between them is made on reading.
  return AppendRow(path_, PaperRow(paper, LocalTimeNow("%Y-%m-%d %H:%M:%S")));
}

std::unordered_map<std::string, PaperRecord> PapersFile::Latest() const {
  return LatestRows<PaperRecord>(path_, ParsePaperRow, [](const PaperRecord& p) { return p.id; });
}

bool TitleOnFirstPages(std::string_view pageText, std::string_view title) {
  // Looks for the second form feed, so the first two pages are compared. With fewer than two the
  // position is npos and substr takes the whole text.
  std::size_t end = pageText.find('\f');
  if (end != std::string_view::npos) end = pageText.find('\f', end + 1);
  const std::vector<std::string> page = SplitOnBlanks(FoldWords(pageText.substr(0, end)));
  if (page.empty()) return true;
  std::size_t words = 0, found = 0;
  for (const std::string& w : SplitOnBlanks(FoldWords(title))) {
    // The size is in bytes: in UTF-8 a one-letter Cyrillic word has two and is skipped, while a
    // two-letter one has four and counts.
    if (w.size() < 3) continue;  // "of", "и", "a"
    ++words;
    found += std::find(page.begin(), page.end(), w) != page.end();
  }
  // Three fifths without division: of 5 words 3 must be found (15 >= 15), and of 4 also 3, since 2
  // gives 10 against 12. A title with no word long enough to count does not pass.
  return words > 0 && found * 5 >= words * 3;
}

bool FindNameBookPaper(CataloguePage& page, const std::string& doiPath, const std::string& nameBookPath) {
  Engine& engine = page.engine;
  const Settings& s = engine.settings();
  // The path must end in a four-character extension, because its length is cut without looking at
  // it.
  const std::string book = doiPath.substr(0, doiPath.size() - 4);  // without ".DOI"
  const std::string pages = ReadSatelliteText(book + ".txt");
  const std::string agent = PaperAgent(s.text("EditMailtoCrossref"));
  std::size_t asked = 0;
  for (const std::string& line : SplitTextLines(ReadSatelliteText(doiPath))) {
    const std::string id(TrimControl(line));
    if (id.empty()) continue;
    // Blank lines are not counted, but identifiers that failed or were unknown are, so the limit
    // bounds the identifiers tried for one book.
    if (++asked > kMostPaperIds) break;  // a paper's own come first; the rest would be its references
    // The prefix must match exactly, case included; any other identifier goes to Crossref as a
    // DOI.
    const bool arxiv = id.starts_with(kArxiv);
    const std::string url = arxiv ? ArxivRequest(s.text("EditUrlArxiv"), id.substr(kArxiv.size()))
                                  : CrossrefRequest(s.text("EditUrlCrossref"), id);
    // Only arXiv requests are spaced out here. The time lives in the page, so the pause also holds
    // between books that share it.
    if (arxiv && !WaitUntil(page, page.lastArxivRequest + std::chrono::seconds(std::max(0, s.number("SpinEditWaitArxiv")))))
      return false;
    std::string failure;
    DownloadReply reply;
    std::uint64_t bytes = DownloadUrl(engine, url, page.path, &failure, agent, &reply);
    // A negative number of seconds means the service named no time; it passes this test and
    // becomes 60 below. A reply of 120 is waited out, while 301 goes straight to the failure
    // branch. The second attempt is not repeated, whatever it returns.
    if (bytes == 0 && reply.status == 429 && reply.retryAfterSeconds <= kMostRetryAfterSeconds) {
      // Asked to come back later: once, after the time the service names (a minute when it names none).
      const long wait = reply.retryAfterSeconds >= 0 ? reply.retryAfterSeconds : 60;
      engine.ShowStatus(TrArgs("429 Too Many Requests: жду %1 с, %2", {std::to_string(wait), url}));
      if (!WaitUntil(page, std::chrono::steady_clock::now() + std::chrono::seconds(wait))) return false;
      bytes = DownloadUrl(engine, url, page.path, &failure, agent, &reply);
    }
    // Set before the result is examined, so a failed request also holds back the next one.
    if (arxiv) page.lastArxivRequest = std::chrono::steady_clock::now();
    if (bytes == 0) {
      // Checked first, so a download cut short by a stop is not recorded as a failure of the
      // service.
      if (engine.StopFlag) return false;
      if (reply.status == 404) continue;  // the service does not know it
      if (page.failure.empty()) page.failure = failure.empty() ? TrArgs("пустой ответ: %1", {url}) : failure;
      continue;
    }
    const std::string answerText = ReadFileBytes(page.path);
    const PaperAnswer answer = arxiv ? ParseArxivFeed(answerText, id.substr(kArxiv.size()))
                                     : ParseCrossrefAnswer(answerText, id);
    if (!answer.failure.empty()) {
      if (page.failure.empty()) page.failure = answer.failure + ": " + url;
      continue;
    }
    if (!answer.record) continue;
    // A mismatch is logged but is not a failure, and the next identifier gets its turn.
    if (!TitleOnFirstPages(pages, answer.record->title)) {
      engine.hooks().appendLog(
          OperationId::Papers,
          TrArgs(" %1: \"%2\" - не эта статья (заглавия нет на первых страницах)", {id, answer.record->title}));
      continue;
    }
    const std::string title = PaperTitleText(*answer.record);
    // The title is saved before the record, so a failed save leaves no row for a title that was
    // not written.
    if (!SaveTextRetry(title + "\r\n", nameBookPath, TextFileForm::Cp1251OrUtf8Bom)) return false;
    engine.hooks().appendLog(OperationId::Papers, " " + title);
    const PapersFile papers(engine.programFile(kPapersFileName));
    // A row that could not be added is only logged; the result stays true because the title is
    // already in place.
    if (!papers.Append(*answer.record))
      engine.hooks().appendLog(OperationId::Papers, TrArgs(" Не удалось записать %1", {kPapersFileName}));
    return true;
  }
  return false;
}

}  // namespace ambrel
