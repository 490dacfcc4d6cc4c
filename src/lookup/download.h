#pragma once
// Pages of the online catalogues, fetched with libcurl: agent "Rss Download", always from the
// server (no cache), the proxy of the environment (http_proxy, https_proxy, no_proxy), at most
// kMaxRedirects redirects followed, TLS certificates verified. A server that does not answer
// within kConnectSeconds, or sends nothing for kStallSeconds, ends the download; a page larger
// than kMaxPageBytes is refused, so a hostile server cannot fill the disk. The window is served
// every 100 ms, and a stop request ends the download.

#include <cstdint>
#include <string>

namespace ambrel {

class Engine;

inline constexpr long kMaxRedirects = 5;
inline constexpr long kConnectSeconds = 10;
inline constexpr long kStallSeconds = 20;
inline constexpr std::uint64_t kMaxPageBytes = 8u << 20;

// Fetches the URL into `path`, whole: written under a temporary name and renamed when complete.
// The number of bytes written; 0 when nothing was fetched (the status line says why, and the
// file is left as it was).
std::uint64_t DownloadUrl(Engine& engine, const std::string& url, const std::string& path);

}  // namespace ambrel
