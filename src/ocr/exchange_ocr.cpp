#include "ocr/exchange_ocr.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "extract/book_hashes.h"
#include "extract/page_ranges.h"
#include "extract/tool_script.h"
#include "ocr/folder_claim.h"
#include "ocr/page_image.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/work_folder.h"

namespace ambrel {

namespace {

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + ShellQuote(word);
  return line;
}

}  // namespace

void DeletePageFiles(const std::string& imagePath, const std::string& textPath) {
  // DeleteFileRetry does nothing where there is nothing; a link there (even a dangling one) is
  // removed itself, never what it points to.
  DeleteFileRetry(textPath);
  DeleteFileRetry(imagePath);
}

OcrWorkers::~OcrWorkers() = default;

void OcrWorkers::Ensure(Engine& engine, const std::string& folder) {
  const std::lock_guard lock(mutex_);
  if (WorkerServes(folder)) return;
  auto& worker = started_[folder];
  worker.reset();  // one that has ended since
  const std::string program = WorkerProgram();
  worker = std::make_unique<StartedWorker>(program, folder, engine.programFile("ambrel-ocrd.log"));
  if (program.empty()) {
    engine.Log(TrArgs("Нет программы распознавания %1 ни рядом с программой, ни в PATH", {kWorkerProgramName}));
  } else if (!worker->running()) {
    engine.Log(TrArgs("Не удалось запустить %1 для папки обмена %2 (см. %3)",
                      {program, folder, engine.programFile("ambrel-ocrd.log")}));
  }
}

namespace {

// A name the page files of a book may carry: no folder part, nothing that walks out of the folder.
bool IsPageBase(std::string_view base) {
  return !base.empty() && base != "." && base != ".." && base.find('/') == std::string_view::npos;
}

// Removes the files of the pages a claim recorded. Names only: a link is removed itself.
// A page's claim that no living worker holds (a worker killed on the page left it): removed.
void ClearPageClaim(const std::string& folder, const std::string& base) {
  const std::string path = folder + "/" + base + std::string(kPageClaimExt);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (std::optional<FolderClaim> claim = FolderClaim::Take(path)) (void)claim->Remove();
}

void ClearPage(const std::string& folder, const std::string& base) {
  for (const char* ext : {".jpgtemp", ".jpg", ".txt"}) (void)RemoveFile(folder + "/" + base + ext);
  ClearPageClaim(folder, base);
}

void ClearRecordedPages(const std::string& folder, const FolderClaim& claim) {
  for (const std::string& base : SplitTextLines(claim.Record()))
    if (IsPageBase(base)) ClearPage(folder, base);
}

// The book's claim on its page names, taken in turn with other copies of the book; empty when the
// stop request ended the wait, or the folder takes no claim (then the book goes on without one).
std::optional<FolderClaim> TakeBookClaim(Engine& engine, const std::string& folder, const std::string& name,
                                         const std::string& book) {
  const std::string path = folder + "/" + name + std::string(kBookClaimExt);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    bool takenOver = false;
    std::optional<FolderClaim> claim = FolderClaim::Take(path, &takenOver);
    if (claim && !takenOver) return claim;
    if (claim) {
      // A copy that died: its pages go, then its claim, and a claim of this book's own follows.
      ClearRecordedPages(folder, *claim);
      if (!claim->Remove()) return std::nullopt;  // it stays (not ours to remove): go on without
      continue;
    }
    // Held by a living owner when it is there as a regular file; anything else (a folder that
    // takes no files, a link planted under the name) is no reason to wait.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (engine.StopFlag) return std::nullopt;
    const auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    engine.ShowStatus(TrArgs("%1 сек. жду другую копию %2", {std::to_string(waited), book}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The pages a book has in the exchange folder under its claim. What is left of them when the
// book is done (pages not recognised within the wait, or after a stop or an error) goes then: no
// worker should recognise it for nothing, and nobody else would ever remove it.
struct BookPages {
  std::string folder;
  std::optional<FolderClaim> claim;
  std::vector<std::string> bases;

  BookPages(std::string f, std::optional<FolderClaim> c) : folder(std::move(f)), claim(std::move(c)) {}
  BookPages(const BookPages&) = delete;
  BookPages& operator=(const BookPages&) = delete;
  ~BookPages() { Clear(); }

  // Recorded before anything is made under the name: a run killed then leaves nothing unrecorded.
  void Add(const std::string& base) {
    if (claim) claim->Append(base);
    bases.push_back(base);
  }
  void Clear() {
    for (const std::string& base : bases) ClearPage(folder, base);
    bases.clear();
    claim.reset();
  }
};

}  // namespace

void OcrWorkers::ClearDeadRuns(const std::string& folder) {
  {
    const std::lock_guard lock(mutex_);
    if (!cleared_.insert(folder).second) return;
  }
  std::vector<std::string> claims, pageClaims;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string_view name(e->d_name);
      if (name.size() > kBookClaimExt.size() && name.ends_with(kBookClaimExt)) claims.emplace_back(name);
      if (name.size() > kPageClaimExt.size() && name.ends_with(kPageClaimExt))
        pageClaims.emplace_back(name.substr(0, name.size() - kPageClaimExt.size()));
    }
    closedir(dir);
  }
  for (const std::string& name : claims) {
    bool takenOver = false;
    const std::optional<FolderClaim> claim = FolderClaim::Take(folder + "/" + name, &takenOver);
    if (claim && takenOver) ClearRecordedPages(folder, *claim);
  }
  // Claims on pages that are gone (their book ended while a worker was killed on them).
  for (const std::string& base : pageClaims) {
    struct stat st {};
    if (lstat((folder + "/" + base + ".jpg").c_str(), &st) != 0) ClearPageClaim(folder, base);
  }
}

ExchangeOcr::ExchangeOcr(Engine& engine, const WorkFolder& work, bool startWorker, std::shared_ptr<OcrWorkers> workers)
    : engine_(engine),
      work_(work),
      tools_(ToolContextOf(engine)),
      startWorker_(startWorker),
      workers_(workers ? std::move(workers) : std::make_shared<OcrWorkers>()) {}

ExchangeOcr::~ExchangeOcr() = default;

void ExchangeOcr::EnsureWorker(const std::string& folder) {
  if (startWorker_) workers_->Ensure(engine_, folder);
}

// An older function under its new name: its form is kept (the size check is for new code).
// NOLINTNEXTLINE(readability-function-size)
bool ExchangeOcr::OcrTextLayer(const OcrRequest& r, const BookFormat& bookFormat) {
  if (!bookFormat.render) return false;
  const PageRender& format = *bookFormat.render;
  engine_.ShowStatus(TrArgs("Распознавание страниц: %1", {r.book}));
  const std::string folder = ExchangeFolderFor(r.exchangeFolder, engine_.programFolder());
  const auto exchange = SharedFolder::IfThere(folder);  // a folder other machines write too
  if (FileExists(r.textPath)) DeleteFileRetry(r.textPath);

  const PageRenderArgs renderArgs{r.toolFolder, r.configName, r.resolution, r.book};
  std::string hash;
  if (r.naming == 1 || r.naming == 2) {
    HashTools hashTools = HashToolsOf(engine_);
    hashTools.limitSeconds = r.limitSeconds;
    hash = r.naming == 1 ? GetTTH(tools_, work_, r.book, hashTools) : GetED2K(tools_, work_, r.book, hashTools);
  }
  EnsureWorker(folder);
  workers_->ClearDeadRuns(folder);
  const bool hashNames = r.naming == 1 || r.naming == 2;
  BookPages pages(folder, TakeBookClaim(engine_, folder, hashNames ? hash : work_.id(), r.book));

  // The pages of the range in their order (a page both ranges hold comes twice), and those to
  // recognise, the likeliest first, each once.
  std::vector<int> range;
  for (const int n : OcrPages(r.first, r.last, r.pages)) {
    if (n >= 1) range.push_back(n);
  }
  std::vector<int> order;
  for (const int n : r.order.empty() ? range : r.order) {
    if (n >= 1 && !r.layerPages.contains(n) && std::find(order.begin(), order.end(), n) == order.end())
      order.push_back(n);
  }

  // Renders page n into the exchange folder; the text file to wait for, or nothing when the page
  // could not be made (its failure is logged or noted).
  const auto handOver = [&](int n) -> std::optional<std::string> {
    engine_.NextTempNumber();
    const std::string base = hashNames ? hash + "_" + PadLeftChar(U'0', std::to_string(n), 4)
                                       : "temp" + engine_.CurrentTempNumber() + "-" + work_.id();
    const std::string image = folder + "/" + base + ".jpg";
    const std::string text = folder + "/" + base + ".txt";
    DeletePageFiles(image, text);
    pages.Add(base);

    const std::string ppm = format.ppmPath(work_, n);
    // A render that fails to write must not leave the page before it to be sent again.
    if (FileExists(ppm)) DeleteFileRetry(ppm);
    const std::vector<std::string> command = format.command(renderArgs, n, ppm);
    const std::string line = CommandLine(command);
    const std::string script = work_.file(format.scriptName);
    // What the renderer says of a damaged book ("Unexpected End Of File") names its failure.
    const std::string errors = work_.file("render-errors.txt");
    auto noteRenderer = [&] {
      const std::string message = ToolMessage(errors);
      if (message.empty() || !tools_.trouble) return;
      std::string tool = command.front().substr(command.front().rfind('/') + 1);
      tools_.trouble->noteTool(message.starts_with(tool + ":") ? message : tool + ": " + message);
    };
    std::optional<std::string> handed;
    if (!SaveTextOemRetry(line + "\n", script)) {
      engine_.Log(TrArgs("Ошибка , не могу создать %1", {script}));
    } else if (!RunAndWait(tools_, command, r.limitSeconds, line, errors)) {
      engine_.Log(TrArgs("Ошибка , не могу создать %1", {format.renderPerPage ? ppm : std::string("temp.ppm")}));
    } else if (engine_.StopFlag) {
      // A stop cut the render short (RunAndWait killed it): what it wrote is no page.
      DeleteFileRetry(ppm);
    } else if (FileExists(ppm) && ConvertPpmToJpg(engine_, ppm, image)) {
      if (format.renderPerPage) DeleteFileRetry(ppm);
      handed = text;
    } else {
      noteRenderer();
    }
    engine_.ShowStatus(TrArgs("Расп. стр. %1 %2", {std::to_string(n), r.book}));
    return handed;
  };

  // The book's text from the pages taken so far, in the range's order.
  std::map<int, std::string> taken;
  const auto collect = [&] {
    std::string text;
    for (const int n : range) {
      const auto own = r.layerPages.find(n);
      const auto read = taken.find(n);
      if (read != taken.end()) {
        text += read->second;
      } else if (own != r.layerPages.end()) {
        for (const std::string& l : SplitTextLines(own->second)) text += l + "\r\n";
        text += "\r\n";
      }
    }
    return text;
  };

  // A few pages at a time, in the chosen order; each text taken as it comes, so that a page that
  // takes long holds no other. After a stop nothing more is handed over or waited for, but a
  // text that is there already is still taken.
  struct InFlight {
    int n;
    std::string textPath;
    std::chrono::steady_clock::time_point since;
  };
  std::vector<InFlight> flight;
  std::size_t next = 0;
  bool sure = false;
  // A page handed over comes back into the text or fails the book: a text put together without
  // one of its pages would look complete (and be kept) while it is not.
  std::optional<int> lostPage;
  const std::size_t atOnce = static_cast<std::size_t>(std::max(r.pagesAtOnce, 1));
  for (;;) {
    while (!sure && !lostPage && !engine_.StopFlag && flight.size() < atOnce && next < order.size()) {
      WaitWhilePaused(engine_);
      if (engine_.StopFlag) break;
      const int n = order[next++];
      if (std::optional<std::string> text = handOver(n)) flight.push_back({n, *text, std::chrono::steady_clock::now()});
    }
    if (flight.empty()) break;
    EnsureWorker(folder);  // a worker of another run may have ended meanwhile
    bool came = false;
    for (auto page = flight.begin(); page != flight.end();) {
      if (!FileExists(page->textPath)) {
        ++page;
        continue;
      }
      const std::optional<std::string> text =
          LoadTextRetry(page->textPath, {.noLinks = true, .maxBytes = kMaxPageTextBytes});
      if (text) {  // a text that is not a regular file, or larger than a page, gives nothing
        std::string lines;
        for (const std::string& l : SplitTextLines(*text)) lines += l + "\r\n";
        lines += "\r\n";
        taken[page->n] = std::move(lines);
      }
      DeleteFileRetry(page->textPath);
      page = flight.erase(page);
      came = true;
    }
    if (came) {
      if (!sure && r.enough && !engine_.StopFlag && r.enough(collect())) sure = true;
      if (sure || lostPage) break;
      continue;
    }
    if (engine_.StopFlag || lostPage) break;
    const auto now = std::chrono::steady_clock::now();
    for (const InFlight& page : flight) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - page.since).count();
      if (waited >= std::int64_t{r.ocrWaitSeconds} * 1000) {
        lostPage = page.n;
        engine_.Log(TrArgs("Ошибка, нет текста распознанной стр.%1 через %2 с: %3",
                           {std::to_string(page.n), std::to_string(r.ocrWaitSeconds), r.book}));
        break;
      }
    }
    if (lostPage) break;
    const InFlight& oldest = flight.front();
    engine_.ShowStatus(
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - oldest.since).count()) + " " +
        TrArgs("сек. жду стр.%1 в %2", {std::to_string(oldest.n), r.book}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string collected = collect();

  pages.Clear();
  // A hash satellite that could not be saved (the retries logged it) is made again next time.
  if (!hash.empty()) (void)SaveTextRetry(hash, r.book + std::string(r.naming == 1 ? kTthExt : kEd2kExt));
  bool result = false;
  if (lostPage) {
    tools_.fail(TrArgs("стр. %1 не распознана за %2 с", {std::to_string(*lostPage), std::to_string(r.ocrWaitSeconds)}));
  } else if (!TrimControl(collected).empty()) {
    result = SaveTextRetry(collected, r.textPath);
  }
  engine_.hooks().showStatus("");
  return result;
}

}  // namespace ambrel
