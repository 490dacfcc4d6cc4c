#include "lookup/title_index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/file_retry.h"
#include "shell/line_reader.h"
#include "shell/messages.h"
#include "shell/ordered_work.h"
#include "shell/progress.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/ui_hooks.h"

namespace ambrel {

namespace {

// The format of the index file; an index of another format is stale.
constexpr std::string_view kIndexFormat = "3";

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

std::string ErrorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : std::string(Tr("нет памяти")); }

// Runs SQL without results; throws FileError naming `file` on failure.
void Exec(sqlite3* db, const char* sql, const std::string& file) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : ErrorOf(db);
    sqlite3_free(message);
    throw FileError(TrArgs("Ошибка индекса названий %1: %2", {file, text}));
  }
}

// An index file open read-only: the base's stamp it was built for and its record count, or why
// it cannot be used.
struct OpenedIndex {
  sqlite3* db = nullptr;
  FileStamp stamp;
  std::uint64_t records = 0;
  std::string format;
};

// Opens the index read-only without following a link; false with `why` when it is not there or
// cannot be read as an index.
bool OpenIndexFile(const std::string& path, OpenedIndex& out, TitleIndexState& state, std::string& why) {
  struct stat st {};
  if (StatName(path, st) != 0) {
    state = TitleIndexState::Missing;
    why = TrArgs("нет индекса названий %1", {path});
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    state = TitleIndexState::Damaged;
    why = TrArgs("индекс названий %1 - не обычный файл", {path});
    return false;
  }
  if (sqlite3_open_v2(path.c_str(), &out.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    why = TrArgs("индекс названий %1 не открывается: %2", {path, ErrorOf(out.db)});
    state = TitleIndexState::Damaged;
    return false;
  }
  Statement meta;
  if (sqlite3_prepare_v2(out.db, "SELECT key, value FROM meta", -1, &meta.stmt, nullptr) != SQLITE_OK) {
    why = TrArgs("индекс названий %1 повреждён: %2", {path, ErrorOf(out.db)});
    state = TitleIndexState::Damaged;
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(meta.stmt)) == SQLITE_ROW) {
    // A damaged or forged index may hold NULL (or a number) anywhere.
    const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(meta.stmt, 0));
    const auto* valueText = reinterpret_cast<const char*>(sqlite3_column_text(meta.stmt, 1));
    if (!keyText || !valueText) {
      why = TrArgs("индекс названий %1 повреждён: %2", {path, std::string(Tr("пустое поле в его описании"))});
      state = TitleIndexState::Damaged;
      return false;
    }
    const std::string key = keyText;
    const auto value = static_cast<std::uint64_t>(sqlite3_column_int64(meta.stmt, 1));
    if (key == "format") out.format = valueText;
    if (key == "base_size") out.stamp.size = value;
    if (key == "base_mtime_ns") out.stamp.mtimeNs = value;
    if (key == "base_inode") out.stamp.inode = value;
    if (key == "records") out.records = value;
  }
  if (rc != SQLITE_DONE) {
    why = TrArgs("индекс названий %1 повреждён: %2", {path, ErrorOf(out.db)});
    state = TitleIndexState::Damaged;
    return false;
  }
  return true;
}

// Checks the opened index against the base file now.
bool IsFresh(const OpenedIndex& index, const std::string& basePath, TitleIndexState& state, std::string& why) {
  const std::optional<FileStamp> now = StampOfFile(basePath);
  if (!now) {
    state = TitleIndexState::Stale;
    why = TrArgs("нет файла базы ISBN \"%1\"", {basePath});
    return false;
  }
  if (index.format != kIndexFormat || !(index.stamp == *now)) {
    state = TitleIndexState::Stale;
    why = TrArgs("индекс названий %1 устарел: база ISBN изменилась после его построения", {TitleIndexPath(basePath)});
    return false;
  }
  state = TitleIndexState::Fresh;
  return true;
}

}  // namespace

std::string FoldWords(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
  bool gap = false;
  for (int32_t i = 0; i < length;) {
    UChar32 cp = 0;
    U8_NEXT(s, i, length, cp);
    if (cp < 0) {
      gap = true;
      continue;
    }
    if (cp < 0x80) {
      const char c = static_cast<char>(cp);
      const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (c >= 'A' && c <= 'Z') {
        cp += 'a' - 'A';
      } else if (!letter) {
        gap = true;
        continue;
      }
    } else if ((cp >= 0x410 && cp <= 0x44F) || cp == 0x401 || cp == 0x451) {
      // The Russian alphabet, most of a base's letters: folded here as ICU folds it below.
      if (cp == 0x401 || cp == 0x451) {
        cp = 0x435;
      } else if (cp <= 0x42F) {
        cp += 0x20;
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

namespace {

// A block of the base file and where it starts in the file.
struct BaseBlock {
  TextBlock text;
  std::uint64_t start = 0;
  bool first = false;  // the file's first block: a byte-order mark may open it
};

// The records of a block, their fields folded: one buffer of text, the fields as its slices.
struct FoldedRecords {
  struct Record {
    std::uint64_t offset;
    std::size_t title, author, year, end;  // where each field starts in `text`, and where the last ends
  };
  std::string text;
  std::vector<Record> records;
  std::uint64_t end = 0;  // where the block ends in the file
};

void FoldBlock(const BaseBlock& block, bool utf8, FoldedRecords& out) {
  out.text.clear();
  out.records.clear();
  std::string_view text = block.text.text();
  std::size_t skipped = 0;
  if (block.first && text.starts_with(kUtf8Bom)) skipped = kUtf8Bom.size();
  out.end = block.start + text.size();
  std::string decoded;
  LineSplitter lines(text.substr(skipped));
  for (std::string_view line; lines.next(line);) {
    const BaseFields f = SplitBaseLine(line);
    if (f.field[1].empty() && f.field[2].empty()) continue;
    FoldedRecords::Record r{};
    r.offset = block.start + static_cast<std::uint64_t>(line.data() - text.data());
    std::size_t* const starts[] = {&r.title, &r.author, &r.year};
    for (int i = 0; i < 3; ++i) {
      *starts[i] = out.text.size();
      const std::string_view v = f.field[i + 1];
      if (utf8 && IsValidUtf8(v)) {  // a field of another encoding is read as the base reads it
        out.text += FoldWords(v);
      } else {
        decoded = Cp1251ToUtf8(v);
        out.text += FoldWords(decoded);
      }
    }
    r.end = out.text.size();
    if (r.year == r.title) continue;  // neither title nor authors hold a word
    out.records.push_back(r);
  }
}

}  // namespace

std::optional<std::uint64_t> BuildTitleIndex(const std::string& basePath, UiHooks& hooks,
                                             const std::atomic<bool>& stop) {
  const std::optional<FileStamp> stamp = StampOfFile(basePath);
  if (!stamp) throw FileError(TrArgs("Нет файла базы ISBN \"%1\"", {basePath}));
  const std::string target = TitleIndexPath(basePath);
  // What a build that was killed left beside the base goes first; this build's own name is held
  // (its descriptor stays open, and locked, until it is put in place) so no other build sweeps it.
  const auto slash = target.find_last_of('/');
  SweepLeftovers(slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1),
                 target.substr(slash + 1) + ".", ".tmp");
  NewTempFile temp;
  try {
    temp = CreateTempFile(target + ".", ".tmp", 0644);
  } catch (const FileError& e) {
    throw FileError(TrArgs("Не удалось создать индекс названий рядом с базой %1 (%2)", {target, e.what()}), e.code());
  }
  sqlite3* db = nullptr;
  bool placed = false;
  struct Cleanup {
    sqlite3*& db;
    const NewTempFile& temp;
    bool& placed;
    ~Cleanup() {
      sqlite3_close(db);
      if (!placed) (void)RemoveFile(temp.path);
      close(temp.fd);
    }
  } cleanup{db, temp, placed};

  if (sqlite3_open_v2(temp.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
    throw FileError(TrArgs("Не удалось открыть %1: %2", {temp.path, ErrorOf(db)}));
  // Written once and put in place whole: no journal, no syncs until the end.
  // Large pages for a large base (fewer, longer runs of the index), small ones for a small base.
  Exec(db, stamp->size > (std::uint64_t{64} << 20) ? "PRAGMA page_size=65536;" : "PRAGMA page_size=4096;", target);
  // The words come folded and separated by blanks (FoldWords), so the plain ASCII tokenizer splits
  // them as they are (every byte of a UTF-8 letter is part of a word to it) and at a fraction of
  // the Unicode tokenizer's cost. No positions, no column sizes: queries ask for words, never for
  // phrases, and rank by how rare the words they hold are. The words of a million records are
  // gathered in memory before they are written: fewer, larger runs to merge.
  Exec(db,
       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-131072;"
       "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
       "CREATE TABLE words(term TEXT PRIMARY KEY, records INTEGER) WITHOUT ROWID;"
       "CREATE VIRTUAL TABLE titles USING fts5(title, author, year, content='', detail=none, columnsize=0, "
       "tokenize='ascii');"
       "INSERT INTO titles(titles, rank) VALUES('hashsize', 67108864);"
       "BEGIN;",
       target);
  Statement insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO titles(rowid, title, author, year) VALUES(?, ?, ?, ?)", -1, &insert.stmt,
                         nullptr) != SQLITE_OK)
    throw FileError(TrArgs("Ошибка индекса названий %1: %2", {target, ErrorOf(db)}));

  ProgressMeter progress(hooks, stamp->size);
  LineBlockReader reader(basePath);
  std::uint64_t next = 0, records = 0;
  bool first = true, stopped = false;
  // Whether the base is UTF-8 is known from its first block, which is read before any is folded.
  std::atomic<bool> utf8{false};
  // The blocks are folded on the cores and written here, in the order of the file.
  RunInOrder<BaseBlock, FoldedRecords>(
      [&](BaseBlock& block) {
        if (stop || !reader.next(block.text)) return false;
        block.start = next;
        block.first = first;
        if (first) utf8 = block.text.text().starts_with(kUtf8Bom);
        first = false;
        next += block.text.text().size();
        return true;
      },
      [&](const BaseBlock& block, FoldedRecords& out) { FoldBlock(block, utf8.load(), out); },
      [&](FoldedRecords& folded) {
        const std::string_view text = folded.text;
        for (const FoldedRecords::Record& r : folded.records) {
          const std::string_view fields[] = {text.substr(r.title, r.author - r.title),
                                             text.substr(r.author, r.year - r.author),
                                             text.substr(r.year, r.end - r.year)};
          sqlite3_bind_int64(insert.stmt, 1, static_cast<sqlite3_int64>(r.offset));
          for (int i = 0; i < 3; ++i)
            sqlite3_bind_text(insert.stmt, i + 2, fields[i].data(), static_cast<int>(fields[i].size()), SQLITE_STATIC);
          if (sqlite3_step(insert.stmt) != SQLITE_DONE)
            throw FileError(TrArgs("Не удалось записать индекс названий %1: %2", {target, ErrorOf(db)}));
          sqlite3_reset(insert.stmt);
        }
        records += folded.records.size();
        progress.step(folded.end, basePath);
        if (stop) stopped = true;
        return !stopped;
      });
  if (stopped || stop) return std::nullopt;
  // How many records hold each word: the candidates of a text are asked for by its rarest words.
  // Read off the finished index in one pass, kept in a table of their own (a look-up of the
  // index's own word list costs a millisecond or two a word).
  Exec(db,
       "CREATE VIRTUAL TABLE temp.vocabulary USING fts5vocab(main, titles, 'row');"
       "INSERT INTO words SELECT term, doc FROM vocabulary;"
       "DROP TABLE temp.vocabulary;",
       target);
  const std::string metaSql = "INSERT INTO meta VALUES('format', '" + std::string(kIndexFormat) +
                              "'), ('base_size', " + std::to_string(stamp->size) + "), ('base_mtime_ns', " +
                              std::to_string(stamp->mtimeNs) + "), ('base_inode', " + std::to_string(stamp->inode) +
                              "), ('records', " + std::to_string(records) + "); COMMIT;";
  Exec(db, metaSql.c_str(), target);
  // The base changed while it was read: this index would be stale at once.
  if (!(StampOfFile(basePath) == stamp))
    throw FileError(TrArgs("База ISBN \"%1\" изменилась, пока строился индекс", {basePath}));
  sqlite3_finalize(insert.stmt);
  insert.stmt = nullptr;
  if (sqlite3_close(db) != SQLITE_OK)
    throw FileError(TrArgs("Не удалось записать индекс названий %1: %2", {target, ErrorOf(db)}));
  db = nullptr;
  if (const int err = PutInPlace(temp.path, target))
    throw FileError(TrArgs("Не удалось записать индекс названий %1 (%2)", {target, FileErrorText(err)}), err);
  placed = true;
  return records;
}

std::optional<std::uint64_t> IndexTitlesFromSettings(Engine& engine) {
  const std::string& base = engine.settings().text("EditNBazaISBN");
  if (base.empty())
    throw UsageError(std::string(Tr("Не задан файл базы ISBN (EditNBazaISBN): индекс названий строится по нему")));
  engine.StopFlag = false;
  const std::optional<std::uint64_t> records = BuildTitleIndex(base, engine.hooks(), engine.StopFlag);
  if (records)
    engine.ShowStatus(
        TrArgs("Индекс названий построен: записей %1, %2", {std::to_string(*records), TitleIndexPath(base)}));
  return records;
}

// Each thread that asks takes a connection of its own (made when none is free), so lanes read the
// index at once; the file's pages are shared through the page cache and the memory mapped from it.
// A connection made later checks that the file it opened is an index of the same state of the base
// as the first (an index rebuilt meanwhile for the same base is the same index).
struct TitleIndex::Db {
  struct Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* wordCount = nullptr;  // prepared once a connection: asked for every word
    ~Connection() {
      sqlite3_finalize(wordCount);
      sqlite3_close(db);
    }
  };
  std::string path;
  FileStamp stamp;
  std::string format;
  std::mutex mutex;
  std::vector<std::unique_ptr<Connection>> idle;
};

namespace {

void SetUpReading(sqlite3* db, const std::string& path) {
  // Queries read the index through memory mapped from the file (shared by every connection and
  // the page cache) rather than a read call a page.
  Exec(db, "PRAGMA mmap_size=4294967296; PRAGMA cache_size=-8192;", path);
}

}  // namespace

// A connection of the index for the time of one query.
class TitleIndex::Lease {
 public:
  explicit Lease(Db& db) : db_(db) {
    {
      const std::lock_guard lock(db_.mutex);
      if (!db_.idle.empty()) {
        c_ = std::move(db_.idle.back());
        db_.idle.pop_back();
        return;
      }
    }
    OpenedIndex opened;
    TitleIndexState state = TitleIndexState::Missing;
    std::string why;
    const bool ok = OpenIndexFile(db_.path, opened, state, why);
    c_ = std::make_unique<Db::Connection>();
    c_->db = opened.db;
    if (!ok) throw FileError(TrArgs("Индекс названий не читается: %1", {why}));
    if (!(opened.stamp == db_.stamp) || opened.format != db_.format)
      throw FileError(TrArgs("Индекс названий %1 заменён другим во время работы", {db_.path}));
    SetUpReading(c_->db, db_.path);
  }
  ~Lease() {
    const std::lock_guard lock(db_.mutex);
    db_.idle.push_back(std::move(c_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Db::Connection& operator*() const { return *c_; }

 private:
  Db& db_;
  std::unique_ptr<Db::Connection> c_;
};

TitleIndex::TitleIndex(std::unique_ptr<Db> db, std::uint64_t records) : db_(std::move(db)), records_(records) {}
// Defined here because the header only declares Db, and unique_ptr needs the complete type to
// delete it.
TitleIndex::~TitleIndex() = default;

const FileStamp& TitleIndex::baseStamp() const { return db_->stamp; }

std::unique_ptr<TitleIndex> TitleIndex::Open(const std::string& basePath, std::string* why) {
  OpenedIndex index;
  TitleIndexState state = TitleIndexState::Missing;
  std::string reason;
  auto first = std::make_unique<Db::Connection>();
  const std::string path = TitleIndexPath(basePath);
  const bool fresh = OpenIndexFile(path, index, state, reason) && IsFresh(index, basePath, state, reason);
  first->db = index.db;
  if (why) *why = reason;
  if (!fresh) return nullptr;
  SetUpReading(first->db, path);
  auto db = std::make_unique<Db>();
  db->path = path;
  db->stamp = index.stamp;
  db->format = index.format;
  db->idle.push_back(std::move(first));
  return std::unique_ptr<TitleIndex>(new TitleIndex(std::move(db), index.records));
}

std::uint64_t TitleIndex::RecordsWithWord(const std::string& word) const {
  if (word.empty() || word.find(' ') != std::string::npos) return 0;
  const Lease lease(*db_);
  Db::Connection& c = *lease;
  if (!c.wordCount &&
      sqlite3_prepare_v2(c.db, "SELECT records FROM words WHERE term = ?", -1, &c.wordCount, nullptr) != SQLITE_OK)
    throw FileError(TrArgs("Индекс названий не читается: %1", {ErrorOf(c.db)}));
  sqlite3_stmt* q = c.wordCount;
  sqlite3_bind_text(q, 1, word.data(), static_cast<int>(word.size()), SQLITE_TRANSIENT);
  std::uint64_t count = 0;
  int rc;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) count += static_cast<std::uint64_t>(sqlite3_column_int64(q, 0));
  sqlite3_reset(q);
  if (rc != SQLITE_DONE) throw FileError(TrArgs("Индекс названий не читается: %1", {ErrorOf(c.db)}));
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
  if (match.empty() || limit <= 0) return found;
  const Lease lease(*db_);
  Db::Connection& c = *lease;
  Statement query;
  if (sqlite3_prepare_v2(c.db, "SELECT rowid FROM titles WHERE titles MATCH ? ORDER BY rank LIMIT ?", -1,
                         &query.stmt, nullptr) != SQLITE_OK)
    throw FileError(TrArgs("Индекс названий не читается: %1", {ErrorOf(c.db)}));
  sqlite3_bind_text(query.stmt, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(query.stmt, 2, limit);
  int rc;
  while ((rc = sqlite3_step(query.stmt)) == SQLITE_ROW)
    found.push_back(static_cast<std::uint64_t>(sqlite3_column_int64(query.stmt, 0)));
  if (rc != SQLITE_DONE) throw FileError(TrArgs("Индекс названий не читается: %1", {ErrorOf(c.db)}));
  return found;
}

}  // namespace ambrel
