// Image lists, numbered sequences and the numbered-name operations.
#include "image/ifl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "image/capsule.h"
#include "image/numname.h"
#include "image/placeholder.h"
#include "image/readerpool.h"
#include "image/tests/readerfixture.h"
#include "image/tests/stilltool.h"
#include "prefs/prefids.h"

namespace {

using readertest::BoxRecorder;
using readertest::BufPtr;
using readertest::WriteBMP;

std::string Num(int n, int width = 4) {
  char b[32];
  std::snprintf(b, sizeof b, "%0*d", width, n);
  return b;
}

void MakeSequence(const std::string& d, const char* stem, int first, int last, int w = 4,
                  int h = 2) {
  for (int i = first; i <= last; ++i) WriteBMP(d + "/" + stem + "." + Num(i) + ".bmp", w, h);
}

// Digits keep their padded width until a carry needs more: img0009 gives img0010, img99 gives
// img100. A name without a number gets a 1 before its extension, and a dot in a folder name does
// not count as one. The 19-digit number is too large for a 32-bit int, yet has to stay exact to
// its last digit.
TEST(NumberedNames, Examples) {
  struct Case {
    const char* in;
    const char* next;
    const char* increment;
  } cases[] = {
      {"img0009.dpx", "img0010.dpx", "img0010.dpx"},
      {"img99.dpx", "img100.dpx", "img100.dpx"},
      {"img.dpx", "img1.dpx", "img1.dpx"},
      {"img9.dpx", "img10.dpx", "img10.dpx"},
      {"/a/shot.0001.exr", "/a/shot.0002.exr", "/a/shot.0002.exr"},
      {"shot.0009", "shot.0010", "shot.0010"},  // a frame number is no extension
      {"/a.b/img0001", "/a.b/img0002", "/a.b/img0002"},
      {"", "1", "1"},
      {"99", "100", "100"},
      {"img1234567890123456789.dpx", "img1234567890123456790.dpx", "img1234567890123456790.dpx"},
  };
  for (const Case& c : cases) {
    Str a(c.in), b(c.in);
    NextNumberedName(&a);
    IncrementNumberedName(&b);
    EXPECT_STREQ(a, c.next) << c.in;
    EXPECT_STREQ(b, c.increment) << c.in;
  }
}

// The width of the old number is a minimum: 7 becomes 0007, and 12345 grows to five digits. A
// negative frame returns 0 and leaves the name untouched.
TEST(NumberedNames, SetFrame) {
  struct Case {
    const char* in;
    int frame, result;
    const char* out;
  } cases[] = {
      {"img0042.dpx", 7, 1, "img0007.dpx"}, {"img0042.dpx", 12345, 1, "img12345.dpx"},
      {"img.dpx", 3, 1, "img3.dpx"},        {"img0042.dpx", -1, 0, "img0042.dpx"},
      {"img0042.dpx", 0, 1, "img0000.dpx"},
  };
  for (const Case& c : cases) {
    Str s(c.in);
    EXPECT_EQ(SetNumberedNameFrame(&s, c.frame), c.result) << c.in;
    EXPECT_STREQ(s, c.out) << c.in;
  }
}

class IFLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This runs before each test, so WriteIFLOffLeavesThePath, which turns the preference off,
    // does not change what later tests see.
    readertest::SetPref(kPrefWriteIFL, 1);
    dir = TestFolder();
  }
  std::string dir;
};

TEST_F(IFLTest, SequenceDiscoveryWritesTheList) {
  MakeSequence(dir, "img", 1, 100);
  Str path((dir + "/img.0001.bmp").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  EXPECT_EQ(r.FrameCount(), 100);
  EXPECT_EQ(r.FirstFrameNumber(), 1);
  // Open changes the caller's path to the list it wrote, so the next Open with the same string
  // reads the list rather than discovering the sequence again.
  EXPECT_STREQ(path, (dir + "/img.0001.ifl").c_str());
  EXPECT_TRUE(PathExists(dir + "/img.0001.ifl"));
  EXPECT_EQ(r.Width(), 4);
  EXPECT_EQ(r.Height(), 2);
  EXPECT_DOUBLE_EQ(r.ImageAspect(), 2.0);
  EXPECT_EQ(r.TypeCode(), 'i');
  // The index counts from 0, so 99 is file number 100. The caller frees the name; past the end the
  // result is null.
  char* name = r.GetFrameFileName(99);
  EXPECT_STREQ(name, (dir + "/img.0100.bmp").c_str());
  std::free(name);
  EXPECT_EQ(r.GetFrameFileName(100), nullptr);
  // Reopening the written list gives the same files.
  IFLReader again;
  ASSERT_EQ(again.Open(&path), 1);
  EXPECT_EQ(again.FrameCount(), 100);
  EXPECT_EQ(again.RelocationState(), 0);

  Str mid((dir + "/img.0050.bmp").c_str());
  IFLReader later;
  ASSERT_EQ(later.Open(&mid), 1);
  // Discovery starts at the file that was opened and does not look back: 50 to 100 is 51 frames.
  EXPECT_EQ(later.FrameCount(), 51);
  EXPECT_EQ(later.FirstFrameNumber(), 50);
}

TEST_F(IFLTest, PoolHandsBackTheListPath) {
  MakeSequence(dir, "pooled", 1, 3);
  Str path((dir + "/pooled.0001.bmp").c_str());
  Reader* r = ReaderPool::Open(&path);
  EXPECT_EQ(r->TypeCode(), 'i');
  EXPECT_STREQ(path, (dir + "/pooled.0001.ifl").c_str());
  ReaderPool::Release(r);
  // Release leaves the reader in the pool under the path of the written list, so that path finds
  // it again. After the second Open the test holds the reader and deletes it itself.
  Str again((dir + "/pooled.0001.ifl").c_str());
  EXPECT_EQ(ReaderPool::Open(&again), r);  // the same reader, not reopened
  delete r;
}

TEST_F(IFLTest, OneStillStandsForEveryFrame) {
  WriteBMP(dir + "/still.bmp", 3, 3);
  Str path((dir + "/still.bmp").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  EXPECT_EQ(r.FrameCount(), 1);
  EXPECT_STREQ(path, (dir + "/still.ifl").c_str());
  // A single image answers for frames far past the end, while a negative frame still gives an
  // EmptyImgBuffer. Longer lists do end: the mixed list further down returns an empty buffer for
  // frame 3 of three.
  for (int f : {0, 1, 500}) {
    BufPtr b(r.ReadFrame(f, nullptr));
    ASSERT_TRUE(b);
    EXPECT_NE(typeid(*b), typeid(EmptyImgBuffer)) << f;
  }
  BufPtr before(r.ReadFrame(-1, nullptr));
  EXPECT_EQ(typeid(*before), typeid(EmptyImgBuffer));
}

TEST_F(IFLTest, WriteIFLOffLeavesThePath) {
  readertest::SetPref(kPrefWriteIFL, 0);
  MakeSequence(dir, "nolist", 1, 2);
  Str path((dir + "/nolist.0001.bmp").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  EXPECT_STREQ(path, (dir + "/nolist.0001.bmp").c_str());
  EXPECT_FALSE(PathExists(dir + "/nolist.0001.ifl"));
}

TEST_F(IFLTest, OpenFailures) {
  WriteTextFile(dir + "/empty.ifl", "; just a comment\n");
  WriteTextFile(dir + "/junk.bmp", "not a bmp at all");
  for (const char* name : {"", "/empty.ifl", "/absent.ifl", "/absent.bmp", "/junk.bmp"}) {
    Str path(*name ? (dir + name).c_str() : "");
    IFLReader r;
    EXPECT_EQ(r.Open(&path), 0) << name;
  }
}

TEST_F(IFLTest, ListDirectivesAndPadding) {
  WriteBMP(dir + "/big.bmp", 20, 10);
  WriteBMP(dir + "/small.bmp", 12, 6);
  WriteBMP(dir + "/wide.bmp", 24, 10);
  struct Case {
    const char* name;
    const char* directive;
    std::string files;
    int w, h, padAfterOpen;
  } cases[] = {
      {"plain", "", "big|small|wide", 20, 10, 0},
      {"pad", "; PAD\n", "big|small|wide", 24, 10, 1},
      {"paddbl", "; PADDBL\n", "big|big", 20, 10, 0},  // one size: back to 0
      {"resize", "; RESIZE\n", "small|big", 20, 10, 1},
      {"comment", "; something else\n", "big", 20, 10, 0},
  };
  for (const Case& c : cases) {
    std::string text = c.directive;
    size_t start = 0;
    // For "big|big", 7 characters long, names start at 0 and 4. The last one ends at 7, start
    // becomes 8, and the loop stops.
    while (start <= c.files.size()) {
      size_t end = c.files.find('|', start);
      if (end == std::string::npos) end = c.files.size();
      text += dir + "/" + c.files.substr(start, end - start) + ".bmp\r\n";
      start = end + 1;
    }
    std::string list = dir + "/" + c.name + ".ifl";
    WriteTextFile(list, text);
    Str path(list.c_str());
    IFLReader r;
    ASSERT_EQ(r.Open(&path), 1) << c.name;
    // Without a directive the first image sets the size, 20 x 10, though one of 24 x 10 follows.
    // PAD and RESIZE take the largest size in the list: "small|big" gives 20 x 10 from its second
    // image.
    EXPECT_EQ(r.Width(), c.w) << c.name;
    EXPECT_EQ(r.Height(), c.h) << c.name;
    EXPECT_EQ(r.PadMode(), c.padAfterOpen) << c.name;
  }
}

TEST_F(IFLTest, SmallerFramesAreCentredLargerAreEmpty) {
  WriteBMP(dir + "/hd.bmp", 192, 108);
  WriteBMP(dir + "/sd.bmp", 128, 72);
  WriteBMP(dir + "/wide.bmp", 204, 108);
  WriteTextFile(dir + "/mixed.ifl", dir + "/hd.bmp\n" + dir + "/sd.bmp\n" + dir + "/wide.bmp\n");
  Str path((dir + "/mixed.ifl").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  // The smaller second image has not been met yet, so the mode is still 0; reading it changes the
  // mode to 1, as checked below. Callers cannot treat PadMode as fixed after Open.
  EXPECT_EQ(r.PadMode(), 0);
  BufPtr small(r.ReadFrame(1, nullptr));
  ASSERT_EQ(typeid(*small), typeid(ImgCapsule));
  RECT bounds;
  small->GetBounds(&bounds);
  // The border is half the difference on each axis: (192 - 128) / 2 = 32 columns and (108 - 72) /
  // 2 = 18 rows.
  EXPECT_EQ(bounds.left, 32);
  EXPECT_EQ(bounds.top, 18);
  EXPECT_EQ(small->Wid(), 192);
  EXPECT_EQ(r.PadMode(), 1);
  BufPtr wide(r.ReadFrame(2, nullptr));
  EXPECT_EQ(typeid(*wide), typeid(EmptyImgBuffer));
  EXPECT_EQ(wide->Wid(), 192);
  BufPtr past(r.ReadFrame(3, nullptr));
  EXPECT_EQ(typeid(*past), typeid(EmptyImgBuffer));

  // With "; PAD" the list is measured first: the wide image sets the size.
  WriteTextFile(dir + "/padded.ifl", "; PAD\n" + dir + "/hd.bmp\n" + dir + "/wide.bmp\n");
  Str padded((dir + "/padded.ifl").c_str());
  IFLReader p;
  ASSERT_EQ(p.Open(&padded), 1);
  EXPECT_EQ(p.Width(), 204);
  BufPtr hd(p.ReadFrame(0, nullptr));
  hd->GetBounds(&bounds);
  EXPECT_EQ(bounds.left, 6);
  EXPECT_EQ(bounds.top, 0);
}

// A read split in a load and a decode gives what ReadFrame gives: PNG
// frames centred, too large or standing for every frame alike; frames of
// formats that do not decode from memory, and empty frames, are not loaded.
TEST_F(IFLTest, SplitReadsGiveWhatWholeReadsGive) {
  QM_NEED_CONVERT();
  const std::string hd = stilltool::MagickFile("hd.png", "-size 192x108 gradient:red-blue PNG24:");
  const std::string sd = stilltool::MagickFile("sd.png", "-size 128x72 gradient:green-white PNG24:");
  const std::string wide = stilltool::MagickFile("wide.png", "-size 204x108 gradient:black-yellow PNG24:");
  WriteBMP(dir + "/bmp.bmp", 192, 108);
  WriteTextFile(dir + "/split.ifl", hd + "\n" + sd + "\n" + wide + "\n" + dir + "/bmp.bmp\n");
  Str path((dir + "/split.ifl").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  for (int f = -1; f <= 4; ++f) {
    SCOPED_TRACE(f);
    FrameBytes file;
    const bool loaded = r.LoadFrameBytes(f, &file, nullptr);
    // Frames -1 and 4 lie outside the four entries and 3 is the BMP, so only the three PNGs load.
    // Frame 2 loads although it is too wide; its empty buffer comes from the decode.
    EXPECT_EQ(loaded, f >= 0 && f <= 2);
    if (!loaded) continue;
    BufPtr whole(r.ReadFrame(f, nullptr)), split(r.DecodeFrameBytes(f, file, nullptr));
    ASSERT_TRUE(whole && split);
    EXPECT_EQ(typeid(*split), typeid(*whole));
    RECT a, b;
    whole->GetBounds(&a);
    split->GetBounds(&b);
    EXPECT_EQ(std::make_pair(a.left, a.top), std::make_pair(b.left, b.top));
    EXPECT_EQ(stilltool::Raw(split.get(), false, 8), stilltool::Raw(whole.get(), false, 8));
  }
}

TEST_F(IFLTest, RewritingKeepsTheDirective) {
  WriteBMP(dir + "/one.bmp", 4, 4);
  WriteTextFile(dir + "/dbl.ifl", "; PADDBL\n" + dir + "/one.bmp\n");
  Str path((dir + "/dbl.ifl").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  // Open sets the mode back to 0 because one image has one size. The writer takes the directive
  // from the current mode, not from the file that was read, so no PADDBL line is written below.
  EXPECT_EQ(r.PadMode(), 0);  // one size
  ASSERT_EQ(WriteIFLFile(&r, (dir + "/out.ifl").c_str()), 1);
  EXPECT_EQ(ReadTextFile(dir + "/out.ifl"), dir + "/one.bmp\n");
  r.SetPadMode(3);
  ASSERT_EQ(WriteIFLFile(&r, (dir + "/out.ifl").c_str()), 1);
  EXPECT_EQ(ReadTextFile(dir + "/out.ifl"), "; RESIZE\n" + dir + "/one.bmp\n");
  EXPECT_EQ(WriteIFLFile(&r, (dir + "/no/such/folder.ifl").c_str()), 0);
}

TEST_F(IFLTest, ListRoundTripsThroughWriting) {
  // A NUL ends an entry, so the carriage return before it is the entry's
  // end too: the rewritten list must read back the same.
  std::string text = std::string("a.bmp\r") + '\0' + "tail\n; PAD\n\nb\rc.bmp\r\n";
  WriteTextFile(dir + "/odd.ifl", text);
  IFLReader r;
  ASSERT_EQ(ReadIFLFile(&r, (dir + "/odd.ifl").c_str()), 1);
  // The directive is no entry but the empty line is one, so the count is 3. Only a carriage return
  // at the end of an entry is dropped; the one inside the last name stays.
  ASSERT_EQ(r.FileCount(), 3);
  EXPECT_STREQ(r.File(0), "a.bmp");
  EXPECT_STREQ(r.File(1), "");
  EXPECT_STREQ(r.File(2), "b\rc.bmp");
  EXPECT_EQ(r.PadMode(), 1);
  ASSERT_EQ(WriteIFLFile(&r, (dir + "/odd2.ifl").c_str()), 1);
  IFLReader back;
  ASSERT_EQ(ReadIFLFile(&back, (dir + "/odd2.ifl").c_str()), 1);
  ASSERT_EQ(back.FileCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(back.File(i), r.File(i));
  EXPECT_EQ(back.PadMode(), 1);
}

TEST_F(IFLTest, LongEntriesAreNotCut) {
  // Two folder names of 200 characters take the path past 400, while each name alone stays within
  // the 255 bytes that Linux file systems usually allow.
  std::string deep = dir + "/" + std::string(200, 'd');
  std::string cmd = "mkdir -p '" + deep + "/" + std::string(200, 'e') + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string file = deep + "/" + std::string(200, 'e') + "/f.bmp";
  WriteBMP(file, 2, 2);
  WriteTextFile(dir + "/long.ifl", file + "\n");
  Str path((dir + "/long.ifl").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  ASSERT_EQ(r.FileCount(), 1);
  EXPECT_STREQ(r.File(0), file.c_str());
}

TEST_F(IFLTest, MovedImagesAreFoundBesideTheList) {
  std::string moved = dir + "/moved";
  ASSERT_EQ(std::system(("mkdir -p '" + moved + "'").c_str()), 0);
  WriteBMP(moved + "/a.bmp", 4, 2);
  WriteBMP(moved + "/b.bmp", 4, 2);
  WriteTextFile(moved + "/list.ifl", "/gone/away/a.bmp\n/gone/b.bmp\n");
  Str path((moved + "/list.ifl").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  // State 1 means the images were found by file name in the list's own folder, since the folders
  // it names do not exist. File already gives the new path, but the list on disk is still the old
  // one.
  EXPECT_EQ(r.RelocationState(), 1);
  EXPECT_STREQ(r.File(1), (moved + "/b.bmp").c_str());
  {
    BoxRecorder boxes(IDNO);
    // No and Cancel both leave the question open, so the next call asks again. Yes has to come
    // last, because rewriting the list settles it.
    EXPECT_EQ(r.CheckRelocated(nullptr, &path), 0);
    EXPECT_EQ(boxes.lastCaption, "Quillmere Image Sequence Reader");
    EXPECT_NE(boxes.lastText.find("Re-write the IFL?"), std::string::npos);
  }
  {
    BoxRecorder boxes(IDCANCEL);
    EXPECT_EQ(r.CheckRelocated(nullptr, &path), -1);
  }
  {
    BoxRecorder boxes(IDYES);
    EXPECT_EQ(r.CheckRelocated(nullptr, &path), 0);
    EXPECT_EQ(ReadTextFile(moved + "/list.ifl"), moved + "/a.bmp\n" + moved + "/b.bmp\n");
  }
  EXPECT_EQ(r.CheckRelocated(nullptr, &path), 0);  // nothing left to do
}

// Plays the part of a user choosing a file in the save dialog. It relies on TestFolder returning
// the same folder throughout one test, since the caller expects the chosen path under dir.
bool ChooseElsewhere(Str* path, HWND) {
  *path = (TestFolder() + "/chosen.ifl").c_str();
  return true;
}

TEST_F(IFLTest, UnwrittenListAsksForANewPlace) {
  // A folder where the list should go: no one can write the list there.
  std::string ro = dir + "/ro";
  // A folder that already has the list's name blocks the write even for root, whom permission bits
  // would not stop.
  ASSERT_EQ(std::system(("mkdir -p '" + ro + "/seq.0001.ifl'").c_str()), 0);
  MakeSequence(ro, "seq", 1, 2);
  Str path((ro + "/seq.0001.bmp").c_str());
  IFLReader r;
  ASSERT_EQ(r.Open(&path), 1);
  // State 2 means the sequence opened but its list could not be written; PendingListPath keeps the
  // place that was tried.
  EXPECT_EQ(r.RelocationState(), 2);
  EXPECT_STREQ(r.PendingListPath(), (ro + "/seq.0001.ifl").c_str());
  // The dialog is a global function pointer, so it is put back at the end for whatever runs next.
  IFLSaveDialogFn saved = IFLSaveDialog;
  {
    BoxRecorder boxes(IDCANCEL);
    EXPECT_EQ(r.CheckRelocated(nullptr, &path), -1);
    EXPECT_EQ(boxes.lastText, "The IFL file could not be written, select a new location?\r");
  }
  {
    BoxRecorder boxes(IDOK);
    IFLSaveDialog = nullptr;  // no dialog: as cancelled
    // Without a dialog nothing is written and the list stays pending, so the next call can still
    // ask. The result 1 then tells the caller that path has changed.
    EXPECT_EQ(r.CheckRelocated(nullptr, &path), 0);
    IFLSaveDialog = ChooseElsewhere;
    EXPECT_EQ(r.CheckRelocated(nullptr, &path), 1);
    EXPECT_STREQ(path, (dir + "/chosen.ifl").c_str());
    EXPECT_TRUE(PathExists(dir + "/chosen.ifl"));
  }
  IFLSaveDialog = saved;
}

}  // namespace
