// The main window's procedure driven with message records: drops, the
// shutdown save, wheel forwarding, closing, the tracker flash, the shot
// aspect constraint and the layout of real children.
#include "ui/panels/winproc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/dc.h"
#include "platform/dlghook.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/tests/shot.h"
#include "platform/tests/wintest.h"
#include "platform/timer.h"
#include "platform/view_pvt.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/scenesave.h"
#include "scene/shots/shotimages.h"
#include "script/listener.h"
#include "script/listenerwords.h"
#include "script/text/xmlnode.h"
#include "testing/testutil.h"
#include "ui/analytics.h"
#include "ui/panels/toptabber.h"
#include "ui/menuroute.h"
#include "testing/blankwindow.h"
#include "ui/uieventnotes.h"
#include "ui/winlayout.h"

namespace {

// Texts of the message boxes the code under test tried to show, in order. The function-local
// static outlives each test, so SetUp clears it; a test that looks at the whole list relies on
// that.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> texts;
  return texts;
}
// Stands in for the person at the screen. Template -1 marks a plain message box here: its text is
// recorded and the answer is No. Another template gets kNoAnswer, so this hook makes no choice for
// it. A null text is stored as "", because a std::string cannot be built from null.
int AnswerBoxes(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  Boxes().push_back(text ? text : "");
  return IDNO;
}

// What reached the menu command hook, with the scene's file name then.
struct Command {
  int id;
  // Copied when the command arrives. During a shutdown save the scene carries its temporary
  // shutdown name only around that moment, so reading the name later could give the old one.
  std::string fileName;
};
// Filled by the hook that SetUp installs, and by the one that the session test puts in its place.
// It is static like Boxes, so SetUp clears it too.
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

// Writes a preference inside a Begin and Accept pair on the store. SetInt takes the value first
// and the id second, the reverse of this function's own order, and both are ints, so a swap would
// compile.
void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("test preference");
}

// Records the message before passing it on, so the log runs in order of arrival: a message sent
// from inside a handler comes after the one that caused it, and a message that destroys the window
// is still logged.
LRESULT TestMainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Recorded{hwnd, msg, wParam, lParam});
  return MainWndProc(hwnd, msg, wParam, lParam);
}

// Fixture with a real main window run by MainWndProc and tied by hand to a fresh scene. The tests
// send it messages and then look at the scene, the message log, the recorded boxes and the
// recorded commands.
class MainWindowTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Made once and not removed in TearDown, so preferences carry over from one test to the next.
    // A test that changes one which others depend on has to set it back, as the wheel test does
    // with 446.
    if (!TheWFPStore) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    scene = std::make_unique<QilI>(0);
    NewScene(scene.get());
    TheSceneInterface = scene.get();
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestMainProc;
    wc.lpszClassName = "QmMainProcTest";
    RegisterClass(&wc);
    main = Make(CreateWindowEx(0, "QmMainProcTest", "Quillmere", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 1000, 800, nullptr,
                               nullptr, nullptr, nullptr));
    ASSERT_NE(main, nullptr);
    scene->mainWindow = main;
    // The window procedure finds its scene through this slot. The window was created with a null
    // parameter, so the link exists only from here on, and the creation messages ran without it.
    SetWindowLongPtr(main, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene.get()));
    Boxes().clear();
    Commands().clear();
    // SetDialogAnswerHook hands back the hook it replaces, while TheMenuCommandHook is a plain
    // global that has to be saved before it is overwritten. TearDown puts both back.
    previousAnswers = SetDialogAnswerHook(AnswerBoxes);
    previousCommands = TheMenuCommandHook;
    // The lambda captures nothing and so reaches the scene through TheSceneInterface, which must
    // point at a live scene whenever a command can arrive.
    TheMenuCommandHook = [](HWND, int id) {
      Commands().push_back(Command{id, TheSceneInterface->fileName.Text()});
    };
  }
  // The order matters: the window loses its scene pointer before the base class tears down, and
  // the scene is freed last. Messages sent while the windows go away then find no scene pointer in
  // the window, and the scene object still exists for whatever else refers to it.
  void TearDown() override {
    TheMenuCommandHook = previousCommands;
    SetDialogAnswerHook(previousAnswers);
    SetWindowLongPtr(main, GWLP_USERDATA, 0);
    WindowTest::TearDown();
    TheSceneInterface = nullptr;
    scene.reset();
  }
  // The drop handle is a heap copy of the path, and its ownership goes with the message.
  // SendMessage returns only after the drop has been handled, so a caller can check the scene on
  // the next line.
  void Drop(const std::string& path) {
    SendMessage(main, WM_DROPFILES, reinterpret_cast<WPARAM>(strdup(path.c_str())), 0);
  }
  // Name of the newest undo step, or "" when DescribeUndo reports that there is none.
  std::string LastUndoName() {
    Str name;
    return scene->DescribeUndo(&name, 0) ? name.Text() : "";
  }
  std::unique_ptr<QilI> scene;
  HWND main = nullptr;
  DialogAnswerHook previousAnswers = nullptr;
  MenuCommandHook previousCommands = nullptr;
};

TEST(MainWindowWheel, TheDeltaIsClampedAndMayBeReversed) {
  // Each delta is limited to one notch of 120 either way: 240 gives 120 and -360 gives -120. A
  // smaller step such as 60 passes unchanged, and reversing flips the sign, so -240 reversed gives
  // 120.
  struct Case {
    int delta;
    bool reversed;
    int forwarded;
  } cases[] = {{240, false, 120}, {-360, false, -120}, {60, false, 60}, {120, true, -120}, {-240, true, 120}};
  for (const Case& c : cases) {
    // The delta is a signed 16-bit number in the high word. Going through uint16_t keeps the sign
    // from spreading into the upper bits: -360 becomes 0xFE98 and the whole word 0xFE980004. The 4
    // in the low word is a key state that must not leak into the delta.
    const WPARAM w = static_cast<WPARAM>(static_cast<uint16_t>(c.delta)) << 16 | 0x0004;
    EXPECT_EQ(ForwardedWheelDelta(w, c.reversed), c.forwarded) << c.delta;
  }
}

TEST(MainWindowShutdown, TheSaveNameGetsSystemShutDown) {
  // The suffix goes in front of the last dot of the file name itself. In "/a/b.c/scene" the only
  // dot belongs to a folder, so the suffix lands at the end; in "scene.v2.qmf" only ".qmf" counts
  // as the extension.
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/a/b/scene.qmf", "/a/b/sceneSystemShutDown.qmf"},
               {"/a/b.c/scene", "/a/b.c/sceneSystemShutDown"},
               {"scene.v2.qmf", "scene.v2SystemShutDown.qmf"}};
  for (const Case& c : cases) {
    Str out;
    ShutdownSaveName(c.path, &out);
    EXPECT_STREQ(out.Text(), c.name) << c.path;
  }
}

// Every changed scene is kept at the session's end: a titled one by the save
// command under its shutdown name, in the user folder (named for the next
// start) when that save fails or the scene has no file; a change left open
// (a form's preview, a drag) is given up first and the work before it kept;
// no change keeps nothing.
TEST_F(MainWindowTest, TheEndOfTheSessionKeepsEveryChangedScene) {
  const std::string user = TestFolder();
  char* previousUser = UserFolder;
  // UserFolder borrows the buffer of the local string, so the previous pointer has to be back in
  // place before that string goes out of scope.
  UserFolder = const_cast<char*>(user.c_str());
  struct Case {
    const char* fileName;
    int unsaved, holding;
    bool saveWorks;
    const char* saved;  // the file name at the save command, or null for none
    const char* kept;   // the copy in the user folder, or null for none
  } cases[] = {
      {"/a/b/scene.qmf", 1, 0, true, "/a/b/sceneSystemShutDown.qmf", nullptr},
      {"/a/b/scene.qmf", 1, 0, false, "/a/b/sceneSystemShutDown.qmf", "sceneSystemShutDown.qmf"},
      {"", 1, 0, true, nullptr, "untitledSystemShutDown.qmf"},
      {"/a/b/scene.qmf", 0, 0, true, nullptr, nullptr},  // nothing changed
      {"/a/b/scene.qmf", 1, 1, true, "/a/b/sceneSystemShutDown.qmf", nullptr},  // a change is open
  };
  // Static so that the lambda below can read it without a capture; the loop sets it anew for each
  // row.
  static bool saveWorks;
  TheMenuCommandHook = [](HWND, int id) {
    Commands().push_back(Command{id, TheSceneInterface->fileName.Text()});
    // A save shows its success by clearing unsavedChanges. When the count stays at 1, as in the
    // failing row, the save is taken to have failed and a copy in the user folder is expected.
    if (saveWorks) TheSceneInterface->unsavedChanges = 0;
  };
  const std::string note = user + "/last_crash_file.txt";
  for (const Case& c : cases) {
    const std::string what = std::string(c.fileName) + " " + std::to_string(c.unsaved) + std::to_string(c.holding) +
                             (c.saveWorks ? "" : " failing");
    Commands().clear();
    // A note left by an earlier row would make the later "no note" check fail, or let a missing
    // one pass unseen.
    std::remove(note.c_str());
    saveWorks = c.saveWorks;
    scene->fileName.Set(c.fileName);
    scene->unsavedChanges = c.unsaved;
    // Opens a change and leaves it open, as a drag in progress would. The handler has to bring
    // holding back to 0 before it saves.
    if (c.holding) scene->Begin("Begin() at winproc_test");
    // With wParam 0 the saving still takes place but the window survives, which lets one window
    // serve all the rows. The last test in the document sends 1 and expects the window to be gone.
    SendMessage(main, WM_ENDSESSION, 0, 0);
    EXPECT_EQ(scene->holding, 0) << what << ": the open change was kept";
    // Gives up a change that the handler failed to close, so that one failing row does not upset
    // the rows after it.
    scene->CancelOpenChange();
    if (c.saved) {
      ASSERT_EQ(Commands().size(), 1u) << what;
      EXPECT_EQ(Commands()[0].id, 40003) << what;
      EXPECT_EQ(Commands()[0].fileName, c.saved) << what;
    } else {
      EXPECT_TRUE(Commands().empty()) << what;
    }
    if (c.kept) {
      // The copy keeps only the name part of the path: "/a/b/scene.qmf" becomes
      // sceneSystemShutDown.qmf directly in the user folder, and an untitled scene uses
      // "untitled". The note must hold that full path and a newline, and the scene must have its
      // own name back.
      const std::string kept = user + "/" + c.kept;
      EXPECT_GT(GetFileSize(kept.c_str()), 0) << what;
      EXPECT_EQ(ReadTextFile(note), kept + "\n") << what << ": the next start is not pointed at the copy";
      EXPECT_STREQ(scene->fileName.Text(), c.fileName) << what;
      std::remove(kept.c_str());
    } else {
      EXPECT_FALSE(FileExists(note.c_str())) << what;
    }
    // With no save command given, the scene's name must be untouched. For a save that worked, the
    // name left afterwards is not checked.
    if (!c.saved) {
      EXPECT_STREQ(scene->fileName.Text(), c.fileName) << what;
    }
  }
  scene->unsavedChanges = 0;
  std::remove(note.c_str());
  UserFolder = previousUser;
}

TEST_F(MainWindowTest, ADroppedSceneFileOpensWhateverTheCaseOfItsExtension) {
  const std::string path = TestFolder() + "/shot.QMF";
  scene->fileName.Set(path.c_str());
  // The scene is saved under the upper-case extension first, so the drop below has a real file to
  // open.
  scene->SetUndoSceneName("dropped");
  ASSERT_EQ(SaveSceneFile(scene.get(), kSaveNormal), 1);
  NewScene(scene.get());
  // Clearing the name and zeroing the start time removes the traces of the save. A matching path
  // and a nonzero time after the drop can then only come from opening the file.
  scene->fileName.Set("");
  scene->lastSceneStartTime = 0;
  Drop(path);
  EXPECT_STREQ(scene->fileName.Text(), path.c_str());
  EXPECT_NE(scene->lastSceneStartTime, 0u);
  // A scene just opened counts as saved at the moment it started, so the two times must be equal.
  EXPECT_EQ(scene->lastSaveTime, scene->lastSceneStartTime);
}

TEST_F(MainWindowTest, ADroppedMovieMakesANewSceneWithThatShot) {
  scene->fileName.Set("/a/b/old.qmf");
  // No movie file is needed: the name itself carries the figures of the shot, and the checks below
  // expect a length of 37 and an aspect of 1.77778 from it.
  Drop("empty_shot_1920_1080_1.77778_37_24");
  EXPECT_EQ(LastUndoName(), "") << "building the new scene leaves nothing to undo";
  EXPECT_STREQ(scene->fileName.Text(), "") << "the new scene is untitled";
  EXPECT_EQ(scene->mondoDepth, 0);
  EXPECT_EQ(scene->GetShotLength(scene->activeShot), 37);
  EXPECT_NEAR(scene->GetShotAspect(scene->activeShot), 1.77778, 1e-4);
  // A file that cannot be a shot leaves a fresh empty scene.
  Drop(TestFolder() + "/no such movie.mov");
  EXPECT_EQ(LastUndoName(), "");
  EXPECT_EQ(scene->mondoDepth, 0);
  // A length other than 37 shows that the shot from the first drop is gone, so the failed drop did
  // replace the scene.
  EXPECT_NE(scene->GetShotLength(scene->activeShot), 37);
}

TEST_F(MainWindowTest, DropsDuringAModalDialogOrPlaybackAreIgnored) {
  // A disabled main window stands for a modal dialog. Both nonzero play states are tried, since 2,
  // the state that follows a close during playback, must refuse drops as well.
  struct Case {
    bool enabled;
    int playState;
  } cases[] = {{false, 0}, {true, 1}, {true, 2}};
  for (const Case& c : cases) {
    EnableWindow(main, c.enabled);
    scene->playState = c.playState;
    // An accepted movie drop would leave the scene untitled, as the test above shows, so a name
    // that stays proves the drop was ignored.
    scene->fileName.Set("/a/b/kept.qmf");
    Drop("empty_shot_1920_1080_1.77778_10_24");
    EXPECT_STREQ(scene->fileName.Text(), "/a/b/kept.qmf") << c.enabled << c.playState;
  }
  EnableWindow(main, TRUE);
  scene->playState = 0;
}

TEST_F(MainWindowTest, AWheelGoesToTheViewUnderThePointerInItsOwnCoordinates) {
  // WindowFromPoint finds only visible windows, so the main window is shown and the queue pumped
  // before the wheel is aimed at the child.
  ShowWindow(main, SW_SHOW);
  HWND view = Child(main, 100, 50, 300, 200);
  Pump(20);
  POINT p{10, 20};
  // A wheel message carries screen coordinates, while the forwarded one must carry the view's own.
  // The point (10, 20) in the view is turned into a screen point here and has to come back as 20
  // << 16 | 10.
  ClientToScreen(view, &p);
  ASSERT_EQ(WindowFromPoint(p), view);
  struct Case {
    int delta, reversed, forwarded;
  } cases[] = {{240, 0, 120}, {-360, 0, -120}, {120, 1, -120}};
  for (const Case& c : cases) {
    SetPref(446, c.reversed);
    Log().clear();
    const WPARAM w = static_cast<WPARAM>(static_cast<uint16_t>(c.delta)) << 16 | MK_SHIFT;
    SendMessage(main, WM_MOUSEWHEEL, w, static_cast<LPARAM>(static_cast<uint16_t>(p.y) << 16 | static_cast<uint16_t>(p.x)));
    bool seen = false;
    for (const Recorded& r : Log()) {
      // The log also holds the original wheel message and whatever else arrived, so only the
      // forwarded private message is examined.
      if (r.msg != WMU_MOUSEWHEEL) continue;
      seen = true;
      EXPECT_EQ(r.hwnd, view);
      // The cast to a signed 32-bit value comes before the shift so that the sign survives: a high
      // word of 0xFF88 reads as -120, not 65416.
      EXPECT_EQ(static_cast<int32_t>(r.wParam) >> 16, c.forwarded) << c.delta;
      EXPECT_EQ(r.wParam & 0xFFFF, static_cast<WPARAM>(MK_SHIFT));
      EXPECT_EQ(r.lParam, static_cast<LPARAM>(20 << 16 | 10));
    }
    // Without this check a wheel that was not forwarded would pass, because the expectations
    // inside the loop would not run.
    EXPECT_TRUE(seen) << c.delta;
  }
  // The preference store outlives this test, so the reversed wheel must not stay set.
  SetPref(446, 0);
}

TEST_F(MainWindowTest, ClosingDuringPlaybackOnlyStopsIt) {
  scene->playState = 1;
  SendMessage(main, WM_CLOSE, 0, 0);
  // State 2 asks the playback to stop; the window stays until a close arrives with state 0. No
  // playback runs here, so the test sets the 0 itself.
  EXPECT_EQ(scene->playState, 2);
  EXPECT_TRUE(IsWindow(main));
  scene->playState = 0;
  SendMessage(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
}

TEST_F(MainWindowTest, TheFlashStepsOnThenOffThenEnds) {
  scene->flashTicks = 0;
  SetTimer(main, kFlashTimer, 125, nullptr);
  // The state after each tick: on for three ticks, off on the fourth, and -1 on the fifth, when
  // the flash is over.
  const int want[] = {1, 1, 1, 0, -1};
  for (int tick = 0; tick < 5; ++tick) {
    // The ticks are sent by hand, so the test need not wait out the 125 ms period. Nothing pumps
    // the queue meanwhile, so the real timer adds no ticks of its own and the final count is
    // exactly 5.
    SendMessage(main, WM_TIMER, kFlashTimer, 0);
    EXPECT_EQ(scene->flashState, want[tick]) << "tick " << tick + 1;
  }
  EXPECT_EQ(scene->flashTicks, 5);
}

// Parses a layout text as the file reader would.
XmlNode* Parse(const std::string& text) {
  // The stream reads straight from the buffer of the string, which must therefore stay alive until
  // fclose. Mode "r" does not write, so casting away const does no harm. The returned node belongs
  // to the caller, and the tests hand it to the scene.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  XmlNode* doc = new XmlNode;
  EXPECT_EQ(doc->ReadStream(f), 1) << text;
  fclose(f);
  return doc;
}

// Adds three small children at different places, so that a move shows at once. The time bar is 30
// high and the status window 12, the figures that "heightof" picks up in the layouts. With both
// folders null, the layout comes from the test and not from a file on disk.
class MainLayoutTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    UserFolder = nullptr;  // the document comes from the test
    SupportFolder = nullptr;
    scene->timeBar = Child(main, 1, 1, 10, 30);
    scene->contentWindow = Child(main, 2, 2, 10, 10);
    scene->statusWindow = Child(main, 3, 3, 10, 12);
  }
  void TearDown() override {
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    MainWindowTest::TearDown();
  }
  // The edges of a window in the main window's client coordinates, as "left,top,right,bottom". The
  // last two are edges, not sizes: a child at 1,1 that is 10 wide and 30 high gives "1,1,11,31".
  std::string Where(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    ScreenRectToClient(main, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
};

TEST_F(MainLayoutTest, TheFirstLayoutThatHoldsPlacesTheChildren) {
  // The first layout asks for a width of 5000, which the 1000-wide window lacks, so the second one
  // applies.
  scene->windowLayout = Parse(R"(<root>
      <Layout minwidth="5000"><window name="content"/></Layout>
      <Layout><split side="bottom" heightof="status"><split side="bottom" heightof="timebar" gutter="2">
          <window name="content"/><window name="timebar"/></split><window name="status"/></split>
        <hide name="error"/></Layout></root>)");
  RECT client{};
  GetClientRect(main, &client);
  const int w = client.right, h = client.bottom;
  LayoutMainWindow(scene.get(), nullptr);
  // From the bottom up: the status window takes 12 pixels, the time bar the 30 above it, up to h -
  // 42, and the gutter 2 more, so the view area ends at h - 44.
  EXPECT_EQ(Where(scene->statusWindow), "0," + std::to_string(h - 12) + "," + std::to_string(w) + "," +
                                            std::to_string(h));
  EXPECT_EQ(Where(scene->timeBar), "0," + std::to_string(h - 42) + "," + std::to_string(w) + "," +
                                       std::to_string(h - 12));
  EXPECT_EQ(Where(scene->contentWindow), "0,0," + std::to_string(w) + "," + std::to_string(h - 44));
  // Query mode moves nothing and answers the view area's place.
  RECT q{0, 0, 600, 500};
  // The rectangle goes in as a proposed client area of 600 by 500 and comes back as the place of
  // the view area within it, with its bottom at 500 - 44 = 456.
  LayoutMainWindow(scene.get(), &q);
  EXPECT_EQ(q.bottom, 500 - 44);
  EXPECT_EQ(q.right, 600);
  EXPECT_EQ(Where(scene->contentWindow), "0,0," + std::to_string(w) + "," + std::to_string(h - 44));
}

TEST_F(MainLayoutTest, ALayoutThatCannotBeAppliedLeavesEveryWindowInPlace) {
  const char* broken[] = {
      R"(<root><Layout minwidth="5000"><window name="content"/></Layout></root>)",  // none holds
      R"(<root><Layout/></root>)",
      // The timebar would move before the malformed split below it is seen.
      R"(<root><Layout><split pixels="30" side="top"><window name="timebar"/>
          <split><window name="content"/></split></split></Layout></root>)",
      R"(<root><Layout><tagged name="a"/></Layout><empty tag="x"/><tagged tag="a" name="a"/></root>)",
  };
  for (const char* text : broken) {
    // Every row starts from the same known places, so a window moved by one bad layout cannot hide
    // behind the next.
    MoveWindow(scene->timeBar, 1, 1, 10, 30, FALSE);
    MoveWindow(scene->contentWindow, 2, 2, 10, 10, FALSE);
    // The scene holds a reference to its document, so the old one is released before the pointer
    // is overwritten. In the first pass there may be none.
    if (scene->windowLayout) scene->windowLayout->Release();
    scene->windowLayout = Parse(text);
    // The flag keeps a fault from being reported twice for one document. The document is swapped
    // by hand here, so the flag has to be reset by hand.
    scene->windowLayoutFaultSaid = 0;
    LayoutMainWindow(scene.get(), nullptr);
    EXPECT_EQ(Where(scene->timeBar), "1,1,11,31") << text;
    EXPECT_EQ(Where(scene->contentWindow), "2,2,12,12") << text;
    EXPECT_EQ(scene->windowLayoutFaultSaid, 1) << text;
  }
  // Only the missing layout files are said aloud; the fault itself is logged,
  // once for the document, however often the window is laid out.
  for (const std::string& box : Boxes()) EXPECT_EQ(box, "Could not read winlayout, keeping the existing one.");
  const std::string path = TestFolder() + "/layout_fault_log.txt";
  std::remove(path.c_str());
  ErrorLog log;
  // A log of the test's own takes the place of the global one, so that the file read back below
  // holds only what these three layouts write.
  ErrorLog::InitAt(&log, path.c_str(), false);
  ErrorLog* oldLog = TheErrorLog;
  TheErrorLog = &log;
  // The last broken document is still in the scene. With the flag reset, the first of the three
  // layouts logs the fault and the other two stay quiet, which makes the count 1.
  scene->windowLayoutFaultSaid = 0;
  for (int i = 0; i < 3; ++i) LayoutMainWindow(scene.get(), nullptr);
  // The log is flushed before the file is read, and the global pointer is restored while the local
  // log still exists.
  ErrorLog::Flush(&log);
  TheErrorLog = oldLog;
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  size_t count = 0;
  for (size_t at = text.find("cannot be applied"); at != std::string::npos; at = text.find("cannot be applied", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
}

TEST_F(MainLayoutTest, ResizingKeepsASingleCameraViewAtTheShotAspect) {
  scene->windowLayout = Parse(R"(<root><Layout><split side="bottom" pixels="40">
      <window name="content"/><window name="timebar"/></split></Layout></root>)");
  Drop("empty_shot_1920_1080_1.77778_10_24");
  RECT client{0, 0, 800, 600};
  RECT frame = client;
  // Grows the 800 by 600 client area to the size of the whole window, because sizing works on
  // outer rectangles. TRUE allows for a menu bar.
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, TRUE);
  OffsetRect(&frame, 100 - frame.left, 100 - frame.top);
  RECT proposed = frame;
  ConstrainToShotAspect(scene.get(), &proposed);
  EXPECT_EQ(proposed.right - proposed.left, frame.right - frame.left) << "the width stays";
  // The view area is 800 wide: 800 / 1.77778 = 450 pixels of image, + 6.
  const int border = (frame.bottom - frame.top) - 600;
  EXPECT_EQ(proposed.bottom - proposed.top, 450 + 6 + 40 + border);
  // Only the bottom-right corner with one camera view pane is constrained.
  RECT other = frame;
  // Sizing edge 8 is the bottom-right corner and 6 the bottom edge. A result of 0 means that the
  // proposed rectangle was left alone, and 1 that it was changed.
  EXPECT_EQ(SendMessage(main, WM_SIZING, 8, reinterpret_cast<LPARAM>(&other)), 0) << "no camera view pane";
  EXPECT_EQ(other.bottom, frame.bottom);
  RegisterTestClass("RadOr");
  // The pane counts as a camera view through its class name "RadOr" and its place under the
  // content window; its size plays no part in the checks.
  HWND pane = Child(scene->contentWindow, 0, 0, 5, 5, WS_CHILD | WS_VISIBLE, "RadOr");
  EXPECT_EQ(SendMessage(main, WM_SIZING, 6, reinterpret_cast<LPARAM>(&other)), 0) << "the bottom edge only";
  EXPECT_EQ(SendMessage(main, WM_SIZING, 8, reinterpret_cast<LPARAM>(&other)), 1);
  EXPECT_EQ(other.bottom, proposed.bottom);
  EXPECT_EQ(SendMessage(main, WM_SIZING, 8, reinterpret_cast<LPARAM>(&other)), 0) << "already at the aspect";
  Child(scene->contentWindow, 0, 0, 5, 5, WS_CHILD | WS_VISIBLE, "RadOr");
  // The full frame is put back first. Otherwise the 0 expected below could simply mean that the
  // rectangle already had the right aspect.
  other = frame;
  EXPECT_EQ(SendMessage(main, WM_SIZING, 8, reinterpret_cast<LPARAM>(&other)), 0) << "two panes";
  (void)pane;
}

}  // namespace

namespace {

// The layout file the program ships places every child of a main window
// without a docked panel, the view area between the tabs and the time bar.
TEST_F(MainLayoutTest, TheShippedLayoutPlacesEveryChild) {
  XmlNode* doc = new XmlNode;
  // Reads the real layout file, so a change there to a height or to the order of the children has
  // to be matched by the numbers below.
  ASSERT_EQ(doc->ReadFile(QM_WINLAYOUT_FILE), 1);
  scene->windowLayout = doc;
  scene->roomTabBar = Child(main, 4, 4, 10, 10);
  scene->errorView = Child(main, 5, 5, 10, 10);
  RECT client{};
  GetClientRect(main, &client);
  const int w = client.right, h = client.bottom;
  LayoutMainWindow(scene.get(), nullptr);
  EXPECT_EQ(scene->windowLayoutFaultSaid, 0);
  auto at = [](int l, int t, int r, int b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
  };
  EXPECT_EQ(Where(scene->roomTabBar), at(0, 0, w, 24));
  // The tabs take the top 24 pixels. Below the view area come a gap of 2, the time bar of 30 and
  // the bottom row of 12, which the status window and the error view share half and half.
  EXPECT_EQ(Where(scene->contentWindow), at(0, 24, w, h - 12 - 32));
  EXPECT_EQ(Where(scene->timeBar), at(0, h - 12 - 30, w, h - 12));
  EXPECT_EQ(Where(scene->statusWindow), at(0, h - 12, w / 2, h));
  EXPECT_EQ(Where(scene->errorView), at(w / 2, h - 12, w, h));
}

}  // namespace

namespace {

// The main window laid out from a layout file in the user folder, as the
// screen shows it: each child a colour of its own where the file puts it.
TEST_F(MainLayoutTest, TheScreenShowsTheLayoutOfTheUserFile) {
  const std::string folder = TestFolder() + "/layoutshot";
  // The result is not checked, since the folder may be left from an earlier run; opening the file
  // below shows whether it can be used.
  mkdir(folder.c_str(), 0755);
  FILE* f = std::fopen((folder + "/winlayout14.xml").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(R"(<root><Layout><split side="top" pixels="40"><window name="toptab"/>
      <split side="left" pixels="120" gutter="10"><window name="timebar"/><window name="content"/></split>
      </split></Layout></root>)", f);
  std::fclose(f);
  UserFolder = const_cast<char*>(folder.c_str());
  scene->roomTabBar = Child(main, 0, 0, 5, 5);
  // Each child fills itself with its colour.
  static std::vector<std::pair<HWND, COLORREF>> fills;
  // The list is static so that the paint lambda can read it without a capture, and it is assigned
  // anew here because the handles belong to this test.
  fills = {{scene->roomTabBar, RGB(220, 0, 0)}, {scene->timeBar, RGB(0, 200, 0)},
           {scene->contentWindow, RGB(0, 0, 230)}};
  // Takes over WM_PAINT for the three listed windows and leaves other messages and windows alone
  // by returning false. BeginPaint and EndPaint are needed even for a plain fill: they validate
  // the area, and without them the paint message would keep coming back.
  Override() = [](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_PAINT) return false;
    for (const auto& fill : fills) {
      if (fill.first != hwnd) continue;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH brush = CreateSolidBrush(fill.second);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      *result = 0;
      return true;
    }
    return false;
  };
  MoveWindow(main, 60, 60, 500, 300, TRUE);
  ShowWindow(main, SW_SHOW);
  LayoutMainWindow(scene.get(), nullptr);
  // The test does not set a document itself, so one that is present here was read from the user
  // folder.
  ASSERT_NE(scene->windowLayout, nullptr);
  const Rgb red{220, 0, 0}, green{0, 200, 0}, blue{0, 0, 230};
  struct Probe {
    int x, y;
    Rgb colour;
  } probes[] = {{5, 5, red}, {480, 35, red}, {5, 45, green}, {115, 250, green}, {135, 45, blue}, {480, 250, blue}};
  // Painting arrives through the queue and takes a while to reach the screen, so a fresh picture
  // is taken on each try until all the points match.
  const bool shown = RunUntil([&] {
    Shot s(main, 490, 260);
    if (!s.Valid()) return false;
    for (const Probe& p : probes)
      if (!(s.At(p.x, p.y) == p.colour)) return false;
    return true;
  });
  // One more picture after the wait, so that a failure names the points that are wrong instead of
  // only reporting a timeout.
  Shot s(main, 490, 260);
  ASSERT_TRUE(s.Valid());
  for (const Probe& p : probes) EXPECT_EQ(s.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  EXPECT_TRUE(shown);
  // The gutter between the time bar and the view area belongs to no child.
  EXPECT_FALSE(s.At(125, 100) == green);
  EXPECT_FALSE(s.At(125, 100) == blue);
}

}  // namespace

namespace {

// Creation with the scene interface as the parameter: the children, the
// usage record of the displays, and the start requests posted after it.
TEST_F(MainWindowTest, CreationMakesTheChildrenAndRecordsTheDisplays) {
  for (const char* cls : {"TimeBar", "QuadView", "Textr", "ErrorView"}) RegisterStandInClass(cls);
  RegisterTopTabber();
  // Local arrays, because the two globals take writable pointers. They live to the end of the test
  // and so outlast the requests that Pump runs further down.
  char noTool[] = "No such tool";
  char mesh[] = "/nowhere/mesh.xyz";
  RunMenuScript = noTool;
  StartImportFile = mesh;
  TheAnalytics.records.clear();
  QilI other(0);
  NewScene(&other);
  // The last argument is how the window procedure gets its scene during creation. The fixture's
  // window passes null there and is linked afterwards.
  HWND made = Make(CreateWindowEx(0, "QmMainProcTest", "Quillmere", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                                  800, 600, nullptr, nullptr, nullptr, &other));
  RunMenuScript = nullptr;
  StartImportFile = nullptr;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(MainWindow, made);
  EXPECT_EQ(other.mainWindow, made);
  EXPECT_EQ(GetWindowLongPtr(made, GWLP_USERDATA), reinterpret_cast<intptr_t>(&other));
  char cls[32] = {};
  GetClassName(other.roomTabBar, cls, sizeof cls);
  EXPECT_STREQ(cls, "TopTabber");
  for (HWND w : {other.timeBar, other.contentWindow, other.statusWindow, other.errorView}) {
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetParent(w), made);
    EXPECT_NE(GetWindowLongPtr(w, GWL_STYLE) & WS_VISIBLE, 0);
  }
  // Tab goes as the children were made: from the room bar to the time bar.
  EXPECT_EQ(NextTabStopInWindow(made, other.roomTabBar, false), other.timeBar);
  EXPECT_EQ(NextTabStopInWindow(made, other.timeBar, true), other.roomTabBar);
  RECT status{};
  GetClientRect(other.statusWindow, &status);
  EXPECT_EQ(status.bottom, 12);
  for (HWND bar : {other.mainToolbar, other.unredoBar, other.supportBar, other.selectorBar}) {
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetParent(bar), made);
  }
  ASSERT_FALSE(TheAnalytics.records.empty());
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ(r.name, "MonitorInfo");
  std::string keys, platform;
  for (const auto& field : r.fields.fields) {
    keys += field.first + " ";
    if (field.first == "Platform") platform = field.second;
  }
  // The keys are joined in the order they were recorded, so a field that is added, dropped or
  // moved fails here as well.
  EXPECT_EQ(keys, "DPIMode DPI DPIFactor Platform Monitors ");
  EXPECT_EQ(platform, "Linux");
  // The requests run after creation: the mesh that does not import is said;
  // a tool that does not exist posts no command.
  Log().clear();
  Pump(50);
  EXPECT_EQ(std::count(Boxes().begin(), Boxes().end(), "Couldn't import the mesh"), 1);
  for (const Recorded& rec : Log()) EXPECT_FALSE(rec.hwnd == made && rec.msg == WM_COMMAND);
  // The second scene lives on the stack, so its window is unlinked and destroyed before the scene
  // goes out of scope. The two globals then point at the fixture's scene and window again, which
  // the command hook and TearDown expect.
  SetWindowLongPtr(made, GWLP_USERDATA, 0);
  DestroyWindow(made);
  TheSceneInterface = scene.get();
  MainWindow = main;
}

}  // namespace

namespace {

// A modal dialog disables the main window: the floating panels' own windows
// and the floating views go with it; a docked panel's carrier is the main
// window's child and is left to it.
TEST_F(MainWindowTest, EnablingReachesTheFloatingPanelsAndViews) {
  HWND floating = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, "Tracker");
  HWND docked = Child(main, 0, 0, 200, 200);
  HWND view = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, "Camera");
  // The scene stores the panel's inner window; what gets enabled or disabled is the carrier around
  // it. A top-level carrier marks a floating panel, a child of the main window a docked one.
  scene->panelWindows[0] = Child(floating, 0, 0, 100, 100);
  scene->panelWindows[3] = Child(docked, 0, 0, 100, 100);
  scene->floatingViewList.Append(view);
  for (BOOL enable : {FALSE, TRUE}) {
    // The message is sent directly and the main window itself is not disabled. The docked carrier
    // must therefore stay enabled in both passes, which shows that the handler did not touch it.
    SendMessage(main, WM_ENABLE, static_cast<WPARAM>(enable), 0);
    EXPECT_EQ(IsWindowEnabled(floating) != 0, enable != 0);
    EXPECT_EQ(IsWindowEnabled(view) != 0, enable != 0);
    EXPECT_TRUE(IsWindowEnabled(docked));
  }
  // The scene outlives the test body, so the handles are taken out of it before the windows go.
  scene->panelWindows[0] = scene->panelWindows[3] = nullptr;
  scene->floatingViewList.SetCount(0);
}

// Minimising hides the floating views and restoring shows them again, also
// when one of them closes another meanwhile.
TEST_F(MainWindowTest, MinimisingHidesTheFloatingViewsAndSkipsTheDead) {
  HWND first = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, "first");
  HWND second = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, "second");
  HWND third = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, "third");
  for (HWND w : {first, second, third}) {
    ShowWindow(w, SW_SHOW);
    scene->floatingViewList.Append(w);
  }
  // For this message a wParam of 0 hides the floating views and 1 shows them again.
  SendMessage(main, 19, 0, 0);
  for (HWND w : {first, second, third}) EXPECT_FALSE(IsWindowVisible(w));
  // While another window is being shown, the second one is destroyed before its own turn comes.
  // Whoever walks the list must check that each handle still lives before using it. Returning
  // false lets the message carry on as usual.
  Override() = [second](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    if (msg == WM_SHOWWINDOW && wParam && IsWindow(second) && hwnd != second) DestroyWindow(second);
    return false;
  };
  Log().clear();
  SendMessage(main, 19, 1, 0);
  Override() = nullptr;
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_FALSE(IsWindow(second));
  EXPECT_TRUE(IsWindowVisible(third));
  for (const Recorded& r : Log()) EXPECT_FALSE(r.hwnd == second && r.msg == WM_SHOWWINDOW && r.wParam) << "shown dead";
  scene->floatingViewList.SetCount(0);
}

TEST_F(MainWindowTest, CommandsGoToTheMenuOrTheActionsBetweenTwoNotes) {
  struct Case {
    WPARAM wParam;
    int menuCommand;  // what reached the menu dispatcher, 0 none
  } cases[] = {{40753, 40753}, {1 << 16 | 40013, 40013}, {1200, 0}};
  for (const Case& c : cases) {
    Commands().clear();
    // The counter runs on across rows and tests, so only its growth by two is checked, one note
    // before the command and one after.
    const int notes = UIEventNotes::posted;
    SendMessage(main, WM_COMMAND, c.wParam, 0);
    EXPECT_EQ(UIEventNotes::posted, notes + 2);
    EXPECT_EQ(UIEventNotes::lastKind, 2);
    if (c.menuCommand) {
      ASSERT_EQ(Commands().size(), 1u);
      EXPECT_EQ(Commands()[0].id, c.menuCommand);
    } else {
      EXPECT_TRUE(Commands().empty());
    }
  }
}

TEST_F(MainWindowTest, PrivateMessagesFromOtherThreads) {
  SendMessage(main, WMU_MESSAGEBOX, 0, reinterpret_cast<LPARAM>("Tracker file is locked"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Tracker file is locked");
  HMENU menu = CreatePopupMenu();
  SetMenu(main, menu);
  EXPECT_EQ(SendMessage(main, WMU_BUILDPOPUP, 0, 0), reinterpret_cast<LRESULT>(menu));
  // A worker asks for a refresh: the floating views hear of it.
  HWND view = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "view");
  scene->floatingViewList.Append(view);
  Log().clear();
  // Posted, as a worker thread would do it, so nothing happens until RunUntil serves the queue.
  // The floating view is then expected to get message 3875.
  PostMessage(main, WMU_UPDATEALLVIEWS, 0, 0);
  EXPECT_TRUE(RunUntil([&] {
    for (const Recorded& r : Log())
      if (r.hwnd == view && r.msg == 3875) return true;
    return false;
  }));
  scene->floatingViewList.SetCount(0);
  // 3860 and 3869 belong to other windows: the default answers them.
  EXPECT_EQ(SendMessage(main, 3869, 0, 0), 0);
}

// A listener client's command runs on the main thread, sent from the
// connection's thread and served by the main loop: Double Buffer, which no
// menu command toggles here, is set and cleared.
TEST_F(MainWindowTest, ListenerViewFlagCommandsReachTheScene) {
  // Bit 2 is cleared first, so that setting it is a visible change and clearing it leads back to
  // this exact value.
  const unsigned before = scene->viewFlags & ~2u;
  scene->viewFlags = before;
  ListenerClient client;
  auto fromConnection = [&](int code) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
      // A send from another thread blocks until the main thread serves it. The loop must therefore
      // run before the join: joining first would leave both threads waiting for each other.
      SendMessage(main, WMU_LISTENERCOMMAND, code, reinterpret_cast<LPARAM>(&client));
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }));
    sender.join();
  };
  // The command takes its argument from the client's stack, so the mask is pushed before each of
  // the two commands that change flags. The query needs none and writes the flags as a decimal
  // number and a space.
  ListenerPushInt(&client, 2);
  fromConnection(kCmdSetVF);
  EXPECT_EQ(scene->viewFlags, before | 2u);
  EXPECT_TRUE(client.stack.empty()) << "the mask is taken off the stack";
  ListenerPushInt(&client, 2);
  fromConnection(kCmdClearVF);
  fromConnection(kCmdGetVF);
  EXPECT_EQ(scene->viewFlags, before);
  EXPECT_EQ(client.out, std::to_string(static_cast<int>(before)) + " ");
}

TEST_F(MainWindowTest, ExpandToFitLaysTheMainWindowOutAgainInPlace) {
  char* oldUser = UserFolder;
  char* oldSupport = SupportFolder;
  UserFolder = SupportFolder = nullptr;
  scene->windowLayout = Parse(R"(<root><Layout><window name="content" margin="5"/></Layout></root>)");
  scene->contentWindow = Child(main, 1, 1, 10, 10);
  RECT before{}, client{};
  GetWindowRect(main, &before);
  GetClientRect(main, &client);
  ExpandToFit(scene.get());
  RECT after{}, content{};
  GetWindowRect(main, &after);
  // Comparing the bytes is enough here, since a RECT is four integers of the same size without
  // padding.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  GetClientRect(scene->contentWindow, &content);
  // A margin of 5 on both sides takes 10 from the width and 10 from the height.
  EXPECT_EQ(content.right, client.right - 10);
  EXPECT_EQ(content.bottom, client.bottom - 10);
  UserFolder = oldUser;
  SupportFolder = oldSupport;
}

}  // namespace

namespace {

// Lines sent to the status hook. Static, so that the lambda without captures can add to it.
std::vector<std::string>& StatusLines() {
  static std::vector<std::string> lines;
  return lines;
}

// A resize lays the children out and tells the sizes in the status line.
TEST_F(MainWindowTest, AResizeSaysTheSizesInTheStatusLine) {
  char* oldUser = UserFolder;
  char* oldSupport = SupportFolder;
  UserFolder = SupportFolder = nullptr;
  scene->windowLayout = Parse(R"(<root><Layout><window name="content" margin="20"/></Layout></root>)");
  scene->contentWindow = Child(main, 1, 1, 10, 10);
  ErrorLog log;
  ErrorLog::InitAt(&log, (TestFolder() + "/status_log.txt").c_str(), false);
  ErrorLog* oldLog = TheErrorLog;
  TheErrorLog = &log;
  ErrorLog::SetStatusLine(StatusLineHook{[](const char* text) { StatusLines().push_back(text); }});
  StatusLines().clear();
  MoveWindow(main, 40, 40, 700, 500, TRUE);
  // Both parameters are 0, so the size told in the status line has to be measured from the window
  // and not taken from the message.
  SendMessage(main, WM_SIZE, 0, 0);
  // The hook is taken off while the test's log is still the global one, and both are undone before
  // the local log goes out of scope.
  ErrorLog::SetStatusLine(StatusLineHook{});
  TheErrorLog = oldLog;
  RECT frame{}, client{}, content{};
  GetWindowRect(main, &frame);
  GetClientRect(main, &client);
  GetClientRect(scene->contentWindow, &content);
  // The margin of 20 counts on both sides, hence 40.
  EXPECT_EQ(content.right, client.right - 40);
  char want[128];
  // The content is told 6 pixels smaller each way than its client area, the same 6 that the aspect
  // test adds to the height of the image.
  std::snprintf(want, sizeof want, "Overall size: %d x %d  Content: %d x %d", int(frame.right - frame.left),
                int(frame.bottom - frame.top), int(content.right - 6), int(content.bottom - 6));
  ASSERT_FALSE(StatusLines().empty());
  EXPECT_EQ(StatusLines().back(), want);
  UserFolder = oldUser;
  SupportFolder = oldSupport;
}

}  // namespace

namespace {

// The language dialog, answered without a person: the answer may change
// the language first. Only a change asks whether to quit now.
struct LanguageAnswer {
  // The language the dialog is to choose, or null to confirm it without a change.
  static inline const char* language = nullptr;
  static inline std::vector<std::string> boxes;
  static int Hook(int templateId, const char*, const char* text) {
    // Template 244 is the language dialog. The preference is written before IDOK is returned, as
    // if a person had picked the language and then pressed OK.
    if (templateId == 244) {
      if (language) {
        TheWFPStore->Begin(WFP_BEGIN_TAG);
        TheWFPrefs->SetString(language, 461);
        TheWFPStore->Accept("test language");
      }
      return IDOK;
    }
    if (templateId != -1) return kNoAnswer;
    boxes.push_back(text ? text : "");
    // Answering No to the question about quitting keeps the window alive for the next row.
    return IDNO;
  }
};

TEST_F(MainWindowTest, OnlyAChangedLanguageAsksToQuit) {
  SetDialogAnswerHook(LanguageAnswer::Hook);
  struct Case {
    const char* language;
    // The rows build on each other: the second stores "Deutsch", so when the third stores it again
    // the value is equal and no question may follow.
    bool asked;
  } cases[] = {{nullptr, false}, {"Deutsch", true}, {"Deutsch", false}};  // the last one changes nothing
  for (const Case& c : cases) {
    LanguageAnswer::language = c.language;
    LanguageAnswer::boxes.clear();
    SendMessage(main, WMU_ASKLANGUAGE, 0, 0);
    // Must stop the test on a mismatch, since the text of the first box is read right after it.
    ASSERT_EQ(LanguageAnswer::boxes.size(), c.asked ? 1u : 0u) << (c.language ? c.language : "none");
    if (c.asked) {
      EXPECT_EQ(LanguageAnswer::boxes[0],
                "Language change will not take effect until the next time Quillmere starts. Exit Quillmere now?");
    }
  }
  LanguageAnswer::language = nullptr;
}

}  // namespace

namespace {

// The end of the session saves a changed, titled scene, then ends the run
// as a close does (the system ends the process after that).
TEST_F(MainWindowTest, TheEndOfTheSessionSavesThenEndsTheRun) {
  scene->fileName.Set("/a/b/scene.qmf");
  scene->unsavedChanges = 1;
  // A wParam of 1 says that the session really ends, so the window must be gone afterwards, unlike
  // with the 0 sent in the earlier test.
  SendMessage(main, WM_ENDSESSION, 1, 0);
  scene->unsavedChanges = 0;
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].fileName, "/a/b/sceneSystemShutDown.qmf");
  EXPECT_FALSE(IsWindow(main));
}

}  // namespace
