#include "gui/control_hints.h"

#include <QWidget>
#include <utility>

#include "extract/book_format.h"

namespace {

// What each control does, for the controls whose place does not say it by itself. A control that
// got its hint where it was made keeps it.
constexpr std::pair<const char*, const char*> kHints[] = {
    // The batch page.
    {"ButtonStart", "Начать поиск ISBN и названий по книгам списка"},
    {"ButtonStop", "Остановить работу: текущая книга заканчивается как после остановки"},
    {"ButtonSaveListFiles", "Сохранить список книг в файл списка (.LFs)"},
    {"ButtonLoadListFiles", "Загрузить список книг из файла списка (.LFs), например список книг с ошибками"},
    {"CBoxFFilter", "Оставить в списке только книги с этим сателлитом (или без него)"},
    {"CBoxInFinds", "Фильтровать уже отобранный список, а не все книги папки"},
    {"ButtonRenFindFiles", "Перенести книги списка с их сателлитами в папку найденных"},
    {"ButtonTestMySQL", "Проверить подключение к MySQL и таблицу tRGB"},
    {"ButtonSetVisibleFS", "Сделать сателлиты книг списка видимыми"},
    {"ButtonSetHideFS", "Скрыть сателлиты книг списка"},
    // The settings page.
    {"EditDir", "Папка с книгами"},
    {"ButtonGetEditDir", "Выбрать папку с книгами"},
    {"CheckBoxSubDir", "Искать книги и во вложенных папках"},
    {"EditExt", "Маски файлов книг через \";\", например {masks}"},
    {"EditDirForFind", "Папка, куда переносятся книги с найденными названиями"},
    {"ButtonGetDirForFind", "Выбрать папку для найденных книг"},
    {"EditNBazaISBN", "Файл локальной базы ISBN (его делают конвертеры на последних вкладках)"},
    {"ButtonGetNBazaISBN", "Выбрать файл базы ISBN"},
    {"ButtonLoadInMemISBN", "Загрузить базу ISBN в память: без неё названия не ищутся (если не включён MySQL)"},
    {"ButtonIndexTitles",
     "Построить индекс названий базы ISBN (рядом с ней, файл .titles; при \"Исп. MySQL\" - индекс FULLTEXT "
     "таблицы tRGB): по нему ищутся книги без ISBN"},
    {"edtHostName", "Сервер MySQL"},
    {"EditPortMySQL", "Порт сервера MySQL (обычно 3306)"},
    {"edtDatabase", "База данных MySQL с таблицей tRGB"},
    {"edtUserName", "Пользователь MySQL"},
    {"edtPassword", "Пароль MySQL (хранится зашифрованным)"},
    {"CkBoxUseMySQL", "Искать названия в таблице MySQL вместо базы в памяти"},
    {"EPathPdfToText", "Папка программ pdfinfo и pdftotext (пусто: искать в PATH)"},
    {"ButtonGetEPathPdfToText", "Выбрать папку программ для PDF"},
    {"EditCfgPdf", "Имя файла настроек pdfinfo и pdftotext в их папке (необязательно)"},
    {"EPathDjvuToText", "Папка программ djvused и djvutxt (пусто: искать в PATH)"},
    {"ButtonGetEPathDjvuToText", "Выбрать папку программ для DjVu"},
    {"SpinEditStrBegin", "Сколько страниц читать с начала книги"},
    {"SpinEditStrEnd", "Сколько страниц читать с конца книги"},
    {"CBoxIsbnCheckDigit", "Принимать только ISBN с верной контрольной цифрой"},
    {"CBoxIsbnCrossLookup", "Искать название и по парному ISBN (ISBN-10 для ISBN-13 и наоборот)"},
    {"ButtonGetDirExchCuneiForm", "Выбрать папку обмена с программой распознавания"},
    {"SpinEditCompressionQuality", "Качество JPEG страниц для распознавания"},
    {"SpinEditScale", "Разрешение страниц для распознавания (точек на дюйм)"},
    {"CBoxUseOCR", "Распознавать страницы книг без текстового слоя"},
    {"CBoxUseOCRAll", "Распознавать и книги, у которых название уже найдено"},
    {"CheckBoxFInfo", "Пропускать книги с сателлитом .info: так продолжают остановленный прогон"},
    {"CheckBoxFTxt", "Пропускать книги с сателлитом .txt"},
    {"CheckBoxFISBN", "Пропускать книги с сателлитом .ISBN"},
    {"CheckBoxFNameBook", "Пропускать книги с найденным названием (.NameBook)"},
    {"CheckBoxFTTH", "Пропускать книги с сателлитом .tth"},
    {"CheckBoxFED2K", "Пропускать книги с сателлитом .ED2K"},
    {"CheckBoxError", "Пропускать книги с флагом ошибки (.Error)"},
    // The catalogues.
    {"EditUrlCrossref", "Адрес интерфейса Crossref: по нему ищутся статьи по DOI (запрос /works/DOI)"},
    {"EditMailtoCrossref",
     "Ваш e-mail: Crossref просит вежливых клиентов называть его (уходит в заголовке User-Agent)"},
    {"EditUrlArxiv", "Адрес интерфейса arXiv: по нему ищутся статьи по идентификатору arXiv (/api/query)"},
    {"SpinEditWaitArxiv", "Сколько секунд ждать между запросами к arXiv (arXiv просит не меньше трёх)"},
    {"ButtonStartDoi", "Найти названия статей списка без названия по их DOI и идентификаторам arXiv"},
    {"ButtonStopDoi", "Остановить поиск статей"},
    {"ButtonGetDirDuplicates", "Выбрать папку для лишних копий"},
    {"EditUrlSigla", "Адрес сводного каталога"},
    {"SpinEditCountDSigla", "Сколько раз повторить загрузку страницы, пока каталог не отвечает записью"},
    {"SpinEditWaitSigla", "Пауза перед каждой повторной загрузкой, с"},
    {"ButtonStartSigla", "Искать названия книг списка с ISBN в сводном каталоге"},
    {"Button2", "Остановить поиск в каталоге"},
    {"EditScript", "Шаблон запроса к каталогу библиотеки (адрес с ISBN книги)"},
    {"ButtonStartScript", "Искать названия книг списка с ISBN в каталоге библиотеки"},
    {"ButtonStopScript", "Остановить поиск в каталоге библиотеки"},
    {"EditUrlOpenLibrary", "Адрес Open Library"},
    {"SpinEditWaitOpenLibrary", "Пауза между запросами к Open Library, с"},
    {"ButtonStartOpenLibraryLookup", "Искать названия книг списка с ISBN в Open Library"},
    {"ButtonStopOpenLibraryLookup", "Остановить поиск в Open Library"},
    // The converters.
    {"EditFileOpenLibrary", "Дамп изданий Open Library (ol_dump_editions...txt.gz)"},
    {"ButtonLoadEditFileOpenLibrary", "Выбрать дамп изданий"},
    {"EditFileOpenLibraryAuthors", "Дамп авторов Open Library (необязательно: без него нет имён авторов)"},
    {"ButtonLoadEditFileOpenLibraryAuthors", "Выбрать дамп авторов"},
    {"EditFileOpenLibraryTxt", "Файл базы ISBN, который будет сделан"},
    {"ButtonLoadFileOpenLibraryTxt", "Выбрать файл базы ISBN"},
    {"CBoxWithISBNOnlyOpenLibrary", "Брать только издания с ISBN"},
    {"CBoxAppendOpenLibrary", "Дописать к базе, а не заменить её"},
    {"ButtonOpenLibraryStart", "Сделать базу ISBN из дампов Open Library"},
    {"ButtonOpenLibraryStop", "Остановить преобразование: база остаётся прежней"},
    {"EditFileOzon", "XML-выгрузка магазина"},
    {"ButtonLoadEditFileOzon", "Выбрать XML-выгрузку"},
    {"EditFileOzonTxt", "Файл базы ISBN, который будет сделан (заменяется)"},
    {"ButtonLoadFileOzonTxt", "Выбрать файл базы ISBN"},
    {"CkBoxOzonToMySQL", "Писать строки для загрузки в таблицу MySQL tRGB вместо записей базы"},
    {"CBoxWithISBNOnlyOzon", "Брать только книги с ISBN"},
    {"CBoxNoBlank_name", "Пустое значение оставить пустым, а не писать \"blank_name\""},
    {"ButtonOzonStart", "Сделать базу ISBN из XML-выгрузки"},
    {"ButtonOzonStop", "Остановить преобразование"},
    {"EditFileRGB", "CSV-выгрузка каталога библиотеки"},
    {"ButtonLoadEditFileRGB", "Выбрать CSV-выгрузку"},
    {"EditFileRGBTxt", "Файл базы ISBN, к которому дописываются записи"},
    {"ButtonLoadFileRGBTxt", "Выбрать файл базы ISBN"},
    {"CBoxRGBtoMySQL", "Писать строки для загрузки в таблицу MySQL tRGB вместо записей базы"},
    {"CBoxWithISBNOnly", "Брать только записи с ISBN"},
    {"ButtonRGBStart", "Сделать базу ISBN из CSV-выгрузки"},
    {"ButtonRGBStop", "Остановить преобразование"},
    // The exit page and the dialogs.
    {"ButtonExit", "Сохранить настройки и закрыть программу"},
    {"EditRenameTemplate", "Шаблон нового имени: %title% %author% %year% %publisher% %isbn% %namebook%"},
    {"ButtonRenamePreview", "Показать новые имена, ничего не переименовывая"},
    {"ButtonRenameStart", "Переименовать книги с их сателлитами и записать журнал для отмены"},
    {"ButtonRenameClose", "Закрыть окно"},
    {"ButtonSetFlag", "Поставить флаг ошибки последней книге"},
    {"ButtonDelFlag", "Снять флаг ошибки последней книги"},
    {"ButtonOpen", "Открыть последнюю книгу"},
    {"ButtonOpenDir", "Открыть папку последней книги"},
};

}  // namespace

void AddControlHints(QWidget& top) {
  for (const auto& [name, hint] : kHints) {
    for (QWidget* w : top.findChildren<QWidget*>(name)) {
      if (w->toolTip().isEmpty()) w->setToolTip(QString::fromStdString(ambrel::WithFormatLists(hint, " и ")));
    }
  }
}
