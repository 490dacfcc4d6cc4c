#include "lookup/mysql_connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/title_record.h"

namespace ambrel {
namespace {

// The data of one LOAD DATA LOCAL: what the statement's file reads.
struct LocalSource {
  const std::function<bool(std::string&)>* next;
  std::string chunk;
  std::size_t at = 0;
};

extern "C" int LocalInit(void** state, const char*, void* user) {
  *state = user;
  return 0;
}

extern "C" int LocalRead(void* state, char* buffer, unsigned int length) {
  auto* source = static_cast<LocalSource*>(state);
  while (source->at == source->chunk.size()) {
    source->chunk.clear();
    source->at = 0;
    if (!(*source->next)(source->chunk)) return 0;
  }
  const std::size_t n = std::min<std::size_t>(length, source->chunk.size() - source->at);
  // A block of the file the server asked for, not a C string.
  std::memcpy(buffer, source->chunk.data() + source->at, n);  // NOLINT(bugprone-not-null-terminated-result)
  source->at += n;
  return static_cast<int>(n);
}

extern "C" void LocalEnd(void*) {}

extern "C" int LocalError(void*, char* message, unsigned int length) {
  std::snprintf(message, length, "the rows could not be read");
  return CR_UNKNOWN_ERROR;
}

// Outside LoadLocal a request for a local file is refused.
extern "C" int RefuseInit(void** state, const char*, void*) {
  *state = nullptr;
  return 1;
}
extern "C" int RefuseRead(void*, char*, unsigned int) { return -1; }
extern "C" int RefuseError(void*, char* message, unsigned int length) {
  std::snprintf(message, length, "no local file is sent to the server");
  return CR_UNKNOWN_ERROR;
}

// Why a TCP connection to host:port fails: the errno value of a connect of our own, 0 when it
// succeeds or cannot be told.
int TcpConnectError(const std::string& host, unsigned port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return 0;
  int error = 0;
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    if (connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
      error = errno;
      pollfd p{fd, POLLOUT, 0};
      if (error == EINPROGRESS && poll(&p, 1, static_cast<int>(kConnectSeconds) * 1000) > 0) {
        socklen_t len = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
      } else if (error == EINPROGRESS) {
        error = ETIMEDOUT;
      }
    }
    close(fd);
  }
  freeaddrinfo(found);
  return error;
}

// The client library ends a failed system call's message with an errno value in brackets, and
// for a TCP connection that one is the useless EINPROGRESS of its own non-blocking connect
// ("Can't connect to server on '127.0.0.1' (115)"): say what it means instead, asking the
// network for the real cause in that case.
std::string ReadableSystemError(std::string message, const std::string& host, unsigned port) {
  const auto open = message.rfind(" (");
  if (open == std::string::npos || message.empty() || message.back() != ')') return message;
  const std::string digits = message.substr(open + 2, message.size() - open - 3);
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
    return message;
  int code = std::stoi(digits);
  if (code == EINPROGRESS && !host.empty()) {
    if (const int real = TcpConnectError(host, port)) code = real;
  }
  std::string text = FileErrorText(code);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return message.substr(0, open) + " (" + text + ")";
}

}  // namespace

const std::string& QueryRows::value(std::size_t row, std::string_view column) const {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].size() == column.size() && strncasecmp(columns[c].data(), column.data(), column.size()) == 0)
      return rows.at(row)[c];
  }
  throw DatabaseError("Unknown column '" + std::string(column) + "' in the result", 1054);
}

void MySqlConnection::Fail() {
  const std::string message = mysql_error(mysql_);
  const unsigned code = mysql_errno(mysql_);
  // A connection that is gone is closed: the next operation starts afresh.
  if (code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONNECTION_ERROR ||
      code == CR_CONN_HOST_ERROR)
    Close();
  throw DatabaseError(message, code);
}

void MySqlConnection::Connect(const std::string& host, unsigned port, const std::string& database,
                              const std::string& user, const std::string& password, const std::string& socket,
                              bool localLoad) {
  Close();
  mysql_ = mysql_init(nullptr);
  if (!mysql_) throw DatabaseError("MySQL: out of memory", CR_OUT_OF_MEMORY);
  const unsigned connectTimeout = kConnectSeconds, ioTimeout = localLoad ? kLoadSeconds : kReadWriteSeconds;
  mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
  mysql_optionsv(mysql_, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
  mysql_optionsv(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
  mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Files of this machine are never sent to a server; LoadLocal serves its own rows.
  const unsigned localInfile = localLoad ? 1 : 0;
  mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &localInfile);
  mysql_set_local_infile_handler(mysql_, RefuseInit, RefuseRead, LocalEnd, RefuseError, nullptr);
  if (!mysql_real_connect(mysql_, host.c_str(), user.c_str(), password.c_str(), database.c_str(), port,
                          socket.empty() ? nullptr : socket.c_str(), 0)) {
    const std::string message = ReadableSystemError(mysql_error(mysql_), socket.empty() ? host : "", port);
    const unsigned code = mysql_errno(mysql_);
    Close();
    throw DatabaseError(message, code);
  }
  // A server whose sql_mode has ANSI_QUOTES (or ANSI) would read the statements' double-quoted
  // values as names: the session goes without them, whatever the server's default.
  static constexpr std::string_view kSessionMode =
      "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(REPLACE(REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
      "',ANSI_QUOTES,', ','), ',ANSI,', ','), ',,', ','))";
  if (mysql_real_query(mysql_, kSessionMode.data(), kSessionMode.size()) != 0) Fail();
}

void MySqlConnection::Close() {
  if (mysql_) mysql_close(mysql_);
  mysql_ = nullptr;
}

QueryRows MySqlConnection::Query(const std::string& sql) {
  if (!mysql_) throw DatabaseError("MySQL server has gone away", CR_SERVER_GONE_ERROR);
  if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) Fail();
  QueryRows result;
  MYSQL_RES* res = mysql_store_result(mysql_);
  if (!res) {
    if (mysql_field_count(mysql_) != 0) Fail();
    return result;
  }
  const unsigned count = mysql_num_fields(res);
  const MYSQL_FIELD* fields = mysql_fetch_fields(res);
  for (unsigned i = 0; i < count; ++i) result.columns.emplace_back(fields[i].name);
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    const unsigned long* lengths = mysql_fetch_lengths(res);
    std::vector<std::string> values(count);
    for (unsigned i = 0; i < count; ++i) {
      // Values come from outside: no control character reaches a terminal or splits a line.
      if (row[i]) values[i] = BlankControlCharacters(ValidUtf8(CutRecordField(std::string_view(row[i], lengths[i]))));
    }
    result.rows.push_back(std::move(values));
  }
  mysql_free_result(res);
  return result;
}

std::string MySqlConnection::Escape(std::string_view text) const {
  std::string out(text.size() * 2 + 1, '\0');
  const unsigned long n = mysql_real_escape_string(mysql_, out.data(), text.data(), text.size());
  out.resize(n);
  return out;
}

void MySqlConnection::LoadLocal(const std::string& statement, const std::function<bool(std::string&)>& next) {
  if (!mysql_) throw DatabaseError("MySQL server has gone away", CR_SERVER_GONE_ERROR);
  LocalSource source{&next, {}, 0};
  mysql_set_local_infile_handler(mysql_, LocalInit, LocalRead, LocalEnd, LocalError, &source);
  const int rc = mysql_real_query(mysql_, statement.data(), statement.size());
  mysql_set_local_infile_handler(mysql_, RefuseInit, RefuseRead, LocalEnd, RefuseError, nullptr);
  if (rc != 0) Fail();
}

}  // namespace ambrel
