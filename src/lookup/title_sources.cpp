/*
 * Puts two sources of titles, the local base in memory and the MySQL table tRGB, behind one
 * TitleLookup interface, and picks one by the settings at each call. TitleSources owns both
 * lookups, the database connection and whatever is opened to match books by their words.
 * Statements of the lookups go through QueryTitles and its mutex, and rows become title texts
 * through TitleText. With MySQL a run calls OpenLookup first, because lookup and OpenTitleMatching
 * do not connect; matching is opened after that and closed at the end.
 */
#include "lookup/title_sources.h"

#include "lookup/mysql_catalogue.h"
#include "lookup/title_index.h"
#include "lookup/title_match.h"
#include "lookup/title_resolution.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// Holds a reference to the pointer, not a copy of it: the lookup is built once with TitleSources,
// while OpenTitleMatching and CloseTitleMatching change the pointer later, and byText() has to
// give its current value.
class LocalBaseLookup : public TitleLookup {
 public:
  LocalBaseLookup(const LocalIsbnBase& base, const TitleCandidateSource* const& byText)
      : base_(base), byText_(byText) {}
  // One key leads to at most one record here, so the text is a single title; an unknown key gives
  // an empty string.
  std::string Titles(Engine&, const std::string& key, std::optional<std::string_view> printedIsbn) const override {
    const auto record = base_.FindBaseRecord(key);
    return record ? GetNameBookLocal(base_, *record, printedIsbn) : std::string();
  }
  std::optional<TitleRecord> FirstRecord(Engine&, const std::string& key) const override {
    const auto id = base_.FindBaseRecord(key);
    if (!id) return std::nullopt;
    BaseRecord r = base_.record(*id);
    return TitleRecord{std::move(r.title), std::move(r.author), std::move(r.year), std::move(r.pages),
                       std::move(r.isbnText)};
  }
  // False until a base with records is loaded; the MySQL lookup answers true without asking the
  // server.
  bool HasTitles() const override { return base_.recordCount() > 0; }
  const TitleCandidateSource* byText() const override { return byText_; }

 private:
  const LocalIsbnBase& base_;
  const TitleCandidateSource* const& byText_;  // what TitleSources opened for the local base
};

class MySqlLookup : public TitleLookup {
 public:
  MySqlLookup(TitleSources& sources, const TitleCandidateSource* const& byText)
      : sources_(sources), byText_(byText) {}
  std::string Titles(Engine& engine, const std::string& key,
                     std::optional<std::string_view> printedIsbn) const override {
    // This way logs the statement and gives one line for every row, whereas FirstRecord below
    // queries directly, logs nothing and takes only the first row of the answer.
    return GetNameBookMySQL(engine, sources_, MySqlTitleStatement(key), printedIsbn);
  }
  std::optional<TitleRecord> FirstRecord(Engine&, const std::string& key) const override {
    const QueryRows rows = sources_.QueryTitles(MySqlTitleStatement(key));
    if (rows.rows.empty()) return std::nullopt;
    return TitleRecord{rows.value(0, "Title"), rows.value(0, "Author"), rows.value(0, "Year"), rows.value(0, "Pages"),
                       rows.value(0, "ISBN")};
  }
  bool HasTitles() const override { return true; }
  const TitleCandidateSource* byText() const override { return byText_; }

 private:
  TitleSources& sources_;  // its statements are serialised (QueryTitles)
  const TitleCandidateSource* const& byText_;  // what TitleSources opened for tRGB
};

// tRGB's records by its FULLTEXT index over Title and Author: MySQL ranks the rows by how many
// of the words they hold and how rare the words are in the table.
class MySqlTitleCandidates : public TitleCandidateSource {
 public:
  explicit MySqlTitleCandidates(TitleSources& sources) : sources_(sources) {}
  // Cuts the words into folded pieces, drops repeats and sends what is left as one search text. If
  // folding gives "a b" for one word and "b" for the next, the text is "a b". Once 64 pieces are
  // gathered the rest are passed over, so the order of `words` decides what is asked.
  std::vector<CandidateRecord> RecordsForWords(const std::vector<std::string>& words, int limit) const override {
    // Folded words are letters and digits only: nothing in them can end the literal. The first
    // of them are the description's and the file name's, then the title page's from its top.
    constexpr std::size_t kMostWords = 64;
    std::vector<std::string> asked;
    for (const std::string& word : words) {
      for (const std::string& folded : SplitOnBlanks(FoldWords(word))) {
        // The pieces go between single quotes without escaping, so one that holds a quote or a
        // backslash is left out whole.
        if (asked.size() < kMostWords && folded.find_first_of("'\"\\") == std::string::npos &&
            std::find(asked.begin(), asked.end(), folded) == asked.end())
          asked.push_back(folded);
      }
    }
    std::vector<CandidateRecord> found;
    if (asked.empty() || limit <= 0) return found;
    std::string against;
    for (const std::string& w : asked) against += (against.empty() ? "" : " ") + w;
    // Without a mode, AGAINST searches in natural language: a row matches when it holds some of
    // the words, not necessarily all. This needs a FULLTEXT index over exactly Title and Author.
    const QueryRows rows = sources_.QueryTitles(
        "SELECT id, Title, Author, Year, Pages, ISBN FROM tRGB WHERE MATCH(Title, Author) AGAINST('" + against +
        "') LIMIT " + std::to_string(limit));
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
      TitleRecord fields{rows.value(r, "Title"), rows.value(r, "Author"), rows.value(r, "Year"),
                         rows.value(r, "Pages"), rows.value(r, "ISBN")};
      // Made before `fields` is moved into the candidate on the next line; afterwards its strings
      // could no longer be relied on.
      std::string text = TitleText(fields.author, fields.title, fields.year, fields.pages, fields.isbnText);
      found.push_back({std::strtoull(rows.value(r, "id").c_str(), nullptr, 10), std::move(fields), std::move(text)});
    }
    return found;
  }

 private:
  TitleSources& sources_;
};

}  // namespace

bool MySqlHasTitleIndex(TitleSources& sources) {
  // STATISTICS has a row for each column of an index, so one over Title and Author counts 2, hence
  // the test for anything but "0". DATABASE() keeps a table of the same name in another schema out
  // of the count.
  const QueryRows rows = sources.QueryTitles(
      "SELECT COUNT(*) AS n FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
      "TABLE_NAME = 'tRGB' AND INDEX_NAME = '" +
      std::string(kMySqlTitleIndexName) + "' AND INDEX_TYPE = 'FULLTEXT'");
  return !rows.rows.empty() && rows.value(0, "n") != "0";
}

const TitleCandidateSource* TitleSources::OpenTitleMatching(Engine& engine, std::string* why) {
  // Closing first means that every failure below leaves both byText pointers null. On success only
  // the chosen source's pointer is set, and the other lookup goes on giving null.
  CloseTitleMatching();
  const Settings& s = engine.settings();
  const auto fail = [&](const std::string& reason) -> const TitleCandidateSource* {
    if (why) {
      *why = reason;
    } else {
      engine.Log(TrArgs("Названия по тексту (без ISBN) в этой работе не ищутся: %1", {reason}));
    }
    return nullptr;
  };
  if (UsesMySQL(s)) {
    if (!titleDatabase_->connected()) return fail(std::string(Tr("нет соединения с MySQL")));
    if (!MySqlHasTitleIndex(*this))
      return fail(
          TrArgs("у таблицы tRGB нет индекса FULLTEXT %1 (кнопка \"Индекс названий\" или ambrel-cli index-base при "
                 "\"Исп. MySQL\")",
                 {kMySqlTitleIndexName}));
    byText_ = std::make_unique<MySqlTitleCandidates>(*this);
    byTextMySql_ = byText_.get();
    return byTextMySql_;
  }
  const std::string& path = localBase_.sourcePath();
  if (localBase_.recordCount() == 0 || path.empty())
    return fail(std::string(Tr("база ISBN не загружена (\"Загрузка в память\")")));
  std::string reason;
  titleIndex_ = TitleIndex::Open(path, &reason);
  if (!titleIndex_) return fail(reason + std::string(Tr(" (кнопка \"Индекс названий\" или ambrel-cli index-base)")));
  // The index was read from disk just now, but the records it leads to are those in memory, so
  // both must come from the same state of the base file. A base without a stamp counts as a
  // mismatch, and the index already opened is dropped again.
  if (!localBase_.sourceStamp() || !(*localBase_.sourceStamp() == titleIndex_->baseStamp())) {
    titleIndex_.reset();
    return fail(
        TrArgs("база ISBN в памяти загружена из прежнего состояния файла %1, а индекс названий построен по нынешнему "
               "(\"Загрузка в память\" заново)",
               {path}));
  }
  byText_ = std::make_unique<LocalTitleCandidates>(*titleIndex_, localBase_);
  byTextLocal_ = byText_.get();
  return byTextLocal_;
}

std::optional<std::string> BuildTitleIndexOfSource(Engine& engine) {
  if (TitleSources::UsesMySQL(engine.settings())) {
    switch (BuildMySqlTitleIndex(engine)) {
      case MySqlIndexBuild::Built:
        return "tRGB: built the FULLTEXT index " + std::string(kMySqlTitleIndexName);
      case MySqlIndexBuild::AlreadyThere:
        return "tRGB: the FULLTEXT index " + std::string(kMySqlTitleIndexName) + " is there already";
      case MySqlIndexBuild::Stopped:
        return std::nullopt;
    }
  }
  // Reached only for the local base, since each MySQL outcome above returns.
  const std::optional<std::uint64_t> records = IndexTitlesFromSettings(engine);
  if (!records) return std::nullopt;
  return "records indexed: " + std::to_string(*records) + ", index: " +
         TitleIndexPath(engine.settings().text("EditNBazaISBN"));
}

void TitleSources::CloseTitleMatching() noexcept {
  // The lookups stop giving the source before it is destroyed, and the source goes before the
  // index it was built over. A pointer taken from byText() earlier must not be used after this;
  // calling it with nothing open does no harm.
  byTextLocal_ = byTextMySql_ = nullptr;
  byText_.reset();
  titleIndex_.reset();
}

// The lookups keep references to members of this object, which is why it cannot be copied.
// MySqlLookup gets the whole object and reaches the database only when it queries, so one put in
// later by setTitleDatabase is used as well.
TitleSources::TitleSources()
    : titleDatabase_(MakeMySqlTitleDatabase()),
      localLookup_(std::make_unique<LocalBaseLookup>(localBase_, byTextLocal_)),
      mySqlLookup_(std::make_unique<MySqlLookup>(*this, byTextMySql_)) {}

bool TitleSources::UsesMySQL(const Settings& settings) { return settings.checked("CkBoxUseMySQL"); }

const TitleLookup& TitleSources::lookup(const Settings& settings) const {
  return UsesMySQL(settings) ? *mySqlLookup_ : *localLookup_;
}

const TitleLookup& TitleSources::OpenLookup(const Settings& settings) {
  if (UsesMySQL(settings) && !titleDatabase_->connected()) ConnectMySQL(settings);
  return lookup(settings);
}

TitleSources::~TitleSources() { DisconnectMySQL(); }

void TitleSources::ConnectMySQL(const Settings& s) {
  // All five arguments are texts from the settings and the password comes before the user name; a
  // swapped pair would still compile.
  titleDatabase_->ConnectMySQL(s.text("edtHostName"), s.text("EditPortMySQL"), s.text("edtDatabase"),
                               s.text("edtPassword"), s.text("edtUserName"));
}

void TitleSources::DisconnectMySQL() noexcept {
  // Destructors call this, and an exception leaving a noexcept function would end the program.
  try {
    if (titleDatabase_->connected()) titleDatabase_->DisconnectMySQL();
  } catch (...) {
    // A connection that fails to close is gone all the same.
  }
}

QueryRows TitleSources::QueryTitles(const std::string& sql) {
  // The lock covers the query alone; the rows are returned by value and read without it.
  // ConnectMySQL and DisconnectMySQL do not take it, so they belong before and after the
  // side-by-side work.
  const std::lock_guard lock(queryMutex_);
  return titleDatabase_->Query(sql);
}

namespace {

constexpr char kSampleStatement[] = "select * from tRGB where (id<10) or (nISBN=\"9785392011537\") ; ";
// Title texts part their rows with CR LF; the log gets plain LF.
std::string Shown(const std::string& text) { return ReplaceAllText(text, "\r\n", "\n"); }

}  // namespace

bool LoadBaseFromSettings(Engine& engine, TitleSources& sources) {
  if (!sources.localBase().LoadBaseISBN(engine.settings().text("EditNBazaISBN"), engine.hooks())) return false;
  const LocalIsbnBase& base = sources.localBase();
  engine.hooks().showCount(
      OperationId::BaseLoad,
      TrArgs("Загрузка завершена: записей %1, ключей %2",
             {std::to_string(base.recordCount()), std::to_string(base.keyCount())}) +
          (base.unkeyedCount() ? TrArgs(", записей без ключа %1", {std::to_string(base.unkeyedCount())})
                               : std::string()));
  return true;
}

std::string GetNameBookMySQL(Engine& engine, TitleSources& sources, const std::string& sql,
                             std::optional<std::string_view> printedIsbn) {
  // The query runs before the statement is logged, so one that throws leaves no log line here.
  const QueryRows rows = sources.QueryTitles(sql);
  engine.Log(sql);
  std::string result;
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    // Tests the row number and not whether `result` is empty, so a row with an empty text still
    // keeps its line. Two rows give "A\r\nB" with no break at the end; no rows give an empty
    // string.
    if (r > 0) result += "\r\n";
    result += TitleText(rows.value(r, "Author"), rows.value(r, "Title"), rows.value(r, "Year"), rows.value(r, "Pages"),
                        printedIsbn ? *printedIsbn : rows.value(r, "ISBN"));
  }
  return result;
}

std::string GetNameBook(Engine& engine, TitleSources& sources, std::string_view isbn) {
  // Does not connect: with MySQL chosen, the connection must be open already.
  return GetNameBook(engine, sources.lookup(engine.settings()), isbn);
}

bool ResolveNameBook(Engine& engine, TitleSources& sources, const std::string& isbnPath,
                     const std::string& nameBookPath) {
  return ResolveNameBook(engine, sources.lookup(engine.settings()), isbnPath, nameBookPath);
}

void TestMySQL(Engine& engine, TitleSources& sources) {
  TitleDatabase& db = sources.titleDatabase();
  // A connection that is already open belongs to someone else, and the guard below would close it
  // at the end.
  if (db.connected()) return;
  sources.ConnectMySQL(engine.settings());
  if (!db.connected()) return;
  // Made only once connected, and before the first query, so a query that throws still
  // disconnects.
  DisconnectAtEnd disconnect(sources);
  const QueryRows rows = db.Query(kSampleStatement);
  engine.Log(kSampleStatement);
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    std::string line;
    for (const char* column : {"id", "nISBN", "Title", "Author", "Year", "Pages", "ISBN"})
      line += (line.empty() ? "" : " ") + rows.value(r, column);
    engine.Log(line);
  }
  engine.Log(kMySqlSeparator);
  engine.Log("GetNameBookMySQL('select * from tRGB where nISBN=\"9785392011537\"; ')");
  // The argument is evaluated first, so the statement logged inside GetNameBookMySQL appears above
  // its titles.
  engine.Log(Shown(GetNameBookMySQL(engine, sources, "select * from tRGB where nISBN=\"9785392011537\" ; ")));
  engine.Log(kMySqlSeparator);
  engine.Log("GetNameBookMySQL('select * from tRGB where (id<10) or (nISBN=\"9785392011537\"); ')");
  engine.Log(Shown(GetNameBookMySQL(engine, sources, kSampleStatement)));
  engine.Log(kMySqlSeparator);
}

}  // namespace ambrel
