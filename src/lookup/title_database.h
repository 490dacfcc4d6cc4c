#pragma once
// The MySQL side of the title look-up: the table tRGB on a server the user names.

#include <memory>
#include <string>

namespace ambrel {

class TitleDatabase {
 public:
  virtual ~TitleDatabase() = default;
  virtual bool connected() const = 0;
  // Throws with the database layer's message when the connection fails.
  virtual void ConnectMySQL(const std::string& host, const std::string& port, const std::string& database,
                            const std::string& password, const std::string& user) = 0;
  virtual void DisconnectMySQL() = 0;
  // Runs one statement on tRGB; the title texts of its rows, CR LF between them. Throws on a
  // database error.
  virtual std::string GetNameBookMySQL(const std::string& sql) = 0;
};

// The database of a build without MySQL support: every use is a clear error.
std::unique_ptr<TitleDatabase> MakeUnavailableTitleDatabase();

}  // namespace ambrel
