// TIFF reading and writing, against files made and read by oiiotool and
// ImageMagick.
#include "image/tiff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <tiffio.h>

#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/tests/imagetool.h"
#include "image/tests/outputjob.h"
#include "image/tests/stilltool.h"

namespace {

using stilltool::BufPtr;
using stilltool::MaxDiff;

// Opens path through stilltool with ReadTIFFFile. The defaults ask for no particular depth (-1),
// keep the alpha and apply no exposure stops.
BufPtr Read(const std::string& path, int kind = -1, int alpha = 1, double stops = 0) {
  return stilltool::Read(ReadTIFFFile, path, kind, alpha, stops);
}

// The corners differ in each colour channel and in alpha, so swapped channels, flipped rows or
// colour multiplied by alpha all change the pixels. The bottom right corner has colour under zero
// alpha, which premultiplying would erase. The text ends in a space because the callers append the
// size and the channel count directly.
const char* const kGradient =
    "--pattern fill:topleft=0,0,0,1:topright=1,0.5,0,0.5:bottomleft=0,1,0.25,0.75:bottomright=0.5,1,1,0 ";

// The tool's pixels with unassociated alpha kept as stored.
const char kUnassociated[] = "--iconfig oiio:UnassociatedAlpha 1";

// Without kUnassociated the tool would multiply colour by alpha as it loads, and its pixels could
// not be compared with the buffer's straight colour.
std::vector<float> ToolPixels(const std::string& path) { return dpxtool::Pixels(path, nullptr, kUnassociated); }
std::vector<std::vector<float>> ToolPixelsOf(const std::vector<std::string>& paths) {
  return dpxtool::PixelsOf(paths, nullptr, kUnassociated);
}

TEST(Tiff, DepthsAndLayoutsReadAsTheToolDoes) {
  QM_NEED_OIIOTOOL();
  // floatKind and sixteen are what the buffer must report after a read at the file's own depth.
  // tolerance is on the 0 to 1 scale. It is above zero just for some files whose alpha is deeper
  // than 8 bits, since the buffer keeps alpha as bytes.
  struct Case {
    const char* name;
    std::string args;
    int channels;
    int floatKind;
    bool sixteen;
    float tolerance;
  } cases[] = {
      {"rgb8.tif", "7x5 3 -d uint8", 3, 0, false, 0},
      {"rgba8.tif", "7x5 4 -d uint8", 4, 0, false, 0},
      {"rgb8lzw.tif", "7x5 3 -d uint8 --compression lzw", 3, 0, false, 0},
      {"rgb16.tif", "7x5 3 -d uint16", 3, 0, true, 0},
      {"rgba16.tif", "7x5 4 -d uint16 --compression zip", 4, 0, true, 0.5f / 255},
      {"rgbf.tif", "7x5 3 -d float", 3, 2, false, 0},
      {"rgbaf.tif", "7x5 4 -d float", 4, 2, false, 0.5f / 255},
      {"planar8.tif", "7x5 3 -d uint8 --planarconfig separate", 3, 0, false, 0},
      // Tiles, with partial tiles at the right and the bottom.
      {"tiled8.tif", "37x21 3 -d uint8 --tile 16 16", 3, 0, false, 0},
      {"tiled8a.tif", "37x21 4 -d uint8 --tile 16 16 --compression zip", 4, 0, false, 0},
      {"tiled16.tif", "37x21 3 -d uint16 --tile 16 16", 3, 0, true, 0},
      {"tiled16a.tif", "37x21 4 -d uint16 --tile 32 16 --compression lzw", 4, 0, true, 1.0f / 255},  // alpha's high byte
      {"tiledf.tif", "37x21 3 -d float --tile 16 32", 3, 2, false, 0},
      {"tiledfa.tif", "37x21 4 -d float --tile 16 16 --compression zip", 4, 2, false, 0.5f / 255},
  };
  // One run makes every file, one reads them back. The writer's settings
  // carry over from file to file: each starts from its defaults.
  std::vector<std::pair<std::string, std::string>> files;
  // The defaults go in just before " -d", so a case's own option comes later and wins. "7x5 3 -d
  // uint8 --compression lzw" becomes "7x5 3 --compression zip --planarconfig contig -d uint8
  // --compression lzw". A case without " -d" would break the split.
  for (const auto& c : cases)
    files.emplace_back(c.name, std::string(kGradient) + c.args.substr(0, c.args.find(" -d")) +
                                   " --compression zip --planarconfig contig" + c.args.substr(c.args.find(" -d")));
  // paths, tool and cases run in the same order, and the loop below uses one index k for all
  // three.
  const std::vector<std::string> paths = stilltool::OiioFiles(files);
  const std::vector<std::vector<float>> tool = ToolPixelsOf(paths);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    BufPtr b = Read(paths[k]);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(b->FloatKind(), c.floatKind) << c.name;
    EXPECT_EQ(b->Is16Bit(), c.sixteen) << c.name;
    // Alpha was asked for in each read, so a three-channel file reports kAlphaRemoved rather than
    // kAlphaNone.
    EXPECT_EQ(b->GetAlphaFormat(), c.channels == 4 ? kAlphaPlane : kAlphaRemoved) << c.name;
    int w = 0, h = 0;
    // The size is taken from the front of the arguments: "37x21 4 ..." gives 37 and 21, so the
    // tool must return 37 * 21 * 4 = 3108 values.
    ASSERT_EQ(std::sscanf(c.args.c_str(), "%dx%d", &w, &h), 2) << c.name;
    ASSERT_EQ(tool[k].size(), static_cast<size_t>(w) * h * c.channels) << c.name;
    EXPECT_LE(MaxDiff(stilltool::Pixels(b.get(), c.channels == 4), tool[k]), c.tolerance + 1e-6f) << c.name;
  }
}

// Colour stays straight beside unassociated alpha whatever the layout: the
// RGBA reader would premultiply it (the first column is transparent red).
TEST(Tiff, EightBitAlphaReadsTheSameHoweverItIsStored) {
  QM_NEED_OIIOTOOL();
  QM_NEED_CONVERT();
  // Alpha is i/w, so it runs from 0 in the first column to 8/9 in the last of the nine.
  std::string plain = stilltool::MagickFile(
      "straight.tif", "-size 9x6 gradient:'#ff2000'-'#0040ff' -alpha set -channel A -fx 'i/w' +channel -depth 8");
  std::vector<float> want = ToolPixels(plain);
  // Each layout is converted from the plain file. For bottom-left, -flip reverses the stored rows
  // and -orient labels them as reversed, so the upright picture stays the same. The 16x16 tile is
  // larger than the 9x6 image and leaves a partly used tile.
  const char* const layouts[][2] = {
      {"planar.tif", " -interlace Plane"},
      {"bottomleft.tif", " -flip -orient bottom-left"},
      {"planar-bottomleft.tif", " -flip -orient bottom-left -interlace Plane"},
      {"tiled.tif", " -define tiff:tile-geometry=16x16"},
  };
  BufPtr b = Read(plain);
  ASSERT_TRUE(b);
  // The plain file is checked against the tool first, so a failure further down points at the
  // layout and not at the colours.
  EXPECT_LE(MaxDiff(stilltool::Pixels(b.get(), true), want), 1e-6f);
  for (const auto& l : layouts) {
    BufPtr c = Read(stilltool::MagickFile(l[0], "'" + plain + "'" + l[1]));
    ASSERT_TRUE(c) << l[0];
    EXPECT_LE(MaxDiff(stilltool::Pixels(c.get(), true), want), 1e-6f) << l[0];
  }
}

TEST(Tiff, GreyPaletteAndOrientationReadThroughTheRGBAPath) {
  QM_NEED_CONVERT();
  // 256 colours: a palette holds them exactly.
  std::string colour = stilltool::MagickFile(
      "colour.tif", "-size 16x16 xc:black -channel R -fx 'i/15' -channel G -fx 'j/15' +channel -depth 8 -type TrueColor");
  // Red is i/15 and green j/15, so the 16x16 pixels are 256 distinct colours. Each level is a
  // multiple of 17 in 8 bits (255 / 15), with nothing lost to rounding.
  std::vector<uint8_t> want = imagetool::Dump(colour, "rgb", 8);
  // sameAsColour marks the files that must read as the upright colour image. The grey one is a
  // different picture and is compared with its own dump.
  struct Case {
    const char* name;
    std::string args;
    bool sameAsColour;
  } cases[] = {
      {"palette.tif", "'" + colour + "' -type Palette -depth 8", true},
      {"bottomleft.tif", "'" + colour + "' -flip -orient bottom-left", true},
      {"grey.tif", "-size 16x16 gradient:white-black -depth 8 -type Grayscale", false},
  };
  for (const auto& c : cases) {
    std::string path = stilltool::MagickFile(c.name, c.args);
    BufPtr b = Read(path);
    ASSERT_TRUE(b) << c.name;
    std::vector<float> mine = stilltool::Pixels(b.get(), false);
    std::vector<uint8_t> theirs = c.sameAsColour ? want : imagetool::Dump(path, "rgb", 8);
    std::vector<float> t(theirs.begin(), theirs.end());
    // The dump holds bytes, while stilltool's pixels run from 0 to 1.
    for (float& v : t) v /= 255.0f;
    EXPECT_LE(MaxDiff(mine, t), 1e-6f) << c.name;
  }
}

TEST(Tiff, RefusedFiles) {
  QM_NEED_OIIOTOOL();
  QM_NEED_CONVERT();
  // The capture must exist before the first read, because the log is searched after all the
  // refusals.
  stilltool::LogCapture log;
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"planar 16-bit", stilltool::OiioFile("planar16.tif", std::string(kGradient) + "4x4 3 -d uint16 --planarconfig separate")},
      {"signed 16-bit", stilltool::OiioFile("signed16.tif", std::string(kGradient) + "4x4 3 -d int16")},
      {"32-bit integer", stilltool::OiioFile("uint32.tif", std::string(kGradient) + "4x4 3 -d uint32")},
      {"1-bit", stilltool::MagickFile("bilevel.tif", "-size 8x8 xc:white -type Bilevel")},
      {"16-bit grey", stilltool::OiioFile("grey16.tif", "--pattern constant:color=0.5 4x4 1 -d uint16")},
  };
  // The cases stop at different checks. The one-channel files fail the channel test in ReadOpened,
  // which logs nothing. The RGB files get as far as SamplesReadable, which gives a reason.
  for (const auto& c : cases) EXPECT_FALSE(Read(c.path)) << c.name;
  // The signed and the 32-bit integer files cause this text; the planar file is refused earlier
  // with another one.
  EXPECT_NE(log.Text().find("Unsupported sample format"), std::string::npos);
  // The contiguous 16-bit twin reads.
  EXPECT_TRUE(Read(stilltool::OiioFile("contig16.tif", std::string(kGradient) + "4x4 3 -d uint16")));
  std::vector<uint8_t> good = imagetool::ReadFile(stilltool::OiioFile("good.tif", std::string(kGradient) + "4x4 3 -d uint8"));
  std::string cut = TestFolder() + "/cut.tif", junk = TestFolder() + "/junk.tif";
  // Twelve bytes are the 8-byte header and 4 more, too few for any directory.
  imagetool::WriteFile(cut, std::vector<uint8_t>(good.begin(), good.begin() + 12));
  // A valid little-endian header whose directory offset is 0x7FFFFFFF, far past the end of the 8
  // bytes.
  imagetool::WriteFile(junk, {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_FALSE(Read(cut));
  EXPECT_FALSE(Read(junk));
  EXPECT_FALSE(Read(TestFolder() + "/missing.tif"));
  // 70000 x 1 is a sound TIFF but wider than any buffer.
  std::string wide = TestFolder() + "/wide.tif";
  // This file is made with libtiff directly. One row of 70000 RGB pixels is 210000 bytes, and it
  // is really written, so the size is the reason for the refusal.
  TIFF* t = TIFFOpen(wide.c_str(), "w");
  ASSERT_TRUE(t);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 70000);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  std::vector<uint8_t> line(3 * 70000, 7);
  ASSERT_GE(TIFFWriteScanline(t, line.data(), 0, 0), 0);
  // Closing writes the directory, so it has to come before the read below.
  TIFFClose(t);
  EXPECT_FALSE(Read(wide));
  EXPECT_NE(log.Text().find("TIFF: Image size does not fit"), std::string::npos);
}

// A little-endian TIFF of w x h 16-bit RGB in one tile of tw x th, whose
// single tile offset and byte count point at 100 zero bytes.
std::vector<uint8_t> OneTileFile(uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
  // Each entry is tag, type and value, with type 3 a 16-bit and type 4 a 32-bit number. TIFF wants
  // the tags in ascending order.
  const uint32_t entries[][3] = {{256, 4, w},   {257, 4, h},   {258, 3, 16},  {259, 3, 1},  {262, 3, 2},
                                 {277, 3, 3},   {284, 3, 1},   {322, 4, tw},  {323, 4, th}, {324, 4, 8},
                                 {325, 4, 100}};
  // The directory starts at 108: 8 bytes of header, then the 100 zero bytes that the tile offset
  // (8) and the byte count (100) refer to.
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 108, 0, 0, 0};
  b.resize(108, 0);
  // Appends the low bytes of v, lowest first, to match the 'II' byte order.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  put(sizeof entries / sizeof entries[0], 2);
  for (const auto& e : entries) {
    put(e[0], 2), put(e[1], 2), put(1, 4);
    // A value field is four bytes wide, and a 16-bit value sits in its first two, so two zero
    // bytes follow it. Each entry is therefore 2 + 2 + 4 + 4 = 12 bytes.
    put(e[2], e[1] == 3 ? 2 : 4);
    if (e[1] == 3) put(0, 2);
  }
  // A next-directory offset of zero ends the chain.
  put(0, 4);
  return b;
}

// A tile is read whole: one that claims far more than its image is refused
// before anything is made for it.
TEST(Tiff, TilesMuchLargerThanTheImageAreRefused) {
  stilltool::LogCapture log;
  std::string path = TestFolder() + "/bigtile.tif";
  // The tile claims 16384 * 16384 = 268435456 pixels. For a 16x16 image TilesFit allows the larger
  // of 256 and 512 * 512 = 262144.
  imagetool::WriteFile(path, OneTileFile(16, 16, 16384, 16384));
  EXPECT_FALSE(Read(path));
  EXPECT_NE(log.Text().find("TIFF: Image size does not fit"), std::string::npos);
}

TEST(Tiff, FloatAlphaIsClampedAndRangeSetsTheWhiteLevel) {
  QM_NEED_OIIOTOOL();
  std::string path = stilltool::OiioFile("bright.tif", "--pattern constant:color=0.5,0.5,0.5,2.0 3x2 4 -d float");
  // The last argument is the exposure in stops: -2 must give a white level of 0.5, while the
  // second read, with no stops, must give 1.
  BufPtr b = Read(path, -1, 1, -2);
  ASSERT_TRUE(b);
  uint8_t a[3];
  b->GetAlphaRow(0, 0, 3, a);
  EXPECT_EQ(a[0], 255);  // not 510 cut to 8 bits
  EXPECT_FLOAT_EQ(b->GetWhiteLevel(), 0.5f);
  EXPECT_FLOAT_EQ(Read(path)->GetWhiteLevel(), 1.0f);
}

// Fills in the metadata that the writer turns into tags. The x and y resolutions differ (40 and
// 20), so mixing them up would show in the plate sizes.
void Camera(ImgBuffer* b) {
  const char* const kMeta[][2] = {
      {"exif_make", "Kestrel"},         {"exif_model", "K1"},
      {"exif_artist", "A. Artist"},     {"exif_copyright", "Shooter"},
      {"exif_camera_serial_number", "SN-1"},
      {"exposure", "0.02"},             {"fnumber", "2.8"},
      {"focal", "35"},                  {"exif_focal_length_in_35mm", "50"},
      {"focus", "2500"},                {"iso", "800"},
      {"exif_focal_plane_x_resolution", "40"},
      {"exif_focal_plane_y_resolution", "20"},
      {"exif_focal_plane_resolution_unit", "2"},
      {"shootDate", "2024-03-05"},      {"shootTime", "07:08:09"},
      {"exif_user_comment", "a comment"},
      {"exif_owner_name", "Owner"},     {"exif_lens_make", "LensCo"},
      {"exif_lens_model", "L35"},       {"exif_lens_serial_number", "LSN-7"},
  };
  for (auto& m : kMeta) b->MetaSet(m[0], m[1]);
}

TEST(Tiff, MetadataSurvivesARoundTrip) {
  QM_NEED_OIIOTOOL();
  for (int kind : {kDepth8, kDepth16, kDepthFloat}) {
    BufPtr b(NewImgBuffer(60, 40, kind, kind));
    std::vector<uint8_t> row(3 * 60, 128);
    for (int y = 0; y < 40; ++y) b->PutRow8(0, y, 60, row.data());
    Camera(b.get());
    std::string path = TestFolder() + "/camera.tif";
    // "tif: 1" turns compression on, and the search for "lzw" in the tool's report below relies on
    // it.
    SaveSeqJob job = OutputJob(path, 60, 40, "tif: 1");
    TIFFMovieOutput out;
    ASSERT_EQ(out.Configure(&job), 1);
    ASSERT_EQ(out.WriteStill(path.c_str(), b.get()), 1) << kind;
    BufPtr back = Read(path);
    ASSERT_TRUE(back) << kind;
    const char* const kSame[] = {"exif_make", "exif_model", "exif_artist", "exif_copyright",
                                 "exif_camera_serial_number", "exposure", "fnumber", "focal",
                                 "exif_focal_length_in_35mm", "focus", "iso", "exif_focal_plane_x_resolution",
                                 "shootDate", "shootTime", "exif_user_comment", "exif_owner_name",
                                 "exif_lens_make", "exif_lens_model", "exif_lens_serial_number",
                                 "exif_focal_plane_resolution_unit"};
    // The values are compared as text, so unit changes must cancel exactly: focus "2500" is
    // written as 2.5 and has to come back as "2500".
    for (const char* k : kSame) EXPECT_STREQ(back->MetaFind(k), b->MetaFind(k)) << k << " " << kind;
    // 60 pixels at 40 per inch: the sensor is 38.1 mm wide.
    EXPECT_STREQ(back->MetaFind("plateWidth"), "38.1");
    // 40 rows at 20 per inch are 2 inches, or 50.8 mm. This also covers the y resolution, which is
    // not in kSame.
    EXPECT_STREQ(back->MetaFind("plateHeight"), "50.8");
    EXPECT_STREQ(back->MetaFind("exif_software"), "Quillmere 2502");
    // A second program reads the tags too, so a mistake shared by this writer and this reader
    // would still be seen.
    std::string info = stilltool::Output(dpxtool::Tool() + " --info -v '" + path + "'", path + ".txt");
    for (const char* text : {"Make: \"Kestrel\"", "Exif:FocalPlaneResolutionUnit: 2", "Exif:LensModel: \"L35\"",
                             "Exif:DateTimeOriginal: \"2024:03:05 07:08:09\""})
      EXPECT_NE(info.find(text), std::string::npos) << text << "\n" << info;
    EXPECT_NE(info.find("lzw"), std::string::npos);
  }
}

TEST(Tiff, WrittenFilesReadBackByTheToolIdentically) {
  QM_NEED_OIIOTOOL();
  std::string source = stilltool::OiioFile("wsource.tif", std::string(kGradient) + "11x7 4 -d float");
  for (int kind : {kDepth8, kDepth16, kDepthFloat}) {
    for (int alpha : {0, 1}) {
      // The float source is converted to the depth under test, and that buffer, not the source, is
      // what the written file must match.
      BufPtr b = Read(source, kind);
      std::string path = TestFolder() + "/written.tif";
      SaveSeqJob job = OutputJob(path, 11, 7, "none");
      job.alpha = alpha;
      TIFFMovieOutput out;
      ASSERT_EQ(out.Configure(&job), 1);
      ASSERT_EQ(out.WriteStill(path.c_str(), b.get()), 1);
      EXPECT_LE(MaxDiff(ToolPixels(path), stilltool::Pixels(b.get(), alpha)), 1e-6f) << kind << alpha;
      BufPtr back = Read(path, kind);
      // The difference must be exactly zero: the buffer's alpha bytes are widened on writing and
      // have to come back as the same bytes.
      EXPECT_EQ(MaxDiff(stilltool::Pixels(back.get(), alpha), stilltool::Pixels(b.get(), alpha)), 0);
    }
  }
}

TEST(Tiff, FramesAndSettings) {
  QM_NEED_OIIOTOOL();
  // The job's path ends in .exr on purpose. WriteFrame writes to f09.tif, while the stored path
  // keeps its extension and moves on to f10.exr.
  std::string path = TestFolder() + "/f09.exr";
  SaveSeqJob job = OutputJob(path, 2, 1, "tif: 1");
  job.alpha = 1;
  TIFFMovieOutput out;
  ASSERT_EQ(out.Configure(&job), 1);
  EXPECT_EQ(out.Compress(), 1);
  // Two RGBA pixels in one row. 51 / 255 is 0.2 and 102 / 255 is 0.4, the values expected below.
  const uint8_t pixels[8] = {255, 0, 51, 102, 0, 255, 0, 255};
  ASSERT_EQ(out.WriteFrame(pixels, 255), 1);
  EXPECT_EQ(std::string(out.OutputPath()), TestFolder() + "/f10.exr");
  std::vector<float> v = ToolPixels(TestFolder() + "/f09.tif");
  std::vector<float> want = {1, 0, 0.2f, 0.4f, 0, 1, 0, 1};
  EXPECT_LE(MaxDiff(v, want), 1e-6f);
  for (auto [text, flag] : std::vector<std::pair<const char*, int>>{{"none", 0}, {"tif: 1", 1}, {"", 0}}) {
    SaveSeqJob j = OutputJob(path, 2, 1, text);
    TIFFMovieOutput o;
    o.Configure(&j);
    EXPECT_EQ(o.Compress(), flag) << text;
  }
}

}  // namespace
