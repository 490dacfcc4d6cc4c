#pragma once
// Claims on pages of the exchange folder, so that several workers (threads, processes, machines
// sharing the folder) never recognise one page twice: "<base>.claim", a FolderClaim held for as
// long as its owner works on the page.

#include <optional>
#include <string>

#include "ocr/folder_claim.h"

namespace ambrel::ocrd {

// The claim on `base` in `folder`, or nothing when another worker holds it or its text is there
// already. `takenOver` says whether it was a dead worker's.
std::optional<FolderClaim> TakePageClaim(const std::string& folder, const std::string& base, bool* takenOver = nullptr);

}  // namespace ambrel::ocrd
