#include "batch/duplicates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "batch/book_results.h"
#include "extract/book_format.h"
#include "lookup/isbn_owner.h"
#include "lookup/title_index.h"
#include "lookup/title_resolution.h"
#include "satellites/book_rename.h"
#include "shell/cpu_count.h"
#include "shell/engine.h"
#include "shell/isbn_numbers.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_codec.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

namespace {

// The first block of a file, hashed before the rest: most files of one size differ in it.
constexpr std::size_t kFirstBlock = 4096;
// Small enough to stay in the processor's cache between the copy from the page cache and the hash.
constexpr std::size_t kReadBlock = std::size_t{64} << 10;
using Digest = std::pair<XXH64_hash_t, XXH64_hash_t>;  // XXH3's 128 bits

struct StateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// One listed book whose size another shares, with the hash of what has been read of it so far.
struct Candidate {
  std::string path;
  FileStamp stamp;
  std::unique_ptr<XXH3_state_t, StateFree> state;
  Digest first{}, whole{};
  bool wholeKnown = false;  // the file is no longer than its first block
  std::string error;        // why it could not be read
};

std::string ReadError(int err) { return FileErrorText(err); }

// Opens a regular file that is not a link for reading, without waiting on anything.
int OpenRegular(const std::string& path, const FileStamp& stamp, std::string& error) {
  int err = 0;
  const int fd = OpenForReading(path, err);
  if (fd < 0) {
    error = err == kNotRegularFile ? std::string(Tr("файл заменён во время сравнения")) : ReadError(err);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_ino) != stamp.inode) {
    error = Tr("файл заменён во время сравнения");
    close(fd);
    return -1;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

// Reads the file from `from` to its end into the hash; false with the reason on a failure.
bool HashFrom(int fd, std::uint64_t from, std::uint64_t to, XXH3_state_t& state, std::vector<unsigned char>& buffer,
              std::string& error, const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done) {
  for (std::uint64_t at = from; at < to;) {
    if (stop) return false;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
    const ssize_t n = pread(fd, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = ReadError(errno);
      return false;
    }
    if (n == 0) {
      error = Tr("файл стал короче во время сравнения");
      return false;
    }
    XXH3_128bits_update(&state, buffer.data(), static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Runs `work(i, buffer)` for every index on the usable cores (each with a read buffer of its own)
// while this thread shows the progress; the workers look at the stop flag
// between blocks.
template <class Work>
void OnTheCores(Engine& engine, std::size_t count, Work work, ProgressMeter& progress,
                const std::atomic<std::uint64_t>& done, std::uint64_t total) {
  std::atomic<std::size_t> next{0};
  const unsigned threads = std::clamp<unsigned>(UsableCpuCount(), 1, 4);
  std::vector<std::thread> workers;
  std::atomic<unsigned> running{threads};
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::vector<unsigned char> buffer(kReadBlock);
      for (std::size_t i; !engine.StopFlag && (i = next++) < count;) work(i, buffer);
      --running;
    });
  }
  // The progress is shown at once and then every 50 ms until the work ends.
  for (;;) {
    progress.setTotal(std::max<std::uint64_t>(total, 1));
    progress.step(std::min(done.load(), total));
    if (running == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& w : workers) w.join();
}

// The hash of what has been read so far; the state goes on.
Digest Finish(const XXH3_state_t& state) {
  const XXH128_hash_t h = XXH3_128bits_digest(&state);
  return {h.low64, h.high64};
}

// What a book's ".txt" says its text came from.
TextSource TextOf(const std::string& book) {
  const std::string path = book + std::string(kTxtExt);
  const std::string text = ReadSatelliteText(path);
  if (TrimControl(ReplaceAllText(text, "\f", " ")).empty()) return TextSource::None;
  const BookFormat* format = FormatOfExtension(book);
  const bool readInProcess = format && !format->render;
  return readInProcess || text.find('\f') != std::string::npos ? TextSource::Layer : TextSource::Ocr;
}

// The lines of a satellite (read when it is no link, and small).

DuplicateCopy CopyOf(const std::string& book, const FileStamp& stamp,
                     const std::unordered_map<std::string, BookOutcome>& outcomes) {
  const auto last = outcomes.find(book);
  const BookResult r = ReadBookResult(book, last == outcomes.end() ? nullptr : &last->second);
  const std::vector<std::string> titles = SatelliteLines(book + std::string(kNameBookExt));
  return {book, stamp, r.pages, r.state, titles.empty() ? std::string() : titles.front(), TextOf(book)};
}

// The keys an edition is known by: every ISBN that is the book's own (IsbnOwnership: a book
// that only cites an ISBN is no edition of it) as its ISBN-13, and its title's record (the first
// line of ".NameBook"), unless the title was found by an ISBN the book cites (an earlier run
// wrote it).
std::vector<std::string> EditionKeys(const std::string& book) {
  std::vector<std::string> keys;
  const std::vector<std::string> isbns = SatelliteLines(book + std::string(kIsbnExt));
  const std::vector<std::string> titles = SatelliteLines(book + std::string(kNameBookExt));
  if (isbns.empty() && titles.empty()) return keys;
  const IsbnOwnership ownership = OwnershipOfBook(book);
  for (const std::string& line : isbns) {
    std::string chars;
    for (const char c : line) {
      if ((c >= '0' && c <= '9') || c == 'X' || c == 'x') chars += c == 'x' ? 'X' : c;
    }
    if (chars.size() == 10 && IsIsbn10(chars)) chars = OtherIsbnForm(chars);
    if (chars.size() == 13 && IsIsbn13(chars) && ownership.Judge(line).owner == IsbnOwner::Own)
      keys.push_back("isbn " + chars);
  }
  if (!titles.empty()) {
    const std::string_view isbn = IsbnOfTitleLine(titles.front());
    if (isbn.empty() || ownership.Judge(isbn).owner != IsbnOwner::Cited)
      keys.push_back("title " + TitleLineKey(titles.front()));
  }
  return keys;
}

// Books joined into editions when they share a key, but never two of different titles: volumes of
// a set print the set's ISBN beside their own, and one volume is no copy of another.
struct Editions {
  std::vector<std::size_t> parent;
  std::vector<std::string> title;  // of each set's root: the title its members have, if any
  explicit Editions(std::vector<std::string> titles) : parent(titles.size()), title(std::move(titles)) {
    std::iota(parent.begin(), parent.end(), 0);
  }
  std::size_t root(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    if (a == b || (!title[a].empty() && !title[b].empty() && title[a] != title[b])) return;
    if (a > b) std::swap(a, b);
    parent[b] = a;
    if (title[a].empty()) title[a] = title[b];
  }
};

void Say(Engine& engine, const std::string& line) { engine.hooks().appendLog(OperationId::Duplicates, line); }

std::string SizeText(std::uint64_t bytes) {
  char text[32];
  if (bytes < (std::uint64_t{1} << 20)) {
    std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / 1024.0, std::string(Tr("КБ")).c_str());
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / 1048576.0, std::string(Tr("МБ")).c_str());
  }
  return text;
}

}  // namespace

std::string_view DuplicateKindName(DuplicateKind kind) { return kind == DuplicateKind::File ? "file" : "edition"; }

bool HasCopyMark(const std::string& book) {
  std::string stem = book.substr(book.rfind('/') + 1);
  stem = stem.substr(0, stem.size() - BookExtension(stem).size());
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // "name (1)", "name(2)": what a browser or a file manager adds to a name that was taken (a year,
  // "(1978)", is part of a name).
  if (const std::size_t open = stem.rfind('('); open != std::string::npos && stem.back() == ')') {
    const std::string_view inside = std::string_view(stem).substr(open + 1, stem.size() - open - 2);
    if (IsAllDigits(inside) && inside.size() <= 3) return true;
  }
  // "name - Copy", "Copy of name", "name (копия)", "Копия name".
  for (const std::string& word : SplitOnBlanks(FoldWords(stem))) {
    if (word == "copy" || word == "копия") return true;
  }
  return false;
}

std::size_t KeptCopy(const std::vector<DuplicateCopy>& copies) {
  const auto better = [](const DuplicateCopy& a, const DuplicateCopy& b) {
    if (a.title.empty() != b.title.empty()) return !a.title.empty();
    if (a.text != b.text) return a.text > b.text;
    if (a.pages != b.pages) return a.pages > b.pages;
    if (a.stamp.size != b.stamp.size) return a.stamp.size > b.stamp.size;
    if (const bool am = HasCopyMark(a.book), bm = HasCopyMark(b.book); am != bm) return !am;
    return a.book.size() < b.book.size();
  };
  std::size_t keep = 0;
  for (std::size_t i = 1; i < copies.size(); ++i) {
    if (better(copies[i], copies[keep])) keep = i;
  }
  return keep;
}

DuplicateScan FindDuplicates(Engine& engine) {
  const auto bookFolder = engine.DeclareBookFolder();
  engine.StopFlag = false;
  DuplicateScan scan;
  const auto& list = engine.workList();
  // Every listed book as it is now; a link or anything but a regular file is left out.
  std::vector<std::pair<std::string, FileStamp>> books;
  std::unordered_map<std::string, bool> seen;
  for (const std::string& item : list) {
    const std::string book = engine.bookPath(item);
    if (!seen.emplace(book, true).second) continue;
    struct stat st {};
    const bool there = lstat(book.c_str(), &st) == 0;
    if (!there || !S_ISREG(st.st_mode)) {
      const int err = errno;
      const std::string why =
          !there ? FileErrorText(err) : std::string(S_ISLNK(st.st_mode) ? Tr("ссылка") : Tr("не обычный файл"));
      Say(engine, TrArgs(" Не сравнивается (%1): %2", {why, book}));
      ++scan.unreadable;
      continue;
    }
    books.emplace_back(book, FileStamp{static_cast<std::uint64_t>(st.st_size),
                                       static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
                                           static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
                                       static_cast<std::uint64_t>(st.st_ino)});
  }

  // The same file: sizes first, then the first block's hash, then the whole file's.
  std::map<std::uint64_t, std::vector<std::size_t>> bySize;
  for (std::size_t i = 0; i < books.size(); ++i) bySize[books[i].second.size].push_back(i);
  std::vector<Candidate> candidates;
  std::uint64_t firstBytes = 0;
  for (const auto& [size, members] : bySize) {
    if (members.size() < 2) continue;
    for (const std::size_t i : members) {
      Candidate c;
      c.path = books[i].first;
      c.stamp = books[i].second;
      candidates.push_back(std::move(c));
      firstBytes += std::min<std::uint64_t>(size, kFirstBlock);
    }
  }
  ProgressMeter progress(engine.hooks(), 1);
  // A stopped search leaves nothing behind: it has written nothing, and it gives no groups.
  const auto stopped = [&] {
    scan.stopped = true;
    ReportSummary(engine.hooks(), OperationId::Duplicates, Tr("Дубликаты: поиск остановлен"));
    return scan;
  };
  std::atomic<std::uint64_t> done{0};
  OnTheCores(
      engine, candidates.size(),
      [&](std::size_t i, std::vector<unsigned char>& buffer) {
        Candidate& c = candidates[i];
        c.state.reset(XXH3_createState());
        if (!c.state || XXH3_128bits_reset(c.state.get()) != XXH_OK) {
          c.error = Tr("нет памяти");
          return;
        }
        const int fd = OpenRegular(c.path, c.stamp, c.error);
        if (fd < 0) return;
        const std::uint64_t end = std::min<std::uint64_t>(c.stamp.size, kFirstBlock);
        if (HashFrom(fd, 0, end, *c.state, buffer, c.error, engine.StopFlag, done)) {
          c.first = Finish(*c.state);
          c.wholeKnown = c.stamp.size <= kFirstBlock;
          if (c.wholeKnown) c.whole = c.first;
        }
        close(fd);
      },
      progress, done, firstBytes);
  if (engine.StopFlag) return stopped();
  // The rest of the files whose first blocks agree with another's of their size.
  std::map<std::pair<std::uint64_t, Digest>, std::vector<std::size_t>> byFirst;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].error.empty()) byFirst[{candidates[i].stamp.size, candidates[i].first}].push_back(i);
  }
  std::vector<std::size_t> rest;
  std::uint64_t restBytes = 0;
  for (const auto& [key, members] : byFirst) {
    if (members.size() < 2 || key.first <= kFirstBlock) continue;
    for (const std::size_t i : members) {
      rest.push_back(i);
      restBytes += key.first - kFirstBlock;
    }
  }
  done = 0;
  OnTheCores(
      engine, rest.size(),
      [&](std::size_t r, std::vector<unsigned char>& buffer) {
        Candidate& c = candidates[rest[r]];
        const int fd = OpenRegular(c.path, c.stamp, c.error);
        if (fd < 0) return;
        if (HashFrom(fd, kFirstBlock, c.stamp.size, *c.state, buffer, c.error, engine.StopFlag, done)) {
          c.whole = Finish(*c.state);
          c.wholeKnown = true;
        }
        c.state.reset();
        close(fd);
      },
      progress, done, restBytes);
  if (engine.StopFlag) return stopped();
  for (const Candidate& c : candidates) {
    if (!c.error.empty()) {
      Say(engine, TrArgs(" Не сравнивается (%1): %2", {c.error, c.path}));
      ++scan.unreadable;
    }
  }

  const auto outcomes = LatestOutcomes(engine);
  // Groups of identical files, in the order of their first book in the list.
  std::unordered_map<std::string, std::size_t> order;
  for (std::size_t i = 0; i < books.size(); ++i) order.emplace(books[i].first, i);
  std::map<std::pair<std::uint64_t, Digest>, std::vector<std::size_t>> byWhole;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (c.error.empty() && c.wholeKnown) byWhole[{c.stamp.size, c.whole}].push_back(i);
  }
  std::vector<std::vector<std::string>> fileGroups;
  for (auto& [key, members] : byWhole) {
    if (members.size() < 2) continue;
    std::vector<std::string> group;
    for (const std::size_t i : members) group.push_back(candidates[i].path);
    std::sort(group.begin(), group.end(), [&](const auto& a, const auto& b) { return order[a] < order[b]; });
    fileGroups.push_back(std::move(group));
  }
  std::sort(fileGroups.begin(), fileGroups.end(), [&](const auto& a, const auto& b) { return order[a[0]] < order[b[0]]; });
  std::unordered_map<std::string, bool> notKept;  // copies of file groups other than the kept one
  for (const auto& group : fileGroups) {
    DuplicateGroup g;
    g.kind = DuplicateKind::File;
    for (const std::string& book : group) g.copies.push_back(CopyOf(book, books[order[book]].second, outcomes));
    g.keep = KeptCopy(g.copies);
    for (std::size_t i = 0; i < g.copies.size(); ++i) {
      if (i != g.keep) notKept.emplace(g.copies[i].book, true);
    }
    scan.groups.push_back(std::move(g));
  }

  // The same edition among the other books (a file group by its kept copy).
  std::unordered_map<std::string, bool> unread;
  for (const Candidate& c : candidates) {
    if (!c.error.empty()) unread.emplace(c.path, true);
  }
  // Only the keys of every book are read here; what a group shows, of its members alone.
  std::vector<std::size_t> others;  // indexes into books
  std::vector<std::vector<std::string>> keys;
  std::vector<std::string> titles;
  for (std::size_t b = 0; b < books.size(); ++b) {
    const std::string& book = books[b].first;
    if (notKept.contains(book) || unread.contains(book)) continue;
    std::vector<std::string> bookKeys = EditionKeys(book);
    if (bookKeys.empty()) continue;  // nothing to know an edition by
    others.push_back(b);
    titles.push_back(bookKeys.back().starts_with("title ") ? bookKeys.back() : std::string());
    keys.push_back(std::move(bookKeys));
  }
  Editions joined(std::move(titles));
  std::unordered_map<std::string, std::size_t> firstWithKey;
  for (std::size_t i = 0; i < others.size(); ++i) {
    for (const std::string& key : keys[i]) {
      const auto [at, added] = firstWithKey.emplace(key, i);
      if (!added) joined.join(at->second, i);
    }
  }
  std::map<std::size_t, std::vector<std::size_t>> editions;
  for (std::size_t i = 0; i < others.size(); ++i) editions[joined.root(i)].push_back(i);
  for (const auto& [root, members] : editions) {
    if (members.size() < 2) continue;
    DuplicateGroup g;
    g.kind = DuplicateKind::Edition;
    for (const std::size_t i : members) g.copies.push_back(CopyOf(books[others[i]].first, books[others[i]].second, outcomes));
    g.keep = KeptCopy(g.copies);
    scan.groups.push_back(std::move(g));
  }

  std::size_t fileKind = 0, copies = 0;
  for (const DuplicateGroup& g : scan.groups) {
    fileKind += g.kind == DuplicateKind::File;
    copies += g.copies.size();
    for (std::size_t i = 0; i < g.copies.size(); ++i) {
      if (i != g.keep) scan.bytesToFree += g.copies[i].stamp.size;
    }
  }
  ReportSummary(engine.hooks(), OperationId::Duplicates,
                TrArgs("Дубликаты: групп %1 (одинаковые файлы %2, одно издание %3), книг в них %4, лишних %5 (%6), "
                       "не сравнивались %7, время %8",
                       {std::to_string(scan.groups.size()), std::to_string(fileKind),
                        std::to_string(scan.groups.size() - fileKind), std::to_string(copies),
                        std::to_string(copies - scan.groups.size()), SizeText(scan.bytesToFree),
                        std::to_string(scan.unreadable), DurationText(progress.elapsed())}));
  return scan;
}

void WriteDuplicates(const DuplicateScan& scan, ReportFormat format, std::ostream& out) {
  const char between = format == ReportFormat::Tsv ? '\t' : ',';
  out << "group" << between << "kind" << between << "path" << between << "size" << between << "pages" << between
      << "state" << between << "title" << between << "keep\n";
  for (std::size_t g = 0; g < scan.groups.size(); ++g) {
    const DuplicateGroup& group = scan.groups[g];
    for (std::size_t i = 0; i < group.copies.size(); ++i) {
      const DuplicateCopy& c = group.copies[i];
      out << g + 1 << between << DuplicateKindName(group.kind) << between;
      WriteReportField(c.book, format, out);
      out << between << c.stamp.size << between;
      if (c.pages > 0) out << c.pages;
      out << between << StateName(c.state) << between;
      WriteReportField(c.title, format, out);
      out << between << (i == group.keep ? "yes" : "no") << '\n';
    }
  }
}

DuplicateMoves MoveDuplicates(Engine& engine, const DuplicateScan& scan, const std::string& to, bool dryRun) {
  namespace fs = std::filesystem;
  std::string folder(TrimControl(to));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) throw UsageError(std::string(Tr("Не задана папка, куда переносить дубликаты")));
  std::error_code ec;
  const std::string target = fs::weakly_canonical(fs::absolute(folder), ec).string();
  const std::string dir = engine.bookFolder();
  const std::string books = fs::weakly_canonical(fs::absolute(dir), ec).string();
  if (!books.empty() && (target == books || target.starts_with(books + "/")))
    throw UsageError(TrArgs(
        "Папка для дубликатов %1 лежит в папке книг %2: перенесённые книги попали бы в список снова", {folder, dir}));
  engine.StopFlag = false;
  DuplicateMoves moves;
  const auto bookFolder = engine.DeclareBookFolder();
  std::unique_ptr<SharedFolder> targetFolder;  // declared once it is made
  std::unique_ptr<RenameJournal> journal;
  std::set<std::string> swept;
  std::vector<BookMove> moved;
  for (const DuplicateGroup& group : scan.groups) {
    for (std::size_t i = 0; i < group.copies.size(); ++i) {
      if (i == group.keep || engine.StopFlag) continue;
      const DuplicateCopy& c = group.copies[i];
      const std::optional<std::string> rel = engine.itemOf(c.book);
      if (!rel) {
        Say(engine, TrArgs(" Не перенесён (путь не лежит в папке книг %2): %1", {c.book, dir}));
        ++moves.failed;
        continue;
      }
      const std::string destination = target + *rel;
      if (!(StampOfFile(c.book) == std::optional<FileStamp>(c.stamp))) {
        Say(engine, TrArgs(" Не перенесён (изменился после сравнения): %1", {c.book}));
        ++moves.changed;
        continue;
      }
      if (dryRun) {
        Say(engine, TrArgs(" Был бы перенесён: %1 -> %2", {c.book, destination}));
        ++moves.moved;
        continue;
      }
      if (!targetFolder) {
        // The folder the user named, made as he named it; everything beneath it is reached through it.
        if (const int err = MakeFolders(target))
          throw FileError(TrArgs("Не удалось создать папку %1 (%2)", {target, FileErrorText(err)}), err);
        targetFolder = std::make_unique<SharedFolder>(target);
      }
      const std::string into = destination.substr(0, destination.find_last_of('/'));
      if (const int err = MakeFolders(into)) {
        Say(engine, TrArgs(" Не перенесён (%1): %2", {TrArgs("не удалось создать папку %1 (%2)", {into, FileErrorText(err)}), c.book}));
        ++moves.failed;
        continue;
      }
      // What a copy across file systems that was killed left there goes first.
      if (swept.insert(into).second) SweepLeftovers(into, kTempPrefix, kTempSuffix);
      if (!journal) {
        journal = std::make_unique<RenameJournal>(engine.programFolder(),
                                                  JournalScope{JournalKind::Move, dir, target, true});
        moves.journal = journal->path();
        Say(engine, TrArgs("Журнал переноса: %1", {journal->path()}));
      }
      const std::string why = RenameBookWithSatellites(c.book, destination, journal.get());
      if (why.empty()) {
        Say(engine, TrArgs(" Перенесён: %1 -> %2", {c.book, destination}));
        moved.push_back({c.book, destination});
        ++moves.moved;
      } else {
        Say(engine, TrArgs(" Не перенесён (%1): %2", {why, c.book}));
        ++moves.failed;
      }
    }
  }
  CarryBookRows(engine, moved);
  ReportSummary(engine.hooks(), OperationId::Duplicates,
                std::string(dryRun ? Tr("Дубликаты (проба, ничего не перенесено)") : Tr("Дубликаты")) +
                    TrArgs(dryRun ? TrLater(": было бы перенесено %1, изменились после сравнения %2, ошибок %3")
                                  : TrLater(": перенесено %1, изменились после сравнения %2, ошибок %3"),
                           {std::to_string(moves.moved), std::to_string(moves.changed), std::to_string(moves.failed)}) +
                    (moves.journal.empty() ? std::string() : TrArgs(", журнал %1", {moves.journal})));
  return moves;
}

}  // namespace ambrel
