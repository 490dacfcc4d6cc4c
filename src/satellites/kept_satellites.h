#pragma once
// A book's satellites as they were when the batch's turn at the book began, so that a turn that
// ends by Stop (or because another book's failure ended the run) leaves the book as it was: what
// the turn replaced or removed comes back, what it made goes. Nothing is copied while the turn
// runs: every satellite is written whole under a new name and renamed over the old one, so the
// old file lives on in the descriptor kept here until the turn ends.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "shell/satellites.h"

namespace ambrel {

class KeptSatellites {
 public:
  // Opens every satellite of the book that is a regular file (".Error" aside: the turn's own
  // marker, which the batch removes itself).
  explicit KeptSatellites(std::string book);
  ~KeptSatellites();
  KeptSatellites(const KeptSatellites&) = delete;
  KeptSatellites& operator=(const KeptSatellites&) = delete;

  // Whether the book had any satellite (a regular file) when the turn began.
  bool hadAny() const;

  struct PutBack {
    std::size_t restored = 0, removed = 0;
    std::vector<std::string> failed;  // "path (why)" of each that could not be put back
  };
  // Puts the satellites back as they were: one the turn replaced or removed is written back whole
  // with the bytes it had, one the turn made is removed, one it left alone stays.
  PutBack putBack();

 private:
  // The satellites but ".Error", in the order of kAllSatellites.
  static constexpr std::size_t kKept = kAllSatellites.size() - 1;
  struct Kept {
    std::string path;
    int fd = -1;          // the file as it was; -1 when there was none (or no regular file)
    bool there = false;   // anything under the name (a regular file, or a link, a FIFO, ...)
  };
  std::string book_;
  std::array<Kept, kKept> kept_;
};

}  // namespace ambrel
