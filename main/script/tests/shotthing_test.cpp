// A shot's script object over the real image side: its source values, the
// four names written in code, its settings table, the bound of per-frame
// writes, and "new" on a shot's object list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/readerpool.h"
#include "image/tests/readerfixture.h"
#include "scene/shots/shotimages.h"
#include "script/sceneitems.h"
#include "script/tests/scenescript.h"

namespace {

// The new scene's camera on shot 0 (opened on no file), and shot 1 with no
// camera.
class ShotThingTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    ASSERT_EQ(scene.NewShot(), 1);
    scene.ResyncShots();
  }
  void TearDown() override {
    scene.CloseAllShots();
    ReaderPool::Flush();
    SceneScriptTest::TearDown();
  }
  // Runs the script; expects its reports and the globals a, b, c ... in
  // order (each global's text, "none" for nothing).
  void Expect(const std::string& script, const std::vector<std::string>& values, const char* report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    for (size_t i = 0; i < values.size(); ++i) {
      const char name[2] = {static_cast<char>('a' + i), 0};
      EXPECT_EQ(Text(*run, name), values[i]) << script << " global " << name;
    }
  }
  // A sequence of small images img.<first>.bmp ...; the first one's path.
  static std::string Sequence(int first, int count) {
    readertest::SetPref(60, 0);  // no list file written beside it
    const std::string dir = TestFolder();
    char name[64];
    for (int i = first; i < first + count; ++i) {
      std::snprintf(name, sizeof name, "/img.%04d.bmp", i);
      readertest::WriteBMP(dir + name, 4, 2);
    }
    std::snprintf(name, sizeof name, "/img.%04d.bmp", first);
    return dir + name;
  }
  int SkipCount(int shot) { return scene.GetSafeCount(A_SHOT, shot, ShotF::FrameBytes); }
  int SkipByte(int shot, int frame) {
    unsigned char b = 0;
    scene.Get(DT_CHAR, &b, 1, A_SHOT, shot, ShotF::FrameBytes, frame);
    return b;
  }
};

// Without a file a shot's reader is the empty one: the fixed defaults. A
// shot row without its image side (a scene the images were never opened
// for) has no raw size or length at all.
TEST_F(ShotThingTest, SourceValuesWithoutAFile) {
  Expect("a = Shot[1].width b = Shot[1].height c = Shot[1].rawLength d = Shot[1].actualLength "
         "e = Shot[1].readerType f = Shot[1].imageName g = Shot[1].frameFirstOffset h = Shot[1].length",
         {"1920", "1080", "10", "10", "0", "", "0", "10"});
  scene.CloseAllShots();
  Expect("a = Shot[1].rawWidth b = Shot[1].rawHeight c = Shot[1].rawLength d = Shot[1].width "
         "e = Shot[1].readerType",
         {"0", "0", "0", "1920", "0"});
}

// Values the row's settings give: the parity of the field order, the
// padded back plate, the pixel aspect of the 1920 x 1080 empty source, the
// alpha name, the displayed frame numbers and the stereo pair (a left eye
// followed by its right eye of the same frames).
TEST_F(ShotThingTest, ValuesOfTheSettings) {
  scene.SetInt(2, A_SHOT, 0, ShotF::Interlace);
  scene.SetInt(1, A_SHOT, 1, ShotF::Interlace);
  scene.SetDouble(36, A_SHOT, 0, ShotF::RawBackPlateWidth);
  scene.SetDouble(2, A_SHOT, 0, ShotF::Squeeze);
  scene.SetDouble(0.25, A_SHOT, 0, ShotF::PadLeft);
  scene.SetDouble(0.5, A_SHOT, 0, ShotF::PadRight);
  scene.SetDouble(2.0, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetString("matte.png", A_SHOT, 0, ShotF::AlphaName);
  scene.SetInt(1, A_SHOT, 0, ShotF::MatchFrameNumbers);
  Expect("a = Shot[1].parity b = Shot[2].parity c = Shot[1].backPlateWidth d = Shot[1].effBackPlateWidth "
         "e = Shot[1].pixasp f = Shot[1].alphaName g = Shot[1].frameMatchOffset h = Shot[2].frameMatchOffset "
         "i = Shot[1].stereo j = Shot[2].left",
         {"1", "0", "126", "126", "1.125", "matte.png", "0", "0", "none", "none"});
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, 1, ShotF::StereoType);
  scene.SetInt(scene.GetInt(A_SHOT, 0, ShotF::Stop), A_SHOT, 1, ShotF::Stop);
  Expect("a = Shot[2].left == Shot[1] b = Shot[1].right == Shot[2] c = typeof(Shot[2].stereo)",
         {"1", "1", "QilStereoShot"});
}

// An interlaced shot counts fields: after the name is written its length
// and last frame follow the 50 source frames doubled, and a field names its
// source frame.
TEST_F(ShotThingTest, WritingTheNameOfAnInterlacedSequence) {
  const std::string first = Sequence(0, 50);
  const std::string dir = first.substr(0, first.rfind('/'));
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  auto run = Run("Shot[1].nm = \"" + first + "\" frame = 9 a = Shot[1].stop b = Shot[1].length "
                 "c = Shot[1].rawLength d = Shot[1].imageName e = Shot[1].actualLength f = Shot[1].frameCount "
                 "g = Shot[1].nm h = Shot[1].rawWidth frame = 100 i = Shot[1].imageName");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "a"), "99");
  EXPECT_EQ(Text(*run, "b"), "100");
  EXPECT_EQ(Text(*run, "c"), "50");
  EXPECT_EQ(Text(*run, "d"), dir + "/img.0004.bmp");
  EXPECT_EQ(Text(*run, "e"), "100");
  EXPECT_EQ(Text(*run, "f"), "50");
  EXPECT_EQ(Text(*run, "g"), first);
  EXPECT_EQ(Text(*run, "h"), "4");
  EXPECT_EQ(Text(*run, "i"), "");  // past the source's last frame
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Start), 0);
  // The camera's seed path and field of view now cover every field.
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, 0, ObjF::SeedPath), 100);
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, 0, ObjF::SeedFov), 100);
}

// A sequence numbered from 5: its first number, shown as the frames'
// numbers only while the shot matches frame numbers; its 8-bit depth.
TEST_F(ShotThingTest, FrameNumbersOfASequence) {
  const std::string first = Sequence(5, 3);
  Expect("Shot[1].nm = \"" + first + "\" a = Shot[1].frameFirstOffset b = Shot[1].frameMatchOffset "
         "c = Shot[1].is16Bit Shot[1].matchFrameNumbers = 1 d = Shot[1].frameMatchOffset e = Shot[1].frameUIOffset "
         "f = Shot[1].nmUsed != \"\" g = Shot[1].readerType",
         {"5", "0", "0", "5", "5", "1", "i"});
}

// The alpha name is stored and the image side reopened on it.
TEST_F(ShotThingTest, WritingTheAlphaNameReopensTheImages) {
  ShotImages* before = scene.GetShotImages(0);
  ASSERT_NE(before, nullptr);
  EXPECT_STREQ(before->alphaPath, "");
  Expect("Shot[1].alphaName = \"matte.0001.png\" a = Shot[1].alphaName", {"matte.0001.png"});
  ASSERT_NE(scene.GetShotImages(0), nullptr);
  EXPECT_STREQ(scene.GetShotImages(0)->alphaPath, "matte.0001.png");
}

// A name that opens nothing leaves the empty reader's 10 frames, and the
// last frame 9 even on an interlaced shot.
TEST_F(ShotThingTest, ANameWithoutASourceGivesTenFrames) {
  scene.SetInt(1, A_SHOT, 1, ShotF::Interlace);
  Expect("Shot[2].nm = \"\" a = Shot[2].frameCount b = Shot[2].stop c = Shot[2].actualLength", {"10", "9", "10"});
  // A value without text reports it and stores the empty name.
  scene.SetString("before", A_SHOT, 1, ShotF::Name);
  Expect("Shot[2].nm = Shot", {}, "can not convert to string\n");
  EXPECT_EQ(Name(A_SHOT, 1, ShotF::Name), "");
}

// The byte at the frame (rounded, ties to even) keeps the low 8 bits.
// Writes pad the list up to the frame, so a frame past the larger of the
// shot's length (10) and the list's count, or a negative one, is refused
// with a report and the list keeps its size.
TEST_F(ShotThingTest, SkipFrameWritesStayInsideTheShot) {
  const struct {
    const char* frame;
    int stored;  // -1: refused
  } cases[] = {
      {"3", 3}, {"7.5", 8}, {"6.5", 6}, {"9", 9}, {"10", -1}, {"-1", -1}, {"100000", -1}, {"1e9", -1}, {"1e12", -1},
  };
  for (const auto& c : cases) {
    const int before = SkipCount(0);
    auto run = Run(std::string("frame = ") + c.frame + " Shot[1].skipFrame = 300 r = Shot[1].skipFrame");
    if (c.stored < 0) {
      EXPECT_EQ(Reports(*run), "frame outside the shot\n") << c.frame;
      EXPECT_EQ(SkipCount(0), before) << c.frame;
    } else {
      EXPECT_EQ(Reports(*run), "") << c.frame;
      EXPECT_EQ(Text(*run, "r"), "44") << c.frame;
      EXPECT_EQ(SkipByte(0, c.stored), 44) << c.frame;
    }
  }
  // A list already longer than the shot may still be written to its end.
  scene.SetInt(5, A_SHOT, 0, ShotF::FrameCount);
  Expect("frame = 9 Shot[1].skipFrame = 255 a = Shot[1].skipFrame frame = 50 b = Shot[1].skipFrame",
         {"255", "0"});
}

// "aspect" writes the reference aspect; the image aspect is derived from
// it. An aspect that is no positive number would spoil the derived ones and
// is refused.
TEST_F(ShotThingTest, AspectWritesTheReferenceAspect) {
  Expect("Shot[1].aspect = 2.0 a = Shot[1].aspectRef b = Shot[1].aspect", {"2", "2"});
  scene.SetDouble(0.25, A_SHOT, 0, ShotF::PadLeft);
  Expect("Shot[1].aspect = 2.0 a = Shot[1].aspectRef b = Shot[1].aspect > 2.0", {"2", "1"});
  auto run = Run("Shot[1].aspect = 0");
  EXPECT_NE(Reports(*run).find("Can't assign to this object"), std::string::npos);
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::ReferenceAspect), 2.0);
}

// The settings table: two names of one field, a read-only id, an element of
// the detector settings, a computed name and a user-defined one that hides
// the table's.
TEST_F(ShotThingTest, SettingsByName) {
  Expect("Shot[1].batchMode = 1 a = Shot[1].renderReady Shot[2].rate = 30 b = Shot[2].rate", {"1", "30"});
  EXPECT_EQ(scene.GetDouble(A_SHOT, 1, ShotF::Rate), 30.0);
  scene.SetInt(7, A_SHOT, 0, ShotF::Detector, DetF::EdgeSize);
  scene.SetInt(42, A_SHOT, 0, ShotF::Stop);
  Expect("a = Shot[1].edgeSize b = Shot[1].stop c = Shot[1].nope", {"7", "42", "none"});
  const double rate = scene.GetDouble(A_SHOT, 0, ShotF::Rate);
  Expect("Shot.AddAttr(\"rate\", 5) Shot[1].rate = 7 a = Shot[1].rate b = Shot[2].rate", {"7", "5"});
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::Rate), rate);
  auto run = Run("Shot[1].uniqueID = 5");
  EXPECT_NE(Reports(*run).find("Can't assign to this object"), std::string::npos);
}

// The camera of a shot without one is the object of row -1, which reports
// instead of reading the scene's settings as a row.
TEST_F(ShotThingTest, TheCameraOfACameralessShot) {
  Expect("a = (Shot[1].cam == Obj[1]) b = typeof(Shot[2].cam) c = Shot[1].obj[1].shot == Shot[1]",
         {"1", "QilObj", "1"});
  Expect("a = Shot[2].cam.nope", {"none"}, "scene item no longer exists\n");
}

// A damaged file's shot row without its fields: the computed names give
// nothing and the written ones are refused, rather than the accessors
// reading fields that are not there.
TEST_F(ShotThingTest, ARowWithoutItsFields) {
  scene.NewNodeTab(A_SHOT, 2);
  Expect("a = Shot[3].length b = Shot[3].width c = Shot[3].skipFrame d = Shot[3].rate e = #Shot",
         {"none", "none", "none", "none", "3"});
  for (const char* name : {"nm", "alphaName", "aspect", "skipFrame"}) {
    auto run = Run(std::string("Shot[3].") + name + " = 1");
    EXPECT_NE(Reports(*run).find("Can't assign to this object"), std::string::npos) << name;
  }
  EXPECT_EQ(scene.GetSafeType(A_SHOT, 2, ShotF::Name), DT_NUL);
}

// "new" on a shot's object list adds a moving object on that shot, hosted
// by the shot's camera, or by none (-1) on a shot without one; it is
// counted by the shot's list and Obj, never by Cam.
TEST_F(ShotThingTest, NewObjectOnAShotsList) {
  const struct {
    int shot;  // 1-based
    int host;
  } cases[] = {{2, -1}, {1, 0}};
  for (const auto& c : cases) {
    const int rows = scene.GetCount(A_OBJ);
    const std::string s = "Shot[" + std::to_string(c.shot) + "]";
    auto run = Run("n = #" + s + ".obj o = new " + s + ".obj a = #Obj b = #Cam c = #" + s +
                   ".obj - n d = (o == Obj[#Obj])");
    EXPECT_EQ(Reports(*run), "");
    EXPECT_EQ(Text(*run, "a"), std::to_string(rows + 1));
    EXPECT_EQ(Text(*run, "b"), "1");
    EXPECT_EQ(Text(*run, "c"), "1");
    EXPECT_EQ(Text(*run, "d"), "1");
    EXPECT_EQ(scene.GetInt(A_OBJ, rows, ObjF::Host), c.host) << c.shot;
    EXPECT_EQ(scene.GetInt(A_OBJ, rows, ObjF::Shot), c.shot - 1);
  }
}

// "new" on Cam makes a camera on a shot of its own with the first free
// name, keyed at frame 0; Obj makes nothing.
TEST_F(ShotThingTest, NewCameraOnItsOwnShot) {
  const int rows = scene.GetCount(A_OBJ), shots = scene.GetCount(A_SHOT);
  scene.SetString("Camera02", A_OBJ, 0, ObjF::Name);
  Expect("o = new Cam a = #Cam b = o.isCamera c = #Shot d = (o.shot == Shot[#Shot]) e = #o.shot.obj",
         {"2", "1", std::to_string(shots + 1), "1", "1"});
  EXPECT_EQ(Name(A_OBJ, rows, ObjF::Name), "Camera01");
  EXPECT_EQ(scene.GetInt(A_OBJ, rows, ObjF::Host), rows);
  FOVKey fov{};
  scene.Get(DT_FOVKEY, &fov, sizeof fov, A_OBJ, rows, ObjF::SeedFov, 0);
  EXPECT_EQ(fov.state, 2);
  auto run = Run("o = new Obj");
  EXPECT_EQ(Reports(*run), "Operator new not supported for this object\n");
  EXPECT_EQ(scene.GetCount(A_OBJ), rows + 1);
}

}  // namespace
