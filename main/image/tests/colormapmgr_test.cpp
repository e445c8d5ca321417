// The colour-map list: refresh from the found files, lookups, added and
// reloaded maps, and failures reported from workers.
#include "image/colormapmgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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

// The title renames the entry when its file is read: the entry moves to
// where its new name sorts, so lookups of it and of its neighbours go on
// finding them; a shot that names it by its file name still finds it.
TEST_F(ColorMapMgrTest, ATitleRenamesTheEntryAndTheListStaysFindable) {
  Found("a.cube", IdentityCube("TITLE \"zz top\"\n"));
  Found("b.cube", IdentityCube());
  Found("c.cube", IdentityCube());
  mgr.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  ColorMap* a = mgr.Find(Str("a"));
  ASSERT_TRUE(a);
  EXPECT_STREQ(a->name, "zz top");
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "zz top"}));
  for (const char* name : {"zz top", "a", "b", "c"}) {
    ColorMap* m = mgr.Find(Str(name));
    EXPECT_TRUE(m) << name;
    if (m) ColorMap::Release(m);
  }
  ColorMap* byFileName = mgr.Find(Str("a"));
  EXPECT_EQ(byFileName, a);
  if (byFileName) ColorMap::Release(byFileName);
  Str shown;
  mgr.GetDisplayName(2, shown);
  EXPECT_STREQ(shown, "zz top");
  // A refresh keeps the map that was read, though its name is no longer
  // the file's.
  mgr.Refresh();
  ColorMap* again = mgr.Find(Str("zz top"));
  EXPECT_EQ(again, a);
  if (again) ColorMap::Release(again);
  ColorMap::Release(a);
  EXPECT_TRUE(TakeBoxes().empty());
}

// A scene names its map by the title, before the file has been read.
TEST_F(ColorMapMgrTest, AMapIsFoundByItsTitleBeforeItsFileIsRead) {
  Found("grade.3dl", "0 4095\n");
  Found("other.cube", IdentityCube());
  const std::string warm = Found("warm.cube", IdentityCube("TITLE \"Warm look\"\n"));
  mgr.Refresh();
  // A name that is a file's path reads that file alone.
  const std::string direct = Write("direct.cube", IdentityCube());
  ColorMap* byPath = mgr.Find(Str(direct.c_str()));
  ASSERT_TRUE(byPath);
  ColorMap::Release(byPath);
  EXPECT_EQ(Names(), (std::vector<std::string>{direct, "grade", "other", "warm"}));
  ColorMap* map = mgr.Find(Str("Warm look"));
  ASSERT_TRUE(map);
  EXPECT_EQ(std::string(map->path), warm);
  EXPECT_STREQ(map->name, "Warm look");
  EXPECT_EQ(Names(), (std::vector<std::string>{direct, "Warm look", "grade", "other"}));
  ColorMap::Release(map);
  EXPECT_EQ(mgr.Find(Str("Cold look")), nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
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
  EXPECT_EQ(boxes[0].text, "Error in colormap information file '" + path + "' line 1");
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
