#pragma once
// Which file a document kept open was read from, so that the requests of one book reuse it and a
// book replaced under the same name is opened again.

#include <sys/stat.h>

#include <string>

namespace ambrel {

struct OpenedFile {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool known = false;

  // The file at `book` now; not known when it cannot be stat'ed (such a file is opened again).
  static OpenedFile Of(const std::string& book) {
    OpenedFile f;
    f.path = book;
    struct stat st {};
    if (stat(book.c_str(), &st) != 0) return f;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime = st.st_mtim;
    f.known = true;
    return f;
  }
  bool operator==(const OpenedFile& o) const {
    return known && o.known && path == o.path && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

}  // namespace ambrel
