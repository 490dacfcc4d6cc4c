#include "lookup/title_resolution.h"

#include <strings.h>

#include <algorithm>
#include <set>

#include "lookup/isbn_owner.h"
#include "lookup/local_isbn_base.h"
#include "lookup/title_index.h"
#include "lookup/title_lookup.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/isbn_numbers.h"
#include "shell/messages.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// The sizes are compared first because strncasecmp gets no end mark from a string_view; a longer
// value that merely starts with the blank name therefore counts as present.
bool Present(std::string_view value) {
  return !value.empty() &&
         !(value.size() == kBlankName.size() && strncasecmp(value.data(), kBlankName.data(), value.size()) == 0);
}

// The title text with each value appended by `append` (as it is, or decoded from the base's
// code page): the one place that knows which parts stand and how.
template <class Append>
std::string BuildTitleText(std::string_view author, std::string_view title, std::string_view year,
                           std::string_view pages, std::string_view isbnText, Append append) {
  std::string text;
  text.reserve(author.size() + title.size() + isbnText.size() + 32);
  if (Present(author)) append(text, author);
  text += ' ';
  if (Present(title)) append(text, title);
  text += ' ';
  // The marks of the face the user reads: "1978г. 1200с." in Russian, "1978. 1200 p." in English.
  const bool english = CurrentLanguage() == Language::English;
  if (Present(year) && IsAllDigits(year)) text += std::string(year) + (english ? "." : "г.");
  text += ' ';
  if (Present(pages) && IsAllDigits(pages)) text += std::string(pages) + (english ? " p." : "с.");
  text += ' ';
  if (Present(isbnText)) {
    text += "ISBN ";
    append(text, isbnText);
  }
  return std::string(TrimControl(text));
}

// The record an ISBN finds, as GetNameBook finds it; with `eitherForm` also by its other form
// whatever the setting (an ISBN-10 and its ISBN-13 are one edition's).
std::optional<TitleRecord> RecordOf(Engine& engine, const TitleLookup& titles, std::string_view isbn,
                                    bool eitherForm = false) {
  const std::string key = NormalizeIsbn(isbn);
  std::optional<TitleRecord> record = titles.FirstRecord(engine, key);
  if (!record && (eitherForm || engine.settings().checked("CBoxIsbnCrossLookup"))) {
    const std::string other = OtherIsbnForm(key);
    if (!other.empty()) record = titles.FirstRecord(engine, other);
  }
  return record;
}

}  // namespace

std::string TitleText(std::string_view author, std::string_view title, std::string_view year, std::string_view pages,
                      std::string_view isbnText) {
  return BuildTitleText(author, title, year, pages, isbnText, [](std::string& out, std::string_view v) { out += v; });
}

std::string_view IsbnOfTitleLine(std::string_view line) {
  const std::size_t at = line.rfind(" ISBN ");
  if (at == std::string_view::npos) return {};
  const std::string_view tail = line.substr(at + 6);
  if (tail.empty() || tail.find_first_not_of("0123456789Xx-, ") != std::string_view::npos) return {};
  return tail;
}

std::string TitleLineKey(std::string_view line) {
  const std::string_view isbn = IsbnOfTitleLine(line);
  if (!isbn.empty()) line = line.substr(0, line.size() - isbn.size() - 6);
  std::string record;
  const std::vector<std::string> words = SplitOnBlanks(line);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The pages in either face's marks ("272с.", "272 p.") are left out, and the year is its
    // digits ("1988г.", "1988.").
    if (word.size() > 3 && word.ends_with("с.") && IsAllDigits(std::string_view(word).substr(0, word.size() - 3)))
      continue;
    if (IsAllDigits(word) && i + 1 < words.size() && words[i + 1] == "p.") {
      ++i;
      continue;
    }
    std::string_view kept = word;
    if (kept.ends_with("г.") && kept.size() > 3 && IsAllDigits(kept.substr(0, kept.size() - 3)))
      kept.remove_suffix(3);
    else if (kept.ends_with('.') && kept.size() == 5 && IsAllDigits(kept.substr(0, 4)))
      kept.remove_suffix(1);
    record += (record.empty() ? "" : " ") + std::string(kept);
  }
  return FoldWords(record);
}

std::string GetNameBookLocal(const LocalIsbnBase& base, std::uint64_t record, std::optional<std::string_view> printedIsbn) {
  const BaseFields f = base.rawFields(record);
  if (base.utf8()) {
    const auto asUtf8 = [](std::string& out, std::string_view v) { out += BaseFieldText(v, true); };
    return BuildTitleText(f.field[2], f.field[1], f.field[3], f.field[4], printedIsbn.value_or(f.field[5]), asUtf8);
  }
  if (printedIsbn) {
    const std::string isbn = Utf8ToCp1251(*printedIsbn);
    return BuildTitleText(f.field[2], f.field[1], f.field[3], f.field[4], isbn, AppendCp1251AsUtf8);
  }
  return BuildTitleText(f.field[2], f.field[1], f.field[3], f.field[4], f.field[5], AppendCp1251AsUtf8);
}

std::string MySqlTitleStatement(std::string_view key) {
  return "select * from tRGB where nISBN=\"" + std::string(key) + "\"; ";
}

std::string GetNameBook(Engine& engine, const TitleLookup& titles, std::string_view isbn) {
  const std::string key = NormalizeIsbn(isbn);
  if (TrimControl(key).size() <= 4) return {};
  // No ISBN form is longer: such a line (a run of digits from a damaged text) would only make a
  // statement the server refuses, and end the run at the same book every time.
  if (key.size() > kMaxIsbnKeyLength) {
    engine.Log(TrArgs(" слишком длинный ISBN пропущен (%1 знаков): %2...",
                      {std::to_string(key.size()), key.substr(0, kMaxIsbnKeyLength)}));
    return {};
  }
  std::string found = titles.Titles(engine, key, std::nullopt);
  if (found.empty() && engine.settings().checked("CBoxIsbnCrossLookup")) {
    const std::string other = OtherIsbnForm(key);
    if (!other.empty()) found = titles.Titles(engine, other, TrimControl(isbn));
  }
  return found;
}

std::optional<OwnIsbnRecord> RecordOfOwnIsbn(Engine& engine, const TitleLookup& titles, const std::string& bookPath) {
  if (!titles.HasTitles()) return std::nullopt;
  const std::vector<std::string> lines = SplitTextLines(ReadSatelliteText(bookPath + std::string(kIsbnExt)));
  if (lines.empty()) return std::nullopt;
  const IsbnOwnership ownership = OwnershipOfBook(bookPath);
  for (const std::string& isbn : lines) {
    const std::string key = NormalizeIsbn(isbn);
    if (key.size() <= 4 || key.size() > kMaxIsbnKeyLength) continue;
    const IsbnJudgement judged = ownership.Judge(isbn);
    if (judged.owner == IsbnOwner::Cited) continue;
    std::optional<TitleRecord> record = RecordOf(engine, titles, isbn, true);
    if (!record || (judged.owner == IsbnOwner::Unsure && !ownership.Corroborates(*record))) continue;
    return OwnIsbnRecord{isbn, std::move(*record)};
  }
  return std::nullopt;
}

bool SureOwnTitle(Engine& engine, const TitleLookup& titles, const std::string& bookPath, std::string_view text,
                  const std::vector<std::string>& isbns) {
  if (isbns.empty()) return false;
  const IsbnOwnership ownership(text, ReadSatelliteText(bookPath + std::string(kInfoExt)), FileNameOf(bookPath));
  for (const std::string& isbn : isbns) {
    const IsbnJudgement judged = ownership.Judge(isbn);
    if (judged.owner != IsbnOwner::Own || judged.rank > 1) continue;
    const std::string key = NormalizeIsbn(isbn);
    if (key.size() <= 4 || key.size() > kMaxIsbnKeyLength) continue;
    if (titles.FirstRecord(engine, key) || (engine.settings().checked("CBoxIsbnCrossLookup") &&
                                            !OtherIsbnForm(key).empty() && titles.FirstRecord(engine, OtherIsbnForm(key))))
      return true;
  }
  return false;
}

bool ResolveNameBook(Engine& engine, const TitleLookup& titles, const std::string& isbnPath,
                     const std::string& nameBookPath, const std::string* layerText) {
  // Whose each ISBN is, by where the book's text prints it.
  BookIsbns own(engine, isbnPath, layerText);
  struct Found {
    int rank;
    std::string lines;
  };
  std::vector<Found> found;
  // One record is one title, though the book prints its ISBN-10 and its ISBN-13 and the base
  // keys the record by both.
  std::set<std::string> lines;
  for (const std::string& isbn : SplitTextLines(LoadTextRetry(isbnPath))) {
    const IsbnJudgement judged = own.Judge(isbn);
    if (judged.owner == IsbnOwner::Cited) continue;
    std::string t = ReplaceAllText(GetNameBook(engine, titles, isbn), "\r\n", "_cVk_");
    t = ReplaceAllText(CleanNameCompact(t), "_cVk_", "\r\n");
    if (t.empty() || t == kBlankName) continue;
    if (judged.owner == IsbnOwner::Unsure) {
      const std::optional<TitleRecord> record = RecordOf(engine, titles, isbn);
      if (!record || !own.Keep(isbn, judged, {*record})) continue;
    }
    std::string fresh;
    for (const std::string& line : SplitTextLines(t)) {
      if (lines.insert(line).second) fresh += (fresh.empty() ? "" : "\r\n") + line;
    }
    if (!fresh.empty()) found.push_back({judged.rank, std::move(fresh)});
  }
  if (found.empty()) return false;
  // The surest first: the description's and its user's, then those of an imprint or a barcode.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.rank < b.rank; });
  engine.Log(Tr(" найдено название "));
  std::string shown, text;
  for (const auto& f : found) {
    shown += (shown.empty() ? "" : "\n") + ReplaceAllText(f.lines, "\r\n", "\n");
    text += f.lines + "\r\n";
  }
  engine.Log(shown);
  // Windows-1251 as always; a title in a script it lacks is written in UTF-8 behind a mark.
  return SaveTextRetry(text, nameBookPath, TextFileForm::Cp1251OrUtf8Bom);
}

}  // namespace ambrel
