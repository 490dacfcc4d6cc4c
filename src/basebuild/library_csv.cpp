#include "basebuild/library_csv.h"

#include <algorithm>
#include <cstring>

#include "basebuild/base_builder.h"
#include "basebuild/base_records.h"
#include "lookup/local_isbn_base.h"
#include "shell/byte_scan.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

bool Blank(char c) { return c >= 1 && c <= 32; }

constexpr std::string_view kRepeatSeparator = "\";\"";  // a repeated subfield inside a value

// Where the separators of repeated subfields start, left to right without overlap (as a
// replace-all would take them); found from their rare ";", not from the common quotes. Returns
// whether the line has a ";" at all.
bool FindRepeatSeparators(std::string_view line, std::vector<std::size_t>& at) {
  at.clear();
  std::size_t semi = line.find(';');
  if (semi == std::string_view::npos) return false;
  for (std::size_t from = 0; semi != std::string_view::npos; semi = line.find(';', from + 1)) {
    if (semi > 0 && semi + 1 < line.size() && line[semi - 1] == '"' && line[semi + 1] == '"' && semi - 1 >= from) {
      at.push_back(semi - 1);
      from = semi + 2;
    } else {
      from = semi;
    }
  }
  return true;
}

using Values = std::vector<std::string_view>;

// The values of a comma list (see SplitCommaText): views into the text, or into `scratch` for a
// value with a doubled quote, which has to be written anew. A separator of repeated subfields
// (`";"` at a place in `literals`) is plain text, never a quote. Only ASCII marks matter, so the
// text may be UTF-8 or Windows-1251. Nothing is allocated once `scratch` is as long as the
// longest line: this runs for every line of exports of millions of lines.
std::size_t SplitValues(std::string_view s, const std::vector<std::size_t>& literals, std::string& scratch,
                        Values& values) {
  scratch.clear();
  scratch.reserve(s.size());  // no value is longer than the text: the views into it stay valid
  values.clear();
  const char* const b = s.data();
  const char* const e = b + s.size();
  auto literal = [&](const char* at) {
    return !literals.empty() && std::binary_search(literals.begin(), literals.end(), static_cast<std::size_t>(at - b));
  };
  const char* p = b;
  while (p < e && Blank(*p)) ++p;
  while (p < e) {
    if (*p == '"' && !literal(p)) {
      const char* piece = ++p;  // the part of the value not yet in `scratch`
      const char* end = e;      // no closing quote: the value runs to the end of the line
      std::size_t copied = std::string::npos;
      while (p < e) {
        const char* quote = FindByte(p, e, '"');
        if (quote == e) {
          p = e;
        } else if (literal(quote)) {
          p = quote + 3;
        } else if (quote + 1 < e && quote[1] == '"' && !literal(quote + 1)) {  // "" is one quote
          if (copied == std::string::npos) copied = scratch.size();
          scratch.append(piece, quote + 1);
          p = piece = quote + 2;
        } else {
          end = quote;
          p = quote + 1;
          break;
        }
      }
      if (copied == std::string::npos) {
        values.emplace_back(piece, static_cast<std::size_t>(end - piece));
      } else {
        scratch.append(piece, end);
        values.emplace_back(scratch.data() + copied, scratch.size() - copied);
      }
    } else {
      const char* start = p;
      while (p < e && *p != ',' && !Blank(*p)) ++p;
      values.emplace_back(start, static_cast<std::size_t>(p - start));
    }
    while (p < e && Blank(*p)) ++p;
    if (p < e && *p == ',') {
      ++p;
      while (p < e && Blank(*p)) ++p;
      if (p == e) values.emplace_back(e, 0);
    }
  }
  return values.size();
}

// The same into `values`, whose strings are reused; returns how many values there are (the
// vector may hold more, left over).
std::size_t SplitCommaTextInto(std::string_view s, std::vector<std::string>& values) {
  std::string scratch;
  Values views;
  const std::size_t count = SplitValues(s, {}, scratch, views);
  if (values.size() < count) values.resize(count);
  for (std::size_t k = 0; k < count; ++k) values[k].assign(views[k]);
  return count;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> values;
  values.resize(SplitCommaTextInto(text, values));
  return values;
}

namespace {
void BlankParenthesesInPlace(std::string& out) {
  if (std::none_of(out.begin(), out.end(), [](char c) { return c == '(' || c == ')'; })) return;
  int depth = 0;
  for (char& c : out) {
    if (c == '(') {
      ++depth;
      c = ' ';
    } else if (c == ')') {
      if (depth > 0) --depth;
      c = ' ';
    } else if (depth > 0) {
      c = ' ';
    }
  }
}
}  // namespace

std::string BlankParentheses(std::string_view text) {
  std::string out(text);
  BlankParenthesesInPlace(out);
  return out;
}

std::string SemicolonsToSpaces(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ';') c = ' ';
  }
  return out;
}

bool SplitLibraryCsvLine(std::string_view line, LibraryRecord& record, std::string& report,
                         std::vector<std::string>& values) {
  std::vector<std::size_t> literals;
  FindRepeatSeparators(line, literals);
  std::string scratch;
  Values views;
  const std::size_t count = SplitValues(line, literals, scratch, views);
  if (count != 6) {
    report = "old=" + std::to_string(count) + " Count=" + std::to_string(count) + " " +
             ReplaceAllText(line, kRepeatSeparator, "||");
    return false;
  }
  values.resize(6);
  for (std::size_t k = 0; k < 6; ++k) values[k].assign(views[k]);
  record.title.assign(values[0]).append(" ").append(values[1]);
  record.author.swap(values[2]);
  record.year.swap(values[3]);
  record.pages.swap(values[4]);
  record.isbnText.swap(values[5]);
  BlankParenthesesInPlace(record.isbnText);
  return true;
}

std::optional<LibraryRecord> SplitLibraryCsvLine(std::string_view line, std::string& report) {
  LibraryRecord record;
  std::vector<std::string> scratch;
  if (!SplitLibraryCsvLine(line, record, report, scratch)) return std::nullopt;
  return record;
}

namespace {

// What a block of export lines gives: the output, the log lines (UTF-8) and the counts.
struct CsvPiece {
  std::string output;
  std::vector<std::string> log;
  std::uint64_t lines = 0, withoutTitle = 0;
  IsbnCounters counters;

  void reset() {  // keeps the buffers
    output.clear();
    log.clear();
    lines = withoutTitle = 0;
    counters = {};
  }
};

// Converts export lines one after another, keeping its buffers from line to line: millions of
// lines, no allocation each. One of these a thread.
class CsvLineConverter {
 public:
  CsvLineConverter(bool isbnOnly, bool toMySql) : isbnOnly_(isbnOnly), toMySql_(toMySql) {}

  void convert(std::string_view raw, CsvPiece& piece) {
    ++piece.lines;
    // Lines that quote the input: their text is Windows-1251.
    auto log = [&](std::string_view cp1251) { piece.log.push_back(Cp1251ToUtf8(cp1251)); };
    // The whole line in Windows-1251 first (the marks that split it are ASCII and stay as they
    // are), then split into views of it.
    line_.clear();
    AppendUtf8AsCp1251(line_, raw);
    // No ";" in the line: none in a value either, and nothing to replace in the record.
    semicolons_ = FindRepeatSeparators(line_, literals_);
    // A line that does not split into six values is reported and left out: it has no values of
    // its own, and another line's must not be written in its name.
    if (SplitValues(line_, literals_, scratch_, values_) != 6) {
      const std::string count = std::to_string(values_.size());
      log("old=" + count + " Count=" + count + " " + ReplaceAllText(line_, kRepeatSeparator, "||"));
      return;
    }
    if (TrimControl(value(0)).empty() && TrimControl(value(1)).empty()) {
      log("err Title - " + line_);
      ++piece.withoutTitle;
      return;
    }
    isbnText_.assign(value(5));
    BlankParenthesesInPlace(isbnText_);
    if (isbnOnly_ && TrimControl(isbnText_).empty()) return;  // left out without a word
    if (!semicolons_ || isbnText_.find(';') == std::string::npos) {  // one ISBN
      NormalizeIsbnInto(isbnText_, key_);
      CountIsbnStats(key_, piece.counters);
      if (key_.size() >= 6 || !isbnOnly_) {
        if (toMySql_) {
          piece.output += MySqlLoadRow(key_, title(), value(2), value(3), value(4), isbnText_);
        } else {
          writeBase(piece.output, key_, isbnText_);
        }
      } else if (!TrimControl(key_).empty()) {
        log("err ISBN - " + key_ + " " + line_);
      }
      return;
    }
    const std::string isbns = ReplaceAllText(isbnText_, kRepeatSeparator, ",");
    std::vector<std::string> keys;
    for (const std::string& item : SplitCommaText(isbns)) {
      keys.push_back(NormalizeIsbnBytes(item));
      CountIsbnStats(keys.back(), piece.counters);
    }
    const std::string halved = ReplaceAllText(isbns, "  ", " ");
    if (toMySql_) {
      for (const std::string& k : keys) piece.output += MySqlLoadRow(k, title(), value(2), value(3), value(4), halved);
    } else {
      std::string list;
      for (const std::string& k : keys) list += (list.empty() ? "" : ",") + k;
      writeBase(piece.output, list, halved);
    }
  }

 private:
  std::string_view value(std::size_t k) const { return values_[k]; }
  std::string title() const { return std::string(value(0)) + " " + std::string(value(1)); }

  // A value of a base record: its ";" become blanks, so it cannot split the record.
  void appendClean(std::string& out, std::string_view v) const {
    const std::size_t at = out.size();
    out += v;
    if (semicolons_) std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), ';', ' ');
  }
  void writeBase(std::string& out, std::string_view keys, std::string_view isbn) const {
    out += keys;
    out += ';';
    appendClean(out, value(0));  // the title: 245$a and 245$b joined by a blank
    out += ' ';
    appendClean(out, value(1));
    for (std::string_view v : {value(2), value(3), value(4), isbn}) {
      out += ';';
      appendClean(out, v);
    }
    out += "\r\n";
  }

  const bool isbnOnly_, toMySql_;
  bool semicolons_ = false;
  std::string line_, scratch_, isbnText_, key_;
  Values values_;
  std::vector<std::size_t> literals_;
};

}  // namespace

void ConvertLibraryCsv(Engine& engine, const std::string& inputPath, const std::string& outputPath) {
  UiHooks& hooks = engine.hooks();
  hooks.clearLog(OperationId::LibraryCsv);
  engine.StopFlag = false;
  const Settings& settings = engine.settings();
  const bool isbnOnly = settings.checked("CBoxWithISBNOnly");
  const bool toMySql = settings.checked("CBoxRGBtoMySQL");

  const LineParts parts(inputPath);  // an input that cannot be opened ends it here, before any output
  ConversionStatus status(engine, outputPath);
  status.working(inputPath);
  // The export's records are appended to the base: the base so far first, as it is.
  BaseOutput out(outputPath);
  out.carryOver([](std::string_view block, std::string&) { return block; });

  std::uint64_t lines = 0, withoutTitle = 0;
  IsbnCounters counters;
  ProgressMeter progress(hooks, parts.size());
  // Stop ends the run after the part it cuts short, so the output always ends with whole lines
  // of the input.
  (void)ConvertLines<CsvPiece>(
      engine, parts,
      [&](std::string_view text, CsvPiece& piece) {
        piece.reset();
        CsvLineConverter converter(isbnOnly, toMySql);
        LineSplitter split(text);
        for (std::string_view line; !engine.StopFlag && split.next(line);) converter.convert(line, piece);
      },
      [&](CsvPiece& piece, std::uint64_t bytes) {
        for (const std::string& line : piece.log) hooks.appendLog(OperationId::LibraryCsv, line);
        EveryFiveHundred(lines + 1, lines + piece.lines + 1,
                         [&](std::uint64_t n) { hooks.showCount(OperationId::LibraryCsv, std::to_string(n)); });
        lines += piece.lines;
        withoutTitle += piece.withoutTitle;
        counters += piece.counters;
        out.put(piece.output);
        progress.step(bytes, inputPath);
      });

  auto stat = [&](const std::string& text) { hooks.appendLog(OperationId::LibraryCsv, text); };
  stat(TrArgs("\n Всего записей  - %1 в файле %2", {std::to_string(lines), inputPath}));
  stat(TrArgs(" Нет заглавия (пустые 245$a и 245$b) - %1", {std::to_string(withoutTitle)}));
  LogIsbnStatistics(hooks, OperationId::LibraryCsv, Tr(" Краткая статистика по ISBN "), counters.present,
                    counters.absent, counters);
  out.commit();  // a stopped run keeps the whole lines it converted
  status.written();
}

}  // namespace ambrel
