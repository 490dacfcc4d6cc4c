#include "basebuild/library_csv.h"

#include "basebuild/sbuf_out.h"
#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

bool Blank(char c) { return c >= 1 && c <= 32; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

constexpr std::string_view kRepeatSeparator = "\";\"";  // a repeated subfield inside a value

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view s) {
  std::vector<std::string> values;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && Blank(s[i])) ++i;
  while (i < n) {
    std::string value;
    if (s[i] == '"') {
      ++i;
      while (i < n) {
        if (s[i] == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
    } else {
      const std::size_t start = i;
      while (i < n && s[i] != ',' && !Blank(s[i])) ++i;
      value.assign(s.substr(start, i - start));
    }
    values.push_back(std::move(value));
    while (i < n && Blank(s[i])) ++i;
    if (i < n && s[i] == ',') {
      ++i;
      while (i < n && Blank(s[i])) ++i;
      if (i == n) values.emplace_back();
    }
  }
  return values;
}

std::string BlankParentheses(std::string_view text) {
  std::string out(text);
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
  return ReplaceAllText(Trim(s), "  ", " ");
}

void CountIsbnStats(std::string_view key, IsbnCounters& c) {
  key = Trim(key);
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

std::optional<LibraryRecord> SplitLibraryCsvLine(std::string_view line, std::string& report) {
  const std::string marked = ReplaceAllText(line, kRepeatSeparator, "||");
  std::vector<std::string> values = SplitCommaText(marked);
  if (values.size() != 6) {
    const std::string count = std::to_string(values.size());
    report = "old=" + count + " Count=" + count + " " + marked;
    return std::nullopt;
  }
  for (auto& v : values) v = ReplaceAllText(v, "||", kRepeatSeparator);
  return LibraryRecord{values[0] + " " + values[1], values[2], values[3], values[4], BlankParentheses(values[5])};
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
  std::string report, record;
  std::string_view raw;
  auto writeBase = [&](std::string_view keys, const LibraryRecord& r, std::string_view isbnText) {
    record.assign(keys);
    for (std::string_view v : {std::string_view(r.title), std::string_view(r.author), std::string_view(r.year),
                               std::string_view(r.pages), isbnText}) {
      record += ';';
      record += SemicolonsToSpaces(v);
    }
    record += "\r\n";
    out.Put(record);
  };
  while (reader.next(raw)) {
    ++lines;
    const std::string line = Utf8ToCp1251(raw);
    // A line that does not split into six values is reported and left out: it has no values of
    // its own, and another line's must not be written in its name.
    if (const auto r = SplitLibraryCsvLine(line, report); !r) {
      log(report);
    } else if (Trim(r->title).empty()) {
      log("err Title - " + line);
      ++withoutTitle;
    } else if (!(Trim(r->isbnText).empty() && isbnOnly)) {
      if (r->isbnText.find(';') == std::string::npos) {
        const std::string key = NormalizeIsbnBytes(r->isbnText);
        CountIsbnStats(key, counters);
        if (key.size() >= 6 || !isbnOnly) {
          if (toMySql) {
            out.Put(MySqlLoadRow(key, r->title, r->author, r->year, r->pages, r->isbnText));
          } else {
            writeBase(key, *r, r->isbnText);
          }
        } else if (!Trim(key).empty()) {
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
