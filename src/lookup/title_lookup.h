#pragma once
// A source of titles as a run sees it. A run chooses one when it starts (TitleSources::OpenLookup)
// and hands it to every book, and to every lane of books worked side by side, as a const
// reference: a lookup is safe from several lanes at once (the local base is only read while a run
// works; MySQL statements go one at a time over the one connection).
//
// Adding a source: a class of this interface, and its choice in TitleSources::lookup.

#include <optional>
#include <string>
#include <string_view>

#include "shell/title_record.h"

namespace ambrel {

class Engine;
class TitleCandidateSource;

// The fields of a record as its source holds them: TitleRecord (shell/title_record.h).

class TitleLookup {
 public:
  virtual ~TitleLookup() = default;
  // The title text of every record that has the key (a normalised ISBN), CR LF between them;
  // empty when none has it. With `printedIsbn`, that stands in each text instead of the record's
  // ISBN. What the source logs goes to `engine` (the lane's own). Throws DatabaseError.
  virtual std::string Titles(Engine& engine, const std::string& key,
                             std::optional<std::string_view> printedIsbn) const = 0;
  // The fields of the first record that has the key; nothing when none has it. Throws
  // DatabaseError.
  virtual std::optional<TitleRecord> FirstRecord(Engine& engine, const std::string& key) const = 0;
  // False when the source can give no title at all (a local base that is not loaded).
  virtual bool HasTitles() const = 0;
  // Where the records a book without an ISBN may be are found by its words (CBoxTitleByText):
  // the title index the run opened for this source (TitleSources::OpenTitleMatching); null when
  // it has none.
  virtual const TitleCandidateSource* byText() const { return nullptr; }
};

}  // namespace ambrel
