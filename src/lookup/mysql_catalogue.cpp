#include "lookup/mysql_catalogue.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "lookup/mysql_connection.h"
#include "lookup/title_database.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/messages.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

constexpr std::size_t kColumnWidths[6] = {13, 512, 255, 128, 128, 255};
constexpr std::uint64_t kRowsAStatement = 100000;
// LOAD DATA LOCAL refused by the server's settings.
constexpr unsigned kLocalLoadRefused[] = {1148, 3948, 4166};

// The MySQL load rows as UTF-8 lines for LOAD DATA, and the same values for INSERT.
constexpr char kLoadStatement[] =
    "LOAD DATA LOCAL INFILE 'ambrel-load-rows' INTO TABLE tRGB CHARACTER SET utf8mb4 "
    "FIELDS TERMINATED BY ',' ENCLOSED BY '\"' ESCAPED BY '' LINES TERMINATED BY '\\n' "
    "(nISBN, Title, Author, Year, Pages, ISBN)";

// The load lines (UTF-8, six values in double quotes that hold none) by INSERT statements of a
// thousand rows each, in one transaction.
void InsertRows(MySqlConnection& db, const std::string& lines) {
  db.Execute("START TRANSACTION");
  std::string insert;
  std::size_t rows = 0;
  auto flush = [&] {
    if (rows > 0) db.Execute(insert);
    insert.clear();
    rows = 0;
  };
  LineSplitter split(lines);
  for (std::string_view line; split.next(line);) {
    if (line.size() < 2) continue;
    insert += insert.empty() ? "INSERT INTO tRGB (nISBN, Title, Author, Year, Pages, ISBN) VALUES (" : ",(";
    std::string_view rest = line.substr(1, line.size() - 2);  // without the outer quotes
    for (int k = 0; k < 6; ++k) {
      const std::size_t end = k < 5 ? rest.find("\",\"") : rest.size();
      insert += k ? ",'" : "'";
      insert += db.Escape(rest.substr(0, end));
      insert += "'";
      if (k < 5) rest.remove_prefix(end + 3);
    }
    insert += ")";
    if (++rows == 1000) flush();
  }
  flush();
  db.Execute("COMMIT");
}

}  // namespace

std::string ParseLoadRow(std::string_view line, std::vector<std::string>& values) {
  values.clear();
  // A file made by hand in an editor is UTF-8; Windows-1251 text with Cyrillic letters
  // practically never is valid UTF-8 (the rule of every text file the program reads).
  const bool utf8 =
      std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
      IsValidUtf8(line);
  auto fail = [&](std::string why) {
    values.clear();
    return why;
  };
  const std::string notARow(Tr("не строка загрузки MySQL"));
  std::size_t at = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    if (k > 0) {
      if (at >= line.size() || line[at] != ',') return fail(notARow);
      ++at;
    }
    if (at >= line.size() || line[at] != '"') return fail(notARow);
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return fail(notARow);
    const std::string_view value = line.substr(at + 1, close - at - 1);
    if (value.find('\r') != std::string_view::npos)
      return fail(TrArgs("знак CR внутри значения %1", {std::to_string(k + 1)}));
    if ((utf8 ? Utf8Length(value) : value.size()) > kColumnWidths[k])
      return fail(TrArgs("значение %1 длиннее %2 знаков", {std::to_string(k + 1), std::to_string(kColumnWidths[k])}));
    values.push_back(utf8 ? std::string(value) : Cp1251ToUtf8(value));
    at = close + 1;
  }
  if (at != line.size()) return fail(notARow);
  return {};
}

LoadCount LoadMySqlRows(Engine& engine, const std::vector<std::string>& files) {
  const Settings& s = engine.settings();
  MySqlConnection db;
  ConnectMySqlServer(db, s.text("edtHostName"), s.text("EditPortMySQL"), s.text("edtDatabase"), s.text("edtUserName"),
                     s.text("edtPassword"), true);
  db.Execute(std::string(kTitleTableDefinition));

  LoadCount count;
  bool localLoad = true;
  std::vector<std::string> values;
  for (const std::string& file : files) {
    LineBlockReader reader(file);
    TextBlock block;
    std::uint64_t lineNumber = 0, fileLoaded = 0;
    std::string carry;  // the good rows of the blocks read, as UTF-8 load lines
    std::uint64_t carried = 0;
    // Rows end at LF (the converters write CR LF): a CR inside a value is the value's fault, and
    // line numbers are those an editor shows. A block may end inside such a row: its tail waits.
    std::string pending;
    bool more = true;
    while (more && !engine.StopFlag) {
      // A statement's worth of good rows.
      while (carried < kRowsAStatement && more) {
        more = reader.next(block);
        if (more) {
          pending += block.text();
        } else if (!pending.empty() && pending.back() != '\n') {
          pending += '\n';  // the last row, without a line end
        }
        std::size_t from = 0;
        for (std::size_t lf; (lf = pending.find('\n', from)) != std::string::npos; from = lf + 1) {
          std::string_view line(pending.data() + from, lf - from);
          if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
          ++lineNumber;
          if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte-order mark
          if (TrimControl(line).empty()) continue;
          if (const std::string why = ParseLoadRow(line, values); !why.empty()) {
            ++count.skipped;
            engine.hooks().reportError(TrArgs("%1, строка %2: %3, пропущена", {file, std::to_string(lineNumber), why}));
            continue;
          }
          for (int k = 0; k < 6; ++k) {
            carry += k ? ",\"" : "\"";
            carry += values[static_cast<std::size_t>(k)];
            carry += '"';
          }
          carry += '\n';
          ++carried;
        }
        pending.erase(0, from);
      }
      if (carried == 0) break;
      if (localLoad) {
        try {
          bool sent = false;
          db.LoadLocal(kLoadStatement, [&](std::string& out) {
            if (sent) return false;
            out.swap(carry);
            sent = true;
            return true;
          });
        } catch (const DatabaseError& e) {
          const bool refused = std::find(std::begin(kLocalLoadRefused), std::end(kLocalLoadRefused), e.code()) !=
                               std::end(kLocalLoadRefused);
          if (!refused) throw;
          localLoad = false;  // the server allows no LOAD DATA LOCAL: rows by INSERT from here on
        }
      }
      if (!localLoad) InsertRows(db, carry);
      count.loaded += carried;
      fileLoaded += carried;
      carry.clear();
      carried = 0;
      engine.ShowStatus(TrArgs("загружено строк: %1 из %2, всего %3",
                               {std::to_string(fileLoaded), file, std::to_string(count.loaded)}));
    }
  }
  return count;
}

MySqlIndexBuild BuildMySqlTitleIndex(Engine& engine) {
  const Settings& s = engine.settings();
  engine.StopFlag = false;
  const auto connect = [&](MySqlConnection& db) {
    // A connection that waits as long as one that loads rows: the server reads the whole table.
    ConnectMySqlServer(db, s.text("edtHostName"), s.text("EditPortMySQL"), s.text("edtDatabase"),
                       s.text("edtUserName"), s.text("edtPassword"), true);
  };
  MySqlConnection control, builder;
  connect(control);
  const QueryRows there = control.Query(
      "SELECT COUNT(*) AS n FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = 'tRGB' AND INDEX_NAME = '" +
      std::string(kMySqlTitleIndexName) + "' AND INDEX_TYPE = 'FULLTEXT'");
  if (!there.rows.empty() && there.value(0, "n") != "0") {
    engine.ShowStatus(TrArgs("У таблицы tRGB уже есть индекс названий %1", {kMySqlTitleIndexName}));
    return MySqlIndexBuild::AlreadyThere;
  }
  connect(builder);
  const std::string builderId = builder.Query("SELECT CONNECTION_ID() AS id").value(0, "id");
  const std::string alter = "ALTER TABLE tRGB ADD FULLTEXT INDEX " + std::string(kMySqlTitleIndexName) + " (Title, Author)";
  engine.Log(alter);
  // The statement runs on a thread of its own; this one shows the time and takes Stop, which
  // asks the server to cancel it.
  std::future<void> done = std::async(std::launch::async, [&] { builder.Execute(alter); });
  const auto start = std::chrono::steady_clock::now();
  bool cancelled = false;
  long long shown = -1;
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    if (seconds / 5 != shown) {
      shown = seconds / 5;
      engine.ShowStatus(TrArgs("Сервер MySQL строит индекс названий таблицы tRGB: %1 с", {std::to_string(seconds)}));
    }
    if (engine.StopFlag && !cancelled) {
      cancelled = true;
      try {
        control.Execute("KILL QUERY " + builderId);
      } catch (const DatabaseError&) {
        // the statement may have ended meanwhile: its own outcome tells
      }
    }
  }
  try {
    done.get();
  } catch (const DatabaseError&) {
    if (cancelled) {
      engine.ShowStatus(Tr("Индекс названий таблицы tRGB не построен: остановлено"));
      return MySqlIndexBuild::Stopped;
    }
    throw;
  }
  engine.ShowStatus(TrArgs("Индекс названий таблицы tRGB построен: %1", {kMySqlTitleIndexName}));
  return MySqlIndexBuild::Built;
}

}  // namespace ambrel
