// The English of every text the program shows or logs, by its Russian text as it stands in the
// code (see messages.h). Placeholders %1 to %9 stand where the Russian has them, in any order the
// English needs. A test holds the table to the code both ways.
#include "shell/messages.h"

namespace ambrel {
namespace {

// The Russian side is a key compared byte for byte, so leading blanks, colons and commas count.
// Many rows are pieces that callers join: with English chosen, LookupSummary turns 10 listed, 7
// found, 3 not found and 65 seconds into "Summary: books listed 10, titles found 7, not found 3,
// time 1:05", and the ", " at the head of a piece is what parts it from the one before. Each piece
// numbers its placeholders from %1 again. Adjacent literals without a comma between them form one
// string, so a long text broken over two source lines is still one key.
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
    // The batch: its pipelines, its list, pauses, the catalogues' summary.
    {" название из самой книги ", " title from the book itself "},
    {"Страниц %1", "Pages %1"},
    {" найден ISBN ", " ISBN found "},
    {"Ошибка, текстовый слой не извлечен! ", "Error, the text layer was not extracted! "},
    {"текстовый слой не извлечён", "the text layer was not extracted"},
    {" после распоз. найден ISBN ", " ISBN found after recognition "},
    {"распознавание не дало текста", "recognition gave no text"},
    {"текст не извлечён", "no text extracted"},
    {" найдены DOI/arXiv ", " DOI/arXiv found "},
    {"Не удалось записать список книг с ошибками %1", "Could not write the list of failed books %1"},
    {"Нет источника названий: база ISBN не загружена (\"Загрузка в память\"), MySQL не используется. Текст и ISBN "
     "будут извлечены, названия - нет.",
     "No source of titles: the ISBN base is not loaded (\"Load into memory\"), MySQL is not used. Text and ISBNs will "
     "be extracted, titles will not."},
    {"Повторы в списке пропущены: %1 (каждая книга обрабатывается один раз)",
     "Repeats in the list passed over: %1 (each book is worked on once)"},
    {" Приостановлен ", " Paused "},
    {" Продолжаю ", " Going on "},
    {"Итог (остановлено)", "Summary (stopped)"},
    {": книг в списке %1, названия найдены %2, не найдены %3", ": books listed %1, titles found %2, not found %3"},
    {", ошибок загрузки %1", ", failed downloads %1"},
    {", осталось %1", ", %1 left"},
    {"Нет папки с книгами \"%1\" (%2)", "No book folder \"%1\" (%2)"},
    {"В папке с книгами \"%1\" нет ни одной книги по маскам \"%2\"",
     "The book folder \"%1\" holds no book matching the masks \"%2\""},
    {" (подпапки не просмотрены)", " (subfolders not searched)"},
    {"Часть %1 из %2 не существует: список пуст (SpinEditShardIndex больше SpinEditShardCount)",
     "Part %1 of %2 does not exist: the list is empty (SpinEditShardIndex is above SpinEditShardCount)"},
    {"Часть %1 из %2: книг в ней %3 из %4", "Part %1 of %2: %3 of %4 books in it"},
};

}  // namespace

// The span covers kEnglish itself and takes its length from the array, so a new row needs no count
// changed here. The array and its literals last as long as the program, which lets the lookup map
// hold plain views and lets Tr return one without copying. The order of the rows does not matter
// to the lookup, as they go into a hash map; were a Russian text entered twice, emplace would keep
// the first English and pass over the second.
std::span<const std::pair<std::string_view, std::string_view>> EnglishTexts() { return kEnglish; }

}  // namespace ambrel
