#pragma once
// A book format as the batch sees it: how its files are known (extensions, a signature), the
// tools that read it and the setting that holds their folder, its page count, its text layer and
// how one of its pages is rendered for OCR. Every format is one row of BookFormats(); the batch's
// format check, the pipelines, the tool check and OCR read that table and nothing else.
//
// Adding a format: a file under extract/ that defines its BookFormat (its names, masks, page
// count, text layer and render), and its row in BookFormats() (extract/format_table.cpp); every
// list of formats the user reads is made from the table.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings_table.h"

namespace ambrel {

class Engine;
class WorkFolder;
struct ToolContext;

// What a page render needs besides the page: the tools' folder and configuration, the
// resolution (as text), the book.
struct PageRenderArgs {
  std::string toolFolder, configName, resolution, book;
};

// One page of a book rendered into a portable map for OCR.
struct PageRender {
  std::string_view scriptName;  // the render command, written into the work folder for the record
  // The render of page n, and the command that makes it.
  std::string (*ppmPath)(const WorkFolder& work, int page);
  std::vector<std::string> (*command)(const PageRenderArgs& args, int page, const std::string& ppm);
  // Each page has a render of a name of its own: the failure line names it, and it is deleted
  // once converted (a shared render name is simply written over by the next page).
  bool renderPerPage;
  // The pages the format's text layer gives for the first and last counts, in the order of its
  // text, where a form feed ends each page.
  std::vector<int> (*layerPages)(int first, int last, int pages);
};

struct BookFormat {
  std::string_view name;                         // "pdf", "djvu"
  std::string_view caption;                      // as its readers call it: "PDF", "DjVu"
  std::string_view masks;                        // as EditExt takes them, each with its ";": "*.djv*;"
  std::span<const std::string_view> extensions;  // with the dot; compared in any case
  std::string_view signature;                    // bytes every such file holds somewhere
  std::optional<ControlName> toolFolder;         // the setting that holds the tools' folder; none
                                                 // for a format read in-process
  std::optional<ControlName> toolConfig;         // the setting that names their configuration file
  std::span<const std::string_view> tools;       // asked for before a run that lists such a book
  // The page count, or nothing when the book cannot go on (each failure is logged).
  std::optional<int> (*pages)(Engine& engine, const ToolContext& context, const WorkFolder& work,
                              const std::string& bookPath);
  // The text of the chosen pages (see ClampPages) into textPath; true when it was produced.
  bool (*textLayer)(Engine& engine, const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                    const std::string& textPath, int first, int last, int pages);
  const PageRender* render;  // null: the pages of such books are not recognised
  // ".info" holds the book's own description (ParseReflowableInfo), from which its own title can be
  // written when no title source has one (CBoxTitleFromBook).
  bool describesItself = false;
  // The text-layer helper can answer for the tools (CBoxTextInProcess): then it is asked for
  // before the run instead of them.
  bool helperReads = false;
};

// The text of each page of a text layer made for the first and last counts (what textLayer wrote),
// by page number; empty when the text does not hold the pages layerPages names (a layer from
// elsewhere, a tool that ended a page otherwise). A page asked for twice holds its text once.
std::map<int, std::string> LayerPageTexts(const PageRender& render, std::string_view text, int first, int last,
                                          int pages);
// The same for a text of the pages `list` names in its order (OcrPages' for a text OCR wrote).
std::map<int, std::string> PageTexts(const std::vector<int>& list, std::string_view text);

// Every format, in the order the tools are checked.
std::span<const BookFormat* const> BookFormats();

// What the help texts and captions say of the formats, from the table: the masks of every
// format as EditExt takes them ("*.pdf;*.djv*;...;"), and the formats' captions, each once, in
// the table's order ("PDF, DjVu, EPUB, FB2, MOBI"; `lastJoin` before the last one, " и " or
// " and "), with `selfDescribedOnly` only those that describe themselves (EPUB, FB2, MOBI).
std::string EveryFormatMask();
std::string FormatCaptions(bool selfDescribedOnly, std::string_view lastJoin = ", ");
// A help text with its lists put in: "{formats}" every format, "{own formats}" those that
// describe themselves (joined by ", "), "{own formats and}" the same with `lastJoin` before the
// last one, "{masks}" every format's masks.
std::string WithFormatLists(std::string_view text, std::string_view lastJoin);

// The format whose extension the path ends with (in any case; the longest one wins, so
// "b.fb2.zip" is an FB2 archive); null for none.
const BookFormat* FormatOfExtension(const std::string& path);
// The format of a book: its extension and its signature; null when it is of none. Throws
// FileError when the book has a format's extension but cannot be read.
const BookFormat* FormatOfBook(const std::string& path);

// The book's extension, from the last "." of its file name on; empty without one.
std::string Extension(const std::string& path);

// True when the byte string occurs anywhere in the file. Throws FileError when the file cannot be
// opened or read.
bool FileContainsText(const std::string& path, std::string_view signature);

}  // namespace ambrel
