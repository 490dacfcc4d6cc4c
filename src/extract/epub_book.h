#pragma once
// EPUB books (2 and 3): a zip archive whose META-INF/container.xml names the OPF package; the
// package's metadata describes the book, its spine lists the XHTML documents in reading order.
// Members are read bounded (ZipArchive); a book whose META-INF/encryption.xml encrypts anything
// beyond font obfuscation is protected (DRM) and not read.

#include <optional>
#include <string>
#include <string_view>

#include "extract/book_format.h"
#include "extract/reflowable.h"

namespace ambrel {

extern const BookFormat kEpubFormat;

ReflowableRead ReadEpubBook(const std::string& path);
// The bytes of the cover's picture; nothing when the book names none or it cannot be read.
std::optional<std::string> EpubCoverImage(const std::string& path);

// The parts, for the fuzz targets and the tests.
// The package path that container.xml names; empty when none.
std::string EpubPackagePath(std::string_view containerXml);
// The metadata and the spine (member paths, resolved against the package's folder) of an OPF.
struct EpubPackage {
  ReflowableBook metadata;  // no text
  std::vector<std::string> spine;
  std::string cover;    // the member of the cover's picture (EPUB 3 "cover-image", EPUB 2 meta "cover")
  std::string failure;  // empty when the package was read
};
EpubPackage ReadEpubPackage(std::string_view opf, const std::string& packagePath);
// The text of an XHTML document, one block a line.
std::string XhtmlText(std::string_view xhtml);
// Whether encryption.xml encrypts anything beyond font obfuscation.
bool EpubIsProtected(std::string_view encryptionXml);

}  // namespace ambrel
