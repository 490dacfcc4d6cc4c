#pragma once
// A claim on a name in a folder that several processes and machines share (the exchange
// folder): the file "<name>", made whole and locked under a name of its own before it takes its
// name (a hard link), and locked for as long as its owner lives. A claim whose lock can be taken
// has lost its owner (the lock goes with the process; over NFS when the server gives the dead
// client's locks up) and may be taken over. The claim never follows a link and is removed only
// while it is still the file its owner made.
//
// flock() locks belong to an open file description, so two threads of one process that each
// open the claim exclude each other as two processes do.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ambrel {

class FolderClaim {
 public:
  // The claim `path`, or nothing when a living owner holds it (or it cannot be made).
  // `takenOver` says whether it was a dead owner's; such a claim is open for reading only (its
  // record), and Append fails on it.
  static std::optional<FolderClaim> Take(const std::string& path, bool* takenOver = nullptr);

  FolderClaim(FolderClaim&& other) noexcept;
  FolderClaim& operator=(FolderClaim&&) = delete;
  FolderClaim(const FolderClaim&) = delete;
  ~FolderClaim();

  // Adds a line to the claim's record (what its owner makes under it, so that whoever takes a
  // dead owner's claim over can clear it away); false when it could not be written.
  bool Append(std::string_view line);
  // The record's lines after the owner line, at most `maxBytes` of it.
  std::string Record(std::size_t maxBytes = 1 << 16) const;
  const std::string& path() const { return path_; }
  // Gives the claim up and removes its file (when it is still the one made); false when the file
  // is there and could not be removed (another user's, in a folder that keeps owners' files).
  bool Remove();

 private:
  FolderClaim(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

}  // namespace ambrel
