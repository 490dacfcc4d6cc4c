#include "shell/errors.h"

namespace ambrel {

void RethrowNamingBook(const std::string& book) {
  try {
    throw;
  } catch (const DatabaseError& e) {
    const std::string_view what = e.what();
    const std::string mysql = what.find("MySQL") == std::string_view::npos ? "MySQL: " : "";
    throw DatabaseError(mysql + std::string(what) + " (книга " + book + ")", e.code());
  }
}

}  // namespace ambrel
