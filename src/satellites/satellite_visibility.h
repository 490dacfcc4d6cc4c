#pragma once
// Hiding and showing a book's satellites, deleting its titles, and the list-wide tools built on that.

#include <string>

#include "shell/messages.h"

namespace ambrel {

class Engine;

// Each existing satellite of the book (but ".Error") gets the hidden attribute alone. Always true;
// a change the file system refuses is ignored.
bool HideSatellites(const std::string& bookPath);
// The same, with no attribute left.
bool ShowSatellites(const std::string& bookPath);

// Hide all / Show all over the work list: status "i\last" at every hundredth entry, which is also
// where a Stop gets through.
void SetSatellitesHiddenForList(Engine& engine, bool hidden);

// Deletes the ".NameBook" satellites of the listed books after a Yes to the question; the book's
// other satellites are hidden again when RGroupSetFAtt is "Да". False when the answer was No.
bool DeleteTitleSatellites(Engine& engine);

inline constexpr std::string_view kDeleteTitlesQuestion =
    TrLater("Вы хотите удалить сателлиты *.NameBook, у отобранных файлов (pdf,djvu)?");

}  // namespace ambrel
