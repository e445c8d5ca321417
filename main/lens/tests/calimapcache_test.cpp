// The map cache and the loader: preset refreshes, maps asked for by path,
// image maps with their companion, reloads, the lock around the list, and a
// fetch specification holding the shot's preset map.
#include "lens/calimapcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "image/fetchspec.h"
#include "lens/calimap.h"
#include "lens/lenspresets.h"
#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

std::string Curve(const char* title, double k) {
  std::string s = std::string("<Lens title=\"") + title + "\">\n <DATA>\n";
  for (int i = 0; i <= 20; ++i) {
    const double r = i * 0.1;
    s += "  <sample rin=\"" + std::to_string(r) + "\" rout=\"" + std::to_string(r * (1 + k * r * r)) + "\"/>\n";
  }
  return s + " </DATA>\n</Lens>\n";
}

// A file time of its own, so a rewrite is seen whatever the clock's grain.
void SetFileTime(const std::string& path, long seconds) {
  struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

// oiiotool, the outside tool the image-file tests use, makes the image maps.
bool MakeImage(const std::string& path, int w, int h, const char* rgb) {
  const std::string cmd = "oiiotool --pattern constant:color=" + std::string(rgb) + " " + std::to_string(w) + "x" +
                          std::to_string(h) + " 3 -d float -o '" + path + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestFolder();
    SetLensPresets({});
  }
  void TearDown() override { SetLensPresets({}); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    WriteTextFile(path, text);
    return path;
  }
  // The map of that name, without keeping the caller's reference (the
  // cache keeps its own).
  CaliMap* Peek(const char* name) {
    CaliMap* m = cache.Get(Str(name));
    if (m) m->Release();
    return m;
  }
  std::string dir;
  CaliMapCache cache;
};

TEST_F(Cache, ARefreshReloadsExactlyTheEditedPresetAndDropsMapsAddedByPath) {
  const std::string a = Write("a.lni", Curve("Lens A", -0.02)), b = Write("b.lni", Curve("Lens B", 0.01));
  SetFileTime(a, 1000000);
  SetFileTime(b, 1000000);
  SetLensPresets({{"Lens B", b.c_str()}, {"Lens A", a.c_str()}, {"Gone", (dir + "/gone.lni").c_str()}});
  cache.Refresh();
  ASSERT_EQ(cache.Count(), 2);
  Str name;
  cache.GetName(0, name);
  EXPECT_STREQ(name.Text(), "Lens A");  // in name order
  cache.GetName(2, name);
  EXPECT_TRUE(name.IsEmpty());
  CaliMap* mapA = Peek("Lens A");
  CaliMap* mapB = Peek("Lens B");
  ASSERT_TRUE(mapA && mapB);
  const std::string byPath = Write("c.lni", Curve("Lens C", 0.03));
  EXPECT_GE(cache.Add(byPath.c_str()), 0);
  EXPECT_EQ(cache.Count(), 3);

  Write("a.lni", Curve("Lens A", -0.04));
  SetFileTime(a, 1000001);
  cache.Refresh();
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_NE(Peek("Lens A"), mapA);
  EXPECT_EQ(Peek("Lens B"), mapB);
  for (int i = 0; i < cache.Count(); ++i) {
    cache.GetName(i, name);
    EXPECT_STRNE(name.Text(), byPath.c_str());
  }
  // An invalidated preset is read again even though its file did not change.
  EXPECT_TRUE(cache.Invalidate(Str("Lens B")));
  EXPECT_FALSE(cache.Invalidate(Str("Lens Z")));
  cache.Refresh();
  EXPECT_NE(Peek("Lens B"), mapB);
}

TEST_F(Cache, GetLoadsAnUnknownPathOnceAndCachesItUnderThePath) {
  const std::string path = Write("bypath.lni", Curve("Titled", 0.01));
  CaliMap* m = cache.Get(Str(path.c_str()));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->RefCount(), 2);  // the cache's and the caller's
  EXPECT_STREQ(m->name.Text(), path.c_str());
  CaliMap* again = cache.Get(Str(path.c_str()));
  EXPECT_EQ(again, m);
  EXPECT_EQ(m->RefCount(), 3);
  again->Release();
  m->Release();
  EXPECT_EQ(cache.Count(), 1);
  // Adding the path again replaces the entry.
  EXPECT_EQ(cache.Add(path.c_str()), 0);
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_NE(Peek(path.c_str()), m);
  EXPECT_EQ(cache.Get(Str("")), nullptr);
  // A preset whose file cannot be read is absent, and its title is no path.
  SetLensPresets({{"Broken", Write("broken.lni", "<Lens title=\"Broken\">\n").c_str()}});
  cache.Refresh();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Get(Str("Broken")), nullptr);
  EXPECT_EQ(cache.Count(), 0);
}

TEST_F(Cache, ImageMapsComeWithTheirCompanion) {
  const std::string u = dir + "/grid.exr", r = dir + "/gridRedistort.exr", small = dir + "/small.exr";
  ASSERT_TRUE(MakeImage(u, 16, 16, "0.75,0.25,0") && MakeImage(r, 16, 16, "0.25,0.75,0") &&
              MakeImage(small, 7, 16, "0.5,0.5,0"))
      << "oiiotool failed";
  const int at = cache.Add(u.c_str());
  ASSERT_GE(at, 0);
  CaliMap* m = cache.Get(Str(u.c_str()));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->IsImageMap());
  EXPECT_TRUE(m->NeedsFullMap());
  EXPECT_STREQ(m->path.Text(), u.c_str());
  int ok = 0;
  double x, y;
  m->DistortPoint(&ok, 0.1, 0.1, 1, &x, &y);
  EXPECT_DOUBLE_EQ(x, 0.5);
  EXPECT_DOUBLE_EQ(y, 0.5);
  m->UndistortPoint(&ok, 0.1, 0.1, 1, &x, &y);
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(x, -0.5);  // the companion's pair
  EXPECT_DOUBLE_EQ(y, -0.5);
  m->Release();
  // Under 8 x 8 a map is refused.
  EXPECT_EQ(cache.Add(small.c_str()), -1);
  EXPECT_EQ(LoadCaliMap(small.c_str()), nullptr);
}

TEST_F(Cache, OnlyALowerCaseExtensionMakesALensFile) {
  const std::string lower = Write("x.lni", Curve("X", 0.01)), upper = Write("x.LNI", Curve("X", 0.01));
  CaliMap* m = LoadCaliMap(lower.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->IsImageMap());
  delete m;
  // Read as an image, which it is not (the reader's message is answered).
  DialogAnswerHook previous = SetDialogAnswerHook([](int, const char*, const char*) { return IDOK; });
  EXPECT_EQ(LoadCaliMap(upper.c_str()), nullptr);
  SetDialogAnswerHook(previous);
}

TEST_F(Cache, ReloadKeepsAPathNameAndRemovesWhatCannotBeRead) {
  const std::string path = Write("reload.lni", Curve("Reloaded", 0.01));
  const int at = cache.Add(path.c_str());
  ASSERT_GE(at, 0);
  CaliMap* before = Peek(path.c_str());
  Write("reload.lni", Curve("Reloaded", 0.02));
  const int now = cache.Reload(at);
  ASSERT_GE(now, 0);
  Str name;
  cache.GetName(now, name);
  EXPECT_STREQ(name.Text(), path.c_str());
  EXPECT_NE(Peek(path.c_str()), before);
  EXPECT_EQ(cache.Reload(5), -1);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(cache.Reload(now), -1);
  EXPECT_EQ(cache.Count(), 0);
}

// Fetch workers of many shots ask for maps at once: each name is read once
// and every worker gets that one map.
TEST_F(Cache, ConcurrentGetsShareOneMapPerName) {
  std::vector<std::string> paths;
  for (int k = 0; k < 5; ++k)
    paths.push_back(Write("shared" + std::to_string(k) + ".lni", Curve("Shared", 0.01 * k)));
  CaliMap* got[15][5];
  std::vector<std::thread> workers;
  for (int t = 0; t < 15; ++t) {
    workers.emplace_back([&, t] {
      for (int k = 0; k < 5; ++k) got[t][(k + t) % 5] = cache.Get(Str(paths[(k + t) % 5].c_str()));
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(cache.Count(), 5);
  for (int k = 0; k < 5; ++k) {
    ASSERT_NE(got[0][k], nullptr);
    EXPECT_EQ(got[0][k]->RefCount(), 16);  // the cache's and the workers'
    for (int t = 0; t < 15; ++t) {
      EXPECT_EQ(got[t][k], got[0][k]);
      got[t][k]->Release();
    }
  }
}

// A thread's state letter in /proc ('S' while it waits on a lock or a
// blocking open).
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// Waits (at most 30 s) until done() holds.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 30000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Holds whoever says something in the status line until let go.
struct StatusGate {
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::condition_variable& Wake() {
    static std::condition_variable wake;
    return wake;
  }
  static bool& Open() {
    static bool open = false;
    return open;
  }
  static void Hold(const char*) {
    std::unique_lock<std::mutex> hold(Lock());
    Wake().wait(hold, [] { return Open(); });
  }
  static void Let() {
    {
      std::lock_guard<std::mutex> hold(Lock());
      Open() = true;
    }
    Wake().notify_all();
  }
};

// A fetch worker's Get holds the lock while it reads its file (here held
// where it says that its file, a FIFO, was skipped); a GetName meanwhile
// must wait for it, not read a list that the insert may be moving.
TEST_F(Cache, GetNameWaitsForAGetInProgress) {
  ASSERT_GE(cache.Add(Write("one.lni", Curve("One", 0.01)).c_str()), 0);
  const std::string fifo = dir + "/slow.exr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ErrorLog log;
  ErrorLog::InitAt(&log, (dir + "/log.txt").c_str(), false);
  ErrorLog* const previous = TheErrorLog;
  TheErrorLog = &log;
  StatusLineHook gate;
  gate.show = StatusGate::Hold;
  ErrorLog::SetStatusLine(gate);
  std::atomic<pid_t> reader{0}, namer{0};
  std::atomic<bool> named{false};
  std::thread get([&] {
    reader = gettid();
    if (CaliMap* m = cache.Get(Str(fifo.c_str()))) m->Release();
  });
  ASSERT_TRUE(WaitFor([&] { return reader && ThreadState(reader) == 'S'; }));
  std::thread name([&] {
    namer = gettid();
    Str out;
    cache.GetName(0, out);
    named = true;
  });
  ASSERT_TRUE(WaitFor([&] { return named || (namer && ThreadState(namer) == 'S'); }));
  const bool namedWhileHeld = named;
  StatusGate::Let();
  get.join();
  name.join();
  ErrorLog::SetStatusLine(StatusLineHook());
  TheErrorLog = previous;
  EXPECT_FALSE(namedWhileHeld);
}

// The frame fetch gets the shot's preset from the cache; the spec holds one
// reference until it goes.
TEST_F(Cache, AShotsPresetMapRidesInItsFetchSpec) {
  const std::string path = Write("shot.lni", Curve("Shot lens", -0.03));
  SetLensPresets({{"Shot lens", path.c_str()}});
  cache.Refresh();
  CaliMap* preset = Peek("Shot lens");
  ASSERT_NE(preset, nullptr);
  const int held = preset->RefCount();
  FetchServicesHook hook;
  FillLensMapServices(&hook);
  InstallFetchServices(hook);
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;
  scene.SetString("Shot lens", A_SHOT, 0, ShotF::LensPresetName);
  {
    FetchSpec spec;
    FetchSpec::Build(&spec, &scene, 0, 0, FULL_STAGE);
    EXPECT_EQ(spec.lensMap, preset);
    EXPECT_EQ(preset->RefCount(), held + 1);
    EXPECT_EQ(MakeCaliMap(&cache, &spec, 1.0, 2.0), preset);
  }
  EXPECT_EQ(preset->RefCount(), held);
  scene.mondoDepth--;
  InstallFetchServices(FetchServicesHook());
}

}  // namespace
