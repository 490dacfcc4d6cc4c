#include "textd/djvu_layer.h"

#include <libdjvu/ddjvuapi.h>
#include <libdjvu/miniexp.h>

#include <cctype>
#include <memory>
#include <string_view>

#include "textd/opened_file.h"
#include "textd/picture.h"

namespace ambrel {
namespace {

// The book open now. The tools open the document afresh for each run; here it is opened once per
// book and what its opening reported is given again with each answer, as a run would report it.
struct OpenDjvu {
  OpenedFile file;
  ddjvu_context_t* context = nullptr;
  ddjvu_document_t* doc = nullptr;
  bool failed = false;     // an error while the document was decoded: a tool run ends there
  std::string openErrors;  // djvutxt's lines for it

  OpenDjvu() = default;
  OpenDjvu(const OpenDjvu&) = delete;
  OpenDjvu& operator=(const OpenDjvu&) = delete;
  ~OpenDjvu() {
    if (doc) ddjvu_document_release(doc);
    if (context) ddjvu_context_release(context);
  }
};
std::unique_ptr<OpenDjvu> g_open;

// The lines djvutxt prints for an error message before it ends.
std::string ErrorLines(const ddjvu_message_t* m) {
  std::string lines = "djvutxt: " + std::string(m->m_error.message ? m->m_error.message : "") + "\n";
  if (m->m_error.filename)
    lines += "djvutxt: '" + std::string(m->m_error.filename) + ":" + std::to_string(m->m_error.lineno) + "'\n";
  return lines;
}

// Takes the messages that are there (after waiting for one when `wait`); true when one was an
// error, whose lines then go to `err`.
bool TakeMessages(ddjvu_context_t* context, bool wait, std::string& err) {
  if (wait) ddjvu_message_wait(context);
  while (const ddjvu_message_t* m = ddjvu_message_peek(context)) {
    if (m->m_any.tag == DDJVU_ERROR) {
      err += ErrorLines(m);
      ddjvu_message_pop(context);
      return true;
    }
    ddjvu_message_pop(context);
  }
  return false;
}

// The file's address as djvulibre writes it in its messages: "file://localhost" and the path, its
// "." and ".." steps and doubled slashes gone, every byte but letters, digits, "/" and
// "$-_.+!*'(),~:=" written as %XX.
std::string FileUrl(const std::string& book) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start <= book.size()) {
    std::size_t end = book.find('/', start);
    if (end == std::string::npos) end = book.size();
    const std::string step = book.substr(start, end - start);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://localhost";
  for (const std::string& step : steps) {
    url += '/';
    for (const char c : step) {
      const auto u = static_cast<unsigned char>(c);
      if (std::isalnum(u) || std::string_view("$-_.+!*'(),~:=").find(c) != std::string_view::npos) {
        url += c;
      } else {
        url += '%';
        url += kHex[u >> 4];
        url += kHex[u & 15];
      }
    }
  }
  return url;
}

OpenDjvu& Open(const std::string& book) {
  OpenedFile file = OpenedFile::Of(book);
  if (g_open && g_open->file == file) return *g_open;
  g_open.reset();
  auto open = std::make_unique<OpenDjvu>();
  open->file = std::move(file);
  open->context = ddjvu_context_create("ambrel-textd");
  if (open->context) open->doc = ddjvu_document_create_by_filename(open->context, book.c_str(), 1);
  if (!open->context || !open->doc) {
    open->failed = true;
    open->openErrors = open->context ? "djvutxt: Cannot open djvu document '" + book + "'.\n"
                                     : "djvutxt: Cannot create djvu context.\n";
  } else {
    while (!ddjvu_document_decoding_done(open->doc)) {
      if (TakeMessages(open->context, true, open->openErrors)) {
        open->failed = true;
        break;
      }
    }
    // The decoding can end in failure before its error message is taken (djvutxt then goes on to
    // pages it cannot read): a document that failed is one whatever came first.
    if (!open->failed && ddjvu_document_decoding_error(open->doc)) {
      open->failed = true;
      TakeMessages(open->context, false, open->openErrors);
    }
  }
  g_open = std::move(open);
  return *g_open;
}

// One page as djvutxt prints it: the page's text followed by a line break and a form feed, or
// nothing for a page without text. False when an error ended it.
bool PageText(OpenDjvu& open, int page, std::string& out, std::string& err) {
  std::string drained;
  TakeMessages(open.context, false, drained);  // another page's messages: not this run's
  miniexp_t text;
  while ((text = ddjvu_document_get_pagetext(open.doc, page - 1, "page")) == miniexp_dummy) {
    if (TakeMessages(open.context, true, err)) return false;
  }
  if (const miniexp_t s = miniexp_nth(5, text); s && miniexp_stringp(s)) {
    out += miniexp_to_str(s);
    out += "\n\f";
  }
  ddjvu_miniexp_release(open.doc, text);
  return true;
}

}  // namespace

LayerAnswer DjvuPagesAnswer(const std::string& book) {
  LayerAnswer answer;
  answer.made = true;
  OpenDjvu& open = Open(book);
  if (open.failed) {
    // djvused opens the document with its editor, which says this whatever the cause.
    answer.err = "*** [1-12311] Failed to open document '" + FileUrl(book) + "'\n";
    return answer;
  }
  answer.out = std::to_string(ddjvu_document_get_pagenum(open.doc)) + "\n";
  return answer;
}

LayerAnswer DjvuTextAnswer(const std::string& book, const std::vector<int>& pages) {
  LayerAnswer answer;
  answer.made = true;
  OpenDjvu& open = Open(book);
  if (pages.empty()) {
    if (open.failed) {
      answer.err = open.openErrors;
      return answer;
    }
    const int count = ddjvu_document_get_pagenum(open.doc);
    for (int k = 1; k <= count; ++k)
      if (!PageText(open, k, answer.out, answer.err)) break;
    return answer;
  }
  for (int k : pages) {
    if (open.failed) {
      answer.err += open.openErrors;
      continue;
    }
    std::string text;
    if (PageText(open, k, text, answer.err)) answer.out += text;
  }
  return answer;
}

LayerAnswer DjvuPictureAnswer(const std::string& book, int page, int maxWidth, int maxHeight) {
  LayerAnswer answer;
  OpenDjvu& open = Open(book);
  if (open.failed) {
    answer.err = open.openErrors;
    return answer;
  }
  const int count = ddjvu_document_get_pagenum(open.doc);
  if (page < 1 || page > count) {
    answer.err = "no page " + std::to_string(page) + " (pages: " + std::to_string(count) + ")\n";
    return answer;
  }
  std::string drained;
  TakeMessages(open.context, false, drained);  // another page's messages: not this request's
  ddjvu_page_t* p = ddjvu_page_create_by_pageno(open.doc, page - 1);
  if (!p) {
    answer.err = "djvulibre cannot make page " + std::to_string(page) + "\n";
    return answer;
  }
  const auto release = [&] { ddjvu_page_release(p); };
  while (!ddjvu_page_decoding_done(p)) {
    if (TakeMessages(open.context, true, answer.err)) break;
  }
  if (ddjvu_page_decoding_error(p) || !ddjvu_page_decoding_done(p)) {
    if (answer.err.empty()) answer.err = "djvulibre cannot decode page " + std::to_string(page) + "\n";
    release();
    return answer;
  }
  double width = ddjvu_page_get_width(p), height = ddjvu_page_get_height(p);
  const ddjvu_page_rotation_t rotation = ddjvu_page_get_rotation(p);
  if (rotation == DDJVU_ROTATE_90 || rotation == DDJVU_ROTATE_270) std::swap(width, height);
  const double scale = FitScale(width, height, maxWidth, maxHeight, 1.0);  // never above its own scan
  if (scale <= 0) {
    answer.err = "page " + std::to_string(page) + " has no size\n";
    release();
    return answer;
  }
  ddjvu_rect_t rect;
  rect.x = 0;
  rect.y = 0;
  rect.w = static_cast<unsigned>(std::max(1.0, width * scale));
  rect.h = static_cast<unsigned>(std::max(1.0, height * scale));
  ddjvu_format_t* format = ddjvu_format_create(DDJVU_FORMAT_RGB24, 0, nullptr);
  ddjvu_format_set_row_order(format, 1);
  ddjvu_format_set_y_direction(format, 1);
  const std::size_t stride = std::size_t{rect.w} * 3;
  std::string pixels(stride * rect.h, '\xFF');  // a page with nothing to draw is white
  ddjvu_page_render(p, DDJVU_RENDER_COLOR, &rect, &rect, format, static_cast<unsigned long>(stride), pixels.data());
  ddjvu_format_release(format);
  release();
  answer.out = PortablePixmap(reinterpret_cast<const unsigned char*>(pixels.data()), static_cast<int>(rect.w),
                              static_cast<int>(rect.h), stride);
  answer.made = true;
  return answer;
}

}  // namespace ambrel
