// Save Sequence's frame writer over a scene with one shot, frames from a
// frame source of the test, written as DPX sequences and movies.
#include "image/saveseq.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/usagerecord.h"
#include "image/advlink.h"
#include "image/advproto.h"
#include "image/advreader.h"
#include "image/dpx.h"
#include "image/factory.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/tests/fetchfixture.h"
#include "image/tests/readerfixture.h"
#include "image/imgbuffer.h"
#include "image/pixbuf.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "core/base/replacing.h"
#include "testing/cutsave.h"
#include "testing/testutil.h"

namespace {

constexpr int kW = 8, kH = 6;

// The frames handed out, by frame number, and the cached frame when the
// test shares one.
std::mutex gLock;
std::vector<int> gFramesAsked;
ImgBuffer* gCached = nullptr;

// Red = 10 x frame + 5, so a file tells which frame it holds.
ImgBuffer* TestFrame(QilI*, int, int frame) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    gFramesAsked.push_back(frame);
  }
  if (gCached) {
    gCached->AddRef();
    return gCached;
  }
  ImgBuffer* b = new Generic24(kW, kH, nullptr, 0);
  std::vector<uint8_t> row(3 * kW);
  for (int x = 0; x < kW; ++x) row[3 * x] = 30, row[3 * x + 1] = 60, row[3 * x + 2] = uint8_t(10 * frame + 5);
  for (int y = 0; y < kH; ++y) b->PutRow8(0, y, kW, row.data());
  b->AddRef();
  return b;
}

// The pool of four threads, made once: its workers outlive the tests.
void UseFourThreadPool() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  ThePool = pool;
}

// Mattes that are 0 everywhere: the frames' alpha shows what the writer
// made of them, not what roto or keying would.
void ClearColour(ImgBuffer* image) {
  image->OwnPixels();
  std::vector<uint8_t> row(3 * static_cast<size_t>(image->Wid()), 0);
  for (int y = 0; y < image->Hei(); ++y) image->PutRow8(0, y, image->Wid(), row.data());
}

void ClearAlpha(ImgBuffer* image) {
  image->AllocAlpha(kAlphaPlane);
  std::vector<uint8_t> row(static_cast<size_t>(image->Wid()), 0);
  for (int y = 0; y < image->Hei(); ++y) image->PutAlphaRow(0, y, image->Wid(), row.data());
}

void EmptyRotoMatte(QilI*, int, int, ImgBuffer* image, int intoColour) {
  if (intoColour)
    ClearColour(image);
  else
    ClearAlpha(image);
}

void EmptyKey(QilI*, int, int, ImgBuffer* source, ImgBuffer* target, int combine) {
  if (target) {
    if (!combine) ClearColour(target);
    return;
  }
  if (!(combine && source->GetAlphaFormat() == kAlphaPlane)) ClearAlpha(source);
}

class SaveSeq : public testing::Test {
protected:
  SaveSeq() : scene(1) {
    InstallShotImages(kShotImagesOfShots);
    InstallNewScene({nullptr, nullptr, MakeCameraSpline});
  }
  void SetUp() override {
    NewScene(&scene);
    dir = TestFolder();
    saved = CurrentSaveSeqServices();
    SaveSeqServices s;
    s.getFrame = TestFrame;
    s.rotoAlpha = EmptyRotoMatte;
    s.greenScreenAlpha = EmptyKey;
    s.isRotoFullFrame = IsShotRotoFullFrame;
    InstallSaveSeqServices(s);
    gFramesAsked.clear();
    gCached = nullptr;
    savedPool = ThePool;
  }
  void TearDown() override {
    InstallSaveSeqServices(saved);
    ThePool = savedPool;
  }
  void SetShot(int start, int stop, int interlace = 0) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(start, A_SHOT, 0, ShotF::Start);
    scene.SetInt(stop, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(interlace, A_SHOT, 0, ShotF::Interlace);
    scene.Accept("test shot");
  }
  SaveSeqJob Job(const std::string& name, int rgb = 1, int alpha = 0) {
    SaveSeqJob job;
    job.outputPath = (dir + "/" + name).c_str();
    job.rgb = rgb;
    job.alpha = alpha;
    job.width = kW;
    job.height = kH;
    job.shot = 0;
    job.scene = &scene;
    job.compression = "dpx: 0";
    job.frameRate = 25;
    return job;
  }
  // The red byte of the top-left pixel of a DPX file of ours, -1 when it
  // does not read.
  int RedOf(const std::string& name) {
    ReadOptions o;
    const char* error = nullptr;
    std::unique_ptr<ImgBuffer> b(ReadDPXPacked((dir + "/" + name).c_str(), &o, &error));
    if (!b) return -1;
    uint16_t px[4];
    b->GetRow16(0, 0, 1, px);
    return px[0] >> 8;
  }
  bool Exists(const std::string& name) { return PathExists(dir + "/" + name); }

  QilI scene;
  std::string dir;
  SaveSeqServices saved;
  ParallelPool* savedPool = nullptr;
};

// ten-bit words keep the top bits: 10f + 5 comes back within one.
void ExpectFrame(int red, int frame) { EXPECT_NEAR(red, 10 * frame + 5, 1) << "frame " << frame; }

TEST_F(SaveSeq, FiveFramesOnFourThreadsGetFiveConsecutiveNames) {
  UseFourThreadPool();
  SetShot(0, 4);
  SaveSeqJob job = Job("plate.0001.DPX");
  ASSERT_EQ(SaveSeqJob::Write(&scene, &job), 1);
  for (int f = 0; f < 5; ++f) {
    std::string name = "plate.000" + std::to_string(f + 1) + ".dpx";
    ASSERT_TRUE(Exists(name)) << name;
    ExpectFrame(RedOf(name), f);
  }
  EXPECT_FALSE(Exists("plate.0006.dpx"));
  EXPECT_FALSE(Exists("plate.0001.DPX.dpx"));
  std::set<int> asked(gFramesAsked.begin(), gFramesAsked.end());
  EXPECT_EQ(asked, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(gFramesAsked.size(), 5u);
}

// However many threads write the frames, the folder is synced once, after
// the last rename, not once a frame.
TEST_F(SaveSeq, ASequenceSyncsItsFolderOnceOnAPoolAsOnOneThread) {
  SetShot(0, 39);
  for (const bool pool : {true, false}) {
    if (pool)
      UseFourThreadPool();
    else
      ThePool = nullptr;
    SaveSeqJob job = Job(pool ? "pool.0001.dpx" : "one.0001.dpx");
    const long before = ReplacingFolderSyncs();
    ASSERT_EQ(SaveSeqJob::Write(&scene, &job), 1) << pool;
    EXPECT_EQ(ReplacingFolderSyncs() - before, 1) << (pool ? "on the pool" : "on one thread");
    EXPECT_TRUE(Exists(pool ? "pool.0040.dpx" : "one.0040.dpx"));
  }
}

TEST_F(SaveSeq, InterlacedShotWritesEveryOtherFrameUnderConsecutiveNumbers) {
  SetShot(0, 9, 1);
  SaveSeqJob job = Job("field0099.dpx");
  ASSERT_EQ(SaveSeqJob::Write(&scene, &job), 1);
  EXPECT_EQ(gFramesAsked, (std::vector<int>{0, 2, 4, 6, 8}));
  const char* names[5] = {"field0099.dpx", "field0100.dpx", "field0101.dpx", "field0102.dpx", "field0103.dpx"};
  for (int i = 0; i < 5; ++i) ExpectFrame(RedOf(names[i]), 2 * i);
  EXPECT_FALSE(Exists("field0104.dpx"));
  // Sequential runs report their progress as they go.
  EXPECT_EQ(scene.outputFrame.load(), 8);
  EXPECT_FLOAT_EQ(scene.outputPercent.load(), 80.0f);
}

TEST_F(SaveSeq, AlphaIsMadeOnACopyNeverOnTheSharedFrame) {
  UseFourThreadPool();
  SetShot(0, 5);
  // A spline beside the camera's full-frame one: the shot has roto work.
  scene.Begin(QM_BEGIN_TAG);
  scene.CreateSpline(0, SplineShape::Plain());
  scene.Accept("test spline");
  // One frame that every view shares, as a cached frame is.
  gCached = new Generic24(kW, kH, nullptr, 0);
  gCached->AddRef();
  std::vector<uint8_t> row(3 * kW, 90);
  for (int y = 0; y < kH; ++y) gCached->PutRow8(0, y, kW, row.data());
  SaveSeqJob job = Job("matte1.dpx", 1, 1);
  ASSERT_EQ(SaveSeqJob::Write(&scene, &job), 1);
  EXPECT_EQ(gCached->GetAlphaFormat(), kAlphaNone);
  EXPECT_EQ(gCached->GetAlpha(), nullptr);
  EXPECT_EQ(gCached->RefCount(), 1);
  // The files have the made (empty) matte as their alpha.
  ReadOptions o;
  o.alphaRequest = 1;
  const char* error = nullptr;
  std::unique_ptr<ImgBuffer> b(ReadDPXPacked((dir + "/matte6.dpx").c_str(), &o, &error));
  ASSERT_TRUE(b) << (error ? error : "");
  ASSERT_EQ(b->GetAlphaFormat(), kAlphaPlane);
  uint8_t a[kW];
  b->GetAlphaRow(0, 0, kW, a);
  EXPECT_EQ(a[0], 0);
  gCached->Release();
  gCached = nullptr;
}

std::vector<std::pair<std::string, AnalyticsFields>> gRecords;
void KeepRecord(const char* name, const AnalyticsFields& fields, const char*) { gRecords.emplace_back(name, fields); }

TEST_F(SaveSeq, AlphaAloneToAWriterWithoutAlphaOnlyWritesTheMatteAsGrey) {
  SetShot(0, 1);
  SaveSeqJob job = Job("alpha1.dpx", 0, 1);
  gRecords.clear();
  InstallUsageRecorder(KeepRecord);
  const int written = SaveSeqJob::Write(&scene, &job);
  InstallUsageRecorder(nullptr);
  ASSERT_EQ(written, 1);
  // The run's record names the channels as written (the matte as RGB) and
  // the size of the shot's images (here the 1920 x 1080 of a shot without
  // a file).
  ASSERT_EQ(gRecords.size(), 1u);
  EXPECT_EQ(gRecords[0].first, "SaveSequence");
  AnalyticsFields want;
  for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
           {"Extension", "dpx"}, {"Compression", "dpx: 0"}, {"HasPreset", "no"}, {"Width", "1920"},
           {"Height", "1080"}, {"PixAsp", "1"}, {"Frames", "2"}, {"FrameRate", "25"}, {"Meshes", "no"},
           {"RGB", "yes"}, {"Alpha", "no"}, {"AlphaToRGB", "yes"}, {"BurnIn", "no"}})
    want.Add(key, value);
  EXPECT_EQ(gRecords[0].second.fields, want.fields);
  // The (empty) roto matte, as grey, and no frame was fetched for it.
  EXPECT_EQ(RedOf("alpha1.dpx"), 0);
  EXPECT_EQ(RedOf("alpha2.dpx"), 0);
  EXPECT_TRUE(gFramesAsked.empty());
  // The job has its channels back.
  EXPECT_EQ(job.rgb, 0);
  EXPECT_EQ(job.alpha, 1);
}

// The folder's flush at the run's end fails (the disk answers EIO): the
// frames are there, but the run fails and says they are not confirmed on
// the disk, on a pool as on one thread.
int RefuseTheFolderSync(const char* what) { return std::strcmp(what, "sync folder") ? 0 : EIO; }

TEST_F(SaveSeq, AFolderFlushThatFailsAtTheEndIsSaid) {
  SetShot(0, 9);
  for (const bool pool : {true, false}) {
    if (pool)
      UseFourThreadPool();
    else
      ThePool = nullptr;
    SaveSeqJob job = Job(pool ? "pool.0001.dpx" : "one.0001.dpx");
    SetReplacingSyncHook(RefuseTheFolderSync);
    const int result = SaveSeqJob::Write(&scene, &job);
    SetReplacingSyncHook(nullptr);
    EXPECT_EQ(result, 0) << pool;
    EXPECT_EQ(std::string(job.failure.Text()),
              "Save Sequence wrote 10 frames to " + dir +
                  "/: saved, but the system could not confirm that it reached the disk: Input/output error.")
        << pool;
    ExpectFrame(RedOf(pool ? "pool.0010.dpx" : "one.0010.dpx"), 9);
  }
}

TEST_F(SaveSeq, AFailingFrameStopsTheRunAndKeepsWhatWasWritten) {
  SetShot(0, 4);
  // The third name is taken by a folder: that file cannot be made.
  ASSERT_EQ(mkdir((dir + "/out3.dpx").c_str(), 0755), 0);
  SaveSeqJob job = Job("out1.dpx");
  scene.outputCancel = 0;
  EXPECT_EQ(SaveSeqJob::Write(&scene, &job), 0);
  EXPECT_EQ(scene.outputCancel.load(), 1);
  ExpectFrame(RedOf("out1.dpx"), 0);
  ExpectFrame(RedOf("out2.dpx"), 1);
  EXPECT_FALSE(Exists("out4.dpx"));
  scene.outputCancel = 0;
}

TEST_F(SaveSeq, NoWriterOrNoConfigurationFails) {
  SetShot(0, 1);
  SaveSeqJob job = Job("clip.xyz");
  EXPECT_EQ(SaveSeqJob::Write(&scene, &job), 0);
  SaveSeqJob longJob = Job(std::string(300, 'n') + ".dpx");
  EXPECT_EQ(SaveSeqJob::Write(&scene, &longJob), 0);
  EXPECT_TRUE(gFramesAsked.empty());
}

// A batch job has no dialog: its failure reaches the batch window's log,
// and only while a batch job runs.
TEST_F(SaveSeq, ABatchJobsFailureReachesTheBatchLog) {
  static std::vector<std::string> logged;
  logged.clear();
  auto* const old = TheBatchLog;
  TheBatchLog = [](QilI*, const char* text) { logged.push_back(text); };
  SetShot(0, 1);
  SaveSeqJob job = Job(std::string(300, 'n') + ".dpx");
  EXPECT_EQ(SaveSeqJob::Write(&scene, &job), 0);
  EXPECT_TRUE(logged.empty());
  scene.batchJob = 1;
  EXPECT_EQ(SaveSeqJob::Write(&scene, &job), 0);
  SaveSeqJob fine = Job("fine.dpx");
  EXPECT_EQ(SaveSeqJob::Write(&scene, &fine), 1);
  scene.batchJob = 0;
  TheBatchLog = old;
  EXPECT_EQ(logged, std::vector<std::string>{"ERROR: Couldn't open the file for writing!"});
}

// A movie over a file that only a write in place keeps (another name of it
// would be parted from it) is refused, and the user is told which file and
// why; the file is left as it was.
TEST_F(SaveSeq, AMovieOverAFileWithSeveralNamesIsRefusedAndSaid) {
  SetShot(0, 2);
  const std::string movie = dir + "/clip.mp4";
  WriteTextFile(movie, "an earlier movie");
  ASSERT_EQ(link(movie.c_str(), (dir + "/shared.mp4").c_str()), 0);
  SaveSeqJob job = Job("clip.mp4");
  job.width = 16;
  job.height = 16;
  job.compression = "qtmov: <h264>,75,2000,-1";
  EXPECT_EQ(SaveSeqJob::Write(&scene, &job), 0);
  EXPECT_EQ(std::string(job.failure.Text()),
            "Save Sequence could not write " + movie +
                ": it has other names or is another user's, and a movie is written as a new file, which would part "
                "it from them; save the movie under a new name.");
  EXPECT_EQ(ReadTextFile(movie), "an earlier movie");
  EXPECT_EQ(FolderNames(dir).size(), 2u);
}

TEST_F(SaveSeq, AMovieIsWrittenUnderItsOwnName) {
  SetShot(0, 2);
  SaveSeqJob job = Job("clip.MP4");
  job.width = 16;
  job.height = 16;
  job.compression = "qtmov: <h264>,75,2000,-1";
  // Frames of the movie's size.
  SaveSeqServices s = CurrentSaveSeqServices();
  s.getFrame = [](QilI*, int, int frame) -> ImgBuffer* {
    ImgBuffer* b = NewImgBuffer(16, 16, kDepth8, kDepth8);
    std::vector<uint8_t> row(48, static_cast<uint8_t>(frame * 40));
    for (int y = 0; y < 16; ++y) b->PutRow8(0, y, 16, row.data());
    b->AddRef();
    return b;
  };
  InstallSaveSeqServices(s);
  ASSERT_EQ(SaveSeqJob::Write(&scene, &job), 1);
  EXPECT_EQ(SaveSeqMovieWritten, 1);
  EXPECT_TRUE(Exists("clip.MP4"));
  EXPECT_FALSE(Exists("clip.mov"));
}

// The shot's frame fetcher is asked for the first 16 frames and then always
// the frame 16 ahead; a cancel leaves it serving again.
class SaveSeqFetching : public SaveSeq {
protected:
  void SetUp() override {
    SaveSeq::SetUp();
    images = scene.GetShotImages(0);
    ASSERT_NE(images, nullptr);
    fetcher = std::make_unique<Fetcher>(&reader, 50, Str(""), AlphaSequenceLoader());
    images->fetcher = fetcher.get();
    scene.viewFlags |= 0x8000;
  }
  void TearDown() override {
    images->fetcher = nullptr;
    fetcher->Shutdown();
    SaveSeq::TearDown();
  }
  fetchtest::SynthReader reader{8, 6, 50};
  std::unique_ptr<Fetcher> fetcher;
  ShotImages* images = nullptr;
};

TEST_F(SaveSeqFetching, PrefetchRunsSixteenAhead) {
  SetShot(0, 39);
  SaveSeqJob job = Job("ahead0001.dpx");
  ASSERT_EQ(SaveSeqJob::Write(&scene, &job), 1);
  EXPECT_TRUE(fetchtest::Eventually([&] {
    for (int f = 0; f < 40; ++f)
      if (reader.readsOf[f] == 0) return false;
    return true;
  }));
  for (int f = 40; f < 50; ++f) EXPECT_EQ(reader.readsOf[f], 0) << f;
}

ImgBuffer* CancellingFrame(QilI* scene, int shot, int frame) {
  if (frame == 2) scene->outputCancel.store(1);
  return TestFrame(scene, shot, frame);
}

TEST_F(SaveSeqFetching, CancelFlushesAndTheFetcherServesAgain) {
  SetShot(0, 30);
  SaveSeqServices s = CurrentSaveSeqServices();
  s.getFrame = CancellingFrame;
  InstallSaveSeqServices(s);
  SaveSeqJob job = Job("cancel0001.dpx");
  scene.outputCancel = 0;
  EXPECT_EQ(fetchtest::Within([&] { return SaveSeqJob::Write(&scene, &job); }), 0);
  EXPECT_TRUE(Exists("cancel0003.dpx"));  // the frame in progress completes
  EXPECT_FALSE(Exists("cancel0004.dpx"));
  scene.outputCancel = 0;
  FetchSpec spec;
  FetchSpec::Build(&spec, &scene, 0, 25, EARLY_STAGE);
  ImgBuffer* b = fetchtest::Within([&] { return fetcher->Fetch(spec); });
  ASSERT_NE(b, nullptr);
  b->Release();
}

// The shot's own frames through its fetcher; the reader stops (as a killed
// camera-raw helper does) once frame 3 is asked for.
fetchtest::SynthReader* gStopping = nullptr;
ImgBuffer* FrameStoppingAtThree(QilI* scene, int shot, int frame) {
  if (frame >= 3) gStopping->stopped.store(1);
  return scene->GetShotImages(shot)->GetFrame(frame, 0);
}

// A frame whose reader stopped is not written as the grey stand-in: the run
// fails and says why and what it left; a frame merely missing from the
// source is written as the views show it, and the run succeeds.
TEST_F(SaveSeqFetching, AFrameOfAStoppedReaderFailsTheRunAndIsSaid) {
  SetShot(0, 5);
  scene.viewFlags &= ~0x8000u;  // no prefetch: frames are read in order
  SaveSeqServices s = CurrentSaveSeqServices();
  s.getFrame = FrameStoppingAtThree;
  InstallSaveSeqServices(s);
  gStopping = &reader;
  SaveSeqJob job = Job("stop0001.dpx");
  scene.outputCancel = 0;
  EXPECT_EQ(fetchtest::Within([&] { return SaveSeqJob::Write(&scene, &job); }), 0);
  for (const char* name : {"stop0001.dpx", "stop0002.dpx", "stop0003.dpx"}) EXPECT_TRUE(Exists(name)) << name;
  for (const char* name : {"stop0004.dpx", "stop0005.dpx", "stop0006.dpx"}) EXPECT_FALSE(Exists(name)) << name;
  EXPECT_STREQ(job.failure.Text(),
               "Save Sequence stopped: Frame 3 could not be read: its reader has stopped. "
               "The 3 frames written before it were kept.");
  scene.outputCancel = 0;
  reader.stopped = 0;
}

TEST_F(SaveSeqFetching, AFrameMissingFromTheSourceIsWrittenAsShown) {
  SetShot(0, 3);
  scene.viewFlags &= ~0x8000u;
  SaveSeqServices s = CurrentSaveSeqServices();
  s.getFrame = nullptr;
  InstallSaveSeqServices(s);
  reader.missing = {2};
  SaveSeqJob job = Job("hole0001.dpx");
  EXPECT_EQ(fetchtest::Within([&] { return SaveSeqJob::Write(&scene, &job); }), 1);
  EXPECT_TRUE(Exists("hole0003.dpx"));
  EXPECT_TRUE(Exists("hole0004.dpx"));
  EXPECT_TRUE(job.failure.IsEmpty());
}

// A Save Sequence of PNGs on four threads, the frames read through a
// camera-raw helper (the framework's test helper) that is killed mid-run.
class SaveSeqHelper : public SaveSeq {
protected:
  static constexpr int kFrames = 40;
  void SetUp() override {
    SaveSeq::SetUp();
    readertest::UsePrefs();
    AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
    AdvNetLink::SetReplyTimeoutMs(5000);
    unsetenv("QM_ADVTEST_FAULT");
    images = scene.GetShotImages(0);
    ASSERT_NE(images, nullptr);
    char clip[64];
    std::snprintf(clip, sizeof clip, "clip:%d:%d:%d:0:%d", kW, kH, ADVPIX_BGR8, kFrames);
    reader = AdvNetReader::Create('A', clip);
    ASSERT_NE(reader, nullptr);
    fetcher = std::make_unique<Fetcher>(reader, kFrames, Str(""), AlphaSequenceLoader());
    images->fetcher = fetcher.get();
    scene.viewFlags &= ~0x8000u;
  }
  void TearDown() override {
    if (images) images->fetcher = nullptr;
    if (fetcher) fetcher->Shutdown();
    fetcher.reset();
    delete reader;
    AdvNetLink::ResetTable();
    SaveSeq::TearDown();
  }

public:
  static std::string Name(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "raw%04d.png", frame + 1);
    return name;
  }
  std::string PathOf(int frame) const { return dir + "/" + Name(frame); }
  bool Stopped() const { return fetcher->ReaderStopped(); }

protected:
  AdvNetReader* reader = nullptr;
  std::unique_ptr<Fetcher> fetcher;
  ShotImages* images = nullptr;
};

// The helpers this process started, by the program's path.
std::vector<pid_t> OwnHelpers() {
  std::vector<pid_t> found;
  char want[PATH_MAX];
  if (!realpath(QM_ADV_TEST_HOST, want)) return found;
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    char path[64], exe[PATH_MAX];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    const ssize_t n = readlink(path, exe, sizeof exe - 1);
    if (n <= 0) continue;
    exe[n] = 0;
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    std::ifstream stat(path);
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    int ppid = 0;
    if (close != std::string::npos) std::sscanf(line.c_str() + close + 1, " %*c %d", &ppid);
    if (ppid == getpid() && std::strcmp(exe, want) == 0) found.push_back(pid);
  }
  if (d) closedir(d);
  return found;
}

SaveSeqHelper* gHelperTest = nullptr;
constexpr int kKillAt = 10;

// Frame 10 waits until frame 11 is on disk (written on another thread),
// then the helper is killed and frame 10 is read from the stopped reader.
ImgBuffer* FrameKillingTheHelper(QilI* scene, int shot, int frame) {
  if (frame == kKillAt) {
    const std::string next = gHelperTest->PathOf(kKillAt + 1);
    EXPECT_TRUE(fetchtest::Eventually([&] { return PathExists(next); })) << "frame 11 was never written";
    const std::vector<pid_t> helpers = OwnHelpers();
    EXPECT_EQ(helpers.size(), 1u);
    for (pid_t pid : helpers) kill(pid, SIGKILL);
    EXPECT_TRUE(fetchtest::Eventually([&] { return gHelperTest->Stopped(); }));
  }
  return scene->GetShotImages(shot)->GetFrame(frame, 0);
}

// Frames after the one that failed were already written by other threads:
// the message names the first frame not written and counts those before
// it, and the folder holds exactly those.
TEST_F(SaveSeqHelper, AKilledHelperLeavesExactlyTheFramesBeforeTheOneNamed) {
  UseFourThreadPool();
  SetShot(0, kFrames - 1);
  SaveSeqServices s = CurrentSaveSeqServices();
  s.getFrame = FrameKillingTheHelper;
  InstallSaveSeqServices(s);
  gHelperTest = this;
  SaveSeqJob job = Job(Name(0));
  job.compression = "";
  // What a killed earlier run left in the folder goes too.
  ASSERT_FALSE(SaveKilledAt(dir + "/" + Name(4), "", "attributes").empty());
  scene.outputCancel = 0;
  EXPECT_EQ(fetchtest::Within([&] { return SaveSeqJob::Write(&scene, &job); }), 0);
  gHelperTest = nullptr;
  int named = -1, kept = -1;
  ASSERT_EQ(std::sscanf(job.failure.Text(), "Save Sequence stopped: Frame %d could not be read: ", &named), 1)
      << job.failure.Text();
  ASSERT_GE(named, 0);
  ASSERT_LE(named, kKillAt);
  const char* tail = std::strstr(job.failure.Text(), ". The ");
  if (named == 0)
    EXPECT_NE(std::strstr(job.failure.Text(), "No frame was written."), nullptr) << job.failure.Text();
  else
    ASSERT_TRUE(tail && std::sscanf(tail, ". The %d frame", &kept) == 1) << job.failure.Text();
  if (named > 0) {
    EXPECT_EQ(kept, named) << job.failure.Text();
  }
  for (int f = 0; f < kFrames; ++f) EXPECT_EQ(Exists(Name(f)), f < named) << Name(f) << ": " << job.failure.Text();
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(static_cast<int>(left.size()), named) << "no temporary or other file stays";
  scene.outputCancel = 0;
}

TEST(MeshOverlay, CoverageBlendsTheMeshColourOverTheFrame) {
  const int w = 3, h = 2;
  struct Case {
    uint8_t coverage;
    bool outputAlpha;
    int wantRed, wantAlpha;
  } cases[] = {
      {0, false, 100, -1},   // nothing drawn: the frame
      {255, false, 200, -1}, // full coverage: the mesh
      {51, false, 120, -1},  // F = 0.2: 200 x 0.2 + 0.8 x 100
      {255, true, 200, 255},
      {51, true, 200, 51},   // over transparent: the mesh colour, its coverage
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> render(4 * (2 * w) * (2 * h));
    for (size_t i = 0; i < render.size(); i += 4)
      render[i] = 200, render[i + 1] = 100, render[i + 2] = 50, render[i + 3] = c.coverage;
    std::unique_ptr<ImgBuffer> src(new Generic24(w, h, nullptr, 0)), out(new Generic24(w, h, nullptr, 0));
    std::vector<uint8_t> row(3 * w, 100), zero(w, 0);
    for (int y = 0; y < h; ++y) src->PutRow8(0, y, w, row.data());
    if (c.outputAlpha) {
      src->AllocAlpha(kAlphaPlane);
      for (int y = 0; y < h; ++y) src->PutAlphaRow(0, y, w, zero.data());
      out->AllocAlpha(kAlphaPlane);
    }
    MeshOverlayTask task(render.data(), 2 * w, src.get(), out.get(), 1);
    task.Run(0, h, 0);
    for (int y = 0; y < h; ++y) {
      uint8_t got[3 * w], a[w];
      out->GetRow8(0, y, w, got);
      for (int x = 0; x < w; ++x) EXPECT_EQ(got[3 * x + 2], c.wantRed) << int(c.coverage) << " " << x;
      if (c.outputAlpha) {
        out->GetAlphaRow(0, y, w, a);
        for (int x = 0; x < w; ++x) EXPECT_EQ(a[x], c.wantAlpha) << int(c.coverage);
      }
    }
  }
}

}  // namespace
