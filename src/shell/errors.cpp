/*
 * Rethrows the exception in flight, putting the book's name into a database error and keeping its
 * code.
 */
#include "shell/errors.h"

#include "shell/messages.h"

namespace ambrel {

void RethrowNamingBook(const std::string& book) {
  try {
    // Without a current exception this ends in std::terminate.
    throw;
  } catch (const DatabaseError& e) {
    const std::string_view what = e.what();
    const std::string mysql = what.find("MySQL") == std::string_view::npos ? "MySQL: " : "";
    throw DatabaseError(TrArgs("%1 (книга %2)", {mysql + std::string(what), book}), e.code());
  }
}

}  // namespace ambrel
