#include "basebuild/library_csv.h"

#include "basebuild/sbuf_out.h"

#include <algorithm>
#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

bool Blank(char c) { return c >= 1 && c <= 32; }

constexpr std::string_view kRepeatSeparator = "\";\"";  // a repeated subfield inside a value

// Whether the line holds the separator; found from its rare ";", not from its common quotes.
bool HasRepeatSeparator(std::string_view line) {
  for (std::size_t at = 1; (at = line.find(';', at)) != std::string_view::npos; ++at) {
    if (at + 1 < line.size() && line[at - 1] == '"' && line[at + 1] == '"') return true;
  }
  return false;
}

}  // namespace

std::size_t SplitCommaTextInto(std::string_view s, std::vector<std::string>& values) {
  std::size_t count = 0;
  auto next = [&]() -> std::string& {
    if (count == values.size()) values.emplace_back();
    std::string& v = values[count++];
    v.clear();
    return v;
  };
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && Blank(s[i])) ++i;
  while (i < n) {
    std::string& value = next();
    if (s[i] == '"') {
      ++i;
      for (;;) {
        const std::size_t quote = s.find('"', i);
        if (quote == std::string_view::npos) {  // no closing quote: to the end of the line
          value.append(s.substr(i));
          i = n;
          break;
        }
        value.append(s.substr(i, quote - i));
        if (quote + 1 < n && s[quote + 1] == '"') {  // "" stands for one quote
          value += '"';
          i = quote + 2;
          continue;
        }
        i = quote + 1;
        break;
      }
    } else {
      const std::size_t start = i;
      while (i < n && s[i] != ',' && !Blank(s[i])) ++i;
      value.assign(s.substr(start, i - start));
    }
    while (i < n && Blank(s[i])) ++i;
    if (i < n && s[i] == ',') {
      ++i;
      while (i < n && Blank(s[i])) ++i;
      if (i == n) next();
    }
  }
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
  const bool repeated = HasRepeatSeparator(line);
  const std::string marked = repeated ? ReplaceAllText(line, kRepeatSeparator, "||") : std::string();
  const std::string_view text = repeated ? std::string_view(marked) : line;
  const std::size_t count = SplitCommaTextInto(text, values);
  if (count != 6) {
    report = "old=" + std::to_string(count) + " Count=" + std::to_string(count) + " ";
    report += text;
    return false;
  }
  if (repeated) {
    for (std::size_t i = 0; i < 6; ++i) values[i] = ReplaceAllText(values[i], "||", kRepeatSeparator);
  }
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
  // Buffers kept from line to line: millions of lines, no allocation each.
  std::string report, record, line;
  std::vector<std::string> scratch;
  LibraryRecord parsed;
  const LibraryRecord* const r = &parsed;
  std::string_view raw;
  auto writeBase = [&](std::string_view keys, const LibraryRecord& rec, std::string_view isbnText) {
    record.assign(keys);
    for (std::string_view v : {std::string_view(rec.title), std::string_view(rec.author), std::string_view(rec.year),
                               std::string_view(rec.pages), isbnText}) {
      record += ';';
      const std::size_t at = record.size();
      record += v;
      if (v.find(';') != std::string_view::npos)
        std::replace(record.begin() + static_cast<std::ptrdiff_t>(at), record.end(), ';', ' ');
    }
    record += "\r\n";
    out.Put(record);
  };
  while (reader.next(raw)) {
    ++lines;
    line.clear();
    AppendUtf8AsCp1251(line, raw);
    // A line that does not split into six values is reported and left out: it has no values of
    // its own, and another line's must not be written in its name.
    if (!SplitLibraryCsvLine(line, parsed, report, scratch)) {
      log(report);
    } else if (TrimControl(r->title).empty()) {
      log("err Title - " + line);
      ++withoutTitle;
    } else if (!(TrimControl(r->isbnText).empty() && isbnOnly)) {
      if (r->isbnText.find(';') == std::string::npos) {  // one ISBN
        const std::string key = NormalizeIsbnBytes(r->isbnText);
        CountIsbnStats(key, counters);
        if (key.size() >= 6 || !isbnOnly) {
          if (toMySql) {
            out.Put(MySqlLoadRow(key, r->title, r->author, r->year, r->pages, r->isbnText));
          } else {
            writeBase(key, *r, r->isbnText);
          }
        } else if (!TrimControl(key).empty()) {
          log("err ISBN - " + key + " " + line);
        }
      } else {
        const std::string isbns = ReplaceAllText(r->isbnText, kRepeatSeparator, ",");
        std::vector<std::string> keys;
        for (const std::string& item : SplitCommaText(isbns)) {
          keys.push_back(NormalizeIsbnBytes(item));
          CountIsbnStats(keys.back(), counters);
        }
        const std::string isbnText = ReplaceAllText(isbns, "  ", " ");
        if (toMySql) {
          for (const std::string& key : keys) out.Put(MySqlLoadRow(key, r->title, r->author, r->year, r->pages, isbnText));
        } else {
          std::string list;
          for (const std::string& key : keys) list += (list.empty() ? "" : ",") + key;
          writeBase(list, *r, isbnText);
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
