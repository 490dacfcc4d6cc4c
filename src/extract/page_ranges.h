#pragma once
// The pages a book's text is taken from: 1..S from the start and N-E..N from the end, or the
// whole book when S and E are both 0. The counts come from unbounded settings, so every sum is
// taken in 64 bits and every range stays inside the book.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ambrel {

// S and E both become N div 2 when N is less than S + E.
inline void ClampPages(int pages, int& first, int& last) {
  if (std::int64_t{pages} < std::int64_t{first} + std::int64_t{last}) first = last = pages / 2;
}

// The last page of the first pass: S, never past the book.
inline int FirstPassEnd(int first, int pages) { return std::min(first, pages); }

// The first page of the last pass: N - E (0 when E is N, as specified), never below 0.
inline int LastPassStart(int last, int pages) {
  return static_cast<int>(std::max<std::int64_t>(std::int64_t{pages} - std::int64_t{last}, 0));
}

// The pages handed over to OCR, in order: 1..S, then N-E..N (E + 1 pages: a last-pages count of
// 0 still gives page N); S and E both 0 give every page, in the second range. A page in both
// ranges comes twice.
inline std::vector<int> OcrPages(int first, int last, int pages) {
  if (first == 0 && last == 0) last = pages - 1;
  std::vector<int> list;
  for (int n = 1; n <= FirstPassEnd(first, pages); ++n) list.push_back(n);
  for (std::int64_t n = LastPassStart(last, pages); n <= pages; ++n) list.push_back(static_cast<int>(n));
  return list;
}

// The pages, each once, in the order an own ISBN most often stands on them: the back of the
// title page (2), the page after a blank verso (4), the last page (the back cover, an imprint at
// the end), the title page's neighbours (3, 1, 5), the pages before the last; then the rest in
// their order.
inline std::vector<int> IsbnPagesFirst(const std::vector<int>& pages, int bookPages) {
  const int likely[] = {2, 4, bookPages, 3, 1, 5, bookPages - 1, bookPages - 2, bookPages - 3};
  const auto rank = [&](int n) {
    for (std::size_t i = 0; i < sizeof likely / sizeof likely[0]; ++i) {
      if (likely[i] == n) return static_cast<std::int64_t>(i);
    }
    return std::int64_t{100} + n;
  };
  std::vector<int> order;
  for (const int n : pages) {
    if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });
  return order;
}

}  // namespace ambrel
