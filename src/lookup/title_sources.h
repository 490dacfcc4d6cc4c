#pragma once
// Where titles come from: the local ISBN base in memory and the MySQL table tRGB. One object of
// these is owned by the face that runs (the window, the command line) and handed to whatever
// looks titles up or loads the base.

#include <memory>
#include <mutex>
#include <string>

#include "lookup/local_isbn_base.h"
#include "lookup/title_database.h"
#include "lookup/title_lookup.h"

namespace ambrel {

class Settings;

class TitleSources {
 public:
  // An empty base; a MySQL database, not connected.
  TitleSources();
  ~TitleSources();
  TitleSources(const TitleSources&) = delete;
  TitleSources& operator=(const TitleSources&) = delete;

  LocalIsbnBase& localBase() { return localBase_; }
  const LocalIsbnBase& localBase() const { return localBase_; }
  TitleDatabase& titleDatabase() { return *titleDatabase_; }
  void setTitleDatabase(std::unique_ptr<TitleDatabase> database) { titleDatabase_ = std::move(database); }

  // Connects with the server, port, database, password and user of the settings (edtHostName,
  // EditPortMySQL, edtDatabase, edtPassword, edtUserName). Throws when the connection fails.
  void ConnectMySQL(const Settings& settings);
  // Closes the connection when there is one; never throws.
  void DisconnectMySQL() noexcept;

  // MySQL is the source of titles when "Исп. MySQL" is checked, else the local base.
  static bool UsesMySQL(const Settings& settings);
  // The source of titles the settings choose (see UsesMySQL); it lives as long as these sources.
  const TitleLookup& lookup(const Settings& settings) const;
  // The same, for a run: with MySQL, connected first when it is not yet (throws when that fails).
  const TitleLookup& OpenLookup(const Settings& settings);

  // A statement on the title database, one at a time: books worked on side by side share the
  // connection. Throws DatabaseError.
  QueryRows QueryTitles(const std::string& sql);

 private:
  LocalIsbnBase localBase_;
  std::unique_ptr<TitleDatabase> titleDatabase_;
  std::mutex queryMutex_;
  std::unique_ptr<TitleLookup> localLookup_, mySqlLookup_;
};

// Closes the connection of the title sources however the scope ends.
class DisconnectAtEnd {
 public:
  explicit DisconnectAtEnd(TitleSources& sources) : sources_(sources) {}
  ~DisconnectAtEnd() { sources_.DisconnectMySQL(); }
  DisconnectAtEnd(const DisconnectAtEnd&) = delete;
  DisconnectAtEnd& operator=(const DisconnectAtEnd&) = delete;

 private:
  TitleSources& sources_;
};

}  // namespace ambrel
