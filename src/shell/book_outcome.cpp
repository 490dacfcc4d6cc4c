#include "shell/book_outcome.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

struct StateWords {
  BookState state;
  std::string_view name, caption;
};
constexpr std::array<StateWords, 8> kStateWords = {{
    {BookState::Title, "title", "Название найдено"},
    {BookState::Matched, "matched", "найдено по тексту"},
    {BookState::Isbn, "isbn", "ISBN без названия"},
    {BookState::NoIsbn, "no-isbn", "Нет ISBN"},
    {BookState::Failed, "failed", "Ошибка"},
    {BookState::Stopped, "stopped", "Остановлена"},
    {BookState::Skipped, "skipped", "Пропущена"},
    {BookState::New, "new", "Не обработана"},
}};

bool Has(const std::string& book, std::string_view ext) { return FileExists(book + std::string(ext)); }

// The file open and locked, checked to be the one the path names now: a file that Compact
// replaced while this one waited for the lock is opened again.
class LockedFile {
 public:
  LockedFile(const std::string& path, int flags, int lock) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      fd_ = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
      if (fd_ < 0) return;
      struct stat held {
      }, named{};
      if (flock(fd_, lock) == 0 && fstat(fd_, &held) == 0 && stat(path.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino && S_ISREG(held.st_mode))
        return;
      close(fd_);
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }

  std::optional<std::string> ReadAll() const {
    std::string text;
    char block[65536];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, block, sizeof block, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) return text;
      text.append(block, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  int fd_ = -1;
};

// Every row of the text that parses, in order; a last line without its line break (a crash cut
// it) is not a row.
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

// Appends one row (without its line break) to a file of rows, under an exclusive lock.
bool AppendRow(const std::string& path, const std::string& row) {
  const LockedFile file(path, O_RDWR | O_APPEND | O_CREAT, LOCK_EX);
  if (file.fd() < 0) return false;
  struct stat st {};
  if (fstat(file.fd(), &st) != 0) return false;
  std::string line;
  // A row that a crash cut short ends here, so the new one stands on a line of its own.
  char lastByte = '\n';
  if (st.st_size > 0 && pread(file.fd(), &lastByte, 1, st.st_size - 1) == 1 && lastByte != '\n') line = "\n";
  line += row + "\n";
  return WriteAll(file.fd(), line);
}

// The last parsed row of every book of a file of rows (`bookOf` names a row's book).
template <typename Row, typename Parse>
std::unordered_map<std::string, Row> LatestRows(const std::string& path, Parse parse) {
  std::unordered_map<std::string, Row> latest;
  const LockedFile file(path, O_RDONLY, LOCK_SH);
  if (file.fd() < 0) return latest;
  const auto text = file.ReadAll();
  if (!text) return latest;
  ForEachRow(*text, parse, [&](Row row) {
    std::string key = row.book;
    latest.insert_or_assign(std::move(key), std::move(row));
  });
  return latest;
}

// Rewrites a file of rows with the last row of each book when it holds many more rows than
// books; false when that failed (the file is then as it was).
template <typename Parse>
bool CompactRows(const std::string& path, Parse parse) {
  const LockedFile file(path, O_RDWR, LOCK_EX);
  if (file.fd() < 0) return errno == ENOENT;
  const auto text = file.ReadAll();
  if (!text) return false;
  // The rows kept: the last of each book, in the order of those last rows.
  std::vector<std::string_view> lines;
  std::unordered_map<std::string, std::size_t> lastLine;
  for (std::size_t start = 0, nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string_view line = std::string_view(*text).substr(start, nl - start);
    if (auto row = parse(line)) {
      lastLine[row->book] = lines.size();
      lines.push_back(line);
    }
  }
  if (lines.size() <= 2 * lastLine.size() + 1024) return true;
  std::vector<bool> keep(lines.size(), false);
  for (const auto& [book, index] : lastLine) keep[index] = true;
  std::string kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!keep[i]) continue;
    kept += lines[i];
    kept += '\n';
  }
  std::string temp = path + ".XXXXXX";
  const int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) return false;
  const bool written = fchmod(out, 0644) == 0 && WriteAll(out, kept) && fsync(out) == 0;
  close(out);
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// The next tab-separated field of a row; nothing when there is none.
std::optional<std::string_view> NextField(std::string_view& row, bool last = false) {
  if (last) {
    if (row.find('\t') != std::string_view::npos) return std::nullopt;
    const std::string_view field = row;
    row = {};
    return field;
  }
  const std::size_t tab = row.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::string_view field = row.substr(0, tab);
  row.remove_prefix(tab + 1);
  return field;
}

}  // namespace

std::string_view StateName(BookState state) {
  for (const auto& w : kStateWords)
    if (w.state == state) return w.name;
  return "new";
}

std::optional<BookState> StateOfName(std::string_view name) {
  for (const auto& w : kStateWords)
    if (w.name == name) return w.state;
  return std::nullopt;
}

std::string_view StateCaption(BookState state) {
  for (const auto& w : kStateWords)
    if (w.state == state) return w.caption;
  return {};
}

BookOutcome StateOfBook(const std::string& bookPath, const BookOutcome* last) {
  BookOutcome now{bookPath, BookState::New, {}};
  auto is = [&](BookState state, std::string reason = {}) {
    now.state = state;
    now.reason = std::move(reason);
    return now;
  };
  if (last && (last->state == BookState::Failed || last->state == BookState::Stopped))
    return is(last->state, last->reason);
  if (Has(bookPath, kErrorExt)) return is(BookState::Failed, "обработка не завершена (есть .Error)");
  if (Has(bookPath, kNameBookExt))
    return last && last->state == BookState::Matched ? is(BookState::Matched, last->reason) : is(BookState::Title);
  if (Has(bookPath, kIsbnExt)) return is(BookState::Isbn);
  if (Has(bookPath, kTxtExt)) return is(BookState::NoIsbn);
  if (Has(bookPath, kInfoExt)) return is(BookState::Failed, "текст не извлечён");
  if (last && last->state == BookState::Skipped) return is(BookState::Skipped, last->reason);
  return now;
}

std::string BookTrouble::text(std::string_view fallback) const {
  std::string out;
  if (toolMessage.find("Incorrect password") != std::string::npos) out = "зашифрован, нужен пароль; ";
  out += reason.empty() ? std::string(fallback) : reason;
  if (!toolMessage.empty()) out += " (" + toolMessage + ")";
  return out;
}

std::string OutcomeRow(const BookOutcome& outcome, std::string_view time) {
  std::string row(time);
  row += '\t';
  row += StateName(outcome.state);
  row += '\t';
  EscapeTabField(outcome.book, row);
  row += '\t';
  EscapeTabField(outcome.reason, row);
  return row;
}

std::optional<BookOutcome> ParseOutcomeRow(std::string_view row) {
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const std::size_t tab = row.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    fields[i] = row.substr(0, tab);
    row.remove_prefix(tab + 1);
  }
  if (row.find('\t') != std::string_view::npos) return std::nullopt;
  fields[3] = row;
  const auto state = StateOfName(fields[1]);
  auto book = UnescapeTabField(fields[2]);
  auto reason = UnescapeTabField(fields[3]);
  if (!state || !book || book->empty() || !reason) return std::nullopt;
  return BookOutcome{std::move(*book), *state, std::move(*reason)};
}

bool OutcomeFile::Append(const BookOutcome& outcome) const {
  return AppendRow(path_, OutcomeRow(outcome, LocalTimeNow("%Y-%m-%d %H:%M:%S")));
}

std::unordered_map<std::string, BookOutcome> OutcomeFile::Latest() const {
  return LatestRows<BookOutcome>(path_, ParseOutcomeRow);
}

bool OutcomeFile::Compact() const { return CompactRows(path_, ParseOutcomeRow); }

std::string CandidatesRow(const BookCandidates& candidates, std::string_view time) {
  std::string row(time);
  row += '\t';
  EscapeTabField(candidates.book, row);
  row += '\t';
  row += std::to_string(candidates.choices.size());
  for (const TitleChoice& c : candidates.choices) {
    char score[16];
    std::snprintf(score, sizeof score, "%.3f", std::clamp(c.score, 0.0, 1.0));
    row += '\t';
    row += score;
    row += '\t';
    EscapeTabField(c.why, row);
    row += '\t';
    EscapeTabField(c.titleText, row);
  }
  return row;
}

std::optional<BookCandidates> ParseCandidatesRow(std::string_view row) {
  constexpr std::size_t kMostChoices = 9;
  if (!NextField(row)) return std::nullopt;  // the time
  const auto book = NextField(row);
  if (!book) return std::nullopt;
  const bool none = row == "0";
  const auto count = none ? std::optional<std::string_view>(row) : NextField(row);
  if (!count || count->size() != 1 || !IsAllDigits(*count)) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>((*count)[0] - '0');
  if (n > kMostChoices || none != (n == 0)) return std::nullopt;
  BookCandidates out;
  auto path = UnescapeTabField(*book);
  if (!path || path->empty()) return std::nullopt;
  out.book = std::move(*path);
  for (std::size_t i = 0; i < n; ++i) {
    const auto score = NextField(row);
    const auto why = score ? NextField(row) : std::nullopt;
    const auto title = why ? NextField(row, i + 1 == n) : std::nullopt;
    if (!title) return std::nullopt;
    char* end = nullptr;
    const std::string scoreText(*score);
    const double value = std::strtod(scoreText.c_str(), &end);
    auto whyText = UnescapeTabField(*why);
    auto titleText = UnescapeTabField(*title);
    if (scoreText.empty() || *end != '\0' || !(value >= 0 && value <= 1) || !whyText || !titleText ||
        titleText->empty())
      return std::nullopt;
    out.choices.push_back({value, std::move(*whyText), std::move(*titleText)});
  }
  return out;
}

bool CandidatesFile::Append(const BookCandidates& candidates) const {
  return AppendRow(path_, CandidatesRow(candidates, LocalTimeNow("%Y-%m-%d %H:%M:%S")));
}

std::unordered_map<std::string, BookCandidates> CandidatesFile::Latest() const {
  auto latest = LatestRows<BookCandidates>(path_, ParseCandidatesRow);
  std::erase_if(latest, [](const auto& entry) { return entry.second.choices.empty(); });
  return latest;
}

bool CandidatesFile::Compact() const { return CompactRows(path_, ParseCandidatesRow); }

}  // namespace ambrel
