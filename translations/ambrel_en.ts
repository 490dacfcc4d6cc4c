<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Ui</name>
    <message>
        <source>Результаты</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>Дубликаты</source>
        <translation>Duplicates</translation>
    </message>
    <message>
        <source>Сохранить список файлов</source>
        <translation>Save the file list</translation>
    </message>
    <message>
        <source>Загрузить список файлов</source>
        <translation>Load a file list</translation>
    </message>
    <message>
        <source>Ввести ISBN вручную</source>
        <translation>Enter the ISBN by hand</translation>
    </message>
    <message>
        <source>ISBN, как он напечатан в книге
</source>
        <translation>The ISBN as printed in the book
</translation>
    </message>
    <message>
        <source>Название найдено: %1</source>
        <translation>Title found: %1</translation>
    </message>
    <message>
        <source>ISBN записан, название не найдено: %1</source>
        <translation>ISBN written, no title found: %1</translation>
    </message>
    <message>
        <source>У книги нет кандидатов названия: %1</source>
        <translation>The book has no title candidates: %1</translation>
    </message>
    <message>
        <source>Выбрать название</source>
        <translation>Choose the title</translation>
    </message>
    <message>
        <source>Название книги
</source>
        <translation>Title of the book
</translation>
    </message>
    <message>
        <source>Название выбрано: %1</source>
        <translation>Title chosen: %1</translation>
    </message>
    <message>
        <source>Экспорт ссылок</source>
        <translation>Export references</translation>
    </message>
    <message>
        <source>Выгружено ссылок: %1, книг без названия (не выгружены): %2, %3</source>
        <translation>References exported: %1, books without a title (not exported): %2, %3</translation>
    </message>
    <message>
        <source>Не удалось сохранить настройки в %1: %2</source>
        <translation>Could not save the settings in %1: %2</translation>
    </message>
    <message>
        <source> Выбор каталога </source>
        <translation> Choose a folder </translation>
    </message>
    <message>
        <source>Дождитесь окончания текущей операции или остановите её</source>
        <translation>Wait for the current operation to end or stop it</translation>
    </message>
    <message>
        <source>Остановлено. </source>
        <translation>Stopped. </translation>
    </message>
    <message>
        <source>Ошибка: </source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>*.LFs - список файлов (*.LFs);;Все файлы (*)</source>
        <translation>*.LFs - file list (*.LFs);;All files (*)</translation>
    </message>
    <message>
        <source>*.LFs - список файлов (*.LFs *.lfs)</source>
        <translation>*.LFs - file list (*.LFs *.lfs)</translation>
    </message>
    <message>
        <source>Нечего возвращать: дубликаты ещё не переносились</source>
        <translation>Nothing to move back: no duplicates have been moved yet</translation>
    </message>
    <message>
        <source>Файлы отобранные для обработки (Щелкни ЗДЕСЬ,  что бы обновить список)</source>
        <translation>Files chosen for processing (click HERE to refresh the list)</translation>
    </message>
    <message>
        <source>Текст документа</source>
        <translation>Document text</translation>
    </message>
    <message>
        <source>Протокол работы</source>
        <translation>Work log</translation>
    </message>
    <message>
        <source>Имя книги</source>
        <translation>Book title</translation>
    </message>
    <message>
        <source>Хэш</source>
        <translation>Hash</translation>
    </message>
    <message>
        <source> Управление </source>
        <translation> Control </translation>
    </message>
    <message>
        <source>Старт!</source>
        <translation>Start!</translation>
    </message>
    <message>
        <source>Остановить обработку</source>
        <translation>Stop processing</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Внимание! Это только запрос на остановку (Паузу)!</source>
        <translation>Note: this only asks for a stop (a pause)!</translation>
    </message>
    <message>
        <source>Показ.файлы имеющ.</source>
        <translation>Show files having</translation>
    </message>
    <message>
        <source>0-Все</source>
        <translation>0-All</translation>
    </message>
    <message>
        <source>1-Текст</source>
        <translation>1-Text</translation>
    </message>
    <message>
        <source>3-Имя книги</source>
        <translation>3-Book title</translation>
    </message>
    <message>
        <source>6-Нет Текста</source>
        <translation>6-No text</translation>
    </message>
    <message>
        <source>7-Нет ISBN</source>
        <translation>7-No ISBN</translation>
    </message>
    <message>
        <source>8-Нет Имя Книги</source>
        <translation>8-No book title</translation>
    </message>
    <message>
        <source>9-Нет TTH</source>
        <translation>9-No TTH</translation>
    </message>
    <message>
        <source>10-Нет ED2K</source>
        <translation>10-No ED2K</translation>
    </message>
    <message>
        <source>11-Ошибка(Error)</source>
        <translation>11-Error</translation>
    </message>
    <message>
        <source>12-НетОшибки(no Error)</source>
        <translation>12-No error</translation>
    </message>
    <message>
        <source>Обновить список файлов</source>
        <translation>Refresh the file list</translation>
    </message>
    <message>
        <source>В найденом</source>
        <translation>Within the found</translation>
    </message>
    <message>
        <source>Перенос. отобр. файлы  в  папку для найд. </source>
        <translation>Move the chosen files to the folder for found ones </translation>
    </message>
    <message>
        <source>Установить флаг ошибки обработки файла</source>
        <translation>Set the processing error flag of a file</translation>
    </message>
    <message>
        <source>Создадим-Удалим файл сателлит ошибки для последнего обработанного файла</source>
        <translation>Create or delete the error satellite of the last processed file</translation>
    </message>
    <message>
        <source>Тест MySQL</source>
        <translation>Test MySQL</translation>
    </message>
    <message>
        <source>Заново найти назв. книг в лок.  базе РГБ</source>
        <translation>Find the book titles again in the local base</translation>
    </message>
    <message>
        <source>В файлы *.namebook будут созданы заново, старые найденные названия не сохраняются</source>
        <translation>The *.namebook files will be made anew; the titles found before are not kept</translation>
    </message>
    <message>
        <source>Показать файлы-сателлиты</source>
        <translation>Show the satellite files</translation>
    </message>
    <message>
        <source>Скрыть файлы-сателлиты</source>
        <translation>Hide the satellite files</translation>
    </message>
    <message>
        <source>Файлы *.namebook будут удалены</source>
        <translation>Delete the *.namebook files</translation>
    </message>
    <message>
        <source>файлы *.namebook будут удалены у отобранных файлов-книг</source>
        <translation>the *.namebook files of the chosen books will be deleted</translation>
    </message>
    <message>
        <source>Переименовать найденные...</source>
        <translation>Rename the found ones...</translation>
    </message>
    <message>
        <source>Переименовать отобранные книги с найденным названием по шаблону, с просмотром и отменой</source>
        <translation>Rename the chosen books that have a title by a template, with a preview and undo</translation>
    </message>
    <message>
        <source>Найти названия по тексту (книги без ISBN)</source>
        <translation>Find titles by text (books without an ISBN)</translation>
    </message>
    <message>
        <source>Книгам списка без названия - название по титульному листу, описанию и имени файла (из уже готовых сателлитов, через индекс названий)</source>
        <translation>Books of the list without a title get one by their title page, description and file name (from the satellites made already, through the title index)</translation>
    </message>
    <message>
        <source>Поиск ISBN в файлах Pdf и DJVU</source>
        <translation>ISBN search in PDF and DjVu files</translation>
    </message>
    <message>
        <source> Файл с библиографическими данными книг </source>
        <translation> File with the bibliographic data of books </translation>
    </message>
    <message>
        <source>Загрузка в память</source>
        <translation>Load into memory</translation>
    </message>
    <message>
        <source>Индекс названий</source>
        <translation>Title index</translation>
    </message>
    <message>
        <source>Исп. MySQL</source>
        <translation>Use MySQL</translation>
    </message>
    <message>
        <source>Название по тексту для книг без ISBN (титульный лист, описание, имя файла)</source>
        <translation>Title by text for books without an ISBN (title page, description, file name)</translation>
    </message>
    <message>
        <source>Книга, у которой после ISBN нет названия, сверяется с базой по индексу названий; название пишется, только если запись базы ясно лучше прочих, иначе остаются кандидаты на выбор</source>
        <translation>A book that has no title after the ISBN step is matched against the base through the title index; the title is written only if one record of the base is clearly better than the rest, else the candidates are left to choose from</translation>
    </message>
    <message>
        <source> Настройка работы программы PdfToTxt.exe и pdfinfo.exe</source>
        <translation> Settings of pdftotext and pdfinfo</translation>
    </message>
    <message>
        <source>Путь к pdftotext.exe</source>
        <translation>Path to pdftotext</translation>
    </message>
    <message>
        <source>Имя файла конфигурации для программы PdfToTxt.exe и pdfinfo.exe</source>
        <translation>Configuration file name for pdftotext and pdfinfo</translation>
    </message>
    <message>
        <source>Путь к djvutxt.exe </source>
        <translation>Path to djvutxt </translation>
    </message>
    <message>
        <source>Читать текстовый слой PDF и DjVu без запуска программ (быстрее)</source>
        <translation>Read the text layer of PDF and DjVu without running the programs (faster)</translation>
    </message>
    <message>
        <source>Помощник ambrel-textd читает книги библиотеками poppler и djvulibre, на которых построены pdfinfo, pdftotext, djvused и djvutxt; результат тот же, папки программ не нужны</source>
        <translation>The ambrel-textd helper reads books with the poppler and djvulibre libraries that pdfinfo, pdftotext, djvused and djvutxt are built on; the result is the same, no program folders are needed</translation>
    </message>
    <message>
        <source>Настройка поиска</source>
        <translation>Search settings</translation>
    </message>
    <message>
        <source>Количество просматриваемых страниц с начала книги</source>
        <translation>Number of pages read from the start of a book</translation>
    </message>
    <message>
        <source>Количество просматриваемых страниц с конца книги</source>
        <translation>Number of pages read from the end of a book</translation>
    </message>
    <message>
        <source>Макс. время работы фонов. проц. конвертации перед его снятием</source>
        <translation>Longest run of a background conversion before it is killed</translation>
    </message>
    <message>
        <source>Уничтожить процесс если он работает дольше чем... (в секундах)</source>
        <translation>Kill the process if it runs longer than... (seconds)</translation>
    </message>
    <message>
        <source>Макс. время работы  проц. распознавания перед его снятием</source>
        <translation>Longest run of recognition before it is given up</translation>
    </message>
    <message>
        <source>Ожидать процесс распознавания (в секундах)</source>
        <translation>Wait for the recognition (seconds)</translation>
    </message>
    <message>
        <source>Книг одновременно</source>
        <translation>Books at once</translation>
    </message>
    <message>
        <source>Сколько книг обрабатывается одновременно (по умолчанию - число ядер процессора)</source>
        <translation>How many books are worked on at once (by default the number of processor cores)</translation>
    </message>
    <message>
        <source>Какую часть книг берёт эта машина</source>
        <translation>Which part of the books this machine takes</translation>
    </message>
    <message>
        <source>из</source>
        <translation>of</translation>
    </message>
    <message>
        <source>На сколько машин делится собрание (1 - все книги здесь); книга попадает в часть по хешу своего пути в папке книг</source>
        <translation>Into how many machines the collection is divided (1: all books here); a book falls into a part by the hash of its path in the book folder</translation>
    </message>
    <message>
        <source>Часть собрания для этой машины</source>
        <translation>Part of the collection for this machine</translation>
    </message>
    <message>
        <source>Больше находок (по умолчанию выключено)</source>
        <translation>More finds (off by default)</translation>
    </message>
    <message>
        <source>Проверять контрольную цифру ISBN (отбросить лишние цифры после номера)</source>
        <translation>Check the ISBN check digit (drop extra digits after the number)</translation>
    </message>
    <message>
        <source>Искать ISBN-10 как ISBN-13 и наоборот</source>
        <translation>Look ISBN-10 up as ISBN-13 and back</translation>
    </message>
    <message>
        <source>Исправлять цифры в распознанном тексте (О→0, l→1, З→3, б→6, B→8, S→5)</source>
        <translation>Correct digits in recognised text (O→0, l→1, Cyrillic Ze→3, Cyrillic be→6, B→8, S→5)</translation>
    </message>
    <message>
        <source>Только в тексте после OCR и только если номер проходит проверку контрольной цифры</source>
        <translation>Only in text after OCR and only if the number passes the check digit test</translation>
    </message>
    <message>
        <source>Искать DOI и arXiv статей (сателлит .DOI; названия - на странице «DOI»)</source>
        <translation>Find DOIs and arXiv ids of papers (satellite .DOI; titles on the &quot;DOI&quot; page)</translation>
    </message>
    <message>
        <source>Идентификаторы статей с первых и последних страниц и из описания PDF записываются в .DOI</source>
        <translation>Paper identifiers from the first and last pages and from the PDF description are written to .DOI</translation>
    </message>
    <message>
        <source>Название из самой книги ({own formats}), если его нет в базе</source>
        <translation>Title from the book itself ({own formats}), if the base lacks it</translation>
    </message>
    <message>
        <source>Автор, название и год из описания книги, когда источники названий его не нашли</source>
        <translation>Author, title and year from the book&apos;s description, when the title sources did not find it</translation>
    </message>
    <message>
        <source>Настройки программ OCR </source>
        <translation>OCR settings </translation>
    </message>
    <message>
        <source>Путь к папке обмена с CuneiForm</source>
        <translation>OCR exchange folder (shared with the OCR worker)</translation>
    </message>
    <message>
        <source>Пусто: своя папка обмена программы (exchange), её обслуживает ambrel-ocrd</source>
        <translation>Empty: the program&apos;s own exchange folder (exchange), served by ambrel-ocrd</translation>
    </message>
    <message>
        <source>Разрешение в DPI (75..600)</source>
        <translation>Resolution in DPI (75..600)</translation>
    </message>
    <message>
        <source>Использовать OCR, если не найдено имя книги</source>
        <translation>Use OCR if no book title is found</translation>
    </message>
    <message>
        <source>Использовать OCR всегда</source>
        <translation>Always use OCR</translation>
    </message>
    <message>
        <source>Очищать страницы перед распознаванием (фон, наклон, пятна)</source>
        <translation>Clean pages up before recognition (background, skew, specks)</translation>
    </message>
    <message>
        <source>Для старых сканов: выравнивает фон и контраст, поворачивает страницу ровно, переводит в чёрно-белое и убирает пятна; в папку обмена уходит очищенная страница</source>
        <translation>For old scans: evens out the background and contrast, turns the page straight, makes it black and white and removes specks; the cleaned page goes to the exchange folder</translation>
    </message>
    <message>
        <source>  В именах врем. jpg файлов использовать Хэши книг  </source>
        <translation>  Use the books&apos; hashes in the names of temporary jpg files  </translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Условие для поиска ISBN: Не искать ISBN, если есть файлы-сателлиты:</source>
        <translation>Condition for the ISBN search: do not look for ISBNs if these satellite files exist:</translation>
    </message>
    <message>
        <source>Наличие любого сателита, является условием пропуска файла (... ИЛИ ...)!</source>
        <translation>Any one of these satellites is enough to skip a file (... OR ...)!</translation>
    </message>
    <message>
        <source>Скан.вложен. папок</source>
        <translation>Scan subfolders</translation>
    </message>
    <message>
        <source> Папка с файлами документов в которых будем искать ISBN  </source>
        <translation> Folder of the documents to look for ISBNs in  </translation>
    </message>
    <message>
        <source> Расширения файлов в которых будем искать ISBN Например: &quot;*.pdf;*.djv*; &quot;</source>
        <translation> Extensions of the files to look for ISBNs in, for example: &quot;*.pdf;*.djv*; &quot;</translation>
    </message>
    <message>
        <source> Папка для найденных </source>
        <translation> Folder for the found </translation>
    </message>
    <message>
        <source>Скрывать файлы сателлиты</source>
        <translation>Keep the satellite files hidden</translation>
    </message>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Устанавливаем атрибут скрытый файл у файлов сателлитов (для уменьшения ФайлЛиста в DC++)</source>
        <translation>Sets the hidden attribute of satellite files (to make the file list in DC++ shorter)</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source> Маленький Help </source>
        <translation> Short help </translation>
    </message>
    <message>
        <source> и </source>
        <translation> and </translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Выход (Exit)</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Ход загрузки:</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source> Протокол создания базы данных ISBN  в формате txt (Log) </source>
        <translation> Log of making the ISBN base in txt form (Log) </translation>
    </message>
    <message>
        <source>Извлечение данных из базы РГБ</source>
        <translation>A library&apos;s CSV export</translation>
    </message>
    <message>
        <source> Файл с базой данных РГБ в формате csv (File RGB.csv)</source>
        <translation> The library&apos;s CSV export (File RGB.csv)</translation>
    </message>
    <message>
        <source>Файл, куда будем записывать базу данных ISBN в формате txt (File RGB.Txt)</source>
        <translation>File the ISBN base is written to in txt form (File RGB.Txt)</translation>
    </message>
    <message>
        <source>Записи только с ISBN</source>
        <translation>Records with an ISBN only</translation>
    </message>
    <message>
        <source>Извлечение данных из БД Озона</source>
        <translation>A store&apos;s XML feed</translation>
    </message>
    <message>
        <source> Файл с базой данных OZON в формате xml (File books.xml)</source>
        <translation> The store&apos;s XML feed (File books.xml)</translation>
    </message>
    <message>
        <source>Файл, куда будем записывать базу данных ISBN в формате txt (File *.Txt)</source>
        <translation>File the ISBN base is written to in txt form (File *.Txt)</translation>
    </message>
    <message>
        <source> Дамп изданий Open Library (ol_dump_editions_*.txt.gz)</source>
        <translation> Open Library editions dump (ol_dump_editions_*.txt.gz)</translation>
    </message>
    <message>
        <source> Дамп авторов Open Library (ol_dump_authors_*.txt.gz), можно не указывать</source>
        <translation> Open Library authors dump (ol_dump_authors_*.txt.gz), may be left empty</translation>
    </message>
    <message>
        <source>Файл, куда будем записывать базу данных ISBN в формате txt (UTF-8)</source>
        <translation>File the ISBN base is written to in txt form (UTF-8)</translation>
    </message>
    <message>
        <source>Дописать к файлу</source>
        <translation>Append to the file</translation>
    </message>
    <message>
        <source>Начать поиск ISBN и названий по книгам списка</source>
        <translation>Start looking for ISBNs and titles of the books of the list</translation>
    </message>
    <message>
        <source>Остановить работу: текущая книга заканчивается как после остановки</source>
        <translation>Stop the work: the current book ends as after a stop</translation>
    </message>
    <message>
        <source>Сохранить список книг в файл списка (.LFs)</source>
        <translation>Save the book list to a list file (.LFs)</translation>
    </message>
    <message>
        <source>Загрузить список книг из файла списка (.LFs), например список книг с ошибками</source>
        <translation>Load the book list from a list file (.LFs), for example a list of books with errors</translation>
    </message>
    <message>
        <source>Оставить в списке только книги с этим сателлитом (или без него)</source>
        <translation>Keep in the list only the books with this satellite (or without it)</translation>
    </message>
    <message>
        <source>Фильтровать уже отобранный список, а не все книги папки</source>
        <translation>Filter the list chosen already, not all books of the folder</translation>
    </message>
    <message>
        <source>Перенести книги списка с их сателлитами в папку найденных</source>
        <translation>Move the books of the list with their satellites to the folder for found ones</translation>
    </message>
    <message>
        <source>Проверить подключение к MySQL и таблицу tRGB</source>
        <translation>Check the connection to MySQL and the tRGB table</translation>
    </message>
    <message>
        <source>Сделать сателлиты книг списка видимыми</source>
        <translation>Make the satellites of the listed books visible</translation>
    </message>
    <message>
        <source>Скрыть сателлиты книг списка</source>
        <translation>Hide the satellites of the listed books</translation>
    </message>
    <message>
        <source>Папка с книгами</source>
        <translation>Folder of the books</translation>
    </message>
    <message>
        <source>Выбрать папку с книгами</source>
        <translation>Choose the folder of the books</translation>
    </message>
    <message>
        <source>Искать книги и во вложенных папках</source>
        <translation>Look for books in subfolders too</translation>
    </message>
    <message>
        <source>Маски файлов книг через &quot;;&quot;, например {masks}</source>
        <translation>Masks of book files separated by &quot;;&quot;, for example {masks}</translation>
    </message>
    <message>
        <source>Папка, куда переносятся книги с найденными названиями</source>
        <translation>Folder the books with found titles are moved to</translation>
    </message>
    <message>
        <source>Выбрать папку для найденных книг</source>
        <translation>Choose the folder for found books</translation>
    </message>
    <message>
        <source>Файл локальной базы ISBN (его делают конвертеры на последних вкладках)</source>
        <translation>File of the local ISBN base (made by the converters on the last tabs)</translation>
    </message>
    <message>
        <source>Выбрать файл базы ISBN</source>
        <translation>Choose the ISBN base file</translation>
    </message>
    <message>
        <source>Загрузить базу ISBN в память: без неё названия не ищутся (если не включён MySQL)</source>
        <translation>Load the ISBN base into memory: without it no titles are looked up (unless MySQL is on)</translation>
    </message>
    <message>
        <source>Построить индекс названий базы ISBN (рядом с ней, файл .titles; при &quot;Исп. MySQL&quot; - индекс FULLTEXT таблицы tRGB): по нему ищутся книги без ISBN</source>
        <translation>Build the title index of the ISBN base (beside it, a .titles file; with &quot;Use MySQL&quot; a FULLTEXT index of the tRGB table): books without an ISBN are looked up through it</translation>
    </message>
    <message>
        <source>Сервер MySQL</source>
        <translation>MySQL server</translation>
    </message>
    <message>
        <source>Порт сервера MySQL (обычно 3306)</source>
        <translation>Port of the MySQL server (usually 3306)</translation>
    </message>
    <message>
        <source>База данных MySQL с таблицей tRGB</source>
        <translation>MySQL database with the tRGB table</translation>
    </message>
    <message>
        <source>Пользователь MySQL</source>
        <translation>MySQL user</translation>
    </message>
    <message>
        <source>Пароль MySQL (хранится зашифрованным)</source>
        <translation>MySQL password (kept encrypted)</translation>
    </message>
    <message>
        <source>Искать названия в таблице MySQL вместо базы в памяти</source>
        <translation>Look titles up in the MySQL table instead of the base in memory</translation>
    </message>
    <message>
        <source>Папка программ pdfinfo и pdftotext (пусто: искать в PATH)</source>
        <translation>Folder of pdfinfo and pdftotext (empty: look in PATH)</translation>
    </message>
    <message>
        <source>Выбрать папку программ для PDF</source>
        <translation>Choose the folder of the PDF programs</translation>
    </message>
    <message>
        <source>Имя файла настроек pdfinfo и pdftotext в их папке (необязательно)</source>
        <translation>Name of the settings file of pdfinfo and pdftotext in their folder (optional)</translation>
    </message>
    <message>
        <source>Папка программ djvused и djvutxt (пусто: искать в PATH)</source>
        <translation>Folder of djvused and djvutxt (empty: look in PATH)</translation>
    </message>
    <message>
        <source>Выбрать папку программ для DjVu</source>
        <translation>Choose the folder of the DjVu programs</translation>
    </message>
    <message>
        <source>Сколько страниц читать с начала книги</source>
        <translation>How many pages to read from the start of a book</translation>
    </message>
    <message>
        <source>Сколько страниц читать с конца книги</source>
        <translation>How many pages to read from the end of a book</translation>
    </message>
    <message>
        <source>Принимать только ISBN с верной контрольной цифрой</source>
        <translation>Accept only ISBNs with a right check digit</translation>
    </message>
    <message>
        <source>Искать название и по парному ISBN (ISBN-10 для ISBN-13 и наоборот)</source>
        <translation>Look the title up by the paired ISBN too (ISBN-10 for ISBN-13 and back)</translation>
    </message>
    <message>
        <source>Выбрать папку обмена с программой распознавания</source>
        <translation>Choose the exchange folder with the recognition program</translation>
    </message>
    <message>
        <source>Качество JPEG страниц для распознавания</source>
        <translation>JPEG quality of the pages for recognition</translation>
    </message>
    <message>
        <source>Разрешение страниц для распознавания (точек на дюйм)</source>
        <translation>Resolution of the pages for recognition (dots per inch)</translation>
    </message>
    <message>
        <source>Распознавать страницы книг без текстового слоя</source>
        <translation>Recognise the pages of books without a text layer</translation>
    </message>
    <message>
        <source>Распознавать и книги, у которых название уже найдено</source>
        <translation>Recognise books whose title is found already too</translation>
    </message>
    <message>
        <source>Пропускать книги с сателлитом .info: так продолжают остановленный прогон</source>
        <translation>Skip books with an .info satellite: this is how a stopped run goes on</translation>
    </message>
    <message>
        <source>Пропускать книги с сателлитом .txt</source>
        <translation>Skip books with a .txt satellite</translation>
    </message>
    <message>
        <source>Пропускать книги с сателлитом .ISBN</source>
        <translation>Skip books with an .ISBN satellite</translation>
    </message>
    <message>
        <source>Пропускать книги с найденным названием (.NameBook)</source>
        <translation>Skip books with a found title (.NameBook)</translation>
    </message>
    <message>
        <source>Пропускать книги с сателлитом .tth</source>
        <translation>Skip books with a .tth satellite</translation>
    </message>
    <message>
        <source>Пропускать книги с сателлитом .ED2K</source>
        <translation>Skip books with an .ED2K satellite</translation>
    </message>
    <message>
        <source>Пропускать книги с флагом ошибки (.Error)</source>
        <translation>Skip books with an error flag (.Error)</translation>
    </message>
    <message>
        <source>Адрес интерфейса Crossref: по нему ищутся статьи по DOI (запрос /works/DOI)</source>
        <translation>Address of the Crossref interface: papers are looked up by DOI through it (request /works/DOI)</translation>
    </message>
    <message>
        <source>Ваш e-mail: Crossref просит вежливых клиентов называть его (уходит в заголовке User-Agent)</source>
        <translation>Your e-mail: Crossref asks polite clients to give it (sent in the User-Agent header)</translation>
    </message>
    <message>
        <source>Адрес интерфейса arXiv: по нему ищутся статьи по идентификатору arXiv (/api/query)</source>
        <translation>Address of the arXiv interface: papers are looked up by arXiv identifier through it (/api/query)</translation>
    </message>
    <message>
        <source>Сколько секунд ждать между запросами к arXiv (arXiv просит не меньше трёх)</source>
        <translation>How many seconds to wait between requests to arXiv (arXiv asks for at least three)</translation>
    </message>
    <message>
        <source>Найти названия статей списка без названия по их DOI и идентификаторам arXiv</source>
        <translation>Find the titles of the listed papers without a title by their DOIs and arXiv identifiers</translation>
    </message>
    <message>
        <source>Остановить поиск статей</source>
        <translation>Stop looking papers up</translation>
    </message>
    <message>
        <source>Выбрать папку для лишних копий</source>
        <translation>Choose the folder for extra copies</translation>
    </message>
    <message>
        <source>Адрес сводного каталога</source>
        <translation>Address of the union catalogue</translation>
    </message>
    <message>
        <source>Сколько раз повторить загрузку страницы, пока каталог не отвечает записью</source>
        <translation>How many times to load the page again until the catalogue answers with a record</translation>
    </message>
    <message>
        <source>Пауза перед каждой повторной загрузкой, с</source>
        <translation>Pause before each new load, s</translation>
    </message>
    <message>
        <source>Искать названия книг списка с ISBN в сводном каталоге</source>
        <translation>Look the titles of the listed books with an ISBN up in the union catalogue</translation>
    </message>
    <message>
        <source>Остановить поиск в каталоге</source>
        <translation>Stop the catalogue search</translation>
    </message>
    <message>
        <source>Шаблон запроса к каталогу библиотеки (адрес с ISBN книги)</source>
        <translation>Request template of the library catalogue (an address with the book&apos;s ISBN)</translation>
    </message>
    <message>
        <source>Искать названия книг списка с ISBN в каталоге библиотеки</source>
        <translation>Look the titles of the listed books with an ISBN up in the library catalogue</translation>
    </message>
    <message>
        <source>Остановить поиск в каталоге библиотеки</source>
        <translation>Stop the library catalogue search</translation>
    </message>
    <message>
        <source>Адрес Open Library</source>
        <translation>Open Library address</translation>
    </message>
    <message>
        <source>Пауза между запросами к Open Library, с</source>
        <translation>Pause between requests to Open Library, s</translation>
    </message>
    <message>
        <source>Искать названия книг списка с ISBN в Open Library</source>
        <translation>Look the titles of the listed books with an ISBN up in Open Library</translation>
    </message>
    <message>
        <source>Остановить поиск в Open Library</source>
        <translation>Stop the Open Library search</translation>
    </message>
    <message>
        <source>Дамп изданий Open Library (ol_dump_editions...txt.gz)</source>
        <translation>Open Library editions dump (ol_dump_editions...txt.gz)</translation>
    </message>
    <message>
        <source>Выбрать дамп изданий</source>
        <translation>Choose the editions dump</translation>
    </message>
    <message>
        <source>Дамп авторов Open Library (необязательно: без него нет имён авторов)</source>
        <translation>Open Library authors dump (optional: without it there are no author names)</translation>
    </message>
    <message>
        <source>Выбрать дамп авторов</source>
        <translation>Choose the authors dump</translation>
    </message>
    <message>
        <source>Файл базы ISBN, который будет сделан</source>
        <translation>ISBN base file to be made</translation>
    </message>
    <message>
        <source>Брать только издания с ISBN</source>
        <translation>Take only editions with an ISBN</translation>
    </message>
    <message>
        <source>Дописать к базе, а не заменить её</source>
        <translation>Append to the base instead of replacing it</translation>
    </message>
    <message>
        <source>Сделать базу ISBN из дампов Open Library</source>
        <translation>Make an ISBN base from the Open Library dumps</translation>
    </message>
    <message>
        <source>Остановить преобразование: база остаётся прежней</source>
        <translation>Stop the conversion: the base stays as it was</translation>
    </message>
    <message>
        <source>XML-выгрузка магазина</source>
        <translation>XML export of the store</translation>
    </message>
    <message>
        <source>Выбрать XML-выгрузку</source>
        <translation>Choose the XML export</translation>
    </message>
    <message>
        <source>Файл базы ISBN, который будет сделан (заменяется)</source>
        <translation>ISBN base file to be made (it is replaced)</translation>
    </message>
    <message>
        <source>Писать строки для загрузки в таблицу MySQL tRGB вместо записей базы</source>
        <translation>Write lines for loading into the MySQL table tRGB instead of base records</translation>
    </message>
    <message>
        <source>Брать только книги с ISBN</source>
        <translation>Take only books with an ISBN</translation>
    </message>
    <message>
        <source>Пустое значение оставить пустым, а не писать &quot;blank_name&quot;</source>
        <translation>Leave an empty value empty instead of writing &quot;blank_name&quot;</translation>
    </message>
    <message>
        <source>Сделать базу ISBN из XML-выгрузки</source>
        <translation>Make an ISBN base from the XML export</translation>
    </message>
    <message>
        <source>Остановить преобразование</source>
        <translation>Stop the conversion</translation>
    </message>
    <message>
        <source>CSV-выгрузка каталога библиотеки</source>
        <translation>CSV export of the library catalogue</translation>
    </message>
    <message>
        <source>Выбрать CSV-выгрузку</source>
        <translation>Choose the CSV export</translation>
    </message>
    <message>
        <source>Файл базы ISBN, к которому дописываются записи</source>
        <translation>ISBN base file the records are appended to</translation>
    </message>
    <message>
        <source>Брать только записи с ISBN</source>
        <translation>Take only records with an ISBN</translation>
    </message>
    <message>
        <source>Сделать базу ISBN из CSV-выгрузки</source>
        <translation>Make an ISBN base from the CSV export</translation>
    </message>
    <message>
        <source>Сохранить настройки и закрыть программу</source>
        <translation>Save the settings and close the program</translation>
    </message>
    <message>
        <source>Шаблон нового имени: %title% %author% %year% %publisher% %isbn% %namebook%</source>
        <translation>Template of the new name: %title% %author% %year% %publisher% %isbn% %namebook%</translation>
    </message>
    <message>
        <source>Показать новые имена, ничего не переименовывая</source>
        <translation>Show the new names without renaming anything</translation>
    </message>
    <message>
        <source>Переименовать книги с их сателлитами и записать журнал для отмены</source>
        <translation>Rename the books with their satellites and write a journal for undo</translation>
    </message>
    <message>
        <source>Закрыть окно</source>
        <translation>Close the window</translation>
    </message>
    <message>
        <source>Поставить флаг ошибки последней книге</source>
        <translation>Set the error flag of the last book</translation>
    </message>
    <message>
        <source>Снять флаг ошибки последней книги</source>
        <translation>Remove the error flag of the last book</translation>
    </message>
    <message>
        <source>Открыть последнюю книгу</source>
        <translation>Open the last book</translation>
    </message>
    <message>
        <source>Открыть папку последней книги</source>
        <translation>Open the folder of the last book</translation>
    </message>
    <message>
        <source>Переименовать найденные книги по шаблону</source>
        <translation>Rename the found books by a template</translation>
    </message>
    <message>
        <source>Поля шаблона: %title% название, %author% автор, %year% год (из базы ISBN или MySQL по ISBN книги), %publisher% издательство (из .info книги), %isbn% первый ISBN, %namebook% первая строка .NameBook. Расширение остаётся своим, сателлиты переименовываются вместе с книгой, ничего не заменяется; каждое переименование пишет журнал, по которому его можно отменить.</source>
        <translation>Template fields: %title% title, %author% author, %year% year (from the ISBN base or MySQL by the book&apos;s ISBN), %publisher% publisher (from the book&apos;s .info), %isbn% the first ISBN, %namebook% the first line of .NameBook. The extension stays, the satellites are renamed with the book, nothing is replaced; every renaming writes a journal by which it can be undone.</translation>
    </message>
    <message>
        <source>Шаблон:</source>
        <translation>Template:</translation>
    </message>
    <message>
        <source>Просмотр</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Имя сейчас</source>
        <translation>Name now</translation>
    </message>
    <message>
        <source>Новое имя</source>
        <translation>New name</translation>
    </message>
    <message>
        <source>Примечание</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Отменить переименование...</source>
        <translation>Undo a renaming...</translation>
    </message>
    <message>
        <source>Вернуть прежние имена по журналу переименования</source>
        <translation>Give back the former names by a renaming journal</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>уже назван так</source>
        <translation>already named so</translation>
    </message>
    <message>
        <source>Нет источника названий для %title%, %author%, %year%: укажите базу ISBN на странице &quot;Настройки&quot; и нажмите &quot;Загрузка в память&quot; или включите &quot;Исп. MySQL&quot;</source>
        <translation>No title source for %title%, %author%, %year%: give the ISBN base on the &quot;Settings&quot; page and press &quot;Load into memory&quot; or turn &quot;Use MySQL&quot; on</translation>
    </message>
    <message>
        <source>Нет файла базы ISBN &quot;%1&quot;</source>
        <translation>No ISBN base file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Будет переименовано: %1, уже названы: %2, оставлены: %3</source>
        <translation>To be renamed: %1, named so already: %2, left: %3</translation>
    </message>
    <message>
        <source>Переименовано: %1, ошибок: %2%3</source>
        <translation>Renamed: %1, errors: %2%3</translation>
    </message>
    <message>
        <source>; журнал: </source>
        <translation>; journal: </translation>
    </message>
    <message>
        <source>Журнал переименования (rename-*.txt)</source>
        <translation>Renaming journal (rename-*.txt)</translation>
    </message>
    <message>
        <source>Журнал переименования</source>
        <translation>Renaming journal</translation>
    </message>
    <message>
        <source>Журнал переименования (rename-*.txt);;Все файлы (*)</source>
        <translation>Renaming journal (rename-*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Возвращено файлов: %1, уже на месте: %2, не возвращено: %3 (причины в логе)</source>
        <translation>Files moved back: %1, in place already: %2, not moved back: %3 (the reasons are in the log)</translation>
    </message>
    <message>
        <source>Установка-снятия флага ошибки обработки (файла сателлита)</source>
        <translation>Setting and removing the processing error flag (a satellite file)</translation>
    </message>
    <message>
        <source> Помощь </source>
        <translation> Help </translation>
    </message>
    <message>
        <source>Последний файл, с которым работали </source>
        <translation>The last file worked on </translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Флаг Ошибки</source>
        <translation>Error flag</translation>
    </message>
    <message>
        <source>Установить флаг ошибки</source>
        <translation>Set the error flag</translation>
    </message>
    <message>
        <source>Удалить флаг ошибки</source>
        <translation>Remove the error flag</translation>
    </message>
    <message>
        <source>Открыть файл-книгу</source>
        <translation>Open the book file</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <source>осталось %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Папка</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Страниц</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Причина</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>Название найдено</source>
        <translation>Title found</translation>
    </message>
    <message>
        <source>найдено по тексту</source>
        <translation>found by text</translation>
    </message>
    <message>
        <source>ISBN без названия</source>
        <translation>ISBN without a title</translation>
    </message>
    <message>
        <source>Нет ISBN</source>
        <translation>No ISBN</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не обработаны</source>
        <translation>Not processed</translation>
    </message>
    <message>
        <source>Показывать книги в этом состоянии</source>
        <translation>Show the books in this state</translation>
    </message>
    <message>
        <source>Все книги</source>
        <translation>All books</translation>
    </message>
    <message>
        <source>Экспорт...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>Книги с названием - в BibTeX, CSL JSON или RIS для Zotero, JabRef, pandoc</source>
        <translation>Books with a title to BibTeX, CSL JSON or RIS for Zotero, JabRef, pandoc</translation>
    </message>
    <message>
        <source>Открыть книгу</source>
        <translation>Open the book</translation>
    </message>
    <message>
        <source>Копировать название</source>
        <translation>Copy the title</translation>
    </message>
    <message>
        <source>Ввести ISBN вручную...</source>
        <translation>Enter the ISBN by hand...</translation>
    </message>
    <message>
        <source>Выбрать название...</source>
        <translation>Choose the title...</translation>
    </message>
    <message>
        <source>  (подсчёт...)</source>
        <translation>  (counting...)</translation>
    </message>
    <message>
        <source>Список книг составлен для папки %1, а папка с книгами теперь %2: щёлкните по заголовку списка файлов (или &quot;Старт!&quot; составит его заново)</source>
        <translation>The list of books was made for the folder %1, and the book folder is %2 now: click the caption of the file list (or &quot;Start!&quot; makes it anew)</translation>
    </message>
    <message>
        <source>Найти дубликаты</source>
        <translation>Find duplicates</translation>
    </message>
    <message>
        <source>Одинаковые файлы и одно издание в разных файлах среди книг списка</source>
        <translation>The same files, and one edition in different files, among the listed books</translation>
    </message>
    <message>
        <source>Переносить лишние в папку</source>
        <translation>Move the extra ones to the folder</translation>
    </message>
    <message>
        <source>Лишние копии переносятся сюда со своими сателлитами, с путями как в папке книг</source>
        <translation>The extra copies are moved here with their satellites, with paths as in the book folder</translation>
    </message>
    <message>
        <source>Только показать</source>
        <translation>Only show</translation>
    </message>
    <message>
        <source>Сказать в протоколе, что было бы перенесено, ничего не трогая</source>
        <translation>Say in the log what would be moved, touching nothing</translation>
    </message>
    <message>
        <source>Перенести лишние</source>
        <translation>Move the extra ones</translation>
    </message>
    <message>
        <source>Перенести все копии, кроме отмеченных, в папку для дубликатов (журнал - для отмены)</source>
        <translation>Move every copy but the marked ones to the folder for duplicates (a journal for undo)</translation>
    </message>
    <message>
        <source>Вернуть перенесённые</source>
        <translation>Move back</translation>
    </message>
    <message>
        <source>Вернуть на место всё, что перенёс последний перенос дубликатов</source>
        <translation>Put back everything the last move of duplicates moved</translation>
    </message>
    <message>
        <source>Группы дубликатов; отмечена копия, которая остаётся (можно отметить другую)</source>
        <translation>Groups of duplicates; the copy that stays is marked (another can be marked)</translation>
    </message>
    <message>
        <source>Группа / книга</source>
        <translation>Group / book</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>одинаковые файлы</source>
        <translation>the same files</translation>
    </message>
    <message>
        <source>одно издание</source>
        <translation>one edition</translation>
    </message>
    <message>
        <source>Программа ищет названия электронных книг ({formats}) по их ISBN.

1. На странице «Настройки» укажите папку с книгами и маски файлов (например *.pdf;*.djv*;), при необходимости включите «Скан.вложен. папок». Книги {own formats and} обрабатываются тоже, если добавить их маски: {masks}
2. Укажите файл с библиографическими данными (локальную базу ISBN) и нажмите «Загрузка в память», или включите «Исп. MySQL» и задайте параметры сервера MySQL.
3. На первой странице щёлкните по заголовку списка файлов, чтобы построить список книг, и нажмите «Старт!».

Для каждой книги программа извлекает текст первых и последних страниц (pdftotext, djvutxt), находит в нём ISBN и ищет название книги в базе. Если название не найдено, страницы можно распознать программой OCR через папку обмена. У {own formats and} ISBN берутся из описания книги и из текста, страница такой книги — около 1800 знаков текста; OCR к ним не применяется.

Результаты лежат рядом с книгой в файлах-сателлитах:
  .info      описание файла и число страниц;
  .txt       извлечённый или распознанный текст;
  .ISBN      найденные ISBN (можно править в закладке «ISBN» и сохранить клавишей F2);
  .NameBook  найденные названия книги;
  .tth, .ED2K  хэши файла книги;
  .Error     флаг ошибки: книга обрабатывалась, но обработка не завершилась.

Книгу без ISBN (старое издание, скан без выходных данных) можно узнать по титульному листу, описанию и имени файла: постройте «Индекс названий» базы и включите «Название по тексту для книг без ISBN». Название записывается, только если запись базы ясно лучше остальных (состояние «найдено по тексту»); иначе кандидаты ждут выбора в таблице результатов («Выбрать название...»). Для уже обработанных книг — кнопка «Найти названия по тексту».

Сателлиты — это и результат, и память программы: флажки «Условие для поиска ISBN» позволяют пропускать уже обработанные книги. Список можно отфильтровать по сателлитам, сохранить и загрузить, а книги с найденными названиями перенести в папку для найденных.

Настройки сохраняются в файле ops.txt в папке программы при выходе, параметры, добавленные позже (например, «Книг одновременно»), — рядом, в ops2.txt. Пароль MySQL хранится в защищённом виде.

Те же операции доступны без окна: ambrel-cli --help.</source>
        <translation>The program finds the titles of e-books ({formats}) by their ISBNs.

1. On the &quot;Settings&quot; page give the folder of the books and the file masks (for example *.pdf;*.djv*;), and turn on &quot;Scan subfolders&quot; if needed. Books {own formats and} are worked on too once their masks are added: {masks}
2. Give the file with the bibliographic data (the local ISBN base) and press &quot;Load into memory&quot;, or turn on &quot;Use MySQL&quot; and give the MySQL server&apos;s parameters.
3. On the first page click the caption of the file list to build the list of books, and press &quot;Start!&quot;.

For each book the program takes the text of the first and last pages (pdftotext, djvutxt), finds ISBNs in it and looks the book&apos;s title up in the base. If no title is found, the pages can be recognised by an OCR program through the exchange folder. Books {own formats and} get their ISBNs from the book&apos;s description and from the text; a page of such a book is about 1800 characters of text; OCR is not applied to them.

The results lie beside the book in satellite files:
  .info      the file&apos;s description and number of pages;
  .txt       the text taken or recognised;
  .ISBN      the ISBNs found (can be edited on the &quot;ISBN&quot; tab and saved with F2);
  .NameBook  the book titles found;
  .tth, .ED2K  hashes of the book file;
  .Error     error flag: the book was being worked on, but the work did not end.

A book without an ISBN (an old edition, a scan without imprint) can be told by its title page, description and file name: build the &quot;Title index&quot; of the base and turn on &quot;Title by text for books without an ISBN&quot;. The title is written only if one record of the base is clearly better than the rest (the state &quot;found by text&quot;); otherwise the candidates wait to be chosen in the results table (&quot;Choose the title...&quot;). For books worked on already there is the button &quot;Find titles by text&quot;.

The satellites are both the result and the program&apos;s memory: the check boxes of &quot;Condition for the ISBN search&quot; let books worked on already be skipped. The list can be filtered by satellites, saved and loaded, and books with found titles moved to the folder for found ones.

The settings are saved at exit in the file ops.txt in the program folder, settings added later (for example &quot;Books at once&quot;) beside it, in ops2.txt. The MySQL password is kept protected.

The same operations are there without the window: ambrel-cli --help.</translation>
    </message>
    <message>
        <source>Экспорт базы РГБ в формате CSV делается редактором MARC: одна строка на запись, шесть значений в кавычках через запятую — подполя MARC 21: 245$a (заглавие), 245$b (продолжение заглавия), 245$c (сведения об ответственности), 260$c (год издания), 300$a (объём), 020$a (ISBN).</source>
        <translation>The RSL base is exported to CSV with a MARC editor: one line a record, six quoted values separated by commas, the MARC 21 subfields 245$a (title), 245$b (rest of the title), 245$c (statement of responsibility), 260$c (year of publication), 300$a (extent), 020$a (ISBN).</translation>
    </message>
    <message>
        <source>Файл books.xml — партнёрская выгрузка каталога интернет-магазина: XML-файл предложений (offer), у книг указаны автор, название, год, ISBN и число страниц.</source>
        <translation>The file books.xml is an online store&apos;s partner export of its catalogue: an XML file of offers, the books with author, title, year, ISBN and number of pages.</translation>
    </message>
    <message>
        <source>Дампы Open Library (openlibrary.org/developers/dumps) выходят каждый месяц: ol_dump_editions_*.txt.gz — все издания (десятки миллионов, у большинства есть ISBN), ol_dump_authors_*.txt.gz — авторы, по ним ключи авторов изданий заменяются именами (без него берётся поле by_statement). Получится база ISBN в UTF-8: названия на любом языке. Загрузите её кнопкой «Загрузка в память» на странице «Настройки».</source>
        <translation>The Open Library dumps (openlibrary.org/developers/dumps) come out every month: ol_dump_editions_*.txt.gz has all editions (tens of millions, most with an ISBN), ol_dump_authors_*.txt.gz the authors, by which the author keys of the editions are replaced with names (without it the by_statement field is taken). The result is an ISBN base in UTF-8: titles in any language. Load it with &quot;Load into memory&quot; on the &quot;Settings&quot; page.</translation>
    </message>
    <message>
        <source>Если книга раз за разом вызывает ошибку при обработке (программа зависает, страница не распознаётся, обработка прерывается), ей можно поставить флаг ошибки — файл-сателлит .Error. Включите на странице «Настройки» флажок «*.Error» в группе «Условие для поиска ISBN», и такие книги будут пропускаться.
Перед установкой флага остановите обработку.
Книги с ошибками можно позже отобрать фильтром «11-Ошибка(Error)» и проверить вручную.</source>
        <translation>If a book causes an error again and again while being worked on (the program hangs, a page is not recognised, the work breaks off), it can be given an error flag: the satellite file .Error. Turn on the &quot;*.Error&quot; check box of the group &quot;Condition for the ISBN search&quot; on the &quot;Settings&quot; page, and such books will be skipped.
Stop the processing before setting the flag.
Books with errors can later be chosen with the filter &quot;11-Error&quot; and checked by hand.</translation>
    </message>
    <message>
        <source>Проверка</source>
        <translation>Review</translation>
    </message>
    <message>
        <source>Сначала не уверенные</source>
        <translation>Not sure first</translation>
    </message>
    <message>
        <source>Сначала с кандидатами</source>
        <translation>With candidates first</translation>
    </message>
    <message>
        <source>Сначала ISBN без названия</source>
        <translation>ISBN without a title first</translation>
    </message>
    <message>
        <source>Сначала ошибки</source>
        <translation>Failures first</translation>
    </message>
    <message>
        <source>Какие книги показывать первыми</source>
        <translation>Which books come first</translation>
    </message>
    <message>
        <source>Начать проверку</source>
        <translation>Start the review</translation>
    </message>
    <message>
        <source>Книги списка с неуверенным названием, с кандидатами, с ISBN без названия и с ошибками, по одной</source>
        <translation>The listed books whose title is not sure, with candidates, with an ISBN but no title, and the failures, one at a time</translation>
    </message>
    <message>
        <source>ISBN, как он напечатан на странице; Enter ищет название</source>
        <translation>The ISBN as the page prints it; Enter looks the title up</translation>
    </message>
    <message>
        <source>ISBN со страницы</source>
        <translation>ISBN from the page</translation>
    </message>
    <message>
        <source>Найти по ISBN</source>
        <translation>Look up the ISBN</translation>
    </message>
    <message>
        <source>Добавить ISBN книге и сразу найти её название</source>
        <translation>Add the ISBN to the book and look its title up at once</translation>
    </message>
    <message>
        <source>Верно (Enter)</source>
        <translation>Right (Enter)</translation>
    </message>
    <message>
        <source>Название, найденное по тексту, верно: оно становится найденным</source>
        <translation>The title found by the text is right: it becomes a found title</translation>
    </message>
    <message>
        <source>Неверно (Del)</source>
        <translation>Wrong (Del)</translation>
    </message>
    <message>
        <source>Название, найденное по тексту, неверно: оно удаляется</source>
        <translation>The title found by the text is wrong: it is removed</translation>
    </message>
    <message>
        <source>Дальше (пробел)</source>
        <translation>Next (Space)</translation>
    </message>
    <message>
        <source>Следующая книга</source>
        <translation>The next book</translation>
    </message>
    <message>
        <source>Назад (Backspace)</source>
        <translation>Back (Backspace)</translation>
    </message>
    <message>
        <source>Предыдущая книга</source>
        <translation>The book before</translation>
    </message>
    <message>
        <source>Нет книг для проверки (нажмите &quot;Начать проверку&quot;)</source>
        <translation>No books to review (press &quot;Start the review&quot;)</translation>
    </message>
    <message>
        <source>Проверены все книги: %1</source>
        <translation>All books reviewed: %1</translation>
    </message>
    <message>
        <source>Книга %1 из %2</source>
        <translation>Book %1 of %2</translation>
    </message>
    <message>
        <source>(нет названия)</source>
        <translation>(no title)</translation>
    </message>
    <message>
        <source>Страница %1 (%2 из %3 прочитанных)</source>
        <translation>Page %1 (%2 of the %3 read)</translation>
    </message>
    <message>
        <source>У книги нет текста</source>
        <translation>The book has no text</translation>
    </message>
    <message>
        <source>Страница рисуется...</source>
        <translation>Drawing the page...</translation>
    </message>
    <message>
        <source>Страница не нарисована: %1</source>
        <translation>The page was not drawn: %1</translation>
    </message>
    <message>
        <source>Идёт другая работа: решение не записано</source>
        <translation>Another run is in progress: the decision was not written</translation>
    </message>
    <message>
        <source>Выбран кандидат %1: %2</source>
        <translation>Candidate %1 chosen: %2</translation>
    </message>
    <message>
        <source>Принято: %1</source>
        <translation>Accepted: %1</translation>
    </message>
    <message>
        <source>Отвергнуто: %1</source>
        <translation>Rejected: %1</translation>
    </message>
    <message>
        <source>ISBN %1 добавлен, название не найдено</source>
        <translation>ISBN %1 added, no title found</translation>
    </message>
    <message>
        <source>По ISBN %1: %2</source>
        <translation>By the ISBN %1: %2</translation>
    </message>
    <message>
        <source>Картинки первых страниц</source>
        <translation>Pictures of the first pages</translation>
    </message>
    <message>
        <source>Текст книги, страница %1 из %2</source>
        <translation>The book's text, page %1 of %2</translation>
    </message>
    <message>
        <source>Обложка</source>
        <translation>The cover</translation>
    </message>
</context>
</TS>
