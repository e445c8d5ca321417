/*
 * Drives segmentation, mask propagation and training-file calls from short scripts, and calls the
 * mask file-name and base-frame functions directly. A script leaves its results in the globals a,
 * b, c and so on, and the fixture compares them as text with the expected list in that order.
 * Where a global is not enough, a test fetches the script object from the interpreter and reads
 * the operation its handle holds, so the result of Run has to stay alive while that pointer is
 * used. Files go under the fixture's folder and are checked by existence or by their image
 * description.
 */
#include "ml/mlscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/tests/capturescene.h"
#include "ml/tests/mlscriptfixture.h"
#include "ml/trainingfile.h"
#include "ml/trainingupload.h"
#include "script/imagething.h"
#include "script/tests/shotscript.h"
#include "script/values.h"

namespace {

using MlScriptTest = MlScriptFixture;

TEST_F(MlScriptTest, PromptEditing) {
  // Prompts are keyed by name within a frame: the second "a" replaces the first, so the count is
  // 1. Deleting "x" leaves "a" standing, and frame 9, which has no prompts, counts 0.
  Expect("s = Scene.MLObjectSegmentation(Obj[1]) "
         "s.AddPositivePoint(\"a\", Point(0.1, 0.1), 2) s.AddPositivePoint(\"a\", Point(0.3, 0.3), 2) "
         "a = s.PositivePointCount(2) "
         "s.AddPositivePoint(\"x\", Point(0, 0), 2) s.AddPositiveRect(\"x\", Point(0.5, -0.2), Point(-0.5, 0.4), 2) "
         "s.DeletePointOrRect(\"x\", 2) b = s.PositivePointCount(2) "
         "c = s.PositivePointCount(9) "
         "s.DeleteAllPointsAndRects(2) d = s.PositivePointCount(2) "
         "e = s.defaultMaskDir()",
         {"1", "1", "0", "0", std::string(UserFolder ? UserFolder : "") + "/ExportOut/"});
}

TEST_F(MlScriptTest, RectanglesAreOrderedCorners) {
  auto run = Run("s = Scene.MLObjectSegmentation(Obj[1]) s.AddPositiveRect(\"r\", Point(0.5, -0.2), Point(-0.5, 0.4), 1)");
  auto* s = dynamic_cast<QilMLObjectSegmentationThing*>(run->interp.GetGlobal("s")->Evaluate());
  ASSERT_NE(s, nullptr);
  // The corners come in as right-top-left-bottom values 0.5, -0.2, -0.5, 0.4 and are held as
  // smaller x, smaller y, larger x, larger y, so the two x values swap and the y values stay.
  const auto& r = s->handle->op->prompts[1].rects["r"];
  EXPECT_EQ(r[0], -0.5);
  EXPECT_EQ(r[1], -0.2);
  EXPECT_EQ(r[2], 0.5);
  EXPECT_EQ(r[3], 0.4);
}

// Plug-in threads report progress while the request runs on the main
// thread: the script function is entered once at a time, after the request.
TEST_F(MlScriptTest, CallbacksFromPluginThreadsEnterOneAtATime) {
  // The script copies n straight after AnalyzeFrame, so b is 200 only if the reports have all been
  // delivered by the time that call returns.
  auto run = Run("n = 0 function prog(p) n = n + 1 end "
                 "s = Scene.MLObjectSegmentation(Obj[1]) s.SetProgressCallback(\"prog\") s.Setup(5) "
                 "a = s.AnalyzeFrame(1) b = n");
  EXPECT_EQ(Text(*run, "a"), "0");
  EXPECT_EQ(Text(*run, "b"), "200");
  // A report from a plug-in thread after the request has returned goes.
  auto* s = dynamic_cast<QilMLObjectSegmentationThing*>(run->interp.GetGlobal("s")->Evaluate());
  ASSERT_NE(s, nullptr);
  std::thread late([&] { s->handle->op->progressCallback(50); });
  late.join();
  EXPECT_EQ(Text(*run, "n"), "200");
  // The same callback, called from this thread, moves n from 200 to 201, which shows that the late
  // report was dropped for its thread and not because the callback had gone.
  s->handle->op->progressCallback(50);  // the script's own thread is heard
  EXPECT_EQ(Text(*run, "n"), "201");
}

// The frame plus the offset is padded to the width of the run it replaces: 41 + 1 in place of 0001
// gives 0042. A protected text is passed over, so the earlier run changes instead. With no run to
// replace, the width comes from digits, or if that is 0 from the last frame, with at least three
// places here: 12 gives 007, 12345 gives 00007. A minus sign takes one of the places, as in -003.
TEST(MaskFileNames, FrameNumbersReplaceTheLastRun) {
  struct Case {
    const char* templ;
    const char* protect;
    int frame, offset, digits, last;
    const char* want;
  } cases[] = {
      {"/out/mask.0001.png", "", 41, 1, 0, 100, "/out/mask.0042.png"},
      {"/out/m.png", "", 7, 0, 5, 100, "/out/m.00007.png"},
      {"/out/take_0005_ver123.png", "", 9, 0, 0, 10, "/out/take_0005_ver009.png"},
      {"/out/take_0005_ver123.png", "ver123", 9, 0, 0, 10, "/out/take_0009_ver123.png"},
      {"/out/m.png", "", 7, 0, 0, 12, "/out/m.007.png"},
      {"/out/m.png", "", 7, 0, 0, 12345, "/out/m.00007.png"},
      {"/out/m12.png", "", 3, 0, 0, 10, "/out/m12.003.png"},
      {"/out/mask.0001", "", 5, 0, 0, 10, "/out/mask.0005"},  // digits after a dot are no extension
      {"/out/v2.1234.tif", "", -3, 0, 0, 10, "/out/v2.-003.tif"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskFilenameForFrame(c.templ, c.protect, c.frame, c.offset, c.digits, c.last), c.want) << c.templ;
  EXPECT_EQ(TrailingDigits("/plates/plate_00100.exr"), 5);
}

TEST(MaskBaseFrames, MedianInsideElseNearestEnd) {
  // Of these keys 20, 30 and 35 lie within 10 to 40, and their median is 30.
  EXPECT_EQ(SuggestBaseFrame({5, 20, 30, 35}, 10, 40), 30);
  // No key is inside: 5 is 5 frames before the range and 50 is 10 after it, so 5 wins.
  EXPECT_EQ(SuggestBaseFrame({5, 50}, 10, 40), 5);
  EXPECT_EQ(SuggestBaseFrame({0, 45}, 10, 40), 45);
  // The keys need not arrive sorted.
  EXPECT_EQ(SuggestBaseFrame({20, 10, 30}, 10, 40), 20);
  EXPECT_EQ(SuggestBaseFrame({}, 10, 40), 0);
  EXPECT_EQ(SuggestBaseFrame({0, 50}, 20, 30), 0);  // a tie keeps the earlier
}

TEST_F(MlScriptTest, QueuedWritesDummyFramesAndFileTests) {
  const std::string queued = dir + "/queued.png", dummy = dir + "/dummy.png";
  // The script does not wait between queuing the image and testing for it, so the file has to be
  // there by the time FileExists answers.
  ExpectWithKey("p = Scene.MLMaskPropagation(Obj[1], 2) p.QueuedImageWrite(" + Q(queued) +
                    ", k) a = p.FailedMaskWriteCount() b = p.FileExists(" + Q(queued) + ") c = p.WriteDummyFrame(" +
                    Q(dummy) + ") d = p.FileExists(" + Q(dir + "/none.png") + ") p.SetMaskKeyframes([1, k, \"x\"]) "
                    "e = p.Baseframe(0, 9)",
                {"0", "1", "1", "0", "2"});
  for (const std::string& f : {queued, dummy}) {
    const std::string info = Oiio(f);
    EXPECT_NE(info.find("1920 x 1080, 1 channel, uint8"), std::string::npos) << f << info;
  }
}

}  // namespace

TEST_F(MlScriptTest, TrainingFilesFromScripts) {
  const std::string file = dir + "/ann7.ann";
  TrainingPatch p;
  p.tracker = 2, p.frame = 9, p.w = 5, p.h = 4, p.rowBytes = TrainingRowBytes(5);
  p.rows.assign(size_t(p.rowBytes) * p.h, 50);
  ASSERT_EQ(WriteTrainingFile(file, {7, 0, 1, 1}, {p}), 1);
  SetTrainingUploadServer("");
  Expect("a = Scene.ExplodeANN(" + Q(file) + ") b = Scene.ExplodeANN(" + Q(dir + "/none.ann") + ") " +
             "c = Scene.StartANNUpload(" + Q(dir) + ")",
         {"1", "-1", "0"});  // no upload server: nothing started
  // The images land in a folder named as the file without its extension, and each name carries the
  // tracker, 2, then the frame, 9.
  EXPECT_TRUE(std::filesystem::exists(dir + "/ann7/img0002_0009.bmp"));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(MlScriptTest, SaveANNWritesWhatExplodeANNReads) {
  const std::string out = dir + "/training";
  // The shot shows no picture yet: nothing to write, the folder comes back.
  Expect("a = Scene.SaveANN(" + Q(out) + ")", {out});
  UseStillPicture(scene, 64, 48, dir);
  CacheFrames(scene, 0, 9);
  const int t = KeyedTracker(scene, 0, {1, 2, 4, 7}, 0, 0, 0.1, 0.1, 0.05, 0.05);
  // The scene's id names the training file in hexadecimal: 0xab gives annab.ann.
  const int64_t id = 0xab;
  scene.Set(DT_LONG, &id, 8, A_SCENE, ScnF::UniqueId);
  // ExplodeANN answers 1 here although four images are checked below, so its answer is not the
  // number of images.
  Expect("a = Scene.SaveANN(" + Q(out) + ") b = Scene.ExplodeANN(a)", {out + "/annab.ann", "1"});
  for (int f : {1, 2, 4, 7}) {
    char name[48];
    snprintf(name, sizeof name, "/annab/img%04d_%04d.bmp", t, f);
    EXPECT_TRUE(std::filesystem::exists(out + name)) << name;
  }
}
