#pragma once
// The online store's partner feed (an XML file of offers) converted into local ISBN base records,
// or into MySQL load rows. The reader goes line by line and does not parse XML: it looks for the
// offer and value markers on each line.

#include <string>
#include <string_view>

namespace ambrel {

class Engine;

// One output line: "key;name;author;year;pages;ISBN;" and CR LF, or a MySQL load row; with
// CBoxNoBlank_name every "blank_name" is deleted from it. Windows-1251 in and out.
std::string FormatStoreRecord(bool mySql, bool noBlankName, std::string_view key, std::string_view name,
                              std::string_view author, std::string_view year, std::string_view pages,
                              std::string_view isbnText);

// The conversion (it clears the stop flag first); the output file is replaced when the conversion
// ends (also after a Stop).
// Progress in LabelOzonInfo, the log (and with "Записи только с ISBN" the statistics) in
// MemoOzonLog. A missing input is logged and gives false; a file that cannot be read or written
// throws FileError.
bool ConvertStoreXml(Engine& engine, const std::string& inputPath, const std::string& outputPath);

}  // namespace ambrel
