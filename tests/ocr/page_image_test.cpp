/*
 * Checks the way of a page image from a portable map file to a JPEG. The first tests feed
 * handwritten PBM, PGM and PPM bytes through a memory stream to the loader and compare pixel
 * format, size, raw rows, palettes and error texts. Another covers the table that links file
 * extensions to image classes. The last ones work on real files in a temporary folder, where
 * checks of the header come before decoding and encoding, and settings and log lines go through
 * one engine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ocr/format_registry.h"
#include "ocr/page_image.h"
#include "ocr/portable_map.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// Builds binary data from numbers, so that zero bytes can stand in the middle, where a plain
// string literal would end. The cast keeps one byte of each value: 0xC0 becomes the single byte
// C0.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The rows of a decoded bitmap, as bytes.
std::vector<std::string> Rows(const Bitmap& b) {
  std::vector<std::string> rows;
  // The whole stride is taken, not just the bytes that hold pixels, so padding at the end of a row
  // would make a comparison fail. Two Bgr24 pixels must give exactly 6 bytes.
  for (std::uint32_t y = 0; y < b.height(); ++y) rows.emplace_back(reinterpret_cast<const char*>(b.row(y)), b.stride());
  return rows;
}

TEST(PortableMap, SubformatsDecodeIntoTheirPixelFormats) {
  struct Case {
    const char* what;
    std::string file;
    PixelFormat format;
    std::uint32_t width, height;
    std::vector<std::string> rows;
  };
  // In the first case the ten pixels 1010101011 pack from the top bit down: the first eight give
  // AA, the last two give 11000000, which is C0. In the P2 case 511 is 0x1FF, so its low byte is
  // 255.
  const Case cases[] = {
      {"P1 10 wide: two bytes a row, pixels 9 and 10 in the top bits of the second", "P1\n10 2\n1 0 1 0 1 0 1 0 1 1\n0 0 0 0 0 0 0 1 0 1\n",
       PixelFormat::Indexed1, 10, 2, {Bytes({0xAA, 0xC0}), Bytes({0x01, 0x40})}},
      {"P4 10 wide takes exactly two bytes a row", "P4\n10 2\n" + Bytes({0xAA, 0xC0, 0x01, 0x40}), PixelFormat::Indexed1,
       10, 2, {Bytes({0xAA, 0xC0}), Bytes({0x01, 0x40})}},
      {"P3 with two comment lines holding digits before the width",
       "P3\n# made by 42 tools\n# 640 480\n2 1\n255\n255 0 10  1 2 3\n", PixelFormat::Bgr24, 2, 1,
       {Bytes({10, 0, 255, 3, 2, 1})}},
      {"P2: the low 8 bits of each number", "P2\r\n3 1\r\n255\r\n0 128 511\r\n", PixelFormat::Indexed8, 3, 1,
       {Bytes({0, 128, 255})}},
      {"P5: a byte a pixel right after the maximum", "P5\n2 2\n255\n" + Bytes({1, 2, 3, 4}), PixelFormat::Indexed8, 2, 2,
       {Bytes({1, 2}), Bytes({3, 4})}},
      {"P6: red, green, blue stored as blue, green, red", "P6 # the rest of this line is ignored\n1 1 255\n" + Bytes({9, 8, 7}),
       PixelFormat::Bgr24, 1, 1, {Bytes({7, 8, 9})}},
  };
  for (const auto& c : cases) {
    TPPMGraphic graphic;
    MemoryStream stream(c.file);
    graphic.LoadImage(stream);
    const Bitmap& b = graphic.bitmap();
    EXPECT_EQ(b.format(), c.format) << c.what;
    EXPECT_EQ(b.width(), c.width) << c.what;
    EXPECT_EQ(b.height(), c.height) << c.what;
    EXPECT_EQ(Rows(b), c.rows) << c.what;
  }
}

TEST(PortableMap, PalettesOfTheIndexedFormats) {
  TPPMGraphic bilevel;
  // In a bilevel map a set bit means ink, so palette entry 1 has to be black and entry 0 white.
  const std::string p4Bytes = "P4\n8 1\n" + Bytes({0x0F});
  MemoryStream p4(p4Bytes);
  bilevel.LoadImage(p4);
  ASSERT_EQ(bilevel.bitmap().palette().size(), 2u);
  EXPECT_EQ(bilevel.bitmap().palette()[0].red, 255) << "index 0 is white";
  EXPECT_EQ(bilevel.bitmap().palette()[1].red, 0);
  TPPMGraphic grey;
  const std::string p5Bytes = "P5\n1 1\n255\n" + Bytes({7});
  MemoryStream p5(p5Bytes);
  grey.LoadImage(p5);
  ASSERT_EQ(grey.bitmap().palette().size(), 256u);
  EXPECT_EQ(grey.bitmap().palette()[200].green, 200) << "the identity ramp";

  TColorManager manager;
  // Sample sizes of 0 and 17 bits and a count of 5 samples per pixel must be refused with an
  // exception, not clamped to something usable.
  EXPECT_THROW(manager.SetOutputSampleBits(0), EColorConversionError);
  EXPECT_THROW(manager.SetOutputSampleBits(17), EColorConversionError);
  EXPECT_THROW(manager.SetOutputSamplesPerPixel(5), EColorConversionError);
}

TEST(PortableMap, BadInputGivesTheReadersErrorsNeverACrashOrAHugeAllocation) {
  const std::string kFormat = "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.";
  const std::string kStream = "Stream read error in PPM file.";
  struct Case {
    const char* what;
    std::string file;
    std::string error;
  };
  // A wrong magic number gives the format error; data that ends too early gives the stream error.
  // The 4 x 4 P6 needs 48 raster bytes and has 20. The 100000 x 100000 header promises
  // 30,000,000,000 bytes and is followed by 30, so the claimed size must not be trusted for an
  // allocation.
  const Case cases[] = {
      {"P7", "P7\n1 1\n255\n", kFormat},
      {"no magic at all", "hello world, this is not a picture\n", kFormat},
      {"P6 cut short in its raster", "P6\n4 4\n255\n" + std::string(20, '\x55'), kStream},
      {"a header that lies about the size", "P6\n100000 100000\n255\n" + std::string(30, 'x'), kStream},
      {"numbers beyond 32 bits", "P5\n99999999999999999999 99999999999999\n255\nxy", kStream},
      {"a cut header", "P6\n12", kStream},
      {"plain samples cut short", "P3\n2 2\n255\n1 2 3\n", kStream},
  };
  for (const auto& c : cases) {
    TPPMGraphic graphic;
    MemoryStream stream(c.file);
    try {
      graphic.LoadImage(stream);
      // Reached only when loading did not throw. An exception of another type is not caught below
      // and fails the test as well.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.what(), c.error) << c.what;
    }
  }
}

TEST(FormatRegistry, StartUpRowsAndTheirRules) {
  TFileFormatList& registry = FormatRegistry();
  // Classes are compared by address, so each class function has to return the same object on every
  // call.
  EXPECT_EQ(registry.ClassOfExtension("PPM"), &PpmGraphicClass()) << "extensions without regard to case";
  EXPECT_EQ(registry.ClassOfExtension("pbm"), &PpmGraphicClass());
  EXPECT_EQ(registry.ClassOfExtension("jpeg"), &JpegImageClass());
  EXPECT_EQ(registry.IndexOfExtension(""), -1);
  try {
    registry.AddFormat("PPM", "", "again", kRaster, false, PpmGraphicClass());
    ADD_FAILURE() << "a second registration passed";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Attempt to register PPM twice.");
  }

  // A separate list, so that the replacing and removing below leave the shared registry as other
  // tests expect it.
  TFileFormatList own;
  own.AddFormat("ppm", "Portable map images", "Portable pixel map images", kRaster, false, PpmGraphicClass());
  own.AddFormat("pgm", "", "", kRaster, false, PpmGraphicClass());
  own.AddFormat("jpg", "JPG images", "", kRaster, false, JpegImageClass());
  EXPECT_EQ(own.LoaderFormats()[1].second, "Portable map images") << "an empty description takes the class's";
  // The fifth argument is the permission to replace. With false, as in the PPM case above, a known
  // extension throws; with true it is linked to the new class.
  own.AddFormat("pgm", "", "", kRaster, true, JpegImageClass());
  EXPECT_EQ(own.ClassOfExtension("pgm"), &JpegImageClass()) << "replace relinks";
  // An empty extension together with a class removes the class with its extensions. By now "pgm"
  // belongs to the JPEG class, so "ppm" is the entry that has to go, and "jpg" must survive.
  own.RemoveFormat("", PpmGraphicClass());
  EXPECT_EQ(own.IndexOfClass(PpmGraphicClass()), -1);
  EXPECT_EQ(own.IndexOfExtension("ppm"), -1);
  EXPECT_EQ(own.ClassOfExtension("jpg"), &JpegImageClass());
}

class PageImages : public ::testing::Test {
 protected:
  PageImages() : engine_(dir_.path(), hooks_) {}
  // Writes the bytes under the given name in the test's folder and returns the full path. Cases
  // that reuse a name write over the earlier file.
  std::string page(const std::string& name, const std::string& bytes) {
    test::WriteBytes(dir_.file(name), bytes);
    return dir_.file(name);
  }
  // The order of these members matters: the engine is built from the folder and the hooks, so they
  // must be declared before it, and they are then destroyed after it.
  test::TempDir dir_;
  test::RecordingHooks hooks_;
  Engine engine_;
};

TEST_F(PageImages, TheGatesKeepOtherFilesAndHugePagesFromTheDecoder) {
  struct Case {
    const char* what;
    std::string file;
    bool result;
    std::vector<std::string> log;
  };
  // All of these return false without an exception. Only the oversized page leaves a log line;
  // 20000 x 15000 is exactly 300,000,000 pixels, which is already too many.
  const Case cases[] = {
      {"P5 is refused by the first gate", "P5\n2 2\n255\n" + Bytes({1, 2, 3, 4}), false, {}},
      {"shorter than two bytes", "P", false, {}},
      {"20000 x 15000 is three hundred million pixels", "P6\n20000 15000\n255\n", false,
       {"слишком большие 20000 15000"}},
      {"a second line without a space", "P6\n640\n255\n", false, {}},
  };
  for (const auto& c : cases) {
    // The hooks live through the whole test, so without this the line logged for the oversized
    // page would turn up in the next case.
    hooks_.logs.clear();
    EXPECT_EQ(ConvertPpmToJpg(engine_, page("p.ppm", c.file), dir_.file("p.jpg")), c.result) << c.what;
    EXPECT_EQ(hooks_.logLines(), c.log) << c.what;
    EXPECT_FALSE(FileExists(dir_.file("p.jpg"))) << c.what;
  }
  // 19999 x 15000 is 299,985,000 pixels. The file holds a header and no raster, so this check must
  // pass on the header alone.
  EXPECT_TRUE(CheckPageImageSize(engine_, page("q.ppm", "P6\n19999 15000\n255\n"))) << "just below the limit passes";
  EXPECT_TRUE(CheckPageImageSize(engine_, page("q.ppm", "P6\n  640   480  \n255\n"))) << "blanks around and between";
  // A size that is not a number throws, unlike a missing one, which just returns false.
  EXPECT_THROW(CheckPageImageSize(engine_, page("q.ppm", "P6\n6x4 480\n255\n")), std::invalid_argument);
  EXPECT_THROW((void)ConvertPpmToJpg(engine_, page("cut.ppm", "P6\n4 4\n255\nxyz"), dir_.file("cut.jpg")),
               EInvalidGraphic)
      << "an error of the reader goes on to the caller";
}

TEST_F(PageImages, APageBecomesAJpegAtTheQualitySetUnderATemporaryNameFirst) {
  std::string pixels;
  // 64 x 48 pixels of three bytes, 9216 in all, with red rising as blue falls. The varied content
  // gives the quality setting something to act on.
  for (int i = 0; i < 64 * 48; ++i) pixels += Bytes({i % 256, 128, 255 - i % 256});
  const std::string ppm = page("page.ppm", "P6\n64 48\n255\n" + pixels);
  engine_.settings().setNumber("SpinEditCompressionQuality", 90);
  ASSERT_TRUE(ConvertPpmToJpg(engine_, ppm, dir_.file("page.jpg")));
  const std::string jpeg = ReadFileBytes(dir_.file("page.jpg"));
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg.substr(0, 3), Bytes({0xFF, 0xD8, 0xFF}));
  EXPECT_FALSE(FileExists(dir_.file("page.jpgtemp")));
  {
    // djpeg reads it back at the size it was written.
    const std::string pnm = dir_.file("back.ppm");
    ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + pnm + "' '" + dir_.file("page.jpg") + "'").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(pnm).substr(0, 9), "P6\n64 48\n");
  }

  // The same engine is used again, so the quality has to be read at each conversion, not once at
  // the start.
  engine_.settings().setNumber("SpinEditCompressionQuality", 5);
  ASSERT_TRUE(ConvertPpmToJpg(engine_, ppm, dir_.file("low.jpg")));
  EXPECT_LT(ReadFileBytes(dir_.file("low.jpg")).size(), jpeg.size()) << "a lower quality, a smaller file";

  test::WriteBytes(dir_.file("taken.jpg"), "older");
  // True means that the page was encoded, not that the target now holds it: the older file keeps
  // its content.
  EXPECT_TRUE(ConvertPpmToJpg(engine_, ppm, dir_.file("taken.jpg"))) << "the JPEG was written";
  EXPECT_EQ(ReadFileBytes(dir_.file("taken.jpg")), "older") << "an existing file is never replaced";
  EXPECT_FALSE(FileExists(dir_.file("taken.jpgtemp"))) << "the temporary file goes";
}

}  // namespace
}  // namespace ambrel
