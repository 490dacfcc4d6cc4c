// The English of every text the program shows or logs, by its Russian text as it stands in the
// code (see messages.h). Placeholders %1 to %9 stand where the Russian has them, in any order the
// English needs. A test holds the table to the code both ways.
#include "shell/messages.h"

namespace ambrel {
namespace {

constexpr std::pair<std::string_view, std::string_view> kEnglish[] = {
    // One book of the batch and the batch's summary.
    {"Итог (обработка остановлена)", "Summary (stopped)"},
    {"Итог", "Summary"},
    {": книг в списке %1, обработано %2", ": books listed %1, processed %2"},
    {", остановлено %1", ", stopped %1"},
    {", пропущено %1, названия найдены %2", ", skipped %1, titles found %2"},
    {" (по тексту %1)", " (by their text %1)"},
    {", ISBN без названия %1, ошибок %2", ", ISBNs without a title %1, errors %2"},
    {" (список: %1)", " (list: %1)"},
    {", время %1", ", time %1"},
    {"не файл %1: в нём нет \"%2\"", "not a %1 file: it holds no \"%2\""},
    {"формат файла не поддерживается", "the file's format is not supported"},
    {"неизвестная ошибка", "unknown error"},
    {" Ошибка книги: %1", " Book failed: %1"},
    {" Не удалось записать итог книги в %1", " Could not write the book's outcome to %1"},
    {"%1/%2 ---  Обработка файла - %3", "%1/%2 ---  Working on - %3"},
    {" нет такого файла (или это не обычный файл), пропущен", " no such file (or not a regular file), passed over"},
    {"нет такого файла (или это не обычный файл)", "no such file (or not a regular file)"},
    {" пропущен", " skipped"},
    {"есть %1", "has %1"},
    {" Не могу удалить все файлы сателлиты у %1", " Cannot delete all the satellites of %1"},
    {"обработка остановлена", "stopped"},
    {" --- время обработки файла %1 сек", " --- time on the file %1 s"},
};

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> EnglishTexts() { return kEnglish; }

}  // namespace ambrel
