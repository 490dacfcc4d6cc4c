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

// A page handed over: its number and the text file to wait for.
struct HandedPage {
  int n;
  std::string textPath;
};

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
void ClearPage(const std::string& folder, const std::string& base) {
  for (const char* ext : {".jpgtemp", ".jpg", ".txt"}) (void)RemoveFile(folder + "/" + base + ext);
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
  std::vector<std::string> claims;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string_view name(e->d_name);
      if (name.size() > kBookClaimExt.size() && name.ends_with(kBookClaimExt)) claims.emplace_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : claims) {
    bool takenOver = false;
    const std::optional<FolderClaim> claim = FolderClaim::Take(folder + "/" + name, &takenOver);
    if (claim && takenOver) ClearRecordedPages(folder, *claim);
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

void ExchangeOcr::WaitForFile(const std::string& path, const std::string& status, int seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (FileExists(path)) return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed >= std::int64_t{seconds} * 1000) return;
    if (engine_.StopFlag) return;
    engine_.ShowStatus(std::to_string(elapsed / 1000) + " " + status);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool ExchangeOcr::CuneiFormTextLayer(const OcrRequest& r, const BookFormat& bookFormat) {
  if (!bookFormat.render) return false;
  const PageRender& format = *bookFormat.render;
  engine_.ShowStatus(std::string(format.routine));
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

  // Every chosen page is handed over first.
  std::vector<HandedPage> handed;
  for (const int n : OcrPages(r.first, r.last, r.pages)) {
    WaitWhilePaused(engine_);
    if (engine_.StopFlag) break;
    engine_.NextTempNumber();
    const std::string base = hashNames ? hash + "_" + PadLeftChar(U'0', std::to_string(n), 4)
                                       : "temp" + engine_.CurrentTempNumber() + "-" + work_.id();
    const std::string image = folder + "/" + base + ".jpg";
    const std::string text = folder + "/" + base + ".txt";
    // A page chosen twice (both ranges meet) has one hash name: sent once, its text taken twice.
    if (hashNames && std::any_of(handed.begin(), handed.end(), [&](const HandedPage& p) { return p.n == n; })) {
      handed.push_back({n, text});
      engine_.ShowStatus(TrArgs("Расп. стр. %1 %2", {std::to_string(n), r.book}));
      continue;
    }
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
    if (!SaveTextOemRetry(line + "\n", script)) {
      engine_.Log(TrArgs("Ошибка , не могу создать %1", {script}));
    } else if (!RunAndWait(tools_, command, r.limitSeconds, line, errors)) {
      engine_.Log(TrArgs("Ошибка , не могу создать %1", {format.renderPerPage ? ppm : std::string("temp.ppm")}));
    } else if (engine_.StopFlag) {
      // A stop cut the render short (RunAndWait killed it): what it wrote is no page.
      DeleteFileRetry(ppm);
    } else if (FileExists(ppm) && ConvertPpmToJpg(engine_, ppm, image)) {
      if (format.renderPerPage) DeleteFileRetry(ppm);
      handed.push_back({n, text});
    } else {
      noteRenderer();
    }
    engine_.ShowStatus(TrArgs("Расп. стр. %1 %2", {std::to_string(n), r.book}));
  }

  // Then their texts, in page order. After a stop nothing more is waited for, but a text that
  // is there already is still taken.
  std::string collected;
  std::map<int, std::string> taken;  // the texts of hash-named pages, for a page chosen twice
  // A page handed over comes back into the text or fails the book: a text put together without
  // one of its pages would look complete (and be kept) while it is not.
  std::optional<int> lostPage;
  for (const HandedPage& page : handed) {
    if (const auto again = taken.find(page.n); again != taken.end()) {
      collected += again->second;
      continue;
    }
    EnsureWorker(folder);  // a worker of another run may have ended meanwhile
    WaitForFile(page.textPath, TrArgs("сек. жду стр.%1 в %2", {std::to_string(page.n), r.book}), r.ocrWaitSeconds);
    if (!FileExists(page.textPath)) {
      if (!engine_.StopFlag && !lostPage) {
        lostPage = page.n;
        engine_.Log(TrArgs("Ошибка, нет текста распознанной стр.%1 через %2 с: %3",
                           {std::to_string(page.n), std::to_string(r.ocrWaitSeconds), r.book}));
      }
      continue;
    }
    const std::optional<std::string> text =
        LoadTextRetry(page.textPath, {.noLinks = true, .maxBytes = kMaxPageTextBytes});
    if (text) {  // a text that is not a regular file, or larger than a page, gives nothing
      std::string lines;
      for (const std::string& l : SplitTextLines(*text)) lines += l + "\r\n";
      lines += "\r\n";
      collected += lines;
      if (hashNames) taken[page.n] = std::move(lines);
    }
    DeleteFileRetry(page.textPath);
  }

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
