/*
 * Answers the PDF requests with poppler: the description in pdfinfo's form, the text of a page
 * range, and a picture of one page. Each answer goes through Open, which keeps the last document
 * and what its opening reported, so later requests for the same file skip the parsing but still
 * give the same error lines. Poppler's messages arrive through one callback that writes to
 * whatever string g_errors points to; a request sets it before calling poppler and clears it
 * before that string goes away. StartPdfLayer has to run before the first request.
 */
#include "textd/pdf_layer.h"

#include <Catalog.h>
#include <DateInfo.h>
#include <Error.h>
#include <GlobalParams.h>
#include <JSInfo.h>
#include <PDFDoc.h>
#include <PDFDocFactory.h>
#include <SplashOutputDev.h>
#include <TextOutputDev.h>
#include <UTF.h>
#include <UnicodeMap.h>
#include <XRef.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <set>

#include "shell/text_files.h"
#include "textd/opened_file.h"
#include "textd/picture.h"

namespace ambrel {
namespace {

// What poppler reports while a request is served: the lines the tools print on their error
// output, in their form.
std::string* g_errors = nullptr;

void CollectError(ErrorCategory category, Goffset pos, const char* message) {
  // Indexed by the value of poppler's ErrorCategory, so the order has to follow that enum; a
  // category past the end is shown as "Error".
  static const char* const kCategories[] = {"Syntax Warning",        "Syntax Error",  "Config Error",
                                            "Command Line Error",    "I/O Error",     "Permission Error",
                                            "Unimplemented Feature", "Internal Error"};
  if (!g_errors) return;
  const auto index = static_cast<std::size_t>(category);
  const char* name = index < std::size(kCategories) ? kCategories[index] : "Error";
  char head[96];
  // A negative position means that the message belongs to no place in the file, and the number is
  // left out: errCommandLine with -1 starts the line with "Command Line Error: ", while a syntax
  // error at 120 starts it with "Syntax Error (120): ".
  if (pos >= 0) {
    std::snprintf(head, sizeof head, "%s (%lld): ", name, static_cast<long long>(pos));
  } else {
    std::snprintf(head, sizeof head, "%s: ", name);
  }
  *g_errors += head;
  *g_errors += message;
  *g_errors += '\n';
}

// The book open now: the requests of one book (description, first pages, last pages) open it
// once.
struct OpenPdf {
  OpenedFile file;
  std::unique_ptr<PDFDoc> doc;
  std::string openErrors;  // what opening it reported: a tool run reports it every time
};
OpenPdf g_open;

// The book's document, null when poppler cannot open it; what opening it reported is appended
// to `err`.
PDFDoc* Open(const std::string& book, std::string& err) {
  // The file is identified before it is read: if it is replaced in between, the kept identity is
  // the old file's, the next request finds a difference and the book is opened again.
  OpenedFile file = OpenedFile::Of(book);
  if (!(g_open.doc && g_open.file == file)) {
    // Drops the previous document before the next one is loaded, so two are never held at once.
    g_open = OpenPdf{};
    std::string errors;
    // The messages go to a string of their own and not straight to `err`, because they have to be
    // kept for the later requests of this book.
    g_errors = &errors;
    // The two empty options are the owner and user passwords: a book that cannot be opened without
    // one ends up as a document that is not ok.
    g_open.doc = PDFDocFactory().createPDFDoc(GooString(book), std::nullopt, std::nullopt);
    g_errors = nullptr;
    g_open.file = std::move(file);
    g_open.openErrors = std::move(errors);
  }
  err += g_open.openErrors;
  // A document that is not ok stays in g_open, so asking again for the same broken file repeats
  // its errors without parsing it again. The pointer stays owned by g_open and is valid until
  // another book is opened.
  return g_open.doc && g_open.doc->isOk() ? g_open.doc.get() : nullptr;
}

void PutUnicode(std::string& out, const Unicode* u, int length, const UnicodeMap* map) {
  char buf[8];
  // mapUnicode returns how many bytes it wrote, which may be none; only those are appended, since
  // `buf` is not terminated.
  for (int i = 0; i < length; ++i) out.append(buf, static_cast<std::size_t>(map->mapUnicode(u[i], buf, sizeof buf)));
}

void PutTextString(std::string& out, const GooString* s, const UnicodeMap* map) {
  Unicode* u = nullptr;
  // The call allocates the array `u`, which has to be given back with gfree.
  const int length = TextStringToUCS4(s->toStr(), &u);
  PutUnicode(out, u, length, map);
  gfree(u);
}

void PutInfoString(std::string& out, Dict* info, const char* key, const char* label, const UnicodeMap* map) {
  const Object value = info->lookup(key);
  // A key that is absent or holds something other than a string prints no line at all, not an
  // empty one.
  if (!value.isString()) return;
  out += label;
  PutTextString(out, value.getString(), map);
  out += '\n';
}

// A date as pdfinfo prints it: in local time by the C library's "%c %Z", or as it stands when it
// is no date.
void PutInfoDate(std::string& out, Dict* info, const char* key, const char* label, const UnicodeMap* map) {
  const Object value = info->lookup(key);
  if (!value.isString()) return;
  out += label;
  const GooString* s = value.getString();
  int year, mon, day, hour, min, sec, tzHour, tzMinute;
  char tz;
  bool shown = false;
  if (parseDateString(s, &year, &mon, &day, &hour, &min, &sec, &tz, &tzHour, &tzMinute)) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_wday = -1;
    t.tm_yday = -1;
    t.tm_isdst = -1;
    // The fields are first read as if they were UTC, then the zone's offset is taken off: 12:00
    // with +03'00' gives 12:00 - 10800 s = 09:00 UTC. With a "-" the offset is added, so 12:00
    // with -05'00' gives 17:00 UTC.
    time_t when = timegm(&t);
    // -1 is timegm's failure value, so the one real moment it stands for, a second before 1970, is
    // also printed as it stands in the file.
    if (when != static_cast<time_t>(-1)) {
      const int offset = (tzHour * 60 + tzMinute) * 60;
      when -= tz == '-' ? -offset : offset;
      // Fills `t` anew, with the weekday, day of the year and zone that "%c %Z" prints.
      localtime_r(&when, &t);
      char buf[256];
      const std::size_t n = strftime(buf, sizeof buf, "%c %Z", &t);
      out.append(buf, n);
      shown = true;
    }
  }
  if (!shown) PutTextString(out, s, map);
  out += '\n';
}

// Formats one piece of the description and appends it; the format brings its own line break.
// snprintf returns the length the whole text would have had, so the count is held to the 511
// characters that fit in `buf`, and longer text is cut. Strings from the document go through
// PutInfoString, which has no such limit.
void Line(std::string& out, const char* format, auto... values) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, format, values...);
  if (n > 0) out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The standard a PDF/A, /E, /UA, /VT or /X document names, as the last lines of the description.
struct SubtypeText {
  PDFSubtype type;
  const char* versionKey;
  const char* title;
  const char* abbreviation;
  const char* parts[9];  // subtitles of parts 1..8 (index = the part); null: none
};
constexpr const char* kPdfx4Subtitle =
    "Complete exchange of printing data (PDF/X-4) and partial exchange of printing data with external profile "
    "reference (PDF/X-4p) using PDF 1.6";
constexpr SubtypeText kSubtypes[] = {
    {subtypePDFA,
     "GTS_PDFA1Version",
     "ISO 19005 - Electronic document file format for long-term preservation (PDF/A)",
     "PDF/A",
     {nullptr, "Use of PDF 1.4", "Use of ISO 32000-1", "Use of ISO 32000-1 with support for embedded files"}},
    {subtypePDFE,
     "GTS_PDFEVersion",
     "ISO 24517 - Engineering document format using PDF (PDF/E)",
     "PDF/E",
     {nullptr, "Use of PDF 1.6"}},
    {subtypePDFUA,
     "GTS_PDFUAVersion",
     "ISO 14289 - Electronic document file format enhancement for accessibility (PDF/UA)",
     "PDF/UA",
     {nullptr, "Use of ISO 32000-1", "Use of ISO 32000-2", "Use of ISO 32000-1 with support for embedded files"}},
    {subtypePDFVT,
     "GTS_PDFVTVersion",
     "ISO 16612 - Electronic document file format for variable data exchange (PDF/VT)",
     "PDF/VT",
     {nullptr, "Using PPML 2.1 and PDF 1.4", "Using PDF/X-4 and PDF/X-5 (PDF/VT-1 and PDF/VT-2)",
      "Using PDF/X-6 (PDF/VT-3)"}},
    {subtypePDFX,
     "GTS_PDFXVersion",
     "ISO 15930 - Electronic document file format for prepress digital data exchange (PDF/X)",
     "PDF/X",
     {nullptr, "Complete exchange using CMYK data (PDF/X-1 and PDF/X-1a)", nullptr,
      "Complete exchange suitable for colour-managed workflows (PDF/X-3)",
      "Complete exchange of CMYK and spot colour printing data using PDF 1.4 (PDF/X-1a)",
      "Partial exchange of printing data using PDF 1.4 (PDF/X-2) [Withdrawn]",
      "Complete exchange of printing data suitable for colour-managed workflows using PDF 1.4 (PDF/X-3)",
      kPdfx4Subtitle, "Partial exchange of printing data using PDF 1.6 (PDF/X-5)"}},
};
// The PDF/X abbreviations name the year of each part.
constexpr const char* kPdfxSuffixes[] = {"", "-1:2001", "-2", "-3:2002", "-1:2003", "-2", "-3:2003", "-4", "-5"};

// Null for a conformance that is not listed; PutSubtype then leaves the line out.
const char* ConformanceText(PDFSubtypeConformance conformance) {
  switch (conformance) {
    case subtypeConfA:
      return "Level A, Accessible";
    case subtypeConfB:
      return "Level B, Basic";
    case subtypeConfG:
      return "Level G, External graphical content";
    case subtypeConfN:
      return "Level N, External ICC profile";
    case subtypeConfP:
      return "Level P, Embedded ICC profile";
    case subtypeConfPG:
      return "Level PG, Embedded ICC profile and external graphical content";
    case subtypeConfU:
      return "Level U, Unicode support";
    default:
      return nullptr;
  }
}

void PutSubtype(std::string& out, PDFDoc* doc, const UnicodeMap* map) {
  const Object info = doc->getDocInfo();
  if (!info.isDict()) return;
  const PDFSubtype type = doc->getPDFSubtype();
  const SubtypeText* text = nullptr;
  for (const SubtypeText& s : kSubtypes)
    if (s.type == type) text = &s;
  // A document that names none of the listed standards gets no subtype lines.
  if (!text) return;
  PutInfoString(out, info.getDict(), text->versionKey, "PDF subtype:    ", map);
  const PDFSubtypePart part = doc->getPDFSubtypePart();
  const int partNumber = static_cast<int>(part);
  // The part's enum value is used as the index into `parts` and kPdfxSuffixes, both of which have
  // places 0 to 8, so this test has to come before either is read.
  const bool numbered = part >= subtypePart1 && part <= subtypePart8;
  std::string abbreviation = text->abbreviation;
  // PDF/X takes its ending from the table, the others simply take the number: part 3 gives
  // "PDF/X-3:2002" for PDF/X and "PDF/A-3" for PDF/A.
  if (type == subtypePDFX) {
    if (numbered) abbreviation += kPdfxSuffixes[partNumber];
  } else {
    abbreviation += "-" + std::to_string(partNumber);
  }
  // Null also for a part without a known subtitle, such as part 2 of PDF/X, which is then printed
  // as "Part 2" alone.
  const char* subtitle = numbered ? text->parts[partNumber] : nullptr;
  Line(out, "    Title:         %s\n", text->title);
  Line(out, "    Abbreviation:  %s\n", abbreviation.c_str());
  if (subtitle) {
    Line(out, "    Subtitle:      Part %d: %s\n", partNumber, subtitle);
  } else {
    Line(out, "    Subtitle:      Part %d\n", partNumber);
  }
  // The standard's line is the title's first nine characters ("ISO 19005") and the part.
  Line(out, "    Standard:      %s-%d\n", std::string(text->title).substr(0, 9).c_str(), partNumber);
  if (const char* conformance = ConformanceText(doc->getPDFSubtypeConformance()))
    Line(out, "    Conformance:   %s\n", conformance);
}

// Names the paper for a size in points, upright or on its side, or returns nothing when no size
// matches. Letter is matched within one point.
std::string PageSizeName(double w, double h) {
  if ((std::fabs(w - 612) < 1 && std::fabs(h - 792) < 1) || (std::fabs(w - 792) < 1 && std::fabs(h - 612) < 1))
    return " (letter)";
  // A0 in points: its height is the fourth root of 2 in metres, 7200 / 2.54 points to the metre,
  // about 3371 by 2384. After four halvings A4 is about 842.7 by 595.9 with a tolerance of 2.5, so
  // a page of 595 x 842 is named A4.
  double hIso = std::sqrt(std::sqrt(2.0)) * 7200 / 2.54;
  double wIso = hIso / std::sqrt(2.0);
  double threshold = hIso * 0.003;  // ISO 216 A sizes within 0.3%
  for (int i = 0; i <= 6; ++i) {
    if ((std::fabs(w - wIso) < threshold && std::fabs(h - hIso) < threshold) ||
        (std::fabs(w - hIso) < threshold && std::fabs(h - wIso) < threshold))
      return " (A" + std::to_string(i) + ")";
    // Halving a sheet makes the old width the new height; the tolerance shrinks with it to stay at
    // 0.3% of the height.
    hIso = wIso;
    wIso /= std::sqrt(2.0);
    threshold /= std::sqrt(2.0);
  }
  return {};
}

const char* AlgorithmName(CryptAlgorithm algorithm) {
  switch (algorithm) {
    case cryptRC4:
      return "RC4";
    case cryptAES:
      return "AES";
    case cryptAES256:
      return "AES-256";
    default:
      return "unknown";
  }
}

std::string Description(PDFDoc* doc, const std::string& book, const UnicodeMap* map) {
  std::string out;
  Object info = doc->getDocInfo();
  bool custom = false;
  if (info.isDict()) {
    Dict* d = info.getDict();
    PutInfoString(out, d, "Title", "Title:           ", map);
    PutInfoString(out, d, "Subject", "Subject:         ", map);
    PutInfoString(out, d, "Keywords", "Keywords:        ", map);
    PutInfoString(out, d, "Author", "Author:          ", map);
    PutInfoString(out, d, "Creator", "Creator:         ", map);
    PutInfoString(out, d, "Producer", "Producer:        ", map);
    PutInfoDate(out, d, "CreationDate", "CreationDate:    ", map);
    PutInfoDate(out, d, "ModDate", "ModDate:         ", map);
    static const std::set<std::string> kStandardKeys{"Title",    "Author",       "Subject", "Keywords", "Creator",
                                                     "Producer", "CreationDate", "ModDate", "Trapped"};
    // One key outside the standard set is enough, and the search stops there. "Trapped" is in the
    // set although it has no line above, so it does not count as custom.
    for (int i = 0; i < d->getLength() && !custom; ++i) custom = !kStandardKeys.contains(d->getKey(i));
  }
  const bool metadata = doc->readMetadata() != nullptr;
  Line(out, "Custom Metadata: %s\n", YesNo(custom));
  Line(out, "Metadata Stream: %s\n", YesNo(metadata));
  const unsigned marks = doc->getCatalog()->getMarkInfo();
  Line(out, "Tagged:          %s\n", YesNo(marks & Catalog::markInfoMarked));
  Line(out, "UserProperties:  %s\n", YesNo(marks & Catalog::markInfoUserProperties));
  Line(out, "Suspects:        %s\n", YesNo(marks & Catalog::markInfoSuspects));
  switch (doc->getCatalog()->getFormType()) {
    case Catalog::NoForm:
      out += "Form:            none\n";
      break;
    case Catalog::AcroForm:
      out += "Form:            AcroForm\n";
      break;
    case Catalog::XfaForm:
      out += "Form:            XFA\n";
      break;
  }
  {
    // The scan starts at page index 0 and covers one page, so a script attached only to a later
    // page does not turn this to "yes".
    JSInfo js(doc, 0);
    js.scanJS(1);
    Line(out, "JavaScript:      %s\n", YesNo(js.containsJS()));
  }
  Line(out, "Pages:           %d\n", doc->getNumPages());
  out += "Encrypted:       ";
  if (doc->isEncrypted()) {
    unsigned char* key = nullptr;
    CryptAlgorithm algorithm = cryptNone;
    int keyLength = 0;
    doc->getXRef()->getEncryptionParameters(&key, &algorithm, &keyLength);
    // `true` tells poppler to disregard owner access, so the rights shown are those the file
    // grants an ordinary reader.
    Line(out, "yes (print:%s copy:%s change:%s addNotes:%s algorithm:%s)\n", YesNo(doc->okToPrint(true)),
         YesNo(doc->okToCopy(true)), YesNo(doc->okToChange(true)), YesNo(doc->okToAddNotes(true)),
         AlgorithmName(algorithm));
  } else {
    out += "no\n";
  }
  // Size and rotation are those of page 1 alone; PdfInfoAnswer has already turned away documents
  // without pages.
  const double w = doc->getPageCropWidth(1), h = doc->getPageCropHeight(1);
  Line(out, "Page size:       %g x %g pts", w, h);
  // Continues the line above, which was left without a line break for the paper's name.
  out += PageSizeName(w, h) + "\n";
  Line(out, "Page rot:        %d\n", doc->getPageRotate(1));
  // pdfinfo measures the file when it prints, by seeking to its end.
  const auto fileSize = static_cast<long long>(FileSize(book));
  Line(out, "File size:       %lld bytes\n", fileSize);
  Line(out, "Optimized:       %s\n", YesNo(doc->isLinearized()));
  Line(out, "PDF version:     %d.%d\n", doc->getPDFMajorVersion(), doc->getPDFMinorVersion());
  PutSubtype(out, doc, map);
  return out;
}

// The output function TextOutputDev calls with each piece of text; `stream` is the string it was
// constructed with. The pieces come with a length, and nothing here relies on a terminator.
void AppendText(void* stream, const char* text, int length) {
  static_cast<std::string*>(stream)->append(text, static_cast<std::size_t>(length));
}

}  // namespace

// Sets up poppler's global state, which opening a document and choosing the text encoding need,
// and routes its messages to CollectError. Until a request sets g_errors those messages are
// dropped.
void StartPdfLayer() {
  globalParams = std::make_unique<GlobalParams>();
  setErrorCallback(CollectError);
}

LayerAnswer PdfInfoAnswer(const std::string& book) {
  LayerAnswer answer;
  answer.made = true;  // standard output: there even when nothing is printed
  PDFDoc* doc = Open(book, answer.err);
  if (!doc) return answer;
  // Set only after Open, which uses g_errors for itself and leaves it null.
  g_errors = &answer.err;
  const int pages = doc->getNumPages();
  if (pages < 1) {
    // Reported through poppler's own error function, so that CollectError gives the line the same
    // form as the other messages.
    error(errCommandLine, -1, "Wrong page range given: the first page ({0:d}) can not be after the last page ({1:d}).",
          1, pages);
  } else if (const UnicodeMap* map = globalParams->getTextEncoding()) {
    answer.out = Description(doc, book, map);
  }
  g_errors = nullptr;
  return answer;
}

LayerAnswer PdfTextAnswer(const std::string& book, int from, int to) {
  LayerAnswer answer;
  PDFDoc* doc = Open(book, answer.err);
  if (!doc) return answer;
  g_errors = &answer.err;
  const int pages = doc->getNumPages();
  // A bound below 1 means the end of the book on that side. With 10 pages, 0 and 0 give 1 to 10,
  // and 8 and 50 give 8 to 10; 12 and 15 become 12 and 10, which is reported as a wrong range.
  if (from < 1) from = 1;
  if (to < 1 || to > pages) to = pages;
  if (to < from) {
    error(errCommandLine, -1, "Wrong page range given: the first page ({0:d}) can not be after the last page ({1:d}).",
          from, to);
  } else {
    // The device keeps the address of answer.out and writes there while the pages are displayed.
    // The flags ask for neither the physical layout nor the raw content order.
    TextOutputDev text(AppendText, &answer.out, false, 0, false, false);
    if (text.isOk()) {
      // Set before the pages are drawn: pages that hold no text still make an answer, with `out`
      // empty.
      answer.made = true;
      text.setTextEOL(TextOutputDev::defaultEndOfLine());
      text.setMinColSpacing1(TextOutputDev::minColSpacing1_default);
      doc->displayPages(&text, from, to, 72.0, 72.0, 0, true, false, false);
    }
  }
  g_errors = nullptr;
  return answer;
}

LayerAnswer PdfPictureAnswer(const std::string& book, int page, int maxWidth, int maxHeight) {
  LayerAnswer answer;
  // Kept apart from the answer: `err` is filled only when no picture comes out, so warnings from a
  // page that was drawn all the same are dropped.
  std::string errors;
  PDFDoc* doc = Open(book, errors);
  if (!doc) {
    answer.err = errors.empty() ? "poppler cannot open the document\n" : errors;
    return answer;
  }
  if (page < 1 || page > doc->getNumPages()) {
    answer.err = "no page " + std::to_string(page) + " (pages: " + std::to_string(doc->getNumPages()) + ")\n";
    return answer;
  }
  double width = doc->getPageCropWidth(page), height = doc->getPageCropHeight(page);
  // The crop box is measured before rotation, so a page turned by 90 or 270 degrees swaps its
  // sides to be fitted as it will be seen.
  if (doc->getPageRotate(page) % 180 != 0) std::swap(width, height);
  // A screen's worth at most, and never finer than a 300-dpi scan: a page of a metre is no
  // bigger a picture than a page of a book.
  const double scale = FitScale(width, height, maxWidth, maxHeight, 300.0 / 72.0);
  if (scale <= 0) {
    answer.err = "the page has no size\n";
    return answer;
  }
  SplashColor paper = {255, 255, 255};
  SplashOutputDev out(splashModeRGB8, 1, false, paper);
  out.startDoc(doc);
  g_errors = &errors;
  // Points are 1/72 inch, so a scale of 2 pixels to the point means 144 dpi. The page is cut to
  // its crop box, the same box that was measured for the scale.
  doc->displayPage(&out, page, 72.0 * scale, 72.0 * scale, 0, false, true, false);
  g_errors = nullptr;
  SplashBitmap* bitmap = out.getBitmap();
  if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 || !bitmap->getDataPtr()) {
    answer.err = errors.empty() ? "poppler drew nothing\n" : errors;
    return answer;
  }
  // The row size comes from the bitmap and is not worked out from the width, so the rows are read
  // as poppler laid them out. The pixels belong to `out` and are copied into the answer before it
  // goes.
  answer.out = PortablePixmap(bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(),
                              static_cast<std::size_t>(bitmap->getRowSize()));
  answer.made = true;
  return answer;
}

}  // namespace ambrel
