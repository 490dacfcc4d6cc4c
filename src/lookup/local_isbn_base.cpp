#include "lookup/local_isbn_base.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "lookup/base_memory.h"
#include "shell/cp1251.h"
#include "shell/line_reader.h"
#include "shell/progress.h"
#include "shell/text_files.h"
#include "shell/title_record.h"
#include "shell/ui_hooks.h"

namespace ambrel {
namespace {

constexpr char kKha = '\xD5', kSmallKha = '\xF5';  // Х and х in Windows-1251


// A key of up to 15 digits and X (either case) as one number: base 11 digits with the length in
// the low four bits, so that equal keys, and only they, get equal codes.
bool EncodeKey(std::string_view key, std::uint64_t& code) {
  if (key.size() > 15) return false;
  std::uint64_t value = 0;
  for (char c : key) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c == 'X' || c == 'x') {
      digit = 10;
    } else {
      return false;
    }
    value = value * 11 + digit;
  }
  code = (value << 4) | key.size();
  return true;
}

unsigned char Upper(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 32);
  if (b >= 0xE0) return static_cast<unsigned char>(b - 32);
  if (b == 0xB8) return 0xA8;
  return b;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Upper(static_cast<unsigned char>(a[i])), y = Upper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr std::uint64_t kCodeMask = (std::uint64_t{1} << 56) - 1;
constexpr std::size_t kSampleStep = 256;

// Bits 0..55: the key's code; bits 56..63 and `offsetLow`: where its line starts.
struct NumericKey {
  std::uint64_t word;
  std::uint32_t offsetLow;
} __attribute__((packed));

// A key that is not a short run of digits and X: where it stands in the file, and its line.
struct OtherKey {
  std::uint64_t keyOffset;
  std::uint32_t keyLength;
  std::uint64_t line;
};

std::uint64_t CodeOf(const NumericKey& k) { return k.word & kCodeMask; }

// Runs work(0) on a thread of its own and work(1) on this one, and waits for both.
template <class Work>
void OnTwoThreads(const Work& work) {
  std::thread other([&] { work(0); });
  work(1);
  other.join();
}

// Stable LSD radix sort by code, on two threads. The digit width follows the highest bit in use
// (ISBN-13 codes need 49 bits: three passes of 17). In every pass each thread counts, then moves,
// the keys of its half of the array, the first half's keys going before the second's within a
// digit, which keeps the sort stable.
void RadixSort(HugeArray<NumericKey>& keys) {
  if (keys.size() < (std::size_t{1} << 16)) {
    // A small index: the radix tables alone would cost more than sorting it.
    std::stable_sort(keys.begin(), keys.end(), [](const NumericKey& a, const NumericKey& b) { return CodeOf(a) < CodeOf(b); });
    return;
  }
  std::uint64_t all = 0;
  for (const NumericKey& k : keys) all |= CodeOf(k);
  const int bits = all ? 64 - __builtin_clzll(all) : 0;
  if (bits == 0) return;
  const int passes = (bits + 16) / 17;
  const int width = (bits + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << width;
  const std::uint64_t mask = buckets - 1;
  const std::size_t n = keys.size(), half = n / 2;
  HugeArray<NumericKey> buffer;
  buffer.resize(n);
  ReadyPages(buffer.begin(), n * sizeof(NumericKey));
  std::vector<std::size_t> count[2] = {std::vector<std::size_t>(buckets), std::vector<std::size_t>(buckets)};
  for (int p = 0; p < passes; ++p) {
    const int shift = p * width;
    const NumericKey* const from = keys.begin();
    NumericKey* const to = buffer.begin();
    OnTwoThreads([&](int t) {
      std::fill(count[t].begin(), count[t].end(), 0);
      for (std::size_t i = t ? half : 0, e = t ? n : half; i < e; ++i) ++count[t][(CodeOf(from[i]) >> shift) & mask];
    });
    // A digit that every key has moves nothing.
    bool one = false;
    std::size_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::size_t first = count[0][b], second = count[1][b];
      one = one || first + second == n;
      count[0][b] = sum;
      count[1][b] = sum + first;
      sum += first + second;
    }
    if (one) continue;
    OnTwoThreads([&](int t) {
      std::size_t* const c = count[t].data();
      for (std::size_t i = t ? half : 0, e = t ? n : half; i < e; ++i)
        to[c[(CodeOf(from[i]) >> shift) & mask]++] = from[i];
    });
    keys.swap(buffer);
  }
}

constexpr std::size_t kLoadBlock = std::size_t{1} << 20;

// How much of a text read so far is whole lines: up to its last LF, else up to its last CR that
// is not its last byte (an LF may follow that one), else nothing.
std::size_t WholeLines(std::string_view text) {
  std::size_t cut = text.rfind('\n');
  if (cut == std::string_view::npos && text.size() > 1) cut = text.rfind('\r', text.size() - 2);
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// The end of the line that starts at `begin`: the first CR or LF.
const char* LineEnd(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (*p == '\n' || *p == '\r') return p;
  }
  return end;
}

}  // namespace

std::string NormalizeIsbn(std::string_view isbn) { return Cp1251ToUtf8(NormalizeIsbnBytes(Utf8ToCp1251(isbn))); }

// Replacing every other character by a blank, trimming and removing the blanks leaves just the
// digits, X/x and Kha in order, so that is what one pass keeps; a Kha then last becomes X.
std::string NormalizeIsbnBytes(std::string_view bytes) {
  std::string s;
  NormalizeIsbnInto(bytes, s);
  return s;
}

void NormalizeIsbnInto(std::string_view bytes, std::string& key) {
  key.resize(bytes.size());
  char* const begin = key.data();
  char* o = begin;
  for (char c : bytes) {
    *o = c;
    o += (c >= '0' && c <= '9') || c == 'X' || c == 'x' || c == kKha || c == kSmallKha;
  }
  key.resize(static_cast<std::size_t>(o - begin));
  if (!key.empty() && key.back() == kSmallKha) key.back() = 'x';
  if (!key.empty() && key.back() == kKha) key.back() = 'X';
}

void SplitByComma(std::string_view text, std::vector<std::string_view>& list) {
  list.clear();
  while (!text.empty()) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
      list.push_back(text);
      break;
    }
    list.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
}

BaseFields SplitBaseLine(std::string_view line) {
  BaseFields f;
  for (int i = 0; i < 5; ++i) {
    const auto semi = line.find(';');
    if (semi == std::string_view::npos) continue;  // empty field, the rest stays
    f.field[i] = line.substr(0, semi);
    line.remove_prefix(semi + 1);
  }
  f.field[5] = line;
  // The fields of a record as far as they are read (the keys are the loader's, bounded there).
  for (int i = 1; i < 6; ++i) f.field[i] = CutRecordField(f.field[i]);
  return f;
}

namespace {

// Indexes the keys of every line of a base text.
class Indexer {
 public:
  explicit Indexer(UiHooks& hooks) : hooks_(hooks) {}

  // Indexes every line of a text of whole lines that stands at `start` in the base.
  void lines(std::string_view text, std::uint64_t start) {
    LineSplitter splitter(text);
    std::string_view line;
    while (splitter.next(line)) add(text.data(), start, line);
  }

  HugeArray<NumericKey> numeric;
  std::vector<OtherKey> other;
  std::size_t records = 0;
  std::size_t unkeyed = 0;  // records without any key

 private:
  void add(const char* text, std::uint64_t start, std::string_view line) {
    const std::uint64_t offset = start + static_cast<std::uint64_t>(line.data() - text);
    const auto semi = line.find(';');
    const std::string_view keys = semi == std::string_view::npos ? std::string_view() : line.substr(0, semi);
    bool keyed = false;
    if (keys.find(',') == std::string_view::npos) {
      keyed = addKey(text, start, keys, offset);
    } else {
      SplitByComma(keys, pieces_);
      for (std::string_view k : pieces_) keyed = addKey(text, start, k, offset) || keyed;
    }
    if (!keyed) ++unkeyed;
    if (records % 1000 == 0) {
      hooks_.showCount(OperationId::BaseLoad, std::to_string(records));
    }
    ++records;
  }

  // False for an empty key: no look-up asks for one (a record without an ISBN is found by its
  // words only), and it is no key to count.
  bool addKey(const char* text, std::uint64_t start, std::string_view key, std::uint64_t line) {
    if (key.find_first_not_of(" \t") == std::string_view::npos) return false;
    std::uint64_t code;
    if (EncodeKey(key, code)) {
      numeric.push_back({code | ((line >> 32) << 56), static_cast<std::uint32_t>(line)});
    } else {
      other.push_back({start + static_cast<std::uint64_t>(key.data() - text), static_cast<std::uint32_t>(key.size()), line});
    }
    return true;
  }

  UiHooks& hooks_;
  std::vector<std::string_view> pieces_;
};

}  // namespace

// The copy of the file read and its sorted keys.
struct LocalIsbnBase::Index {
  Snapshot text;  // lookups never touch the file again
  bool utf8 = false;  // the file began with a UTF-8 byte-order mark
  std::size_t records = 0;
  std::size_t unkeyed = 0;
  HugeArray<NumericKey> numeric;      // sorted by code
  std::vector<std::uint64_t> sample;  // every 256th code of numeric, searched first
  std::vector<OtherKey> other;        // sorted without regard to case
  std::string source;                 // the file it was loaded from (empty: from bytes)
  std::optional<FileStamp> stamp;     // that file as it was read, unless it changed meanwhile

  const char* data() const { return text.data(); }
  std::string_view line(RecordId id) const {
    const char* begin = data() + id;
    return {begin, static_cast<std::size_t>(LineEnd(begin, data() + text.size()) - begin)};
  }
  std::string_view keyText(const OtherKey& k) const { return {data() + k.keyOffset, k.keyLength}; }
};

namespace {

// Sorts what the indexer found into `index`, with `text` as its lines.
void Finish(LocalIsbnBase::Index& index, Indexer& indexer, Snapshot&& text, UiHooks& hooks) {
  hooks.showCount(OperationId::BaseLoad, "Sort...");
  const char* data = text.data();
  HugeArray<NumericKey>& numeric = indexer.numeric;
  std::vector<OtherKey>& other = indexer.other;
  RadixSort(numeric);
  std::stable_sort(other.begin(), other.end(), [&](const OtherKey& a, const OtherKey& b) {
    return CompareNoCase({data + a.keyOffset, a.keyLength}, {data + b.keyOffset, b.keyLength}) < 0;
  });
  std::vector<std::uint64_t> sample;
  sample.reserve(numeric.size() / kSampleStep + 1);
  for (std::size_t i = 0; i < numeric.size(); i += kSampleStep) sample.push_back(CodeOf(numeric[i]));

  index.text = std::move(text);
  index.records = indexer.records;
  index.unkeyed = indexer.unkeyed;
  index.numeric = std::move(numeric);
  index.sample = std::move(sample);
  index.other = std::move(other);
}

}  // namespace

LocalIsbnBase::LocalIsbnBase() : index_(std::make_unique<Index>()) {}
LocalIsbnBase::~LocalIsbnBase() { clear(); }

std::size_t LocalIsbnBase::recordCount() const { return index_->records; }
std::size_t LocalIsbnBase::keyCount() const { return index_->numeric.size() + index_->other.size(); }
std::size_t LocalIsbnBase::unkeyedCount() const { return index_->unkeyed; }

void LocalIsbnBase::clear() { *index_ = Index(); }

bool LocalIsbnBase::LoadBaseISBN(const std::string& path, UiHooks& hooks) {
  if (loading_) return false;
  clear();
  if (!FileExists(path)) return false;
  loading_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{loading_};

  // The file is read straight onto the end of the copy a block at a time, and every whole line
  // of what is new is indexed while it is in cache, so that whatever happens to the file
  // meanwhile, what is indexed is exactly what the copy holds.
  InputFile file(path);  // opens regular files only; throws FileError
  const std::optional<FileStamp> before = file.stamp();
  Snapshot text;
  text.reserve(file.size() + 1, path);  // the read that finds the end needs a byte of room
  Indexer indexer(hooks);
  ProgressMeter progress(hooks, FileSize(path));
  std::size_t indexed = 0;  // the copy before this is indexed
  bool utf8 = false, markSeen = false;
  for (;;) {
    const bool end = text.read(file, kLoadBlock, path) == 0;
    std::string_view rest(text.data() + indexed, text.size() - indexed);
    if (!markSeen && (rest.size() >= kUtf8Bom.size() || end)) {
      // The mark is part of the copy (record ids are places in the file) but of no line.
      markSeen = true;
      utf8 = rest.starts_with(kUtf8Bom);
      if (utf8) {
        indexed += kUtf8Bom.size();
        rest.remove_prefix(kUtf8Bom.size());
      }
    }
    if (end) {
      indexer.lines(rest, indexed);
      break;
    }
    if (!markSeen) continue;
    const std::size_t cut = WholeLines(rest);
    indexer.lines(rest.substr(0, cut), indexed);
    indexed += cut;
    progress.step(text.size(), path);
  }
  // The copy is of one state of the file only when nothing wrote to it while it was read.
  const std::optional<FileStamp> after = file.stamp();
  const bool whole = before && after == before && before->size == text.size();
  text.seal();
  Finish(*index_, indexer, std::move(text), hooks);
  index_->utf8 = utf8;
  index_->source = path;
  if (whole) index_->stamp = before;
  return true;
}

void LocalIsbnBase::LoadBaseFromBytes(std::string_view bytes, UiHooks& hooks) {
  clear();
  Snapshot text;
  Indexer indexer(hooks);
  const std::size_t mark = bytes.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  indexer.lines(bytes.substr(mark), mark);
  text.append(bytes, "(memory)");
  text.seal();
  Finish(*index_, indexer, std::move(text), hooks);
  index_->utf8 = mark != 0;
}

bool LocalIsbnBase::utf8() const { return index_->utf8; }
const std::string& LocalIsbnBase::sourcePath() const { return index_->source; }
std::optional<FileStamp> LocalIsbnBase::sourceStamp() const { return index_->stamp; }

std::optional<LocalIsbnBase::RecordId> LocalIsbnBase::FindBaseRecord(std::string_view key) const {
  const Index& x = *index_;
  const std::string bytes = x.utf8 ? std::string(key) : Utf8ToCp1251(key);
  std::uint64_t code;
  if (EncodeKey(bytes, code)) {
    // The sample (in cache) narrows the search to one block of the index.
    const std::size_t at =
        static_cast<std::size_t>(std::lower_bound(x.sample.begin(), x.sample.end(), code) - x.sample.begin());
    const std::size_t lo = at > 0 ? (at - 1) * kSampleStep : 0;
    const std::size_t hi = std::min(x.numeric.size(), at * kSampleStep + 1);
    const NumericKey* it = std::lower_bound(x.numeric.begin() + lo, x.numeric.begin() + hi, code,
                                            [](const NumericKey& e, std::uint64_t c) { return CodeOf(e) < c; });
    if (it != x.numeric.begin() + hi && CodeOf(*it) == code) return ((it->word >> 56) << 32) | it->offsetLow;
    return std::nullopt;
  }
  const auto it =
      std::lower_bound(x.other.begin(), x.other.end(), std::string_view(bytes),
                       [&](const OtherKey& e, std::string_view k) { return CompareNoCase(x.keyText(e), k) < 0; });
  if (it != x.other.end() && CompareNoCase(x.keyText(*it), bytes) == 0) return it->line;
  return std::nullopt;
}

std::uint64_t LocalIsbnBase::byteCount() const { return index_ ? index_->text.size() : 0; }

BaseFields LocalIsbnBase::rawFields(RecordId id) const { return SplitBaseLine(index_->line(id)); }

std::string BaseFieldText(std::string_view field, bool utf8) {
  // A base marked UTF-8 may hold a line of another encoding (appended by hand, or by an older
  // converter): a field that is no valid UTF-8 is read as Windows-1251, as the base's lines were.
  if (utf8 && IsValidUtf8(field)) return std::string(field);
  return Cp1251ToUtf8(field);
}

BaseRecord LocalIsbnBase::record(RecordId id) const {
  const BaseFields f = rawFields(id);
  const bool utf8 = index_->utf8;
  return {BaseFieldText(f.field[0], utf8), BaseFieldText(f.field[1], utf8), BaseFieldText(f.field[2], utf8),
          BaseFieldText(f.field[3], utf8), BaseFieldText(f.field[4], utf8), BaseFieldText(f.field[5], utf8)};
}

}  // namespace ambrel
