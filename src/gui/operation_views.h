#pragma once
// Where the window shows what each operation reports: its log's memo and the label or button
// its count goes to. A catalogue's are its view's (catalogue_views.h): its log and its start
// button, whose caption counts the books.

#include <array>
#include <string_view>

#include "gui/catalogue_views.h"
#include "shell/ui_hooks.h"

struct OperationView {
  ambrel::OperationId operation;
  std::string_view memo{};   // empty: it has no log of its own
  std::string_view count{};  // empty: its count is not shown
};

inline constexpr OperationView kOperationViews[] = {
    {.operation = ambrel::OperationId::Batch, .memo = "MLog"},
    {.operation = ambrel::OperationId::BaseLoad, .count = "LabelLog"},
    {.operation = ambrel::OperationId::LibraryCsv, .memo = "MemoRGBLog", .count = "LabelRGBInfo"},
    {.operation = ambrel::OperationId::StoreXml, .memo = "MemoOzonLog", .count = "LabelOzonInfo"},
    {.operation = ambrel::OperationId::OpenLibraryDump, .memo = "MemoOpenLibraryLog", .count = "LabelOpenLibraryInfo"},
    {.operation = ambrel::OperationId::Duplicates, .memo = "MemoDuplicatesLog"},
};

// The view of an operation: its row above, or its catalogue's log and start button.
constexpr OperationView ViewOfOperation(ambrel::OperationId operation) {
  for (const OperationView& v : kOperationViews) {
    if (v.operation == operation) return v;
  }
  for (const ambrel::Catalogue& c : ambrel::kCatalogues) {
    if (c.operation == operation) return {operation, ViewOf(c).logName, ViewOf(c).startButton};
  }
  return {operation};
}

constexpr bool EveryOperationHasOneView() {
  for (std::size_t i = 0; i < ambrel::kOperationCount; ++i) {
    const auto operation = static_cast<ambrel::OperationId>(i);
    int views = 0;
    for (const OperationView& v : kOperationViews) views += v.operation == operation;
    for (const ambrel::Catalogue& c : ambrel::kCatalogues) views += c.operation == operation;
    if (views != 1) return false;
  }
  return true;
}
static_assert(EveryOperationHasOneView(), "an operation the window does not show, or shows twice");
