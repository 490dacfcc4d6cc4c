#pragma once
// Books made on the spot, for the sample collection, the tests and the benchmarks: text PDFs
// written directly, DjVu books built with djvulibre's own tools (cjb2, djvm, djvused), and
// scanned books of both kinds: page images without a text layer.

#include <functional>
#include <string>

namespace ambrel::samples {

// A PDF of `pages` pages whose page k (1-based) shows the lines of pageText(k) (ASCII, lines
// separated by "\n"). An empty text gives a page without text, like a scan.
void MakeTextPdf(const std::string& path, int pages, const std::function<std::string(int)>& pageText);

// A DjVu book of `pages` bitonal pages whose hidden text layer holds pageText(k) on page k.
void MakeTextDjvu(const std::string& path, int pages, const std::function<std::string(int)>& pageText);

// Books whose pages are pictures of the same text (150 dpi, grey for PDF, bitonal for DjVu),
// without a text layer, as a scanner makes them.
void MakeScannedPdf(const std::string& path, int pages, const std::function<std::string(int)>& pageText);
void MakeScannedDjvu(const std::string& path, int pages, const std::function<std::string(int)>& pageText);

// Runs a shell command line; throws when it fails.
void Shell(const std::string& command);

}  // namespace ambrel::samples
