// The colour-map list: refresh from the found files, lookups, added and
// reloaded maps, and failures reported from workers.
#include "image/colormapmgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "image/colormap.h"
#include "image/fetchspec.h"
#include "image/tests/lutfiles.h"

namespace {

using luttest::IdentityCube;
using luttest::TakeBoxes;

class ColorMapMgrTest : public luttest::LutTest {
 protected:
  void SetUp() override {
    LutTest::SetUp();
    ColorMapFileList.clear();
  }
  void TearDown() override {
    ColorMapFileList.clear();
    LutTest::TearDown();
  }
  // Writes the file and lists it as the scan would.
  std::string Found(const std::string& name, const std::string& text) {
    const std::string path = Write(name, text);
    ColorMapFile file;
    file.path = path.c_str();
    file.path.SplitPath(nullptr, nullptr, &file.name, nullptr);
    ColorMapFileList.push_back(file);
    return path;
  }
  // Moves the file's time, as an edit would.
  static void Touch(const std::string& path, int seconds) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < mgr.Count(); ++i) {
      Str name;
      mgr.GetName(i, name);
      out.push_back(name.Text());
    }
    return out;
  }
  ColorMapMgr mgr;
};

TEST_F(ColorMapMgrTest, RefreshKeepsUnchangedMapsAndRereadsTouchedOnes) {
  const std::string a = Found("a.cube", IdentityCube());
  Found("b.cube", IdentityCube());
  mgr.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
  ColorMap* first = mgr.Find(Str("a"));
  ASSERT_TRUE(first);
  EXPECT_NE(first->modTime, 0u);
  EXPECT_EQ(first->refCount, 2);
  mgr.Refresh();
  ColorMap* same = mgr.Find(Str("a"));
  EXPECT_EQ(same, first);  // the record that was read stays
  ColorMap::Release(same);
  Touch(a, 10);
  mgr.Refresh();
  ColorMap* again = mgr.Find(Str("a"));
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  EXPECT_EQ(first->refCount, 1);  // only our reference is left on the old one
  EXPECT_EQ(ColorMap::Release(first), 0);
  ColorMap::Release(again);
}

TEST_F(ColorMapMgrTest, FindByPathAndEmptyName) {
  EXPECT_EQ(mgr.Find(Str("")), nullptr);
  const std::string path = Write("direct.cube", IdentityCube());
  ColorMap* map = mgr.Find(Str(path.c_str()));
  ASSERT_TRUE(map);
  EXPECT_EQ(std::string(map->name), path);
  EXPECT_EQ(mgr.Find(Str(path.c_str())), map);
  EXPECT_EQ(mgr.Count(), 1);
  ColorMap::Release(map);
  ColorMap::Release(map);
  EXPECT_EQ(mgr.Find(Str((folder + "/none.cube").c_str())), nullptr);
  EXPECT_EQ(mgr.Count(), 1);
}

// The lists show each map by its title from the start (its header is read
// when the folder is); a shot that names a map by its file name still
// finds it. A title after the table, or past the header's first 64 kB, is
// neither listed nor taken when the map is read: the entry keeps its name.
TEST_F(ColorMapMgrTest, TitlesNameTheEntriesBeforeTheirTablesAreRead) {
  Found("grade01.cube", IdentityCube("TITLE \"Warm Look\"\n"));
  Found("b.cube", IdentityCube());
  Found("late.cube", IdentityCube() + "TITLE \"after\"\n");
  Found("far.cube", "# " + std::string(70000, 'c') + "\nTITLE \"Far\"\n" + IdentityCube());
  mgr.Refresh();
  const std::vector<std::string> names = {"Warm Look", "b", "far", "late"};
  EXPECT_EQ(Names(), names);
  ColorMap* warm = mgr.Find(Str("Warm Look"));
  ASSERT_TRUE(warm);
  EXPECT_STREQ(warm->name, "Warm Look");
  EXPECT_EQ(std::string(warm->path), folder + "/grade01.cube");
  ColorMap* byFileName = mgr.Find(Str("grade01"));
  EXPECT_EQ(byFileName, warm);
  if (byFileName) ColorMap::Release(byFileName);
  for (const char* name : {"late", "far"}) {
    ColorMap* m = mgr.Find(Str(name));
    ASSERT_TRUE(m) << name;
    EXPECT_STREQ(m->name, name);
    EXPECT_STREQ(m->title, "");
    ColorMap::Release(m);
  }
  EXPECT_EQ(Names(), names);
  for (const char* title : {"after", "Far"}) EXPECT_FALSE(mgr.Find(Str(title))) << title;
  // A refresh keeps the maps that were read.
  mgr.Refresh();
  ColorMap* again = mgr.Find(Str("Warm Look"));
  EXPECT_EQ(again, warm);
  if (again) ColorMap::Release(again);
  EXPECT_EQ(Names(), names);
  ColorMap::Release(warm);
  EXPECT_TRUE(TakeBoxes().empty());
}

// A lookup reads the one file it names and no other: a broken file among
// the found ones is not read (no box, still listed) by lookups of a title,
// of a path or of a name no map has.
TEST_F(ColorMapMgrTest, ALookupReadsOnlyTheFileItNames) {
  Found("grade.3dl", "0 4095\n" + std::string(8 * 6, ' '));
  Found("other.cube", IdentityCube());
  Found("broken.cube", "TITLE \"Broken\"\nLUT_3D_SIZE 2\n0 0\n" + std::string(8 * 6, ' '));
  const std::string warm = Found("warm.cube", IdentityCube("TITLE \"Warm look\"\n"));
  mgr.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Broken", "Warm look", "grade", "other"}));
  const std::string direct = Write("direct.cube", IdentityCube());
  ColorMap* byPath = mgr.Find(Str(direct.c_str()));
  ASSERT_TRUE(byPath);
  ColorMap::Release(byPath);
  ColorMap* map = mgr.Find(Str("Warm look"));
  ASSERT_TRUE(map);
  EXPECT_EQ(std::string(map->path), warm);
  ColorMap::Release(map);
  EXPECT_EQ(mgr.Find(Str("Cold look")), nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{direct, "Broken", "Warm look", "grade", "other"}));
  // Asked for, it is read, said, and leaves the list.
  EXPECT_EQ(mgr.Find(Str("Broken")), nullptr);
  EXPECT_EQ(TakeBoxes().size(), 1u);
  EXPECT_EQ(mgr.Count(), 4);
}

// Thirteen 16-byte files that each claim a 256^3 table: listing them and
// looking up a name no map has, then each of them, stays within 64 MB (the
// tables would take 320 MB each). Run in a child held to that much more
// address space than it has.
TEST_F(ColorMapMgrTest, SmallFilesClaimingHugeTablesTakeLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer maps more than the limit";
#endif
  for (int i = 0; i < 13; ++i) Found("huge" + std::to_string(i) + ".cube", "LUT_3D_SIZE 256\n");
  const pid_t pid = fork();
  if (pid == 0) {
    HoldAddressSpace(64 << 20);
    mgr.Refresh();
    bool asExpected = mgr.Count() == 13 && mgr.Find(Str("no such map")) == nullptr && TakeBoxes().empty();
    for (int i = 0; i < 13; ++i) asExpected = asExpected && mgr.Find(Str(("huge" + std::to_string(i)).c_str())) == nullptr;
    asExpected = asExpected && TakeBoxes().size() == 13 && mgr.Count() == 0;
    _exit(asExpected ? 7 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The bytes this process has read so far (its "rchar").
long long BytesRead() {
  FILE* f = std::fopen("/proc/self/io", "r");
  long long n = -1;
  if (f) {
    char key[32];
    long long v;
    while (std::fscanf(f, "%31s %lld", key, &v) == 2)
      if (std::strcmp(key, "rchar:") == 0) n = v;
    std::fclose(f);
  }
  return n;
}

// A cube file of 3 GB that holds no disk blocks, only a title and then a
// comment line that never ends: the listing takes its title from the
// file's first bytes, within a small memory cap, and reads no more (it
// once read the whole line, 3 GB of it); Find and AddFile refuse it by the
// line's bound, within the same cap.
TEST_F(ColorMapMgrTest, ASparseCubeOfGigabytesIsListedFromItsFirstBytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer maps more than the limit";
#endif
  const std::string path = Found("sparse.cube", "TITLE \"Sparse\"\n# ");
  ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    HoldAddressSpace(64 << 20);
    const long long before = BytesRead();
    mgr.Refresh();
    const long long read = BytesRead() - before;
    Str name;
    if (mgr.Count() == 1) mgr.GetName(0, name);
    if (before < 0 || mgr.Count() != 1 || !(name == "Sparse") || read > (1 << 20))
      _exit(before < 0 ? 2 : mgr.Count() != 1 ? 3 : !(name == "Sparse") ? 4 : 5);
    // Found by its title, then added by its path: each load reads the line
    // up to the bound and refuses it by that bound.
    const bool found = mgr.Find(Str("Sparse")) != nullptr;
    const bool added = mgr.AddFile(path.c_str()) >= 0;
    const auto boxes = TakeBoxes();
    bool named = boxes.size() == 2;
    for (const auto& box : boxes)
      named = named && box.text == "Error in colormap information file '" + path + "' line 2: the line is longer than 1048576 bytes";
    _exit(found || added ? 6 : !named ? 8 : BytesRead() - before > (8 << 20) ? 9 : 7);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  // 2: no count of bytes read; 3: not listed; 4: not by its title; 5: more than 1 MB read;
  // 6: loaded; 8: not refused by the bound; 9: more than 8 MB read by the loads.
  EXPECT_EQ(WEXITSTATUS(status), 7);
  unlink(path.c_str());
}

TEST_F(ColorMapMgrTest, AddFileAndReload) {
  const std::string z = Write("zz.cube", IdentityCube());
  EXPECT_EQ(mgr.AddFile(z.c_str()), 0);
  const std::string m = Write("mm.cube", IdentityCube());
  EXPECT_EQ(mgr.AddFile(m.c_str()), 0);  // sorts before zz
  EXPECT_EQ(mgr.AddFile(z.c_str()), 1);  // replaces, last
  EXPECT_EQ(mgr.Count(), 2);
  EXPECT_EQ(mgr.AddFile((folder + "/none.cube").c_str()), -1);
  EXPECT_EQ(mgr.Reload(1), 1);
  EXPECT_EQ(Names()[1], z);
  ASSERT_EQ(std::remove(m.c_str()), 0);
  EXPECT_EQ(mgr.Reload(0), -1);
  EXPECT_EQ(Names(), (std::vector<std::string>{z}));
  EXPECT_EQ(mgr.Reload(5), -1);
  Str name = "x";
  mgr.GetName(5, name);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ColorMapMgrTest, RefreshDropsMapsOpenedByPathButHoldersKeepThem) {
  const std::string path = Write("held.cube", IdentityCube());
  ColorMap* held = mgr.Find(Str(path.c_str()));
  ASSERT_TRUE(held);
  mgr.Refresh();
  EXPECT_EQ(mgr.Count(), 0);
  EXPECT_EQ(held->refCount, 1);
  uint16_t px[4] = {0, 0, 0, 0};
  held->Apply16(px, px, 1);  // still whole
  EXPECT_EQ(ColorMap::Release(held), 0);
}

// A broken map found by a fetch worker: no box on the worker, one box on
// the main thread, and the file is not read again until it changes.
TEST_F(ColorMapMgrTest, AWorkersFailureIsReportedOnceOnTheMainThread) {
  const std::string path = Found("broken.cube", "LUT_3D_SIZE 1\n");
  mgr.Refresh();
  auto findOnWorker = [&] {
    ColorMap* got = reinterpret_cast<ColorMap*>(1);
    std::thread worker([&] { got = mgr.Find(Str("broken")); });
    worker.join();
    return got;
  };
  EXPECT_EQ(findOnWorker(), nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(mgr.Count(), 0);  // the failed placeholder left the list
  mgr.ShowPendingReports();
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error in colormap information file '" + path + "' line 1: LUT_3D_SIZE 1: a table of 1 x 1 x 1 points needs at least 2 along each axis");
  // Found again by the next scan, unchanged: no second read, no second box.
  for (int frame = 0; frame < 3; ++frame) {
    mgr.Refresh();
    EXPECT_EQ(findOnWorker(), nullptr);
    EXPECT_EQ(mgr.Find(Str("broken")), nullptr);
  }
  mgr.ShowPendingReports();
  EXPECT_TRUE(TakeBoxes().empty());
  // Mended, it reads.
  WriteTextFile(path, IdentityCube());
  Touch(path, 20);
  mgr.Refresh();
  ColorMap* mended = findOnWorker();
  ASSERT_TRUE(mended);
  ColorMap::Release(mended);
}

// Workers look maps up (reading placeholders) while the main thread
// refreshes: every lookup finds its map and the counts come out even.
TEST_F(ColorMapMgrTest, WorkersFindWhileTheListRefreshes) {
  for (const char* name : {"a.cube", "b.cube"}) Found(name, IdentityCube());
  Found("c.cube", IdentityCube("TITLE zz\n"));  // looked up by its title
  mgr.Refresh();
  std::atomic<int> missing{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const char* name = (i + t) % 3 == 0 ? "a" : (i + t) % 3 == 1 ? "b" : "zz";
        ColorMap* m = mgr.Find(Str(name));
        if (!m) {
          ++missing;
          continue;
        }
        uint16_t px[4] = {1000, 2000, 3000, 0};
        m->Apply16(px, px, 1);
        ColorMap::Release(m);
      }
    });
  for (int i = 0; i < 20; ++i) mgr.Refresh();
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(missing, 0);
  ColorMap* a = mgr.Find(Str("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->refCount, 2);
  ColorMap::Release(a);
  EXPECT_EQ(mgr.Count(), 3);
}

// A FIFO among the found files is neither read nor waited on.
TEST_F(ColorMapMgrTest, AFifoAmongTheFilesIsSkipped) {
  const std::string path = folder + "/pipe.cube";
  luttest::FifoWatchdog fifo(path);
  ASSERT_TRUE(fifo.made);
  ColorMapFile file;
  file.name = "pipe";
  file.path = path.c_str();
  ColorMapFileList.push_back(file);
  mgr.Refresh();
  EXPECT_EQ(mgr.Count(), 0);
  EXPECT_EQ(mgr.Find(Str(path.c_str())), nullptr);
  EXPECT_FALSE(fifo.Stop());
}

TEST_F(ColorMapMgrTest, FrameServicesCountReferences) {
  FetchServicesHook hook;
  FillColorMapServices(&hook);
  ColorMapMgr* previous = TheColorMapMgr;
  TheColorMapMgr = &mgr;
  const std::string path = Write("svc.cube", IdentityCube());
  ColorMap* map = hook.colorMapGet(path.c_str());
  ASSERT_TRUE(map);
  hook.colorMapAddRef(map);
  EXPECT_EQ(map->refCount, 3);
  hook.colorMapRelease(map);
  hook.colorMapRelease(map);
  EXPECT_EQ(map->refCount, 1);
  TheColorMapMgr = previous;
}

}  // namespace
