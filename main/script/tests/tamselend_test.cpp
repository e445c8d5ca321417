// The end of a run: its files closed once, the standard streams spared, the
// room change and the deferred save posted to the main window, and the
// outputs of a cancelled run deleted.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/tests/wintest.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "testing/testutil.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Gives each test a scene whose main window is the test's own top window, so messages posted there
// can be counted. The room lookup is replaced by a hook that knows one room, "Solver", at index 4.
class TamselEndTest : public WindowTest {
protected:
  TamselEndTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    NewScene(&scene);
    scene.mainWindow = Top();
    oldHook = TamselFindRoomHook;
    // The lambda captures nothing, which is what lets it convert to the plain function pointer the
    // hook needs.
    TamselFindRoomHook = [](QilI*, const char* name) { return std::string(name) == "Solver" ? 4 : -1; };
  }
  void TearDown() override {
    // The hook is a global and would otherwise stay in place for later tests.
    TamselFindRoomHook = oldHook;
    for (const std::string& p : made) std::remove(p.c_str());
    WindowTest::TearDown();
  }
  // Each name is noted before its file exists, and TearDown removes them all. A file that a test
  // has already deleted, or a name noted twice, just makes remove fail without harm. The result is
  // a copy, so it stays valid when the vector grows.
  std::string Path(const char* name) {
    made.push_back("/tmp/qm_tamselend_" + std::to_string(getpid()) + "_" + name);
    return made.back();
  }
  FILE* Open(const char* name, const char* mode) { return std::fopen(Path(name).c_str(), mode); }
  Tamsel::Stream* Stream(const char* name) {
    std::string p = Path(name);
    return new Tamsel::Stream{std::fopen(p.c_str(), "w"), TmsCopyText(p.c_str())};
  }
  // Counts the messages that match both the number and the parameter. Posted messages wait in the
  // queue, so it has to be pumped before the log is read.
  int Posted(UINT msg, WPARAM w) {
    Pump(20);
    int n = 0;
    for (const Recorded& r : Log()) n += r.hwnd == scene.mainWindow && r.msg == msg && r.wParam == w;
    return n;
  }
  QilI scene;
  ScriptReports reports;
  int (*oldHook)(QilI*, const char*);
  std::vector<std::string> made;
};

TEST_F(TamselEndTest, EveryFileClosesOnceAndTheStandardStreamsStay) {
  // The files are created first because opening for reading fails on a missing file.
  for (const char* name : {"in", "inputfile", "inc1", "inc2", "more"}) std::fclose(Open(name, "w"));
  const int before = OpenDescriptors();
  std::string outPath;
  {
    Tamsel interp(&scene, 1);
    interp.input = Open("in", "r");
    interp.inputFile = Open("inputfile", "r");
    interp.includeFiles.Add(Open("inc1", "r"));
    interp.includeFiles.Add(Open("inc2", "r"));
    interp.inputFiles.Add(Open("more", "r"));
    interp.output = Stream("out");
    outPath = interp.output->path;
    std::fputs("kept", interp.output->file);
    interp.outputStack.Add(Stream("outer"));
    interp.outputStack.Add(new Tamsel::Stream{stdout, nullptr});
    interp.outputStack.Add(new Tamsel::Stream{stderr, nullptr});
    // Seven descriptors are new: input, inputFile, two includes, one further input, the output and
    // the outer output. The two entries for stdout and stderr open nothing.
    EXPECT_EQ(OpenDescriptors(), before + 7);
    interp.CloseFiles();
    // Comparing counts shows that no file was left open, and the null pointers and empty lists
    // below are what keep the second CloseFiles from closing anything twice.
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(interp.input, nullptr);
    EXPECT_EQ(interp.inputFile, nullptr);
    EXPECT_EQ(interp.output, nullptr);
    EXPECT_EQ(interp.includeFiles.Count() + interp.inputFiles.Count() + interp.outputStack.Count(), 0);
    interp.CloseFiles();  // nothing left to close
    // The interpreter with a standard input and output closes neither.
    interp.input = stdin;
    interp.output = new Tamsel::Stream{stdout, nullptr};
  }
  EXPECT_EQ(OpenDescriptors(), before);
  // fcntl returns -1 for a closed descriptor, so this checks the stream without writing to it.
  EXPECT_NE(fcntl(fileno(stdout), F_GETFD), -1);
  EXPECT_NE(fcntl(fileno(stdin), F_GETFD), -1);
  EXPECT_EQ(std::fflush(stdout), 0);
  FILE* out = std::fopen(outPath.c_str(), "r");
  ASSERT_NE(out, nullptr) << "a closed output stays on disk";
  char text[8] = {};
  // The buffer has room for seven characters and the terminator, so a result of exactly 4 also
  // shows that nothing follows "kept".
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, out), 4u);
  std::fclose(out);
  EXPECT_STREQ(text, "kept");
}

TEST_F(TamselEndTest, ARoomRequestSwitchesOnlyToAnExistingRoomAndIsCleared) {
  struct Case {
    const char* room;
    bool haveScene;
    int posted;  // the room index posted, -1 none
    const char* left;
  };
  const Case cases[] = {
      {"Solver", true, 4, ""},
      {"Nowhere", true, -1, ""},
      {"", true, -1, ""},
      {"Solver", false, -1, "Solver"},  // no scene: nothing happens
  };
  for (const Case& c : cases) {
    // The window's log outlives one case, so the message of an earlier case would be counted
    // again.
    Log().clear();
    Tamsel interp(c.haveScene ? &scene : nullptr, 1);
    interp.activeRoom = c.room;
    interp.CloseFiles();
    EXPECT_STREQ(interp.activeRoom.Text(), c.left) << c.room;
    int rooms = 0;
    Pump(20);
    // Counts the room message whatever its index, so a post for the wrong room is noticed too. The
    // index itself is checked below.
    for (const Recorded& r : Log()) rooms += r.msg == 3874;
    EXPECT_EQ(rooms, c.posted >= 0 ? 1 : 0) << c.room;
    if (c.posted >= 0) {
      EXPECT_EQ(Posted(3874, static_cast<WPARAM>(c.posted)), 1) << c.room;
    }
    interp.activeRoom.Empty();
  }
}

// The first CloseFiles posts the save and clears the flag, so the second one finds nothing to
// post.
TEST_F(TamselEndTest, TheDeferredSaveIsPostedOnce) {
  Tamsel interp(&scene, 1);
  interp.saveDeferred = 1;
  interp.CloseFiles();
  interp.CloseFiles();
  EXPECT_EQ(interp.saveDeferred, 0);
  EXPECT_EQ(Posted(WM_COMMAND, 40003), 1);
}

TEST_F(TamselEndTest, DiscardingDeletesEveryOutputFileButNotTheStandardStreams) {
  Tamsel interp(&scene, 1);
  interp.output = Stream("current");
  interp.outputStack.Add(Stream("first"));
  // The standard output under the name of a file that must stay.
  const std::string spared = Path("spared");
  std::fclose(std::fopen(spared.c_str(), "w"));
  interp.outputStack.Add(new Tamsel::Stream{stdout, TmsCopyText(spared.c_str())});
  interp.outputStack.Add(Stream("last"));
  // The places follow the order of the Path calls: 0 is current, 1 is first, 2 is spared and 3 is
  // last.
  const std::string current = made[0], first = made[1], last = made[3];
  ASSERT_TRUE(Exists(current) && Exists(first) && Exists(last));
  // All entries are discarded, the current output and those on the stack. For stdout neither the
  // stream is closed nor the file at its path deleted, so the test can still flush it and find the
  // spared file.
  interp.DiscardOutputs();
  EXPECT_FALSE(Exists(current));
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(last));
  EXPECT_EQ(interp.output, nullptr);
  EXPECT_EQ(interp.outputStack.Count(), 0);
  EXPECT_TRUE(Exists(spared));
  EXPECT_EQ(std::fflush(stdout), 0);
}

TEST_F(TamselEndTest, DiscardingAHeldBackOutputDeletesItsPendingFileAndKeepsTheEarlierOne) {
  Tamsel interp(&scene, 1);
  const std::string earlier = Path("earlier"), pending = Path("earlier.part");
  std::fclose(std::fopen(earlier.c_str(), "w"));
  // The stream writes to the pending file, while its path names the file it is meant to replace.
  // Discarding must therefore delete by the third member, not by the path.
  interp.output = new Tamsel::Stream{std::fopen(pending.c_str(), "w"), TmsCopyText(earlier.c_str()),
                                     TmsCopyText(pending.c_str())};
  interp.DiscardOutputs();
  EXPECT_FALSE(Exists(pending));
  EXPECT_TRUE(Exists(earlier)) << "the file the run would have replaced stays";
}

}  // namespace
