#include "lookup/local_isbn_base.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "shell/ui_hooks.h"

namespace ambrel {
namespace {

constexpr char kKha = '\xD5', kSmallKha = '\xF5';  // Х and х in Windows-1251

std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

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

// Stable LSD radix sort by code, 16 bits a pass; a pass in which every key has the same digit is
// skipped (the high digits of short keys mostly are).
template <class Entry>
void RadixSort(std::vector<Entry>& entries) {
  std::vector<Entry> buffer(entries.size());
  std::vector<std::size_t> count(1 << 16);
  for (int shift = 0; shift < 64; shift += 16) {
    std::fill(count.begin(), count.end(), 0);
    for (const Entry& e : entries) ++count[(e.code >> shift) & 0xFFFF];
    if (std::any_of(count.begin(), count.end(), [&](std::size_t c) { return c == entries.size(); })) continue;
    std::size_t sum = 0;
    for (auto& c : count) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    for (const Entry& e : entries) buffer[count[(e.code >> shift) & 0xFFFF]++] = e;
    entries.swap(buffer);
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

std::string NormalizeIsbn(std::string_view isbn) {
  const std::string bytes = Utf8ToCp1251(isbn);
  std::string s(TrimControl(bytes));
  for (char& c : s) {
    if (!((c >= '0' && c <= '9') || c == 'X' || c == 'x' || c == kKha || c == kSmallKha)) c = ' ';
  }
  s = std::string(TrimControl(s));
  if (!s.empty() && s.back() == kSmallKha) s.back() = 'x';
  if (!s.empty() && s.back() == kKha) s.back() = 'X';
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return Cp1251ToUtf8(s);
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

LocalIsbnBase::LocalIsbnBase() = default;
LocalIsbnBase::~LocalIsbnBase() { clear(); }

void LocalIsbnBase::clear() {
  if (data_) munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  std::vector<std::uint64_t>().swap(lineStarts_);
  std::vector<NumericKey>().swap(numeric_);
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

  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError("Не удалось открыть базу " + path + " (" + std::strerror(errno) + ")");
  struct stat st {};
  fstat(fd, &st);
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  const char* data = nullptr;
  if (size > 0) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      const int err = errno;
      close(fd);
      throw FileError("Не удалось прочитать базу " + path + " (" + std::strerror(err) + ")");
    }
    madvise(map, size, MADV_SEQUENTIAL | MADV_WILLNEED);
    data = static_cast<const char*>(map);
  }
  close(fd);

  std::vector<std::uint64_t> starts;
  std::vector<NumericKey> numeric;
  std::vector<OtherKey> other;
  starts.reserve(size / 64 + 1);
  numeric.reserve(size / 64 + 1);
  std::vector<std::string_view> pieces;
  const char* const end = data + size;
  std::uint32_t n = 0;
  auto addKey = [&](std::string_view key) {
    std::uint64_t code;
    if (EncodeKey(key, code)) {
      numeric.push_back({code, n});
    } else {
      other.push_back({static_cast<std::uint64_t>(key.data() - data), static_cast<std::uint32_t>(key.size()), n});
    }
  };
  const char* nl = nullptr;  // the next LF at or after p (or the end); found again only when passed
  for (const char* p = data; p < end; ++n) {
    // Lines end at LF, CR LF or a lone CR.
    if (!nl || nl < p) {
      nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) nl = end;
    }
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(nl - p)));
    const char* lineEnd = cr ? cr : nl;
    const char* next = cr && cr + 1 < nl ? cr + 1 : (nl < end ? nl + 1 : end);
    starts.push_back(static_cast<std::uint64_t>(p - data));

    const std::string_view text(p, static_cast<std::size_t>(lineEnd - p));
    const auto semi = text.find(';');
    const std::string_view keys = semi == std::string_view::npos ? std::string_view() : text.substr(0, semi);
    if (keys.find(',') == std::string_view::npos) {
      addKey(keys);
    } else {
      SplitByComma(keys, pieces);
      for (std::string_view k : pieces) addKey(k);
    }
    if (n % 1000 == 0) {
      hooks.setCaption("LabelLog", std::to_string(n));
      hooks.processEvents();
    }
    p = next;
  }
  hooks.setCaption("LabelLog", "Sort...");
  hooks.processEvents();
  RadixSort(numeric);
  std::stable_sort(other.begin(), other.end(), [&](const OtherKey& a, const OtherKey& b) {
    return CompareNoCase({data + a.offset, a.length}, {data + b.offset, b.length}) < 0;
  });
  if (data) madvise(const_cast<char*>(data), size, MADV_RANDOM);

  data_ = data;
  size_ = size;
  lineStarts_ = std::move(starts);
  numeric_ = std::move(numeric);
  other_ = std::move(other);
  return true;
}

std::string_view LocalIsbnBase::line(std::uint32_t number) const {
  const char* begin = data_ + lineStarts_[number];
  return {begin, static_cast<std::size_t>(LineEnd(begin, data_ + size_) - begin)};
}

std::string_view LocalIsbnBase::keyText(const OtherKey& k) const { return {data_ + k.offset, k.length}; }

std::optional<std::uint32_t> LocalIsbnBase::FindBaseRecord(std::string_view key) const {
  const std::string bytes = Utf8ToCp1251(key);
  std::uint64_t code;
  if (EncodeKey(bytes, code)) {
    const auto it = std::lower_bound(numeric_.begin(), numeric_.end(), code,
                                     [](const NumericKey& e, std::uint64_t c) { return e.code < c; });
    if (it != numeric_.end() && it->code == code) return it->record;
    return std::nullopt;
  }
  const auto it = std::lower_bound(other_.begin(), other_.end(), std::string_view(bytes),
                                   [&](const OtherKey& e, std::string_view k) { return CompareNoCase(keyText(e), k) < 0; });
  if (it != other_.end() && CompareNoCase(keyText(*it), bytes) == 0) return it->record;
  return std::nullopt;
}

BaseRecord LocalIsbnBase::record(std::uint32_t number) const {
  const BaseFields f = SplitBaseLine(line(number));
  return {Cp1251ToUtf8(f.field[0]), Cp1251ToUtf8(f.field[1]), Cp1251ToUtf8(f.field[2]),
          Cp1251ToUtf8(f.field[3]), Cp1251ToUtf8(f.field[4]), Cp1251ToUtf8(f.field[5])};
}

}  // namespace ambrel
