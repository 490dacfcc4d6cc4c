#pragma once
// The fields of a record of a title source (the local base, MySQL's tRGB) as UTF-8: what a title
// text is built of, and what a reference made later is made of.

#include <string>

namespace ambrel {

struct TitleRecord {
  std::string title, author, year, pages, isbnText;
};

}  // namespace ambrel
