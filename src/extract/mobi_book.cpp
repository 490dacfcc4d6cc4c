#include "extract/mobi_book.h"

#include <mobi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/cp1251.h"
#include "shell/errors.h"
#include "shell/messages.h"

namespace ambrel {
namespace {

struct MobiFree {
  void operator()(MOBIData* m) const { mobi_free(m); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A metadata string of libmobi (UTF-8, the caller's to free); empty when the book has none.
std::string Owned(char* text) {
  if (text == nullptr) return {};
  std::string s(text);
  std::free(text);
  return CollapseBlanks(s);
}

// Windows-1252, the other text encoding of MOBI books: Latin-1 but for 0x80..0x9F.
std::string Cp1252ToUtf8(std::string_view bytes) {
  static constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b >= 0xA0) {
      AppendUtf8(out, b);
    } else if (const char16_t cp = kHigh[b - 0x80]) {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

// The PalmDB record list checked before libmobi sees it: every record starts inside the file and
// after the one before it. libmobi takes a record's size as the distance to the next one, so a
// list out of order or past the end would make it ask for gigabytes; such a file is cut short or
// damaged, and is named so.
bool RecordListIsWhole(std::string_view bytes) {
  constexpr std::size_t kHeader = 78;
  if (bytes.size() < kHeader) return false;
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 1]));
  };
  const std::uint32_t records = u16(76);
  if (records == 0 || kHeader + 8 * std::size_t{records} > bytes.size()) return false;
  std::uint32_t previous = 0;
  for (std::uint32_t i = 0; i < records; ++i) {
    const std::size_t at = kHeader + 8 * std::size_t{i};
    const std::uint32_t offset = u16(at) << 16 | u16(at + 2);
    if (offset < previous || offset > bytes.size()) return false;
    previous = offset;
  }
  return true;
}

}  // namespace

ReflowableRead ReadMobiDocument(std::string_view bytes) {
  auto failed = [](std::string why) { return ReflowableRead{std::nullopt, std::move(why)}; };
  if (bytes.empty()) return failed(std::string(Tr("пустой файл")));
  if (!RecordListIsWhole(bytes))
    return failed(std::string(Tr("не книга MOBI или повреждена: список записей вне файла")));
  std::unique_ptr<MOBIData, MobiFree> m(mobi_init());
  if (!m) return failed(std::string(Tr("нет памяти для книги MOBI")));
  // libmobi reads from a stream; the bytes are already in memory (and bounded by the caller).
  std::unique_ptr<std::FILE, FileClose> stream(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
  if (!stream) return failed(std::string(Tr("книга MOBI не открыта")));
  if (const MOBI_RET loaded = mobi_load_file(m.get(), stream.get()); loaded != MOBI_SUCCESS)
    return failed(loaded == MOBI_FILE_ENCRYPTED ? std::string(Tr("защищена DRM"))
                                                : TrArgs("не книга MOBI или повреждена (libmobi: %1)",
                                                         {std::to_string(static_cast<int>(loaded))}));
  if (mobi_is_encrypted(m.get())) return failed(std::string(Tr("защищена DRM")));
  if (m->rh == nullptr) return failed(std::string(Tr("не книга MOBI: нет её заголовка")));

  ReflowableBook book;
  book.title = Owned(mobi_meta_get_title(m.get()));
  if (std::string author = Owned(mobi_meta_get_author(m.get())); !author.empty())
    book.authors.push_back(std::move(author));
  book.language = Owned(mobi_meta_get_language(m.get()));
  book.publisher = Owned(mobi_meta_get_publisher(m.get()));
  book.year = YearOf(Owned(mobi_meta_get_publishdate(m.get())));
  if (std::string isbn = IsbnOfIdentifier(Owned(mobi_meta_get_isbn(m.get())), true); !isbn.empty())
    book.isbns.push_back(std::move(isbn));
  if (std::string asin = Owned(mobi_meta_get_asin(m.get())); !asin.empty()) book.identifiers.push_back("ASIN " + asin);

  // The text: what the text records decompress to, never more than the read limit.
  const std::size_t most = mobi_get_text_maxsize(m.get());
  if (most == MOBI_NOTSET || most > kReflowableReadLimit)
    return failed(TrArgs("текст книги больше %1 МБ", {std::to_string(kReflowableReadLimit >> 20)}));
  std::string markup(most, '\0');
  std::size_t length = markup.size();
  if (most > 0) {
    if (const MOBI_RET got = mobi_get_rawml(m.get(), markup.data(), &length); got != MOBI_SUCCESS)
      return failed(TrArgs("текст книги MOBI не распакован (libmobi: %1)", {std::to_string(static_cast<int>(got))}));
  } else {
    length = 0;
  }
  markup.resize(std::min(length, markup.size()));
  const bool utf8 = m->mh != nullptr && m->mh->text_encoding != nullptr && *m->mh->text_encoding == MOBI_UTF8;
  book.text = MarkupText(utf8 ? markup : Cp1252ToUtf8(markup));
  return {std::move(book), {}};
}

ReflowableRead ReadMobiBook(const std::string& path) {
  const auto bytes = ReadBookFile(path);
  if (!bytes) return {std::nullopt, TrArgs("файл больше %1 МБ", {std::to_string(kReflowableReadLimit >> 20)})};
  return ReadMobiDocument(*bytes);
}

namespace {

std::optional<int> Pages(Engine&, const ToolContext& context, const WorkFolder& work, const std::string& book) {
  return ReflowablePages(ReadMobiBook, context, work, book);
}

constexpr std::string_view kExtensions[] = {".mobi", ".azw3"};

}  // namespace

const BookFormat kMobiFormat{"mobi", "MOBI", "*.mobi;*.azw3;",    kExtensions, "BOOKMOBI", std::nullopt, std::nullopt,
                             {},     Pages,  ReflowableTextLayer, nullptr,     true};

}  // namespace ambrel
