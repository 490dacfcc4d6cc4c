/*
 * Turns a gzip dump of editions into one text base, a line per ISBN, with author names looked up
 * from a second dump. ConvertOpenLibrary runs the authors dump first, because the name map must be
 * complete before editions are converted. Both dumps go through RunDump, whose `work` callback
 * fills a piece per block on the worker threads and whose `use` callback joins the pieces in
 * order. Shared results (the name map, the output, the counts) change only in `use`, so the
 * workers need no lock. The output is committed only after the editions dump was read whole.
 */
#include "basebuild/open_library.h"

#include <simdjson.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "basebuild/base_builder.h"
#include "basebuild/base_records.h"
#include "basebuild/gzip_lines.h"
#include "lookup/local_isbn_base.h"
#include "lookup/open_library_titles.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/file_retry.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// RunDump's callers pass `padded` as true, so simdjson parses each line in place and may read
// beyond its end. For the last line of a block those bytes are the padding.
static_assert(kLineBlockPadding >= simdjson::SIMDJSON_PADDING,
              "the blocks' padding is what simdjson reads past a line");

using simdjson::dom::element;

// A value made fit for a base field: no ";" (the field separator) and no control character
// (a line break would split the record), blanks at the ends trimmed.
void AppendField(std::string& out, std::string_view value) {
  // `out` may already hold earlier fields; trimming must stop here, or it would eat into them.
  const std::size_t start = out.size();
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    // Each unfit byte becomes one blank, so " a;b\n" ends up as "a b". Bytes from 0x80 up pass
    // unchanged, which keeps UTF-8 sequences whole.
    out += (c == ';' || b < 0x20 || b == 0x7F) ? ' ' : c;
  }
  std::size_t first = start;
  while (first < out.size() && out[first] == ' ') ++first;
  out.erase(start, first - start);
  while (out.size() > start && out.back() == ' ') out.pop_back();
}

// A missing key and a value that is not a string both give an empty view. The view points into the
// parser's document and dies with the next parse.
std::string_view StringOf(const element& doc, const char* key) {
  std::string_view v;
  if (doc[key].get(v) != simdjson::SUCCESS) return {};
  return v;
}

// The columns of a dump line: type and JSON; false when it has fewer than five.
bool SplitDumpLine(std::string_view line, std::string_view& type, std::string_view& json) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::size_t at = 0;
  // Four tabs must be found; the JSON is all that follows the fourth, so a later tab stays in it.
  // `type` may be set even when the result is false.
  for (int column = 0; column < 4; ++column) {
    const std::size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos) return false;
    if (column == 0) type = line.substr(0, tab);
    at = tab + 1;
  }
  json = line.substr(at);
  return true;
}

}  // namespace

std::uint64_t AuthorNumber(std::string_view key) {
  constexpr std::string_view kPrefix = "/authors/OL";
  // The prefix ends in "L", so a key that passes both tests is longer than the prefix, and the two
  // removals below cannot overlap.
  if (!key.starts_with(kPrefix) || !key.ends_with('A')) return 0;
  key.remove_prefix(kPrefix.size());
  key.remove_suffix(1);
  // Eighteen digits stay below 10^18, which fits 64 bits, so the sum below cannot overflow.
  if (key.empty() || key.size() > 18) return 0;
  std::uint64_t n = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// The line's kind is settled before anything is appended: `out` and `isbns` stay as they were
// unless the result is Edition. The string views taken from `doc` hold only until this parser's
// next parse, so what is kept is copied into strings.
DumpLine ConvertEditionLine(simdjson::dom::parser& parser, std::string_view line, bool padded,
                            const AuthorNames* authors, const EditionOptions& options, std::string& out,
                            std::uint64_t& isbns) {
  std::string_view type, json;
  if (!SplitDumpLine(line, type, json)) return DumpLine::Cut;
  if (type != "/type/edition") return DumpLine::NotEdition;
  element doc;
  // The third argument asks simdjson to copy the text first, needed when no readable padding
  // follows it.
  if (parser.parse(json.data(), json.size(), !padded).get(doc) != simdjson::SUCCESS || !doc.is_object())
    return DumpLine::BadJson;

  // The fields after the key, the same for every ISBN of the edition.
  std::string fields;
  simdjson::dom::array list;
  std::vector<std::string_view> publishers;
  if (doc["publishers"].get(list) == simdjson::SUCCESS) {
    for (const element p : list) {
      std::string_view name;
      if (p.get(name) == simdjson::SUCCESS) publishers.push_back(name);
    }
  }
  const std::string title =
      EditionTitle(StringOf(doc, "title_prefix"), StringOf(doc, "title"), StringOf(doc, "subtitle"), publishers);
  std::string names;
  if (authors != nullptr && doc["authors"].get(list) == simdjson::SUCCESS) {
    for (const element a : list) {
      std::string_view key;
      if (a["key"].get(key) != simdjson::SUCCESS) continue;
      // A malformed key gives 0, and ReadAuthorLine rejects number 0, so the lookup finds nothing
      // for it.
      const auto found = authors->find(AuthorNumber(key));
      if (found != authors->end() && !found->second.empty()) (names += names.empty() ? "" : ", ") += found->second;
    }
  }
  // Reached without an author map as well as when none of the edition's keys has a name in it.
  if (names.empty()) names = StringOf(doc, "by_statement");
  std::string pages;
  std::int64_t count = 0;
  double countReal = 0;
  // A count written as a real, such as 245.0, fails the integer read and is taken by the second
  // branch as "245". The bounds there keep the cast in range and drop zero, negative and absurd
  // values, leaving the field empty.
  if (doc["number_of_pages"].get(count) == simdjson::SUCCESS && count > 0) {
    pages = std::to_string(count);
  } else if (doc["number_of_pages"].get(countReal) == simdjson::SUCCESS && countReal >= 1 && countReal < 1e9) {
    pages = std::to_string(static_cast<std::int64_t>(countReal));
  }
  fields += ';';
  AppendField(fields, title);
  fields += ';';
  AppendField(fields, names);
  fields += ';';
  AppendField(fields, YearOf(StringOf(doc, "publish_date")));
  fields += ';';
  fields += pages;
  fields += ';';

  std::string key;
  bool any = false;
  // An edition with both kinds gets a line for each, the isbn_13 ones first. Repeated numbers are
  // not merged.
  for (const char* array : {"isbn_13", "isbn_10"}) {
    if (doc[array].get(list) != simdjson::SUCCESS) continue;
    for (const element i : list) {
      std::string_view isbn;
      if (i.get(isbn) != simdjson::SUCCESS) continue;
      NormalizeIsbnInto(isbn, key);
      // An ISBN that normalizes to nothing gives no line and leaves `any` alone, so an edition
      // with only such numbers counts as one without ISBN.
      if (key.empty()) continue;
      out += key;
      out += fields;
      AppendField(out, isbn);
      out += "\r\n";
      ++isbns;
      any = true;
    }
  }
  // This line has an empty key and an empty last field, and is not counted in `isbns`.
  if (!any && !options.isbnOnly) {
    out += fields;
    out += "\r\n";
  }
  return DumpLine::Edition;
}

// `number` and `name` are left untouched when the line is not an author or does not parse; after
// that they are overwritten even if the result is false.
bool ReadAuthorLine(simdjson::dom::parser& parser, std::string_view line, bool padded, std::uint64_t& number,
                    std::string& name) {
  std::string_view type, json;
  if (!SplitDumpLine(line, type, json) || type != "/type/author") return false;
  element doc;
  if (parser.parse(json.data(), json.size(), !padded).get(doc) != simdjson::SUCCESS || !doc.is_object()) return false;
  number = AuthorNumber(StringOf(doc, "key"));
  // AppendField only appends, and ReadAuthors passes a string it has just moved from, so it must
  // be emptied first.
  name.clear();
  AppendField(name, StringOf(doc, "name"));
  return number != 0 && !name.empty();
}

namespace {

// The lines of a kind the log names: how many, and the numbers of the first few.
struct LineTally {
  static constexpr std::size_t kShown = 5;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> first;
  void add(std::uint64_t line) {
    if (first.size() < kShown) first.push_back(line);
    ++count;
  }
  // Joins the tally of a later block: its numbers fill only the places still free, while its count
  // is added in full. With 3 and 8 held, adding 12, 15, 20 and 31 shows 3, 8, 12, 15, 20 and
  // counts 6.
  void add(const LineTally& more) {
    for (const std::uint64_t l : more.first) {
      if (first.size() < kShown) first.push_back(l);
    }
    count += more.count;
  }
  // The dots appear only when there are more lines than numbers kept; a count of zero stands
  // alone, without brackets.
  std::string text() const {
    std::string t = std::to_string(count);
    if (count == 0) return t;
    t += Tr(" (строки ");
    for (std::size_t i = 0; i < first.size(); ++i) t += (i ? ", " : "") + std::to_string(first[i]);
    return t + (count > first.size() ? ", ...)" : ")");
  }
};

// Serves both dumps: the authors run fills `authors`, the editions run `output` and the tallies.
struct EditionPiece {
  std::string output;
  std::uint64_t lines = 0, editions = 0, isbns = 0;
  LineTally notEditions, cut, badJson;
  std::vector<std::pair<std::uint64_t, std::string>> authors;
  std::uint64_t fileBytes = 0;
  // Leaves `fileBytes` out because RunDump assigns it for every block.
  void reset() {
    output.clear();
    authors.clear();
    lines = editions = isbns = 0;
    notEditions = cut = badJson = {};
  }
};

// Walks the lines of a block with their numbers.
template <class Each>
void ForEachLine(const LineBlock& block, Each each) {
  // Views stay inside the block, so its padding still follows the last line. A last line without
  // "\n" is passed on too, a final "\n" adds no empty line, and blank lines keep their numbers.
  const std::string_view text = block.text();
  std::uint64_t number = block.firstLine;
  for (std::size_t at = 0; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(at, end - at), number);
    at = end + 1;
  }
}

// Runs a dump through the cores: `work` turns a block into a piece, `use` takes the pieces in order
// here. False when the dump could not be read to its end (the reason logged) or Stop was pressed.
template <class Work, class Use>
bool RunDump(Engine& engine, const std::string& path, Work work, Use use) {
  UiHooks& hooks = engine.hooks();
  GzipLineReader reader(path);
  ProgressMeter progress(hooks, reader.fileSize());
  std::uint64_t lines = 0;
  const bool whole = ConvertBlocks<LineBlock, EditionPiece>(
      engine, [&](LineBlock& block) { return reader.next(block); },
      [&](const LineBlock& block, EditionPiece& piece) {
        piece.reset();
        // A parser holds the document it parsed last, so threads cannot share one; keeping it per
        // thread also reuses its buffers between blocks.
        thread_local simdjson::dom::parser parser;
        work(parser, block, piece);
        // These numbers join the cut lines after those `work` found in the same block.
        for (const std::uint64_t l : block.overlong) piece.cut.add(l);
        piece.fileBytes = block.fileBytes;
      },
      [&](EditionPiece& piece) {
        lines += piece.lines;
        use(piece);
        hooks.showCount(OperationId::OpenLibraryDump,
                        TrArgs("%1 строк, %2 из %3 МБ", {std::to_string(lines), std::to_string(piece.fileBytes >> 20),
                                                         std::to_string(reader.fileSize() >> 20)}));
        progress.step(piece.fileBytes, path);
      });
  if (!whole) return false;
  // Checked even after every block went through: a reader that failed midway also stops giving
  // blocks, and the part before the failure must not pass for the whole dump.
  if (!reader.failure().empty()) {
    hooks.appendLog(OperationId::OpenLibraryDump, TrArgs(" Ошибка: %1: %2", {path, reader.failure()}));
    return false;
  }
  return true;
}

// The authors dump read into names by key; false when it was not read whole.
bool ReadAuthors(Engine& engine, const std::string& path, AuthorNames& authors) {
  return RunDump(
      engine, path,
      [](simdjson::dom::parser& parser, const LineBlock& block, EditionPiece& piece) {
        std::uint64_t number = 0;
        std::string name;
        ForEachLine(block, [&](std::string_view line, std::uint64_t) {
          ++piece.lines;
          if (ReadAuthorLine(parser, line, true, number, name)) piece.authors.emplace_back(number, std::move(name));
        });
      },
      [&](EditionPiece& piece) {
        // When a key occurs twice, the later line of the dump wins, whichever thread finished
        // first.
        for (auto& [number, name] : piece.authors) authors.insert_or_assign(number, std::move(name));
      });
}

// The base so far, for CBoxAppendOpenLibrary: in UTF-8 (a Windows-1251 base is converted: one
// base, one encoding), its byte-order mark left out (the new one stands before it).
void CarryOverBase(BaseOutput& out) {
  // Only the first chunk can carry the mark, and what it shows decides for all later chunks.
  // Without a mark the bytes are taken as Windows-1251.
  bool first = true, utf8 = false;
  out.carryOver([&](std::string_view bytes, std::string& scratch) {
    if (first && bytes.starts_with(kUtf8Bom)) {
      utf8 = true;
      bytes.remove_prefix(kUtf8Bom.size());
    }
    first = false;
    // The converted text is kept in the caller's `scratch`, so the returned view outlives this
    // call. Windows-1251 has one byte a character, so a chunk may be split anywhere.
    return utf8 ? bytes : std::string_view(scratch = Cp1251ToUtf8(bytes));
  });
}

// What the editions dump gave, for the log.
struct EditionCounts {
  std::uint64_t lines = 0, editions = 0, isbns = 0;
  LineTally notEditions, cut, badJson;
};

// The editions dump converted into `out`; false when it was not read whole.
bool ConvertEditions(Engine& engine, const std::string& path, const AuthorNames& authors, const EditionOptions& options,
                     BaseOutput& out, EditionCounts& counts) {
  return RunDump(
      engine, path,
      [&](simdjson::dom::parser& parser, const LineBlock& block, EditionPiece& piece) {
        ForEachLine(block, [&](std::string_view line, std::uint64_t number) {
          ++piece.lines;
          // An empty map is passed as null, which sends the edition straight to its
          // "by_statement". The workers share the map and only read it.
          switch (ConvertEditionLine(parser, line, true, authors.empty() ? nullptr : &authors, options, piece.output,
                                     piece.isbns)) {
            case DumpLine::Edition:
              ++piece.editions;
              break;
            case DumpLine::NotEdition:
              piece.notEditions.add(number);
              break;
            case DumpLine::Cut:
              piece.cut.add(number);
              break;
            case DumpLine::BadJson:
              piece.badJson.add(number);
              break;
          }
        });
      },
      [&](EditionPiece& piece) {
        // Pieces arrive in dump order, so the base keeps the order of the dump and the tallies
        // keep the earliest blocks' line numbers.
        out.put(piece.output);
        counts.lines += piece.lines;
        counts.editions += piece.editions;
        counts.isbns += piece.isbns;
        counts.notEditions.add(piece.notEditions);
        counts.cut.add(piece.cut);
        counts.badJson.add(piece.badJson);
      });
}

}  // namespace

bool ConvertOpenLibrary(Engine& engine, const std::string& editionsPath, const std::string& authorsPath,
                        const std::string& outputPath) {
  UiHooks& hooks = engine.hooks();
  hooks.clearLog(OperationId::OpenLibraryDump);
  engine.StopFlag = false;
  auto log = [&](const std::string& utf8) { hooks.appendLog(OperationId::OpenLibraryDump, utf8); };
  for (const std::string& path : {editionsPath, authorsPath}) {
    if (path == authorsPath && path.empty()) continue;
    if (!FileExists(path)) {
      log(TrArgs(" Файл не найден%1", {path}));
      return false;
    }
  }
  const Settings& settings = engine.settings();
  const EditionOptions options{settings.checked("CBoxWithISBNOnlyOpenLibrary")};
  // Reads the stop flag when called, to tell a Stop from a failure.
  auto notChanged = [&] {
    log(TrArgs(engine.StopFlag ? Tr(" Остановлено. Файл %1 не изменён.") : Tr(" Файл %1 не изменён."), {outputPath}));
  };

  ConversionStatus status(engine, outputPath);
  AuthorNames authors;
  if (!authorsPath.empty()) {
    status.working(authorsPath);
    log(TrArgs(" чтение авторов... %1", {authorsPath}));
    if (!ReadAuthors(engine, authorsPath, authors)) {
      // A read failure was already logged by RunDump; a Stop was not, so it is reported here.
      if (engine.StopFlag) notChanged();
      return false;
    }
    log(TrArgs(" авторов - %1", {std::to_string(authors.size())}));
  }

  status.working(editionsPath);
  log(TrArgs(" чтение изданий... %1", {editionsPath}));
  BaseOutput out(outputPath);  // nothing replaces the output unless the whole dump was read
  // The mark must go first; CarryOverBase drops the old base's own, or a second would land in the
  // middle of the text.
  out.put(kUtf8Bom);
  if (settings.checked("CBoxAppendOpenLibrary") && FileExists(outputPath)) {
    CarryOverBase(out);
    log(TrArgs(" дописываем к %1", {outputPath}));
  }
  out.checkWritten();  // an output that cannot be written ends it before the dump is read in vain
  EditionCounts counts;
  if (!ConvertEditions(engine, editionsPath, authors, options, out, counts)) {
    notChanged();
    return false;
  }
  log(TrArgs(" запись в файл... %1", {outputPath}));
  // Success and the counts are logged only once the new file is in place.
  out.commit();
  status.written();
  log(" Ok. " + outputPath);
  log(TrArgs(" Строк в дампе - %1", {std::to_string(counts.lines)}));
  log(TrArgs(" Изданий - %1", {std::to_string(counts.editions)}));
  // Counts lines, not editions: an edition with two usable ISBNs adds two, one without adds none.
  log(TrArgs(" Записей с ISBN - %1", {std::to_string(counts.isbns)}));
  log(TrArgs(" Не издания - %1", {counts.notEditions.text()}));
  log(TrArgs(" Обрезанные строки - %1", {counts.cut.text()}));
  log(TrArgs(" JSON не разобран - %1", {counts.badJson.text()}));
  return true;
}

}  // namespace ambrel
