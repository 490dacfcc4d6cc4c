#pragma once
// The errors this program throws. Every one derives from Error, so a guard that shows an
// operation's failure catches one type; what() is the message for the user. The number
// conversions alone throw the standard library's std::invalid_argument, as std::stoi does.
//
// The rule (CONTRIBUTING.md): a failure that ends the running operation is an exception; a
// failure the run goes on after (one book, one page, one line) is a result the caller must look
// at ([[nodiscard]]), with its line in the log. A function uses one of the two for each kind of
// failure, never both.

#include <stdexcept>
#include <string>
#include <string_view>

namespace ambrel {

class Error : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file or folder that cannot be read, written, made or removed. `code` is the errno value
// behind it, 0 when there is none.
class FileError : public Error {
 public:
  explicit FileError(const std::string& message, int code = 0) : Error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// What the user gave (an option of the command line, the value of a setting) cannot be used.
// The command line says "ambrel-cli: " before it.
class UsageError : public Error {
  using Error::Error;
};

// An error of the database layer (MySQL's own message and number, or ours in its words).
class DatabaseError : public Error {
 public:
  DatabaseError(const std::string& message, unsigned code) : Error(message), code_(code) {}
  unsigned code() const { return code_; }

 private:
  unsigned code_;
};

// The error in hand (call it inside a catch block) again, a DatabaseError saying that it is
// MySQL's and which book it came with; any other error as it is. For every run that works book
// by book: the batch, re-finding, a typed ISBN, matching by text.
[[noreturn]] void RethrowNamingBook(const std::string& book);

}  // namespace ambrel
