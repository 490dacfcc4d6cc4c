// The page clean-up steps, each on a small page made here: text lines of black word boxes.
#include "ocr/page_cleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ambrel {
namespace {

struct Box {
  std::uint32_t x, y, w, h;
};

// A white grey page (Indexed8 with a grey palette) of `w` x `h`.
Bitmap WhitePage(std::uint32_t w, std::uint32_t h, std::uint8_t paper = 255) {
  Bitmap page;
  page.setFormat(PixelFormat::Indexed8);
  page.setSize(w, h);
  page.palette().resize(256);
  for (int v = 0; v < 256; ++v) {
    const auto c = static_cast<std::uint8_t>(v);
    page.palette()[static_cast<std::size_t>(v)] = {c, c, c};
  }
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) page.row(y)[x] = paper;
  return page;
}

// Lines of words: boxes 14 pixels high, of varied width, as letters of a 300 dpi imprint make.
std::vector<Box> Words(std::uint32_t w, std::uint32_t h) {
  std::vector<Box> words;
  std::mt19937 random(7);
  for (std::uint32_t y = 80; y + 14 < h - 80; y += 40)
    for (std::uint32_t x = 80; x + 40 < w - 80;) {
      const std::uint32_t width = 20 + random() % 60;
      if (x + width >= w - 80) break;
      words.push_back({x, y, width, 14});
      x += width + 12;
    }
  return words;
}

void Draw(Bitmap& page, const std::vector<Box>& boxes, std::uint8_t ink = 0) {
  for (const Box& b : boxes)
    for (std::uint32_t y = b.y; y < b.y + b.h; ++y)
      for (std::uint32_t x = b.x; x < b.x + b.w; ++x) page.row(y)[x] = ink;
}

bool InAny(const std::vector<Box>& boxes, std::uint32_t x, std::uint32_t y, std::uint32_t margin) {
  for (const Box& b : boxes)
    if (x + margin >= b.x && x < b.x + b.w + margin && y + margin >= b.y && y < b.y + b.h + margin) return true;
  return false;
}

TEST(PageCleanup, ASkewedPageComesBackWithinHalfADegree) {
  Bitmap page = WhitePage(1400, 1000);
  Draw(page, Words(1400, 1000));
  EXPECT_LT(std::fabs(PageSkewDegrees(page)), 0.2);
  for (const double skew : {3.0, -2.0, 5.5, 0.8}) {
    const Bitmap skewed = RotatePage(page, skew);
    const double found = PageSkewDegrees(skewed);
    EXPECT_NEAR(found, skew, 0.5) << skew;
    EXPECT_LT(std::fabs(PageSkewDegrees(RotatePage(skewed, -found))), 0.5) << skew;
    EXPECT_LT(std::fabs(PageSkewDegrees(CleanPage(skewed))), 0.5) << skew;
  }
}

TEST(PageCleanup, SpecksGoAndStrokesStay) {
  Bitmap page = WhitePage(1000, 700);
  const std::vector<Box> words = Words(1000, 700);
  Draw(page, words);
  // Thin strokes (2 pixels wide, 20 high) are letters, not specks.
  const std::vector<Box> strokes = {{900, 600, 2, 20}, {930, 600, 20, 2}};
  Draw(page, strokes);
  // Impulse noise: a speck of 1 or 2 pixels square in one cell of 8 in three, each in a cell of
  // its own.
  std::mt19937 random(11);
  for (std::uint32_t cy = 0; cy + 8 <= 700; cy += 8)
    for (std::uint32_t cx = 0; cx + 8 <= 1000; cx += 8) {
      if (random() % 3 != 0) continue;
      const std::uint32_t x = cx + random() % 5, y = cy + random() % 5;
      if (InAny(words, x, y, 3) || InAny(strokes, x, y, 3)) continue;
      const std::uint32_t size = 1 + random() % 2;
      for (std::uint32_t dy = 0; dy < size; ++dy)
        for (std::uint32_t dx = 0; dx < size; ++dx) page.row(y + dy)[x + dx] = 0;
    }
  const Bitmap clean = RemoveSpeckle(page);
  std::size_t specks = 0, ink = 0, inkWanted = 0;
  for (const Box& b : words) inkWanted += std::size_t{b.w} * b.h;
  for (std::uint32_t y = 0; y < 700; ++y)
    for (std::uint32_t x = 0; x < 1000; ++x) {
      if (clean.row(y)[x] >= 128) continue;
      if (InAny(words, x, y, 0)) {
        ++ink;
      } else if (!InAny(strokes, x, y, 0)) {
        ++specks;
      }
    }
  EXPECT_EQ(specks, 0u);
  EXPECT_GT(ink, inkWanted * 95 / 100);
  EXPECT_LT(clean.row(610)[900], 128) << "a thin stroke stays";
  EXPECT_LT(clean.row(600)[940], 128) << "a thin stroke stays";
  // The scanner's lid along an edge goes; a word near it stays.
  Bitmap lid = WhitePage(1000, 700);
  Draw(lid, {{0, 0, 60, 700}});
  Draw(lid, {{100, 300, 50, 14}});
  const Bitmap cleared = RemoveSpeckle(lid);
  EXPECT_EQ(cleared.row(350)[30], 255);
  EXPECT_LT(cleared.row(305)[120], 128);
}

TEST(PageCleanup, UnevenLightAndGreyPaperBecomeOneBackgroundWithDarkText) {
  // Light falling off from right to left (paper 230 down to 110), grey ink of 70.
  Bitmap page = WhitePage(1200, 800);
  for (std::uint32_t y = 0; y < 800; ++y)
    for (std::uint32_t x = 0; x < 1200; ++x) page.row(y)[x] = static_cast<std::uint8_t>(110 + x / 10);
  const std::vector<Box> words = Words(1200, 800);
  Draw(page, words, 70);
  const Bitmap normal = NormaliseBackground(page);
  int lightest = 0, darkest = 255;
  for (std::uint32_t y = 0; y < 800; y += 7)
    for (std::uint32_t x = 0; x < 1200; x += 7) {
      if (InAny(words, x, y, 20)) continue;
      lightest = std::max<int>(lightest, normal.row(y)[x]);
      darkest = std::min<int>(darkest, normal.row(y)[x]);
    }
  EXPECT_LT(lightest - darkest, 30) << "one background level";
  // One threshold then tells the words from the paper across the whole page.
  std::size_t wrong = 0, total = 0;
  for (std::uint32_t y = 0; y < 800; y += 3)
    for (std::uint32_t x = 0; x < 1200; x += 3) {
      const bool word = InAny(words, x, y, 0);
      if (!word && InAny(words, x, y, 4)) continue;  // edges
      ++total;
      wrong += (normal.row(y)[x] < 150) != word;
    }
  EXPECT_LT(wrong, total / 100);
  // Cleaned, the paper is white and the words dark, even where the light was poorest (ink of 70
  // on paper of 118 there).
  const Bitmap clean = CleanPage(page);
  EXPECT_GE(clean.row(20)[20], 250);
  EXPECT_GE(clean.row(20)[1180], 250);
  EXPECT_LT(clean.row(words.front().y + 7)[words.front().x + 5], 140);
}

TEST(PageCleanup, AColourPageBecomesGrey) {
  Bitmap page;
  page.setFormat(PixelFormat::Bgr24);
  page.setSize(3, 1);
  const std::uint8_t bgr[] = {0, 0, 255, 0, 255, 0, 255, 255, 255};  // red, green, white
  std::copy(std::begin(bgr), std::end(bgr), page.row(0));
  const Bitmap grey = GreyPage(page);
  EXPECT_EQ(grey.format(), PixelFormat::Indexed8);
  EXPECT_EQ(grey.row(0)[0], 76);
  EXPECT_EQ(grey.row(0)[1], 150);
  EXPECT_EQ(grey.row(0)[2], 255);
}

}  // namespace
}  // namespace ambrel
