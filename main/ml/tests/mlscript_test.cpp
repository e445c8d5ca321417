#include "ml/mlscript.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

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

class MlScriptTest : public MlScriptFixture {
protected:
  // Runs the script with `k`, a keyframe mask of frame 2, defined.
  std::unique_ptr<ScriptRun> RunWithKey(const std::string& script) {
    auto run = std::make_unique<ScriptRun>(0, &scene);
    ImgBuffer* mask = NewMono24(1920, 1080, nullptr, 1);
    mask->frame = 2;
    run->interp.GetGlobal("k")->Assign(new QilImageThing(&run->interp, 0, mask));
    run->Output(script);
    return run;
  }
  void ExpectWithKey(const std::string& script, const std::vector<std::string>& values) {
    auto run = RunWithKey(script);
    EXPECT_EQ(Reports(*run), "") << script;
    for (size_t i = 0; i < values.size(); ++i) {
      const char name[2] = {static_cast<char>('a' + i), 0};
      EXPECT_EQ(Text(*run, name), values[i]) << script << " global " << name;
    }
  }
};

TEST_F(MlScriptTest, PromptEditing) {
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
  const auto& r = s->handle->op->prompts[1].rects["r"];
  EXPECT_EQ(r[0], -0.5);
  EXPECT_EQ(r[1], -0.2);
  EXPECT_EQ(r[2], 0.5);
  EXPECT_EQ(r[3], 0.4);
}

// Plug-in threads report progress while the request runs on the main
// thread: the script function is entered once at a time, after the request.
TEST_F(MlScriptTest, CallbacksFromPluginThreadsEnterOneAtATime) {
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
  s->handle->op->progressCallback(50);  // the script's own thread is heard
  EXPECT_EQ(Text(*run, "n"), "201");
}

TEST_F(MlScriptTest, PropagationWritesMasksOfKeyframes) {
  const std::string file = dir + "/prop.0001.png";
  ExpectWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " + Q(file) +
             " p.Setup(0) "
             "p.SetMaskKeyframes([k]) "
             "a = p.AnalyzeFrame(4) "
             "b = p.threads "
             "c = p.Baseframe(0, 9) "
             "o = p.outputMask() d = o.width",
         {"1", "0", "2", "1920"});
  const std::string info = Oiio(file);
  EXPECT_NE(info.find("1920 x 1080, 1 channel, uint8"), std::string::npos) << info;
}

// A negative frame writes nothing but gives its pool slot back; the mask a
// script is handed is its own copy, not a buffer the next frames reuse.
TEST_F(MlScriptTest, NegativeFramesFreeTheirSlotAndScriptsGetCopies) {
  auto run = RunWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.Setup(0) "
                 "p.SetMaskKeyframes([k]) "
                 "a = p.AnalyzeFrame(-1) b = p.AnalyzeFrame(-2) c = p.AnalyzeFrame(-3) o = p.outputMask()");
  EXPECT_EQ(Text(*run, "c"), "1");
  auto* p = dynamic_cast<QilMLMaskPropagationThing*>(run->interp.GetGlobal("p")->Evaluate());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->handle->op->store.pool.InUse(), 0);
  QilImageThing* o = AsImageThing(run->interp.GetGlobal("o"));
  ASSERT_NE(o, nullptr);
  EXPECT_NE(o->image, p->handle->lastOutput);
}

TEST_F(MlScriptTest, WriterThreadsCountFailures) {
  ExpectWithKey("p = Scene.MLMaskPropagation(Obj[1], 2) p.filename = \"/nonexistent-folder/m.0001.png\" p.Setup(0) "
         "p.SetMaskKeyframes([k]) "
         "a = p.AnalyzeFrame(3) b = p.AnalyzeFrame(4) c = p.FailedMaskWriteCount() "
         "p.ResetFailedMaskWriteCount() d = p.FailedMaskWriteCount() e = p.threads",
         {"1", "1", "2", "0", "2"});
  ExpectWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = \"/nonexistent-folder/m.0001.png\" p.Setup(0) "
         "p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3)",
         {"0"});
}

TEST_F(MlScriptTest, DeletedObjectAnswersZeroWithoutARequest) {
  auto run = RunWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " + Q(dir + "/d.0001.png") +
                        " p.Setup(0) p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3)");
  EXPECT_EQ(Text(*run, "a"), "1");
  // The camera goes (its id no longer names a row) between two frames.
  int64_t id = 0;
  scene.Get(DT_LONG, &id, 8, A_OBJ, 0, ObjF::UniqueId);
  const int64_t gone = id + 7777;
  scene.Set(DT_LONG, &gone, 8, A_OBJ, 0, ObjF::UniqueId);
  auto* p = dynamic_cast<QilMLMaskPropagationThing*>(run->interp.GetGlobal("p")->Evaluate());
  ASSERT_NE(p, nullptr);
  Tab<TmsRef*> args;
  args.Add(NewDoubleThing(&run->interp, 0, 4)->AddRef());
  TmsHold answer(p->Call("AnalyzeFrame", args, 0));
  args[0]->Release();
  EXPECT_EQ(answer->ToDouble(), 0);
  scene.Set(DT_LONG, &id, 8, A_OBJ, 0, ObjF::UniqueId);
}

// The modes the loaded stand-in was sent for a target.
std::string SentModes(int target) {
  void* lib = dlopen((PluginSupport() + "/support/ml_sdk/" + kNerovaLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return "not loaded";
  auto modes = reinterpret_cast<const char* (*)(int)>(dlsym(lib, "nerovaStandinModes"));
  std::string sent = modes ? modes(target) : "no record";
  dlclose(lib);
  return sent;
}

// Registration is mode 2 then 1, once per host kind; a new operator and a
// change of shot each empty the host's compute cache.
TEST_F(MlScriptTest, HostsRegisterOnceAndForgetOtherShots) {
  NerovaHost* host = GetMaskPropagationHost("/shots/a.png");
  EXPECT_EQ(GetMaskPropagationHost("/shots/a.png"), host);
  EXPECT_EQ(SentModes(4).substr(0, 2), "21");
  EXPECT_EQ(SentModes(4).find_first_of("12", 2), std::string::npos);
  MLCallContext c;
  c.cacheKeyPrefix = "p";
  auto fill = [](MLCallContext*, void*, const ML::Ptr<ML::Buffer>&) { return ML::Result<ML::Void>(); };
  host->getCachedBuffer(&c, nullptr, ML::makeString("k"), 4, fill);
  GetMaskPropagationHost("/shots/a.png");
  EXPECT_EQ(host->CacheCount(), 1);
  GetMaskPropagationHost("/shots/b.png");
  EXPECT_EQ(host->CacheCount(), 0);
  host->getCachedBuffer(&c, nullptr, ML::makeString("k"), 4, fill);
  MLMaskPropagationOperator op("/shots/b.png", 1);
  op.Prepare(-1);  // the first request of a new operator
  EXPECT_EQ(host->CacheCount(), 1);  // emptied, then the stand-in's own entry
  EXPECT_FALSE(host->CacheHas("p_k_0"));
}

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
  EXPECT_EQ(SuggestBaseFrame({5, 20, 30, 35}, 10, 40), 30);
  EXPECT_EQ(SuggestBaseFrame({5, 50}, 10, 40), 5);
  EXPECT_EQ(SuggestBaseFrame({0, 45}, 10, 40), 45);
  EXPECT_EQ(SuggestBaseFrame({20, 10, 30}, 10, 40), 20);
  EXPECT_EQ(SuggestBaseFrame({}, 10, 40), 0);
  EXPECT_EQ(SuggestBaseFrame({0, 50}, 20, 30), 0);  // a tie keeps the earlier
}

// With three writers the pool has four slots: four renders whose masks are
// still being written take them all, and a fifth, after its tries, runs
// without a preset output, which lands in the indexed outputs.
TEST_F(MlScriptTest, FullPoolRendersWithoutPresetOutput) {
  MLMaskPropagationOperator op("", 3 + 1);
  op.poolWaitMs = 1;
  op.output = {false, 8, 4, true, false, {0, 0, 8, 4}};
  ImgBuffer* mask = NewMono24(8, 4, nullptr, 1);
  op.SetKeyframeMasks({{0, mask}});
  MLOutputPool* pool = nullptr;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(op.Render(-1 - i, &pool), nullptr) << i;
    EXPECT_EQ(pool, &op.store.pool);
  }
  EXPECT_TRUE(op.store.indexed.empty());
  EXPECT_EQ(op.Render(-5, &pool), nullptr);
  EXPECT_EQ(pool, nullptr);
  ASSERT_EQ(op.store.indexed.size(), 1u);
  EXPECT_NE(op.store.indexed[0].buffer, nullptr);
  EXPECT_EQ(op.store.pool.InUse(), 4);
}

TEST_F(MlScriptTest, QueuedWritesDummyFramesAndFileTests) {
  const std::string queued = dir + "/queued.png", dummy = dir + "/dummy.png";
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
  const int64_t id = 0xab;
  scene.Set(DT_LONG, &id, 8, A_SCENE, ScnF::UniqueId);
  Expect("a = Scene.SaveANN(" + Q(out) + ") b = Scene.ExplodeANN(a)", {out + "/annab.ann", "1"});
  for (int f : {1, 2, 4, 7}) {
    char name[48];
    snprintf(name, sizeof name, "/annab/img%04d_%04d.bmp", t, f);
    EXPECT_TRUE(std::filesystem::exists(out + name)) << name;
  }
}
