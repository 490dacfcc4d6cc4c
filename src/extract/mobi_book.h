#pragma once
// MOBI and AZW3 (KF8) books, read with libmobi: the description from the EXTH records (title,
// author, publisher, language, date, ISBN), the text from the decompressed text records (HTML of
// its own kind, read tolerantly). An encrypted book (DRM) is refused; a file is read only up to
// kReflowableReadLimit, and its text only when it decompresses to no more than that.

#include <string>
#include <string_view>

#include "extract/book_format.h"
#include "extract/reflowable.h"

namespace ambrel {

// ".mobi" and ".azw3": one row, one reader. Their PalmDB header names the type "BOOKMOBI".
extern const BookFormat kMobiFormat;

// A book from the bytes of a MOBI file.
ReflowableRead ReadMobiDocument(std::string_view bytes);
ReflowableRead ReadMobiBook(const std::string& path);

}  // namespace ambrel
