#include "lookup/title_database.h"

#include <stdexcept>

namespace ambrel {
namespace {

class UnavailableTitleDatabase : public TitleDatabase {
 public:
  bool connected() const override { return false; }
  void ConnectMySQL(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {
    fail();
  }
  void DisconnectMySQL() override {}
  std::string GetNameBookMySQL(const std::string&) override { fail(); }

 private:
  [[noreturn]] static void fail() {
    throw std::runtime_error("Поиск названий в MySQL в этой версии ещё не поддерживается");
  }
};

}  // namespace

std::unique_ptr<TitleDatabase> MakeUnavailableTitleDatabase() { return std::make_unique<UnavailableTitleDatabase>(); }

}  // namespace ambrel
