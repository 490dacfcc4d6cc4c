#pragma once
// Pages of the online catalogues, fetched with libcurl: agent "Rss Download" (or the caller's), always from the
// server (no cache), the proxy of the environment (http_proxy, https_proxy, no_proxy), at most
// kMaxRedirects redirects followed, TLS certificates verified. A server that does not answer
// within kConnectSeconds, or sends nothing for kStallSeconds, ends the download; a page larger
// than kMaxPageBytes is refused, so a hostile server cannot fill the disk, and a page that takes
// longer than kPageSeconds in all (a server that drips a few bytes now and then) is given up.
// The stop flag is looked at every 100 ms between libcurl's calls, never from inside its
// callbacks, and a stop request ends the download.

#include <cstdint>
#include <string>
#include <string_view>

namespace ambrel {

class Engine;

inline constexpr long kMaxRedirects = 5;
inline constexpr long kConnectSeconds = 10;
inline constexpr long kStallSeconds = 20;
inline constexpr long kPageSeconds = 120;
// The total time limit of a page in force: kPageSeconds unless a test sets it shorter.
long& DownloadPageSeconds();
// The stall limit in force: kStallSeconds unless a test sets it shorter.
long& DownloadStallSeconds();
inline constexpr std::uint64_t kMaxPageBytes = 8u << 20;

// Fetches the URL into `path`, whole: written under a temporary name and renamed when complete.
// The number of bytes written; 0 when nothing was fetched (the status line says why, and the
// file is left as it was). `failure`, when given, gets the reason of a download that failed
// (empty for one that succeeded, came back empty, or was stopped).
// `agent` is the User-Agent sent ("Rss Download" for the catalogues of old).
inline constexpr std::string_view kDownloadAgent = "Rss Download";
// What the server answered besides the page: the HTTP status (0 when none came) and, with a 429 or
// 503, the seconds its Retry-After asks to wait (-1 when it names none).
struct DownloadReply {
  long status = 0;
  long retryAfterSeconds = -1;
};
[[nodiscard]] std::uint64_t DownloadUrl(Engine& engine, const std::string& url, const std::string& path,
                                        std::string* failure = nullptr, std::string_view agent = kDownloadAgent,
                                        DownloadReply* reply = nullptr);

// The text with every byte but the unreserved ones (letters, digits, "-._~") percent-encoded,
// for a value put into a URL.
std::string PercentEncode(std::string_view text);

}  // namespace ambrel
