#pragma once
// Re-finding titles: the title look-up once more for every listed book that has an ".ISBN"
// satellite, in the local base or in MySQL, without extracting any text.

namespace ambrel {

class Engine;
class TitleSources;

// "Заново найти назв. книг в лок.  базе РГБ": for every item of the list as it stands, the
// book's satellites are shown, its ".ISBN" (when it has one) is resolved again and
// "Найдено назв. для " or "НЕ найдено назв. для " + the book goes to the library catalogue's log; with "Да"
// the satellites are hidden again. A found title replaces the ".NameBook"; none leaves it as it
// was. With "Исп. MySQL" the run connects first and disconnects however it ends. Stop ends it
// after the book in hand.
void ReFindNameBooks(Engine& engine, TitleSources& sources);

}  // namespace ambrel
