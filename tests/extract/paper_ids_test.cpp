/*
 * Checks how DOIs and arXiv numbers are picked out of a book's text and description, and how they
 * are merged into the ".DOI" file beside the book. FindPaperIds is tried alone on short strings;
 * PaperIdsOfBook then puts the description's finds before those of the pages.
 * PaperIdsFromSatellites does the same work on files: it reads the ".txt" and an existing ".DOI"
 * and writes the merged list back. In all three an identifier is kept once, and the two book-level
 * functions also stop at kMostPaperIds.
 */
#include "extract/paper_ids.h"

#include <gtest/gtest.h>

#include "shell/satellites.h"
#include "shell/text_codec.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using Ids = std::vector<std::string>;

// A DOI comes back bare, while an arXiv number gets the "arXiv:" label even when it was found in a
// web address. Closing punctuation is cut from the end only: "(doi:10.1016/j.cell.2006.07.024)."
// loses its ")." but the brackets inside the SICI form stay. Repeats are compared without regard
// to case, and the first spelling wins.
TEST(PaperIds, EveryWrittenFormIsFoundAndLookAlikesAreNot) {
  struct Case {
    const char* text;
    Ids ids;
  };
  const Case cases[] = {
      {"Phys. Rev. 47, 777 (1935). DOI: 10.1103/PhysRev.47.777", {"10.1103/PhysRev.47.777"}},
      {"https://doi.org/10.1038/171737a0", {"10.1038/171737a0"}},
      {"(doi:10.1016/j.cell.2006.07.024).", {"10.1016/j.cell.2006.07.024"}},
      {"see http://dx.doi.org/10.1000/182.", {"10.1000/182"}},
      {"DOI 10.1007/s00220-015-2391-x, received", {"10.1007/s00220-015-2391-x"}},
      {"doi:10.1002/(SICI)1097-4636(199706)35:4<489::AID-JBM9>3.0.CO;2-B;",
       {"10.1002/(SICI)1097-4636(199706)35:4<489::AID-JBM9>3.0.CO;2-B"}},
      // Broken at a line end after "/" or "-".
      {"DOI: 10.1016/\r\nj.cell.2006.07.024", {"10.1016/j.cell.2006.07.024"}},
      {"doi:10.1093/bioinfor-\n   matics/btp324 and more", {"10.1093/bioinfor-matics/btp324"}},
      {"arXiv:1706.03762v5 [cs.CL] 6 Dec 2017", {"arXiv:1706.03762v5"}},
      {"arXiv: 0704.0001", {"arXiv:0704.0001"}},
      {"arXiv:hep-th/9711200", {"arXiv:hep-th/9711200"}},
      {"arXiv:math.GT/0309136v2.", {"arXiv:math.GT/0309136v2"}},
      {"https://arxiv.org/abs/1501.00001", {"arXiv:1501.00001"}},
      {"doi:10.1000/ABC and again DOI 10.1000/abc", {"10.1000/ABC"}},
      {"DOI: 10.1103/PhysRev.47.777 arXiv:quant-ph/0101012", {"10.1103/PhysRev.47.777", "arXiv:quant-ph/0101012"}},
      // Look-alikes.
      {"Table 10.1/2 and version 10.12; 1706.03762 without its label", {}},
      {"doi:10.12/x", {}},                    // a registrant of two digits
      {"doi:10.1234567890/x", {}},            // of ten
      {"pseudoinverse 10.1234/x", {}},        // "doi" inside a word
      {"DOI: 10.1234/", {}},                  // nothing after the "/"
      {"arXiv:1413.0001", {}},                // month 13
      {"arXiv:1501.0001", {}},                // four digits where 2015 has five
      {"arXiv:0612.1234", {}},                // before the new form began
      {"arXiv:1706.03762x", {}},
      {"arXiv:nosuch-th/9711200", {}},
      {"arXiv:hep-th/0813001", {}},           // month 13 of the old form
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPaperIds(c.text), c.ids) << c.text;
}

TEST(PaperIds, TheDescriptionComesFirstAndOnlyItsSubjectKeywordsAndIdentifier) {
  // The DOI stands in both Subject and the page text, so it is expected once, at the description's
  // earlier place. The Producer line holds a well-formed DOI that must still be left out.
  const std::string info =
      "Title:          Molecular Structure of Nucleic Acids\n"
      "Subject:        Nature 171, 737 (1953). doi:10.1038/171737a0\n"
      "Keywords:       DNA; arXiv:0704.0001\n"
      "Producer:       doi:10.9999/ignored\n"
      "Pages:          1\n";
  EXPECT_EQ(PaperIdsOfBook(info, "text DOI: 10.1103/PhysRev.47.777 and doi:10.1038/171737a0"),
            (Ids{"10.1038/171737a0", "arXiv:0704.0001", "10.1103/PhysRev.47.777"}));
  EXPECT_EQ(PaperIdsOfBook("Identifier: doi:10.5555/12345678\r\n", ""), Ids{"10.5555/12345678"});
}

// A planted ".DOI" of 160,000 lines, or pages of a reference list with 100,000 DOIs: a book keeps
// the first few, each once, and the merge reads each line once.
TEST(PaperIds, ABookKeepsAtMostAFewIdentifiersHoweverManyItsSatelliteAndPagesHold) {
  test::TempDir dir;
  const std::string book = dir.file("paper.pdf");
  std::string planted, pages = "DOI: 10.1103/PhysRev.47.777\f";
  for (int i = 0; i < 160000; ++i) planted += "10.5555/" + std::to_string(i) + "\r\n";
  // The second 50,000 repeat the first in lower case, so with the one on the first page there are
  // 50,001 different identifiers.
  for (int i = 0; i < 100000; ++i) pages += std::string(i < 50000 ? "doi:10.7777/REF" : "doi:10.7777/ref") + std::to_string(i % 50000) + " ";
  test::WriteBytes(book + ".DOI", planted);
  test::WriteBytes(book + ".txt", pages);
  ASSERT_TRUE(PaperIdsFromSatellites(book));
  const std::vector<std::string> kept = SplitTextLines(LoadTextRetry(book + ".DOI"));
  // An assertion that ends the test, because front() and back() below need a list that is not
  // empty.
  ASSERT_EQ(kept.size(), kMostPaperIds);
  EXPECT_EQ(kept.front(), "10.5555/0");
  // The lines already in the satellite fill the whole allowance, so nothing from the pages gets
  // in.
  EXPECT_EQ(kept.back(), "10.5555/" + std::to_string(kMostPaperIds - 1));

  EXPECT_EQ(FindPaperIds(pages).size(), 50001u) << "every one once, without regard to case";
  EXPECT_EQ(PaperIdsOfBook("", pages).size(), kMostPaperIds);
  EXPECT_EQ(PaperIdsOfBook("", pages).front(), "10.1103/PhysRev.47.777") << "the first pages first";
}

}  // namespace
}  // namespace ambrel
