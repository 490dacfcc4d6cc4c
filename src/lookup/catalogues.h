#pragma once
// The two online catalogues: a library catalogue whose result page has three marked table cells,
// and a union catalogue whose records stand between two comment markers. Each looks the ISBNs of
// a book's ".ISBN" satellite up and writes what it finds to its ".NameBook" satellite.
//
// Pages are fetched into one page file of the run ("temp.htm"); the parsers work on its text as
// Windows-1251, one byte a character, as the catalogues' markers and cell rules count them.

#include <chrono>
#include <string>
#include <string_view>

#include "shell/messages.h"

namespace ambrel {

class Engine;

// A run's page file and the engine it reports through. `failure` holds the reason of the first
// download of the book in hand that failed (a look-up that could not be made is not "not
// found"); the run clears it before each book.
struct CataloguePage {
  Engine& engine;
  std::string path;
  std::string failure;
  std::chrono::steady_clock::time_point lastRequest{};  // for a catalogue that asks for pauses
  std::chrono::steady_clock::time_point lastArxivRequest{};  // arXiv's own pause, beside Crossref
};

// Fetches the page of one ISBN: every "%ISBN%" of the template replaced by it percent-encoded,
// the NUL bytes of the page made spaces, a UTF-8 page made Windows-1251. False when nothing came;
// `failure`, when given, then gets the reason of a download that failed.
[[nodiscard]] bool FetchCataloguePage(CataloguePage& page, const std::string& urlTemplate, const std::string& isbn,
                                      std::string* failure = nullptr);

// The percentage of a union page's progress bar; -1 when the page has none.
int ProgressPercent(const std::string& page);

// The library catalogue page's note (STextInfo) and the union catalogue's help beside its log.
inline constexpr std::string_view kScriptInfoText = TrLater(
    "Поиск выполняется скриптом на сервере каталога, минуя его формы запроса. Возвращённая страница "
    "анализируется, и найденное название записывается в файл с именем файла-книги и расширением "
    ".NameBook. В ссылке %ISBN% заменяется на ISBN книги. Пример:\n"
    "http://<сервер каталога>/F/<ключ сессии>?func=find-b&request=%ISBN%&find_code=WIB&adjacent= N&x=25&y=12");

inline constexpr std::string_view kSiglaHelpText = TrLater(
    "Поиск в сводном каталоге: для каждой книги с файлом *.ISBN и без *.NameBook страница каталога "
    "загружается по шаблону UrlSigla (%ISBN% заменяется на ISBN), через паузу загружается ещё раз и "
    "повторно, пока каталог отвечает \"Не найдено ни одной записи.\".\n\n"
    "Шаблон содержит маркер состояния поиска, который сайт выдаёт на время сеанса. Чтобы получить "
    "свежий: откройте сайт каталога в браузере, выполните поиск по любому ISBN, скопируйте адрес "
    "страницы результатов из адресной строки, замените в нём номер ISBN на %ISBN% и вставьте в поле "
    "UrlSigla.\n\n"
    "Кол.повторных загр. - сколько раз повторить загрузку, если ничего не найдено; Интервал - пауза "
    "между загрузками в секундах. Во время пауз окно работает, кнопка Stop Sigla останавливает поиск.");

// The library catalogue.
std::string DropRepeats(std::string_view utf8);
std::string ParseLibraryPage(const std::string& path, const std::string& isbn);
std::string GetNameBookScript(CataloguePage& page, const std::string& urlTemplate, const std::string& isbn);
// With the template of EditScript; true when something was found and the satellite written. A
// line that is a clean ISBN (digits, X and hyphens) is asked as written, any other line by its
// normalised form.
bool FindNameBookScript(CataloguePage& page, const std::string& isbnPath, const std::string& nameBookPath);

// The union catalogue.
bool PageHasRecords(const std::string& path);
std::string ParseUnionPage(const std::string& path, const std::string& isbn);
// Two downloads W seconds apart, then up to N more while the page says it found nothing. The
// pauses serve the window, and a stop ends them (and the look-up) at once. N or W below 0 count
// as 0.
std::string GetNameBookUnion(CataloguePage& page, const std::string& urlTemplate, const std::string& isbn, int repeats,
                             int waitSeconds);
// With EditUrlSigla, SpinEditCountDSigla and SpinEditWaitSigla; each non-blank ISBN as written,
// then normalised when that found nothing.
bool FindNameBookUnion(CataloguePage& page, const std::string& isbnPath, const std::string& nameBookPath);

}  // namespace ambrel
