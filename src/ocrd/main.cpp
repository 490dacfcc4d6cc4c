// ambrel-ocrd [--lang LANGS] [--jobs N] [--block] [--once] FOLDER: the OCR worker of the exchange
// folder.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "ocrd/ocr_worker.h"
#include "shell/cpu_count.h"
#include "shell/shared_folder.h"

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStop(int) { g_stop = true; }

constexpr char kUsage[] =
    "usage: ambrel-ocrd [--lang LANGS] [--jobs N] [--block] [--once] FOLDER\n"
    "  recognises every page image FOLDER/<name>.jpg that has no FOLDER/<name>.txt yet and writes\n"
    "  the text there (Windows-1251); several workers may serve one folder\n"
    "  --lang LANGS  tesseract languages (default rus+eng)\n"
    "  --jobs N      pages recognised at a time (default: one per CPU it may use)\n"
    "  --block       read each page as one block of text instead of finding its layout\n"
    "  --once        recognise what is there, then end\n";

}  // namespace

int main(int argc, char** argv) {
  ambrel::ocrd::WorkerOptions options;
  options.jobs = ambrel::UsableCpuCount();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--lang" || a == "--jobs") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--lang") {
        options.languages = v;
      } else {
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (*end != '\0' || n < 1 || n > 256) {
          std::cerr << "ambrel-ocrd: --jobs takes a number from 1 to 256, not \"" << v << "\"\n" << kUsage;
          return 2;
        }
        options.jobs = static_cast<unsigned>(n);
      }
    } else if (a == "--once") {
      options.once = true;
    } else if (a == "--block") {
      options.singleBlock = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!a.starts_with("--") && options.folder.empty()) {
      options.folder = a;
    } else {
      std::cerr << "ambrel-ocrd: unexpected argument " << a << '\n' << kUsage;
      return 2;
    }
  }
  if (options.folder.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  while (options.folder.size() > 1 && options.folder.back() == '/') options.folder.pop_back();
  // One thread a page: the recogniser's own parallelism would only fight the jobs for the cores
  // (its threads spin while they wait). The OpenMP runtime reads its settings when it is loaded,
  // before main, so the program starts itself once more with the setting in place.
  if (const char* limit = getenv("OMP_THREAD_LIMIT"); !limit || std::string(limit) != "1") {
    setenv("OMP_THREAD_LIMIT", "1", 1);  // NOLINT(concurrency-mt-unsafe): no thread runs yet
    execv("/proc/self/exe", argv);
    // Could not start again: recognition still works, only slower.
  }
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  try {
    // Every page and text of the folder is reached beneath it, never through a link on the way.
    const ambrel::SharedFolder folder(options.folder);
    return ambrel::ocrd::RunWorker(options, g_stop, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "ambrel-ocrd: " << e.what() << std::endl;
    return 1;
  }
}
