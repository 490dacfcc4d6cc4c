#pragma once
// The MySQL catalogue beyond single look-ups: loading the MySQL load rows that the base builders
// write into the table tRGB, and its FULLTEXT index of titles.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class Engine;

// tRGB as the loader makes it: id numbered automatically, nISBN indexed, every column as wide as
// the load rows cut it.
inline constexpr std::string_view kTitleTableDefinition =
    "CREATE TABLE IF NOT EXISTS tRGB ("
    "id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "nISBN VARCHAR(13) NOT NULL, Title VARCHAR(512) NOT NULL, Author VARCHAR(255) NOT NULL, "
    "Year VARCHAR(128) NOT NULL, Pages VARCHAR(128) NOT NULL, ISBN VARCHAR(255) NOT NULL, "
    "KEY nISBN (nISBN)) DEFAULT CHARSET=utf8mb4";

inline constexpr std::string_view kMySqlSeparator = "-------------------------------------------------------------";

// The six values of a load row ("key","title","author","year","pages","ISBN"; Windows-1251 as the
// converters write it, or UTF-8 when the line is valid UTF-8 with a letter beyond ASCII), as
// UTF-8. Empty when it is one; else why not: not a load row, a CR inside a value, a value longer
// than its column.
std::string ParseLoadRow(std::string_view line, std::vector<std::string>& values);

struct LoadCount {
  std::uint64_t loaded = 0, skipped = 0;
};

// Loads the rows of the files into tRGB of the server of the settings, which is made when
// missing: in statements of many rows each, progress in the status, a row that is not one
// reported (file and line number) and skipped. Throws on a database or file error; the rows of
// the statements before it stay loaded.
LoadCount LoadMySqlRows(Engine& engine, const std::vector<std::string>& files);

enum class MySqlIndexBuild { Built, AlreadyThere, Stopped };
// The FULLTEXT index of tRGB over Title and Author (kMySqlTitleIndexName) by which books without an
// ISBN are matched, added when the table lacks it. The server builds it whole or not at all; while
// it works the status counts the seconds and Stop cancels it (the table is left as it was). Throws
// DatabaseError when the server refuses (no table, no right to alter it).
MySqlIndexBuild BuildMySqlTitleIndex(Engine& engine);

}  // namespace ambrel
