#pragma once
// Files of rows in the program folder that several runs append to at once (the outcome file, the
// candidates file, the papers' records): one row a line, appended whole under an exclusive lock,
// read under a shared one; a row a crash cut short (no line break) is passed over by the reader,
// and the next row starts on a line of its own. The last row of a key holds.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ambrel {

// Appends one row (without its line break); false when the file cannot be opened or written.
[[nodiscard]] bool AppendRow(const std::string& path, const std::string& row);

// The whole file, read under a shared lock; nothing when there is no file or it cannot be read.
std::optional<std::string> ReadRows(const std::string& path);

// Every row of the text that `parse` takes, in order (a last line without its line break is none).
template <typename Parse, typename Each>
std::size_t ForEachRow(std::string_view text, Parse parse, Each each) {
  std::size_t rows = 0;
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    if (auto row = parse(text.substr(start, nl - start))) {
      each(std::move(*row));
      ++rows;
    }
  }
  return rows;
}

// The last parsed row of every key (`keyOf` names a parsed row's key).
template <typename Row, typename Parse, typename KeyOf>
std::unordered_map<std::string, Row> LatestRows(const std::string& path, Parse parse, KeyOf keyOf) {
  std::unordered_map<std::string, Row> latest;
  const std::optional<std::string> text = ReadRows(path);
  if (!text) return latest;
  ForEachRow(*text, parse, [&](Row row) {
    std::string key = keyOf(row);
    latest.insert_or_assign(std::move(key), std::move(row));
  });
  return latest;
}

// Rewrites the file with the last row of each key when it holds many more rows than keys (the
// rows kept in the order of those last rows); false when that failed (the file is then as it
// was). `keyOf` gives a line's key, nothing for a line that is no row.
bool CompactRows(const std::string& path, const std::function<std::optional<std::string>(std::string_view)>& keyOf);

// The next tab-separated field of a row (the rest of it, holding no tab, when `last`); nothing when
// there is none.
std::optional<std::string_view> NextField(std::string_view& row, bool last = false);

}  // namespace ambrel
