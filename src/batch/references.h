#pragma once
// The titled books as references for reference managers (Zotero, JabRef, pandoc, LaTeX): BibTeX,
// CSL JSON and RIS, one entry a book, from the record the title came from: a paper's Crossref or
// arXiv answer (Papers.tsv), the record a book's words matched (TitleRecords.tsv), the record of
// the book's ISBN in the run's title source, the book's own description (EPUB, FB2, MOBI), else
// the first line of ".NameBook" as the title alone.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class Engine;
class TitleLookup;

struct PersonName {
  std::string family, given;
};

// The persons of an authors field: "Ландау Л. Д., Лифшиц Е. М." and "Knuth, Donald E." (a lone word
// before a comma is a family name, the piece after it its given names), "Jane Austen" (the last
// word is the family name), "Толстой Л.Н." (a word and initials); credits ("et al.", "и др.") left out.
std::vector<PersonName> ParseAuthors(std::string_view authors);

struct Reference {
  std::string book;  // its file
  bool article = false;
  std::vector<PersonName> authors;
  std::string title, year, publisher, pages, isbn, doi, journal, volume, issue, arxiv;
};

// The references of the listed books that have a title, in list order; `titles` is the run's
// source for the books titled by their ISBN (null: none, those get their record from elsewhere or
// their title alone). `untitled` gets how many were left out for having no title.
std::vector<Reference> ListReferences(Engine& engine, const TitleLookup* titles, std::size_t& untitled);

enum class ReferenceFormat { Bibtex, CslJson, Ris };
// BibTeX: @book or @article, one unique ASCII key a book (author, year, a word of the title, a
// letter more when taken), UTF-8, every character BibTeX treats specially escaped and the title's
// capitals kept from recasing. CSL JSON: an array of items. RIS: a record a book from "TY  -" to
// "ER  -".
void WriteReferences(const std::vector<Reference>& refs, ReferenceFormat format, std::ostream& out);

// The BibTeX key of each reference, unique among them.
std::vector<std::string> CitationKeys(const std::vector<Reference>& refs);

}  // namespace ambrel
