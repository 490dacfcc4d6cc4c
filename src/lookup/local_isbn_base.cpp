#include "lookup/local_isbn_base.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/cp1251.h"
#include "shell/line_reader.h"
#include "shell/progress.h"
#include "shell/text_files.h"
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
constexpr std::size_t kHugePage = std::size_t{2} << 20;

using NumericKey = LocalIsbnBase::NumericKey;

std::uint64_t CodeOf(const NumericKey& k) { return k.word & kCodeMask; }

// Stable LSD radix sort by code. The digit width follows the highest bit in use (ISBN-13 codes
// need 49 bits: three passes of 17), and every pass's histogram comes from one first read.
void RadixSort(LocalIsbnBase::HugeArray<NumericKey>& keys) {
  if (keys.size() < (std::size_t{1} << 16)) {
    // A small index: the radix tables alone would cost more than sorting it.
    std::stable_sort(keys.begin(), keys.end(), [](const NumericKey& a, const NumericKey& b) { return CodeOf(a) < CodeOf(b); });
    return;
  }
  std::uint64_t all = 0;
  for (const NumericKey& k : keys) all |= CodeOf(k);
  const int bits = all ? 64 - __builtin_clzll(all) : 0;
  if (bits == 0 || keys.size() < 2) return;
  const int passes = (bits + 16) / 17;
  const int width = (bits + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << width;
  const std::uint64_t mask = buckets - 1;
  std::vector<std::size_t> count(buckets * static_cast<std::size_t>(passes));
  for (const NumericKey& k : keys) {
    const std::uint64_t code = CodeOf(k);
    for (int p = 0; p < passes; ++p) ++count[p * buckets + ((code >> (p * width)) & mask)];
  }
  LocalIsbnBase::HugeArray<NumericKey> buffer;
  buffer.resize(keys.size());
  for (int p = 0; p < passes; ++p) {
    std::size_t* c = &count[p * buckets];
    if (std::any_of(c, c + buckets, [&](std::size_t n) { return n == keys.size(); })) continue;
    std::size_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::size_t here = c[b];
      c[b] = sum;
      sum += here;
    }
    const int shift = p * width;
    for (const NumericKey& k : keys) buffer[c[(CodeOf(k) >> shift) & mask]++] = k;
    keys.swap(buffer);
  }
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
  return f;
}

template <class T>
LocalIsbnBase::HugeArray<T>& LocalIsbnBase::HugeArray<T>::operator=(HugeArray&& other) noexcept {
  if (this != &other) {
    release();
    swap(other);
  }
  return *this;
}

template <class T>
void LocalIsbnBase::HugeArray<T>::swap(HugeArray& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

namespace {

// Bytes mapped for a number of elements: whole huge pages for large arrays, whole small pages
// below one huge page (a small base must not pay for clearing megabytes).
std::size_t MappedBytes(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  if (bytes < kHugePage) return (bytes + kPage - 1) / kPage * kPage;
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

template <class T>
void LocalIsbnBase::HugeArray<T>::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  const std::size_t bytes = MappedBytes(capacity * sizeof(T));
  void* p = data_ ? mremap(data_, MappedBytes(capacity_ * sizeof(T)), bytes, MREMAP_MAYMOVE)
                  : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (bytes >= kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
  data_ = static_cast<T*>(p);
  capacity_ = bytes / sizeof(T);
}

template <class T>
void LocalIsbnBase::HugeArray<T>::release() {
  if (data_) munmap(data_, MappedBytes(capacity_ * sizeof(T)));
  data_ = nullptr;
  size_ = capacity_ = 0;
}

template class LocalIsbnBase::HugeArray<LocalIsbnBase::NumericKey>;

namespace {

[[noreturn]] void ThrowSnapshotError(const std::string& path, int err) {
  throw FileError("Не удалось прочитать базу " + path + " (" + FileErrorText(err) + ")", err);
}

}  // namespace

void LocalIsbnBase::Snapshot::append(std::string_view bytes, const std::string& path) {
  if (fd_ < 0) {
    fd_ = memfd_create("ambrel-base", MFD_CLOEXEC);
    if (fd_ < 0) ThrowSnapshotError(path, errno);
  }
  if (!WriteAll(fd_, bytes)) ThrowSnapshotError(path, errno);
  size_ += bytes.size();
}

void LocalIsbnBase::Snapshot::seal(const std::string& path) {
  if (size_ > 0) {
    void* map = mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (map == MAP_FAILED) ThrowSnapshotError(path, errno);
    madvise(map, size_, MADV_RANDOM);
    data_ = static_cast<const char*>(map);
  }
  if (fd_ >= 0) close(fd_);  // the mapping keeps the memory file
  fd_ = -1;
}

LocalIsbnBase::Snapshot& LocalIsbnBase::Snapshot::operator=(Snapshot&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void LocalIsbnBase::Snapshot::release() {
  if (data_) munmap(const_cast<char*>(data_), size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

// Indexes the keys of every line of a base text.
class LocalIsbnBase::Indexer {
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

 private:
  void add(const char* text, std::uint64_t start, std::string_view line) {
    const std::uint64_t offset = start + static_cast<std::uint64_t>(line.data() - text);
    const auto semi = line.find(';');
    const std::string_view keys = semi == std::string_view::npos ? std::string_view() : line.substr(0, semi);
    if (keys.find(',') == std::string_view::npos) {
      addKey(text, start, keys, offset);
    } else {
      SplitByComma(keys, pieces_);
      for (std::string_view k : pieces_) addKey(text, start, k, offset);
    }
    if (records % 1000 == 0) {
      hooks_.setCaption("LabelLog", std::to_string(records));
      hooks_.processEvents();
    }
    ++records;
  }

  void addKey(const char* text, std::uint64_t start, std::string_view key, std::uint64_t line) {
    std::uint64_t code;
    if (EncodeKey(key, code)) {
      numeric.push_back({code | ((line >> 32) << 56), static_cast<std::uint32_t>(line)});
    } else {
      other.push_back({start + static_cast<std::uint64_t>(key.data() - text), static_cast<std::uint32_t>(key.size()), line});
    }
  }

  UiHooks& hooks_;
  std::vector<std::string_view> pieces_;
};

LocalIsbnBase::LocalIsbnBase() = default;
LocalIsbnBase::~LocalIsbnBase() { clear(); }

void LocalIsbnBase::clear() {
  text_ = Snapshot();
  data_ = nullptr;
  size_ = 0;
  records_ = 0;
  numeric_.release();
  std::vector<std::uint64_t>().swap(sample_);
  std::vector<OtherKey>().swap(other_);
}

bool LocalIsbnBase::LoadBaseISBN(const std::string& path, UiHooks& hooks) {
  if (loading_) return false;
  clear();
  if (!FileExists(path)) return false;
  loading_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{loading_};

  // Blocks of whole lines, each indexed while it is in cache and appended to the copy, so that
  // whatever happens to the file meanwhile, what is indexed is exactly what the copy holds.
  LineBlockReader reader(path);  // opens regular files only; throws FileError
  Snapshot text;
  Indexer indexer(hooks);
  TextBlock block;
  ProgressMeter progress(hooks, FileSize(path));
  while (reader.next(block)) {
    indexer.lines(block.text(), text.size());
    text.append(block.text(), path);
    progress.step(text.size(), path);
  }
  text.seal(path);
  finish(indexer, std::move(text), hooks);
  return true;
}

void LocalIsbnBase::LoadBaseFromBytes(std::string_view bytes, UiHooks& hooks) {
  clear();
  Snapshot text;
  Indexer indexer(hooks);
  indexer.lines(bytes, 0);
  text.append(bytes, "(memory)");
  text.seal("(memory)");
  finish(indexer, std::move(text), hooks);
}

void LocalIsbnBase::finish(Indexer& indexer, Snapshot&& text, UiHooks& hooks) {
  hooks.setCaption("LabelLog", "Sort...");
  hooks.processEvents();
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

  size_ = text.size();
  text_ = std::move(text);
  data_ = text_.data();
  records_ = indexer.records;
  numeric_ = std::move(numeric);
  sample_ = std::move(sample);
  other_ = std::move(other);
}

std::string_view LocalIsbnBase::line(RecordId id) const {
  const char* begin = data_ + id;
  return {begin, static_cast<std::size_t>(LineEnd(begin, data_ + size_) - begin)};
}

std::string_view LocalIsbnBase::keyText(const OtherKey& k) const { return {data_ + k.keyOffset, k.keyLength}; }

std::optional<LocalIsbnBase::RecordId> LocalIsbnBase::FindBaseRecord(std::string_view key) const {
  const std::string bytes = Utf8ToCp1251(key);
  std::uint64_t code;
  if (EncodeKey(bytes, code)) {
    // The sample (in cache) narrows the search to one block of the index.
    const std::size_t at = static_cast<std::size_t>(std::lower_bound(sample_.begin(), sample_.end(), code) - sample_.begin());
    const std::size_t lo = at > 0 ? (at - 1) * kSampleStep : 0;
    const std::size_t hi = std::min(numeric_.size(), at * kSampleStep + 1);
    const NumericKey* it = std::lower_bound(numeric_.begin() + lo, numeric_.begin() + hi, code,
                                            [](const NumericKey& e, std::uint64_t c) { return CodeOf(e) < c; });
    if (it != numeric_.begin() + hi && CodeOf(*it) == code) return ((it->word >> 56) << 32) | it->offsetLow;
    return std::nullopt;
  }
  const auto it = std::lower_bound(other_.begin(), other_.end(), std::string_view(bytes),
                                   [&](const OtherKey& e, std::string_view k) { return CompareNoCase(keyText(e), k) < 0; });
  if (it != other_.end() && CompareNoCase(keyText(*it), bytes) == 0) return it->line;
  return std::nullopt;
}

BaseFields LocalIsbnBase::rawFields(RecordId id) const { return SplitBaseLine(line(id)); }

BaseRecord LocalIsbnBase::record(RecordId id) const {
  const BaseFields f = rawFields(id);
  return {Cp1251ToUtf8(f.field[0]), Cp1251ToUtf8(f.field[1]), Cp1251ToUtf8(f.field[2]),
          Cp1251ToUtf8(f.field[3]), Cp1251ToUtf8(f.field[4]), Cp1251ToUtf8(f.field[5])};
}

}  // namespace ambrel
