// DNG stills and Cinema DNG sequences. The fixtures are linear DNG files
// written here with libtiff (a Debian library, not our writer), with their
// EXIF directory.
#include "image/dng.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "image/imgbuffer.h"
#include "image/placeholder.h"
#include "image/readerchoice.h"
#include "image/readimage.h"
#include "image/tests/readerfixture.h"

namespace {

using readertest::BufPtr;

// One colour fills the whole picture, so a test can sample any pixel. Red is far above green and
// blue, which makes a swap of red and blue show at once. The defaults give a small DNG with EXIF
// values, and a test changes just the fields it is about.
struct DNGSpec {
  int w = 32, h = 24;
  bool exif = true;
  bool isDNG = true;  // false: a plain RGB TIFF
  // Linear RGB of every pixel (16-bit).
  uint16_t r = 50000, g = 2000, b = 1000;
};

// linear-sRGB primaries: ColorMatrix1 is the XYZ (D65) to linear sRGB matrix.
const float kXYZToSRGB[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                             0.0415f, 0.0557f,  -0.2040f, 1.0570f};

// Writes the main directory, then the EXIF directory, then the main directory again, because the
// EXIF offset is known only once that directory is in the file. The function must return void for
// ASSERT_TRUE to compile; a failed open ends this function, not the test that called it.
void WriteDNG(const std::string& path, const DNGSpec& s) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(t);
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.isDNG ? 34892 : PHOTOMETRIC_RGB);  // LinearRaw
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // One strip holds all rows, so the pixels are a single run of w * h * 6 bytes: 4608 for the
  // default 32 x 24.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.h);
  TIFFSetField(t, TIFFTAG_MAKE, "Kestrel");
  TIFFSetField(t, TIFFTAG_MODEL, "K1");
  TIFFSetField(t, TIFFTAG_SOFTWARE, "Fixture 1.0");
  TIFFSetField(t, TIFFTAG_ARTIST, "A. Artist");
  // libtiff writes a text only up to its first NUL: the editor's half of a
  // copyright cannot be made here.
  TIFFSetField(t, TIFFTAG_COPYRIGHT, "Shooter");
  // Without these tags, and with the plain RGB photometric value, the same pixels are an ordinary
  // TIFF, which the refusal test expects to give null.
  if (s.isDNG) {
    static const uint8_t ver[4] = {1, 4, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, ver);
    TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, ver);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Kestrel K1");
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, kXYZToSRGB);
    // Equal values mean that no channel needs a white balance gain over the others, so the scene
    // stays as strongly red as it was written.
    float neutral[3] = {1, 1, 1};
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    // White is the top of the 16-bit range, so the default red of 50000 lies at about 0.76 of
    // white and is not clipped.
    uint32_t white[1] = {65535};
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, white);
  }
  // The entry starts as 0 and gets its real value at the end, after the EXIF directory has been
  // written.
  uint64_t exifOffset = 0;
  if (s.exif) TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);
  std::vector<uint16_t> row(3 * s.w);
  for (int x = 0; x < s.w; ++x) {
    row[3 * x] = s.r;
    row[3 * x + 1] = s.g;
    row[3 * x + 2] = s.b;
  }
  for (int y = 0; y < s.h; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  // Finishes directory 0, so that the EXIF directory can become the current one and directory 0
  // can be selected again later.
  TIFFWriteDirectory(t);
  if (s.exif) {
    TIFFCreateEXIFDirectory(t);
    TIFFSetField(t, EXIFTAG_EXPOSURETIME, 0.01);
    TIFFSetField(t, EXIFTAG_FNUMBER, 2.8);
    TIFFSetField(t, EXIFTAG_FOCALLENGTH, 35.0);
    // With unit 3 these are pixels per centimetre. The two directions differ, so a reader that
    // mixed them up would give a wrong plate size.
    TIFFSetField(t, EXIFTAG_FOCALPLANEXRESOLUTION, 1000.0);
    TIFFSetField(t, EXIFTAG_FOCALPLANEYRESOLUTION, 500.0);
    TIFFSetField(t, EXIFTAG_FOCALPLANERESOLUTIONUNIT, 3);
    TIFFSetField(t, EXIFTAG_FOCALLENGTHIN35MMFILM, 50);
    // EXIF counts this in metres; the metadata test expects it in millimetres, as 2500.
    TIFFSetField(t, EXIFTAG_SUBJECTDISTANCE, 2.5);
    uint16_t iso[1] = {400};
    TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
    TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, "2024:03:05 10:11:12");
    TIFFSetField(t, EXIFTAG_LENSMAKE, "LensCo");
    TIFFSetField(t, EXIFTAG_LENSMODEL, "L35");
    TIFFSetField(t, EXIFTAG_LENSSERIALNUMBER, "LSN-7");
    TIFFSetField(t, EXIFTAG_BODYSERIALNUMBER, "SN-1");
    TIFFSetField(t, EXIFTAG_CAMERAOWNERNAME, "Owner");
    // This call fills in exifOffset, so it must come before the return to directory 0. Without the
    // rewrite that follows, the EXIF values would be in the file with nothing pointing to them.
    TIFFWriteCustomDirectory(t, &exifOffset);
    TIFFSetDirectory(t, 0);
    TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);
    TIFFRewriteDirectory(t);
  }
  TIFFClose(t);
}

// The caller owns the buffer, which is null for a refused file; the tests take it straight into a
// BufPtr.
ImgBuffer* Read(const std::string& path, int depth, int alpha = 0, double stops = 0) {
  FrameReadParams p;
  p.depthCode = depth;
  p.alphaRequest = alpha;
  p.exposureStops = stops;
  return ReadDNGImage(path.c_str(), &p);
}

TEST(DNGImage, RendersAtEachDepthWithRedFirstOrBlueFirst) {
  std::string f = TestFolder() + "/red.dng";
  WriteDNG(f, DNGSpec{});
  // Depth -1 leaves the choice to the reader and comes out like 3, as float kind 2. Depth 2 gives
  // float kind 1, while 0 and 1 give 8-bit and 16-bit integers.
  struct Case {
    int depth, floatKind;
    bool is16;
  } cases[] = {{-1, 2, false}, {3, 2, false}, {2, 1, false}, {0, 0, false}, {1, 0, true}};
  // The 8-bit render is the reference that the other depths are held to in the loop below.
  BufPtr eight(Read(f, 0));
  ASSERT_TRUE(eight);
  // 8-bit rows are blue, green, red: a red scene has its large byte last.
  uint8_t px[3];
  eight->GetRow8(5, 5, 1, px);
  EXPECT_GT(px[2], 200);
  EXPECT_LT(px[0], 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    BufPtr b(Read(f, c.depth));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Wid(), 32);
    EXPECT_EQ(b->Hei(), 24);
    EXPECT_EQ(b->FloatKind(), c.floatKind);
    EXPECT_EQ(b->Is16Bit(), c.is16);
    EXPECT_EQ(b->GetAlphaFormat(), kAlphaRemoved);  // LibRaw renders three planes
    // Every depth shows the same render: the 8-bit reading agrees within
    // one level.
    uint8_t q[3];
    b->GetRow8(5, 5, 1, q);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(q[ch], px[ch], 1) << ch;
  }
  // The same request of 2 raises the white level of a float buffer to 2 and leaves that of an
  // 8-bit buffer at 1.
  BufPtr lifted(Read(f, 3, 0, 2.0));
  EXPECT_FLOAT_EQ(lifted->GetWhiteLevel(), 2.0f);
  BufPtr flat(Read(f, 0, 0, 2.0));
  EXPECT_FLOAT_EQ(flat->GetWhiteLevel(), 1.0f);
}

TEST(DNGImage, ExifValuesBecomeMetadata) {
  std::string f = TestFolder() + "/exif.dng";
  DNGSpec s;
  s.w = 4000;  // 1000 per centimetre across 4000 pixels: a 40 mm plate
  // 30 rows at 500 per centimetre are 0.06 cm, the plateHeight of 0.6 mm expected below.
  s.h = 30;
  WriteDNG(f, s);
  BufPtr b(Read(f, 0));
  ASSERT_TRUE(b);
  // Values are compared as text, so their formatting counts too: 35.0 must come out as "35", and
  // the single EXIF time text must be split into a date with dashes and a time.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"exposure", "0.01"},
      {"fnumber", "2.8"},
      {"focal", "35"},
      {"exif_focal_length_in_35mm", "50"},
      {"focus", "2500"},
      {"iso", "400"},
      {"exif_focal_plane_x_resolution", "1000"},
      {"plateWidth", "40"},
      {"exif_focal_plane_y_resolution", "500"},
      {"plateHeight", "0.6"},
      {"exif_focal_plane_resolution_unit", "3"},
      {"shootDate", "2024-03-05"},
      {"shootTime", "10:11:12"},
      {"exif_make", "Kestrel"},
      {"exif_model", "K1"},
      {"exif_camera_serial_number", "SN-1"},
      {"exif_software", "Fixture 1.0"},
      {"exif_artist", "A. Artist"},
      {"exif_copyright", "Shooter"},
      {"exif_lens_make", "LensCo"},
      {"exif_lens_model", "L35"},
      {"exif_lens_serial_number", "LSN-7"},
      {"exif_owner_name", "Owner"},
  };
  for (const Case& c : cases) EXPECT_STREQ(b->MetaFind(c.key), c.value) << c.key;
  for (const char* k : {"exif_user_comment", "exif_copyright2"})
    EXPECT_FALSE(b->MetaHas(k)) << k;  // absent texts are not set

  std::string bare = TestFolder() + "/bare.dng";
  // The size stays 4000 x 30, so plateWidth is missing here because the EXIF resolution is, not
  // because the picture changed.
  s.exif = false;
  WriteDNG(bare, s);
  BufPtr n(Read(bare, 0));
  ASSERT_TRUE(n);
  for (const char* k : {"exposure", "iso", "plateWidth", "shootDate"})
    EXPECT_FALSE(n->MetaHas(k)) << k;
  EXPECT_STREQ(n->MetaFind("exif_make"), "Kestrel");  // from the main directory
}

TEST(DNGImage, FilesThatAreNotReadableDNGsGiveNull) {
  std::string d = TestFolder();
  DNGSpec tiff;
  // A .dng name on a file without the DNG tags: the name alone must not be enough.
  tiff.isDNG = false;
  WriteDNG(d + "/plain.dng", tiff);
  WriteDNG(d + "/whole.dng", DNGSpec{});
  std::string whole = ReadTextFile(d + "/whole.dng");
  // The pixels alone take 4608 bytes, so the first 300 keep the TIFF header but cannot hold the
  // picture.
  WriteTextFile(d + "/cut.dng", whole.substr(0, 300));
  WriteTextFile(d + "/text.dng", "not an image");
  // A few hundred bytes claiming 60000 x 60000 pixels.
  TIFF* t = TIFFOpen((d + "/huge.dng").c_str(), "w");
  ASSERT_TRUE(t);
  static const uint8_t ver[4] = {1, 4, 0, 0};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 60000);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 60000);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 34892);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 60000);
  TIFFSetField(t, TIFFTAG_DNGVERSION, ver);
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Huge");
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, kXYZToSRGB);
  uint8_t few[64] = {0};
  // The strip has 64 bytes where the tags claim 60000 * 60000 * 6, about 21.6 GB.
  TIFFWriteRawStrip(t, 0, few, sizeof few);
  TIFFClose(t);
  // No step above writes missing.dng, so the list also covers a path that cannot be opened.
  for (const char* f : {"plain.dng", "cut.dng", "text.dng", "huge.dng", "missing.dng"}) {
    BufPtr b(Read(d + "/" + f, 0));
    EXPECT_FALSE(b) << f;
  }
}

// ---- sequences ----

TEST(DNGSequence, FindsItsSiblingsByTheirFrameDigits) {
  std::string d = TestFolder();
  DNGSpec s;
  s.exif = false;
  // Three zeros and a four-digit number make the seven digits that the pattern below shows as
  // seven # signs.
  for (int n = 1233; n <= 1240; ++n) WriteDNG(d + "/A001_C002_000" + std::to_string(n) + ".dng", s);
  // The same frame number behind another prefix, which must not join the sequence.
  WriteDNG(d + "/other_0001234.dng", s);
  DNGReader r;
  Str p((d + "/A001_C002_0001234.dng").c_str());
  ASSERT_EQ(r.Open(&p), 1);
  EXPECT_STREQ(r.Pattern().Text(), "A001_C002_#######");
  EXPECT_EQ(r.FirstFrameNumber(), 1234);
  EXPECT_EQ(r.FrameCount(), 7);  // 1233 comes before the opened file
  EXPECT_EQ(r.Width(), 32);
  EXPECT_EQ(r.Height(), 24);
  EXPECT_EQ(r.FrameRate(), 0);
  EXPECT_EQ(r.TypeCode(), 'n');
  // Indexes count from the opened file: 0 is 1234, so 6 is 1240, the last one, and 7 has no name.
  // The caller releases the name with free.
  char* name = r.GetFrameFileName(6);
  ASSERT_TRUE(name);
  EXPECT_EQ(std::string(name), d + "/A001_C002_0001240.dng");
  std::free(name);
  EXPECT_FALSE(r.GetFrameFileName(7));
}

TEST(DNGSequence, GapsAndSingleFilesAndShortNumbers) {
  std::string d = TestFolder();
  DNGSpec s;
  s.exif = false;
  for (const char* n : {"0100", "0101", "0103"}) WriteDNG(d + "/gap_" + n + ".dng", s);
  WriteDNG(d + "/single_0042.dng", s);
  WriteDNG(d + "/shot12.dng", s);
  FrameReadParams p;
  p.depthCode = 0;

  DNGReader gaps;
  Str g((d + "/gap_0100.dng").c_str());
  ASSERT_EQ(gaps.Open(&g), 1);
  // The count runs from the first number to the last, 0100 to 0103, so the absent 0102 keeps index
  // 2 and later frames stay at their own numbers.
  EXPECT_EQ(gaps.FrameCount(), 4);
  EXPECT_FALSE(gaps.GetFrameFileName(2));
  BufPtr missing(gaps.ReadFrame(2, &p));
  ASSERT_TRUE(missing);
  // GetLayout tells the two kinds of result apart: 0 for the placeholder, 1 for a picture read
  // from a file. The placeholder has the width of the sequence.
  EXPECT_EQ(missing->GetLayout(nullptr, nullptr, nullptr), 0);  // the placeholder
  EXPECT_EQ(missing->Wid(), 32);
  BufPtr present(gaps.ReadFrame(3, &p));
  ASSERT_TRUE(present);
  EXPECT_EQ(present->GetLayout(nullptr, nullptr, nullptr), 1);
  // Index 4 would be 0104, after the last file; this too gives a placeholder, not null.
  BufPtr past(gaps.ReadFrame(4, &p));
  EXPECT_EQ(past->GetLayout(nullptr, nullptr, nullptr), 0);

  DNGReader single;
  Str one((d + "/single_0042.dng").c_str());
  ASSERT_EQ(single.Open(&one), 1);
  // A file without siblings acts as a still: each index tried here gives its picture, where a
  // sequence gives a placeholder past its end.
  for (int f : {0, 5, 100}) {
    BufPtr b(single.ReadFrame(f, &p));
    ASSERT_TRUE(b) << f;
    EXPECT_EQ(b->GetLayout(nullptr, nullptr, nullptr), 1) << f;
  }

  DNGReader shortName;
  Str sh((d + "/shot12.dng").c_str());
  // The file itself is a valid DNG, but its two digits are not accepted as a frame number.
  EXPECT_EQ(shortName.Open(&sh), 0);
  Str empty;
  EXPECT_EQ(DNGReader().Open(&empty), 0);
}

// The reader choice and the still dispatch take DNG files to this reader.
TEST(DNGSequence, ChosenForDNGFiles) {
  std::string d = TestFolder();
  DNGSpec s;
  s.exif = false;
  WriteDNG(d + "/take_0001.dng", s);
  readertest::SetPref(267, 1);  // "Cinema DNG rules"
  Str p((d + "/take_0001.dng").c_str());
  // The caller owns the reader and deletes it below. The type code is the one DNGReader gave in
  // the sibling test.
  Reader* r = OpenReaderForFile(&p);
  EXPECT_EQ(r->TypeCode(), 'n');
  EXPECT_EQ(r->Width(), 32);
  delete r;
  // Default parameters give float kind 2, the same as depth -1 above, here by way of the general
  // still function.
  FrameReadParams q;
  BufPtr b(ReadImageFile((d + "/take_0001.dng").c_str(), &q, nullptr));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->FloatKind(), 2);
}

}  // namespace
