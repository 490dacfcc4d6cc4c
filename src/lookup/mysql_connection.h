#pragma once
// A MySQL (MariaDB) connection of ours over MariaDB Connector/C: connect, run one statement,
// walk its rows and read columns by name as text, close.
//
// Text goes both ways as UTF-8 (the connection's character set is utf8mb4): the server converts
// from whatever character set the table has, so Cyrillic titles arrive intact. A dead or silent
// server cannot hold the program for long: connecting gives up after kConnectSeconds, a read or
// a write after kReadWriteSeconds (kLoadSeconds on a connection that loads rows, whose
// statements of many rows take the server longer).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/errors.h"

struct st_mysql;

namespace ambrel {

inline constexpr unsigned kConnectSeconds = 5;
inline constexpr unsigned kReadWriteSeconds = 10;
inline constexpr unsigned kLoadSeconds = 600;

// The rows of a statement, every value as text (NULL as empty text).
struct QueryRows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  // The value of a column, by its name without regard to case; throws DatabaseError when the
  // result has no such column.
  const std::string& value(std::size_t row, std::string_view column) const;
};

class MySqlConnection {
 public:
  MySqlConnection() = default;
  ~MySqlConnection() { Close(); }
  MySqlConnection(const MySqlConnection&) = delete;
  MySqlConnection& operator=(const MySqlConnection&) = delete;

  // Host "localhost" means the server's default unix socket, as with the MySQL tools; `socket`
  // names another one. `localLoad` allows LoadLocal on this connection. Throws DatabaseError.
  void Connect(const std::string& host, unsigned port, const std::string& database, const std::string& user,
               const std::string& password, const std::string& socket = {}, bool localLoad = false);
  bool connected() const { return mysql_ != nullptr; }
  void Close();

  // Runs one statement and returns its rows (none for a statement without a result). Throws
  // DatabaseError; a connection lost on the way is closed.
  QueryRows Query(const std::string& sql);
  void Execute(const std::string& sql) { Query(sql); }
  // The text as a string literal's content for this connection (quotes and backslashes escaped).
  std::string Escape(std::string_view text) const;

  // Runs a "LOAD DATA LOCAL INFILE" statement whose file is served by `next`, which fills its
  // argument with the next bytes and returns false at the end. No file of the machine is ever
  // served, whatever name the server asks for. Needs a connection made with `localLoad`.
  // Throws DatabaseError.
  void LoadLocal(const std::string& statement, const std::function<bool(std::string&)>& next);

 private:
  [[noreturn]] void Fail();
  st_mysql* mysql_ = nullptr;
};

}  // namespace ambrel
