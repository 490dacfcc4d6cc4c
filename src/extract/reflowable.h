#pragma once
// Books without pages of their own (EPUB, FB2, MOBI), read in-process: their description and
// their text. Their "pages" are runs of about kReflowPageCharacters characters of text, cut at a
// blank, so that the first and last pages of a reflowable book are what the first and last pages
// of a printed one would be: the title page and the copyright page, and never the whole book.
//
// The two stages these formats share: the page count writes ".info" (the book's own description
// and "Pages: N") and keeps the text for the text stage in the run's work folder; the text stage
// writes ".txt" from the chosen pages and merges the ISBNs of the book's own metadata into ".ISBN"
// (the text's own ISBNs are found after it, as for every book).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/text_helpers.h"

namespace ambrel {

class Engine;
class WorkFolder;
struct ToolContext;

inline constexpr std::size_t kReflowPageCharacters = 1800;
// What a reader takes in at most: a file, or an archive's members together (inflated).
inline constexpr std::size_t kReflowableReadLimit = 64u << 20;

// A person's family name and given names as a book's own metadata keeps them apart (an FB2's
// last-name and first-name, an EPUB's "file-as").
struct NameParts {
  std::string family, given;
};

struct ReflowableBook {
  std::string title, language, publisher, year;
  std::vector<std::string> authors, identifiers, isbns;
  // The parts of each author's name, in the order of `authors`, when the metadata keeps them apart
  // for every author; empty otherwise.
  std::vector<NameParts> authorParts;
  std::string text;  // UTF-8, one paragraph a line
};

// A book, or why it cannot be read (a short Russian reason, the library's words after it).
struct ReflowableRead {
  std::optional<ReflowableBook> book;
  std::string failure;
};
using ReflowableReader = ReflowableRead (*)(const std::string& path);

// The pages of a text: runs of about kReflowPageCharacters characters (UTF-8), each cut at the
// last blank or line break before the limit (hard at the limit when there is none).
std::vector<std::string_view> ReflowPages(std::string_view text);

// ".info": "Title:", "Author:" (each, followed by "Author-Parts: family<TAB>given" when the parts
// are known), "Language:", "Publisher:", "Year:", "Identifier:" (each), "ISBN:" (each), "Pages:",
// each line only when it has a value, "Pages:" always.
std::string ReflowableInfo(const ReflowableBook& book, int pages);
// The fields of such a description back (authors joined by ", "); for a book's own title. The
// parts of the names, one for each author, when the description has them for every author.
struct OwnDescription {
  std::string title, authors, year, isbn;
  std::vector<NameParts> authorParts;
};
OwnDescription ParseReflowableInfo(std::string_view info);

// The page count stage of a reflowable format: the book read by `read`, ".info" written, the text
// and the metadata ISBNs kept in the work folder. Nothing (the reason noted as the book's
// trouble) when the book cannot be read or ".info" not written.
std::optional<int> ReflowablePages(ReflowableReader read, const ToolContext& context, const WorkFolder& work,
                                   const std::string& bookPath);
// The text stage (a BookFormat's textLayer as it stands): ".txt" from pages 1..S and N-E..N of the
// kept text (every page when S and E are both 0), the metadata ISBNs merged into ".ISBN". True
// when ".txt" was written.
bool ReflowableTextLayer(Engine& engine, const ToolContext& context, const WorkFolder& work,
                         const std::string& bookPath, const std::string& textPath, int first, int last, int pages);

// Helpers of the readers.
// An identifier that names an ISBN: "urn:isbn:..." or "isbn:..." (any case), or any identifier
// when `isbnScheme`; the number as written, without the prefix; empty otherwise.
std::string IsbnOfIdentifier(std::string_view identifier, bool isbnScheme);
// Blanks collapsed, ends trimmed.
std::string CollapseBlanks(std::string_view text);
// The file's bytes when it holds at most kReflowableReadLimit of them; nothing when it holds more.
// Throws FileError when it cannot be opened or read.
std::optional<std::string> ReadBookFile(const std::string& path);
// HTML's character references in a text: the named ones books use ("&nbsp;", "&mdash;", ...) and,
// with `xmlToo` (text no XML parser has read), "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and the
// numeric ones. An unknown or invalid reference stays as written.
std::string DecodeEntities(std::string text, bool xmlToo);
// Text already cut into blocks ("\n" between them): references decoded (see DecodeEntities), each
// line's blanks collapsed, empty lines dropped; one line a block, each ending in "\n".
std::string TextLines(std::string raw, bool xmlToo);
// The text of HTML that need not be well-formed (MOBI's markup, a broken XHTML document): tags
// dropped, a line break at block elements ("p", "div", "br", headings, ...), comments, scripts and
// styles passed over, references decoded; as TextLines gives it.
std::string MarkupText(std::string_view html);
// XML that declares a document type with an internal subset (entity declarations): refused
// before any parser sees it. A plain "<!DOCTYPE html>" or a public identifier passes.
bool HasEntityDeclarations(std::string_view xml);

}  // namespace ambrel
