#pragma once
// Listing book files by wildcard mask.

#include <string>
#include <string_view>
#include <vector>

namespace ambrel {



// Appends folder + name for every regular, visible file of the folder that matches the mask.
// `folder` ends with "/". Entries come in name order (letters without regard to case).
void FindFilesInFolder(const std::string& folder, std::string_view mask, std::vector<std::string>& list);

// The same for every visible subfolder at any depth, depth first, a folder's own files before
// those of its subfolders. The starting folder's own files are not listed. Links to folders are
// not followed, so a link loop cannot trap the walk.
void FindFilesInSubfolders(const std::string& folder, std::string_view mask, std::vector<std::string>& list);

}  // namespace ambrel
