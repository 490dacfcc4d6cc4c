/*
 * Feeds short page texts to IsbnOwnership and checks whether each ISBN is judged the book's own, a
 * cited book's, or in doubt. The constructor takes the page text, the book's description and a
 * name, and any of the three can supply evidence. Judge answers for one ISBN with an owner, a
 * reason and a rank, while Corroborates asks whether a title record is backed by a place other
 * than the ISBN's own entry. The first test passes an empty description and a neutral name, so
 * that the text alone decides. The later ones bring in the description and the name.
 */
#include "lookup/isbn_owner.h"

#include <gtest/gtest.h>

namespace ambrel {
namespace {

// Gives the enumerator as a word, so that a failed comparison prints "own" or "cited" instead of a
// number. Whatever is neither Own nor Cited comes out as "unsure", so a further enumerator would
// compare equal to Unsure here.
const char* Name(IsbnOwner o) { return o == IsbnOwner::Own ? "own" : o == IsbnOwner::Cited ? "cited" : "unsure"; }

// Pages as books print them: reference lists in several styles and languages, BibTeX samples,
// publishers' lists, imprints, CIP blocks, back covers, and pages holding both kinds.
TEST(IsbnOwner, WhereAnIsbnStandsSaysWhoseItIs) {
  // One row: a page, the ISBN to ask about, and the expected owner.
  struct Case {
    const char* what;
    // UTF-8, with the Cyrillic rows spelled as byte escapes. A line feed ends a line and a form
    // feed ends a page. Two rows depend on the form feed to end a list, so that the ISBN on the
    // next page is Own.
    std::string text;
    // Passed to Judge as spelled here, which need not be how the text spells it. The OCR row asks
    // for 5-02-033164-9 while its page reads 5-O2-O33164-9.
    const char* isbn;
    IsbnOwner owner;
  };
  // Many rows differ from a neighbour in one feature, which shows what tips the verdict. The
  // Venables entry is Cited under "Bibliography" but Unsure without a heading, and a lone ISBN
  // line after a library-style description is Own but after an author-year citation is Unsure.
  // When a rule changes, look at both rows of such a pair.
  const Case cases[] = {
      {"a numbered reference list",
       "7 Conclusions\nWe showed it.\nReferences\n[1] Leslie Lamport. LATEX: A Document Preparation\nSystem. "
       "Addison-Wesley, 1994. ISBN 0-201-52983-1.\n[2] D. E. Knuth. The TeXbook. 1986.\n",
       "0-201-52983-1", IsbnOwner::Cited},
      {"an author-year list",
       "Bibliography\nVenables, W. N. and Ripley, B. D. (2002) Modern Applied Statistics with S.\n"
       "Springer, New York. ISBN 0-387-95457-0.\n",
       "0-387-95457-0", IsbnOwner::Cited},
      {"the same entry with no heading above it: in doubt",
       "the data of the chapter.\nVenables, W. N. and Ripley, B. D. (2002) Modern Applied Statistics with S.\n"
       "Fourth edition. Springer, New York. https://www.stats.ox.ac.uk/pub/MASS4/, ISBN 0-387-95457-0.\n",
       "0-387-95457-0", IsbnOwner::Unsure},
      {"a Russian list",
       "\xD0\xA1\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA \xD0\xBB\xD0\xB8\xD1\x82\xD0\xB5\xD1\x80\xD0\xB0\xD1\x82\xD1\x83"
       "\xD1\x80\xD1\x8B:\n1. \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2 \xD0\x98. \xD0\x98. \xD0\x9A\xD0\xBD\xD0\xB8"
       "\xD0\xB3\xD0\xB0. \xE2\x80\x94 \xD0\x9C.: \xD0\x9D\xD0\xB0\xD1\x83\xD0\xBA\xD0\xB0, 1999. \xE2\x80\x94 ISBN "
       "5-02-033164-9.\n",
       "5-02-033164-9", IsbnOwner::Cited},
      {"a BibTeX sample", "@book{tlc2,\n  publisher = {Addison-Wesley}, year = 2004,\n  isbn = {0-201-36299-6},\n}\n",
       "0-201-36299-6", IsbnOwner::Cited},
      {"a BibTeX field with its number on the next line", "address\n= {Reading, Massachusetts},\nISBN =\n\"0-201-43311-7\",\n",
       "0-201-43311-7", IsbnOwner::Cited},
      {"the author's other books", "Also by W. N. Venables\nS Programming\nISBN 0-387-98966-8\nPage 3\n",
       "0-387-98966-8", IsbnOwner::Cited},
      {"the publisher's books",
       "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8 \xD0\xB8\xD0\xB7\xD0\xB4\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD1\x81"
       "\xD1\x82\xD0\xB2\xD0\xB0 \xC2\xAB\xD0\x9D\xD0\xB0\xD1\x83\xD0\xBA\xD0\xB0\xC2\xBB\n\xD0\x9F\xD1\x80\xD0\xBE"
       "\xD0\xB1\xD0\xBB\xD0\xB5\xD0\xBC\xD1\x8B ISBN 5-02-033166-X\n",
       "5-02-033166-X", IsbnOwner::Cited},
      {"an imprint",
       "Copyright \xC2\xA9 2002 Springer-Verlag New York, Inc.\nAll rights reserved.\nISBN 0-387-95457-0\n"
       "Printed in the United States of America.\n",
       "0-387-95457-0", IsbnOwner::Own},
      {"a CIP block whose description looks like a citation",
       "Library of Congress Cataloging-in-Publication Data\nVenables, W. N.\nModern applied statistics with S / W. N. "
       "Venables, B. D. Ripley. 4th ed. 2002.\np. cm. Includes bibliographical references and index.\n"
       "ISBN 0-387-95457-0 (alk. paper)\n",
       "0-387-95457-0", IsbnOwner::Own},
      {"a Russian imprint",
       "\xD0\xA3\xD0\x94\xD0\x9A 519.2\n\xD0\x91\xD0\x91\xD0\x9A 22.17\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE"
       "\xD0\xB2 \xD0\x98. \xD0\x98. \xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0. \xE2\x80\x94 \xD0\x9C.: \xD0\x9D\xD0\xB0"
       "\xD1\x83\xD0\xBA\xD0\xB0, 1999. \xE2\x80\x94 320 \xD1\x81.\nISBN 5-02-033164-9\n",
       "5-02-033164-9", IsbnOwner::Own},
      {"a verso read by OCR: the book's description, then its ISBN on a line of its own",
       "Bulgakov M. A.\nMaster i Margarita : roman\nMoskva : Azbuka, 2011. - 480 s.\nISBN 978-5-389-01686-6\n",
       "978-5-389-01686-6", IsbnOwner::Own},
      {"an author-year citation with its ISBN on a line of its own",
       "Venables, W. N. and Ripley, B. D. (2002) Modern Applied Statistics with S.\nISBN 0-387-95457-0\n",
       "0-387-95457-0", IsbnOwner::Unsure},
      {"a citation running on into its ISBN on the next line",
       "Chambers, J. M. (1998) Programming with Data. New York: Springer,\nISBN 0-387-98503-4\n", "0-387-98503-4",
       IsbnOwner::Unsure},
      {"a citation whose label ends the line", "John M. Chambers (1998), Programming with Data, Springer, ISBN\n0-387-98503-4\n",
       "0-387-98503-4", IsbnOwner::Unsure},
      {"a back cover: the barcode's digits under it", "A classic.\nISBN 978-0-13-110362-7\n9 780131 103627\n",
       "978-0-13-110362-7", IsbnOwner::Own},
      {"a back cover read as one line", "ISBN 978-0-13-110362-7 9 780131 103627 90000\n", "978-0-13-110362-7",
       IsbnOwner::Own},
      {"a copyright beside it, authors' initials and a year too", "\xC2\xA9 2002 W. N. Venables\nISBN 0-387-95457-0\n",
       "0-387-95457-0", IsbnOwner::Own},
      {"a binding's word", "p. 200\nISBN 0-521-43108-5 (pbk)\n", "0-521-43108-5", IsbnOwner::Own},
      {"a bare ISBN, nothing about it of a citation", "\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0\nISBN 5-02-033164-9\n",
       "5-02-033164-9", IsbnOwner::Own},
      {"a review in a newsletter",
       "Book reviews\nThe TeXbook, by D. E. Knuth. Addison-Wesley, 1986, 483 pp., ISBN 0-201-13447-0, $40.\n",
       "0-201-13447-0", IsbnOwner::Unsure},
      {"three books' ISBNs on one page",
       "Algebra ISBN 5-02-000001-1\nGeometry ISBN 5-02-000002-X\nTopology ISBN 5-02-000003-8\n", "5-02-000002-X",
       IsbnOwner::Unsure},
      {"OCR's letters for digits in a reference list", "References\n1. Somebody. A book. 1999. ISBN 5-O2-O33164-9\n",
       "5-02-033164-9", IsbnOwner::Cited},
      {"a reference list ends where the imprint's page begins",
       "References\n1. Knuth D. E. The TeXbook, 1986. ISBN 0-201-13447-0\n\f\xD0\x9F\xD0\xBE\xD0\xB4\xD0\xBF\xD0\xB8"
       "\xD1\x81\xD0\xB0\xD0\xBD\xD0\xBE \xD0\xB2 \xD0\xBF\xD0\xB5\xD1\x87\xD0\xB0\xD1\x82\xD1\x8C 01.01.99\n"
       "ISBN 5-02-033164-9\n",
       "5-02-033164-9", IsbnOwner::Own},
      {"a list of the publisher's books ends with its page", "Also available\nISBN 0-387-98966-8\n\fA title page\nISBN 5-02-033164-9\n",
       "5-02-033164-9", IsbnOwner::Own},
      {"a number that only ends like the ISBN", "ISBN 15-02-033164-9\n", "5-02-033164-9", IsbnOwner::Own},
      {"a number OCR broke before its check digit, as an earlier text read it whole",
       "References\n[1] Beitz, W. (editor): Dubbel. 1990, ISBN 3-540-52381-\nmacros instead of strings, e.g. the com- 2.\n",
       "3-540-523812", IsbnOwner::Cited},
  };
  for (const Case& c : cases) {
    // The IsbnOwnership is a temporary that ends with this statement, so the judgement has to
    // stand without it. The row's text lives on in the array.
    const IsbnJudgement j = IsbnOwnership(c.text, "", "book").Judge(c.isbn);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
    // description says which one failed.
    EXPECT_STREQ(Name(j.owner), Name(c.owner)) << c.what;
  }
}

// The verdict belongs to each ISBN and not to the page: three numbers in one text get their own
// answers.
TEST(IsbnOwner, APageOfBothKindsTellsThemApart) {
  // The first list ends at a form feed. The second heading, "Of related interest", follows the
  // imprint on the same page, so there the heading itself has to end the imprint's influence.
  const std::string page =
      "Also by the same author\nS Programming, 2000. ISBN 0-387-98966-8\n\f"
      "Copyright \xC2\xA9 2002 Springer. All rights reserved.\nISBN 0-387-95457-0\n"
      "Of related interest\nLinear Models, 1999. ISBN 0-412-83050-X\n";
  const IsbnOwnership own(page, "", "book");
  EXPECT_EQ(own.Judge("0-387-98966-8").owner, IsbnOwner::Cited);
  EXPECT_EQ(own.Judge("0-387-95457-0").owner, IsbnOwner::Own);
  EXPECT_EQ(own.Judge("0-412-83050-X").owner, IsbnOwner::Cited);
  // The reason is compared word for word, so rewording it in the judge means changing it here too.
  EXPECT_EQ(own.Judge("0-412-83050-X").why, "список других книг");
  // Where an ISBN stands in several places, the place that makes it the book's own counts.
  const IsbnOwnership twice("ISBN 5-02-033164-9\n\fReferences\n[1] Itself. 2001. ISBN 5-02-033164-9\n", "", "book");
  // The ISBN stands alone on the first page and under References on the second. Own wins over
  // Cited, so a book that lists itself among its references keeps its ISBN.
  EXPECT_EQ(twice.Judge("5-02-033164-9").owner, IsbnOwner::Own);
}

TEST(IsbnOwner, TheDescriptionAndTheUserAreSurest) {
  // The text puts 5-02-033164-9 under References, where the other tests expect Cited. The
  // description names the same number, so the two sources disagree on purpose.
  const IsbnOwnership own("ISBN 0-387-95457-0\nReferences\n[1] A. 1999. ISBN 5-02-033164-9\n",
                          "Title: War and peace\r\nISBN: 978-5-02-033164-3\r\nISBN: 5-02-033164-9\r\n", "book");
  EXPECT_EQ(own.Judge("5-02-033164-9").owner, IsbnOwner::Own);  // in the book's own description
  // A lower rank means a surer ISBN: 0 for the description or the user's typing, 2 for a number
  // that merely stands alone in the text.
  EXPECT_EQ(own.Judge("5-02-033164-9").rank, 0);
  EXPECT_EQ(own.Judge("0-306-40615-2").rank, 0);  // typed by the user: not in the text
  EXPECT_EQ(own.Judge("0-387-95457-0").rank, 2);  // on its own in the text
}

// An ISBN in doubt is the book's own when its title stands where the book names itself, and not
// when it stands only beside the ISBN, as a citation holds it.
TEST(IsbnOwner, ATitleAwayFromTheIsbnCorroboratesIt) {
  // Title, authors and year, in that order. The last two fields play no part here and stay empty.
  const TitleRecord mass{"Modern Applied Statistics with S", "Venables W. N., Ripley B. D.", "2002", "", ""};
  // This citation is part of each text checked against this record, so the title is always present
  // beside the ISBN. A true answer must therefore come from another place.
  const std::string entry =
      "Venables, W. N. and Ripley, B. D. (2002) Modern Applied Statistics with S.\nSpringer. ISBN 0-387-95457-0.\n";
  // The title occurs in the citation alone, and neither the chapter heading nor the name "ch03"
  // repeats it.
  EXPECT_FALSE(IsbnOwnership("Chapter 3. Linear models\n" + entry, "", "ch03").Corroborates(mass));
  // The title page is in capitals and breaks the title after "APPLIED", so the match has to ignore
  // case and line ends.
  EXPECT_TRUE(IsbnOwnership("MODERN APPLIED\nSTATISTICS WITH S\nFourth Edition\n\f" + entry, "", "x").Corroborates(mass));
  // Here the third argument carries the title, after an author and a dash and with different
  // capitals.
  EXPECT_TRUE(IsbnOwnership(entry, "", "Venables - Modern applied statistics with S").Corroborates(mass));
  // The description's Title field is enough by itself, even with a name that says nothing.
  EXPECT_TRUE(IsbnOwnership(entry, "Title: Modern Applied Statistics with S\r\n", "x").Corroborates(mass));
  // The title on a page past the first ones is no title page.
  EXPECT_FALSE(IsbnOwnership("a\f\fb\f\fModern Applied Statistics with S\n" + entry, "", "x").Corroborates(mass));
  // A one-word title needs an author beside it.
  const TitleRecord latex{"LaTeX", "Lamport L.", "1994", "", ""};
  // The page does open with the word, but no Lamport stands near it, so a newsletter about LaTeX
  // is not taken for the book.
  EXPECT_FALSE(IsbnOwnership("LaTeX News\nIssue 36\n", "", "ltnews36").Corroborates(latex));
  // The record has "Lamport L." and the page "Leslie Lamport": the surname is found although the
  // order differs and the first name is written out.
  EXPECT_TRUE(IsbnOwnership("LaTeX\nLeslie Lamport\n", "", "x").Corroborates(latex));
}

}  // namespace
}  // namespace ambrel
