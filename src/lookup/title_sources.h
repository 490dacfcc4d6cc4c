#pragma once
// Where titles come from: the local ISBN base in memory and the MySQL table tRGB. One object of
// these is owned by the face that runs (the window, the command line) and handed to whatever
// looks titles up or loads the base.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lookup/local_isbn_base.h"
#include "lookup/title_database.h"
#include "lookup/title_lookup.h"

namespace ambrel {

class Engine;
class Settings;
class TitleCandidateSource;
class TitleIndex;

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

  // For a run that matches books without an ISBN by their words: the title index of the source
  // the settings choose, opened for the run's lookup (TitleLookup::byText) until the next call or
  // CloseTitleMatching. The local base must be loaded and its index file fresh and of the state of
  // the file the base in memory was loaded from; MySQL's table tRGB must have its FULLTEXT index
  // (the connection open). When it is not so: null, and one line says why and where to build it,
  // in `why` when given, else in the work log (the batch then goes on without matching).
  const TitleCandidateSource* OpenTitleMatching(Engine& engine, std::string* why = nullptr);
  void CloseTitleMatching() noexcept;

 private:
  LocalIsbnBase localBase_;
  std::unique_ptr<TitleDatabase> titleDatabase_;
  std::mutex queryMutex_;
  // What OpenTitleMatching opened, as each lookup gives it (byText).
  const TitleCandidateSource* byTextLocal_ = nullptr;
  const TitleCandidateSource* byTextMySql_ = nullptr;
  std::unique_ptr<TitleLookup> localLookup_, mySqlLookup_;
  std::unique_ptr<TitleIndex> titleIndex_;
  std::unique_ptr<TitleCandidateSource> byText_;  // of the local base's index, or of tRGB's
};

// Closes what OpenTitleMatching opened however the scope ends.
class CloseTitleMatchingAtEnd {
 public:
  explicit CloseTitleMatchingAtEnd(TitleSources& sources) : sources_(sources) {}
  ~CloseTitleMatchingAtEnd() { sources_.CloseTitleMatching(); }
  CloseTitleMatchingAtEnd(const CloseTitleMatchingAtEnd&) = delete;
  CloseTitleMatchingAtEnd& operator=(const CloseTitleMatchingAtEnd&) = delete;

 private:
  TitleSources& sources_;
};

// Whether tRGB has that index. Throws DatabaseError.
bool MySqlHasTitleIndex(TitleSources& sources);

// "Индекс названий" (ambrel-cli index-base): the title index of the source the settings choose,
// built: the local base's index file beside it (IndexTitlesFromSettings), or with "Исп. MySQL"
// the FULLTEXT index of tRGB (BuildMySqlTitleIndex). A line that says what was done; nothing when
// stopped. Throws what those throw.
std::optional<std::string> BuildTitleIndexOfSource(Engine& engine);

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

// "Загрузка в память": loads the base named in EditNBazaISBN; on success the load's count reads
// "Загрузка завершена.". False when there is no such file or a load is running.
bool LoadBaseFromSettings(Engine& engine, TitleSources& sources);

// GetNameBook in the source the settings choose now (TitleSources::lookup).
std::string GetNameBook(Engine& engine, TitleSources& sources, std::string_view isbn);

// Runs the statement on tRGB, logs it, and gives the title text of every row (the columns
// Author, Title, Year, Pages and ISBN, or `printedIsbn` instead of the last), CR LF between them.
// Throws DatabaseError.
std::string GetNameBookMySQL(Engine& engine, TitleSources& sources, const std::string& sql,
                             std::optional<std::string_view> printedIsbn = std::nullopt);

// ResolveNameBook in the source the settings choose now (TitleSources::lookup).
[[nodiscard]] bool ResolveNameBook(Engine& engine, TitleSources& sources, const std::string& isbnPath,
                                   const std::string& nameBookPath);

// "Тест MySQL": with the connection closed, connects, logs sample rows of tRGB and two title
// look-ups, and disconnects (also when it fails). With the connection open it does nothing.
// Throws on a failed connection or query.
void TestMySQL(Engine& engine, TitleSources& sources);

}  // namespace ambrel
