#include "basebuild/library_csv.h"

#include <algorithm>

#include "basebuild/sbuf_out.h"
#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

bool Blank(char c) { return c >= 1 && c <= 32; }

constexpr std::string_view kRepeatSeparator = "\";\"";  // a repeated subfield inside a value

// Where the separators of repeated subfields start, left to right without overlap (as a
// replace-all would take them); found from their rare ";", not from the common quotes.
void FindRepeatSeparators(std::string_view line, std::vector<std::size_t>& at) {
  at.clear();
  std::size_t from = 0;
  for (std::size_t semi; (semi = line.find(';', from + 1)) != std::string_view::npos;) {
    if (semi + 1 < line.size() && line[semi - 1] == '"' && line[semi + 1] == '"' && semi - 1 >= from) {
      at.push_back(semi - 1);
      from = semi + 2;
    } else {
      from = semi;
    }
  }
}

// The values of a comma list (see SplitCommaText) appended one after another to `buf` through
// `append` (a copy, or a conversion from UTF-8); `spans` gets where each value stands. A
// separator of repeated subfields (`";"` at a place in `literals`) is plain text, never a quote.
// One pass, no string a value: this runs for every line of exports of millions of lines.
template <class Append>
std::size_t SplitValues(std::string_view s, const std::vector<std::size_t>& literals, Append append, std::string& buf,
                        std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  buf.clear();
  spans.clear();
  auto literal = [&](std::size_t pos) {
    return !literals.empty() && std::binary_search(literals.begin(), literals.end(), pos);
  };
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && Blank(s[i])) ++i;
  while (i < n) {
    const std::size_t start = buf.size();
    if (s[i] == '"' && !literal(i)) {
      ++i;
      for (;;) {
        const std::size_t quote = s.find('"', i);
        if (quote == std::string_view::npos) {  // no closing quote: to the end of the line
          append(buf, s.substr(i));
          i = n;
          break;
        }
        append(buf, s.substr(i, quote - i));
        if (literal(quote)) {
          append(buf, s.substr(quote, 3));
          i = quote + 3;
        } else if (quote + 1 < n && s[quote + 1] == '"' && !literal(quote + 1)) {  // "" is one quote
          buf += '"';
          i = quote + 2;
        } else {
          i = quote + 1;
          break;
        }
      }
    } else {
      std::size_t j = i;
      while (j < n && s[j] != ',' && !Blank(s[j])) ++j;
      append(buf, s.substr(i, j - i));
      i = j;
    }
    spans.emplace_back(start, buf.size() - start);
    while (i < n && Blank(s[i])) ++i;
    if (i < n && s[i] == ',') {
      ++i;
      while (i < n && Blank(s[i])) ++i;
      if (i == n) spans.emplace_back(buf.size(), 0);
    }
  }
  return spans.size();
}

void CopyAppend(std::string& buf, std::string_view chunk) { buf += chunk; }
void ConvertAppend(std::string& buf, std::string_view chunk) { AppendUtf8AsCp1251(buf, chunk); }

}  // namespace

std::size_t SplitCommaTextInto(std::string_view s, std::vector<std::string>& values) {
  std::string buf;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const std::size_t count = SplitValues(s, {}, CopyAppend, buf, spans);
  if (values.size() < count) values.resize(count);
  for (std::size_t k = 0; k < count; ++k) values[k].assign(buf, spans[k].first, spans[k].second);
  return count;
}

std::vector<std::string> SplitCommaText(std::string_view s) {
  std::vector<std::string> values;
  values.resize(SplitCommaTextInto(s, values));
  return values;
}

namespace {
void BlankParenthesesInPlace(std::string& out) {
  if (out.find_first_of("()") == std::string::npos) return;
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

std::string CutCsvValue(std::string_view text, std::size_t n) {
  std::string s(text.substr(0, n));
  for (char& c : s) {
    if (c == '"' || c == '\'') c = ' ';
  }
  return ReplaceAllText(TrimControl(s), "  ", " ");
}

void CountIsbnStats(std::string_view key, IsbnCounters& c) {
  key = TrimControl(key);
  if (key.empty()) {
    ++c.absent;
    return;
  }
  ++c.present;
  if (key.size() == 13) {
    ++c.of13;
  } else if (key.size() == 10) {
    ++c.of10;
  } else {
    ++c.other;
  }
}

bool SplitLibraryCsvLine(std::string_view line, LibraryRecord& record, std::string& report,
                         std::vector<std::string>& values) {
  std::vector<std::size_t> literals;
  FindRepeatSeparators(line, literals);
  std::string buf;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const std::size_t count = SplitValues(line, literals, CopyAppend, buf, spans);
  if (count != 6) {
    report = "old=" + std::to_string(count) + " Count=" + std::to_string(count) + " " +
             ReplaceAllText(line, kRepeatSeparator, "||");
    return false;
  }
  values.resize(6);
  for (std::size_t k = 0; k < 6; ++k) values[k].assign(buf, spans[k].first, spans[k].second);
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

std::string MySqlLoadRow(std::string_view key, std::string_view title, std::string_view author, std::string_view year,
                         std::string_view pages, std::string_view isbnText) {
  const std::pair<std::string_view, std::size_t> values[] = {{key, 13},   {title, 512},  {author, 255},
                                                             {year, 128}, {pages, 128}, {isbnText, 255}};
  std::string row;
  for (const auto& [value, length] : values) {
    if (!row.empty()) row += ',';
    row += '"';
    row += CutCsvValue(value, length);
    row += '"';
  }
  return row + "\r\n";
}

void ConvertLibraryCsv(Engine& engine, const std::string& inputPath, const std::string& outputPath) {
  UiHooks& hooks = engine.hooks();
  hooks.clearLog(LogId::MemoRGBLog);
  engine.StopFlag = false;
  // Lines that quote the input: their text is Windows-1251.
  auto log = [&](std::string_view cp1251) { hooks.appendLog(LogId::MemoRGBLog, Cp1251ToUtf8(cp1251)); };
  const Settings& settings = engine.settings();
  const bool isbnOnly = settings.checked("CBoxWithISBNOnly");
  const bool toMySql = settings.checked("CBoxRGBtoMySQL");

  LineReader reader(inputPath);  // an input that cannot be opened ends it here, before any output
  TSBufOut out;
  out.CretateNew = false;
  out.setFileName(outputPath);
  engine.ShowStatus(" Работа с файлом " + inputPath);

  std::uint64_t lines = 0, withoutTitle = 0;
  IsbnCounters counters;
  // Buffers kept from line to line: millions of lines, no allocation each. A line is split and
  // converted from UTF-8 in one pass, its six values standing one after another in `values`.
  std::string values, isbnText, key, record;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::vector<std::size_t> literals;
  std::string_view raw;
  auto value = [&](std::size_t k) { return std::string_view(values).substr(spans[k].first, spans[k].second); };
  // A value of a base record: its ";" become blanks, so it cannot split the record.
  auto appendClean = [&](std::string_view v) {
    const std::size_t at = record.size();
    record += v;
    if (v.find(';') != std::string_view::npos)
      std::replace(record.begin() + static_cast<std::ptrdiff_t>(at), record.end(), ';', ' ');
  };
  auto writeBase = [&](std::string_view keys, std::string_view isbn) {
    record.assign(keys);
    record += ';';
    appendClean(value(0));  // the title: 245$a and 245$b joined by a blank
    record += ' ';
    appendClean(value(1));
    for (std::string_view v : {value(2), value(3), value(4), isbn}) {
      record += ';';
      appendClean(v);
    }
    record += "\r\n";
    out.Put(record);
  };
  auto title = [&] { return std::string(value(0)) + " " + std::string(value(1)); };
  while (reader.next(raw)) {
    ++lines;
    FindRepeatSeparators(raw, literals);
    // A line that does not split into six values is reported and left out: it has no values of
    // its own, and another line's must not be written in its name.
    if (SplitValues(raw, literals, ConvertAppend, values, spans) != 6) {
      const std::string count = std::to_string(spans.size());
      log("old=" + count + " Count=" + count + " " + ReplaceAllText(Utf8ToCp1251(raw), kRepeatSeparator, "||"));
    } else if (TrimControl(value(0)).empty() && TrimControl(value(1)).empty()) {
      log("err Title - " + Utf8ToCp1251(raw));
      ++withoutTitle;
    } else {
      isbnText.assign(value(5));
      BlankParenthesesInPlace(isbnText);
      if (TrimControl(isbnText).empty() && isbnOnly) {
        // left out without a word
      } else if (isbnText.find(';') == std::string::npos) {  // one ISBN
        key = NormalizeIsbnBytes(isbnText);
        CountIsbnStats(key, counters);
        if (key.size() >= 6 || !isbnOnly) {
          if (toMySql) {
            out.Put(MySqlLoadRow(key, title(), value(2), value(3), value(4), isbnText));
          } else {
            writeBase(key, isbnText);
          }
        } else if (!TrimControl(key).empty()) {
          log("err ISBN - " + key + " " + Utf8ToCp1251(raw));
        }
      } else {
        const std::string isbns = ReplaceAllText(isbnText, kRepeatSeparator, ",");
        std::vector<std::string> keys;
        for (const std::string& item : SplitCommaText(isbns)) {
          keys.push_back(NormalizeIsbnBytes(item));
          CountIsbnStats(keys.back(), counters);
        }
        const std::string halved = ReplaceAllText(isbns, "  ", " ");
        if (toMySql) {
          for (const std::string& k : keys) out.Put(MySqlLoadRow(k, title(), value(2), value(3), value(4), halved));
        } else {
          std::string list;
          for (const std::string& k : keys) list += (list.empty() ? "" : ",") + k;
          writeBase(list, halved);
        }
      }
    }
    if (engine.StopFlag) break;
    if (lines % 500 == 0) hooks.setCaption("LabelRGBInfo", std::to_string(lines));
    // Often enough for Stop to act at once; every line would cost more than the line itself.
    if (lines % 64 == 0) hooks.processEvents();
  }
  out.Close();

  auto stat = [&](const std::string& text) { hooks.appendLog(LogId::MemoRGBLog, text); };
  stat("\n Всего записей  - " + std::to_string(lines) + " в файле " + inputPath);
  stat(" Нет заглавия (пустые 245$a и 245$b) - " + std::to_string(withoutTitle));
  stat(" Краткая статистика по ISBN ");
  stat(" Есть ISBN - " + std::to_string(counters.present));
  stat(" Нет  ISBN - " + std::to_string(counters.absent));
  stat(" ISBN 13 символов - " + std::to_string(counters.of13));
  stat(" ISBN 10 символов - " + std::to_string(counters.of10));
  stat(" длина ISBN  не 10 или 13 символов- " + std::to_string(counters.other));
}

}  // namespace ambrel
