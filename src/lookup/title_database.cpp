/*
 * Offers a MySQL connection through the TitleDatabase interface. Connecting goes through
 * ConnectMySqlServer, which has MySqlPort check the port text before the server is tried and
 * rewords a failed connection to name the host, port and database.
 */
#include "lookup/title_database.h"

#include <charconv>
#include <stdexcept>

#include "shell/messages.h"

namespace ambrel {
namespace {

class MySqlTitleDatabase : public TitleDatabase {
 public:
  bool connected() const override { return connection_.connected(); }
  void ConnectMySQL(const std::string& host, const std::string& port, const std::string& database,
                    const std::string& password, const std::string& user) override {
    // The interface takes the password before the user, the function called here the user first;
    // all are strings, so the compiler would not notice a swap.
    ConnectMySqlServer(connection_, host, port, database, user, password);
  }
  void DisconnectMySQL() override { connection_.Close(); }
  QueryRows Query(const std::string& sql) override { return connection_.Query(sql); }

 private:
  MySqlConnection connection_;
};

}  // namespace

unsigned MySqlPort(const std::string& text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "3306x" stops early and " 3306" does not parse.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
    throw UsageError(TrArgs("Порт MySQL должен быть числом от 1 до 65535, а не \"%1\"", {text}));
  return value;
}

void ConnectMySqlServer(MySqlConnection& connection, const std::string& host, const std::string& port,
                        const std::string& database, const std::string& user, const std::string& password,
                        bool localLoad) {
  const unsigned number = MySqlPort(port);
  // A host starting with "/" is a socket path, passed separately with "localhost" as the host.
  const bool socket = !host.empty() && host.front() == '/';
  try {
    connection.Connect(socket ? "localhost" : host, number, database, user, password, socket ? host : "", localLoad);
  } catch (const DatabaseError& e) {
    throw DatabaseError(
        TrArgs("Не удалось подключиться к MySQL (%1:%2, база %3): %4", {host, port, database, e.what()}), e.code());
  }
}

std::unique_ptr<TitleDatabase> MakeMySqlTitleDatabase() { return std::make_unique<MySqlTitleDatabase>(); }

}  // namespace ambrel
