#pragma once
// A private folder for the working files of one run (tool scripts, the tools' temporary output),
// so that two runs sharing a program folder (two command lines, the window and a command line)
// never read or overwrite each other's files. It lives under "work/" of the program folder and
// is removed with its content when the run ends. A run that was killed leaves its folder
// behind; the next run that makes a folder removes every folder whose owner is gone.
//
// Ownership is a lock held on "lock" inside the folder for the folder's life (flock, which the
// kernel releases when the owner dies, also over NFS). Making and sweeping folders happen under
// a lock on "work/.lock", so a sweep never sees a folder whose owner has not locked it yet.

#include <string>
#include <string_view>

namespace ambrel {

class WorkFolder {
 public:
  // Makes a fresh folder under programFolder + "work/". Throws FileError when it cannot.
  explicit WorkFolder(const std::string& programFolder);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // The folder, with a trailing "/".
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + std::string(name); }
  // A name no other live run has (the folder's own name), for files that must be unique outside
  // the folder too.
  const std::string& id() const { return id_; }

 private:
  std::string path_, id_;
  int lockFd_ = -1;
};

}  // namespace ambrel
