#pragma once
// Claims on pages of the exchange folder, so that several workers (threads, processes, machines
// sharing the folder) never recognise one page twice. A claim is the file "<base>.claim", made
// whole and locked before it takes its name (a hard link), and locked for as long as its owner
// works on the page. A claim whose lock can be taken has lost its owner (the lock goes with the
// process; over NFS when the server gives the dead client's locks up), and is taken over.

#include <optional>
#include <string>

namespace ambrel::ocrd {

class PageClaim {
 public:
  // The claim on `base` in `folder`, or nothing when another worker holds it or its text is
  // there already. `takenOver` says whether it was a dead worker's.
  static std::optional<PageClaim> Take(const std::string& folder, const std::string& base, bool* takenOver = nullptr);

  PageClaim(PageClaim&& other) noexcept;
  PageClaim& operator=(PageClaim&&) = delete;
  PageClaim(const PageClaim&) = delete;
  ~PageClaim();

 private:
  PageClaim(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

}  // namespace ambrel::ocrd
