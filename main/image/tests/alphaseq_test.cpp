// Separate alpha sequences: names in the three modes, the fall-back to the
// highest-numbered file, and merging a file into a frame.
#include "image/alphaseq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/factory.h"
#include "image/tests/readerfixture.h"
#include "prefs/prefids.h"

namespace {

using readertest::BufPtr;
using readertest::WriteBMP;

// These tests put small files into a test folder, point a loader at a shot with Setup, and then
// check the mode it settled on and the paths it returns for single frames. The files and the
// suffix preference have to be in place before Setup, since that call decides whether a sequence
// exists. Mode 0 means none was found, whichever of modes 1 to 3 was asked for. Only the merge
// test needs real images; the others look at names alone.
class AlphaSeqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Some tests change this preference, so it is set again before each one.
    readertest::SetPrefText(kPrefAlphaSuffix, "_alpha.png");
    dir = TestFolder();
  }
  void Touch(const std::string& name) { WriteTextFile(dir + "/" + name, "x"); }
  std::string P(const std::string& name) const { return dir + "/" + name; }
  std::string Frame(AlphaSequenceLoader& l, int frame, const std::string& image) {
    Str path = l.GetFramePath(frame, P(image).c_str());
    std::string s = path.Text();
    // An empty path is passed through as it is, because substr past the end of an empty string
    // would throw.
    return s.empty() ? "" : s.substr(dir.size() + 1);
  }
  std::string dir;
};

TEST_F(AlphaSeqTest, ByFileNumberDerived) {
  for (const char* f : {"plate_alpha.0001.png", "plate_alpha.0002.png", "plate_alpha.0120.png",
                        "shot__alpha0001.png"})
    Touch(f);
  AlphaSequenceLoader l;
  l.Setup(Str(P("plate.0001.exr").c_str()), 1, Str());
  ASSERT_EQ(l.Mode(), 1);
  // The highest number comes from the names found, not from a count: three plate files, but 120.
  EXPECT_EQ(l.HighestNumber(), 120);
  struct Case {
    int frame;
    const char* image;
    const char* alpha;
  } cases[] = {
      {0, "plate.0001.exr", "plate_alpha.0001.png"},
      {1, "plate.0002.exr", "plate_alpha.0002.png"},
      {5, "plate.0006.exr", "plate_alpha.0120.png"},  // missing: the highest one
  };
  for (const Case& c : cases) EXPECT_EQ(Frame(l, c.frame, c.image), c.alpha) << c.image;

  AlphaSequenceLoader underscore;
  // The suffix goes before a dot but after an underscore: "plate.0001" gives "plate_alpha.0001",
  // while "shot_0001" gives "shot__alpha0001" with two underscores.
  underscore.Setup(Str(P("shot_0001.exr").c_str()), 1, Str());
  ASSERT_EQ(underscore.Mode(), 1);
  EXPECT_EQ(Frame(underscore, 0, "shot_0001.exr"), "shot__alpha0001.png");
}

TEST_F(AlphaSeqTest, NoAlphaSequenceCases) {
  // Both files exist, so the cases that name or match them fail for lack of digits, not for a
  // missing file.
  Touch("matte.png");
  Touch("nodigits_alpha.png");
  struct Case {
    const char* shot;
    int mode;
    const char* alpha;
    const char* suffix;
  } cases[] = {
      {"plate.0001.exr", 1, "matte.png", "_alpha.png"},     // given name without digits
      {"plate.0001.exr", 1, "gone0001.png", "_alpha.png"},  // given file missing
      {"nodigits.exr", 1, "", "_alpha.png"},
      {"other.0001.exr", 1, "", "_alpha.png"},  // nothing matches
      {"plate.0001.exr", 1, "", ""},            // no suffix preference
      {"short01.dng", 2, "", "_alpha.png"},     // no run of four digits
      {"clip.mov", 3, "", "_alpha.png"},
  };
  for (const Case& c : cases) {
    readertest::SetPrefText(kPrefAlphaSuffix, c.suffix);
    AlphaSequenceLoader l;
    // An empty name must stay empty; P("") would give the folder's path and look like a given
    // file.
    l.Setup(Str(P(c.shot).c_str()), c.mode, Str(*c.alpha ? P(c.alpha).c_str() : ""));
    EXPECT_EQ(l.Mode(), 0) << c.shot << " " << c.alpha;
    EXPECT_STREQ(l.GetFramePath(0, P(c.shot).c_str()), "");
  }
}

TEST_F(AlphaSeqTest, ByFrameIndex) {
  Touch("matte_0010.png");
  Touch("matte_0015.png");
  AlphaSequenceLoader given;
  given.Setup(Str(P("clip.mov").c_str()), 3, Str(P("matte_0010.png").c_str()));
  ASSERT_EQ(given.Mode(), 3);
  // The given file's own number becomes the offset, so frame 5 asks for 10 + 5 = 15, and frame 3
  // asks for 13, which is absent, and gets 15.
  EXPECT_EQ(given.Offset(), 10);
  EXPECT_EQ(Frame(given, 0, "clip.mov"), "matte_0010.png");
  EXPECT_EQ(Frame(given, 5, "clip.mov"), "matte_0015.png");
  EXPECT_EQ(Frame(given, 3, "clip.mov"), "matte_0015.png");  // missing: the highest

  // With no file given, a derived sequence may start at 0 or at 1. Each start has its own folder,
  // so the second pass can't pick up the file of the first.
  for (int offset : {0, 1}) {
    std::string sub = dir + "/o" + std::to_string(offset);
    ASSERT_EQ(std::system(("mkdir -p '" + sub + "'").c_str()), 0);
    WriteTextFile(sub + "/clip_alpha000" + std::to_string(offset) + ".png", "x");
    AlphaSequenceLoader l;
    l.Setup(Str((sub + "/clip.mov").c_str()), 3, Str());
    ASSERT_EQ(l.Mode(), 3) << offset;
    EXPECT_EQ(l.DigitCount(), 4);
    EXPECT_EQ(l.Offset(), offset);
    // Mode 3 builds the path from the frame index alone, so a null image name is accepted here.
    EXPECT_STREQ(l.GetFramePath(0, nullptr),
                 (sub + "/clip_alpha000" + std::to_string(offset) + ".png").c_str());
  }
}

TEST_F(AlphaSeqTest, ByDigitPosition) {
  // The two layouts, digits before the suffix and digits after it, are kept in separate folders
  // because both shots are called plate.0001.dng.
  std::string a = dir + "/a", b = dir + "/b";
  ASSERT_EQ(std::system(("mkdir -p '" + a + "' '" + b + "'").c_str()), 0);
  WriteTextFile(a + "/plate.0001_alpha.png", "x");
  WriteTextFile(a + "/plate.0002_alpha.png", "x");
  WriteTextFile(b + "/plate.alpha_0001.png", "x");
  WriteTextFile(b + "/plate.alpha_0007.png", "x");
  AlphaSequenceLoader first;
  first.Setup(Str((a + "/plate.0001.dng").c_str()), 2, Str());
  ASSERT_EQ(first.Mode(), 2);
  EXPECT_STREQ(first.GetFramePath(1, (a + "/plate.0002.dng").c_str()),
               (a + "/plate.0002_alpha.png").c_str());
  AlphaSequenceLoader second;
  second.Setup(Str((b + "/plate.0001.dng").c_str()), 2, Str());
  ASSERT_EQ(second.Mode(), 2);
  // Prefix here holds a whole path, digits and extension included.
  EXPECT_STREQ(second.Prefix(), (b + "/plate.alpha_0001.png").c_str());
  EXPECT_STREQ(second.GetFramePath(0, (b + "/plate.0001.dng").c_str()),
               (b + "/plate.alpha_0001.png").c_str());
  EXPECT_STREQ(second.GetFramePath(3, (b + "/plate.0004.dng").c_str()),
               (b + "/plate.alpha_0007.png").c_str());
}

TEST_F(AlphaSeqTest, NumbersAllZeroScanButLeaveNoHighest) {
  Touch("zero_alpha.0000.png");
  AlphaSequenceLoader l;
  l.Setup(Str(P("zero.0000.exr").c_str()), 1, Str());
  // A highest number of 0 doesn't mean that no sequence was found; only the mode tells that.
  EXPECT_EQ(l.Mode(), 1);
  EXPECT_EQ(l.HighestNumber(), 0);
  EXPECT_STREQ(l.HighestDigits(), "");
}

TEST_F(AlphaSeqTest, MergeTakesGreenAndRefusesOtherSizes) {
  // The three channel values differ, so an alpha of 200 can only have come from the middle one,
  // green.
  WriteBMP(P("m_alpha.0001.bmp"), 4, 3, 10, 200, 30);
  WriteBMP(P("m_alpha.0002.bmp"), 5, 3, 10, 200, 30);
  readertest::SetPrefText(kPrefAlphaSuffix, "_alpha.bmp");
  AlphaSequenceLoader l;
  l.Setup(Str(P("m.0001.exr").c_str()), 1, Str());
  ASSERT_EQ(l.Mode(), 1);
  BufPtr frame(NewImgBuffer(4, 3, 0, 0));
  ASSERT_EQ(l.LoadFrame(l.GetFramePath(0, P("m.0001.exr").c_str()), frame.get()), 1);
  EXPECT_EQ(frame->GetAlphaFormat(), 1);
  uint8_t alpha[4];
  frame->GetAlphaRow(0, 2, 4, alpha);
  EXPECT_EQ(alpha[3], 200);
  // A new buffer without alpha shows that a refused merge leaves the frame's alpha format at 0:
  // the file is 5 pixels wide, the frame 4.
  BufPtr other(NewImgBuffer(4, 3, 0, 0));
  EXPECT_EQ(l.LoadFrame(P("m_alpha.0002.bmp").c_str(), other.get()), 0);
  EXPECT_EQ(other->GetAlphaFormat(), 0);
  EXPECT_EQ(l.LoadFrame(P("none.bmp").c_str(), other.get()), 0);
}

}  // namespace
