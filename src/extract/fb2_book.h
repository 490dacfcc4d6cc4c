#pragma once
// FB2 books: one XML document (title-info, publish-info, body sections), also as ".fb2.zip", a
// zip archive holding one ".fb2". Windows-1251 and UTF-8 documents are read; no DOCTYPE with
// entity declarations is accepted, no external entity is ever fetched (pugixml expands none).

#include <optional>
#include <string>
#include <string_view>

#include "extract/book_format.h"
#include "extract/reflowable.h"

namespace ambrel {

// ".fb2" (an XML document) and ".fb2.zip" (a zip archive holding one): two rows, one reader.
extern const BookFormat kFb2Format;
extern const BookFormat kFb2ZipFormat;

// A book from the bytes of an FB2 document.
ReflowableRead ReadFb2Document(std::string_view bytes);
// A book from a ".fb2" file or a ".fb2.zip" archive.
ReflowableRead ReadFb2Book(const std::string& path);

// The bytes of the cover's picture (the image its title-info's coverpage names, base64 in a
// binary of the document); nothing when it has none or it cannot be read.
std::optional<std::string> Fb2CoverImage(const std::string& path);
std::optional<std::string> Fb2CoverOfDocument(std::string_view bytes);

}  // namespace ambrel
