#pragma once
// The MySQL side of the title look-up: the table tRGB on a server the user names.

#include <memory>
#include <string>
#include <string_view>

#include "lookup/mysql_connection.h"

namespace ambrel {

class TitleDatabase {
 public:
  virtual ~TitleDatabase() = default;
  virtual bool connected() const = 0;
  // Throws with a message naming the cause when the port is not a number from 1 to 65535 or the
  // connection fails.
  virtual void ConnectMySQL(const std::string& host, const std::string& port, const std::string& database,
                            const std::string& password, const std::string& user) = 0;
  virtual void DisconnectMySQL() = 0;
  // Runs one statement; its rows. Throws DatabaseError.
  virtual QueryRows Query(const std::string& sql) = 0;
};

// The port of EditPortMySQL; throws UsageError with a message for anything but a
// decimal number from 1 to 65535.
unsigned MySqlPort(const std::string& text);

// Connects with the settings' texts as they stand: the port checked by MySqlPort, a host that
// begins with "/" taken as the path of the server's unix socket. `localLoad` as for
// MySqlConnection. Throws with a message that names the server and the cause.
void ConnectMySqlServer(MySqlConnection& connection, const std::string& host, const std::string& port,
                        const std::string& database, const std::string& user, const std::string& password,
                        bool localLoad = false);

// The database on a MySQL or MariaDB server (connected by ConnectMySqlServer).
std::unique_ptr<TitleDatabase> MakeMySqlTitleDatabase();

// The name of tRGB's FULLTEXT index over Title and Author, by which books without an ISBN are
// matched when MySQL is the source of titles.
inline constexpr std::string_view kMySqlTitleIndexName = "ftTitleAuthor";

}  // namespace ambrel
