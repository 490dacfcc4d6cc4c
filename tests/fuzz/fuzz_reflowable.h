#pragma once
// What the readers of reflowable books (FB2, MOBI) promise for any bytes: a book or a reason, never
// both; a book's pages are its text; its description can be written.

#include <string_view>

#include "extract/reflowable.h"
#include "fuzz_support.h"

namespace ambrel::fuzz {

inline void CheckReflowableRead(const ReflowableRead& r) {
  Check(r.book.has_value() != !r.failure.empty(), "a book or a reason");
  if (!r.book) return;
  std::size_t bytes = 0;
  for (std::string_view page : ReflowPages(r.book->text)) bytes += page.size();
  Check(bytes <= r.book->text.size(), "the pages are the text's");
  (void)ReflowableInfo(*r.book, 1);
}

}  // namespace ambrel::fuzz
