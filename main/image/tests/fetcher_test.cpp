// The frame fetcher over a synthetic reader: one decode for every caller of
// a frame, the queues' answers, the placeholder of a frame that cannot be
// read, pause and flush, read serialisation, worker counts, shutdown, and
// a stress run of many fetchers, callers and flushes (built with
// -DQM_TSAN=ON it runs under ThreadSanitizer).
#include "image/fetcher.h"

#include <random>

#include "image/qtreader.h"
#include "image/tests/fetchfixture.h"
#include "image/tests/movietool.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {
using namespace fetchtest;

class FetcherTest : public FetchTest {};

TEST_F(FetcherTest, TwoCallersOfOneFrameShareOneDecode) {
  SynthReader reader(32, 24, 20);
  Fetcher fetcher(&reader, 20, Str(""), AlphaSequenceLoader());
  reader.CloseGate();
  FetchSpec spec = SpecOf(5);
  auto a = std::async(std::launch::async, [&] { return fetcher.Fetch(spec); });
  ASSERT_TRUE(Eventually([&] { return reader.active == 1; }));
  auto b = std::async(std::launch::async, [&] { return fetcher.Fetch(spec); });
  // Give the second caller time to attach to the request in progress (it
  // is a cache hit otherwise; the checks hold either way).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  reader.OpenGate();
  ImgBuffer* ia = Within([&] { return a.get(); });
  ImgBuffer* ib = Within([&] { return b.get(); });
  ASSERT_NE(ia, nullptr);
  EXPECT_EQ(ia, ib);
  EXPECT_EQ(reader.readsOf[5], 1);
  EXPECT_EQ(ia->RefCount(), 3);  // both callers and the cache
  EXPECT_EQ(ia->frame, 5);
  ia->Release();
  ib->Release();
  fetcher.Shutdown();
}

TEST_F(FetcherTest, QueuesAnswerByWhereTheFrameIs) {
  SetFetchPrefs(1, 1, 2, 1, 8);  // one worker: the queues stay put
  SynthReader reader(16, 16, 20);
  Fetcher fetcher(&reader, 20, Str(""), AlphaSequenceLoader());
  ASSERT_EQ(fetcher.WorkerCount(), 1);
  reader.CloseGate();
  EXPECT_EQ(fetcher.Prefetch(SpecOf(1)), 0);  // queued, then in progress
  ASSERT_TRUE(Eventually([&] { return reader.active == 1; }));
  struct Step {
    int request;  // 1 Request, 0 Prefetch
    int frame;
    int answer;
  };
  const Step steps[] = {
      {1, 1, 1},             // in progress
      {0, 1, 0}, {1, 2, 0},  // queued in the background now
      {1, 2, 0},             // already there
      {0, 3, 0},             // foreground
      {1, 3, 1},             // in the foreground
      {0, 3, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.request ? "Request " : "Prefetch ") << s.frame);
    EXPECT_EQ(s.request ? fetcher.Request(SpecOf(s.frame)) : fetcher.Prefetch(SpecOf(s.frame)),
              s.answer);
  }
  reader.OpenGate();
  // A caller of a queued frame joins its request: frame 3 is read once.
  ImgBuffer* img = Within([&] { return fetcher.Fetch(SpecOf(3)); });
  img->Release();
  ASSERT_TRUE(Eventually([&] { return reader.readsOf[2] == 1; }));
  EXPECT_EQ(reader.readsOf[1], 1);
  EXPECT_EQ(reader.readsOf[3], 1);
  EXPECT_EQ(fetcher.Prefetch(SpecOf(1)), 1);  // cached
  EXPECT_EQ(fetcher.Request(SpecOf(3)), 1);
  fetcher.Shutdown();
}

TEST_F(FetcherTest, UnreadableFrameIsAPlaceholderCachedLikeAFrame) {
  struct Case {
    bool cachedFirst;  // a frame of the shot is cached before
    int width, height;
  };
  const Case cases[] = {{true, 64, 48}, {false, 1920, 1080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cachedFirst);
    SynthReader reader(64, 48, 10);
    reader.missing = {7};
    Fetcher fetcher(&reader, 10, Str(""), AlphaSequenceLoader());
    if (c.cachedFirst) Within([&] { return fetcher.Fetch(SpecOf(2)); })->Release();
    ImgBuffer* img = Within([&] { return fetcher.Fetch(SpecOf(7)); });
    ASSERT_NE(img, nullptr);
    EXPECT_NE(dynamic_cast<EmptyImgBuffer*>(img), nullptr);
    EXPECT_EQ(img->Wid(), c.width);
    EXPECT_EQ(img->Hei(), c.height);
    EXPECT_EQ(img->GetSourceDepth(), -1);
    int reads = reader.totalReads;
    // No retry: freeing memory evicted nothing (a cache of fewer than 4
    // frames keeps them).
    EXPECT_EQ(reads, c.cachedFirst ? 2 : 1);
    ImgBuffer* again = Within([&] { return fetcher.Fetch(SpecOf(7)); });
    EXPECT_EQ(again, img);
    EXPECT_EQ(reader.totalReads, reads);
    img->Release();
    again->Release();
    fetcher.Shutdown();
  }
}

// A frame that cannot be read stands in as a placeholder. Where the reader
// still reads it is tried once more after freeing memory, which evicts
// frames of another shot; a stopped reader's failure is not for want of
// memory, and the other shot keeps its frames.
TEST_F(FetcherTest, AStoppedReadersFailuresFreeNoMemory) {
  const struct {
    bool stopped;
    int reads, otherKeeps;
  } cases[] = {{false, 2, 3}, {true, 1, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopped ? "stopped" : "reading");
    FrameCacheList::ResetForTests();
    SynthReader otherReader(16, 16, 10), reader(16, 16, 10);
    Fetcher other(&otherReader, 10, Str(""), AlphaSequenceLoader());
    for (int f = 0; f < 6; ++f) Within([&] { return other.Fetch(SpecOf(f)); })->Release();
    ASSERT_EQ(other.Cache().CachedCount(), 6);
    Fetcher fetcher(&reader, 10, Str(""), AlphaSequenceLoader());
    ImgBuffer* read = Within([&] { return fetcher.Fetch(SpecOf(1)); });
    EXPECT_FALSE(read->standIn);
    read->Release();
    if (c.stopped)
      reader.stopped = 1;
    else
      reader.missing = {7};
    ImgBuffer* img = Within([&] { return fetcher.Fetch(SpecOf(7)); });
    EXPECT_TRUE(img->standIn);
    EXPECT_NE(dynamic_cast<EmptyImgBuffer*>(img), nullptr);
    EXPECT_EQ(reader.readsOf[7], c.reads);
    EXPECT_EQ(other.Cache().CachedCount(), c.otherKeeps);
    img->Release();
    fetcher.Shutdown();
    other.Shutdown();
  }
}

TEST_F(FetcherTest, PausedFetcherHoldsCallersUntilResume) {
  SynthReader reader(16, 16, 10);
  Fetcher fetcher(&reader, 10, Str(""), AlphaSequenceLoader());
  Within([&] { fetcher.Flush(); });  // idle: at once
  auto f = std::async(std::launch::async, [&] { return fetcher.Fetch(SpecOf(4)); });
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_EQ(reader.totalReads, 0);
  fetcher.Resume();
  ImgBuffer* img = Within([&] { return f.get(); });
  img->Release();
  EXPECT_EQ(reader.totalReads, 1);
  fetcher.Shutdown();
}

TEST_F(FetcherTest, FlushDropsQueuedWorkAndWaitsForCallers) {
  SetFetchPrefs(1, 1, 2, 1, 8);
  SynthReader reader(16, 16, 40);
  Fetcher fetcher(&reader, 40, Str(""), AlphaSequenceLoader());
  reader.CloseGate();
  fetcher.Prefetch(SpecOf(0));
  ASSERT_TRUE(Eventually([&] { return reader.active == 1; }));
  for (int f = 1; f < 10; ++f) fetcher.Prefetch(SpecOf(f));
  for (int f = 10; f < 20; ++f) fetcher.Request(SpecOf(f));
  auto caller = std::async(std::launch::async, [&] { return fetcher.Fetch(SpecOf(30)); });
  // The first waiter makes the pool; its request is queued in the same hold
  // of the fetcher's lock, before the flush can look.
  ASSERT_TRUE(Eventually([&] { return fetcher.WaiterPoolSize() == 8; }));
  auto flush = std::async(std::launch::async, [&] { fetcher.Flush(); });
  EXPECT_EQ(flush.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  reader.OpenGate();
  Within([&] { flush.get(); });
  Within([&] { return caller.get(); })->Release();
  // Only the frame in progress and the one a caller waited for were read.
  EXPECT_EQ(reader.totalReads, 2);
  EXPECT_EQ(reader.readsOf[30], 1);
  fetcher.Resume();
  fetcher.Shutdown();
}

// One at a time (the preference, or a reader that does not allow parallel
// reads): a reader that splits its reads loads one at a time and decodes
// side by side; one that reads whole reads one frame at a time.
TEST_F(FetcherTest, OneReadAtATimeWhenAsked) {
  struct Case {
    int read1f, readsInFlight, parallelReader;
    bool split;
    int maxReads, maxLoads, minDecodes;
  };
  const Case cases[] = {{1, 4, 1, false, 1, 0, 0}, {0, 2, 1, false, 2, 0, 0}, {0, 4, 0, false, 1, 0, 0},
                        {1, 4, 1, true, 0, 1, 2},  {1, 4, 0, true, 0, 1, 2},   {0, 4, 0, true, 0, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.read1f << " " << c.readsInFlight << " " << c.parallelReader << " " << c.split);
    SetFetchPrefs(4, c.readsInFlight, 2, c.read1f, 8);
    SynthReader reader(16, 16, 32);
    reader.parallel = c.parallelReader;
    reader.split = c.split;
    reader.delayUs = 2000;
    Fetcher fetcher(&reader, 32, Str(""), AlphaSequenceLoader());
    // Reads ahead are sized by this: one at a time until a read is seen to
    // split, then as many as decode at once.
    const int before = fetcher.ParallelReads();
    for (int f = 0; f < 32; ++f) fetcher.Prefetch(SpecOf(f));
    for (int f = 0; f < 32; ++f) Within([&] { return fetcher.Fetch(SpecOf(f)); })->Release();
    const bool oneAtATime = c.read1f || !c.parallelReader;
    EXPECT_EQ(before, oneAtATime ? 1 : std::min(4, c.readsInFlight));
    EXPECT_EQ(fetcher.ParallelReads(), oneAtATime && !c.split ? 1 : std::min(4, c.readsInFlight));
    EXPECT_LE(reader.maxActive, c.maxReads);
    EXPECT_EQ(reader.maxLoading, c.maxLoads);
    EXPECT_GE(reader.maxDecoding, c.minDecodes);
    EXPECT_EQ(reader.totalReads, 32);
    fetcher.Shutdown();
  }
}

// A movie reads split: its decoder one frame at a time, each buffer made on
// the worker that asked, several at once, frames reached in any order. Each
// frame so read equals the same frame read whole by a reader of its own,
// one after another: size, depth, every sample and alpha, and metadata
// (8-bit frames with B-frames; 16-bit and float frames with alpha, a
// timecode and the movie's title). Once a read split, reads ahead are
// sized as for image files decoded apart.
TEST_F(FetcherTest, MovieFramesReadSplitEqualFramesReadWhole) {
  QM_NEED_FFMPEG();
  const std::string src = "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1";
  const std::string prores = src + " -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*X/W'\"" +
                             " -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le -metadata title=Harbour" +
                             " -timecode 01:00:00:00";
  struct Case {
    const char* name;
    std::string args;
    int processFormat;
    bool wide, alpha;
  };
  const Case cases[] = {{"split.mp4", src + " -c:v libx264 -pix_fmt yuv420p -g 6 -bf 2", 0, false, false},
                        {"split4444.mov", prores, -1, true, true},
                        {"split4444.mov", prores, 3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.processFormat);
    const std::string path = movietool::Movie(c.name, c.args);
    ASSERT_FALSE(path.empty());
    QTReader whole, split;
    for (QTReader* r : {&whole, &split}) {
      Str p(path.c_str());
      r->SetWriteIndex(0);
      ASSERT_EQ(r->Open(&p), 1);
    }
    const int n = whole.FrameCount();
    ASSERT_EQ(n, 24);
    SetFetchPrefs(4, 4, 2, 1, 4);
    Fetcher fetcher(&split, n, Str(path.c_str()), AlphaSequenceLoader());
    auto specOf = [&](int f) {
      FetchSpec s = SpecOf(f);
      s.wantAlpha = 1;
      s.processFormat = c.processFormat;
      return s;
    };
    for (int f = 0; f < n; ++f) fetcher.Prefetch(specOf(f));
    ReadOptions o;
    o.alphaRequest = 1;
    o.depthCode = c.processFormat;
    std::vector<uint16_t> got(4 * 64), want(4 * 64);
    for (int f = 0; f < n; ++f) {
      SCOPED_TRACE(f);
      ImgBuffer* a = Within([&] { return fetcher.Fetch(specOf(f)); });
      std::unique_ptr<ImgBuffer> b(whole.ReadFrame(f, &o));
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(a->Is16Bit(), b->Is16Bit());
      EXPECT_EQ(a->FloatKind(), b->FloatKind());
      EXPECT_EQ(a->GetSourceDepth(), b->GetSourceDepth());
      EXPECT_EQ(a->GetAlphaFormat(), c.alpha ? kAlphaPlane : kAlphaRemoved);
      EXPECT_EQ(a->GetAlphaFormat(), b->GetAlphaFormat());
      ASSERT_EQ(a->Wid(), 64);
      ASSERT_EQ(a->Hei(), 48);
      int differing = 0;
      for (int y = 0; y < 48; ++y) {
        a->GetRowRgba16(0, y, 64, got.data());
        b->GetRowRgba16(0, y, 64, want.data());
        differing += got != want;
      }
      EXPECT_EQ(differing, 0);
      ASSERT_EQ(a->MetaCount(), b->MetaCount());
      for (int i = 0; i < a->MetaCount(); ++i) EXPECT_STREQ(a->MetaFind(b->MetaKey(i)), b->MetaValue(i)) << i;
      EXPECT_EQ(std::string(a->MetaFind("timecode")).empty(), !c.wide);
      EXPECT_EQ(std::string(a->MetaFind("title")) == "Harbour", c.wide);
      a->Release();
    }
    EXPECT_EQ(fetcher.ParallelReads(), 4);
    fetcher.Shutdown();
  }
}

TEST_F(FetcherTest, WorkerAndReadSlotCounts) {
  struct Case {
    int framesInFlight, readsInFlight, pool, rdrthread, parallelReader;
    bool withReader;
    int workers, slots;
  };
  const Case cases[] = {
      {0, 0, 8, 2, 1, true, 8, 8},    {12, 12, 8, 2, 1, true, 12, 12},
      {12, 12, 8, 0, 1, true, 1, 12}, {12, 12, 0, 2, 1, true, 1, 12},
      {0, 0, 1, 2, 1, true, 1, 1},    {5, 0, 8, 1, 0, true, 1, 1},
      {5, 0, 8, 1, 1, true, 5, 5},    {12, 0, 8, 2, 1, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.framesInFlight << " " << c.readsInFlight << " " << c.pool << " "
                 << c.rdrthread << " " << c.parallelReader << " " << c.withReader);
    SetFetchPrefs(c.framesInFlight, c.readsInFlight, c.rdrthread, 1, c.pool);
    SynthReader reader(8, 8, 4);
    reader.parallel = c.parallelReader;
    Fetcher fetcher(c.withReader ? &reader : nullptr, 4, Str(""), AlphaSequenceLoader());
    EXPECT_EQ(fetcher.WorkerCount(), c.workers);
    EXPECT_EQ(fetcher.ReadSlotCount(), c.slots);
    Within([&] { fetcher.Shutdown(); });  // ends every idle worker
  }
}

TEST_F(FetcherTest, ManyCallersWaitAtOnce) {
  SynthReader reader(8, 8, 64);
  Fetcher fetcher(&reader, 64, Str(""), AlphaSequenceLoader());
  reader.CloseGate();
  std::vector<std::future<ImgBuffer*>> callers;
  for (int i = 0; i < 20; ++i)
    callers.push_back(
        std::async(std::launch::async, [&, i] { return fetcher.Fetch(SpecOf(i % 5)); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  reader.OpenGate();
  for (auto& c : callers) Within([&] { return c.get(); })->Release();
  EXPECT_EQ(fetcher.WaiterPoolSize() % 8, 0);
  EXPECT_LE(fetcher.WaiterPoolSize(), 24);
  for (int f = 0; f < 5; ++f) EXPECT_EQ(reader.readsOf[f], 1);
  fetcher.Shutdown();  // asserts every waiter came back
}

TEST_F(FetcherTest, InvalidateShotCountsAndEvictsStaleFrames) {
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;
  SynthReader reader(8, 8, 12);
  Fetcher fetcher(&reader, 12, Str(""), AlphaSequenceLoader());
  FetchSpec spec;
  for (int f = 0; f < 12; ++f) {  // the shot runs 0..9: 10 and 11 lie outside
    FetchSpec::Build(&spec, &scene, 0, f, EARLY_STAGE);
    Within([&] { return fetcher.Fetch(spec); })->Release();
  }
  EXPECT_EQ(fetcher.InvalidateShot(&scene, 0, 0), 2);
  // New levels from frame 3 on (interpolated from frame 0): 1..9 are stale.
  scene.SetShotLevelsKey(0, 3, 0.1, 0.5, 1);
  EXPECT_EQ(fetcher.InvalidateShot(&scene, 0, 0), 11);
  EXPECT_EQ(Within([&] { return fetcher.InvalidateShot(&scene, 0, 1); }), 11);
  EXPECT_EQ(fetcher.Cache().CachedCount(), 1);
  EXPECT_EQ(fetcher.InvalidateShot(&scene, 0, 0), 0);
  // Resumed: a fetch goes through.
  FetchSpec::Build(&spec, &scene, 0, 4, EARLY_STAGE);
  Within([&] { return fetcher.Fetch(spec); })->Release();
  EXPECT_EQ(reader.readsOf[4], 2);
  fetcher.Shutdown();
  scene.mondoDepth--;
}

TEST_F(FetcherTest, ReadMemoServesRepeatedReadsOfAFrame) {
  SynthReader reader(8, 8, 8);
  Fetcher fetcher(&reader, 8, Str(""), AlphaSequenceLoader());
  fetcher.BeginReadMemo();
  for (int round = 0; round < 3; ++round) {
    ImgBuffer* img = Within([&] { return fetcher.Fetch(SpecOf(3)); });
    ASSERT_NE(img, nullptr);
    EXPECT_NE(img->GetAttachment(), nullptr);  // a duplicate over the memo image
    img->Release();
    fetcher.DropFrame(3);
  }
  EXPECT_EQ(reader.readsOf[3], 1);
  fetcher.EndReadMemo();
  Within([&] { return fetcher.Fetch(SpecOf(3)); })->Release();
  EXPECT_EQ(reader.readsOf[3], 2);
  fetcher.Shutdown();
}

TEST_F(FetcherTest, PreprocessorWithoutAnImageCachesNothing) {
  FetchServicesHook hook;
  static std::atomic<int> calls{0};
  calls = 0;
  hook.preprocess = [](PrepSpecHolder* holder, int, ImgBuffer* img, int) -> ImgBuffer* {
    ++calls;
    if (holder->spec->frame != 2) return img;
    delete img;
    return nullptr;
  };
  InstallFetchServices(hook);
  SynthReader reader(8, 8, 8);
  Fetcher fetcher(&reader, 8, Str(""), AlphaSequenceLoader());
  EXPECT_EQ(Within([&] { return fetcher.Fetch(SpecOf(2)); }), nullptr);
  EXPECT_EQ(fetcher.Cache().CachedCount(), 0);
  ImgBuffer* img = Within([&] { return fetcher.Fetch(SpecOf(1)); });
  EXPECT_EQ(img->RefCount(), 2);
  img->Release();
  EXPECT_EQ(calls, 2);
  fetcher.Shutdown();
  InstallFetchServices(FetchServicesHook());
}

// Many callers on several shots, with prefetches, flushes, dropped frames
// and a small budget that keeps evicting. What it checks is the absence of
// races, lost wake-ups and leaks: every call returns, every image is the
// frame asked for, and the budget ends balanced.
TEST_F(FetcherTest, StressManyFetchersCallersAndFlushes) {
  SetFetchPrefs(4, 2, 2, 0, 8);
  FrameCacheList::SetLimit(16 * kMiB);  // about 85 frames of 192 KiB
  constexpr int kShots = 3, kFrames = 400, kCallers = 6, kCalls = 300;
  std::vector<std::unique_ptr<SynthReader>> readers;
  std::vector<std::unique_ptr<Fetcher>> fetchers;
  for (int s = 0; s < kShots; ++s) {
    readers.push_back(std::make_unique<SynthReader>(256, 256, kFrames));
    readers.back()->missing = {13, 77};
    fetchers.push_back(
        std::make_unique<Fetcher>(readers.back().get(), kFrames, Str(""), AlphaSequenceLoader()));
  }
  std::atomic<int> wrong{0};
  auto caller = [&](int seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < kCalls; ++i) {
      Fetcher& f = *fetchers[rng() % kShots];
      int frame = static_cast<int>(rng() % kFrames);
      switch (rng() % 4) {
        case 0:
          f.Prefetch(SpecOf(frame));
          break;
        case 1:
          f.Request(SpecOf(frame));
          break;
        default: {
          ImgBuffer* img = f.Fetch(SpecOf(frame));
          if (!img || img->frame != frame) ++wrong;
          if (img) img->Release();
        }
      }
    }
  };
  auto flusher = [&] {
    for (int i = 0; i < 40; ++i) {
      Fetcher& f = *fetchers[i % kShots];
      if (i % 3 == 0) {
        f.DropPending();
        f.DropFrame(i);
      } else {
        f.Flush();
        f.Resume();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  Within(
      [&] {
        std::vector<std::thread> threads;
        for (int c = 0; c < kCallers; ++c) threads.emplace_back(caller, c + 1);
        threads.emplace_back(flusher);
        for (auto& t : threads) t.join();
        return 0;
      },
      240);
  EXPECT_EQ(wrong, 0);
  for (auto& f : fetchers) Within([&] { f->Shutdown(); });
  fetchers.clear();
  EXPECT_EQ(FrameCacheList::Used(), 0);
  EXPECT_EQ(FrameCacheList::CacheCount(), 0);
}

}  // namespace
