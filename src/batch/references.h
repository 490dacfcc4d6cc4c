#pragma once
// The titled books as references for reference managers (Zotero, JabRef, pandoc, LaTeX): BibTeX,
// CSL JSON and RIS, one entry a book, from the record the title came from: a paper's Crossref or
// arXiv answer (Papers.tsv), the record a book's words matched (TitleRecords.tsv), the record of
// the book's ISBN in the run's title source, the book's own description (EPUB, FB2, MOBI), else
// the first line of ".NameBook" as the title alone.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class Engine;
class TitleLookup;

struct PersonName {
  std::string family{}, given{};
  bool literal = false;  // a body ("Ubuntu Developers", "The Debian Project"): `family` holds it whole
};

// The persons of an authors field: "Ландау Л. Д., Лифшиц Е. М." and "Knuth, Donald E." (a lone word
// before a comma is a family name, the piece after it its given names), "Jane Austen" (the last
// word is the family name), "Толстой Л.Н." (a word and initials); credits ("et al.", "и др.") left out.
// An address ("<list@lists.debian.org>", a bare e-mail address or web address) is no name and is
// left out; a body ("Ubuntu Developers", "Live Systems Projekt") is one literal name.
std::vector<PersonName> ParseAuthors(std::string_view authors);
// The authors' text without its addresses, as a file name or a title shows it.
std::string AuthorsWithoutAddresses(std::string_view authors);

struct Reference {
  std::string book;  // its file
  bool article = false;
  std::vector<PersonName> authors{};
  // Each with its initializer: a reference written field by field names only those it has.
  std::string title{}, year{}, publisher{}, pages{}, isbn{}, doi{}, journal{}, volume{}, issue{}, arxiv{};
  std::string authorText{};  // the authors as the record writes them (no addresses)
  bool fromRecord = false;   // false: no record of it was found, its title is its ".NameBook" line
};

// What every book's reference is read from, each file once: the outcomes, the records the books'
// words matched or a choice took (TitleRecords.tsv), the papers' answers (Papers.tsv) and the run's
// title source (`titles`, may be null). One place for the exports and for renaming, so a book
// has the same author, title and year in both.
class ReferenceSources {
 public:
  ReferenceSources(Engine& engine, const TitleLookup* titles);
  ~ReferenceSources();
  ReferenceSources(const ReferenceSources&) = delete;
  ReferenceSources& operator=(const ReferenceSources&) = delete;

  // The reference of a titled book, from the first source that has its record: its paper's answer,
  // the record its words matched, the record of its own ISBN (never of one it cites; an ISBN-10
  // also by its ISBN-13 and the other way round), its own description (EPUB, FB2, MOBI); else its
  // first ".NameBook" line `nameLine` as the title alone. A base's publisher written into the
  // title (see SplitPublisher) is read back apart; with none, the book's own description's.
  Reference Of(const std::string& book, const std::string& nameLine) const;

 private:
  struct Loaded;
  Engine& engine_;
  const TitleLookup* titles_;
  std::unique_ptr<Loaded> loaded_;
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
