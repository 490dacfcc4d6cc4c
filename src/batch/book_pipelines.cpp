#include "batch/book_pipelines.h"

#include <algorithm>
#include <optional>

#include "batch/references.h"
#include "batch/title_by_text.h"
#include "extract/isbn_detect.h"
#include "extract/page_ranges.h"
#include "extract/paper_ids.h"
#include "extract/reflowable.h"
#include "extract/text_layer_helper.h"
#include "extract/tool_check.h"
#include "lookup/isbn_owner.h"
#include "lookup/title_lookup.h"
#include "lookup/title_match.h"
#include "lookup/title_resolution.h"
#include "ocr/exchange_ocr.h"
#include "shell/cpu_count.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/work_folder.h"

namespace ambrel {
namespace {

// The characters (blanks not counted) a page's text layer holds at least when it holds print: a
// title page has some fifty, a scanned page's invisible layer a page number or a few marks.
constexpr std::size_t kPrintOnAPage = 40;

}  // namespace

BookPipelines::BookPipelines(Engine& engine, OcrStage* ocr) : BookPipelines(engine, ocr, nullptr) {}

// With a null `ocr` the object builds and owns its OCR stage, which is given *work_, so the work
// folder has to be made first.
BookPipelines::BookPipelines(Engine& engine, OcrStage* ocr, std::shared_ptr<OcrWorkers> workers)
    : engine_(engine),
      ocr_(ocr),
      tools_(ToolContextOf(engine)),
      work_(std::make_unique<WorkFolder>(engine.programFolder())) {
  if (!ocr_) {
    ownOcr_ = std::make_unique<ExchangeOcr>(engine, *work_, true, std::move(workers));
    ocr_ = ownOcr_.get();
  }
}

BookPipelines::~BookPipelines() { EndTextHelper(); }

std::unique_ptr<BatchStages> BookPipelines::ForLane(Engine& lane) {
  // An OCR stage passed in from outside belongs to the caller and has no workers to share here, so
  // the batch stays serial. Otherwise the lane gets its own OCR stage and work folder, and only
  // the workers are common.
  if (!ownOcr_) return nullptr;
  return std::unique_ptr<BatchStages>(new BookPipelines(lane, nullptr, ownOcr_->sharedWorkers()));
}

void BookPipelines::CheckTools(const std::vector<std::string>& books) {
  const Settings& s = engine_.settings();
  for (const BookFormat* format : BookFormats()) {
    // Formats with no book in the list are passed over, so a tool missing for them does not end
    // the run.
    if (std::none_of(books.begin(), books.end(),
                     [&](const std::string& book) { return FormatOfExtension(book) == format; }))
      continue;
    // When the helper reads the format, its external tools are not required, even if it names a
    // tool folder.
    if (format->helperReads && s.checked("CBoxTextInProcess")) {
      RequireTextHelper();
      continue;
    }
    if (!format->toolFolder || format->tools.empty()) continue;  // read in-process
    RequireTools(s.text(*format->toolFolder), format->toolFolder->text(), {format->tools.begin(), format->tools.end()});
  }
}

// Must be asked after the text layer pass, because a title satellite already present makes
// recognition needless unless CBoxUseOCRAll is checked.
bool BookPipelines::OcrWanted(const std::string& bookPath) const {
  const Settings& s = engine_.settings();
  return s.checked("CBoxUseOCR") && (!FileExists(bookPath + std::string(kNameBookExt)) || s.checked("CBoxUseOCRAll"));
}

void BookPipelines::IsbnAndTitles(const std::string& bookPath, const TitleLookup& titles, std::string_view foundLine,
                                  bool fromOcr, const std::string* layerText) {
  const Settings& s = engine_.settings();
  IsbnOptions options;
  options.checkDigits = s.checked("CBoxIsbnCheckDigit");
  options.repairOcrDigits = fromOcr && s.checked("CBoxOcrDigitRepair");
  const std::string isbn = bookPath + std::string(kIsbnExt);
  const std::string text = bookPath + std::string(kTxtExt);
  // Said only when this text gave an ISBN: one its user typed into ".ISBN" is no finding of OCR.
  const bool found = FileExists(text) && !IsbnCandidates(LoadTextRetry(text), options).empty();
  if (!IsbnFromText(text, isbn, options)) return;
  if (found) engine_.Log(foundLine);
  if (ResolveNameBook(engine_, titles, isbn, bookPath + std::string(kNameBookExt), layerText)) titleWritten_ = true;
}

void BookPipelines::TitleFromBook(const std::string& bookPath) {
  const std::string nameBook = bookPath + std::string(kNameBookExt);
  if (!engine_.settings().checked("CBoxTitleFromBook") || FileExists(nameBook)) return;
  const OwnDescription own = ParseReflowableInfo(LoadTextRetry(bookPath + std::string(kInfoExt)));
  if (own.title.empty()) return;
  std::string isbn = own.isbn;  // the book's own, else the first of its own its text gave
  if (isbn.empty() && FileExists(bookPath + std::string(kIsbnExt))) {
    const IsbnOwnership ownership = OwnershipOfBook(bookPath);
    for (const std::string& line : SplitTextLines(LoadTextRetry(bookPath + std::string(kIsbnExt)))) {
      if (line.empty() || ownership.Judge(line).owner != IsbnOwner::Own) continue;
      isbn = line;
      break;
    }
  }
  // A description's author may carry an address ("Live Systems Project <list@...>"): no name.
  const std::string title = TitleText(AuthorsWithoutAddresses(own.authors), own.title, own.year, "", isbn);
  if (!SaveTextRetry(title + "\r\n", nameBook, TextFileForm::Cp1251OrUtf8Bom)) return;
  titleWritten_ = true;
  engine_.Log(Tr(" название из самой книги "));
  engine_.Log(title);
}

OcrRequest BookPipelines::Request(const std::string& bookPath, const BookFormat& format, int first, int last,
                                  int pages) const {
  const Settings& s = engine_.settings();
  OcrRequest r;
  r.book = bookPath;
  r.textPath = bookPath + std::string(kTxtExt);
  if (format.toolFolder) r.toolFolder = s.text(*format.toolFolder);
  if (format.toolConfig) r.configName = s.text(*format.toolConfig);
  r.exchangeFolder = s.text("EditDirExchCuneiForm");
  r.resolution = std::to_string(s.number("SpinEditScale"));
  r.first = first;
  r.last = last;
  r.pages = pages;
  r.limitSeconds = s.number("SditTimeWaitAndKill");
  r.ocrWaitSeconds = s.number("SditTimeWaitOCR");
  r.naming = s.number("RGNameJPG");
  // The worker's cores shared among the books in work at once, two pages at the least.
  r.pagesAtOnce = std::max(2, static_cast<int>(UsableCpuCount()) / std::max(1, s.number("SpinEditBooksAtOnce")));
  return r;
}

StageResult BookPipelines::ProcessBook(const std::string& bookPath, const BookFormat& format,
                                       const TitleLookup& titles) {
  titleWritten_ = false;
  const std::optional<int> pages = format.pages(engine_, tools_, *work_, bookPath);
  if (!pages) return Unread();
  engine_.Log(TrArgs("Страниц %1", {std::to_string(*pages)}));
  int first = engine_.settings().number("SpinEditStrBegin"), last = engine_.settings().number("SpinEditStrEnd");
  ClampPages(*pages, first, last);
  bool read = false;
  // The text layer's pages, kept for judging its ISBNs and matching the book by its words: OCR
  // replaces ".txt" with what it reads, or removes it when it reads nothing.
  std::optional<std::string> layerText;
  if (format.textLayer(engine_, tools_, *work_, bookPath, bookPath + std::string(kTxtExt), first, last, *pages)) {
    read = true;
    IsbnAndTitles(bookPath, titles, Tr(" найден ISBN "), false);
    PaperIds(bookPath);
    if (format.describesItself) TitleFromBook(bookPath);
    layerText = ReadSatelliteText(bookPath + std::string(kTxtExt));
  } else {
    engine_.Log(Tr("Ошибка, текстовый слой не извлечен! "));
    tools_.fail(Tr("текстовый слой не извлечён"));
  }
  if (format.render && OcrWanted(bookPath)) {
    OcrRequest request = Request(bookPath, format, first, last, *pages);
    if (OcrNeeded(request, format, layerText ? &*layerText : nullptr, titles)) {
      if (ocr_->OcrTextLayer(request, format)) {
        read = true;
        IsbnAndTitles(bookPath, titles, Tr(" после распоз. найден ISBN "), true, layerText ? &*layerText : nullptr);
        PaperIds(bookPath);
      } else {
        tools_.fail(Tr("распознавание не дало текста"));
      }
    } else {
      engine_.Log(Tr(" у страниц есть текстовый слой: распознавание не нужно "));
    }
  }
  if (!read) return Unread();
  if (MatchingWanted(bookPath, titles)) {
    // The text layer when it held words, else what OCR read.
    const bool layerHasWords = layerText && !TrimControl(*layerText).empty();
    try {
      const TextMatch m = MatchBookByText(engine_, *titles.byText(), bookPath, layerHasWords ? &*layerText : nullptr);
      if (m.kind == TextMatchKind::Matched) return {BookState::Matched, m.why, true};
    } catch (const Error& e) {
      // The index is the run's, not the book's: the run goes on without it, said once.
      if (titles.byText()->markBroken())
        engine_.Log(TrArgs("Названия по тексту (без ISBN) в этой работе больше не ищутся: %1", {e.what()}));
    }
  }
  return Found(bookPath);
}

bool BookPipelines::OcrNeeded(OcrRequest& request, const BookFormat& format, const std::string* layerText,
                              const TitleLookup& titles) {
  const Settings& s = engine_.settings();
  std::vector<int> range;
  for (const int n : OcrPages(request.first, request.last, request.pages)) {
    if (n >= 1) range.push_back(n);
  }
  // "Always OCR": every page of the range, as it always was.
  if (s.checked("CBoxUseOCRAll")) {
    request.order = range;
    return true;
  }
  // A page whose text layer holds print is its text; a book whose layer holds print on most of
  // its pages is born digital, and its pages without text are blank or drawn.
  const auto holdsPrint = [](std::string_view text) {
    std::size_t print = 0;
    for (const char c : text) print += c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f';
    return print >= kPrintOnAPage;
  };
  std::size_t printed = 0;  // pages of the layer with print
  if (layerText) {
    std::map<int, std::string> texts = LayerPageTexts(*format.render, *layerText, request.first, request.last, request.pages);
    for (auto& [n, text] : texts) {
      if (holdsPrint(text)) request.layerPages.emplace(n, std::move(text));
    }
    printed = request.layerPages.size();
    if (texts.empty()) {
      // Pages that cannot be told apart (djvutxt prints nothing for a page without text): only
      // how many hold print is known, and the book is recognised whole unless most of them do.
      for (std::size_t at = 0; at < layerText->size();) {
        const std::size_t end = std::min(layerText->find('\f', at), layerText->size());
        printed += holdsPrint(std::string_view(*layerText).substr(at, end - at));
        at = end + 1;
      }
    }
  }
  std::vector<int> pages, unread;  // each once
  for (const int n : range) {
    if (std::find(pages.begin(), pages.end(), n) != pages.end()) continue;
    pages.push_back(n);
    if (!request.layerPages.contains(n)) unread.push_back(n);
  }
  if (unread.empty() || printed * 2 >= pages.size()) return false;
  request.order = IsbnPagesFirst(unread, request.pages);
  // Sure of a title from the book's own ISBN: its other pages can add nothing.
  IsbnOptions options;
  options.checkDigits = s.checked("CBoxIsbnCheckDigit");
  options.repairOcrDigits = s.checked("CBoxOcrDigitRepair");
  const std::string book = request.book;
  request.enough = [this, &titles, book, options](const std::string& text) {
    return SureOwnTitle(engine_, titles, book, text, IsbnCandidates(text, options));
  };
  return true;
}

StageResult BookPipelines::Unread() const {
  return {BookState::Failed, engine_.bookTrouble.text(Tr("текст не извлечён")), false};
}

StageResult BookPipelines::Found(const std::string& bookPath) const {
  // The satellites beside the book now: a title or ISBNs of an earlier run count as this run's.
  if (FileExists(bookPath + std::string(kNameBookExt))) return {BookState::Title, {}, titleWritten_};
  if (FileExists(bookPath + std::string(kIsbnExt))) return {BookState::Isbn, {}, false};
  if (FileExists(bookPath + std::string(kTxtExt))) return {BookState::NoIsbn, {}, false};
  return Unread();  // OCR that read nothing took the text layer's pages away
}

void BookPipelines::PaperIds(const std::string& bookPath) {
  if (!engine_.settings().checked("CBoxFindDoi")) return;
  const bool had = FileExists(bookPath + std::string(kDoiExt));
  if (PaperIdsFromSatellites(bookPath) && !had) engine_.Log(Tr(" найдены DOI/arXiv "));
}

bool BookPipelines::MatchingWanted(const std::string& bookPath, const TitleLookup& titles) const {
  return titles.byText() && !titles.byText()->broken() && engine_.settings().checked("CBoxTitleByText") &&
         !FileExists(bookPath + std::string(kNameBookExt));
}

}  // namespace ambrel
