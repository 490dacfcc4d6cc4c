/*
 * Finds a book's format, builds the lists of formats shown to the user, and splits a text layer
 * into pages. FormatOfBook matches the file name first and the content second, so it does not open
 * a file without a known extension. The list functions walk BookFormats() on each call, and
 * WithFormatLists puts their results into a help text.
 */
#include "extract/book_format.h"

#include <strings.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/text_files.h"

namespace ambrel {

std::map<int, std::string> LayerPageTexts(const PageRender& render, std::string_view text, int first, int last,
                                          int pages) {
  if (!render.layerPages) return {};
  return PageTexts(render.layerPages(first, last, pages), text);
}

std::map<int, std::string> PageTexts(const std::vector<int>& list, std::string_view text) {
  std::map<int, std::string> texts;
  std::size_t at = 0;
  for (const int n : list) {
    const std::size_t end = text.find('\f', at);
    // Each listed page needs its own form feed: for pages 1 and 2, "a\fb\f" gives both texts,
    // while "a\fb" gives an empty map, not page 1 alone.
    if (end == std::string_view::npos) return {};
    // For a repeated page number emplace keeps the first text, but the position still moves past
    // the second, so later pages stay in step.
    texts.emplace(n, std::string(text.substr(at, end - at)));
    at = end + 1;
  }
  // Only blanks may follow the last page.
  if (text.substr(at).find_first_not_of(" \t\r\n") != std::string_view::npos) return {};
  return texts;
}

std::string EveryFormatMask() {
  std::string masks;
  for (const BookFormat* format : BookFormats()) masks += format->masks;
  return masks;
}

std::string FormatCaptions(bool selfDescribedOnly, std::string_view lastJoin) {
  std::vector<std::string_view> captions;
  for (const BookFormat* format : BookFormats()) {
    if (selfDescribedOnly && !format->describesItself) continue;
    if (std::find(captions.begin(), captions.end(), format->caption) == captions.end())
      captions.push_back(format->caption);
  }
  std::string text;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    // Three captions A, B, C with " and " give "A, B and C"; two are joined by lastJoin alone.
    if (i > 0) text += i + 1 == captions.size() ? lastJoin : ", ";
    text += captions[i];
  }
  return text;
}

std::string WithFormatLists(std::string_view text, std::string_view lastJoin) {
  const std::pair<std::string_view, std::string> lists[] = {{"{formats}", FormatCaptions(false)},
                                                            {"{own formats}", FormatCaptions(true)},
                                                            {"{own formats and}", FormatCaptions(true, lastJoin)},
                                                            {"{masks}", EveryFormatMask()}};
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    bool put = false;
    for (const auto& [mark, list] : lists) {
      // The closing brace is part of a mark, so "{own formats}" cannot match the start of "{own
      // formats and}", whatever their order. Text put in is not searched for marks again.
      if (text.substr(at).starts_with(mark)) {
        out += list;
        at += mark.size();
        put = true;
        break;
      }
    }
    if (!put) out += text[at++];
  }
  return out;
}

const BookFormat* FormatOfExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const BookFormat* best = nullptr;
  std::size_t bestLength = 0;
  for (const BookFormat* format : BookFormats()) {
    for (const std::string_view known : format->extensions) {
      // Both comparisons are strict: a file named just ".pdf" has no format, and between
      // extensions of equal length the earlier row wins.
      if (name.size() > known.size() && known.size() > bestLength &&
          strncasecmp(name.data() + name.size() - known.size(), known.data(), known.size()) == 0) {
        best = format;
        bestLength = known.size();
      }
    }
  }
  return best;
}

const BookFormat* FormatOfBook(const std::string& path) {
  const BookFormat* format = FormatOfExtension(path);
  return format && FileContainsText(path, format->signature) ? format : nullptr;
}

std::string Extension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // Only the last dot counts, so "b.fb2.zip" gives ".zip" here; in "dir.x/book" the dot belongs to
  // the folder and the result is empty.
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

bool FileContainsText(const std::string& path, std::string_view signature) {
  InputFile file(path);
  // Large blocks with an overlap of the signature's length less one: the same answer as a search
  // of the whole file, and a signature across a block border is found.
  std::string window;
  char buf[1 << 16];
  bool found = false;
  while (const std::size_t n = file.read(buf, sizeof buf)) {
    window.append(buf, n);
    // An empty signature matches in the first block, so a file of at least one byte has it and an
    // empty file does not.
    if (window.find(signature) != std::string::npos) {
      found = true;
      break;
    }
    const std::size_t keep = signature.empty() ? 0 : signature.size() - 1;
    if (window.size() > keep) window.erase(0, window.size() - keep);
  }
  return found;
}

}  // namespace ambrel
