/*
 * Puts the in-memory base and the MySQL table behind one TitleLookup interface and picks between
 * them by the settings. Both lookups are made once, with the TitleSources that owns them, and hold
 * references into it. MySQL statements from either path, title texts or single records, go through
 * QueryTitles and its mutex.
 */
#include "lookup/title_sources.h"

#include "lookup/title_resolution.h"
#include "shell/settings.h"

namespace ambrel {
namespace {

// Gives at most one title a key, where MySqlLookup gives a text for every matching row. It keeps a
// reference to the base, so a base loaded later is seen without making a new lookup.
class LocalBaseLookup : public TitleLookup {
 public:
  explicit LocalBaseLookup(const LocalIsbnBase& base) : base_(base) {}
  std::string Titles(Engine&, const std::string& key, std::optional<std::string_view> printedIsbn) const override {
    const auto record = base_.FindBaseRecord(key);
    return record ? GetNameBookLocal(base_, *record, printedIsbn) : std::string();
  }
  std::optional<TitleRecord> FirstRecord(Engine&, const std::string& key) const override {
    const auto id = base_.FindBaseRecord(key);
    if (!id) return std::nullopt;
    BaseRecord r = base_.record(*id);
    // TitleRecord takes the title before the author, the reverse of TitleText. The fields are
    // moved out of the local `r`.
    return TitleRecord{std::move(r.title), std::move(r.author), std::move(r.year), std::move(r.pages),
                       std::move(r.isbnText)};
  }
  bool HasTitles() const override { return base_.recordCount() > 0; }

 private:
  const LocalIsbnBase& base_;
};

class MySqlLookup : public TitleLookup {
 public:
  explicit MySqlLookup(TitleSources& sources) : sources_(sources) {}
  std::string Titles(Engine& engine, const std::string& key,
                     std::optional<std::string_view> printedIsbn) const override {
    return GetNameBookMySQL(engine, sources_, MySqlTitleStatement(key), printedIsbn);
  }
  std::optional<TitleRecord> FirstRecord(Engine&, const std::string& key) const override {
    const QueryRows rows = sources_.QueryTitles(MySqlTitleStatement(key));
    if (rows.rows.empty()) return std::nullopt;
    return TitleRecord{rows.value(0, "Title"), rows.value(0, "Author"), rows.value(0, "Year"), rows.value(0, "Pages"),
                       rows.value(0, "ISBN")};
  }
  // Answers without asking the server, so true does not mean that the table has rows or that a
  // connection is open.
  bool HasTitles() const override { return true; }

 private:
  TitleSources& sources_;  // its statements are serialised (QueryTitles)
};

}  // namespace

// The lookups only store their references here. Those point into this very object, which is why it
// must not be copied.
TitleSources::TitleSources()
    : titleDatabase_(MakeMySqlTitleDatabase()),
      localLookup_(std::make_unique<LocalBaseLookup>(localBase_)),
      mySqlLookup_(std::make_unique<MySqlLookup>(*this)) {}

bool TitleSources::UsesMySQL(const Settings& settings) { return settings.checked("CkBoxUseMySQL"); }

const TitleLookup& TitleSources::lookup(const Settings& settings) const {
  return UsesMySQL(settings) ? *mySqlLookup_ : *localLookup_;
}

// An open connection is kept as it is, even when the server settings have changed since; the new
// ones count only after a disconnect.
const TitleLookup& TitleSources::OpenLookup(const Settings& settings) {
  if (UsesMySQL(settings) && !titleDatabase_->connected()) ConnectMySQL(settings);
  return lookup(settings);
}

TitleSources::~TitleSources() { DisconnectMySQL(); }

void TitleSources::ConnectMySQL(const Settings& s) {
  titleDatabase_->ConnectMySQL(s.text("edtHostName"), s.text("EditPortMySQL"), s.text("edtDatabase"),
                               s.text("edtPassword"), s.text("edtUserName"));
}

void TitleSources::DisconnectMySQL() noexcept {
  // This also runs from destructors, and an exception leaving a noexcept function would end the
  // program.
  try {
    if (titleDatabase_->connected()) titleDatabase_->DisconnectMySQL();
  } catch (...) {
    // A connection that fails to close is gone all the same.
  }
}

QueryRows TitleSources::QueryTitles(const std::string& sql) {
  // The lock covers the statement alone; callers read the returned rows after it is released. The
  // mutex is not recursive, so nothing called under it may come back to QueryTitles.
  const std::lock_guard lock(queryMutex_);
  return titleDatabase_->Query(sql);
}

}  // namespace ambrel
