/*
 * Builds an output in a temporary file beside its target, so the old file stays readable, and
 * unchanged, until commit() puts the new one in its place. The calls run in order: construct,
 * carryOver() when the old content is kept, put() for each piece, commit(). A failed put() throws
 * nothing: it leaves its errno in error_, which checkWritten() and commit() turn into a FileError.
 */
#include "basebuild/base_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {

BaseOutput::BaseOutput(std::string outputPath) : outputPath_(std::move(outputPath)) {
  // The output is renamed over: a device, a FIFO or a folder under its name must not be replaced
  // (a link is, as a file would be).
  struct stat st {};
  if (StatName(outputPath_, st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw FileError(TrArgs("Не удалось записать файл %1 (не обычный файл)", {outputPath_}), EINVAL);
  // What a build that was killed left beside the output goes first.
  const auto slash = outputPath_.find_last_of('/');
  // Without a slash, npos + 1 wraps to 0, so the substr below takes the whole path as the name:
  // "base.txt" gives "." and "base.txt".
  const std::string folder = slash == std::string::npos ? std::string(".") : outputPath_.substr(0, slash + 1);
  SweepLeftovers(folder, outputPath_.substr(slash + 1) + std::string(kOutputTempMark), "");
  temp_ = out_.OpenTempBeside(outputPath_);
}

BaseOutput::~BaseOutput() {
  if (committed_) return;
  (void)out_.Close();  // thrown away: nothing of it is kept
  (void)RemoveFile(temp_);
}

// After the first failure the rest is dropped, so error_ keeps the original cause.
void BaseOutput::put(std::string_view text) {
  if (error_ != 0 || text.empty()) return;
  if (!out_.Put(text)) error_ = errno != 0 ? errno : EIO;
}

void BaseOutput::carryOver(const std::function<std::string_view(std::string_view, std::string&)>& convert) {
  if (!FileExists(outputPath_)) return;
  InputFile old(outputPath_);
  // The view from `convert` may point into `block` or `scratch`, so it is written before the next
  // read reuses them.
  std::string block(std::size_t{1} << 20, '\0'), scratch;
  while (const std::size_t n = old.read(block.data(), block.size())) put(convert({block.data(), n}, scratch));
}

void BaseOutput::checkWritten() {
  if (error_ != 0)
    throw FileError(TrArgs("Не удалось записать файл %1 (%2)", {outputPath_, FileErrorText(error_)}), error_);
}

void BaseOutput::commit() {
  // Closing can fail too, so its result is checked before the file replaces the output; an earlier
  // error is kept.
  if (!out_.Close() && error_ == 0) error_ = errno != 0 ? errno : EIO;
  if (error_ == 0) error_ = PutInPlace(temp_, outputPath_);
  checkWritten();  // the destructor removes the temporary file
  committed_ = true;
}

void ConversionStatus::working(const std::string& inputPath) {
  engine_.ShowStatus(TrArgs(" Работа с файлом %1", {inputPath}));
}

// An exception thrown before written() is called ends in the "not changed" text.
ConversionStatus::~ConversionStatus() {
  if (written_) {
    engine_.ShowStatus(TrArgs(
        engine_.StopFlag ? TrLater("Остановлено. Записано до остановки: %1") : TrLater("Готово: записан файл %1"),
        {output_}));
  } else {
    engine_.ShowStatus(
        TrArgs(engine_.StopFlag ? Tr(" Остановлено. Файл %1 не изменён.") : Tr(" Файл %1 не изменён."), {output_}));
  }
}

void EveryFiveHundred(std::uint64_t from, std::uint64_t to, const std::function<void(std::uint64_t)>& each) {
  // Rounds `from` up to a multiple of 500: 1 to 1001 gives 500 and 1000, while a `from` of 0 or
  // 500 is itself included.
  for (std::uint64_t n = (from + 499) / 500 * 500; n < to; n += 500) each(n);
}

void LogIsbnStatistics(UiHooks& hooks, OperationId log, std::string_view heading, std::uint64_t withIsbn,
                       std::uint64_t withoutIsbn, const IsbnCounters& counters) {
  auto line = [&](const std::string& text) { hooks.appendLog(log, text); };
  line(std::string(heading));
  line(TrArgs(" Есть ISBN - %1", {std::to_string(withIsbn)}));
  line(TrArgs(" Нет  ISBN - %1", {std::to_string(withoutIsbn)}));
  line(TrArgs(" ISBN 13 символов - %1", {std::to_string(counters.of13)}));
  line(TrArgs(" ISBN 10 символов - %1", {std::to_string(counters.of10)}));
  line(TrArgs(" длина ISBN  не 10 или 13 символов- %1", {std::to_string(counters.other)}));
}

}  // namespace ambrel
