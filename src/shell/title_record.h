#pragma once
// The fields of a record of a title source (the local base, MySQL's tRGB) as UTF-8: what a title
// text is built of, and what a reference made later is made of.

#include <cstddef>
#include <string>
#include <string_view>

namespace ambrel {

struct TitleRecord {
  std::string title, author, year, pages, isbnText;
};

// A field of a record is cut to this many bytes where it is read: no title, list of authors or of
// ISBNs of a real record comes near it, and one that does (a base line of megabytes) would travel
// whole into the satellites, the row files, the log and the reports.
inline constexpr std::size_t kMostRecordFieldBytes = 4096;

// The field cut to kMostRecordFieldBytes at the start of a character (a UTF-8 continuation byte
// is never the first one left out; in Windows-1251 that costs at most three letters more).
inline std::string_view CutRecordField(std::string_view field) {
  if (field.size() <= kMostRecordFieldBytes) return field;
  std::size_t cut = kMostRecordFieldBytes;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80; ++back) --cut;
  return field.substr(0, cut);
}

// A base has no field for a publisher: a converter that knows one writes it after the title behind
// ISBD's area mark, "The C Programming Language. — Prentice Hall", so the title line shows it and a
// reference reads it back apart. A catalogue's title holds no such mark (it begins an area of
// its own, never part of a title).
inline constexpr std::string_view kPublisherMark = ". \xE2\x80\x94 ";

struct TitleAndPublisher {
  std::string_view title, publisher;
};
// The title and the publisher behind the last mark; the whole title when there is none.
inline TitleAndPublisher SplitPublisher(std::string_view title) {
  const std::size_t mark = title.rfind(kPublisherMark);
  if (mark == std::string_view::npos || mark == 0 || mark + kPublisherMark.size() >= title.size()) return {title, {}};
  return {title.substr(0, mark), title.substr(mark + kPublisherMark.size())};
}

}  // namespace ambrel
