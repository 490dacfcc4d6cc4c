#include "lookup/title_sources.h"

#include "shell/settings.h"

namespace ambrel {

TitleSources::TitleSources() : titleDatabase_(MakeMySqlTitleDatabase()) {}

TitleSources::~TitleSources() { DisconnectMySQL(); }

void TitleSources::ConnectMySQL(const Settings& s) {
  titleDatabase_->ConnectMySQL(s.text("edtHostName"), s.text("EditPortMySQL"), s.text("edtDatabase"),
                               s.text("edtPassword"), s.text("edtUserName"));
}

void TitleSources::DisconnectMySQL() noexcept {
  try {
    if (titleDatabase_->connected()) titleDatabase_->DisconnectMySQL();
  } catch (...) {
    // A connection that fails to close is gone all the same.
  }
}

QueryRows TitleSources::QueryTitles(const std::string& sql) {
  const std::lock_guard lock(queryMutex_);
  return titleDatabase_->Query(sql);
}

}  // namespace ambrel
