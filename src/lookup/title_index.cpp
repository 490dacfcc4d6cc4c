/*
 * Turns a base file into an SQLite full-text file beside it and answers word queries with the byte
 * offsets of the matching lines. The builder stamps the base, streams it in blocks, folds three
 * fields of each line into one row and tallies words in memory; the tally and the stamp go in
 * last, and then the finished file is renamed into place. Opening reads that stamp back and
 * refuses the index if the base now has another. Queries over word lists fold their input with the
 * builder's FoldWords and end in one MATCH statement. They share one connection, and the word
 * counts share one prepared statement behind a mutex.
 */
#include "lookup/title_index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/file_retry.h"
#include "shell/line_reader.h"
#include "shell/progress.h"
#include "shell/text_helpers.h"
#include "shell/text_files.h"
#include "shell/ui_hooks.h"

namespace ambrel {

namespace {

// The format of the index file; an index of another format is stale.
constexpr std::string_view kIndexFormat = "2";

// A letter as the index keeps it (already case-folded): Cyrillic letters as they are but "ё" as
// "е"; any other letter without its diacritics (the first letter of its canonical decomposition).
UChar32 BaseLetter(UChar32 cp) {
  // Must come before the range test below, which would return "ё" unchanged.
  if (cp == 0x451) return 0x435;
  // Returned before any decomposition: "й" decomposes into "и" and a breve, and would otherwise
  // merge with "и".
  if (cp >= 0x400 && cp <= 0x52F) return cp;
  static UErrorCode initError = U_ZERO_ERROR;
  static const UNormalizer2* const nfd = unorm2_getNFDInstance(&initError);
  // A raw decomposition peels one layer, so the loop repeats: U+1EBF gives U+00EA, which gives
  // "e", and ASCII ends it. Without a normalizer the loop is skipped and letters keep their
  // diacritics.
  for (int depth = 0; depth < 4 && cp >= 0x80 && nfd; ++depth) {
    UChar buf[8];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = unorm2_getRawDecomposition(nfd, cp, buf, 8, &err);
    // A letter with no decomposition gives a negative length, and one too long for the buffer sets
    // the error; both keep the letter reached so far.
    if (U_FAILURE(err) || n <= 0) break;
    UChar32 first = 0;
    int32_t at = 0;
    U16_NEXT(buf, at, n, first);
    if (first == cp) break;
    cp = first;
  }
  return cp;
}

// Appends nothing when the code point has no UTF-8 form; four bytes hold the longest one.
void AppendCodePoint(std::string& out, UChar32 cp) {
  char buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, cp, error);
  if (!error) out.append(buf, static_cast<std::size_t>(n));
}

// Owns a prepared statement and finalizes it on scope exit; a copy would finalize it twice. It
// must end before its connection is closed, because sqlite3_close refuses while a statement is
// outstanding.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
};

// SQLite leaves the handle null only when it could not allocate one, hence the fixed text for
// null.
std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "нет памяти"; }

// Runs SQL without results; throws FileError naming `file` on failure.
void Exec(sqlite3* db, const char* sql, const std::string& file) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before the free below, since the text belongs to SQLite's allocator.
    const std::string text = message ? message : ErrorOf(db);
    sqlite3_free(message);
    throw FileError("Ошибка индекса названий " + file + ": " + text);
  }
}

// What the base file is now: the index keeps it and is fresh only for the same.
struct BaseStamp {
  std::uint64_t size = 0, mtimeNs = 0, inode = 0;
  bool operator==(const BaseStamp&) const = default;
};

// Gives nothing for an absent path or anything but a regular file; links to the base are followed.
// Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
std::optional<BaseStamp> StampOf(const std::string& basePath) {
  struct stat st {};
  if (stat(basePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return BaseStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
                       static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(st.st_ino)};
}

// An index file open read-only: the base's stamp it was built for and its record count, or why
// it cannot be used.
struct OpenedIndex {
  // Not closed by this struct: the caller closes it or hands it on, also after a failed open.
  sqlite3* db = nullptr;
  BaseStamp stamp;
  std::uint64_t records = 0;
  std::string format;
};

// Opens the index read-only without following a link; false with `why` when it is not there or
// cannot be read as an index.
bool OpenIndexFile(const std::string& path, OpenedIndex& out, TitleIndexState& state, std::string& why) {
  struct stat st {};
  // lstat looks at a link itself, so a symbolic link fails the regular-file test below even if its
  // target is a good index.
  if (lstat(path.c_str(), &st) != 0) {
    state = TitleIndexState::Missing;
    why = "нет индекса названий " + path;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    state = TitleIndexState::Damaged;
    why = "индекс названий " + path + " - не обычный файл";
    return false;
  }
  // A failed open can still leave a handle, which supplies the error text. FULLMUTEX makes SQLite
  // serialize calls on this connection, which lets several threads query it.
  if (sqlite3_open_v2(path.c_str(), &out.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    why = "индекс названий " + path + " не открывается: " + ErrorOf(out.db);
    state = TitleIndexState::Damaged;
    return false;
  }
  Statement meta;
  // SQLite reads the file lazily, so one that is not a database passes the open and is found out
  // here or at the first step.
  if (sqlite3_prepare_v2(out.db, "SELECT key, value FROM meta", -1, &meta.stmt, nullptr) != SQLITE_OK) {
    why = "индекс названий " + path + " повреждён: " + ErrorOf(out.db);
    state = TitleIndexState::Damaged;
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(meta.stmt)) == SQLITE_ROW) {
    const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(meta.stmt, 0));
    // Converted for each row, though the format row is used as text. A missing key leaves its
    // default, so an index without a format row has an empty format and counts as stale.
    const auto value = static_cast<std::uint64_t>(sqlite3_column_int64(meta.stmt, 1));
    if (key == "format") out.format = reinterpret_cast<const char*>(sqlite3_column_text(meta.stmt, 1));
    if (key == "base_size") out.stamp.size = value;
    if (key == "base_mtime_ns") out.stamp.mtimeNs = value;
    if (key == "base_inode") out.stamp.inode = value;
    if (key == "records") out.records = value;
  }
  // The loop also ends on a read error, and half-read metadata must not be compared with the base.
  if (rc != SQLITE_DONE) {
    why = "индекс названий " + path + " повреждён: " + ErrorOf(out.db);
    state = TitleIndexState::Damaged;
    return false;
  }
  return true;
}

// Checks the opened index against the base file now.
bool IsFresh(const OpenedIndex& index, const std::string& basePath, TitleIndexState& state, std::string& why) {
  const std::optional<BaseStamp> now = StampOf(basePath);
  if (!now) {
    state = TitleIndexState::Stale;
    why = "нет файла базы ISBN \"" + basePath + "\"";
    return false;
  }
  // Another format and another stamp share one state and one message. When both agree, `why` is
  // left untouched.
  if (index.format != kIndexFormat || !(index.stamp == *now)) {
    state = TitleIndexState::Stale;
    why = "индекс названий " + TitleIndexPath(basePath) + " устарел: база ISBN изменилась после его построения";
    return false;
  }
  state = TitleIndexState::Fresh;
  return true;
}

}  // namespace

// A break is only remembered in `gap`, and its blank is written just before the next kept letter,
// so there are no leading, trailing or double blanks: "--A, b!" becomes "a b".
std::string FoldWords(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  // ICU's macros index with int32_t, so a longer text is cut at that limit.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
  bool gap = false;
  for (int32_t i = 0; i < length;) {
    UChar32 cp = 0;
    U8_NEXT(s, i, length, cp);
    if (cp < 0) {
      // Malformed UTF-8 decodes to a negative value and separates words as punctuation does.
      gap = true;
      continue;
    }
    if (cp < 0x80) {
      const char c = static_cast<char>(cp);
      // Lower-case letters and digits pass unchanged; capitals are shifted by 32, so "B" (66)
      // becomes "b" (98).
      const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (c >= 'A' && c <= 'Z') {
        cp += 'a' - 'A';
      } else if (!letter) {
        gap = true;
        continue;
      }
    } else {
      const int8_t type = u_charType(cp);
      // The marks of a decomposed letter go with their letter's diacritics.
      if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK) continue;
      if (!u_isalnum(cp)) {
        gap = true;
        continue;
      }
      // Folded again after the diacritics go: a capital's decomposition may start with a capital.
      cp = u_foldCase(BaseLetter(u_foldCase(cp, U_FOLD_CASE_DEFAULT)), U_FOLD_CASE_DEFAULT);
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    AppendCodePoint(out, cp);
  }
  return out;
}

// The suffix keeps the index in the base's folder; the temporary file is named from this path too,
// so the final rename stays within one file system.
std::string TitleIndexPath(const std::string& basePath) { return basePath + ".titles"; }

TitleIndexState CheckTitleIndex(const std::string& basePath, std::string* why) {
  OpenedIndex index;
  TitleIndexState state = TitleIndexState::Missing;
  std::string reason;
  if (OpenIndexFile(TitleIndexPath(basePath), index, state, reason)) IsFresh(index, basePath, state, reason);
  // Needed on each outcome, since a failed open may leave a handle too; closing null does nothing.
  // The metadata statement is already finalized by now.
  sqlite3_close(index.db);
  if (why) *why = reason;
  return state;
}

std::optional<std::uint64_t> BuildTitleIndex(const std::string& basePath, UiHooks& hooks,
                                             const std::atomic<bool>& stop) {
  // Taken before the first byte is read and compared again at the end, so a change during the
  // build is noticed.
  const std::optional<BaseStamp> stamp = StampOf(basePath);
  if (!stamp) throw FileError("Нет файла базы ISBN \"" + basePath + "\"");
  const std::string target = TitleIndexPath(basePath);
  NewTempFile temp = CreateTempFile(target + ".", ".tmp", 0644);
  if (temp.fd < 0) {
    // Saved first, because building the message could change errno.
    const int err = errno;
    throw FileError("Не удалось создать индекс названий рядом с базой " + target + " (" + FileErrorText(err) + ")", err);
  }
  // SQLite opens the file by path below. It has to exist already, as the flags lack
  // SQLITE_OPEN_CREATE, and an empty file counts as a new database.
  close(temp.fd);
  sqlite3* db = nullptr;
  bool placed = false;
  // Holds references, so it sees later values of `db` and `placed`: an early return or exception
  // closes the connection and deletes the temporary file. It is declared before the statements, so
  // they are destroyed first and the close can succeed.
  struct Cleanup {
    sqlite3*& db;
    const std::string& path;
    bool& placed;
    ~Cleanup() {
      sqlite3_close(db);
      if (!placed) unlink(path.c_str());
    }
  } cleanup{db, temp.path, placed};

  if (sqlite3_open_v2(temp.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
    throw FileError("Не удалось открыть " + temp.path + ": " + ErrorOf(db));
  // Written once and put in place whole: no journal, no syncs until the end.
  // Large pages for a large base (fewer, longer runs of the index), small ones for a small base.
  Exec(db, stamp->size > (std::uint64_t{64} << 20) ? "PRAGMA page_size=65536;" : "PRAGMA page_size=4096;", target);
  // The negative cache size is in KiB, here 128 MiB. detail=column drops word positions, so
  // phrases of several words cannot be searched. The text arrives folded, so the tokenizer is told
  // to leave diacritics alone. BEGIN opens one transaction for all rows, ended by the COMMIT after
  // the metadata.
  Exec(db,
       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-131072;"
       "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
       "CREATE TABLE words(term TEXT PRIMARY KEY, records INTEGER) WITHOUT ROWID;"
       "CREATE VIRTUAL TABLE titles USING fts5(title, author, year, content='', detail=column, "
       "tokenize='unicode61 remove_diacritics 0');"
       "BEGIN;",
       target);
  Statement insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO titles(rowid, title, author, year) VALUES(?, ?, ?, ?)", -1, &insert.stmt,
                         nullptr) != SQLITE_OK)
    throw FileError("Ошибка индекса названий " + target + ": " + ErrorOf(db));

  ProgressMeter progress(hooks, stamp->size);
  LineBlockReader reader(basePath);
  TextBlock block;
  std::uint64_t blockStart = 0, records = 0;
  bool first = true, utf8 = false;
  std::string title, author, year;
  // How many records hold each word: the candidates of a text are asked for by its rarest words.
  std::unordered_map<std::string, std::uint32_t> wordRecords;
  std::vector<std::string_view> recordWords;
  while (reader.next(block)) {
    std::string_view text = block.text();
    // The mark is looked for in the first block only, and the answer sets the encoding of the
    // whole file. Offsets are still measured from the block's start, so the first line after the
    // three-byte mark gets offset 3.
    std::uint64_t skipped = 0;
    if (first) {
      utf8 = text.starts_with(kUtf8Bom);
      if (utf8) skipped = kUtf8Bom.size();
      first = false;
    }
    LineSplitter lines(text.substr(skipped));
    for (std::string_view line; lines.next(line);) {
      const BaseFields f = SplitBaseLine(line);
      // Skips such lines before paying for decoding; a year alone does not make a record.
      if (f.field[1].empty() && f.field[2].empty()) continue;
      const auto decoded = [&](std::string_view v) { return FoldWords(utf8 ? std::string(v) : Cp1251ToUtf8(v)); };
      title = decoded(f.field[1]);
      author = decoded(f.field[2]);
      year = decoded(f.field[3]);
      // Tested again because a field such as "---" is not empty but folds to nothing.
      if (title.empty() && author.empty()) continue;
      // `line` points into the block's own buffer, so the difference is its place there: 250 bytes
      // into a block that starts at 1000000 gives row 1000250.
      const std::uint64_t offset = blockStart + static_cast<std::uint64_t>(line.data() - text.data());
      sqlite3_bind_int64(insert.stmt, 1, static_cast<sqlite3_int64>(offset));
      // SQLITE_STATIC makes no copy: the three strings must stay unchanged until the step below
      // has run.
      sqlite3_bind_text(insert.stmt, 2, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert.stmt, 3, author.data(), static_cast<int>(author.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert.stmt, 4, year.data(), static_cast<int>(year.size()), SQLITE_STATIC);
      if (sqlite3_step(insert.stmt) != SQLITE_DONE)
        throw FileError("Не удалось записать индекс названий " + target + ": " + ErrorOf(db));
      sqlite3_reset(insert.stmt);
      ++records;
      // Holds views into the three strings, valid only until the next record overwrites them.
      recordWords.clear();
      for (const std::string* field : {&title, &author, &year}) {
        for (std::size_t i = 0; i < field->size();) {
          // The last word has no blank after it, so the field's end stands in. "red fox" gives 0
          // to 3 and 4 to 7, then `i` is 8 and the loop ends.
          const std::size_t end = std::min(field->find(' ', i), field->size());
          if (end > i) recordWords.emplace_back(field->data() + i, end - i);
          i = end + 1;
        }
      }
      // Sorting brings repeats together for unique, so a word in both title and author counts
      // once: the tally is of records, not of occurrences.
      std::sort(recordWords.begin(), recordWords.end());
      recordWords.erase(std::unique(recordWords.begin(), recordWords.end()), recordWords.end());
      for (std::string_view w : recordWords) ++wordRecords[std::string(w)];
    }
    // Advances by the whole block, the byte order mark included, to keep later offsets true to the
    // file.
    blockStart += text.size();
    progress.step(blockStart, basePath);
    hooks.processEvents();
    // Returning here runs Cleanup, which deletes the unfinished file; the target has not been
    // touched yet.
    if (stop) return std::nullopt;
  }
  {
    // The views point at the map's keys, so the map must not change while they are used. Byte
    // order matches SQLite's default text order, so rows are added at the end of the words table.
    // The enclosing block finalizes `word` before the connection is closed.
    std::vector<std::pair<std::string_view, std::uint32_t>> sorted(wordRecords.begin(), wordRecords.end());
    std::sort(sorted.begin(), sorted.end());
    Statement word;
    if (sqlite3_prepare_v2(db, "INSERT INTO words VALUES(?, ?)", -1, &word.stmt, nullptr) != SQLITE_OK)
      throw FileError("Ошибка индекса названий " + target + ": " + ErrorOf(db));
    for (const auto& [w, n] : sorted) {
      sqlite3_bind_text(word.stmt, 1, w.data(), static_cast<int>(w.size()), SQLITE_STATIC);
      sqlite3_bind_int64(word.stmt, 2, n);
      if (sqlite3_step(word.stmt) != SQLITE_DONE)
        throw FileError("Не удалось записать индекс названий " + target + ": " + ErrorOf(db));
      sqlite3_reset(word.stmt);
    }
  }
  // The format is quoted and stays text, while the rest are stored as integers, as OpenIndexFile
  // reads them. COMMIT goes last, so words, rows and stamp are committed together.
  const std::string metaSql = "INSERT INTO meta VALUES('format', '" + std::string(kIndexFormat) +
                              "'), ('base_size', " + std::to_string(stamp->size) + "), ('base_mtime_ns', " +
                              std::to_string(stamp->mtimeNs) + "), ('base_inode', " + std::to_string(stamp->inode) +
                              "), ('records', " + std::to_string(records) + "); COMMIT;";
  Exec(db, metaSql.c_str(), target);
  // Merges the full-text segments into one, so a query has fewer places to look. It runs after
  // COMMIT, in a transaction of its own.
  Exec(db, "INSERT INTO titles(titles) VALUES('optimize');", target);
  // The base changed while it was read: this index would be stale at once.
  if (!(StampOf(basePath) == stamp)) throw FileError("База ISBN \"" + basePath + "\" изменилась, пока строился индекс");
  // An open statement would make the close below fail; the null keeps the destructor from
  // finalizing it again.
  sqlite3_finalize(insert.stmt);
  insert.stmt = nullptr;
  // Closed by hand so that a failure is noticed before the file is put in place. `db` is then
  // cleared, or Cleanup would close it twice.
  if (sqlite3_close(db) != SQLITE_OK) throw FileError("Не удалось записать индекс названий " + target + ": " + ErrorOf(db));
  db = nullptr;
  // Replaces an old index in one step; a reader that already has the old file open goes on reading
  // it.
  if (std::rename(temp.path.c_str(), target.c_str()) != 0) {
    const int err = errno;
    throw FileError("Не удалось записать индекс названий " + target + " (" + FileErrorText(err) + ")", err);
  }
  placed = true;
  return records;
}

std::optional<std::uint64_t> IndexTitlesFromSettings(Engine& engine) {
  const std::string& base = engine.settings().text("EditNBazaISBN");
  if (base.empty()) throw UsageError("Не задан файл базы ISBN (EditNBazaISBN): индекс названий строится по нему");
  // A request left over from earlier work would end the build after its first block.
  engine.StopFlag = false;
  const std::optional<std::uint64_t> records = BuildTitleIndex(base, engine.hooks(), engine.StopFlag);
  if (records) engine.ShowStatus("Индекс названий построен: записей " + std::to_string(*records) + ", " + TitleIndexPath(base));
  return records;
}

struct TitleIndex::Db {
  sqlite3* db = nullptr;
  std::mutex vocabMutex;  // the prepared statement of word counts is one for all threads
  Statement vocab;
  ~Db() {
    // Members are destroyed after this body, too late for the close below, so the statement is
    // finalized by hand; the null makes its own destructor harmless.
    sqlite3_finalize(vocab.stmt);
    vocab.stmt = nullptr;
    sqlite3_close(db);
  }
};

TitleIndex::TitleIndex(std::unique_ptr<Db> db, std::uint64_t records) : db_(std::move(db)), records_(records) {}
// Defined here because the header only declares Db, and unique_ptr needs the complete type to
// delete it.
TitleIndex::~TitleIndex() = default;

std::unique_ptr<TitleIndex> TitleIndex::Open(const std::string& basePath, std::string* why) {
  OpenedIndex index;
  TitleIndexState state = TitleIndexState::Missing;
  std::string reason;
  auto db = std::make_unique<Db>();
  const bool fresh = OpenIndexFile(TitleIndexPath(basePath), index, state, reason) &&
                     IsFresh(index, basePath, state, reason);
  // Handed over before any return, so the connection is closed by Db even when the index is
  // unusable.
  db->db = index.db;
  if (why) *why = reason;
  if (!fresh) return nullptr;
  // Queries read the index through memory mapped from the file (shared by every connection and
  // the page cache) rather than a read call a page.
  Exec(db->db, "PRAGMA mmap_size=4294967296; PRAGMA cache_size=-32768;", TitleIndexPath(basePath));
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<TitleIndex>(new TitleIndex(std::move(db), index.records));
}

// Looks the word up exactly as given: one that still has a capital finds no row and counts 0.
std::uint64_t TitleIndex::RecordsWithWord(const std::string& word) const {
  if (word.empty() || word.find(' ') != std::string::npos) return 0;
  // Held from the bind to the reset, since another thread binding the shared statement in between
  // would change the question.
  const std::lock_guard lock(db_->vocabMutex);
  if (!db_->vocab.stmt &&
      sqlite3_prepare_v2(db_->db, "SELECT records FROM words WHERE term = ?", -1, &db_->vocab.stmt, nullptr) !=
          SQLITE_OK)
    throw FileError("Индекс названий не читается: " + ErrorOf(db_->db));
  sqlite3_stmt* q = db_->vocab.stmt;
  sqlite3_bind_text(q, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
  std::uint64_t count = 0;
  int rc;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) count += static_cast<std::uint64_t>(sqlite3_column_int64(q, 0));
  // Reset before any throw, so the statement is ready for the next call; `rc` keeps the outcome.
  sqlite3_reset(q);
  if (rc != SQLITE_DONE) throw FileError("Индекс названий не читается: " + ErrorOf(db_->db));
  return count;
}

std::vector<std::uint64_t> TitleIndex::RecordsWithRareWords(const std::vector<std::string>& words, int rarest,
                                                            int limit, std::uint64_t mostRecords) const {
  std::vector<std::pair<std::uint64_t, std::string>> counted;
  for (const std::string& word : words) {
    // One input word can fold into several: "Нью-Йорк" gives "нью" and "йорк", each counted
    // separately.
    for (const std::string& folded : SplitOnBlanks(FoldWords(word))) {
      // A repeated word would take up another of the `rarest` places.
      if (std::any_of(counted.begin(), counted.end(), [&](const auto& c) { return c.second == folded; })) continue;
      if (const std::uint64_t n = RecordsWithWord(folded); n > 0) counted.emplace_back(n, folded);
    }
  }
  // Pairs sort by count, then by word, so ties come out the same each time. With counts 3, 40, 900
  // and 7000, `rarest` 3 and `mostRecords` 500, the cut leaves 3, 40 and 900, then 900 is dropped;
  // 900 and 7000 alone would both stay.
  std::sort(counted.begin(), counted.end());
  if (counted.size() > static_cast<std::size_t>(std::max(rarest, 0))) counted.resize(static_cast<std::size_t>(rarest));
  // A word of many records would make the ranking read them all and finds nothing the rare ones miss.
  while (counted.size() > 2 && counted.back().first > mostRecords) counted.pop_back();
  std::string match;
  // Gives a query such as "red" OR "fox". Folding has removed punctuation, so no quote mark inside
  // a word needs escaping.
  for (const auto& [n, word] : counted) match += (match.empty() ? "\"" : " OR \"") + word + "\"";
  return Records(match, limit);
}

// FTS5 reads a blank between quoted words as AND, so one word that no record holds empties the
// result. Input that folds to nothing adds no condition.
std::vector<std::uint64_t> TitleIndex::RecordsWithAll(const std::vector<std::string>& words, int limit) const {
  std::string match;
  for (const std::string& word : words) {
    for (const std::string& folded : SplitOnBlanks(FoldWords(word))) match += (match.empty() ? "\"" : " \"") + folded + "\"";
  }
  return Records(match, limit);
}

std::vector<std::uint64_t> TitleIndex::Records(const std::string& match, int limit) const {
  std::vector<std::uint64_t> found;
  // An empty query is a syntax error to FTS5, and SQLite takes a negative LIMIT as no limit, so
  // neither reaches it.
  if (match.empty() || limit <= 0) return found;
  Statement query;
  // The default rank is bm25, where a better match has a lower value, so ascending order puts the
  // best first. Each call prepares its own statement and needs no lock of this class.
  if (sqlite3_prepare_v2(db_->db, "SELECT rowid FROM titles WHERE titles MATCH ? ORDER BY rank LIMIT ?", -1,
                         &query.stmt, nullptr) != SQLITE_OK)
    throw FileError("Индекс названий не читается: " + ErrorOf(db_->db));
  sqlite3_bind_text(query.stmt, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(query.stmt, 2, limit);
  int rc;
  while ((rc = sqlite3_step(query.stmt)) == SQLITE_ROW)
    found.push_back(static_cast<std::uint64_t>(sqlite3_column_int64(query.stmt, 0)));
  // An error after some rows throws, so a partial list is not returned as a complete one.
  if (rc != SQLITE_DONE) throw FileError("Индекс названий не читается: " + ErrorOf(db_->db));
  return found;
}

}  // namespace ambrel
