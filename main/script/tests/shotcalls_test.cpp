// A shot's member functions and its stereo settings through scripts.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/baff.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/tests/diskcachefixture.h"
#include "roto/access/rotoaccess.h"
#include "scene/shots/shotimages.h"
#include "script/tests/shotscript.h"
#include "script/tmscancel.h"
#include "testing/testutil.h"

namespace {

using ShotCallsTest = ShotScriptTest;

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The shot's aspect stretches the point's first coordinate before the
// test: on aspect 2, (0.5, 0) is tested at (1.0, 0).
TEST_F(ShotCallsTest, InsideSplineOnTheImageAspect) {
  Expect("Shot[1].aspect = 2 a = Shot[1].aspect", {"2"});
  scene.CreateSpline(0, SplineShape::Box(0.9, -0.1, 1.1, 0.1));
  Str name;
  scene.GetString(&name, A_SPLINE, scene.GetCount(A_SPLINE) - 1, SplF::Name);
  const std::string n = name.Text();
  Expect("a = Shot[1].insideSpline(\"" + n + "\", Point(0.5, 0)) b = Shot[1].insideSpline(\"" + n +
             "\", Point(0.3, 0)) c = Shot[1].insideSpline(\"nope\", Point(0, 0))",
         {"1", "0", "none"}, "spline name not found\n");
}

// A 3-D table when the colour saturation is not 1, eight times as many 1-D
// rows otherwise; sizes that would fill the disk are refused.
TEST_F(ShotCallsTest, CubeMapsAndTheirSizes) {
  const std::string path = TestFolder() + "/look.cube";
  Expect("a = Shot[1].WriteCubeMap(\"" + path + "\", 4)", {"1"});
  std::vector<std::string> lines = Lines(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "LUT_1D_SIZE 32");
  EXPECT_EQ(lines.size(), 33u);
  Expect("Shot[1].live.color = 0.5 a = Shot[1].WriteCubeMap(\"" + path + "\", 3)", {"1"});
  lines = Lines(path);
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[0], "LUT_3D_SIZE 3");
  EXPECT_EQ(lines[1], "0.00000 0.00000 0.00000");
  for (const char* size : {"1", "0", "257", "100000"})
    Expect(std::string("a = Shot[1].WriteCubeMap(\"") + path + "\", " + size + ")", {"none"},
           "cube sizes must be 2 to 256\n");
}

// Three grid trackers are too few: the list holds only the message; with
// a fourth the calibration runs and reports its centre and plate width.
TEST_F(ShotCallsTest, RectifyFromTheGridTrackers) {
  const char* names[4] = {"Grid0x0", "Grid1x0", "Grid0x1", "Grid1x1"};
  const double uv[4][2] = {{0, 0}, {0.1, 0}, {0, 0.1}, {0.1, 0.1}};
  const std::string dir = TestFolder();
  const std::string call = "r = Shot[1].Rectify(\"" + dir + "/u.exr\", \"" + dir + "/r.exr\", \"\", nothing) ";
  for (int i = 0; i < 4; ++i) {
    const int t = scene.CreateTracker(0);
    scene.SetString(names[i], A_TRACKER, t, TrkF::Name);
    scene.SetInt(1, A_TRACKER, t, TrkF::Show);
    scene.SetEnable(t, 0, true);
    scene.SetPos2D(t, 0, 7, uv[i][0], uv[i][1], true, 1);
    scene.RebuildObjectTrackerLists();
    if (i == 2) Expect(call + "a = r[\"message\"] b = #r", {"Too few trackers to calibrate.", "1"});
  }
  Expect(call + "a = #r b = typeof(r[\"point\"]) c = typeof(r[\"plateWidth\"]) d = (r[\"message\"] != \"\")",
         {"3", "Point", "Double", "1"});
  // A cancellable object hears of the map writes: the bar ends full.
  ScriptRun run(0, &scene);
  TmsHold op(new QilCancellableThing(&run.interp, nullptr, 0));
  auto* progress = static_cast<QilCancellableThing*>(op.get());
  run.interp.Define("op", progress);
  run.Output("r = Shot[1].Rectify(\"" + dir + "/u2.exr\", \"" + dir + "/r2.exr\", \"\", op)");
  EXPECT_TRUE(run.reports.boxes.empty());
  EXPECT_STREQ(progress->message.Text(), "Writing redistort map");
  EXPECT_EQ(progress->barPosition, 100);
  Expect("r = Shot[1].Rectify(\"a\", \"b\", \"\", 3)", {}, "Call, but not a function, or no member functions\n");
}

// A shift moves the shot's frames; one past the shot's length is refused.
TEST_F(ShotCallsTest, TimeShiftStaysWithinTheShot) {
  Expect("Shot[1].TimeShift(0) a = Shot[1].length", {"10"});
  for (const char* n : {"11", "-11", "2000000000"})
    Expect(std::string("Shot[1].TimeShift(") + n + ") a = 1", {"none"},
           "TimeShift must stay within the shot's length\n");
}

// The metadata of the frame's image: by key, by index in byte order, and
// through "metastr" and "metanum".
TEST_F(ShotCallsTest, FrameMetadata) {
  ImgBuffer* frame = scene.GetShotFrame(0, 0, 0);
  ASSERT_NE(frame, nullptr);
  frame->MetaSet("exposure", "1/50");
  frame->MetaSet("ISO", "800");
  frame->Release();
  if (!scene.HasShotFrameMeta(0, 0, "ISO")) GTEST_SKIP() << "the frame is not kept between fetches";
  Expect("a = Shot[1].metastr.exposure b = Shot[1].metanum.exposure c = Shot[1].metanum.ISO "
         "d = Shot[1].metastr.iso e = Shot[1].MetaNameByIndex(1) f = Shot[1].MetaNameByIndex(0) "
         "g = Shot[1].MetaNameByIndex(3) h = Shot[1].MetaCount() i = Shot[1].MetaPresent(\"ISO\")",
         {"1/50", "1", "800", "", "ISO", "", "", "2", "1"});
  Expect("Shot[1].metastr.exposure = 2", {}, "Can't change attribute, or unknown attribute\nCan't assign to this object\n");
}

// A point on the camera's axis lands at the image centre; a shot without a
// camera gives nothing.
TEST_F(ShotCallsTest, ImagePositionThroughTheShotsCamera) {
  ASSERT_EQ(scene.NewShot(), 1);
  scene.ResyncShots();
  Expect("c = Obj[1] frame = 0 w = c.vec - c.rowC * 10 p = Shot[1].ImagePosition(w) a = p "
         "b = Shot[1].ImagePosition(c.vec + c.rowC * 10) c = Shot[2].ImagePosition(w) d = c.rowC e = c.vec",
         {"{0,0}", "none", "none"});
}

// In a batch run the writer saves the sequence without a dialog; outside
// one, without the dialog's service, nothing is saved.
TEST_F(ShotCallsTest, RenderInABatchRun) {
  const std::string dir = TestFolder();
  Expect("Shot[1].stop = 1 Shot[1].renderFile = \"" + dir + "/out.0000.tif\" a = Shot[1].Render(0)", {"0"});
  static std::vector<std::string> logged;
  logged.clear();
  auto* const oldLog = TheBatchLog;
  TheBatchLog = [](QilI*, const char* text) { logged.push_back(text); };
  scene.batchJob = 1;
  Expect("a = Shot[1].Render()", {"1"});
  // A file that cannot be made is told in the batch log.
  Expect("Shot[1].renderFile = \"" + dir + "/" + std::string(300, 'n') + ".tif\" a = Shot[1].Render()", {"0"});
  scene.batchJob = 0;
  TheBatchLog = oldLog;
  EXPECT_EQ(logged, std::vector<std::string>{"ERROR: Couldn't open the file for writing!"});
  EXPECT_FALSE(ReadTextFile(dir + "/out.0001.tif").empty());
  Expect("a = Shot[1].Render(\"0\")", {"none"}, "Call, but not a function, or no member functions\n");
}

// Sets written to a file come back under their names: the same-named set
// is replaced in place, tagged and selected.
TEST_F(ShotCallsTest, PrepSetFilesRoundTrip) {
  const std::string path = TestFolder() + "/sets.qsc";
  Expect("Shot[1].live.color = 3 p = new Shot[1].preset p.nm = \"grade\" a = Shot[1].SavePrepSetsToFile(-2, \"" +
             path + "\") p.Deactivate() p.color = 1 b = Shot[1].LoadPrepSetsFromFile(7, \"" + path + "\") c = #Shot[1].preset "
             "d = p.kind e = p.isSelected f = p.color g = Shot[1].LoadPrepSetsFromFile(1, \"" + path + ".none\")",
         {"1", "1", "1", "7", "1", "3", "-1"});
}

// The stabiliser's reset values and the curve range's two corners.
TEST_F(ShotCallsTest, ResetsAndRanges) {
  Expect("s = Shot[1] l = s.live l.frequency = 9 l.outHRes = 5 s.ResetStabilizer() a = l.frequency b = l.outHRes "
         "c = l.fov d = l.maxscale l.kurveMax = Point(0.9, 0.8) e = l.kurveMax f = l.kurveMin",
         {"4", "1920", "45", "2", "{0.9,0.8}", "{0,0}"});
}

// The images a shot makes are its own, writable, of the shot's size.
TEST_F(ShotCallsTest, MapsAndMattesAreNewImages) {
  Expect("m = Shot[1].UndistortImageMap(1, 0) a = m.width b = m.isFloat c = m.readOnly r = Shot[1].RotoMatteForObject(Obj[1]) "
         "d = r.width e = r.isMonochrome f = r.readOnly q = Shot[1].RotoMatteForObject(3) g = q.height",
         {"1920", "2", "0", "1920", "1", "0", "1080"});
}

// Frames of 8 x 4 whose red is the frame number.
class NumberedFrames : public Reader {
 public:
  int Open(Str*) override { return 1; }
  int Width() override { return 8; }
  int Height() override { return 4; }
  double FrameRate() override { return 24; }
  double ImageAspect() override { return 2; }
  int FrameCount() override { return 10; }
  int TypeCode() override { return 'i'; }
  int AllowsParallelReads() override { return 1; }
  int FirstFrameNumber() override { return 0; }
  ImgBuffer* ReadFrame(int f, const ReadOptions*) override {
    ImgBuffer* b = NewGeneric24(8, 4, nullptr, 1);
    std::vector<uint8_t> row(24, static_cast<uint8_t>(f));
    for (int y = 0; y < 4; ++y) b->PutRow8(0, y, 8, row.data());
    return b;
  }
};

// The disk cache of the shot forgets its frames; a shot without one is
// left alone.
TEST_F(ShotCallsTest, FlushDiskCacheForgetsTheStoredFrames) {
  Expect("Shot[1].FlushDiskCache() a = 1", {"1"});
  BAFFReader* cache = NewTestDiskCache(TestFolder(), new NumberedFrames);
  ASSERT_NE(cache, nullptr);
  FrameReadParams p;
  for (int f : {2, 5}) delete cache->ReadFrame(f, &p);
  ASSERT_TRUE(cache->IsStored(2) && cache->IsStored(5));
  ShotImages* images = scene.GetShotImages(0);
  ASSERT_NE(images, nullptr);
  Reader* own = images->reader;
  images->reader = cache;
  Expect("Shot[1].FlushDiskCache() a = 1", {"1"});
  images->reader = own;
  EXPECT_FALSE(cache->IsStored(2));
  EXPECT_FALSE(cache->IsStored(5));
  delete cache;
}

TEST_F(ShotCallsTest, CallsThatFitNoForm) {
  for (const char* call : {"Flush(1)", "FlushDiskCache(1)", "MetaCount(2)", "Bogus()", "insideSpline(1, 2)"})
    Expect(std::string("a = Shot[1].") + call, {"none"}, "Call, but not a function, or no member functions\n");
  Expect("a = Shot[1].WriteUndistortImage(\"x.tif\", 1, 2)", {"none"}, "bad undistortion args\n");
}

// A left eye followed by its right eye of the same frames.
class StereoShotTest : public ShotScriptTest {
protected:
  void SetUp() override {
    ShotScriptTest::SetUp();
    ASSERT_EQ(scene.NewShot(), 1);
    scene.ResyncShots();
    scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene.SetInt(2, A_SHOT, 1, ShotF::StereoType);
  }
};

// Keying a lock bit at frame 3 carries it on to the end; Truncate at
// frame 0 clears it and its keys everywhere.
TEST_F(StereoShotTest, LockWordsKeysAndTruncate) {
  Expect("st = Shot[1].stereo frame = 3 st.SetWithKey(1, 1) a = st.locked b = st.keyed frame = 6 c = st.locked "
         "d = st.keyed frame = 2 e = st.locked",
         {"1", "1", "1", "0", "0"});
  Expect("st = Shot[1].stereo frame = 0 st.Truncate(1) frame = 3 a = st.locked b = st.keyed frame = 8 c = st.locked",
         {"0", "0", "0"});
  Expect("st = Shot[1].stereo st.locked = 1", {}, "Can't assign to this object\n");
}

// SetViaStereo rebuilds the right camera at the frame alone from the left
// one and the channels (the default interocular distance, no turns).
TEST_F(StereoShotTest, SetViaStereoMovesOneCameraAtTheFrame) {
  // The new camera comes on a shot of its own; it becomes the right eye's.
  const ObjRef left{0}, right = scene.NewCamera();
  scene.SetInt(1, A_OBJ, right.row, ObjF::Shot);
  scene.ResetShotStereo(0, true);
  for (int f = 0; f < 4; ++f) {
    HexKey l{1.0 + f, -2, 3, 0.1 * f, 0.3 - 0.2 * f, 0.05 * f, 2, DefaultPathKeyTypes};
    HexKey r{1.2 + f, -1.9, 3.1, 0.1 * f + 0.02, 0.25 - 0.2 * f, 0.05 * f - 0.01, 2, DefaultPathKeyTypes};
    scene.SetObjPathKey(left, f, &l, kPathSeed);
    scene.SetObjPathKey(right, f, &r, kPathSeed);
  }
  OldTransformKey before1;
  scene.GetObjPose(right, 1, &before1, kPathSeed);
  Expect("st = Shot[1].stereo st.distanceMode = 1 st.directionMode = 1 st.elevationMode = 1 st.vergenceMode = 1 "
         "st.tiltMode = 1 st.rollMode = 1 frame = 2 st.SetViaStereo(1, 1) a = 1",
         {"1"});
  OldTransformKey l2, r2, r1;
  scene.GetObjPose(left, 2, &l2, kPathSeed);
  scene.GetObjPose(right, 2, &r2, kPathSeed);
  scene.GetObjPose(right, 1, &r1, kPathSeed);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r2.xform.m[i], l2.xform.m[i], 1e-9) << i;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r2.xform.m[9 + i], l2.xform.m[9 + i] + 0.065 * l2.xform.m[i], 1e-9) << i;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r1.xform.m[i], before1.xform.m[i]) << i;
}

TEST_F(StereoShotTest, SettingsInDegrees) {
  Expect("st = Shot[1].stereo st.vergence = 2 a = st.vergence b = st.left.stereoType c = st.right.stereoType "
         "st.dominance = 1 d = st.dominance",
         {"2", "1", "2", "1"});
}

}  // namespace
