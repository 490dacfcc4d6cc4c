#pragma once
// The one door to folders others can write: book folders on a NAS, the exchange folder, the
// targets of moves, bases and their indexes, journals. Every file operation of the program in
// such a folder goes through here (a test holds that nothing else in src/ opens, writes, renames,
// removes or makes a folder there):
//  - An operation declares the folders it works in (SharedFolder) for its time: each is opened
//    once as a handle, and every name beneath it is reached through that handle, never through a
//    link and never out of it by ".." (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where
//    the kernel has it, else O_NOFOLLOW step by step). A path beneath no declared folder is
//    reached through its own folder as it is named.
//  - The last name of a path is never followed when it is a link, unless the file is one the user
//    named himself (a listed book, a list file: Follow::UserNamed).
//  - Files are opened O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC and checked to be regular files; reads
//    are capped.
//  - Files are written whole: under an exclusive random name beside their place, synced, renamed
//    in. A name planted ahead (a link, a FIFO, another file) is never opened: another is taken.
//  - Folders are made step by step, never through a link.
//  - A move never replaces a file. Across file systems the source (a regular file, never a link
//    or a FIFO) is copied to an exclusive temporary name beside the target, synced, renamed into
//    place, and removed only then; a copy a kill cut short is a temporary name, never a file under
//    the target's name, and the next sweep of that folder removes it (SweepLeftovers).
//
// The functions give 0 or the errno value of the failure (kNotRegularFile for a link or anything
// but a regular file where a file was to be read, kNotBeneath for a link on the way or a ".." step).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/file_retry.h"  // kNotRegularFile, kNotBeneath

namespace ambrel {

// A folder others may write, declared for the life of this object: paths beneath it are reached
// through a handle opened here once. Declarations nest and may repeat; the longest declared
// folder a path lies in is the one it is reached through. Lanes of a run on other threads use
// the declarations of the thread that made them.
class SharedFolder {
 public:
  // The path itself may pass through links (the user named it). Throws FileError when it is no
  // folder that can be opened.
  explicit SharedFolder(const std::string& path);
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  // The folder as declared, without a trailing "/".
  const std::string& path() const;

  // The folder declared when it can be opened, else nothing (what the caller does there then fails
  // name by name, with the reason of each).
  static std::unique_ptr<SharedFolder> IfThere(const std::string& path);

  struct Handle;

 private:
  std::shared_ptr<Handle> handle_;
};

// Whether the last name of a path may be a link that is followed.
enum class Follow {
  Never,      // satellites, temporary files, everything the program writes or reads for itself
  UserNamed,  // a file the user named: a listed book, a list file, a base
};

// A regular file opened for reading (O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
// the non-blocking flag cleared once it is known to be a regular file): the descriptor, or -1 with
// `err` set.
int OpenForReading(const std::string& path, int& err, Follow follow = Follow::Never);

// The whole file, at most `maxBytes` (EFBIG beyond); 0 or the errno value.
int ReadWhole(const std::string& path, std::string& out, std::uint64_t maxBytes = UINT64_MAX,
              Follow follow = Follow::Never);

// Writes the bytes whole in place of the file: a new file under an exclusive random name beside
// it, synced (unless `sync` is false: a run's own scratch files), renamed over it. An existing
// regular file keeps its permission bits and DOS attributes; a link or anything else under the
// name is replaced, never written through.
int WriteWhole(const std::string& path, std::string_view bytes, bool sync = true);
// The same with the bytes of an open file (from its start, a block at a time).
int WriteWholeFrom(const std::string& path, int from);

// Makes a new file under exactly this name (O_CREAT | O_EXCL | O_NOFOLLOW): EEXIST when anything
// has the name. The descriptor, opened with `flags` (O_WRONLY, or O_RDWR, with O_APPEND), or -1
// with `err` set.
int CreateNew(const std::string& path, mode_t mode, int& err, int flags = O_WRONLY);

// Opens a regular file for writing at its end (`flags` O_WRONLY or O_RDWR, with O_APPEND or
// O_TRUNC), made when it is missing; never through a link, never a FIFO or a device. The
// descriptor, or -1 with `err` set.
int OpenOrCreate(const std::string& path, int flags, int& err, mode_t mode = 0644);

// Renames a file this run made (a temporary name of its own beside the target) over the target,
// which it replaces, whatever is there but a folder.
int PutInPlace(const std::string& made, const std::string& target);

// Removes a file (a link itself, never what it points to); never a folder.
int RemoveFile(const std::string& path);

// The status of the name (lstat), or of what it names when `follow` is UserNamed (stat).
int StatName(const std::string& path, struct stat& st, Follow follow = Follow::Never);

// Makes every folder of the path that is missing; 0 when the folder is there. Beneath a declared
// folder step by step, never through a link; a path beneath none (the program's own folders) as
// named, as mkdir -p does.
int MakeFolders(const std::string& path);

// Moves a file to a name that must be free (see the rules above); `from` itself is never
// followed. 0, or the errno value (EEXIST when the target name is taken).
int MoveFile(const std::string& from, const std::string& to);

// Gives a file a second name in its file system that must be free, atomically: renameat2 without
// replacing, else a hard link and the old name removed. ENOTSUP where the file system has neither
// (the caller then makes the name itself), EXDEV across file systems.
int RenameNew(const std::string& from, const std::string& to);

// A new file opened for writing (O_WRONLY) under `prefix` + 16 random hexadecimal digits +
// `suffix`, made exclusively, so nothing planted under a guessed name is ever opened, and locked
// (flock) for the life of its descriptor, so that SweepLeftovers leaves it alone while its maker
// lives. Throws FileError.
struct NewTempFile {
  int fd = -1;
  std::string path;
};
NewTempFile CreateTempFile(const std::string& prefix, std::string_view suffix = {}, mode_t mode = 0666);
// 16 random hexadecimal digits, for names that must not be guessed.
std::string RandomNamePart();

// Removes from `folder` the files named `prefix` + anything + `suffix` that no live process holds
// (see CreateTempFile) and that were last written longer than `minAge` ago (the moment between a
// maker's making a name and locking it is never that long): what a killed run left. The number
// removed.
std::size_t SweepLeftovers(const std::string& folder, std::string_view prefix, std::string_view suffix,
                           std::chrono::seconds minAge = std::chrono::seconds(60));

// The prefix and suffix of the temporary names WriteWhole and MoveFile use beside a file.
inline constexpr std::string_view kTempPrefix = ".~ambrel-";
inline constexpr std::string_view kTempSuffix = ".tmp";

// A file of the door opened for what the caller does with the descriptor itself (extended
// attributes, an attribute ioctl, a lock): `flags` are open's, O_NOFOLLOW and O_CLOEXEC added
// unless `follow` says otherwise. The descriptor, or -1 with `err` set. Nothing is created.
int OpenName(const std::string& path, int flags, int& err, Follow follow = Follow::Never);

// Calls `use` with a handle (O_PATH) of the folder the path's last name is in, reached as above,
// and that name, for what needs the two (a name's DOS attributes). 0, or the errno value when the
// folder cannot be reached (`use` is then not called).
int AtName(const std::string& path, const std::function<void(int dirfd, const char* name)>& use);

// Opens a folder for reading its entries (fdopendir); -1 with `err` set.
int OpenFolder(const std::string& path, int& err);

// Whether names beneath a declared folder are reached with openat2 (true where the kernel has it)
// or step by step (what a kernel without openat2 gets): for the tests of both ways.
void UseOpenat2(bool use);

}  // namespace ambrel
