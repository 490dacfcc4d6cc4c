#include "lookup/download.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "shell/engine.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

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

bool CurlReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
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
  CURL* easy = CurlReady() ? curl_easy_init() : nullptr;
  CURLM* multi = easy ? curl_multi_init() : nullptr;
  if (!multi) {
    if (easy) curl_easy_cleanup(easy);
    engine.ShowStatus("Internet Open  Error! Нет доступа к сети!");
    if (failureOut) *failureOut = "Internet Open  Error! Нет доступа к сети!";
    return 0;
  }
  // A new file of its own, never an existing one or a link planted under a guessed name.
  std::string temp;
  std::FILE* file = nullptr;
  int openError = 0;
  try {
    const NewTempFile made = CreateTempFile(path + ".part-" + std::to_string(getpid()) + "-");
    temp = made.path;
    file = fdopen(made.fd, "wb");
    if (!file) {
      openError = errno;
      close(made.fd);
      unlink(temp.c_str());
    }
  } catch (const FileError& e) {
    openError = e.code();
  }
  if (!file) {
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    throw FileError("Не удалось записать файл " + path + " (" + FileErrorText(openError) + ")", openError);
  }
  Transfer t{engine, url, path, file};
  char error[CURL_ERROR_SIZE] = {};
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  const std::string userAgent(agent);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, DownloadStallSeconds());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, DownloadPageSeconds());
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_multi_add_handle(multi, easy);

  auto showProgress = [&] {
    engine.hooks().showStatus("Download " + std::to_string(t.total) + " byte, file from " + url + "  to " + path);
  };
  // The transfer runs in slices of at most 100 ms, with the window served between them.
  bool stopped = false;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) break;
    if (engine.StopFlag) {
      stopped = true;
      break;
    }
    if (std::exchange(t.grew, false)) showProgress();
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    engine.hooks().processEvents();
  }
  if (t.grew) showProgress();
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (!stopped) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (reply) {
    reply->status = status;
    curl_header* header = nullptr;
    if ((status == 429 || status == 503) &&
        curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header) {
      const std::string value = header->value;
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (end != value.c_str() && *end == '\0' && seconds >= 0) {
        reply->retryAfterSeconds = seconds;
      } else if (const time_t when = curl_getdate(value.c_str(), nullptr); when > 0) {
        reply->retryAfterSeconds = std::max<long>(0, static_cast<long>(when - std::time(nullptr)));
      }
    }
  }
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  const bool closed = std::fclose(file) == 0;

  std::string failure;
  if (stopped) {
    failure = "Download stopped: " + url;
  } else if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    failure = "Internet Open URL Error! Страница больше " + std::to_string(kMaxPageBytes >> 20) + " МБ: " + url;
  } else if (t.writeFailed || !closed) {
    unlink(temp.c_str());
    throw FileError("Не удалось записать файл " + path);
  } else if (result != CURLE_OK) {
    failure = "Internet Open URL Error! Не правльный URL! " + url + " (" + (error[0] ? error : curl_easy_strerror(result)) + ")";
  } else if (status >= 400) {
    failure = "Internet Open URL Error! Не правльный URL! " + url + " (HTTP " + std::to_string(status) + ")";
  }
  if (!failure.empty() || t.total == 0) {
    unlink(temp.c_str());
    if (!failure.empty()) engine.ShowStatus(failure);
    if (failureOut && !stopped) *failureOut = failure;
    return 0;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    throw FileError("Не удалось записать файл " + path + " (" + FileErrorText(err) + ")", err);
  }
  return t.total;
}

}  // namespace ambrel
