#pragma once
// TSBufOut: writes text to one output file that it keeps open between writes, appending to what
// the file holds or emptying it when opened. Failures come back only as results.
//
// The text goes through a buffer of its own: a conversion writes millions of short records, and
// one write call each would cost more than the conversion itself. A failed write of the buffer
// fails the Put (or Close) that caused it, and the file is closed so the next Put opens it anew.

#include <string>
#include <string_view>

namespace ambrel {

// What follows an output's name in the name of its temporary file beside it.
inline constexpr std::string_view kOutputTempMark = ".~ambrel-";

class TSBufOut {
 public:
  TSBufOut() = default;
  ~TSBufOut() { Close(); }
  TSBufOut(const TSBufOut&) = delete;
  TSBufOut& operator=(const TSBufOut&) = delete;

  const std::string& FileName() const { return fileName_; }
  // A different name closes the open file first.
  void setFileName(const std::string& name);

  // False: append to an existing file; true: empty it whenever it is opened.
  bool CretateNew = false;

  bool Open();
  // Makes a new temporary file beside `outputPath` (its name, kOutputTempMark, a random part that
  // nobody can plant beforehand: CreateTempFile), and takes it as the open file; it is never opened by its
  // name again (after a failed write it stays closed). Its path; throws FileError ("Не удалось
  // записать файл " + outputPath) when it cannot be made.
  std::string OpenTempBeside(const std::string& outputPath);
  bool Put(std::string_view text);
  bool Close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  bool flush();
  bool writeAll(std::string_view text);

  std::string fileName_;
  int fd_ = -1;
  bool adopted_ = false;
  std::string buffer_;
};

}  // namespace ambrel
