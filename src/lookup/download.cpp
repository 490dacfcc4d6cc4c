#include "lookup/download.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

// Lives on DownloadUrl's stack, so it must outlast every call of OnData. The flags exist because
// libcurl reports any refused block as the same write error.
struct Transfer {
  Engine& engine;
  const std::string& url;
  const std::string& path;
  std::FILE* file;
  std::uint64_t total = 0;
  bool tooLarge = false, writeFailed = false, grew = false;
};

extern "C" std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Tested before writing, so exactly 8388608 bytes still pass and one more ends it. The size
  // option set on the handle can't replace this for a server that announces no length.
  if (t->total + n > kMaxPageBytes) {
    t->tooLarge = true;
    return 0;  // ends the transfer
  }
  if (std::fwrite(data, 1, n, t->file) != n) {
    t->writeFailed = true;
    return 0;
  }
  t->total += n;
  t->grew = true;  // shown by the loop: nothing here may serve the window
  return n;
}

// The outcome of the first call is kept, so a failed initialisation is not tried again in this
// process.
bool CurlReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// Owners of libcurl's handles and of the download's file: whatever way DownloadUrl leaves (a
// throw included), each is freed once, in the order libcurl wants (the easy handle out of the
// multi handle first), and the ".part" file is removed unless it was renamed into place.
struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyFree>;
using MultiHandle = std::unique_ptr<CURLM, MultiFree>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// The easy handle added to the multi handle for as long as this lives.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) { curl_multi_add_handle(multi_, easy_); }
  ~Attached() { curl_multi_remove_handle(multi_, easy_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

// The temporary file the page is written to: made exclusively beside its final name, closed and
// removed when this goes unless keep() took it into place.
class PartFile {
 public:
  explicit PartFile(const std::string& path) {
    const NewTempFile made = CreateTempFile(path + ".part-");
    path_ = made.path;
    file_ = fdopen(made.fd, "wb");
    if (!file_) {
      const int err = errno;
      ::close(made.fd);
      (void)RemoveFile(path_);
      throw FileError("fdopen", err);
    }
  }
  ~PartFile() {
    if (file_) std::fclose(file_);
    if (!kept_) (void)RemoveFile(path_);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  std::FILE* file() const { return file_; }
  // Closes the file; false when its last bytes could not be written.
  bool close() { return std::fclose(std::exchange(file_, nullptr)) == 0; }
  // Renames the closed file to `path`; the errno of a failed rename, else 0.
  int keep(const std::string& path) {
    if (const int err = PutInPlace(path_, path)) return err;
    kept_ = true;
    return 0;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool kept_ = false;
};

// The seconds a 429 or 503 answer's Retry-After asks to wait, -1 when it names none.
long RetryAfterSeconds(CURL* easy) {
  curl_header* header = nullptr;
  if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header) return -1;
  const std::string value = header->value;
  char* end = nullptr;
  const long seconds = std::strtol(value.c_str(), &end, 10);
  if (end != value.c_str() && *end == '\0' && seconds >= 0) return seconds;
  if (const time_t when = curl_getdate(value.c_str(), nullptr); when > 0)
    return std::max<long>(0, static_cast<long>(when - std::time(nullptr)));
  return -1;
}

}  // namespace

long& DownloadPageSeconds() {
  static long seconds = kPageSeconds;
  return seconds;
}

long& DownloadStallSeconds() {
  static long seconds = kStallSeconds;
  return seconds;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that the shift below gives an index of 0 to 15 for bytes from 0x80 up: 0xD1
    // becomes "%D1".
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::uint64_t DownloadUrl(Engine& engine, const std::string& url, const std::string& path, std::string* failureOut,
                          std::string_view agent, DownloadReply* reply) {
  if (failureOut) failureOut->clear();
  if (reply) *reply = {};
  engine.ShowStatus("Start Download ");
  EasyHandle easy(CurlReady() ? curl_easy_init() : nullptr);
  MultiHandle multi(easy ? curl_multi_init() : nullptr);
  if (!multi) {
    const std::string_view noNetwork = Tr("Internet Open  Error! Нет доступа к сети!");
    engine.ShowStatus(noNetwork);
    if (failureOut) *failureOut = noNetwork;
    return 0;
  }
  // A new file of its own, never an existing one or a link planted under a guessed name.
  std::optional<PartFile> part;
  try {
    part.emplace(path);
  } catch (const FileError& e) {
    throw FileError(TrArgs("Не удалось записать файл %1 (%2)", {path, FileErrorText(e.code())}), e.code());
  }
  Transfer t{engine, url, path, part->file()};
  char error[CURL_ERROR_SIZE] = {};
  HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
  if (headers) curl_slist_append(headers.get(), "Pragma: no-cache");
  CURL* const e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  const std::string userAgent(agent);
  curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, DownloadStallSeconds());
  curl_easy_setopt(e, CURLOPT_TIMEOUT, DownloadPageSeconds());
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);

  auto showProgress = [&] {
    engine.hooks().showStatus("Download " + std::to_string(t.total) + " byte, file from " + url + "  to " + path);
  };
  bool stopped = false;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  long status = 0;
  {
    const Attached attached(multi.get(), e);
    // The transfer runs in slices of at most 100 ms, with the window served between them.
    int running = 1;
    while (running > 0) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
      if (running == 0) break;
      if (engine.StopFlag) {
        stopped = true;
        break;
      }
      if (std::exchange(t.grew, false)) showProgress();
      curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
    if (t.grew) showProgress();
    if (!stopped) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (reply) {
      reply->status = status;
      if (status == 429 || status == 503) reply->retryAfterSeconds = RetryAfterSeconds(e);
    }
  }
  const bool closed = part->close();

  std::string failure;
  if (stopped) {
    failure = "Download stopped: " + url;
  } else if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    failure = TrArgs("Internet Open URL Error! Страница больше %1 МБ: %2", {std::to_string(kMaxPageBytes >> 20), url});
  } else if (t.writeFailed || !closed) {
    throw FileError(TrArgs("Не удалось записать файл %1", {path}));
  } else if (result != CURLE_OK) {
    failure = TrArgs("Internet Open URL Error! Не правльный URL! %1 (%2)",
                     {url, error[0] ? error : curl_easy_strerror(result)});
  } else if (status >= 400) {
    failure = TrArgs("Internet Open URL Error! Не правльный URL! %1 (%2)", {url, "HTTP " + std::to_string(status)});
  }
  if (!failure.empty() || t.total == 0) {
    if (!failure.empty()) engine.ShowStatus(failure);
    if (failureOut && !stopped) *failureOut = failure;
    return 0;
  }
  if (const int err = part->keep(path); err != 0)
    throw FileError(TrArgs("Не удалось записать файл %1 (%2)", {path, FileErrorText(err)}), err);
  return t.total;
}

}  // namespace ambrel
