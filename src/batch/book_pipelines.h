#pragma once
// The stages the batch hands each book to. The text layers, ISBN and title stages and the
// database attach here as they are built; until then a book gets no pipeline and MySQL cannot be
// chosen.

#include "batch/batch_driver.h"

namespace ambrel {

class Engine;

class BookPipelines : public BatchStages {
 public:
  explicit BookPipelines(Engine& engine) : engine_(engine) {}

  void ProcessPdfBook(const std::string& bookPath) override;
  void ProcessDjvuBook(const std::string& bookPath) override;
  bool MySqlConnected() override { return false; }
  void ConnectMySQL(const std::string& host, const std::string& port, const std::string& database,
                    const std::string& password, const std::string& user) override;
  void DisconnectMySQL() override {}

 private:
  [[maybe_unused]] Engine& engine_;
};

}  // namespace ambrel
