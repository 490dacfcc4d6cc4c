#pragma once
// Listing book files by wildcard mask.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ambrel {

// Appends folder + name for every regular, visible file of the folder that matches the mask.
// `folder` ends with "/". Entries come in name order (letters without regard to case).
void FindFilesInFolder(const std::string& folder, std::string_view mask, std::vector<std::string>& list);

// The same for every visible subfolder at any depth, depth first, a folder's own files before
// those of its subfolders. The starting folder's own files are not listed. Links to folders are
// not followed, so a link loop cannot trap the walk.
void FindFilesInSubfolders(const std::string& folder, std::string_view mask, std::vector<std::string>& list);

// The same two listings for several masks in turn, each folder read (and its subfolders found)
// once for all of them: a list built with "*.pdf;*.djv*;" walks the collection once, not twice.
class FolderWalk {
 public:
  void FindFilesInFolder(const std::string& folder, std::string_view mask, std::vector<std::string>& list);
  void FindFilesInSubfolders(const std::string& folder, std::string_view mask, std::vector<std::string>& list);

  struct Entry {
    std::string name;
    unsigned char type;
  };

 private:
  const std::vector<Entry>& Read(const std::string& folder);
  // The visible subfolders, each with its trailing "/", in name order.
  const std::vector<std::string>& Subfolders(const std::string& folder);

  std::unordered_map<std::string, std::vector<Entry>> entries_;
  std::unordered_map<std::string, std::vector<std::string>> subfolders_;
};

}  // namespace ambrel
