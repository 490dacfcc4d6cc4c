// EPUB containers and packages, XHTML documents, encryption.xml, and whole archives: any bytes
// are read without harm; a package's spine never leaves the archive's root.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/epub_book.h"
#include "fuzz_support.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)EpubPackagePath(bytes);
  const EpubPackage package = ReadEpubPackage(bytes, "OEBPS/content.opf");
  for (const std::string& member : package.spine) {
    fuzz::Check(!member.empty() && !member.starts_with("/"), "the spine stays inside");
    for (std::size_t start = 0; start <= member.size();) {
      std::size_t end = member.find('/', start);
      if (end == std::string::npos) end = member.size();
      const std::string_view part = std::string_view(member).substr(start, end - start);
      fuzz::Check(part != ".." && part != "." && !part.empty(), "no step out of the archive's root");
      start = end + 1;
    }
  }
  (void)XhtmlText(bytes);
  (void)EpubIsProtected(bytes);
  (void)ReadEpubBook(fuzz::WriteInput("book.epub", bytes));
  return 0;
}
