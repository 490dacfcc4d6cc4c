/*
 * Builds title lines for the ISBNs of one book from a web books API and saves them as a satellite
 * file. FindNameBookOpenLibrary drives the work: it normalises an ISBN, waits its turn, has
 * OpenLibraryRequest make the URL, downloads the answer to page.path and reads that file back into
 * ParseOpenLibraryAnswer. The request, parsing and EditionTitle functions keep no state; the page
 * carries the time of the last request and the first failure.
 */
#include "lookup/open_library_titles.h"

#include <simdjson.h>

#include <chrono>
#include <thread>

#include "lookup/download.h"
#include "lookup/isbn_owner.h"
#include "lookup/local_isbn_base.h"
#include "lookup/title_resolution.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

std::string EditionTitle(std::string_view prefix, std::string_view title, std::string_view subtitle,
                         const std::vector<std::string_view>& publishers) {
  std::string t(prefix);
  if (!t.empty() && t.back() != ' ') t += ' ';
  t += title;
  if (!subtitle.empty()) {
    t += ": ";
    t += subtitle;
  }
  std::string names;
  for (const std::string_view p : publishers) {
    // Empty publishers are skipped before the separator is chosen, so "A", "", "B" gives "A, B".
    if (!p.empty()) (names += names.empty() ? "" : ", ") += p;
  }
  // Final dots and blanks are cut only when the mark follows; a title without publishers keeps its
  // closing dot.
  if (!names.empty()) {
    while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.pop_back();
    (t += kPublisherMark) += names;
  }
  return t;
}

std::string OpenLibraryRequest(std::string_view baseUrl, std::string_view key) {
  std::string url(baseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/api/books?bibkeys=ISBN:" + PercentEncode(key) + "&format=json&jscmd=data";
}

OpenLibraryAnswer ParseOpenLibraryAnswer(std::string_view json, std::string_view key) {
  // The string views taken below point into this parser's memory, so the line must be composed
  // before the function returns.
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (parser.parse(json.data(), json.size()).get(doc) != simdjson::SUCCESS)
    return {{}, std::string(Tr("ответ не JSON"))};
  if (!doc.is_object()) return {{}, std::string(Tr("ответ JSON не того вида (не объект)"))};
  simdjson::dom::element edition;
  // An unknown ISBN leaves both fields empty, which the caller passes over without recording a
  // failure. The key must be spelled as it was in the request.
  if (doc["ISBN:" + std::string(key)].get(edition) != simdjson::SUCCESS || !edition.is_object()) return {};
  auto text = [](const simdjson::dom::element& e, const char* field) {
    std::string_view v;
    return e[field].get(v) == simdjson::SUCCESS ? v : std::string_view();
  };
  // jscmd=data names people and publishers as objects with a "name".
  auto names = [&](const char* field) {
    std::vector<std::string_view> out;
    simdjson::dom::array list;
    if (edition[field].get(list) == simdjson::SUCCESS) {
      for (const simdjson::dom::element item : list) {
        if (const std::string_view n = text(item, "name"); !n.empty()) out.push_back(n);
      }
    }
    return out;
  };
  const std::string_view title = text(edition, "title");
  if (title.empty()) return {};
  std::string authors;
  for (const std::string_view a : names("authors")) (authors += authors.empty() ? "" : ", ") += a;
  // The free-text statement stands in only when no author object gave a name.
  if (authors.empty()) authors = text(edition, "by_statement");
  std::string pages;
  if (std::int64_t n = 0; edition["number_of_pages"].get(n) == simdjson::SUCCESS && n > 0) pages = std::to_string(n);
  const std::string line =
      TitleText(BlankControlCharacters(authors),
                BlankControlCharacters(EditionTitle({}, title, text(edition, "subtitle"), names("publishers"))),
                YearOf(text(edition, "publish_date")), pages, key);
  return {line, {}};
}

namespace {

// The pause before the next request of the run; false when a stop cut it short.
bool WaitTurn(CataloguePage& page, int seconds) {
  // Counted from the last request: with a pause of 5 s and 3 s already gone, about 2 s are slept.
  // Short sleeps let a stop take effect quickly.
  const auto due = page.lastRequest + std::chrono::seconds(std::max(seconds, 0));
  while (std::chrono::steady_clock::now() < due) {
    if (page.engine.StopFlag) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !page.engine.StopFlag;
}

}  // namespace

bool FindNameBookOpenLibrary(CataloguePage& page, const std::string& isbnPath, const std::string& nameBookPath) {
  Engine& engine = page.engine;
  const Settings& settings = engine.settings();
  const std::string base = settings.text("EditUrlOpenLibrary");
  const int wait = settings.number("SpinEditWaitOpenLibrary");
  std::string found;
  BookIsbns own(engine, isbnPath);
  for (const std::string& isbn : SplitTextLines(LoadTextRetry(isbnPath))) {
    const std::string key = NormalizeIsbn(isbn);
    if (key.size() < 10) continue;
    const IsbnJudgement judged = own.Judge(isbn);
    // Decided before the wait, so a cited ISBN costs neither a pause nor a request.
    if (judged.owner == IsbnOwner::Cited) continue;
    // A stop leaves without saving, even if earlier ISBNs already gave lines.
    if (!WaitTurn(page, wait)) return false;
    const std::string url = OpenLibraryRequest(base, key);
    std::string failure;
    page.lastRequest = std::chrono::steady_clock::now();
    const std::uint64_t bytes = DownloadUrl(engine, url, page.path, &failure, kOpenLibraryAgent);
    // Stamped again after the download, so the pause runs from its end and a slow answer does not
    // use it up.
    page.lastRequest = std::chrono::steady_clock::now();
    if (bytes == 0) {
      if (engine.StopFlag) return false;
      // Only the first failure is kept, and the loop goes on: a later ISBN may still give a title.
      if (page.failure.empty()) page.failure = failure.empty() ? TrArgs("пустой ответ: %1", {url}) : failure;
      continue;
    }
    const OpenLibraryAnswer answer = ParseOpenLibraryAnswer(ReadFileBytes(page.path), key);
    if (!answer.failure.empty()) {
      if (page.failure.empty()) page.failure = answer.failure + ": " + url;
      continue;
    }
    if (answer.line.empty()) continue;
    // In doubt, the book must show the title (the answer's line is its authors and title).
    if (!own.Keep(isbn, judged, {{answer.line.substr(0, answer.line.rfind(" ISBN ")), "", "", "", ""}})) continue;
    const std::string line = CleanNameCompact(answer.line);
    if (line != kBlankName) found += line + "\r\n";
  }
  // With nothing found the satellite is not written, so one already there stays as it was.
  if (found.empty()) return false;
  // Windows-1251 when it fits, otherwise UTF-8 behind a mark: a title is never made "?".
  return SaveTextRetry(found, nameBookPath, TextFileForm::Cp1251OrUtf8Bom);
}

}  // namespace ambrel
