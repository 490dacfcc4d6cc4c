#pragma once
// Whose ISBN is it: the book's own, or another book's that the book cites or advertises. A
// chapter, a paper or a newsletter prints the ISBNs of the books in its reference list, a book
// the ISBNs of its publisher's other books; the title of any of them would be a wrong title, and
// a wrong title is worse than none.
//
// Each ISBN is judged by where it stands in the book's text (its ".txt" satellite):
//  - another book's, surely: a field of a BibTeX or biblatex entry ("isbn = {...}"); under a
//    heading of references ("References", "Bibliography", "Литература", "Список литературы", ...)
//    or of the publisher's other books ("Also by", "Other titles in this series", "Книги
//    издательства", "Вышли из печати", ...), up to the end of such a list;
//  - the book's own, surely: beside its barcode's digits (a back cover), with a binding's word
//    ("(pbk.)", "(hardback)", "(обл.)", ...), among the words of an imprint or CIP block ("All
//    rights reserved", "Printed in", "Cataloging-in-Publication", "УДК", "ББК", "Подписано в
//    печать", "Тираж", ...), in the book's own description (".info"), or not in its text at all
//    (typed by its user);
//  - in doubt: in an entry shaped as a citation (a numbered entry, or authors' initials, "pp.",
//    "In:", "//", "edition", "pages" beside a year), or on a page that holds the ISBNs of three or
//    more books. Such an ISBN is the book's own only when its record's title stands as a phrase on
//    the book's first pages, in its description or in its file name, away from the entries of the
//    ISBNs, the lists and BibTeX fields (IsbnOwnership::Corroborates); a reference line holds the
//    cited title beside its ISBN, so that line never counts;
//  - an ISBN that stands on its own, with nothing of a citation about it, is the book's (a scan
//    whose imprint OCR read only in part).
// An ISBN standing in several places is the book's own when any of them says so; one the text
// does not print whole is looked for by its body, without the check digit.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/title_record.h"

namespace ambrel {

enum class IsbnOwner {
  Own,     // the book's: its title is written
  Unsure,  // its title is written only when the book shows that title away from the ISBN
  Cited,   // another book's: never written
};

struct IsbnJudgement {
  IsbnOwner owner = IsbnOwner::Own;
  // How sure: 0 the book's description or its user, 1 a barcode, a binding or an imprint, 2 an
  // ISBN on its own; for Unsure and Cited, 3.
  int rank = 0;
  std::string_view why;  // for Unsure and Cited, what it was taken for (in Russian, for Tr)
};

class IsbnOwnership {
 public:
  // `text`: the ".txt" satellite (UTF-8, pages separated by form feeds where they are known);
  // `description`: the ".info" satellite; `fileName`: the book's file name.
  IsbnOwnership(std::string_view text, std::string_view description, std::string_view fileName);
  // The judgement of one line of the ".ISBN" satellite.
  IsbnJudgement Judge(std::string_view isbn) const;
  // True when the text prints the ISBN.
  bool Prints(std::string_view isbn) const;
  // True when the record's title stands in what the book says of itself outside its ISBNs'
  // entries and its lists: its first pages, its description, its file name. A one-word title
  // needs an author's surname there too.
  bool Corroborates(const TitleRecord& record) const;

 private:
  struct Line {
    std::string plain;  // Windows-1251
    std::string upper;  // the same upper-cased
    std::size_t page = 0;
    int zone = 0;  // 0 none, 1 references, 2 the publisher's other books
    std::size_t heading = 0;  // of a zone: the line of its heading
  };
  struct Place {
    std::size_t line = 0;
    std::size_t at = 0;  // in the line's bytes
    std::size_t end = 0;  // in the joined text
  };
  // A number of the text: where it begins in joined_, and its ISBN characters (at most kMost).
  struct Run {
    static constexpr std::size_t kMost = 20, kLeast = 5;
    std::size_t at = 0;
    std::size_t length = 0;
    char text[kMost] = {};
    std::string_view chars() const { return {text, length}; }
  };
  struct Label {
    std::size_t line;
    std::string core;  // the book it names (BookCore)
  };
  std::vector<Place> PlacesOf(std::string_view isbnKey) const;
  IsbnJudgement JudgePlace(const Place& p, std::string_view key) const;
  // True when the ISBN's label begins its line and the line before ended its sentence.
  bool StandsOnItsOwnLine(const Place& p) const;
  std::size_t LineOf(std::size_t offset) const;

  std::vector<Line> lines_;
  std::size_t pages_ = 1;                // 1 where the text marks no pages
  std::string joined_;                   // the lines as they are, '\n' between them
  std::vector<std::size_t> lineStarts_;  // of each line in joined_
  std::vector<bool> outside_;            // of each line: outside the lists and the ISBNs' entries
  std::vector<Run> runs_;                // every number of the text, by its characters
  std::vector<Label> labels_;            // every "ISBN" with a number after it, by line
  std::vector<std::string> ownKeys_;     // the ISBNs of the description
  std::string description_, fileName_;   // UTF-8
};

// The ownership of a book's ISBNs by its satellites: its ".txt", ".info" and its file name.
IsbnOwnership OwnershipOfBook(const std::string& bookPath);
// A book's file name without its folder and extension, as IsbnOwnership reads it.
std::string FileNameOf(const std::string& bookPath);

class Engine;

// The ISBNs of one book as a look-up meets them (the local base, MySQL, the catalogues): each line
// of its ".ISBN" judged by its ".txt", ".info" and file name. An ISBN the book cites is named in
// the log and not looked up; one in doubt is looked up, and its title kept only when the book
// shows it.
class BookIsbns {
 public:
  // `layerText`: the text layer's pages when OCR has replaced them in ".txt"; an ISBN the layer
  // prints is judged by the layer, whose lines keep a page's columns apart.
  BookIsbns(Engine& engine, const std::string& isbnPath, const std::string* layerText = nullptr);
  // The judgement of a line of the satellite; for a cited ISBN its log line is written.
  IsbnJudgement Judge(std::string_view isbn);
  // For a judgement of Unsure: true when the book shows one of the records found; otherwise its
  // log line is written. True for any other judgement.
  bool Keep(std::string_view isbn, const IsbnJudgement& judged, const std::vector<TitleRecord>& records);

 private:
  Engine& engine_;
  IsbnOwnership text_;
  std::vector<IsbnOwnership> layer_;  // none or one
};

}  // namespace ambrel
