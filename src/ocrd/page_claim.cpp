/*
 * Takes the claim on a page, looking for the page's text both before and after, so that a finished
 * page is not handed out.
 */
#include "ocrd/page_claim.h"

#include <sys/stat.h>

#include "ocr/exchange_ocr.h"

namespace ambrel::ocrd {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<FolderClaim> TakePageClaim(const std::string& folder, const std::string& base, bool* takenOver) {
  if (takenOver) *takenOver = false;
  const std::string text = folder + "/" + base + ".txt";
  if (Exists(text)) return std::nullopt;
  std::optional<FolderClaim> claim = FolderClaim::Take(folder + "/" + base + std::string(kPageClaimExt), takenOver);
  // Another worker may write the text and drop its claim between the first look and the take.
  if (claim && Exists(text)) return std::nullopt;  // done meanwhile: the claim goes again
  return claim;
}

}  // namespace ambrel::ocrd
