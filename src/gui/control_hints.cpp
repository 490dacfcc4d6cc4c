/*
 * Gives widgets their tooltips from one table that pairs an object name with a Russian hint. The
 * rows are constant data, so their texts are only marked for translation there; the translation
 * itself happens when AddControlHints runs over a finished widget tree. The link between a row and
 * its widget is the name alone, which nothing checks: a row whose name matches no widget is passed
 * over in silence. One table therefore serves the main window's pages and the dialogs alike, each
 * tree picking out the rows it has widgets for.
 */
#include "gui/control_hints.h"

#include <QWidget>
#include <utility>

#include "extract/book_format.h"
#include "gui/widgets.h"

namespace {

// What each control does, for the controls whose place does not say it by itself. A control that
// got its hint where it was made keeps it.
constexpr std::pair<const char*, const char*> kHints[] = {
    // The batch page.
    {"ButtonStart", QT_TRANSLATE_NOOP("Ui", "Начать поиск ISBN и названий по книгам списка")},
    {"ButtonStop", QT_TRANSLATE_NOOP("Ui", "Остановить работу: текущая книга заканчивается как после остановки")},
    {"ButtonSaveListFiles", QT_TRANSLATE_NOOP("Ui", "Сохранить список книг в файл списка (.LFs)")},
    {"ButtonLoadListFiles",
     QT_TRANSLATE_NOOP("Ui", "Загрузить список книг из файла списка (.LFs), например список книг с ошибками")},
    {"CBoxFFilter", QT_TRANSLATE_NOOP("Ui", "Оставить в списке только книги с этим сателлитом (или без него)")},
    {"CBoxInFinds", QT_TRANSLATE_NOOP("Ui", "Фильтровать уже отобранный список, а не все книги папки")},
    {"ButtonRenFindFiles", QT_TRANSLATE_NOOP("Ui", "Перенести книги списка с их сателлитами в папку найденных")},
    {"ButtonTestMySQL", QT_TRANSLATE_NOOP("Ui", "Проверить подключение к MySQL и таблицу tRGB")},
    {"ButtonSetVisibleFS", QT_TRANSLATE_NOOP("Ui", "Сделать сателлиты книг списка видимыми")},
    {"ButtonSetHideFS", QT_TRANSLATE_NOOP("Ui", "Скрыть сателлиты книг списка")},
    // The settings page.
    {"EditDir", QT_TRANSLATE_NOOP("Ui", "Папка с книгами")},
    {"ButtonGetEditDir", QT_TRANSLATE_NOOP("Ui", "Выбрать папку с книгами")},
    {"CheckBoxSubDir", QT_TRANSLATE_NOOP("Ui", "Искать книги и во вложенных папках")},
    {"EditExt", QT_TRANSLATE_NOOP("Ui", "Маски файлов книг через \";\", например {masks}")},
    {"EditDirForFind", QT_TRANSLATE_NOOP("Ui", "Папка, куда переносятся книги с найденными названиями")},
    {"ButtonGetDirForFind", QT_TRANSLATE_NOOP("Ui", "Выбрать папку для найденных книг")},
    {"EditNBazaISBN",
     QT_TRANSLATE_NOOP("Ui", "Файл локальной базы ISBN (его делают конвертеры на последних вкладках)")},
    {"ButtonGetNBazaISBN", QT_TRANSLATE_NOOP("Ui", "Выбрать файл базы ISBN")},
    {"ButtonLoadInMemISBN",
     QT_TRANSLATE_NOOP("Ui", "Загрузить базу ISBN в память: без неё названия не ищутся (если не включён MySQL)")},
    {"ButtonIndexTitles",
     QT_TRANSLATE_NOOP(
         "Ui",
         "Построить индекс названий базы ISBN (рядом с ней, файл .titles; при \"Исп. MySQL\" - индекс FULLTEXT "
         "таблицы tRGB): по нему ищутся книги без ISBN")},
    {"edtHostName", QT_TRANSLATE_NOOP("Ui", "Сервер MySQL")},
    {"EditPortMySQL", QT_TRANSLATE_NOOP("Ui", "Порт сервера MySQL (обычно 3306)")},
    {"edtDatabase", QT_TRANSLATE_NOOP("Ui", "База данных MySQL с таблицей tRGB")},
    {"edtUserName", QT_TRANSLATE_NOOP("Ui", "Пользователь MySQL")},
    {"edtPassword", QT_TRANSLATE_NOOP("Ui", "Пароль MySQL (хранится зашифрованным)")},
    {"CkBoxUseMySQL", QT_TRANSLATE_NOOP("Ui", "Искать названия в таблице MySQL вместо базы в памяти")},
    {"EPathPdfToText", QT_TRANSLATE_NOOP("Ui", "Папка программ pdfinfo и pdftotext (пусто: искать в PATH)")},
    {"ButtonGetEPathPdfToText", QT_TRANSLATE_NOOP("Ui", "Выбрать папку программ для PDF")},
    {"EditCfgPdf", QT_TRANSLATE_NOOP("Ui", "Имя файла настроек pdfinfo и pdftotext в их папке (необязательно)")},
    {"EPathDjvuToText", QT_TRANSLATE_NOOP("Ui", "Папка программ djvused и djvutxt (пусто: искать в PATH)")},
    {"ButtonGetEPathDjvuToText", QT_TRANSLATE_NOOP("Ui", "Выбрать папку программ для DjVu")},
    {"SpinEditStrBegin", QT_TRANSLATE_NOOP("Ui", "Сколько страниц читать с начала книги")},
    {"SpinEditStrEnd", QT_TRANSLATE_NOOP("Ui", "Сколько страниц читать с конца книги")},
    {"CBoxIsbnCheckDigit", QT_TRANSLATE_NOOP("Ui", "Принимать только ISBN с верной контрольной цифрой")},
    {"CBoxIsbnCrossLookup",
     QT_TRANSLATE_NOOP("Ui", "Искать название и по парному ISBN (ISBN-10 для ISBN-13 и наоборот)")},
    {"ButtonGetDirExchCuneiForm", QT_TRANSLATE_NOOP("Ui", "Выбрать папку обмена с программой распознавания")},
    {"SpinEditCompressionQuality", QT_TRANSLATE_NOOP("Ui", "Качество JPEG страниц для распознавания")},
    {"SpinEditScale", QT_TRANSLATE_NOOP("Ui", "Разрешение страниц для распознавания (точек на дюйм)")},
    {"CBoxUseOCR", QT_TRANSLATE_NOOP("Ui", "Распознавать страницы книг без текстового слоя")},
    {"CBoxUseOCRAll", QT_TRANSLATE_NOOP("Ui", "Распознавать и книги, у которых название уже найдено")},
    {"CheckBoxFInfo",
     QT_TRANSLATE_NOOP("Ui", "Пропускать книги с сателлитом .info: так продолжают остановленный прогон")},
    {"CheckBoxFTxt", QT_TRANSLATE_NOOP("Ui", "Пропускать книги с сателлитом .txt")},
    {"CheckBoxFISBN", QT_TRANSLATE_NOOP("Ui", "Пропускать книги с сателлитом .ISBN")},
    {"CheckBoxFNameBook", QT_TRANSLATE_NOOP("Ui", "Пропускать книги с найденным названием (.NameBook)")},
    {"CheckBoxFTTH", QT_TRANSLATE_NOOP("Ui", "Пропускать книги с сателлитом .tth")},
    {"CheckBoxFED2K", QT_TRANSLATE_NOOP("Ui", "Пропускать книги с сателлитом .ED2K")},
    {"CheckBoxError", QT_TRANSLATE_NOOP("Ui", "Пропускать книги с флагом ошибки (.Error)")},
    // The catalogues.
    {"EditUrlCrossref",
     QT_TRANSLATE_NOOP("Ui", "Адрес интерфейса Crossref: по нему ищутся статьи по DOI (запрос /works/DOI)")},
    {"EditMailtoCrossref",
     QT_TRANSLATE_NOOP("Ui",
                       "Ваш e-mail: Crossref просит вежливых клиентов называть его (уходит в заголовке User-Agent)")},
    {"EditUrlArxiv",
     QT_TRANSLATE_NOOP("Ui", "Адрес интерфейса arXiv: по нему ищутся статьи по идентификатору arXiv (/api/query)")},
    {"SpinEditWaitArxiv",
     QT_TRANSLATE_NOOP("Ui", "Сколько секунд ждать между запросами к arXiv (arXiv просит не меньше трёх)")},
    {"ButtonStartDoi",
     QT_TRANSLATE_NOOP("Ui", "Найти названия статей списка без названия по их DOI и идентификаторам arXiv")},
    {"ButtonStopDoi", QT_TRANSLATE_NOOP("Ui", "Остановить поиск статей")},
    {"ButtonGetDirDuplicates", QT_TRANSLATE_NOOP("Ui", "Выбрать папку для лишних копий")},
    {"EditUrlSigla", QT_TRANSLATE_NOOP("Ui", "Адрес сводного каталога")},
    {"SpinEditCountDSigla",
     QT_TRANSLATE_NOOP("Ui", "Сколько раз повторить загрузку страницы, пока каталог не отвечает записью")},
    {"SpinEditWaitSigla", QT_TRANSLATE_NOOP("Ui", "Пауза перед каждой повторной загрузкой, с")},
    {"ButtonStartSigla", QT_TRANSLATE_NOOP("Ui", "Искать названия книг списка с ISBN в сводном каталоге")},
    {"Button2", QT_TRANSLATE_NOOP("Ui", "Остановить поиск в каталоге")},
    {"EditScript", QT_TRANSLATE_NOOP("Ui", "Шаблон запроса к каталогу библиотеки (адрес с ISBN книги)")},
    {"ButtonStartScript", QT_TRANSLATE_NOOP("Ui", "Искать названия книг списка с ISBN в каталоге библиотеки")},
    {"ButtonStopScript", QT_TRANSLATE_NOOP("Ui", "Остановить поиск в каталоге библиотеки")},
    {"EditUrlOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Адрес Open Library")},
    {"SpinEditWaitOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Пауза между запросами к Open Library, с")},
    {"ButtonStartOpenLibraryLookup", QT_TRANSLATE_NOOP("Ui", "Искать названия книг списка с ISBN в Open Library")},
    {"ButtonStopOpenLibraryLookup", QT_TRANSLATE_NOOP("Ui", "Остановить поиск в Open Library")},
    // The converters.
    {"EditFileOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Дамп изданий Open Library (ol_dump_editions...txt.gz)")},
    {"ButtonLoadEditFileOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Выбрать дамп изданий")},
    {"EditFileOpenLibraryAuthors",
     QT_TRANSLATE_NOOP("Ui", "Дамп авторов Open Library (необязательно: без него нет имён авторов)")},
    {"ButtonLoadEditFileOpenLibraryAuthors", QT_TRANSLATE_NOOP("Ui", "Выбрать дамп авторов")},
    {"EditFileOpenLibraryTxt", QT_TRANSLATE_NOOP("Ui", "Файл базы ISBN, который будет сделан")},
    {"ButtonLoadFileOpenLibraryTxt", QT_TRANSLATE_NOOP("Ui", "Выбрать файл базы ISBN")},
    {"CBoxWithISBNOnlyOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Брать только издания с ISBN")},
    {"CBoxAppendOpenLibrary", QT_TRANSLATE_NOOP("Ui", "Дописать к базе, а не заменить её")},
    {"ButtonOpenLibraryStart", QT_TRANSLATE_NOOP("Ui", "Сделать базу ISBN из дампов Open Library")},
    {"ButtonOpenLibraryStop", QT_TRANSLATE_NOOP("Ui", "Остановить преобразование: база остаётся прежней")},
    {"EditFileOzon", QT_TRANSLATE_NOOP("Ui", "XML-выгрузка магазина")},
    {"ButtonLoadEditFileOzon", QT_TRANSLATE_NOOP("Ui", "Выбрать XML-выгрузку")},
    {"EditFileOzonTxt", QT_TRANSLATE_NOOP("Ui", "Файл базы ISBN, который будет сделан (заменяется)")},
    {"ButtonLoadFileOzonTxt", QT_TRANSLATE_NOOP("Ui", "Выбрать файл базы ISBN")},
    {"CkBoxOzonToMySQL",
     QT_TRANSLATE_NOOP("Ui", "Писать строки для загрузки в таблицу MySQL tRGB вместо записей базы")},
    {"CBoxWithISBNOnlyOzon", QT_TRANSLATE_NOOP("Ui", "Брать только книги с ISBN")},
    {"CBoxNoBlank_name", QT_TRANSLATE_NOOP("Ui", "Пустое значение оставить пустым, а не писать \"blank_name\"")},
    {"ButtonOzonStart", QT_TRANSLATE_NOOP("Ui", "Сделать базу ISBN из XML-выгрузки")},
    {"ButtonOzonStop", QT_TRANSLATE_NOOP("Ui", "Остановить преобразование")},
    {"EditFileRGB", QT_TRANSLATE_NOOP("Ui", "CSV-выгрузка каталога библиотеки")},
    {"ButtonLoadEditFileRGB", QT_TRANSLATE_NOOP("Ui", "Выбрать CSV-выгрузку")},
    {"EditFileRGBTxt", QT_TRANSLATE_NOOP("Ui", "Файл базы ISBN, к которому дописываются записи")},
    {"ButtonLoadFileRGBTxt", QT_TRANSLATE_NOOP("Ui", "Выбрать файл базы ISBN")},
    {"CBoxRGBtoMySQL", QT_TRANSLATE_NOOP("Ui", "Писать строки для загрузки в таблицу MySQL tRGB вместо записей базы")},
    {"CBoxWithISBNOnly", QT_TRANSLATE_NOOP("Ui", "Брать только записи с ISBN")},
    {"ButtonRGBStart", QT_TRANSLATE_NOOP("Ui", "Сделать базу ISBN из CSV-выгрузки")},
    {"ButtonRGBStop", QT_TRANSLATE_NOOP("Ui", "Остановить преобразование")},
    // The exit page and the dialogs.
    {"ButtonExit", QT_TRANSLATE_NOOP("Ui", "Сохранить настройки и закрыть программу")},
    {"EditRenameTemplate",
     QT_TRANSLATE_NOOP("Ui", "Шаблон нового имени: %title% %author% %year% %publisher% %isbn% %namebook%")},
    {"ButtonRenamePreview", QT_TRANSLATE_NOOP("Ui", "Показать новые имена, ничего не переименовывая")},
    {"ButtonRenameStart", QT_TRANSLATE_NOOP("Ui", "Переименовать книги с их сателлитами и записать журнал для отмены")},
    {"ButtonRenameClose", QT_TRANSLATE_NOOP("Ui", "Закрыть окно")},
    {"ButtonSetFlag", QT_TRANSLATE_NOOP("Ui", "Поставить флаг ошибки последней книге")},
    {"ButtonDelFlag", QT_TRANSLATE_NOOP("Ui", "Снять флаг ошибки последней книги")},
    {"ButtonOpen", QT_TRANSLATE_NOOP("Ui", "Открыть последнюю книгу")},
    {"ButtonOpenDir", QT_TRANSLATE_NOOP("Ui", "Открыть папку последней книги")},
};

}  // namespace

// Call it once the widgets below `top` exist and have their object names, since one made or named
// later is not found, and after any translator is installed, since the text is translated here and
// stored as finished text. `top` itself gets no hint, only its descendants. A second call on the
// same tree fills in widgets that still have no tooltip and leaves the others alone, so it does
// not bring existing hints into a newly chosen language; for that the old tooltips would have to
// be cleared first.
void AddControlHints(QWidget& top) {
  // Rows are taken in table order, and that matters only if a name is listed twice: the first row
  // fills the tooltip and the later one then finds it taken. Both halves of a pair are pointers to
  // string literals, so nothing here has to be copied or freed. When a control is renamed, its row
  // must be renamed too, or the hint disappears without an error. The catalogue controls are
  // spelled in kCatalogueViews as well: the stop button of the lookup-union page is "Button2"
  // there and in this table.
  for (const auto& [name, hint] : kHints) {
    // The search goes through all levels below `top`, not just direct children, so controls nested
    // in tabs and group boxes are reached. The name must match the whole object name, case
    // included: "EditDir" does not also pick up "EditDirForFind". The result is a list because Qt
    // does not require object names to be unique; if several widgets share a name, each of them
    // gets the hint. No match gives an empty list, and the loop moves on to the next row.
    for (QWidget* w : top.findChildren<QWidget*>(name)) {
      // A tooltip set where the control was made wins, so the table only fills gaps. Translation
      // comes first and WithFormatLists second: the lookup needs the source text exactly as it
      // stands in the table, {masks} included, and a translation of the EditExt hint has to carry
      // {masks} over unchanged. The percent marks in the EditRenameTemplate hint, such as %title%,
      // are text for the user to read. The " и " passed along is translated too, to stay in the
      // language of the hint; its spaces are part of the text looked up. Ui::tr(hint) gets a
      // variable, which Qt's extraction tool cannot read, hence the QT_TRANSLATE_NOOP around each
      // row's text.
      if (w->toolTip().isEmpty())
        w->setToolTip(ToQString(ambrel::WithFormatLists(ToStdString(Ui::tr(hint)), ToStdString(Ui::tr(" и ")))));
    }
  }
}
