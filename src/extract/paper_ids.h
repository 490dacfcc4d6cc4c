#pragma once
// Identifiers of scholarly papers in a text: DOIs ("DOI: 10.1103/PhysRev.47.777",
// "https://doi.org/10.1038/171737a0", "(doi:10.1016/j.cell.2006.07.024).") and arXiv identifiers
// ("arXiv:1706.03762v5 [cs.CL]", "arXiv:hep-th/9711200"), as a paper prints them on its first page
// or at the foot of its last and as a PDF's description holds them.
//
// Only an identifier its label introduces is taken ("doi", "doi.org/", "arXiv:", "arxiv.org/abs/"):
// a bare number that only looks like one ("Table 10.1/2", "version 10.12", "1706.03762") is not.
// A DOI is "10." with a registrant of 4 to 9 digits, "/" and a suffix; punctuation that ends a
// sentence or closes a bracket after it is not part of it, and one broken at a line end after
// "/" or "-" is joined. An arXiv identifier is of the new form YYMM.NNNN (NNNNN from 1501 on) or
// the old form archive[.XX]/YYMMNNN, either with a version ("v5") or not.

#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

// How an arXiv identifier stands among DOIs (in ".DOI" and wherever identifiers are listed).
inline constexpr std::string_view kArxivPrefix = "arXiv:";

// Every identifier of the text, in order, each once (a DOI without regard to letter case): a DOI
// as "10.xxxx/suffix", an arXiv identifier as "arXiv:" and the identifier.
std::vector<std::string> FindPaperIds(std::string_view text);

// The identifiers of a book's own description (".info": the Subject, Keywords and Identifier
// lines, where a PDF and an EPUB keep them) and then of its pages' text, each once, at most
// kMostPaperIds.
std::vector<std::string> PaperIdsOfBook(std::string_view info, std::string_view pages);

// The identifiers of a book's ".info" and ".txt" merged into its ".DOI" satellite (what it held
// first, then the new ones in order, at most kMostPaperIds in all). True when the satellite holds
// any afterwards; false leaves it untouched (nothing found, or it could not be written: the
// retries logged that).
bool PaperIdsFromSatellites(const std::string& bookPath);

}  // namespace ambrel
