/*
 * Drives the plug-in host and checks what comes back: refused loads, call answers, log text,
 * cached buffers, parameters, prompts and images. A typical test stages the support folder, loads
 * a library by bare file name, fills an MLCallContext, and then either enters the plug-in through
 * CallPluginMain or calls a host callback directly with that context. The cache tests share one
 * host and a fake clock, so idle time passes only when a test moves it. The scene tests add a shot
 * for the callbacks that read frames. Environment variables and the support folder belong to the
 * whole process, so a test that changes them clears or restores them before later tests run.
 */
#include "ml/nerovahost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/mloutputs.h"
#include "ml/nerova/tests/pluginfixture.h"
#include "ml/tests/mlfixture.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "testing/threadless.h"

namespace {

// The log capture is a member, so it already listens when a test builds its host and still holds
// the lines after that host is gone.
class HostTest : public testing::Test {
protected:
  // The folder has to be staged before a host is built, because the constructor looks for the bare
  // file name there.
  void SetUp() override { PluginSupport(); }
  std::unique_ptr<NerovaHost> Load(const char* file = "libNerovaTestPlugin.so") {
    return std::make_unique<NerovaHost>(file);
  }
  // Registration as the operators do it (modes 2, then 1); the model list.
  static std::vector<MLModelEntry> Register(NerovaHost* host, MLCallContext* c, int target) {
    c->target = target;
    c->callMode = 2;
    // These are EXPECT because a fatal ASSERT cannot return from a function that has a result.
    // Callers therefore check the size of the list before they index it.
    EXPECT_EQ(NerovaHost::CallPluginMain(host, c), 0);
    c->callMode = 1;
    EXPECT_EQ(NerovaHost::CallPluginMain(host, c), 0);
    return host->Models();
  }
  LogCapture log;
};

// A host without its library is still a valid object to call: CallPluginMain answers 2 for modes 1
// to 4 instead of entering code that is not there.
TEST_F(HostTest, MissingLibraryPrintsOneLineAndEveryCallFails) {
  testing::internal::CaptureStderr();
  auto host = Load("libAbsent.so");
  const std::string err = testing::internal::GetCapturedStderr();
  // Counting the line ends holds the message to one complete line without tying the test to the
  // system loader's wording.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(host->Loaded());
  MLCallContext c;
  for (int mode : {1, 2, 3, 4}) {
    c.callMode = mode;
    EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), 2);
  }
}

// The plug-in itself was loaded with no check: a link to a library
// elsewhere, or a plug-in that others may write, is never opened.
TEST_F(HostTest, TheLibraryIsCheckedBeforeItLoads) {
  // Both files are put in the plug-in folder itself under bare names, so the name rule is met and
  // only the link or the file mode is left as a reason to refuse them.
  const std::string sdk = PluginSupport() + "/support/ml_sdk/";
  std::filesystem::create_symlink(NEROVA_TESTPLUGIN, sdk + "libLinked.so");
  std::filesystem::copy_file(NEROVA_TESTPLUGIN, sdk + "libOpen.so");
  // Mode 0757 lets others write but not the group, so one of the two bits alone must be enough.
  // chmod sets it outright, whatever the umask did to the copy.
  ASSERT_EQ(chmod((sdk + "libOpen.so").c_str(), 0757), 0);
  const struct {
    const char* file;
    const char* why;
  } cases[] = {{"libLinked.so", ", outside "}, {"libOpen.so", " is writable by group or others"}};
  for (const auto& k : cases) {
    testing::internal::CaptureStderr();
    auto host = Load(k.file);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host->Loaded()) << k.file;
    EXPECT_NE(err.find("untrusted library " + sdk + k.file + ": "), std::string::npos) << err;
    EXPECT_NE(err.find(k.why), std::string::npos) << err;
  }
  EXPECT_TRUE(Load()->Loaded());  // a copy of the same library in the folder
}

TEST_F(HostTest, OnlyBareFileNamesInThePluginFolderLoad) {
  // The stand-in exists one folder up under this name; it must not be reached.
  std::filesystem::copy_file(NEROVA_TESTPLUGIN, PluginSupport() + "/support/escape.so",
                             std::filesystem::copy_options::overwrite_existing);
  for (const char* name : {"../escape.so", "", "/tmp/escape.so", ".."}) {
    testing::internal::CaptureStderr();
    auto host = Load(name);
    // The text is dropped since only the refusal counts here, but the capture must still be ended
    // in each round: gtest allows one stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host->Loaded()) << name;
  }
}

TEST_F(HostTest, RegistrationFillsTheModelListAndFolders) {
  auto host = Load("libNerovaFault.so");
  ASSERT_TRUE(host->Loaded());
  MLCallContext c;
  const auto models = Register(host.get(), &c, 4);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].identifier, "fault");
  EXPECT_EQ(models[0].displayName, "Fault");
  EXPECT_EQ(models[0].description, "Misbehaves on purpose");
  // String 1 is the models folder beside the plug-in and string 2 the cache folder, which has to
  // exist once it has been handed out. An id past them gives an empty pointer, not an empty text.
  EXPECT_EQ(ML::text(host->getParamString(&c, 1)), PluginSupport() + "/support/ml_sdk/models");
  EXPECT_EQ(ML::text(host->getParamString(&c, 2)), PluginSupport() + "/caches/MLCache");
  EXPECT_TRUE(std::filesystem::is_directory(PluginSupport() + "/caches/MLCache"));
  EXPECT_FALSE(host->getParamString(&c, 3));
}

TEST_F(HostTest, CpuFallbackIsLogged) {
  auto host = Load();
  // The variable must be set before the call that makes the plug-in choose its back end, and is
  // removed afterwards so that later tests in this process do not fall back as well.
  setenv("NEROVA_TESTPLUGIN_BACKEND", "ort_cpu", 1);
  MLCallContext c;
  c.target = 7;
  c.callMode = 2;
  EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), 0);
  unsetenv("NEROVA_TESTPLUGIN_BACKEND");
  EXPECT_NE(log.Text().find(">>> Mask ML fell back to CPU processing, which is very slow!!"), std::string::npos);
  EXPECT_TRUE(host->Models().empty());  // the stand-in lists no models
}

// The model index picks how the fault library ends a mode 3 call. Model 1 shows an answer of 1
// passed back unchanged. Models 3 and 4 show exceptions that stop at the host and become answer 2:
// one that carries a text is logged and also printed on standard output, one of unknown type is
// only logged.
TEST_F(HostTest, AnswersAndExceptionsOfThePlugin) {
  struct Case {
    int model;
    int answer;
    const char* logged;  // in the error log, or null
    const char* printed;
  } cases[] = {
      {1, 1, nullptr, ""},
      {2, 2, "[E] the fault plug-in failed", ""},
      {3, 2, "Error: fault plug-in exploded", "Error: fault plug-in exploded\n"},
      {4, 2, "Unknown Error", ""},
  };
  for (const Case& k : cases) {
    // A fresh capture for each row, so that a line logged by an earlier row cannot satisfy a later
    // one.
    LogCapture own;
    auto host = Load("libNerovaFault.so");
    MLCallContext c;
    c.callMode = 3;
    c.target = 7;
    c.modelIndex = k.model;
    testing::internal::CaptureStdout();
    EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), k.answer) << k.model;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), k.printed) << k.model;
    if (k.logged) {
      EXPECT_NE(own.Text().find(k.logged), std::string::npos) << k.model;
    }
  }
}

// Thrown strings and C strings are taken as the error text, while other types such as a double
// become "Unknown Error". Only the null pointer's text ends with a line feed. The same string is
// passed each time, so each call has to replace what was there and not append to it.
TEST_F(HostTest, DescribesEveryKindOfException) {
  std::string out;
  DescribePluginException(nullptr, &out);
  EXPECT_EQ(out, "Unknown Error\n");
  DescribePluginException(std::make_exception_ptr(std::string("text")), &out);
  EXPECT_EQ(out, "Error: text");
  DescribePluginException(std::make_exception_ptr("c text"), &out);
  EXPECT_EQ(out, "Error: c text");
  DescribePluginException(std::make_exception_ptr(3.5), &out);
  EXPECT_EQ(out, "Unknown Error");
}

// The shutdown entry is optional: its absence stops neither the load nor a later call.
TEST_F(HostTest, LibraryWithoutShutdownEntryStillServes) {
  auto host = Load("libNerovaFaultNoShutdown.so");
  ASSERT_TRUE(host->Loaded());
  MLCallContext c;
  c.callMode = 2;
  c.target = 7;
  EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), 0);
  host.reset();  // must not call a missing entry
}

// Four plug-in threads at once use the cache, the progress report and the
// input images; the cache serialises them.
TEST_F(HostTest, PluginThreadsCallTheHostTogether) {
  auto host = Load("libNerovaFault.so");
  MLCallContext c;
  c.callMode = 3;
  c.target = 7;
  c.modelIndex = 5;
  c.cacheKeyPrefix = "p";
  // Atomic because the callback runs on the plug-in's threads. The totals are read as soon as the
  // call returns, so the threads must have finished by then; a lost report or a key stored twice
  // would change the 100 or the 3.
  std::atomic<int> reports{0};
  c.progressCallback = [&](float) { ++reports; };
  EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), 0);
  EXPECT_EQ(reports, 100);
  EXPECT_EQ(host->CacheCount(), 3);
}

// Everything inside the folder goes, the folder stays, and a link inside
// goes without what it points at.
TEST_F(HostTest, ClearingTheCacheFolderKeepsItAndWhatLinksPointAt) {
  const std::string folder = GetMLCacheFolder();
  std::filesystem::create_directories(folder + "/model/a");
  WriteTextFile(folder + "/model/a/features.bin", "x");
  WriteTextFile(folder + "/top.bin", "y");
  const std::string outside = MakeTempDir("outside");
  WriteTextFile(outside + "/keep.txt", "keep");
  std::filesystem::create_directory_symlink(outside, folder + "/link");
  ClearMLCacheFolder();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(ReadTextFile(outside + "/keep.txt"), "keep");
}

// --- compute cache ---

int64_t fakeNow = 0;
// A plain function over a global, as the host takes the clock as a function pointer. It counts
// nanoseconds, so a step of 59'000'000'000 is 59 seconds.
int64_t FakeClock() { return fakeNow; }

// Counts its runs through `data`, which shows whether a request was computed or served from the
// cache. Null is allowed, since many tests do not count.
ML::Result<ML::Void> Fill(MLCallContext*, void* data, const ML::Ptr<ML::Buffer>&) {
  if (data) ++*static_cast<int*>(data);
  return {};
}
// Fail reports its error in the result and Throw, below, by an exception; the host has to give the
// caller the same kind of answer for both.
ML::Result<ML::Void> Fail(MLCallContext*, void*, const ML::Ptr<ML::Buffer>&) {
  return ML::failure<ML::Void>("no features");
}
ML::Result<ML::Void> Throw(MLCallContext*, void*, const ML::Ptr<ML::Buffer>&) {
  throw std::runtime_error("compute broke");
}

class CacheTest : public HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    fakeNow = 1'000'000'000;
    // Installed before the host is loaded, so that whatever time the host notes comes from the
    // fake clock.
    SetMLSteadyClock(FakeClock);
    host = Load();
    c.cacheKeyPrefix = "3412120207895238142_1";
  }
  void TearDown() override {
    // The host goes before the real clock comes back, so it is never left running across the jump
    // from fake to real time.
    host.reset();
    SetMLSteadyClock(nullptr);
  }
  // `computed` is passed on as the data of Fill, so it rises by one on a miss and stays as it was
  // on a hit.
  ML::Result<ML::Ptr<ML::Buffer>> Get(const std::string& key, uint64_t bytes = 16, int* computed = nullptr) {
    return host->getCachedBuffer(&c, computed, ML::makeString(key), bytes, Fill);
  }
  std::unique_ptr<NerovaHost> host;
  MLCallContext c;
};

TEST_F(CacheTest, KeysJoinPrefixTextAndModel) {
  int computed = 0;
  auto a = Get("abc", 16, &computed);
  // The key is the prefix, the text and the model index joined by underscores, here "abc" and
  // model 0. The same text under model 1 is therefore another entry, which is computed anew and
  // brings the count to 2.
  EXPECT_TRUE(host->CacheHas("3412120207895238142_1_abc_0"));
  auto again = Get("abc", 16, &computed);
  EXPECT_EQ(computed, 1);
  // A hit hands out the very buffer that was stored, not a copy, so its holders share the same
  // memory.
  EXPECT_EQ(again.value.get(), a.value.get());
  c.modelIndex = 1;
  Get("abc", 16, &computed);
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(host->CacheCount(), 2);
}

// With no thread to trim it (an address-space limit) the cache still
// computes and keeps a buffer, and nothing trims it; before, the trim
// thread's start failed the request that filled it.
TEST_F(CacheTest, WithNoThreadToTrimTheBufferIsStillKept) {
  EXPECT_EQ(RunWithoutThreads([this] {
              int computed = 0;
              auto a = Get("abc", 16, &computed);
              return a.code == 0 && a.value && computed == 1 && host->CacheHas("3412120207895238142_1_abc_0");
            }),
            "refused and said");
}

// A miss in findCachedBuffer is no error: the code is 0 and the value empty, so a caller must test
// the value. The trim thread starts with the first getCachedBuffer, so a host that only looks
// things up never has one.
TEST_F(CacheTest, FindNeverComputesOrStartsTheThread) {
  auto r = host->findCachedBuffer(&c, ML::makeString("nothing"));
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(r.value);
  EXPECT_FALSE(host->HasTrimThread());
  Get("x");
  EXPECT_TRUE(host->HasTrimThread());
  EXPECT_TRUE(host->findCachedBuffer(&c, ML::makeString("x")).value);
}

TEST_F(CacheTest, FailedComputationsAreAnsweredAndNotKept) {
  auto r = host->getCachedBuffer(&c, nullptr, ML::makeString("k"), 8, Fail);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(ML::text(r.message), "no features");
  EXPECT_FALSE(r.value);
  // The same key is used again on purpose: had the failed buffer been kept, this call would be a
  // hit and Throw would not run. The exception is caught in the host, logged, and answered with
  // its text and code 2, like a reported failure.
  auto t = host->getCachedBuffer(&c, nullptr, ML::makeString("k"), 8, Throw);
  EXPECT_EQ(t.code, 2);
  EXPECT_EQ(ML::text(t.message), "compute broke");
  EXPECT_NE(log.Text().find("compute broke"), std::string::npos);
  EXPECT_EQ(host->CacheCount(), 0);
}

TEST_F(CacheTest, SevenHundredMegabyteEntriesAllStay) {
  // This runs under the default limits: when the seventh entry arrives, 600'000'000 bytes are held
  // and still nothing is evicted.
  for (int i = 0; i < 7; ++i) Get("e" + std::to_string(i), 100'000'000);
  EXPECT_EQ(host->CacheCount(), 7);
  EXPECT_EQ(host->CacheBytes(), 700'000'000u);
}

TEST_F(CacheTest, OverTheByteLimitEachInsertionEvictsOneOldest) {
  host->byteLimit = 500;  // the rule at a size a test can hold
  // The sixth entry arrives while 500 bytes are held, which is at the limit but not over it, so
  // nothing goes and the total becomes 600.
  for (int i = 0; i < 6; ++i) Get("e" + std::to_string(i), 100);
  EXPECT_EQ(host->CacheCount(), 6);  // 600 bytes: tolerated until the next insertion
  // This asks for the default 16 bytes yet is served by the kept 100-byte buffer: the key alone
  // decides a hit, and the total stays at 600.
  Get("e0");                         // touched: now the newest
  // Now 600 bytes are held, over the limit, so the oldest entry goes. That is e1, because e0 was
  // just touched. The total ends at 600 - 100 + 100 = 600, still over the limit, as one insertion
  // removes one entry only.
  Get("e6", 100);
  EXPECT_EQ(host->CacheCount(), 6);
  EXPECT_FALSE(host->CacheHas("3412120207895238142_1_e1_0"));
  EXPECT_TRUE(host->CacheHas("3412120207895238142_1_e0_0"));
  EXPECT_EQ(host->CacheBytes(), 600u);
}

// CheckIdle is called directly, so the test need not wait for the trim thread. The idle time
// counts from the last use: 59 s leave all five entries, 61 s leave the two used last, e3 and e4.
TEST_F(CacheTest, IdleForAMinuteKeepsTwoNewest) {
  for (int i = 0; i < 5; ++i) Get("e" + std::to_string(i));
  fakeNow += 59'000'000'000;
  host->CheckIdle();
  EXPECT_EQ(host->CacheCount(), 5);
  fakeNow += 2'000'000'000;  // 61 s
  host->CheckIdle();
  EXPECT_EQ(host->CacheCount(), 2);
  EXPECT_TRUE(host->CacheHas("3412120207895238142_1_e4_0"));
  EXPECT_TRUE(host->CacheHas("3412120207895238142_1_e3_0"));
  // Two more entries make four and restart the minute, so the next check after 61 s cuts the count
  // to two once more.
  Get("e5");
  Get("e6");
  fakeNow += 61'000'000'000;
  host->CheckIdle();
  EXPECT_EQ(host->CacheCount(), 2);
  Get("e7");  // used again: the next idle minute trims again
  EXPECT_EQ(host->CacheCount(), 3);
  fakeNow += 61'000'000'000;
  host->CheckIdle();
  EXPECT_EQ(host->CacheCount(), 2);
}

TEST_F(CacheTest, TrimCacheEmpties) {
  for (int i = 0; i < 3; ++i) Get("e" + std::to_string(i));
  // The argument is the number of entries to keep, not the number to remove.
  host->TrimCache(1);
  EXPECT_EQ(host->CacheCount(), 1);
  host->TrimCache(0);
  EXPECT_EQ(host->CacheCount(), 0);
  EXPECT_EQ(host->CacheBytes(), 0u);
}

// --- the operations ---

TEST_F(HostTest, IntegerAndFloatParameters) {
  auto host = Load();
  MLCallContext c;
  ImgBuffer* masks[3] = {NewMono24(2, 2, nullptr, 1), NewMono24(2, 2, nullptr, 1), NewMono24(2, 2, nullptr, 1)};
  // The masks are given out of order, but the host numbers them by frame: index 0 is frame 5,
  // index 1 frame 12 and index 2 frame 30.
  c.keyframeMasks = {{30, masks[0]}, {5, masks[1]}, {12, masks[2]}};
  c.modelIndex = 2;
  struct Case {
    int id, index, want;
  } cases[] = {{3, 0, 2}, {300, 0, 1}, {301, 0, 3}, {302, 0, 5}, {302, 2, 30}, {302, 3, -1},
               {302, -1, -1}, {303, 0, 0}, {304, 0, -1}, {999, 0, -1}};
  // Id 3 is the model index, 301 the number of keyframe masks and 302 the frame of the mask at
  // `index`. An index outside 0 to 2 gives -1, as does an unknown id.
  for (const Case& k : cases) EXPECT_EQ(host->getParamInt(&c, k.id, k.index), k.want) << k.id << " " << k.index;
  EXPECT_EQ(host->getParamFloat(&c, 4), 1.0f);
  EXPECT_EQ(host->getParamFloat(&c, 5), -1.0f);
  EXPECT_EQ(host->reserved5(&c), -1);
  EXPECT_FALSE(host->isCancelled(&c));
  // The masks were never given a reference and the context holds plain pointers to them, so they
  // are deleted directly and not released.
  for (ImgBuffer* m : masks) delete m;
}

TEST_F(HostTest, PromptsBecomePixels) {
  auto host = Load();
  MLCallContext c;
  c.target = 7;
  c.outputWidth = 1920;
  c.outputHeight = 1080;
  MLPromptSet& p = c.prompts[3];
  // Prompts run from -1 to 1 over the frame and become pixels by (v + 1) / 2 * size - 0.5, with
  // pixel centres on whole numbers. Across 1920 pixels, -1 gives -0.5 and 1 gives 1919.5; a y of 0
  // across 1080 gives 539.5.
  p.positive = {{"a", {-1, -1}}, {"b", {1, 1}}};
  p.rects = {{"r", {-1, 0, 0, 1}}};
  auto pts = host->getInputBuffer(&c, 3, 900);
  ASSERT_TRUE(pts.value);
  // Two points of two floats each, packed as x, y, x, y: 2 * 2 * 4 = 16 bytes.
  ASSERT_EQ(pts.value->size(), 16u);
  const float* f = static_cast<const float*>(pts.value->get());
  EXPECT_FLOAT_EQ(f[0], -0.5f);
  EXPECT_FLOAT_EQ(f[1], -0.5f);
  EXPECT_FLOAT_EQ(f[2], 1919.5f);
  EXPECT_FLOAT_EQ(f[3], 1079.5f);
  auto rects = host->getInputBuffer(&c, 3, 902);
  ASSERT_TRUE(rects.value);
  const float* q = static_cast<const float*>(rects.value->get());
  EXPECT_FLOAT_EQ(q[0], -0.5f);
  EXPECT_FLOAT_EQ(q[1], 539.5f);
  EXPECT_FLOAT_EQ(q[2], 959.5f);
  EXPECT_FLOAT_EQ(q[3], 1079.5f);
  EXPECT_FALSE(host->getInputBuffer(&c, 3, 901).value);  // no negative points
  EXPECT_FALSE(host->getInputBuffer(&c, 4, 900).value);  // no prompts at that frame
  EXPECT_FALSE(host->getInputBuffer(&c, 3, 903).value);
  // The same frame and id gave points a moment ago; with target 4 the host answers with no buffer
  // although the prompts are still in the context.
  c.target = 4;
  EXPECT_FALSE(host->getInputBuffer(&c, 3, 900).value);
}

TEST_F(HostTest, OutputImagesByKind) {
  auto host = Load();
  MLOutputStore store(1);
  MLCallContext c;
  c.outputStore = &store;
  c.outputWidth = 8;
  c.outputHeight = 4;
  c.monoOutputs = true;
  c.renderRect = {0, 0, 16, 16};
  auto perFrame = host->getOutputImage(&c, 9, {0, -1});
  ASSERT_TRUE(perFrame.value);
  EXPECT_EQ(perFrame.value->getChannelFormat(), 2);
  EXPECT_EQ(perFrame.value->getRect().x1, 16);  // the render rectangle, whatever the size
  ASSERT_EQ(store.perFrame.count(9), 1u);
  // The image handed to the plug-in is a view on the buffer in the store, so what the plug-in
  // writes is in the store at once, with no copy back.
  EXPECT_EQ(perFrame.value->getData(), [&] {
    void* px = nullptr;
    store.perFrame[9].buffer->GetLayout(nullptr, &px, nullptr);
    return px;
  }());
  // An output nobody asked for is an empty value with code 0, which the plug-in can tell from a
  // failure.
  auto colour = host->getOutputImage(&c, 9, {1, -1});
  EXPECT_EQ(colour.code, 0);
  EXPECT_FALSE(colour.value);  // not wanted
  c.wantColorized = true;
  colour = host->getOutputImage(&c, 9, {1, -1});
  ASSERT_TRUE(colour.value);
  EXPECT_EQ(colour.value->getChannelFormat(), 5);
  // Asking for index 2 grows the list to three slots, but only the requested one gets a buffer;
  // readers must expect empty slots before it.
  auto indexed = host->getOutputImage(&c, 9, {2, 2});
  EXPECT_EQ(store.indexed.size(), 3u);
  EXPECT_TRUE(store.indexed[2].buffer);
  EXPECT_FALSE(store.indexed[0].buffer);
  EXPECT_THROW(host->getOutputImage(&c, 9, {2, -2}), std::length_error);
  ImgBuffer* preset = NewMono24(8, 4, nullptr, 1);
  // This is the test's own reference, the first one. The image returned below adds a second and
  // gives it back when it is dropped, so the count goes 1, 2, 1 and the preset outlives its use as
  // an output.
  preset->AddRef();
  c.presetOutput = preset;
  auto pooled = host->getOutputImage(&c, 9, {2, 0});
  EXPECT_EQ(preset->RefCount(), 2);
  pooled.value.reset();
  EXPECT_EQ(preset->RefCount(), 1);
  preset->Release();
  c.noAllocation = true;
  // With allocation off the caller still gets an image object, but its data is null, so a
  // non-empty value alone does not mean there are pixels to write.
  auto none = host->getOutputImage(&c, 10, {0, -1});
  ASSERT_TRUE(none.value);
  EXPECT_EQ(none.value->getData(), nullptr);
}

TEST_F(HostTest, ModelLoadingReportsEachPairOnce) {
  auto host = Load();
  std::atomic<bool> flag{false};
  std::vector<bool> seen;
  MLCallContext c;
  c.modelLoadedFlag = &flag;
  // Only a start followed by its end is reported. The first 0 has no start before it, the third 0
  // repeats an end and 7 is neither, so just true and false arrive. The loaded flag stays set
  // after the pair.
  c.modelLoadingCallback = [&](bool b) { seen.push_back(b); };
  host->setModelLoading(&c, 0);  // nothing started
  EXPECT_TRUE(seen.empty());
  host->setModelLoading(&c, 1);
  host->setModelLoading(&c, 0);
  host->setModelLoading(&c, 0);
  host->setModelLoading(&c, 7);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(flag);
}

// A truncated network once left "ModelLoaded" at 1 after the load failed.
TEST_F(HostTest, AFailedLoadLeavesNoModelLoaded) {
  auto host = Load("libNerovaFault.so");
  std::atomic<bool> flag{false};
  MLCallContext c;
  c.callMode = 4;
  c.target = 7;
  c.modelLoadedFlag = &flag;
  // The flag is carried from step to step. Models 7 and 6 show a load that succeeds and one that
  // fails, and only the failed load clears the flag. Model 2 fails without touching it: false
  // stays false in the fourth step and true stays true in the last.
  const struct {
    int model, answer;
    bool loaded;
  } steps[] = {{7, 0, true}, {0, 0, true}, {6, 2, false}, {2, 2, false}, {7, 0, true}, {2, 2, true}};
  for (const auto& k : steps) {
    c.modelIndex = k.model;
    EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), k.answer) << k.model;
    EXPECT_EQ(flag.load(), k.loaded) << k.model;
  }
}

TEST_F(HostTest, DeviceIdAndBackendFromTheEnvironment) {
  auto host = Load();
  MLCallContext c;
  // Cleared first, because the shell that starts the tests may have set it.
  unsetenv("WQL_ML_DEVICE_ID");
  EXPECT_EQ(host->getDeviceId(&c), -1);
  setenv("WQL_ML_DEVICE_ID", "2", 1);
  EXPECT_EQ(host->getDeviceId(&c), 2);
  setenv("WQL_ML_DEVICE_ID", "gpu", 1);
  // Text that is not a number throws instead of counting as unset, which would be -1.
  EXPECT_THROW(host->getDeviceId(&c), std::invalid_argument);
  unsetenv("WQL_ML_DEVICE_ID");
  unsetenv("WQL_ML_BACKEND");
  EXPECT_EQ(ML::text(host->getBackendName(&c)), "");
  setenv("WQL_ML_BACKEND", "coreml", 1);
  EXPECT_EQ(ML::text(host->getBackendName(&c)), "coreml");
  unsetenv("WQL_ML_BACKEND");
}

// The staged plug-in with the real back end beside it, in a support folder
// of its own: its models are listed, a render loads the back end (and fails
// in the model, whose type is not built yet), and the host's end shuts the
// plug-in down and with it the back end.
TEST_F(HostTest, TheStagedPluginAnswersWithTheRealBackEnd) {
  const std::string root = MakeTempDir("mlstaged");
  const std::string sdk = root + "/support/ml_sdk";
  std::filesystem::create_directories(sdk + "/models");
  for (const char* file : {"libNerova.so", "libNerovaEngine_coreml.so", "nerova_engine.json"})
    std::filesystem::copy_file(std::string(ML_SDK) + "/" + file, sdk + "/" + file);
  std::ofstream(sdk + "/models/interactive_segmentation_config.json")
      << R"({"availableModels": [{"modelType": "sam", "modelId": "sam_b", "modelDisplayName": "SAM Base",)"
      << R"( "modelDescription": "Segments"}, {"modelType": "sam", "modelId": "sam_l",)"
      << R"( "modelDisplayName": "SAM Large", "modelDescription": "Segments more"}]})";
  // The folder is a global C string on the heap, hence strdup and free. It is swapped only while
  // the host is built; the registration after that still finds the models under `root`, so the
  // host goes on using the folder it was built with.
  char* const saved = SupportFolder;
  SupportFolder = strdup((root + "/support").c_str());
  auto host = std::make_unique<NerovaHost>(kNerovaLibraryFile);
  free(SupportFolder);
  SupportFolder = saved;
  ASSERT_TRUE(host->Loaded());
  MLCallContext c;
  const auto models = Register(host.get(), &c, 7);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[1].identifier, "sam_l");
  EXPECT_EQ(models[1].displayName, "SAM Large");
  EXPECT_EQ(models[1].description, "Segments more");
  // The back end is loaded and initialised; these records name no networks,
  // so the segmentation model refuses them.
  c.callMode = 4;
  c.modelIndex = 1;
  EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), 2);
  const std::string logged = log.Text();
  EXPECT_NE(logged.find("[Nerova] [E] "), std::string::npos) << logged;
  EXPECT_NE(logged.find("SAM model params need \"archId\""), std::string::npos) << logged;
  const std::string plugin = sdk + "/libNerova.so", engine = sdk + "/libNerovaEngine_coreml.so";
  EXPECT_TRUE(ML::Testing::isLoaded(plugin));
  EXPECT_TRUE(ML::Testing::isLoaded(engine));
  // Dropping the host must unload both libraries. The checks just before show that both were
  // loaded, so the two below cannot pass merely because nothing was ever opened.
  host.reset();
  EXPECT_FALSE(ML::Testing::isLoaded(plugin));
  EXPECT_FALSE(ML::Testing::isLoaded(engine));
}

class SceneHostTest : public HostTest {
protected:
  SceneHostTest() : scene(1) {}
  void SetUp() override {
    HostTest::SetUp();
    NewScene(&scene);
    InstallShotImages(kShotImagesOfShots);
    scene.ResyncShots();
  }
  // The shots are closed here because the scene, a member, is destroyed only after TearDown.
  void TearDown() override { scene.CloseAllShots(); }
  QilI scene;
};

TEST_F(SceneHostTest, InputImagesOfTheShot) {
  auto host = Load();
  MLCallContext c;
  c.scene = &scene;
  c.shotIndex = 0;
  c.callMode = 4;
  // The context names the object by its unique id and not by its place, so an object that has gone
  // is noticed: the id raised by 1000 below matches none and gives code 2.
  scene.Get(DT_LONG, &c.objectId, 8, A_OBJ, 0, ObjF::UniqueId);
  // An empty rectangle asks for the whole frame, here 1920 by 1080.
  auto frame = host->getInputImage(&c, 2, {0, 0, 0, 0}, {0, -1});
  ASSERT_EQ(frame.code, 0);
  ASSERT_TRUE(frame.value);
  EXPECT_EQ(frame.value->getRect().x1, 1920);
  EXPECT_EQ(frame.value->getRect().y1, 1080);
  EXPECT_NE(frame.value->getData(), nullptr);

  c.callMode = 3;  // preparing reads no frame
  // With no frame read, the size of the image comes from the render rectangle, and its data is
  // null.
  c.renderRect = {0, 0, 5, 5};
  auto prepared = host->getInputImage(&c, 2, {0, 0, 0, 0}, {0, -1});
  EXPECT_EQ(prepared.value->getData(), nullptr);
  EXPECT_EQ(prepared.value->getRect().x1, 5);

  c.callMode = 4;
  c.shotIndex = 5;  // out of range: an error, never an assertion
  auto outside = host->getInputImage(&c, 2, {0, 0, 0, 0}, {0, -1});
  EXPECT_EQ(outside.code, 2);
  EXPECT_FALSE(outside.value);
  c.shotIndex = 0;
  EXPECT_EQ(host->getInputImage(&c, -1, {0, 0, 0, 0}, {0, -1}).code, 2);  // never the fetcher's assertion
  c.objectId += 1000;  // the object has gone
  EXPECT_EQ(host->getInputImage(&c, 2, {0, 0, 0, 0}, {0, -1}).code, 2);

  ImgBuffer* mask = NewMono24(4, 4, nullptr, 1);
  mask->AddRef();
  // The object id still matches nothing at this point, yet the mask is found: masks come from the
  // context by frame number and need no object in the scene. Frame 8 has none and gives an empty
  // value.
  c.keyframeMasks[7] = mask;
  auto key = host->getInputImage(&c, 7, {0, 0, 0, 0}, {2, 0});
  ASSERT_TRUE(key.value);
  EXPECT_EQ(key.value->getChannelFormat(), 2);
  EXPECT_FALSE(host->getInputImage(&c, 8, {0, 0, 0, 0}, {2, 0}).value);
  // The image is dropped first, so that nothing views the mask when the test gives up its own
  // reference.
  key.value.reset();
  mask->Release();
}

}  // namespace
