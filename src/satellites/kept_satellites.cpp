#include "satellites/kept_satellites.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/file_retry.h"
#include "shell/shared_folder.h"

namespace ambrel {

KeptSatellites::KeptSatellites(std::string book) : book_(std::move(book)) {
  std::size_t i = 0;
  for (const std::string_view ext : kAllSatellites) {
    if (ext == kErrorExt) continue;
    Kept& k = kept_[i++];
    k.path = book_ + std::string(ext);
    struct stat st {};
    k.there = StatName(k.path, st) == 0;
    int err = 0;
    if (k.there && S_ISREG(st.st_mode)) k.fd = OpenForReading(k.path, err);
  }
}

KeptSatellites::~KeptSatellites() {
  for (const Kept& k : kept_) {
    if (k.fd >= 0) close(k.fd);
  }
}

bool KeptSatellites::hadAny() const {
  for (const Kept& k : kept_) {
    if (k.fd >= 0) return true;
  }
  return false;
}

KeptSatellites::PutBack KeptSatellites::putBack() {
  PutBack done;
  const auto fail = [&](const Kept& k, int err) { done.failed.push_back(k.path + " (" + FileErrorText(err) + ")"); };
  for (const Kept& k : kept_) {
    struct stat now {};
    const bool thereNow = StatName(k.path, now) == 0;
    if (k.fd < 0) {
      // Nothing of the book's was there (or only what is never a satellite: a link, a FIFO): what
      // stands there now is this turn's.
      if (!thereNow || (k.there && !S_ISREG(now.st_mode))) continue;
      if (const int err = RemoveFile(k.path); err != 0 && err != ENOENT) {
        fail(k, err);
      } else {
        ++done.removed;
      }
      continue;
    }
    struct stat was {};
    if (fstat(k.fd, &was) == 0 && thereNow && now.st_ino == was.st_ino && now.st_dev == was.st_dev) continue;
    // Copied back a block at a time: a satellite planted of gigabytes costs no memory.
    if (const int err = WriteWholeFrom(k.path, k.fd)) {
      fail(k, err);
    } else {
      ++done.restored;
    }
  }
  return done;
}

}  // namespace ambrel
