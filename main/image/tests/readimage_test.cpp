// The still-image dispatch: keys from names and from first bytes, and the
// one-time report of an unidentified file.
#include "image/readimage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "image/tests/imagetool.h"
#include "image/tests/readerfixture.h"
#include "testing/loglines.h"
#include "testing/testutil.h"
#include "testing/usagetest.h"

namespace {

using readertest::BoxRecorder;
using readertest::BufPtr;

// The bytes are pushed one at a time so that zeros among them are kept; a string built from a
// plain char pointer would end at the first one. Taking ints lets values above 127, such as 0xDA,
// be listed without a narrowing error.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// The key comes back through the Str, so an unidentified or absent file shows up here as an empty
// string. With kind left null, the name and then the content decide.
std::string KeyOf(const std::string& path, const char* kind = nullptr) {
  Str key;
  ImageDispatchKey(path.c_str(), kind, &key, nullptr);
  return key.Text();
}

TEST(ReadImage, EveryMagicRow) {
  // Forty filler bytes take each padded case past the 26 that a footer needs: "BM" + pad is 42
  // bytes, so its last 26 are all 0x11 and cannot pass as a footer.
  std::string pad(40, '\x11');
  // 8 zero bytes, the 16 characters of the signature, a full stop and a closing zero make the 26
  // bytes. The last zero is pushed separately because appending a literal stops before its
  // terminator.
  std::string tgaFooter = std::string(8, '\0') + "TRUEVISION-XFILE" + ".";
  tgaFooter.push_back('\0');
  struct Case {
    const char* name;
    std::string content;
    const char* key;
  } cases[] = {
      {"tga", pad + tgaFooter, ".tga"},
      {"tgasgi", Bytes({0x01, 0xDA}) + pad + tgaFooter, ".tga"},  // the footer is tested first
      {"sgi", Bytes({0x01, 0xDA}) + pad, ".sgi"},
      {"bmp", "BM" + pad, ".bmp"},
      {"cin", Bytes({0x80, 0x2A, 0x5F, 0xD7}) + pad, ".cin"},
      {"dpx", "SDPX" + pad, ".dpx"},
      {"xpds", "XPDS" + pad, ".dpx"},
      {"jfif", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}) + "JFIF" + pad, ".jpg"},
      {"exifjpeg", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10}) + "Exif" + pad, ""},
      {"tifmm", Bytes({0x4D, 0x4D, 0x00, 0x2A}) + pad, ".tif"},
      {"tifii", Bytes({0x49, 0x49, 0x2A, 0x00}) + pad, ".tif"},
      {"png", Bytes({0x89, 0x50, 0x4E, 0x47}) + pad, ".png"},
      {"exr", Bytes({0x76, 0x2F, 0x31, 0x01}) + pad, ".exr"},
      {"psd", "8BPS" + pad, ".psd"},
      {"short", "BM", ".bmp"},  // under 26 bytes: no footer test
      {"shortpng", Bytes({0x89, 0x50, 0x4E, 0x47}), ".png"},
      {"one", "B", ""},
      {"empty", "", ""},
      {"text", "hello, world, not an image", ""},
  };
  std::string d = TestFolder();
  for (const Case& c : cases) {
    std::string path = d + "/" + c.name + ".0001";  // a frame number is no extension
    WriteTextFile(path, c.content);
    EXPECT_EQ(KeyOf(path), c.key) << c.name;
  }
  EXPECT_EQ(KeyOf(d + "/absent"), "");
}

TEST(ReadImage, FilesWrittenByImageMagickAreKnownByContent) {
  QM_NEED_CONVERT();
  struct Case {
    const char* format;
    const char* key;
  } cases[] = {
      {"png", ".png"}, {"jpg", ".jpg"}, {"tif", ".tif"}, {"sgi", ".sgi"}, {"bmp3", ".bmp"},
      {"psd", ".psd"}, {"dpx", ".dpx"}, {"cin", ".cin"}, {"tga", ""},  // no TGA 2.0 footer: only a
                                                                       // name says Targa
  };
  std::string d = TestFolder();
  for (const Case& c : cases) {
    std::string path = d + "/made_" + c.format + ".0001";
    std::string depth =
        std::string(c.format) == "cin" ? " -depth 10 " : " ";  // the layout our reader takes
    // The prefix before the colon gives ImageMagick the output format, since a name ending in
    // .0001 gives it none; the same ending keeps the dispatch from taking a key from the name.
    ASSERT_TRUE(imagetool::Run("-size 4x3 xc:red" + depth + c.format + ":'" + path + "'"))
        << c.format;
    EXPECT_EQ(KeyOf(path), c.key) << c.format;
  }
  // The formats built so far read through the dispatch by content alone.
  BoxRecorder boxes(IDOK);
  for (const char* format : {"bmp3", "cin"}) {
    ReadOptions o;
    BufPtr b(ReadImageFile((d + "/made_" + format + ".0001").c_str(), &o, nullptr));
    ASSERT_TRUE(b) << format << ": " << boxes.lastText;
    EXPECT_EQ(b->Wid(), 4);
    EXPECT_EQ(b->Hei(), 3);
    uint16_t px[4];
    b->GetRow16(0, 0, 1, px);
    // Red (Cineon keeps the tool's log code values as they are).
    EXPECT_GT(px[0], px[1] + 30000) << format;
    EXPECT_EQ(px[1], px[2]) << format;
  }
  EXPECT_EQ(boxes.count, 0);
}

TEST(ReadImage, NameDecidesOverContent) {
  std::string d = TestFolder();
  // Both files hold the same PNG first bytes, so a differing key can come from the name alone.
  // IMG.JPG and PLATE.TIFF are not written here: their extension is enough.
  WriteTextFile(d + "/frame.0001", Bytes({0x89, 0x50, 0x4E, 0x47}) + "xxxx");
  WriteTextFile(d + "/frame.0001.tga", Bytes({0x89, 0x50, 0x4E, 0x47}) + "xxxx");
  struct Case {
    std::string path;
    const char* kind;
    const char* key;
  } cases[] = {
      {d + "/frame.0001", nullptr, ".png"}, {d + "/frame.0001.tga", nullptr, ".tga"},
      {d + "/IMG.JPG", nullptr, ".JPG"},    {d + "/PLATE.TIFF", nullptr, ".TIFF"},
      {d + "/frame.0001", ".sgi", ".sgi"},  {d + "/frame.0001", "", ".png"},
  };
  // An empty kind counts as none, so frame.0001 falls back to its content, while a given kind such
  // as .sgi wins over it. A key keeps the letter case of the name: .JPG stays .JPG.
  for (const Case& c : cases) EXPECT_EQ(KeyOf(c.path, c.kind), c.key) << c.path;
  // The lookup ignores that case and folds spellings: equal results mean that two keys lead to the
  // same reader. An unknown or empty key gives null.
  EXPECT_EQ(ImageReaderForKey(".JPG"), ImageReaderForKey(".jpeg"));
  EXPECT_EQ(ImageReaderForKey(".TIFF"), ImageReaderForKey(".tif"));
  EXPECT_EQ(ImageReaderForKey(".rgb"), ImageReaderForKey(".sgi"));
  EXPECT_NE(ImageReaderForKey(".BMP"), nullptr);
  EXPECT_NE(ImageReaderForKey(".cin"), nullptr);
  EXPECT_EQ(ImageReaderForKey(".gif"), nullptr);
  EXPECT_EQ(ImageReaderForKey(""), nullptr);
}

TEST(ReadImage, BMPReadsByNameAndByContent) {
  std::string d = TestFolder();
  readertest::WriteBMP(d + "/a.BMP", 3, 2, 200, 100, 50);
  readertest::WriteBMP(d + "/a.0007", 3, 2, 200, 100, 50);
  for (const char* name : {"/a.BMP", "/a.0007"}) {
    ReadOptions o;
    BufPtr b(ReadImageFile((d + name).c_str(), &o, nullptr));
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(b->Wid(), 3);
    uint8_t row[9];
    b->GetRow8(0, 1, 3, row);
    // 8-bit rows run blue, green, red, the reverse of the 16-bit ones, so the 200 is found at
    // index 2.
    EXPECT_EQ(row[2], 200);
  }
  ReadOptions o;
  EXPECT_EQ(ReadImageFile((d + "/a.png").c_str(), &o, nullptr), nullptr);  // no such file
}

// The usage record "UnknownFileType" holds the message's text, once per
// message.
std::vector<std::string> UnknownTypeRecords(const UsageCapture& usage) {
  std::vector<std::string> texts;
  for (const UsageCapture::Record& r : usage.Named("UnknownFileType")) {
    EXPECT_EQ(r.name, "Event");
    EXPECT_EQ(r.fields.Count(), 1);
    // EXPECT_EQ does not stop the function, so the count is tested again before field 0 is read; a
    // record of another shape is left out of the result.
    if (r.fields.Count() == 1 && std::string(r.fields.Key(0)) == "Message") texts.push_back(r.fields.Value(0));
  }
  return texts;
}

TEST(ReadImage, UnidentifiedFileIsReportedOnce) {
  readertest::UsePrefs();
  BoxRecorder boxes(IDOK);
  UsageCapture usage;
  std::string d = TestFolder();
  // Nine bytes, of which the message shows the first eight: the last 05 is dropped. Without JFIF
  // further on, these JPEG start bytes are not enough for a key.
  WriteTextFile(d + "/odd.0001", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 1, 2, 3, 4, 5}));
  WriteTextFile(d + "/odd.0002", "hello world");
  ReadOptions o;
  EXPECT_EQ(ReadImageFile((d + "/odd.0001").c_str(), &o, nullptr), nullptr);
  EXPECT_EQ(boxes.count, 1);
  EXPECT_EQ(boxes.lastText, "Unidentified file type ff d8 ff e1 01 02 03 04");
  EXPECT_EQ(boxes.lastCaption, "Quillmere Image Reader");
  EXPECT_EQ(ReadImageFile((d + "/odd.0001").c_str(), &o, nullptr), nullptr);
  EXPECT_EQ(boxes.count, 1);  // the same file again: nothing
  EXPECT_EQ(ReadImageFile((d + "/odd.0002").c_str(), &o, nullptr), nullptr);
  EXPECT_EQ(boxes.count, 2);
  EXPECT_EQ(boxes.lastText, "Unidentified file type 68 65 6c 6c 6f 20 77 6f");
  EXPECT_EQ(ReadImageFile((d + "/odd.0001").c_str(), &o, nullptr), nullptr);
  EXPECT_EQ(boxes.count, 3);  // another was reported in between
  EXPECT_EQ(ReadImageFile((d + "/missing.0001").c_str(), &o, nullptr), nullptr);
  EXPECT_EQ(boxes.count, 3);  // unopenable: no message
  // One record for each box, in order: the immediate repeat of odd.0001 and the missing file add
  // none, while the return to odd.0001 after odd.0002 adds the third.
  const std::vector<std::string> recorded = {"Unidentified file type ff d8 ff e1 01 02 03 04",
                                             "Unidentified file type 68 65 6c 6c 6f 20 77 6f",
                                             "Unidentified file type ff d8 ff e1 01 02 03 04"};
  EXPECT_EQ(UnknownTypeRecords(usage), recorded);
}

}  // namespace

namespace {

// A FIFO named as an image of any kind these readers take is read by none:
// each gives no image at once, never waiting for a writer, and says which
// file it skipped.
TEST(ReadImageFifo, AFifoOfAnyKindIsSkippedAndSaid) {
  const std::string dir = MakeTempDir("fifoimages");
  for (const char* ext : {".tga", ".sgi", ".cin", ".dpx", ".bmp", ".psd", ".exr", ".jpg", ".png"}) {
    SCOPED_TRACE(ext);
    const std::string path = dir + "/frame" + ext;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    LogLines log;
    ImgBuffer* image = nullptr;
    // Opening a FIFO to read normally blocks until a writer opens it, so a reader that did so
    // would hang; the time limit turns that into a failure.
    Within(10, [&] { image = ReadImageFile(path.c_str(), nullptr, nullptr); }, "an image reader");
    EXPECT_EQ(image, nullptr);
    delete image;
    EXPECT_NE(log.Text().find(path + " is a FIFO: it was skipped."), std::string::npos);
  }
}

}  // namespace
