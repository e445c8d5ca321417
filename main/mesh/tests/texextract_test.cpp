// The extraction run on the scene: a head-on textured plane seen by the
// shot's camera, the frames worked and skipped, textures refused, the
// cancelled run, and the worker with its hold, progress and titles.
#include "mesh/texextract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/progresswork.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "mesh/tests/meshfixture.h"
#include "mesh/texstore.h"
#include "platform/message.h"
#include "roto/access/rotohooks.h"
#include "ui/analytics.h"

namespace {

// The frame's 4:3 shape has to agree with the image aspect that SetUp stores on the shot.
constexpr int kIW = 64, kIH = 48;   // shot image
constexpr int kTW = 16, kTH = 12;   // texture
// The focal length is 1 / tan(fov / 2), here 1 / 0.5 = 2.
const double kFov = 2 * std::atan(0.5);  // focal 2

// What the frame source saw.
struct Frames {
  // Atomic because the worker tests fetch frames on another thread than the one that reads the
  // counts.
  std::atomic<int> fetched{0};
  std::atomic<int> offMain{0};      // fetches made off the main thread
  std::atomic<int> suspended{0};    // fetches made while drawing was suspended
  std::atomic<int> cancelAt{-1};    // frame whose fetch sets the cancel flag
  std::atomic<int>* cancel = nullptr;
};
// The frame hook is handed no fixture, so it finds its counters here. SetUp points this at the
// fixture's frames and TearDown clears it.
Frames* gFrames = nullptr;

// Pixel (X, Y) has colour (X / W, Y / H, 0.25): bilinear samples of it are
// exact inside the image.
ImgBuffer* Frame(QilI* scene, int, int f) {
  gFrames->fetched++;
  if (!IsMainThread()) gFrames->offMain++;
  if (scene->drawingSuspended) gFrames->suspended++;
  // The flag goes up during the fetch and the frame is still delivered, so the run has to notice
  // the cancel after it has the image.
  if (f == gFrames->cancelAt && gFrames->cancel) gFrames->cancel->store(1);
  ImgBuffer* img = NewImgBuffer(kIW, kIH, kDepthFloat, kDepthFloat);
  std::vector<float> row(kIW * 3);
  for (int y = 0; y < kIH; y++) {
    for (int x = 0; x < kIW; x++) row[3 * x] = float(x) / kIW, row[3 * x + 1] = float(y) / kIH, row[3 * x + 2] = 0.25f;
    img->PutRowFloat(0, y, kIW, row.data());
  }
  // The image leaves with a reference taken on behalf of whoever receives it.
  img->AddRef();
  return img;
}

std::vector<std::string> gMessages;
// Counts the wake-ups of the send queue, through which the worker passes its scene writes to the
// main thread.
int gSends = 0;

// Sets up one shot of frames 0 to 2, a camera with the same pose and field of view on each, and a
// textured plane at depth -5. Tests then change single fields and call Run.
class TexExtractTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    gFrames = &frames;
    gMessages.clear();
    TextureRunHooks hooks;
    hooks.frame = Frame;
    // Messages are collected here so that a test can count the refusals.
    hooks.message = [](QilI*, const char* text) { gMessages.push_back(text); };
    SetTextureRunHooks(hooks);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(2, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(double(kIW) / kIH, A_SHOT, 0, ShotF::ImageAspect);
    for (int f = 0; f <= 2; f++) {
      OldTransformKey key{};
      key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
      key.state = 1;
      scene.SetObjPose(cam, f, &key, kPathSeed);
      scene.SetObjSeedFOV(cam, f, 1, kFov);
      scene.SetObjSolvedFOV(cam, f, 1, kFov);
    }
    OldTransformKey pose{};
    // The pose is read back from the scene rather than assumed, and must be known before Plane is
    // called, since Plane places its corners through World.
    scene.GetObjPose(cam, 0, &pose, kPathSolvedElseSeed);
    camPose = pose.xform;
    mesh = Plane(-5);
  }
  void TearDown() override {
    // The hooks go first, so nothing can call Frame once gFrames is null.
    SetTextureRunHooks(TextureRunHooks{});
    gFrames = nullptr;
    MeshTest::TearDown();
  }
  // Camera space to world through the camera's pose (row vectors).
  Vector World(double x, double y, double z) {
    const double* m = camPose.m;
    return Vector{x * m[0] + y * m[3] + z * m[6] + m[9], x * m[1] + y * m[4] + z * m[7] + m[10],
                  x * m[2] + y * m[5] + z * m[8] + m[11]};
  }
  // A square from (-1, -1) to (1, 1) at camera depth z facing the camera;
  // texture s runs with x, t against y.
  int Plane(double z) {
    const int m = MeshWith({World(-1, -1, z), World(1, -1, z), World(1, 1, z), World(-1, 1, z)},
                           {Face{0, {0, 1, 2}}, Face{0, {0, 2, 3}}});
    // Corner (-1, -1) gets t = 1 and corner (-1, 1) gets t = 0, so row 0 of the texture lies along
    // the top edge.
    const Point st[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; i++) scene.Set(DT_POINT, &st[i], sizeof(Point), A_MESH, m, MeshF::TexCoords, i);
    // Mode 1 makes the mesh take part in extraction; other tests set 0 for a mesh that is to be
    // left out.
    scene.SetInt(1, A_MESH, m, MeshF::TextureMode);
    scene.SetInt(0, A_MESH, m, MeshF::TexWantAlpha);
    scene.SetInt(0, A_MESH, m, MeshF::TexFilter);
    scene.SetInt(kTW, A_MESH, m, MeshF::TexXRes);
    scene.SetInt(kTH, A_MESH, m, MeshF::TexYRes);
    scene.SetInt(0, A_MESH, m, MeshF::TexShot);
    return m;
  }
  std::vector<float> Texture(int m) {
    // The stored length is in bytes and a texel is four floats, so a 16 x 12 texture gives 768
    // values. A mesh without a texture gives an empty vector.
    std::vector<float> t(scene.GetLen(A_MESH, m, MeshF::TexImage) / 4);
    if (!t.empty()) scene.Get(DT_TEXTURE, t.data(), int(t.size() * 4), A_MESH, m, MeshF::TexImage);
    return t;
  }
  // Returns 1 for a run that went through, even with no frame to work, and 0 for one refused or
  // cancelled.
  int Run(int m, std::atomic<double>* progress = nullptr) {
    int which = m;
    return ComputeTextures(&scene, &which, &cancel, progress);
  }
  void Enable(int m, std::initializer_list<uint32_t> words) {
    scene.NewList(DT_ENABLE, nullptr, 4, A_MESH, m, MeshF::TexEnable);
    int i = 0;
    for (uint32_t w : words) scene.Set(DT_ENABLE, &w, 4, A_MESH, m, MeshF::TexEnable, i++);
  }
  Frames frames;
  std::atomic<int> cancel{0};
  Transform camPose{};
  int mesh = -1;
};

TEST_F(TexExtractTest, HeadOnPlaneTakesTheFrameSampledAtEachTexel) {
  // Shot -1 stands for the active shot, and the run writes the shot it chose back to the mesh.
  scene.SetInt(-1, A_MESH, mesh, MeshF::TexShot);
  ASSERT_EQ(1, Run(mesh));
  EXPECT_EQ(0, scene.GetInt(A_MESH, mesh, MeshF::TexShot)) << "the active shot is taken";
  EXPECT_EQ(3, frames.fetched.load());
  std::vector<float> t = Texture(mesh);
  ASSERT_EQ(size_t(kTW) * kTH * 4, t.size());
  const double focal = 2, aspect = double(kIW) / kIH;
  for (int ty = 0; ty < kTH; ty++)
    for (int tx = 0; tx < kTW; tx++) {
      // A texel is sampled at its corner, not its centre. Texel (0, 0) is x = -1, y = 1 on the
      // plane; at depth 5 that projects to u = -0.4 and v = -0.533, so to pixel 18.7, 10.7. The
      // half subtracted accounts for pixel centres. The colour expected there is 18.7 / 64, 10.7 /
      // 48.
      const double x = 2.0 * tx / kTW - 1, y = 1 - 2.0 * ty / kTH;
      const double u = focal * x / 5, v = -focal * aspect * y / 5;
      const double px = (u + 1) / 2 * kIW - 0.5, py = (v + 1) / 2 * kIH - 0.5;
      const float* p = &t[(size_t(ty) * kTW + tx) * 4];
      ASSERT_NEAR(px / kIW, p[0], 1e-5) << tx << "," << ty;
      ASSERT_NEAR(py / kIH, p[1], 1e-5) << tx << "," << ty;
      ASSERT_NEAR(0.25, p[2], 1e-6);
      ASSERT_EQ(1.0f, p[3]);
    }
  EXPECT_EQ(0, MeshTextureHasAlpha(&scene, mesh));
  // The alpha is kept as one 4-byte value a texel even though the texture is opaque.
  EXPECT_EQ(kTW * kTH * 4, scene.GetLen(A_MESH, mesh, MeshF::TexAlpha)) << "raw alpha beside it";
}

TEST_F(TexExtractTest, FinishedTextureWritesItsUsageRecord) {
  scene.SetInt(1, A_MESH, mesh, MeshF::TexBlockingMode);
  const int card = Plane(-3);
  // The card takes no part in extraction but does block. Both meshes have blocking on, yet the
  // record is to say 1 blocking mesh of 2: the mesh being extracted is not counted against itself.
  scene.SetInt(0, A_MESH, card, MeshF::TextureMode);
  scene.SetInt(1, A_MESH, card, MeshF::TexBlockingMode);
  scene.SetInt(2, A_MESH, mesh, MeshF::TexFilter);
  // The record list is global, so what earlier tests left in it must go before records are
  // counted.
  TheAnalytics.records.clear();
  const size_t before = 0;
  ASSERT_EQ(1, Run(mesh));
  ASSERT_EQ(before + 1, TheAnalytics.records.size());
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ("TextureGen", r.name);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"SrcWidth", "64"}, {"SrcHeight", "48"}, {"TxWidth", "16"}, {"TxHeight", "12"},
      {"OutFormat", "8-bit int"}, {"NTriangles", "2"}, {"AnimatedDistortion", "no"}, {"IsVR", "no"},
      {"HasAlpha", "no"}, {"CreateAlpha", "no"}};
  // Field 17 is read below, so there must be at least 18.
  ASSERT_GE(r.fields.Count(), 18);
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(want[i].first, r.fields.Key(int(i)));
    EXPECT_EQ(want[i].second, r.fields.Value(int(i))) << want[i].first;
  }
  const std::vector<std::pair<std::string, std::string>> tail = {
      {"DistanceWeighting", "1"}, {"FilterType", "2"}, {"GarbageSplines", "0"}, {"BlockingMeshes", "1"},
      {"TotalMeshes", "2"}};
  for (size_t i = 0; i < tail.size(); i++) {
    EXPECT_EQ(tail[i].first, r.fields.Key(int(12 + i)));
    EXPECT_EQ(tail[i].second, r.fields.Value(int(12 + i))) << tail[i].first;
  }
  // The run time differs from run to run, so its key is checked without its value.
  EXPECT_STREQ("RuntimeSec", r.fields.Key(17));
}

// Every outline is the left half of the frame, in (u x aspect, v).
std::vector<int> gOutlined;
// Replaces the spline's real outline and notes which spline was asked for. The rectangle runs from
// -3 to 0 across and -3 to 3 down, well past the frame's edges, so its right side on the centre
// line is the one that cuts the picture. Each of the four points gets a parameter.
void LeftHalf(QilI*, int spline, int, double, std::vector<double>* uv, std::vector<double>* params) {
  gOutlined.push_back(spline);
  *uv = {-3, -3, 0, -3, 0, 3, -3, 3};
  params->assign(4, 0);
}

TEST_F(TexExtractTest, GarbageSplinesOfTheShotKeepTexelsEmpty) {
  // The other roto hooks are kept and just the outline is replaced; the saved set goes back at the
  // end.
  const RotoHooks saved = GetRotoHooks();
  RotoHooks hooks = saved;
  hooks.outline = LeftHalf;
  SetRotoHooks(hooks);
  struct Case {
    // The first row meets every condition for a garbage spline to hide texels. Each later row
    // breaks one of them, and the left half must then be filled.
    const char* what;
    int ignoreGarbage, toObject, ignored, enabled;
    bool leftEmpty;
  } cases[] = {
      {"garbage spline, mesh ignores garbage", 1, 0, 0, 1, true},
      {"mesh takes garbage", 0, 0, 0, 1, false},
      {"spline of an object", 1, 1, 0, 1, false},
      {"ignored spline", 1, 0, 1, 1, false},
      {"spline switched off", 1, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const int spline = scene.CreateSpline(0, SplineShape::Box(-0.5, -0.5, 0.5, 0.5));
    if (c.toObject) scene.SetSplineObject(spline, cam);
    scene.SetInt(c.ignored, A_SPLINE, spline, SplF::Ignored);
    const uint32_t word = c.enabled ? kEnableOn : 0;
    scene.Set(DT_ENABLE, &word, 4, A_SPLINE, spline, SplF::Enables, 0);
    scene.SetInt(c.ignoreGarbage, A_MESH, mesh, MeshF::TexIgnoreGarbage);
    gOutlined.clear();
    ASSERT_EQ(1, Run(mesh)) << c.what;
    std::vector<float> t = Texture(mesh);
    ASSERT_EQ(size_t(kTW) * kTH * 4, t.size());
    // Both texels lie in row 6, where y = 0. Column 1 is at x = -0.875, left of the frame's centre
    // line, and column 14 at x = 0.75, right of it. The value read is the alpha.
    EXPECT_EQ(c.leftEmpty ? 0.0f : 1.0f, t[(6 * kTW + 1) * 4 + 3]) << c.what;
    EXPECT_EQ(1.0f, t[(6 * kTW + 14) * 4 + 3]) << c.what;
    // A spline that does not count must not even be asked for its outline.
    EXPECT_EQ(c.leftEmpty, !gOutlined.empty() && gOutlined[0] == spline) << c.what;
    // Removed before the next row, which must see its own spline and no other.
    scene.DeleteSpline(spline);
  }
  SetRotoHooks(saved);
}

TEST_F(TexExtractTest, FramesWorkedOnlyWhereAParticipatingMeshIsOnAndACameraExists) {
  // An enable word holds the frame it starts at, with kEnableOn added when it switches on, and
  // lasts until the next entry. So 0, kEnableOn | 1, 2 is off at frame 0, on at 1 and off again at
  // 2, which leaves one frame to fetch.
  struct Case {
    const char* what;
    std::vector<uint32_t> enable;
    int createOther;  // a second mesh that does not take part
    bool noCamera;
    int fetched;
  } cases[] = {
      {"on throughout", {kEnableOn}, 0, false, 3},
      {"on from frame 1, off from 2", {0, kEnableOn | 1, 2}, 0, false, 1},
      {"off throughout", {0}, 0, false, 0},
      {"no entry at or before the frame", {kEnableOn | 2}, 0, false, 1},
      {"shot without camera", {kEnableOn}, 0, true, 0},
  };
  for (const Case& c : cases) {
    frames.fetched = 0;
    // A new list drops the entries of the previous row, which might otherwise outlast a shorter
    // one.
    scene.NewList(DT_ENABLE, nullptr, 4, A_MESH, mesh, MeshF::TexEnable);
    for (size_t i = 0; i < c.enable.size(); i++)
      scene.Set(DT_ENABLE, &c.enable[i], 4, A_MESH, mesh, MeshF::TexEnable, int(i));
    // With its host at -1 the camera no longer serves the shot. The run still returns 1, having
    // had nothing to fetch, and the host is put back for later rows.
    if (c.noCamera) scene.SetInt(-1, A_OBJ, cam.row, ObjF::Host);
    EXPECT_EQ(1, Run(mesh)) << c.what;
    EXPECT_EQ(c.fetched, frames.fetched.load()) << c.what;
    if (c.noCamera) scene.SetInt(cam.row, A_OBJ, cam.row, ObjF::Host);
  }
}

TEST_F(TexExtractTest, TexturesOutsideTheLimitsAreRefusedWithAMessageAndNoFrame) {
  struct Case {
    int w, h;
    int64_t budget;
  } cases[] = {{0, 12, 0}, {16, -1, 0}, {32769, 1, 0}, {1, 40000, 0}, {16, 12, 16 * 12 * 80 - 1}};
  for (const Case& c : cases) {
    gMessages.clear();
    frames.fetched = 0;
    TextureRunHooks hooks;
    hooks.frame = Frame;
    hooks.message = [](QilI*, const char* text) { gMessages.push_back(text); };
    hooks.budgetBytes = c.budget;
    SetTextureRunHooks(hooks);
    scene.SetInt(c.w, A_MESH, mesh, MeshF::TexXRes);
    scene.SetInt(c.h, A_MESH, mesh, MeshF::TexYRes);
    EXPECT_EQ(0, Run(mesh)) << c.w << "x" << c.h;
    EXPECT_EQ(1u, gMessages.size()) << c.w << "x" << c.h;
    // The refusal must come before any work, so no frame may have been asked for.
    EXPECT_EQ(0, frames.fetched.load()) << c.w << "x" << c.h;
    EXPECT_EQ(0, scene.GetLen(A_MESH, mesh, MeshF::TexImage));
  }
  // Just inside the budget it runs.
  TextureRunHooks hooks;
  hooks.frame = Frame;
  hooks.budgetBytes = 16 * 12 * 80;
  SetTextureRunHooks(hooks);
  scene.SetInt(16, A_MESH, mesh, MeshF::TexXRes);
  scene.SetInt(12, A_MESH, mesh, MeshF::TexYRes);
  EXPECT_EQ(1, Run(mesh));
}

TEST_F(TexExtractTest, AllMeshesRunPerShotAndTheLastFrameReads99Percent) {
  scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
  const int other = Plane(-6);
  const int idle = Plane(-7);
  scene.SetInt(0, A_MESH, idle, MeshF::TextureMode);
  std::atomic<double> progress{-1};
  int all = -1;
  ASSERT_EQ(1, ComputeTextures(&scene, &all, &cancel, &progress));
  // Progress counts the frames finished before the current one: at the last of 100 frames that is
  // 99, and the run does not raise it to 100 itself.
  EXPECT_EQ(99.0, progress.load());
  EXPECT_EQ(size_t(kTW) * kTH * 4, Texture(mesh).size());
  EXPECT_EQ(size_t(kTW) * kTH * 4, Texture(other).size());
  EXPECT_TRUE(Texture(idle).empty()) << "a mesh that does not take part keeps its texture";
  EXPECT_EQ(100, frames.fetched.load()) << "one fetch a frame for all meshes";
}

TEST_F(TexExtractTest, CancelledRunReturns0AndStoresNothing) {
  frames.cancel = &cancel;
  frames.cancelAt = 1;
  EXPECT_EQ(0, Run(mesh));
  // Frames 0 and 1 are fetched and frame 2 is not. Nothing reaches the mesh, because textures are
  // stored after the last frame.
  EXPECT_EQ(2, frames.fetched.load()) << "stops after the frame it was cancelled in";
  EXPECT_TRUE(Texture(mesh).empty());
  EXPECT_EQ(0, scene.GetLen(A_MESH, mesh, MeshF::TexAlpha));
}

// What the stand-in progress dialog saw of the run handed to it.
struct Seen {
  // Filled in by UnderProgress, which is static and has no fixture to write to; cancelIt goes the
  // other way and tells it to press Cancel.
  std::string title;
  HWND parent = nullptr;
  bool percentAndCancel = false;
  bool cancelIt = false;
};
Seen gSeen;
// A made-up handle that is compared and not used as a window.
const HWND kOwner = reinterpret_cast<HWND>(0x51);

// The worker and its wait: a hold of its own, labelled or cancelled, its
// scene writes sent to the main thread, drawing suspended meanwhile.
class TexWorkerTest : public TexExtractTest {
protected:
  void SetUp() override {
    TexExtractTest::SetUp();
    SetName(mesh, "Plane");
    // Closes the edits made during set-up, so that the worker can open a hold of its own. TearDown
    // begins one again before the base class cleans up.
    scene.Accept("set-up");
    // Cleared after set-up, so the count covers the run alone.
    gSends = 0;
    SetSendQueueWakeHook([] { gSends++; });
    // The wait for the worker has no time-out of its own.
    watchdog = std::thread([this] {
      std::unique_lock<std::mutex> lock(watchMutex);
      // Returns as soon as TearDown sets finished. If 60 seconds pass first, the process is
      // aborted, since the main thread would otherwise go on waiting in UnderProgress for good.
      if (!watchDone.wait_for(lock, std::chrono::seconds(60), [this] { return finished; })) {
        fprintf(stderr, "watchdog: the worker did not finish\n");
        std::abort();
      }
    });
  }
  void TearDown() override {
    {
      // Set under the mutex so that the watchdog cannot miss it between its test and its wait. The
      // thread must be joined before the fixture goes, as destroying a joinable std::thread ends
      // the process.
      std::lock_guard<std::mutex> lock(watchMutex);
      finished = true;
    }
    watchDone.notify_all();
    watchdog.join();
    SetSendQueueWakeHook(nullptr);
    scene.Begin(QM_BEGIN_TAG);
    TexExtractTest::TearDown();
  }
  // In the place of the program's progress dialog: the work on a worker
  // while the main thread serves the send queue, its Cancel pressed at once
  // when asked.
  static int UnderProgress(QilI*, HWND parent, const ProgressWork& work) {
    gSeen.title = work.title ? work.title : "";
    gSeen.parent = parent;
    gSeen.percentAndCancel = work.percent && work.cancel;
    // Raised before the worker starts, so a cancelled run meets the flag from its beginning.
    if (gSeen.cancelIt && work.cancel) work.cancel->store(1);
    std::atomic<int> done{0}, result{0};
    std::thread worker([&] {
      // The result is stored before done, so the waiting loop cannot end with the result still
      // unset.
      result = work.run(work.data);
      done = 1;
    });
    // The worker's scene writes are carried out by this thread, so it has to keep serving the
    // queue while it waits instead of going straight to join.
    while (!done.load()) {
      ServeSendQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    // Serves once more for anything queued between the last pass of the loop and the worker's end.
    ServeSendQueue();
    return result;
  }
  static int Cancelable(QilI* scene, int mesh, bool cancelIt, std::string* title) {
    // Forgets the previous run, so title, parent and flags can come from this call alone.
    gSeen = Seen{};
    gSeen.cancelIt = cancelIt;
    TextureRunHooks hooks;
    hooks.frame = Frame;
    SetTextureRunHooks(hooks);
    InstallProgressRunner(UnderProgress);
    int which = mesh;
    const int result = ComputeCancelableTexture(scene, kOwner, &which);
    InstallProgressRunner(nullptr);
    *title = gSeen.title;
    EXPECT_EQ(kOwner, gSeen.parent) << "the dialog is owned by the caller's window";
    EXPECT_TRUE(gSeen.percentAndCancel) << "the dialog shows the run's percent and raises its cancel";
    return result;
  }
  std::thread watchdog;
  std::mutex watchMutex;
  std::condition_variable watchDone;
  bool finished = false;
};

TEST_F(TexWorkerTest, FinishedRunIsOneUndoStepMadeOnTheMainThread) {
  std::string title;
  const int steps = scene.undoable.Count();
  ASSERT_EQ(1, Cancelable(&scene, mesh, false, &title));
  EXPECT_EQ("Plane: Texture extraction in progress", title);
  EXPECT_EQ(3, frames.fetched.load());
  EXPECT_EQ(3, frames.offMain.load()) << "the run is on the worker";
  EXPECT_EQ(3, frames.suspended.load()) << "views skip scene data meanwhile";
  EXPECT_EQ(0, scene.drawingSuspended.load());
  EXPECT_GE(gSends, 3) << "hold, texture and accept go through the main thread";
  // Hold, texture writes and accept must add up to a single undo step, and step 0, described
  // below, is the newest.
  EXPECT_EQ(steps + 1, scene.undoable.Count());
  Str label;
  ASSERT_TRUE(scene.DescribeUndo(&label, 0));
  EXPECT_NE(nullptr, std::strstr(label.Text(), "Compute textures")) << label.Text();
  EXPECT_EQ(size_t(kTW) * kTH * 4, Texture(mesh).size());
  EXPECT_EQ(0, scene.holding);
}

TEST_F(TexWorkerTest, CancelGives0AndChangesNothing) {
  std::string title;
  const int steps = scene.undoable.Count();
  // Row -1 asks for all meshes, which also changes the title: no mesh name leads it.
  EXPECT_EQ(0, Cancelable(&scene, -1, true, &title));
  EXPECT_EQ("Texture extract all in progress", title);
  // The worker's hold is cancelled rather than accepted, so no undo step is added and no hold
  // stays open.
  EXPECT_EQ(steps, scene.undoable.Count());
  EXPECT_TRUE(Texture(mesh).empty());
  EXPECT_EQ(0, scene.holding);
  EXPECT_EQ(0, scene.drawingSuspended.load());
}

}  // namespace

namespace {

// Lets the frame hook below, which captures nothing, reach the test's own stop flag.
int* gStop = nullptr;

TEST_F(TexExtractTest, SolveStepExtractsEveryMeshAndStopsOnTheSolverFlag) {
  int stop = 0;
  ASSERT_EQ(1, RecomputeAllTextures(&scene, &stop));
  EXPECT_EQ(size_t(kTW) * kTH * 4, Texture(mesh).size());
  // Empties the texture of the first run; otherwise the last check could not tell a stopped run
  // from one that stored its result.
  scene.Set(DT_TEXTURE, nullptr, 0, A_MESH, mesh, MeshF::TexImage);
  // The solver's stop flag set while frame 1 is fetched.
  gStop = &stop;
  TextureRunHooks hooks;
  hooks.frame = [](QilI* s, int shot, int f) {
    // The solver's flag is a plain int, and 2 must stop the run just as the cancel flag does
    // elsewhere.
    if (f == 1) *gStop = 2;
    return Frame(s, shot, f);
  };
  SetTextureRunHooks(hooks);
  EXPECT_EQ(0, RecomputeAllTextures(&scene, &stop));
  EXPECT_TRUE(Texture(mesh).empty());
}

}  // namespace
