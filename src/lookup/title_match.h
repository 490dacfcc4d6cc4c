#pragma once
// Finding the base record of a book that carries no ISBN, by what the book says of itself: the
// text of its first pages (its title page among them), its own description (the PDF's Title and
// Author, an EPUB's or FB2's metadata) and its file name. A wrong title is worse than none: a
// record is chosen only when its title, authors and year stand in the evidence and no other
// record comes close; otherwise the best few are kept as candidates for the user to choose from.
//
// Candidates come from the title index by the rarest words of the evidence; each is scored by the
// share of its title's words the evidence holds (in order and close together on the title page
// counts more), its authors' surnames, its year (a year printed on the title page that differs
// rules it out, as does a volume, part or edition number that differs, in any of their forms:
// "ТОМ I", "Т. 2", "Том первый", "Vol. 1", "Часть I", "Ч. 1", "2-е издание", "2nd edition").
// Words of the evidence may be read by OCR: a long word may differ by a letter or two. A file
// name in Latin letters is read as Russian transliteration too ("Voyna_i_mir_1978").

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lookup/title_lookup.h"

namespace ambrel {

class LocalIsbnBase;
class TitleIndex;

// What a book says of itself, in UTF-8.
struct TitleEvidence {
  std::string pageText;     // its first pages, pages separated by form feeds (the ".txt" satellite)
  std::string description;  // its own title and authors (from ".info"), may be empty
  std::string fileName;     // its file name without folder and extension
};

// A record a book may be, as its source gives it.
struct CandidateRecord {
  std::uint64_t record = 0;  // the local base: where its line starts in the base file; MySQL: tRGB's id
  TitleRecord fields;        // UTF-8
  std::string titleText;     // the title text the source writes for it, as for an ISBN hit
};

// Where the records a book may be are looked for by its words: the title index of the local
// base, the FULLTEXT index of tRGB. Safe to ask from several threads at once.
class TitleCandidateSource {
 public:
  virtual ~TitleCandidateSource() = default;
  // The records that hold the most and the rarest of the folded words (those of the title zone,
  // the description and the file name), at most `limit`, the likeliest first. Throws FileError
  // or DatabaseError when the index cannot be read.
  virtual std::vector<CandidateRecord> RecordsForWords(const std::vector<std::string>& words, int limit) const = 0;

  // A run that found the index unreadable (damaged since it was opened, the server gone) goes on
  // without it: the first to say so is told true (it says it in the log), and the index is not
  // asked again for as long as it is open.
  bool markBroken() const { return !broken_.exchange(true); }
  bool broken() const { return broken_.load(); }

 private:
  mutable std::atomic<bool> broken_{false};
};

// The local base's records by its title index; both must be of one state of the base file.
class LocalTitleCandidates : public TitleCandidateSource {
 public:
  LocalTitleCandidates(const TitleIndex& index, const LocalIsbnBase& base) : index_(index), base_(base) {}
  std::vector<CandidateRecord> RecordsForWords(const std::vector<std::string>& words, int limit) const override;

 private:
  const TitleIndex& index_;
  const LocalIsbnBase& base_;
};

// A record of the base and how well the evidence holds it.
struct TitleCandidate {
  std::uint64_t record = 0;  // as CandidateRecord::record
  double score = 0;          // 0 to 1
  std::string why;           // what of it the evidence holds: "заглавие, авторы, год на титульном листе"
  std::string titleText;     // the title text the book gets when this record is chosen
  TitleRecord fields;        // the record's
};

struct TitleMatchResult {
  std::optional<TitleCandidate> chosen;  // the book's record, when one is sure
  std::vector<TitleCandidate> candidates;  // otherwise up to three, best first
};

// The record of the book, or the candidates. Throws what the source throws.
TitleMatchResult MatchTitle(const TitleCandidateSource& source, const TitleEvidence& evidence);
// The same over a local base and its title index (of one state of the base file).
TitleMatchResult MatchTitle(const TitleIndex& index, const LocalIsbnBase& base, const TitleEvidence& evidence);

// A title page's volume and part numerals as OCR reads them, put right: after "ТОМ", "Том",
// "TOM" (Latin look-alikes), "ЧАСТЬ", "ЧACTЬ", "Vol.", "Part" the strokes OCR gives for I ("|",
// "l", "1", "!": "ТОМ |", "TOM Il", "Часть l1") become Roman I's, and a volume or part word
// spelt partly in Latin look-alikes ("ЧACTЬ") its Cyrillic letters; the rest as it is.
std::string RepairOcrNumerals(std::string_view text);

// Latin letters of a file name read as Russian transliteration ("voyna" -> "война"); other
// characters as they are.
std::string CyrillicFromLatin(std::string_view folded);

}  // namespace ambrel
