#pragma once
// Books made on the spot, for the sample collection, the tests and the benchmarks: text PDFs
// written directly, DjVu books built with djvulibre's own tools (cjb2, djvm, djvused), and
// scanned books of both kinds: page images without a text layer.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ambrel::samples {

// A PDF of `pages` pages whose page k (1-based) shows the lines of pageText(k) (ASCII, lines
// separated by "\n"). An empty text gives a page without text, like a scan.
void MakeTextPdf(const std::string& path, int pages, const std::function<std::string(int)>& pageText);

// Writes the objects as a PDF file: object i + 1 is objects[i] (a dictionary, with its stream),
// object 1 the catalogue; the cross-reference table and trailer are made.
void WritePdf(const std::string& path, const std::vector<std::string>& objects);

// A scanned page: grey samples, one byte a pixel, rows top to bottom.
struct GreyImage {
  int width = 0, height = 0;
  std::string samples;
};
// A PDF of the pages, each image filling a page of widthPt x heightPt points (a scan of lower
// resolution than its page fills the same page).
void MakeImagePdf(const std::string& path, const std::vector<GreyImage>& pages, double widthPt, double heightPt);

// A DjVu book of `pages` bitonal pages whose hidden text layer holds pageText(k) on page k.
void MakeTextDjvu(const std::string& path, int pages, const std::function<std::string(int)>& pageText);

// Books whose pages are pictures of the same text (150 dpi, grey for PDF, bitonal for DjVu),
// without a text layer, as a scanner makes them.
void MakeScannedPdf(const std::string& path, int pages, const std::function<std::string(int)>& pageText);
void MakeScannedDjvu(const std::string& path, int pages, const std::function<std::string(int)>& pageText);

// A reflowable book's description and text, for the EPUB and FB2 makers. Each chapter is a run of
// paragraphs separated by "\n"; `isbns` stand in the book's metadata.
struct ReflowableSpec {
  std::string title = "Книга", author = "Иванов Иван", language = "ru", publisher, date = "2010";
  std::vector<std::string> isbns;
  std::vector<std::string> chapters;
};
// An EPUB (version 2 or 3): mimetype stored first, container.xml, an OPF whose ISBNs are
// identifiers (EPUB 2: opf:scheme="ISBN"; EPUB 3: "urn:isbn:..."), one XHTML document a chapter.
// `extraMembers` are added as they are (an encryption.xml, say).
void MakeEpub(const std::string& path, const ReflowableSpec& book, int version = 3,
              const std::vector<std::pair<std::string, std::string>>& extraMembers = {});
// An FB2 document (UTF-8, or Windows-1251 with its declaration), and a ".fb2.zip" holding one.
std::string Fb2Document(const ReflowableSpec& book, bool cp1251 = false);
void MakeFb2Zip(const std::string& path, const std::string& memberName, const std::string& document);
// A MOBI book (version 6, UTF-8, text records stored uncompressed) as Kindle tools write one: a
// PalmDB "BOOKMOBI" database whose record 0 holds the PalmDOC and MOBI headers, the EXTH records
// (author, publisher, ISBNs, date, title, language) and the full name, then the text records of
// the book's HTML, then the end-of-file record.
void MakeMobi(const std::string& path, const ReflowableSpec& book);
// A zip archive of the members as given (names and bytes), deflated.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
             bool storeFirst = false);

// Runs a shell command line; throws when it fails.
void Shell(const std::string& command);

}  // namespace ambrel::samples
