#pragma once
// What both base builders write and count: the MySQL load rows for tRGB and the ISBN statistics
// of their logs. Windows-1251 bytes in and out.

#include <cstdint>
#include <string>
#include <string_view>

namespace ambrel {

// At most n characters, quotes and apostrophes to spaces, trimmed, double spaces halved once.
std::string CutCsvValue(std::string_view text, std::size_t n);

struct IsbnCounters {
  std::uint64_t present = 0, absent = 0, of13 = 0, of10 = 0, other = 0;
  IsbnCounters& operator+=(const IsbnCounters& more) {
    present += more.present, absent += more.absent, of13 += more.of13, of10 += more.of10, other += more.other;
    return *this;
  }
};
// Counts a key: present or absent, and by its length.
void CountIsbnStats(std::string_view key, IsbnCounters& counters);

// A MySQL load row: six values, each cut to its column's length and in double quotes.
std::string MySqlLoadRow(std::string_view key, std::string_view title, std::string_view author, std::string_view year,
                         std::string_view pages, std::string_view isbnText);

}  // namespace ambrel
