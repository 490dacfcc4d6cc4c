/*
 * Draws a book's page or cover by sending one request to the text-layer helper and reading back
 * the binary PPM it answers with. DrawBookPage picks the kind of drawing from the book's format
 * and turns a refusal, a timeout or a failed helper into a reason. The answer's bytes become a
 * picture only if ReadPortablePixmap finds that header and length agree. A result without pixels
 * carries a reason, except after a stop.
 */
#include "extract/page_picture.h"

#include <cctype>

#include "extract/book_format.h"
#include "extract/text_layer_helper.h"
#include "extract/tool_runner.h"
#include "shell/messages.h"
#include "shell/ui_hooks.h"

namespace ambrel {
namespace {

// The number at `at` of a PPM header (after blanks and comments), moving `at` past it.
std::optional<long> HeaderNumber(std::string_view ppm, std::size_t& at) {
  while (at < ppm.size()) {
    // A comment runs up to its newline, which the next turn skips as a blank.
    if (ppm[at] == '#') {
      while (at < ppm.size() && ppm[at] != '\n') ++at;
    } else if (std::isspace(static_cast<unsigned char>(ppm[at]))) {
      ++at;
    } else {
      break;
    }
  }
  long n = 0;
  const std::size_t start = at;
  // At most six digits are taken, so n stays below 1,000,000 and cannot overflow.
  while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at])) && at - start < 6)
    n = n * 10 + (ppm[at++] - '0');
  if (at == start) return std::nullopt;
  return n;
}

}  // namespace

bool PagesCanBeDrawn(const std::string& book) {
  const BookFormat* format = FormatOfExtension(book);
  return format && (format->name == "pdf" || format->name == "djvu");
}

bool CoverCanBeDrawn(const std::string& book) {
  const BookFormat* format = FormatOfExtension(book);
  return format && (format->name == "epub" || format->name == "fb2" || format->name == "fb2.zip");
}

std::optional<PagePicture> ReadPortablePixmap(std::string_view ppm) {
  if (!ppm.starts_with("P6")) return std::nullopt;
  std::size_t at = 2;
  // The three initializers run left to right, each moving `at` on for the next.
  const auto width = HeaderNumber(ppm, at), height = HeaderNumber(ppm, at), most = HeaderNumber(ppm, at);
  if (!width || !height || !most || *most != 255 || *width < 1 || *height < 1 || *width > kMostPictureSide ||
      *height > kMostPictureSide || at >= ppm.size() || !std::isspace(static_cast<unsigned char>(ppm[at])))
    return std::nullopt;
  // Just one blank ends the header: a pixel byte may itself equal a blank or '#', so skipping more
  // would eat picture data.
  ++at;
  const std::size_t bytes = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 3;
  // Short and overlong data are both refused: a 2 x 3 picture needs exactly 18 bytes here.
  if (ppm.size() - at != bytes) return std::nullopt;
  PagePicture picture;
  picture.width = static_cast<int>(*width);
  picture.height = static_cast<int>(*height);
  picture.rgb.assign(ppm.substr(at));
  return picture;
}

PagePicture DrawBookPage(const std::string& book, int page, int maxWidth, int maxHeight, const std::atomic<bool>& stop,
                         int limitSeconds) {
  PagePicture picture;
  const BookFormat* format = FormatOfExtension(book);
  const bool cover = CoverCanBeDrawn(book);
  if (!format || !(PagesCanBeDrawn(book) || (cover && page == 1))) {
    picture.why = Tr("страницы книг этого формата не рисуются");
    return picture;
  }
  LayerRequest request;
  // Past the check above, a book that is neither a cover format nor PDF can only be DjVu.
  request.ask = cover ? LayerAsk::CoverPicture : format->name == "pdf" ? LayerAsk::PdfPicture : LayerAsk::DjvuPicture;
  request.book = book;
  request.pages = {page, maxWidth, maxHeight};
  QuietHooks hooks;  // drawn away from the window: nothing of the helper's wait reaches one
  const ToolContext context{stop, hooks, nullptr};
  LayerAnswer answer;
  switch (AskTextHelper(context, request, limitSeconds, book, answer)) {
    case HelperRun::Answered:
      break;
    case HelperRun::Stopped:
      return picture;
    case HelperRun::TimedOut:
      picture.why = TrArgs("страница не нарисована за %1 с", {std::to_string(limitSeconds)});
      return picture;
    case HelperRun::Failed:
      picture.why =
          TrArgs("программа \"%1\" не нарисовала страницу (не найдена или упала на этой книге)", {kTextHelperName});
      return picture;
  }
  if (!answer.made) {
    // Only the last line of the helper's errors is shown. Trailing newlines go first, or the
    // search would stop at the final one: "a\nb\n" gives "b".
    std::string why = answer.err;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    const std::size_t lastLine = why.rfind('\n');
    picture.why = lastLine == std::string::npos ? why : why.substr(lastLine + 1);
    if (picture.why.empty()) picture.why = Tr("страница не нарисована");
    return picture;
  }
  if (std::optional<PagePicture> read = ReadPortablePixmap(answer.out)) return std::move(*read);
  picture.why = Tr("страница не нарисована");
  return picture;
}

}  // namespace ambrel
