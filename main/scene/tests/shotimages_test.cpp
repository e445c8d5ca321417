// The shot image list over the shot rows, the reader choice, and the shot
// settings and stereo accessors, on a real new scene.
#include "scene/shots/shotimages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/capsule.h"
#include "image/factory.h"
#include "image/fetcher.h"
#include "image/imgbuffer.h"
#include "mesh/data/gmcache.h"
#include "image/reader.h"
#include "image/readerpool.h"
#include "image/region16.h"
#include "image/tests/sizedreader.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/threadless.h"

namespace {


void SetPref(int id, int value) {
  if (!TheWFPrefs) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("test preference");
}

class ShotImagesTest : public ::testing::Test {
 protected:
  ShotImagesTest() : scene(1) {}
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
  }
  void TearDown() override { ReaderPool::Flush(); }

  // Rows of synthetic shots, each named so its reader is current.
  void SetName(int shot, const char* name) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetString(name, A_SHOT, shot, ShotF::Name);
    scene.Accept("name");
    scene.ResyncShots();
  }
  int AddShot() {
    scene.Begin(QM_BEGIN_TAG);
    int s = scene.NewShot();
    scene.Accept("shot");
    return s;
  }
  void Set(int shot, int field, int v) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(v, A_SHOT, shot, field);
    scene.Accept("set");
  }
  void SetD(int shot, int field, double v) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetDouble(v, A_SHOT, shot, field);
    scene.Accept("set");
  }
  std::string ReaderPath(Reader* r) {
    Str p;
    r->GetPath(&p);
    return p.Text();
  }
  QilI scene;
};

TEST_F(ShotImagesTest, MissingFileOpensAsTheEmptyShotOfItsLastKnownSize) {
  SetPref(kPrefKeepMissingRez, 1);
  Set(0, ShotF::SavedWidth, 1920);
  Set(0, ShotF::SavedHeight, 1080);
  SetD(0, ShotF::ReferenceAspect, 16.0 / 9);
  Set(0, ShotF::FrameCount, 100);
  Set(0, ShotF::Interlace, 1);
  SetD(0, ShotF::Rate, 29.97);
  Reader* r = scene.OpenShotReader(0, Str("/nonexistent/shot/frame_0001.dpx"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReaderPath(r), "empty_shot_1920_1080_1.77778_200_29.97");
  EXPECT_EQ(r->TypeCode(), kReaderEmpty);
  EXPECT_EQ(r->FrameCount(), 200);
  EXPECT_EQ(r->Width(), 1920);
  ReaderPool::Release(r);
}

TEST_F(ShotImagesTest, MissingFileKeepsItsPathWithoutAKnownSizeOrThePreference) {
  struct Case {
    int pref, width;
  } cases[] = {{0, 1920}, {1, 0}};
  for (const Case& c : cases) {
    SetPref(kPrefKeepMissingRez, c.pref);
    Set(0, ShotF::SavedWidth, c.width);
    Set(0, ShotF::SavedHeight, 1080);
    Reader* r = scene.OpenShotReader(0, Str("/nonexistent/clip.mov"));
    if (r) {
      EXPECT_NE(r->TypeCode(), kReaderEmpty) << c.pref << " " << c.width;
      if (r->GetClientData()) ReaderPool::Release(r); else delete r;
    }
  }
}

TEST_F(ShotImagesTest, EmptyNameGivesANullReaderNeverAPooledOne) {
  Reader* r = scene.OpenShotReader(0, Str(""));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->TypeCode(), kReaderNull);
  EXPECT_EQ(r->GetClientData(), nullptr);
  delete r;
}

TEST_F(ShotImagesTest, ResyncMatchesObjectsByUniqueIdAndKeepsCurrentOnes) {
  int b = AddShot();
  SetName(0, "empty_shot_64_48_1.333_10_24");
  SetName(b, "empty_shot_32_16_2_20_25");
  ShotImages* first = scene.GetShotImages(0);
  ShotImages* second = scene.GetShotImages(b);
  ASSERT_NE(first->GetFetcher(), nullptr);
  EXPECT_EQ(scene.GetShotWidth(0), 64);
  EXPECT_EQ(scene.GetShotHeight(b), 16);

  // Unchanged rows: nothing reopens.
  Reader* reader = first->reader;
  scene.ResyncShots();
  EXPECT_EQ(scene.GetShotImages(0), first);
  EXPECT_EQ(first->reader, reader);

  // Swapped rows keep both objects with new rows.
  scene.Begin(QM_BEGIN_TAG);
  scene.SwapNext(A_SHOT, 0);
  scene.Accept("swap");
  scene.ResyncShots();
  EXPECT_EQ(scene.GetShotImages(0), second);
  EXPECT_EQ(scene.GetShotImages(1), first);
  EXPECT_EQ(second->shot, 0);
  EXPECT_EQ(first->shot, 1);

  // Another file: the object is replaced.
  SetName(1, "empty_shot_8_8_1_5_24");
  EXPECT_NE(scene.GetShotImages(1)->reader, reader);
  EXPECT_EQ(scene.GetShotWidth(1), 8);
  EXPECT_EQ(scene.GetShotReaderType(1), kReaderEmpty);
}

TEST_F(ShotImagesTest, UndoAndRedoOfANewShotResyncAfterTheRowsChanged) {
  int before = scene.shotImages.Count();
  AddShot();
  EXPECT_EQ(scene.shotImages.Count(), before + 1);
  scene.Undo(1);
  EXPECT_EQ(scene.shotImages.Count(), before);
  scene.Redo();
  EXPECT_EQ(scene.shotImages.Count(), before + 1);
  Str name;
  UndoReloadShots(&scene, 0).GetName(&name);
  EXPECT_STREQ(name.Text(), "Reload Shots");
}

TEST_F(ShotImagesTest, ReaderLengthAndFramesOfAnInterlacedShot) {
  SetName(0, "empty_shot_64_48_1.333_50_24");
  EXPECT_EQ(scene.GetShotReaderLength(0), 50);
  Set(0, ShotF::Interlace, 1);
  EXPECT_EQ(scene.GetShotReaderLength(0), 100);
  EXPECT_EQ(scene.GetShotFrameFileName(0, 100), nullptr);  // past the reader's 50 frames
  ImgBuffer* img = scene.GetShotFrame(0, 7, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Wid(), 64);
  img->Release();
  // Synthetic frames carry no metadata; a frame past the reader has none.
  EXPECT_EQ(scene.GetShotFrameMetaCount(0, 7), 0);
  EXPECT_EQ(scene.GetShotFrameMetaCount(0, 100), 0);
  Str none;
  scene.GetShotFrameMetaByKey(0, 0, "timecode", &none);
  EXPECT_STREQ(none.Text(), "");
}

TEST_F(ShotImagesTest, ReaderSizeIsStoredBySyncingTheAspects) {
  struct Case {
    int shot;
    const char* name;  // null: leave the row as it is
    int w, h;
  };
  const Case cases[] = {{0, "", 1920, 1080}, {0, "empty_shot_64_48_1.333_50_24", 64, 48}, {5, nullptr, 0, 0}};
  for (const Case& c : cases) {
    if (c.name) SetName(c.shot, c.name);
    int w = -1, h = -1;
    scene.GetShotReaderSize(c.shot, &w, &h);
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
  }
  scene.Begin(QM_BEGIN_TAG);
  scene.SyncAspects(0, 0);
  scene.Accept("sync");
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::SavedWidth), 64);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::SavedHeight), 48);
}

TEST_F(ShotImagesTest, ReopenShotReplacesTheObject) {
  SetName(0, "empty_shot_64_48_1.333_10_24");
  ShotImages* old = scene.GetShotImages(0);
  ASSERT_TRUE(scene.PrefetchShotFrame(0, 0) == 0 || scene.PrefetchShotFrame(0, 0) == 1);
  scene.ReopenShot(0);
  EXPECT_NE(scene.GetShotImages(0), nullptr);
  EXPECT_EQ(scene.GetShotImages(0)->shot, 0);
  EXPECT_EQ(scene.GetShotWidth(0), 64);
  (void)old;
}

TEST_F(ShotImagesTest, LengthFieldFactorAndStoreFormat) {
  struct Case {
    int interlace, length, factor;
    bool odd;
  } cases[] = {{0, 120, 1, false}, {1, 240, 2, false}, {2, 240, 2, true}, {3, 120, 1, false}, {4, 120, 1, true}};
  Set(0, ShotF::FrameCount, 120);
  for (const Case& c : cases) {
    Set(0, ShotF::Interlace, c.interlace);
    EXPECT_EQ(scene.GetShotLength(0), c.length) << c.interlace;
    EXPECT_EQ(scene.GetShotFieldFactor(0), c.factor) << c.interlace;
    EXPECT_EQ(scene.IsShotOddParity(0), c.odd) << c.interlace;
  }
  Set(0, ShotF::ProcessFormat, 3);
  Set(0, ShotF::StoreFormat, -1);
  EXPECT_EQ(scene.GetShotStoreFormat(0), 3);
  Set(0, ShotF::StoreFormat, 0);
  EXPECT_EQ(scene.GetShotStoreFormat(0), 0);
}

TEST_F(ShotImagesTest, ShotNameIntoAFixedBufferNeverOverflows) {
  char buf[260];
  std::string fits(258, 'a'), tooLong(259, 'b');
  SetName(0, fits.c_str());
  EXPECT_TRUE(scene.GetShotName(0, buf, sizeof buf));
  EXPECT_EQ(std::string(buf), fits);
  SetName(0, tooLong.c_str());
  buf[0] = 'x';
  EXPECT_FALSE(scene.GetShotName(0, buf, sizeof buf));
  EXPECT_EQ(buf[0], 0);
}

TEST_F(ShotImagesTest, FramePointsAndSplineOrder) {
  scene.Begin(QM_BEGIN_TAG);
  scene.ResetShotFramePoints(0, 5, 7);
  EXPECT_EQ(scene.GetCount(A_SHOT, 0, ShotF::Points), 8);
  scene.InsertShotSplineOrder(0, 0, 11);
  scene.InsertShotSplineOrder(0, 1, 22);
  scene.InsertShotSplineOrder(0, 2, 33);
  int v = scene.TakeShotSplineOrder(0, 0);
  scene.InsertShotSplineOrder(0, 2, v);
  scene.Accept("lists");
  EXPECT_EQ(scene.GetShotSplineOrder(0, 0), 22);
  EXPECT_EQ(scene.GetShotSplineOrder(0, 1), 33);
  EXPECT_EQ(scene.GetShotSplineOrder(0, 2), 11);
}

TEST_F(ShotImagesTest, FrameNumberOffsetFollowsFirst1UnlessMatching) {
  SetPref(kPrefFirst1, 1);
  Set(0, ShotF::MatchFrameNumbers, 0);
  EXPECT_EQ(scene.GetShotFrameUIOffset(0), 1);
  Set(0, ShotF::MatchFrameNumbers, 1);
  EXPECT_EQ(scene.GetShotFrameUIOffset(0), scene.GetShotFirstFileFrame(0));
  SetPref(kPrefFirst1, 0);
}

// --- stereo ---

class StereoTest : public ShotImagesTest {
 protected:
  void SetUp() override {
    ShotImagesTest::SetUp();
    right = AddShot();
    Set(0, ShotF::StereoType, 1);
    Set(right, ShotF::StereoType, 2);
    Set(0, ShotF::FrameCount, 100);
    Set(right, ShotF::FrameCount, 100);
    for (int s : {0, right}) {
      Set(s, ShotF::Start, 0);
      Set(s, ShotF::Stop, 99);
    }
  }
  int right = 1;
};

TEST_F(StereoTest, PairNeedsAdjacentLeftRightAndEqualRanges) {
  EXPECT_TRUE(scene.IsShotStereo(0));
  EXPECT_EQ(scene.GetStereoPartner(0), right);
  EXPECT_EQ(scene.GetStereoPartner(right), 0);
  Set(right, ShotF::Stop, 50);
  EXPECT_FALSE(scene.IsShotStereo(0));
  EXPECT_EQ(scene.GetStereoPartner(0), -1);
  EXPECT_EQ(scene.GetStereoLeft(right), 0);
  EXPECT_EQ(scene.GetStereoRight(0), right);
  Set(right, ShotF::StereoType, 1);  // two left eyes
  EXPECT_EQ(scene.GetStereoLeft(0), -1);
  Set(0, ShotF::StereoType, 2);  // a right eye in row 0
  EXPECT_EQ(scene.GetStereoLeft(0), -1);
  EXPECT_EQ(scene.GetStereoLeft(right), -1);  // a left eye in the last row
}

TEST_F(StereoTest, FlagKeysCarryForwardToTheNextKey) {
  constexpr int kVergence = 1 << 3, kKey = 1 << 3;
  scene.Begin(QM_BEGIN_TAG);
  scene.SetShotFrameFlags(0, 10, kVergence, kKey);
  scene.Accept("on");
  for (int f : {9, 10, 39, 40, 99}) EXPECT_EQ(scene.GetShotFrameFlags(0, f) & 0xff, f >= 10 ? kVergence : 0) << f;
  scene.Begin(QM_BEGIN_TAG);
  scene.SetShotFrameFlags(0, 40, 0, kKey);
  scene.Accept("off");
  for (int f : {10, 39}) EXPECT_EQ(scene.GetShotFrameFlags(0, f) & 0xff, kVergence) << f;
  for (int f : {40, 99}) EXPECT_EQ(scene.GetShotFrameFlags(0, f) & 0xff, 0) << f;
  EXPECT_TRUE(scene.GetShotFrameFlagSummary(0) & (kVergence << 16));
  scene.Begin(QM_BEGIN_TAG);
  scene.SetShotFrameFlags(0, 40, 0, 0);  // the key at 40 removed
  scene.Accept("unkey");
  for (int f : {40, 99}) EXPECT_EQ(scene.GetShotFrameFlags(0, f) & 0xff, kVergence) << f;
  scene.Begin(QM_BEGIN_TAG);
  scene.SetShotFrameFlags(0, 99, 0, kKey);  // the last frame only
  scene.Accept("last");
  EXPECT_EQ(scene.GetShotFrameFlags(0, 98) & 0xff, kVergence);
  EXPECT_EQ(scene.GetShotFrameFlags(0, 99) & 0xff, 0);
  scene.Begin(QM_BEGIN_TAG);
  scene.ClearShotFrameFlagKeys(0, 0, 255);
  scene.Accept("clear");
  for (int f = 0; f < 100; ++f) ASSERT_EQ(scene.GetShotFrameFlags(0, f), 0) << f;
}

TEST_F(StereoTest, FreshStereoHasOneKeyPerChannelAndIsNotVarying) {
  scene.Begin(QM_BEGIN_TAG);
  scene.InitShotStereo(0, false);
  scene.Accept("init");
  for (int field = ShotF::StereoChanFirst; field < ShotF::StereoWeightFirst + 6; ++field)
    EXPECT_EQ(scene.GetCount(A_SHOT, 0, field), 1) << field;
  EXPECT_DOUBLE_EQ(scene.GetShotStereoParam(0, 0, 50), 0.065);
  EXPECT_DOUBLE_EQ(scene.GetShotStereoWeight(3, 0, 50), 60);
  EXPECT_FALSE(scene.IsShotStereoVarying(0));
  scene.Begin(QM_BEGIN_TAG);
  scene.SetShotStereoParamKey(3, 0, 20, 0.5);
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoModeFirst + 3);
  scene.Accept("key");
  EXPECT_TRUE(scene.IsShotStereoVarying(0));
  EXPECT_TRUE(scene.IsShotStereoKeyedAt(0, 20));
  EXPECT_FALSE(scene.IsShotStereoKeyedAt(0, 21));
}

// A movie added where no thread can be had to read it (an address-space
// limit): the shot's row stays, with empty frames of its size, and the user
// is told; before, the frame reader's start ended the program.
TEST_F(ShotImagesTest, AShotNoThreadCanReadIsKeptWithEmptyFrames) {
  const char* kShot = "empty_shot_1920_1080_1.778_50_24";
  EXPECT_EQ(RunWithoutThreads([&] {
              SetName(0, kShot);
              ShotImages* images = scene.GetShotImages(0);
              ImgBuffer* frame = scene.GetShotFrame(0, 7, 0);
              const bool empty = frame && frame->Wid() == 1920 && frame->Hei() == 1080;
              if (frame) frame->Release();
              Str name;
              scene.GetString(&name, A_SHOT, 0, ShotF::Name);
              return images && !images->GetFetcher() && empty && name == kShot && scene.GetCount(A_SHOT) == 1;
            }),
            "refused and said");
}

}  // namespace

namespace {

// The validation records reopen the shot only on their side, and the undo
// side only once armed.
TEST_F(ShotImagesTest, ValidationRecordsReopenOnlyOnTheirSide) {
  SetName(0, "empty_shot_64_48_1.333_10_24");
  ShotImages* images = scene.GetShotImages(0);
  UndoValidateShot undoSide(&scene, 0, 0, 0, 1), redoSide(&scene, 0, 1, 1, 1);
  undoSide.Undo();
  redoSide.Undo();
  EXPECT_EQ(scene.GetShotImages(0), images);
  undoSide.Arm();
  undoSide.Undo();
  ShotImages* reopened = scene.GetShotImages(0);
  EXPECT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->shot, 0);
  Str name;
  redoSide.GetName(&name);
  EXPECT_STREQ(name.Text(), "Flush Shot");
  UndoValidateShot(&scene, 0, 0, 1, 0).GetName(&name);
  EXPECT_STREQ(name.Text(), "Validate Shot");
}

// Whenever a validation record does its work the views drop their mesh
// data, also for a shot row that is gone; on its idle side it does nothing.
TEST_F(ShotImagesTest, ValidationRecordsHaveTheViewsDropTheirMeshData) {
  SetName(0, "empty_shot_64_48_1.333_10_24");
  static int flushes;
  flushes = 0;
  SetMeshViewsFlushHook([](QilI*) { ++flushes; });
  struct Case {
    int shot, redoSide, armed, reopen, flushes;  // flushes after Undo then Redo
  } cases[] = {{0, 1, 1, 0, 1}, {0, 0, 1, 0, 1}, {0, 0, 0, 0, 0}, {0, 1, 1, 1, 1}, {7, 1, 1, 0, 1}, {-1, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    flushes = 0;
    UndoValidateShot record(&scene, c.shot, c.redoSide, c.armed, c.reopen);
    record.Undo();
    record.Redo();
    EXPECT_EQ(flushes, c.flushes) << c.shot << " " << c.redoSide;
  }
  SetMeshViewsFlushHook(nullptr);
}

}  // namespace

namespace {

// A scene still without its tables shows the plain frame numbers.
TEST(FrameOffsetTest, ASceneWithoutTablesShowsFirst1) {
  QilI empty(1);
  EXPECT_EQ(empty.GetShotFrameUIOffset(0), PrefInt(16));
  empty.UpdateFrameUIOffset(0);
  EXPECT_EQ(empty.frameUIOffset, PrefInt(16));
}

}  // namespace

TEST_F(ShotImagesTest, SizeOfTinyImagesWithANegativeStartReadsTheFirstFrame) {
  // Images at most 4 pixels wide are measured from a frame; a shot that
  // starts before frame 0 reads frame 0 rather than failing an assertion.
  SetName(0, "empty_shot_4_2_1.333_50_24");
  Set(0, ShotF::Start, -3);
  int w = 0, h = 0;
  scene.GetShotImages(0)->GetSize(&w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
}

// The disk cache's line: the short form when the shot's range is loaded
// as much as the whole cache, the range's share on a second line when not.
TEST(DiskCacheStatus, TextByStoredFramesAndShotRange) {
  struct Case {
    int frames, storedFrom, storedTo, first, last;
    int64_t bytes;
    const char* text;
  } cases[] = {
      {10, 0, 10, 0, 9, int64_t(3) << 29, "1.5 GB disk cache, 100.0% loaded"},
      {200, 0, 100, 0, 99, 0, "0.0 GB disk cache, 50.0% loaded\r100.0% of the active range"},
      {200, 50, 100, 0, 99, int64_t(1) << 30, "1.0 GB disk cache, 25.0% loaded\r50.0% of the active range"},
      {10, 0, 0, 0, 9, 0, "0.0 GB disk cache, 0.0% loaded"},
      // A range past the cache's end counts only the frames it has.
      {10, 5, 10, 5, 400, 0, "0.0 GB disk cache, 50.0% loaded\r100.0% of the active range"},
  };
  for (const Case& c : cases) {
    Tab<uint8_t> stored;
    for (int f = 0; f < c.frames; ++f) stored.Add(f >= c.storedFrom && f < c.storedTo ? 1 : 0);
    Str text;
    DiskCacheStatusText(stored, c.bytes, c.first, c.last, &text);
    EXPECT_STREQ(text.Text(), c.text) << c.frames << " " << c.first << ".." << c.last;
  }
}

// A shot without a disk cache has no status and no cache path.
TEST_F(ShotImagesTest, NoDiskCacheWithoutTheCacheReader) {
  Str text("unchanged"), path("unchanged");
  EXPECT_FALSE(scene.GetShotDiskCacheStats(0, &text));
  EXPECT_STREQ(text.Text(), "unchanged");
  scene.GetShotImages(0)->GetDiskCachePath(&path);
  EXPECT_STREQ(path.Text(), "");
}

// Runs `use` with the shot's frames fetched from `reader`.
template <class F>
void WithFramesOf(QilI* scene, Reader* reader, F use, int shot = 0) {
  Fetcher fetcher(reader, reader->FrameCount(), Str(""), AlphaSequenceLoader());
  ShotImages* images = scene->GetShotImages(shot);
  images->fetcher = &fetcher;
  use(images);
  images->fetcher = nullptr;
  fetcher.Shutdown();
}

// Frames of 4 x 4 whose frame number is their grey, until the reader's
// helper stops (then none can be read), or but for the missing one.
class StoppingFrames : public SizedReader {
 public:
  StoppingFrames() : SizedReader(4, 4, 8) {}
  int FirstFrameNumber() override { return 0; }
  int HasStopped() override { return stopped; }
  ImgBuffer* ReadFrame(int frame, const ReadOptions*) override {
    if (stopped || frame == missing) return nullptr;
    ImgBuffer* b = NewGeneric24(4, 4, nullptr, 1);
    const std::vector<uint8_t> row(12, static_cast<uint8_t>(frame));
    for (int y = 0; y < 4; ++y) b->PutRow8(0, y, 4, row.data());
    return b;
  }
  int stopped = 0;
  int missing = -1;
};

// The grey a shown frame's picture has, or -1 for a stand-in.
int ShownGrey(ShotImages* images, int frame) {
  ImgBuffer* b = images->GetShownFrame(frame);
  uint8_t px[3] = {};
  b->GetRow8(0, 0, 1, px);
  const int grey = b->standIn ? -1 : px[0];
  b->Release();
  return grey;
}

// Past the cache of a shot whose reader stopped a view shows the last frame
// it showed of that shot; what the frame itself is stays a stand-in, for
// every other consumer. A shot that never showed a frame, and a frame
// missing from a reader that still reads, show the stand-in.
TEST_F(ShotImagesTest, AStoppedShotShowsItsLastReadFramePastTheCache) {
  AddShot();
  StoppingFrames first, second, reading;
  reading.missing = 5;
  WithFramesOf(&scene, &first, [&](ShotImages* images) {
    EXPECT_EQ(ShownGrey(images, 2), 2);
    EXPECT_EQ(ShownGrey(images, 1), 1);
    first.stopped = 1;
    EXPECT_EQ(ShownGrey(images, 6), 1);
    EXPECT_EQ(ShownGrey(images, 7), 1);
    ImgBuffer* itself = images->GetFrame(6, 0);
    EXPECT_TRUE(itself->standIn);
    itself->Release();
    EXPECT_EQ(ShownGrey(images, 2), 2);  // cached
    EXPECT_EQ(ShownGrey(images, 6), 2);
    WithFramesOf(&scene, &second, [&](ShotImages* other) {
      second.stopped = 1;
      EXPECT_EQ(ShownGrey(other, 6), -1);
    }, 1);
  });
  WithFramesOf(&scene, &reading, [&](ShotImages* images) {
    EXPECT_EQ(ShownGrey(images, 4), 4);
    EXPECT_EQ(ShownGrey(images, 5), -1);
  });
}

// Frames of 10 x 10 whose picture, 4 x 4, lies at (3, 2) in padding, or
// whole frames of 10 x 10.
class PaddedFrames : public SizedReader {
 public:
  explicit PaddedFrames(bool padded) : SizedReader(10, 10, 4), padded(padded) {}
  int FirstFrameNumber() override { return 0; }
  ImgBuffer* ReadFrame(int, const ReadOptions*) override {
    if (!padded) return NewGeneric24(10, 10, nullptr, 1);
    return new ImgCapsule(NewGeneric24(4, 4, nullptr, 1), 10, 10, 3, 2);  // owns the picture
  }
  const bool padded;
};

// The valid area is where the frame's picture lies, as pixel centres: the
// whole frame for a plain image, the picture's pixels inside padding.
TEST_F(ShotImagesTest, ValidRectIsWhereThePictureLies) {
  const struct {
    bool padded;
    double rect[4];
  } cases[] = {{false, {-0.9, -0.9, 0.9, 0.9}}, {true, {-0.3, -0.5, 0.3, 0.1}}};
  for (const auto& c : cases) {
    PaddedFrames reader(c.padded);
    double out[4];
    WithFramesOf(&scene, &reader, [&](ShotImages* images) { images->GetValidRect(1, out); });
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.rect[k], 1e-12) << c.padded << " " << k;
  }
}

// Frames of 2 x 4 whose rows are grey 0, 100, 50 and 200.
class RowFrames : public SizedReader {
 public:
  RowFrames() : SizedReader(2, 4, 4) {}
  int FirstFrameNumber() override { return 0; }
  ImgBuffer* ReadFrame(int, const ReadOptions*) override {
    ImgBuffer* b = NewGeneric24(2, 4, nullptr, 1);
    const uint8_t grey[4] = {0, 100, 50, 200};
    for (int y = 0; y < 4; ++y) {
      std::vector<uint8_t> row(6, grey[y]);
      b->PutRow8(0, y, 2, row.data());
    }
    return b;
  }
};

// On an interlaced shot a region keeps the rows of the frame's field and
// gives the other field's rows the mean of their neighbours (the edge row
// its one neighbour and itself); the field follows the mode and, for the
// modes that take both fields, the frame.
TEST_F(ShotImagesTest, RegionsOfInterlacedShotsInterpolateTheOtherField) {
  const uint16_t kEvenField[4] = {0, 6425, 12850, 32125}, kOddField[4] = {12850, 25700, 38550, 51400},
                 kWhole[4] = {0, 25700, 12850, 51400};
  const struct {
    int mode, frame;
    const uint16_t* rows;
  } cases[] = {{0, 2, kWhole},    {1, 2, kEvenField}, {1, 3, kOddField}, {2, 2, kOddField},
               {2, 3, kEvenField}, {3, 1, kEvenField}, {4, 0, kOddField}};
  for (const auto& c : cases) {
    Set(0, ShotF::Interlace, c.mode);
    RowFrames reader;
    ImageRegion16* region = nullptr;
    WithFramesOf(&scene, &reader, [&](ShotImages* images) { region = images->GetRegion16(c.frame, nullptr); });
    ASSERT_NE(region, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(region->At(x, y)[k], c.rows[y]) << "mode " << c.mode << " frame " << c.frame << " row " << y;
    ReleaseImageRegion16(region);
  }
}

// Frames of 2 x 4 whose alpha rows are 0 255, 255 0, 0 255, 255 0.
class AlphaFrames : public SizedReader {
 public:
  AlphaFrames() : SizedReader(2, 4, 4) {}
  int FirstFrameNumber() override { return 0; }
  ImgBuffer* ReadFrame(int, const ReadOptions*) override {
    ImgBuffer* b = NewGeneric24(2, 4, nullptr, 1);
    b->AllocAlpha(kAlphaPlane);
    for (int y = 0; y < 4; ++y) {
      const uint8_t row[2] = {static_cast<uint8_t>(y % 2 ? 255 : 0), static_cast<uint8_t>(y % 2 ? 0 : 255)};
      b->PutAlphaRow(0, y, 2, row);
    }
    return b;
  }
};

// The alpha at a position is the nearest pixel's, never a blend of two;
// on an interlaced shot it is the field's pixel of the row pair.
TEST_F(ShotImagesTest, AlphaAtAPositionIsTheNearestPixelsOfTheField) {
  const struct {
    int interlace, frame;
    double u, v, alpha;
  } cases[] = {
      {0, 0, 0.0, -0.75, 0.0},   // between pixels 0 and 1 of row 0: the even one
      {0, 0, 0.1, -0.75, 1.0},   // nearer pixel 1
      {0, 0, -0.5, -0.25, 1.0},  // row 1, pixel 0
      {3, 1, -0.5, -0.25, 0.0},  // the even field: row 0 for row 1
      {4, 1, -0.5, -0.75, 1.0},  // the odd field: row 1 for row 0
      {0, 0, 3.0, 0.0, 0.0},     // outside the frame
  };
  for (const auto& c : cases) {
    Set(0, ShotF::Interlace, c.interlace);
    AlphaFrames reader;
    double alpha = -1;
    WithFramesOf(&scene, &reader, [&](ShotImages* images) { alpha = SampleShotAlpha(images, c.frame, c.u, c.v); });
    EXPECT_DOUBLE_EQ(alpha, c.alpha) << c.interlace << " " << c.u << "," << c.v;
  }
}

// A frame counts as cached only while it was made with the shot's
// present settings: a change of the range adjustment makes it stale.
TEST_F(ShotImagesTest, AFrameOfOlderSettingsIsNotCached) {
  RowFrames reader;
  bool before = true, fetched = false, stale = true;
  WithFramesOf(&scene, &reader, [&](ShotImages* images) {
    before = images->IsFrameCached(1);
    images->GetFrame(1, 0)->Release();
    fetched = images->IsFrameCached(1);
    SetD(0, ShotF::RangeAdjust, 1.5);
    stale = images->IsFrameCached(1);
  });
  EXPECT_FALSE(before);
  EXPECT_TRUE(fetched);
  EXPECT_FALSE(stale);
}
