#include "batch/book_pipelines.h"

#include <stdexcept>

namespace ambrel {

void BookPipelines::ProcessPdfBook(const std::string&) {}

void BookPipelines::ProcessDjvuBook(const std::string&) {}

void BookPipelines::ConnectMySQL(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&) {
  throw std::runtime_error("Поиск названий в MySQL в этой версии ещё не поддерживается");
}

}  // namespace ambrel
