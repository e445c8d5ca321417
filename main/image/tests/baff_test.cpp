// The shot disk cache over a counting source reader: frames cached once and
// then served from the mapping, the file's checks, its rebuilds, its purge,
// and the fall-back to the source when the disk cannot hold the file.
#include "image/baff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/base/fileutil.h"
#include "image/factory.h"
#include "image/tests/readerfixture.h"
#include "prefs/prefids.h"

namespace {

using readertest::BufPtr;

// Frames of w x h, 8-bit colour with an alpha plane; every pixel of frame
// f is (f, 2f, 3f) + x.
class CountingSource : public Reader {
 public:
  CountingSource(int w, int h, int n, bool alpha = true) : w(w), h(h), n(n), alpha(alpha) {}
  int Open(Str*) override { return 1; }
  int Width() override { return w; }
  int Height() override { return h; }
  double FrameRate() override { return 25; }
  double ImageAspect() override { return 2.0; }
  int FrameCount() override { return n; }
  int TypeCode() override { return 'i'; }
  int AllowsParallelReads() override { return 1; }
  int FirstFrameNumber() override { return 1001; }
  ImgBuffer* ReadFrame(int f, const ReadOptions*) override {
    ++reads;
    ImgBuffer* b = NewGeneric24(w, h, nullptr, 1);
    std::vector<uint8_t> row(3 * w), a(w);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        row[3 * x] = static_cast<uint8_t>(f + x);
        row[3 * x + 1] = static_cast<uint8_t>(2 * f + y);
        row[3 * x + 2] = static_cast<uint8_t>(3 * f);
        a[x] = static_cast<uint8_t>(x * 7 + f);
      }
      b->PutRow8(0, y, w, row.data());
    }
    if (alpha) {
      b->AllocAlpha(kAlphaPlane);
      for (int y = 0; y < h; ++y) b->PutAlphaRow(0, y, w, a.data());
    }
    return b;
  }
  int w, h, n;
  bool alpha;
  std::atomic<int> reads{0};
};

void ExpectFrame(ImgBuffer* b, int f, int w, int h) {
  ASSERT_TRUE(b);
  ASSERT_EQ(b->Wid(), w);
  std::vector<uint8_t> row(3 * w), a(w);
  for (int y = 0; y < h; y += h - 1) {
    b->GetRow8(0, y, w, row.data());
    b->GetAlphaRow(0, y, w, a.data());
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(row[3 * x], static_cast<uint8_t>(f + x)) << x << "," << y;
      ASSERT_EQ(row[3 * x + 1], static_cast<uint8_t>(2 * f + y)) << x << "," << y;
      ASSERT_EQ(a[x], static_cast<uint8_t>(x * 7 + f)) << x;
    }
  }
}

class BAFFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::UsePrefs();
    // A cache folder the user chose, outside the programs' own folders
    // (where a cache file is the user's alone).
    dir = MakeScratchDir("baff");
    cacheDir = dir + "/cache";
    SetFolder(cacheDir.c_str());
    readertest::SetPref(kPrefMinCacheShot, 0);
    readertest::SetPref(kPrefMaxCacheShot, 50);
    readertest::SetPref(kPrefMaxDiskCache, 250);
    shot = dir + "/shot.mov";
    WriteTextFile(shot, "movie");
  }
  void TearDown() override { SetFolder(""); }
  static void SetFolder(const char* path) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetListString(path, PREF_FOLDERS, PREF_FOLDER_DISKCACHE);
    TheWFPStore->Accept("Test folder");
  }
  std::string CacheFile(const char* name = "shot") { return cacheDir + "/" + name + ".baff"; }

  std::string dir, cacheDir, shot;
};

TEST(BAFFHeader, SizesOfAFullHDShot) {
  ImgLayout l = {kDepth8, 1, 3, 1920, 1080, 5760, 0, 0};
  BAFFHeader h;
  int64_t length;
  ASSERT_EQ(BuildBAFFHeader(l, 100, &h, &length), 1);
  EXPECT_EQ(h.colourBytes, 6220800u);
  EXPECT_EQ(h.slotSize, 6221824u);
  EXPECT_EQ(h.tableOffset, 4096u);
  EXPECT_EQ(h.slot0Offset, 8192u);
  EXPECT_EQ(length, 622190592);
  ImgLayout a = {kDepth8, 1, 3, 1920, 1080, 5760, 1, 1920};
  ASSERT_EQ(BuildBAFFHeader(a, 5000, &h, &length), 1);
  EXPECT_EQ(h.slot0Offset, 4096u + 8192u);  // 5000 table bytes take two pages
  EXPECT_EQ(h.alphaBytes, 1920u * 1080u);
  EXPECT_EQ(h.colourRounded, 6221824u);
}

TEST_F(BAFFTest, FramesAreCachedOnceAndOutliveTheirReader) {
  auto* src = new CountingSource(64, 48, 5);
  Reader* r = AttachDiskCache(src, shot.c_str());
  ASSERT_NE(r, src);
  EXPECT_EQ(r->TypeCode(), 'b');
  EXPECT_EQ(r->FrameCount(), 5);
  EXPECT_EQ(r->FrameRate(), 25);
  EXPECT_EQ(r->ImageAspect(), 2.0);
  EXPECT_EQ(r->FirstFrameNumber(), 1001);
  struct stat st;
  ASSERT_EQ(stat(CacheFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_GE(st.st_blocks * 512, st.st_size);  // the space is reserved, not sparse
  int probe = src->reads;                     // frame 0, read to learn the layout
  FrameReadParams p;
  BufPtr a(r->ReadFrame(2, &p));
  ExpectFrame(a.get(), 2, 64, 48);
  BufPtr b(r->ReadFrame(2, &p));
  ExpectFrame(b.get(), 2, 64, 48);
  EXPECT_EQ(src->reads, probe + 1);
  BufPtr out(r->ReadFrame(9, &p));
  EXPECT_EQ(out->GetLayout(nullptr, nullptr, nullptr), 0);  // an empty frame
  // A frame keeps the mapping: it reads after its reader is gone.
  delete r;
  ExpectFrame(b.get(), 2, 64, 48);

  // Opened again for the same shot: the frame comes from the file.
  auto* again = new CountingSource(64, 48, 5);
  Reader* r2 = AttachDiskCache(again, shot.c_str());
  ASSERT_NE(r2, again);
  int before = again->reads;
  BufPtr c(r2->ReadFrame(2, &p));
  ExpectFrame(c.get(), 2, 64, 48);
  EXPECT_EQ(again->reads, before);
  delete r2;

  // Opened as a shot of its own: stored frames, empty frames for the rest.
  BAFFReader direct;
  Str path(CacheFile().c_str());
  ASSERT_EQ(direct.Open(&path), 1);
  BufPtr d(direct.ReadFrame(2, &p));
  ExpectFrame(d.get(), 2, 64, 48);
  BufPtr e(direct.ReadFrame(3, &p));
  EXPECT_EQ(e->GetLayout(nullptr, nullptr, nullptr), 0);
}

TEST_F(BAFFTest, ChangedSourceClearsAndOtherShotRebuilds) {
  FrameReadParams p;
  {
    Reader* r = AttachDiskCache(new CountingSource(32, 16, 4), shot.c_str());
    BufPtr(r->ReadFrame(1, &p));
    delete r;
  }
  // A re-rendered movie (new modification time): every frame reads again.
  timespec times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, shot.c_str(), times, 0), 0);
  auto* src = new CountingSource(32, 16, 4);
  Reader* r = AttachDiskCache(src, shot.c_str());
  ASSERT_NE(r, src);
  int before = src->reads;
  BufPtr(r->ReadFrame(1, &p));
  EXPECT_EQ(src->reads, before + 1);
  delete r;

  // A shot of the same name in a folder whose name differs only in case is
  // another source: the file is rebuilt for it.
  std::string otherDir = dir + "/SHOT_DIR", sameName = dir + "/shot_dir";
  ASSERT_EQ(mkdir(otherDir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sameName.c_str(), 0755), 0);
  std::string first = sameName + "/take.mov", second = otherDir + "/take.mov";
  WriteTextFile(first, "a");
  WriteTextFile(second, "b");
  delete AttachDiskCache(new CountingSource(32, 16, 4), first.c_str());
  auto* s2 = new CountingSource(32, 16, 4);
  BAFFReader* r2 = static_cast<BAFFReader*>(AttachDiskCache(s2, second.c_str()));
  ASSERT_NE(static_cast<Reader*>(r2), s2);
  EXPECT_STREQ(r2->Header()->sourcePath, second.c_str());
  delete r2;
  // Another frame count: rebuilt too.
  auto* s3 = new CountingSource(32, 16, 6);
  BAFFReader* r3 = static_cast<BAFFReader*>(AttachDiskCache(s3, second.c_str()));
  ASSERT_NE(static_cast<Reader*>(r3), s3);
  EXPECT_EQ(r3->FrameCount(), 6);
  delete r3;
}

TEST_F(BAFFTest, DamagedHeadersAreRefusedBeforeMapping) {
  delete AttachDiskCache(new CountingSource(40, 20, 3), shot.c_str());
  std::string good = ReadTextFile(CacheFile());
  ASSERT_GT(good.size(), 8192u);
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;  // written as 4 bytes
  } cases[] = {
      {"Magic", 0, 0x66666162},
      {"DepthCode", 4, 7},
      {"Channels", 12, 2},
      {"WidthZero", 16, 0},
      {"HugeHeight", 20, 100000000},
      {"RowBytesShort", 24, 40},
      {"AlphaRowBytes", 32, 3},
      {"TableOffset", 292, 0},
      {"Slot0Offset", 296, 4096},
      {"SlotSizeShort", 300, 4096},
      {"FrameCountPastFile", 304, 1000000},
      {"ColourBytes", 336, 1},
      {"AlphaBytes", 344, 1},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    std::memcpy(&bad[c.offset], &c.value, 4);
    std::string f = cacheDir + "/" + c.name + ".baff";
    WriteTextFile(f, bad);
    BAFFReader r;
    Str p(f.c_str());
    EXPECT_EQ(r.Open(&p), 0) << c.name;
  }
  WriteTextFile(cacheDir + "/Short.baff", good.substr(0, good.size() - 1));
  WriteTextFile(cacheDir + "/Tiny.baff", good.substr(0, 2000));
  for (const char* n : {"Short", "Tiny"}) {
    BAFFReader r;
    Str p((cacheDir + "/" + n + ".baff").c_str());
    EXPECT_EQ(r.Open(&p), 0) << n;
  }
  BAFFReader ok;
  Str p(CacheFile().c_str());
  EXPECT_EQ(ok.Open(&p), 1);
}

TEST_F(BAFFTest, ShotsOutsideTheLimitsAndFullDisksUseTheSource) {
  // 0.4 MB of frames against a 1 GB minimum.
  readertest::SetPref(kPrefMinCacheShot, 1);
  auto* small = new CountingSource(64, 64, 10);
  EXPECT_EQ(AttachDiskCache(small, shot.c_str()), small);
  delete small;
  readertest::SetPref(kPrefMinCacheShot, 0);
  readertest::SetPref(kPrefMaxCacheShot, 0.0001);  // about 100 KB
  auto* big = new CountingSource(256, 256, 10);
  EXPECT_EQ(AttachDiskCache(big, shot.c_str()), big);
  delete big;
  readertest::SetPref(kPrefMaxCacheShot, 50);
  EXPECT_FALSE(PathExists(CacheFile()));

  // A disk that cannot take the file: the space is asked for up front, so
  // the shot falls back to its source and no file is left.
  struct sigaction ignore = {}, old;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit was;
  getrlimit(RLIMIT_FSIZE, &was);
  rlimit small_files = {1 << 20, was.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small_files);
  auto* src = new CountingSource(512, 512, 10);  // 10 MB of frames
  Reader* r = AttachDiskCache(src, shot.c_str());
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(r, src);
  EXPECT_FALSE(PathExists(CacheFile()));
  delete r;
}

// A second source for a reader that has one is a broken invariant.
TEST_F(BAFFTest, SecondSourceAsserts) {
  delete AttachDiskCache(new CountingSource(16, 8, 2), shot.c_str());
  BAFFReader r;
  Str p(CacheFile().c_str());
  ASSERT_EQ(r.Open(&p), 1);
  ImgLayout l = r.Header()->layout;
  CountingSource first(16, 8, 2), second(16, 8, 2);
  ASSERT_EQ(BAFFReader::AttachSource(&r, shot.c_str(), &first, l, 2), 1);
  EXPECT_DEATH(BAFFReader::AttachSource(&r, shot.c_str(), &second, l, 2), "!srcrdr");
  r.DetachSource();
}

TEST_F(BAFFTest, PurgeRemovesTheOldestFilesOverTheBudget) {
  ASSERT_EQ(mkdir(cacheDir.c_str(), 0755), 0);
  struct File {
    const char* name;
    int64_t gb;
    time_t when;
  } files[] = {{"old", 6, 1000}, {"mid", 5, 2000}, {"new", 4, 3000}, {"keep", 9, 500}};
  for (const File& f : files) {
    std::string p = cacheDir + "/" + f.name + ".baff";
    int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, f.gb << 30), 0);  // sparse: sizes without the disk space
    close(fd);
    timespec t[2] = {{f.when, 0}, {f.when, 0}};
    utimensat(AT_FDCWD, p.c_str(), t, 0);
  }
  EXPECT_EQ(PurgeDiskCache(cacheDir.c_str(), (cacheDir + "/keep.baff").c_str(), 10), 1);
  EXPECT_FALSE(PathExists(cacheDir + "/old.baff"));
  EXPECT_TRUE(PathExists(cacheDir + "/mid.baff"));
  EXPECT_TRUE(PathExists(cacheDir + "/new.baff"));
  EXPECT_TRUE(PathExists(cacheDir + "/keep.baff"));
  // The kept file never counts: a budget of 1 GB empties the rest.
  EXPECT_EQ(PurgeDiskCache(cacheDir.c_str(), (cacheDir + "/keep.baff").c_str(), 1), 1);
  EXPECT_FALSE(PathExists(cacheDir + "/mid.baff"));
  EXPECT_TRUE(PathExists(cacheDir + "/keep.baff"));
}

}  // namespace

namespace {

// Forgotten frames are read from the source again and stored anew; a
// buffer handed out before keeps reading.
TEST_F(BAFFTest, ForgottenFramesAreReadAgain) {
  auto* src = new CountingSource(32, 16, 4);
  Reader* r = AttachDiskCache(src, shot.c_str());
  ASSERT_EQ(r->TypeCode(), 'b');
  auto* cache = static_cast<BAFFReader*>(r);
  FrameReadParams p;
  BufPtr a(r->ReadFrame(1, &p));
  BufPtr b(r->ReadFrame(3, &p));
  ASSERT_TRUE(cache->IsStored(1) && cache->IsStored(3));
  const int reads = src->reads;
  cache->ForgetFrames();
  for (int f = 0; f < 4; ++f) EXPECT_FALSE(cache->IsStored(f)) << f;
  ExpectFrame(a.get(), 1, 32, 16);
  BufPtr c(r->ReadFrame(1, &p));
  ExpectFrame(c.get(), 1, 32, 16);
  EXPECT_EQ(src->reads, reads + 1);
  EXPECT_TRUE(cache->IsStored(1));
  EXPECT_FALSE(cache->IsStored(3));
  delete r;
}

}  // namespace
